/*
 * Checks the path from a release URL to an installer on disk: download, minisign verification,
 * then extraction of the first .exe from the zip. A generated key pair signs archives made by the
 * test, and a loopback server hands them out, so a failure can be provoked by changing one input.
 * The fixture's fetch turns the outcome into one string, either a path or a failure text. The last
 * test goes through the dispatcher instead, where the build's own key applies.
 */
#include <future>

#include <gtest/gtest.h>

#include <sodium.h>
#include <zip.h>

#include "app/application.h"
#include "ipc/dispatcher.h"
#include "json/record.h"
#include "settings/minisign.h"
#include "settings/update_installer.h"
#include "support/loopback_server.h"
#include "support/scratch_data_dir.h"

using pagora::app::build_application;
using pagora::settings::UpdateFailure;
using pagora::settings::fetch_verified_installer;
using pagora::settings::install_windows_update;
using pagora::settings::minisign_failure;
using pagora::settings::update_public_key;

namespace pagora {
namespace {

using testing::LoopbackServer;
using testing::read_file;

// The encoded length that sodium gives includes the terminating NUL: three bytes need 5, four
// characters and the NUL. Cutting at the NUL keeps it out of the string, where it would end up
// inside the text joined after it.
std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

/// A minisign key pair made for the test, writing key and signature files as release manifests carry them.
struct SigningKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    // The id is the same in every SigningKey until a test changes it, so two keys differ only in
    // their key material. The blob carries the bytes in this order, while the key file's comment
    // line shows them reversed.
    std::string key_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

    SigningKey() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key, secret_key);
    }
    std::string public_file() const {
        // Two algorithm letters, 8 id bytes and the 32-byte key make a 42-byte blob. It is encoded
        // once for its own line, and then the whole two-line file is encoded again.
        std::string blob = "Ed" + key_id + std::string(reinterpret_cast<const char*>(public_key), sizeof public_key);
        return base64("untrusted comment: minisign public key 0807060504030201\n" + base64(blob) + "\n");
    }
    std::string detached(std::string_view bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secret_key);
        return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
    }
    // Builds a four-line signature file and encodes it whole. With prehashed, the signature covers
    // the 64-byte BLAKE2b digest of the data and is marked ED; without it, the signature covers
    // the data itself and is marked Ed. A non-empty shown_comment is written in place of the
    // signed comment, which gives a file whose comment no longer fits its second signature.
    std::string sign(std::string_view data, bool prehashed = true, std::string comment = "timestamp:1 file:release.zip",
                     std::string shown_comment = "") const {
        std::string message(data);
        if (prehashed) {
            unsigned char digest[crypto_generichash_BYTES_MAX];
            crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
        }
        std::string signature = detached(message);
        // The second signature covers the first signature's 64 bytes followed by the comment,
        // which ties the comment to this signature of the data.
        std::string global = detached(signature + comment);
        std::string file = "untrusted comment: signature from minisign secret key\n" +
                           base64(std::string(prehashed ? "ED" : "Ed") + key_id + signature) + "\ntrusted comment: " +
                           (shown_comment.empty() ? comment : shown_comment) + "\n" + base64(global) + "\n";
        return base64(file);
    }
};

/// A zip archive, in memory, of (name, content) entries in order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    testing::ScratchDataDir scratch;
    std::filesystem::path path = scratch.path() / "release.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it when zip_close writes the
        // archive, so the entries must outlive that call.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    return read_file(path);
}

class UpdateInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads release at the time of the request, so a test may replace the archive
        // after the server has started.
        server.get("/release.zip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(release, "application/zip");
        });
        server.get("/missing.zip", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        base = server.start();
    }

    /// The installer's path, or the failure's text.
    std::string fetch(const std::string& signature, const std::string& path = "/release.zip") {
        try {
            return fetch_verified_installer(base + path, signature, key.public_file(), work.path()).string();
        } catch (const UpdateFailure& failure) {
            return failure.what();
        }
    }
    bool work_dir_is_empty() const { return std::filesystem::is_empty(work.path()); }

    SigningKey key;
    LoopbackServer server;
    testing::ScratchDataDir work;
    std::string base;
    std::string release = make_zip({{"readme.txt", "hello"}, {"nsis/Pagora_1.0.2_x64-setup.exe", "MZ installer"},
                                    {"second.exe", "MZ other"}});
};

TEST_F(UpdateInstallerTest, VerifiedReleaseGivesItsFirstInstallerByBaseName) {
    for (bool prehashed : {true, false}) {
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directory(work.path());
        std::string installer = fetch(key.sign(release, prehashed));
        EXPECT_EQ(installer, (work.path() / "Pagora_1.0.2_x64-setup.exe").string());
        EXPECT_EQ(read_file(installer), "MZ installer");
        EXPECT_EQ(read_file(work.path() / "update.nsis.zip"), release);
    }
    // Only the entry's base name is used, so the ../../ prefix is dropped and the file lands in
    // the work directory.
    release = make_zip({{"../../escape.exe", "MZ"}});
    std::filesystem::remove_all(work.path());
    std::filesystem::create_directory(work.path());
    EXPECT_EQ(fetch(key.sign(release)), (work.path() / "escape.exe").string());
}

TEST_F(UpdateInstallerTest, NothingIsWrittenUnlessTheSignatureHolds) {
    // This key has the same id as the fixture's, so its signature passes the id comparison and
    // fails on the signature itself. Changing the id further down brings out the other message.
    SigningKey other;
    std::string good = key.sign(release);
    const std::pair<std::string, std::string> cases[] = {
        {key.sign("other bytes"), "Signature verification failed: the signature does not match the file"},
        {other.sign(release), "Signature verification failed: the signature does not match the file"},
        {key.sign(release, true, "timestamp:1", "timestamp:2"),
         "Signature verification failed: the signature's trusted comment does not match"},
        {"not base64!", "Signature verification failed: the signature is not base64"},
        {base64("one line\n"), "Signature verification failed: the signature is malformed"},
        {"", "Signature verification failed: the release has no signature"},
    };
    for (const auto& [signature, failure] : cases) {
        EXPECT_EQ(fetch(signature), failure);
        EXPECT_TRUE(work_dir_is_empty());
    }
    other.key_id = std::string(8, 'x');
    EXPECT_EQ(fetch(other.sign(release)), "Signature verification failed: the signature was made with another key");
    EXPECT_EQ(fetch(good, "/missing.zip"), "Download returned status: 404 Not Found");
    EXPECT_TRUE(work_dir_is_empty());
}

TEST_F(UpdateInstallerTest, ArchiveFailures) {
    // The .exe match is on the end of the name and is case-sensitive, so neither SETUP.EXE nor
    // notes.exe.txt counts. The second case is properly signed, so it gets past verification and
    // fails when opened as an archive.
    const std::pair<std::string, std::string> cases[] = {
        {make_zip({{"SETUP.EXE", "MZ"}, {"notes.exe.txt", ""}}), "No .exe found in update zip"},
        {"signed, but not a zip", "Failed to read zip archive: "},
    };
    for (const auto& [archive, failure] : cases) {
        release = archive;
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directory(work.path());
        EXPECT_TRUE(fetch(key.sign(release)).starts_with(failure)) << fetch(key.sign(release));
    }
    base = testing::dead_base_url();
    EXPECT_TRUE(fetch("x").starts_with("Download failed: "));
}

TEST_F(UpdateInstallerTest, CommandAnswersPlainTextAndLeavesNoFolderBehind) {
    auto app = build_application(true);
    auto count_update_dirs = [] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
            count += entry.path().filename().string().starts_with("pagora-update-");
        }
        return count;
    };
    // Comparing with a count taken before the call keeps folders left by earlier runs from
    // mattering.
    std::size_t before = count_update_dirs();
    json::Json answer;
    bool ok = true;
    ipc::Call call;
    call.command = "install_windows_update";
    call.arguments = std::make_shared<const json::Document>(
        json::parse(json::dump(json::Json{{"url", base + "/release.zip"}, {"signature", key.sign(release)}})));
    std::promise<void> answered;
    // The callbacks capture locals by reference and set the promise last, so once the wait
    // returns, answer and ok are complete and can be read here.
    call.reply.resolve = [&](const json::Json& value) { answer = value, answered.set_value(); };
    call.reply.reject = [&](const json::Json& value) { answer = value, ok = false, answered.set_value(); };
    app->dispatcher->dispatch_or_reject(std::move(call));
    answered.get_future().wait();
    // The test key is not the build's key: the release is refused, as plain text.
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "Signature verification failed: the signature was made with another key");
    EXPECT_EQ(count_update_dirs(), before);
    EXPECT_FALSE(minisign_failure("x", "", update_public_key()) == std::nullopt);

    // With the release's own key, the verified installer is still never run here.
    try {
        install_windows_update(base + "/release.zip", key.sign(release), key.public_file());
    } catch (const UpdateFailure& failure) {
        EXPECT_STREQ(failure.what(), "Self-install is not supported on this platform");
    }
    EXPECT_EQ(count_update_dirs(), before);
}

}  // namespace
}  // namespace pagora

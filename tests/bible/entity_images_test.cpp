/*
 * Runs the image upload and delete commands against picked files on disk, then checks the answer,
 * the image folder and the character's stored path together. The fixture makes one character and a
 * folder of picked files; tests write a file there, upload it by path and compare what is left in
 * assets/entities with the featured_image column. Refusal tests end by checking that both are
 * still empty, so a command that fails after copying a file or writing the row would be caught.
 * One last test asks for the project's base directory after that directory has been removed.
 */
#include <fstream>

#include <sys/stat.h>

#include "bible/bible_fixture.h"
#include "support/image_files.h"

namespace pagora::testing {
namespace {

using Json = json::Json;
namespace fs = std::filesystem;

class EntityImages : public BibleTest {
protected:
    void SetUp() override {
        BibleTest::SetUp();
        // The character goes in through the command, not raw SQL, and is the sole one in the
        // project, so later checks can read it as the first listed.
        character = ok("add_character", {{"name", "Mara"}, {"role", "minor"}})["id"];
        sources = data_dir / "picked";
        fs::create_directories(sources);
    }

    /// A picked file of `size` bytes whose content starts with `marker`.
    std::string source(const std::string& name, std::size_t size, char marker = 'x') {
        fs::path path = sources / name;
        std::ofstream out(path, std::ios::binary);
        // An image's own first bytes, as the upload checks them.
        std::string bytes = pagora::testing::image_signature_for(name);
        // The marker is used just for names with no known signature, such as "noext" or
        // "scan.TIFF". A zero size leaves such a file empty.
        if (bytes.empty() && size) bytes += marker;
        // Padding brings the file up to `size`, but a signature longer than `size` is not cut. The
        // size is therefore a minimum, which matters for tiny requests such as the 5 byte p.webp.
        if (bytes.size() < size) bytes += std::string(size - bytes.size(), '0');
        out << bytes;
        return path.string();
    }

    // A missing id falls back to the fixture's character. An empty string counts as a given id, so
    // it reaches the command unchanged and can be tested as a bad one.
    Answer upload(const std::string& path, const std::string& type = "character",
                  const std::optional<std::string>& id = std::nullopt) {
        return call("upload_entity_image",
                    {{"entityType", type}, {"entityId", id.value_or(character)}, {"sourcePath", path}});
    }

    std::vector<std::string> image_files() {
        std::vector<std::string> out;
        fs::path folder = working_dir / "assets" / "entities";
        // A folder that was never created counts as holding no images. Without this check the
        // directory iterator would throw in the tests where every upload is refused.
        if (!fs::exists(folder)) return out;
        for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string stored_image() { return ok("get_all_characters")[0]["featured_image"]; }

    std::string character;
    fs::path sources;
};

TEST_F(EntityImages, RefusesFilesWhoseBytesAreNotOfTheirFormat) {
    auto picked = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is handed to an upload.
        std::ofstream(sources / name, std::ios::binary) << bytes;
        return (sources / name).string();
    };
    // Opening a FIFO for reading normally blocks until a writer appears, and no writer exists
    // here. An upload that opened it that way would hang the test instead of failing it.
    fs::path fifo = sources / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The signature must fit the extension, not just belong to some image: PNG bytes named .jpeg
    // are refused, and so is a RIFF container marked WAVE under .webp. The explicit length 12
    // keeps the NUL bytes in that string. The ELF literal is split because the E after \x7f would
    // otherwise be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {picked("page.png", "<!doctype html><script>alert(1)</script>"), "png"},
        {picked("drawing.gif", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>"), "gif"},
        {picked("program.jpg", "\x7f" "ELF\x02\x01\x01"), "jpg"},
        {picked("photo.webp", std::string("RIFF\0\0\0\0WAVE", 12)), "webp"},
        {picked("photo.jpeg", "\x89PNG\r\n\x1a\n"), "jpeg"},
        {picked("empty.png", ""), "png"},
    };
    for (const auto& [path, extension] : cases) {
        Answer refused = upload(path);
        EXPECT_FALSE(refused.ok) << path;
        // The message repeats the extension as the file has it, so photo.jpeg is reported as .jpeg
        // and not as .jpg.
        EXPECT_EQ(refused.message(), "Invalid project: The file is not a ." + extension +
                                         " image. Use jpg, png, gif, or webp.");
    }
    // A FIFO is refused at once, never read.
    EXPECT_FALSE(upload(fifo.string()).ok);
    EXPECT_EQ(image_files(), std::vector<std::string>{});
    EXPECT_EQ(stored_image(), "");
}

TEST_F(EntityImages, RefusesBeforeTouchingAnyFile) {
    // 3,145,728 bytes are 3 x 1,048,576, which the message prints as 3.0 MB.
    std::string big = source("big.png", 3'145'728);
    // Each row gives path, entity type, error kind and message. A name without an extension is
    // reported as '.', and TIFF is lower-cased before it is reported.
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {(sources / "missing.png").string(), "character", "not_found",
         "Project not found at path: " + (sources / "missing.png").string()},
        {big, "character", "invalid", "Invalid project: Image is too large (3.0 MB). Maximum size is 2 MB."},
        {source("noext", 10), "character", "invalid",
         "Invalid project: Unsupported image format '.'. Use jpg, png, gif, or webp."},
        {source("scan.TIFF", 10), "character", "invalid",
         "Invalid project: Unsupported image format '.tiff'. Use jpg, png, gif, or webp."},
        {source("a.png", 10), "world", "invalid", "Invalid project: Unknown entity type: world"},
    };
    for (const auto& [path, type, kind, message] : cases) {
        Answer refused = upload(path, type);
        EXPECT_FALSE(refused.ok) << path;
        EXPECT_EQ(refused.value["type"], kind) << path;
        EXPECT_EQ(refused.message(), message);
    }
    // The id becomes part of the stored file name, so separators, a colon and an empty id are
    // refused. The picked file is an acceptable png, which leaves the id as the reason.
    for (const char* bad_id : {"../escape", "a\\b", "c:d", ""}) {
        Answer refused = upload(source("ok.png", 10), "character", bad_id);
        EXPECT_FALSE(refused.ok) << bad_id;
        EXPECT_EQ(refused.value["type"], "invalid");
    }
    EXPECT_EQ(image_files(), std::vector<std::string>{});
    EXPECT_EQ(stored_image(), "");
}

TEST_F(EntityImages, StoresOneFileUnderTheIdWithALowerCaseExtension) {

    // 2,097,152 bytes are exactly 2 x 1,048,576, so the size limit itself is still accepted.
    EXPECT_EQ(upload(source("Photo.JPG", 2'097'152)).value, "assets/entities/" + character + ".jpg");
    EXPECT_EQ(image_files(), std::vector<std::string>{character + ".jpg"});
    EXPECT_EQ(stored_image(), "assets/entities/" + character + ".jpg");

    // The new extension gives a new file name, so copying alone would leave the .jpg beside the
    // .png. The old file has to go for the entity to keep one image.
    EXPECT_EQ(upload(source("next.png", 20)).value, "assets/entities/" + character + ".png");
    EXPECT_EQ(image_files(), std::vector<std::string>{character + ".png"});
    EXPECT_EQ(stored_image(), "assets/entities/" + character + ".png");

    // Picking the current image again keeps it.
    fs::path current = working_dir / "assets" / "entities" / (character + ".png");
    // Source and target are the same file here. The size check of 20 bytes shows that it was
    // neither emptied by a copy onto itself nor removed as the old image.
    EXPECT_TRUE(upload(current.string()).ok);
    EXPECT_EQ(fs::file_size(current), 20u);
    EXPECT_EQ(image_files(), std::vector<std::string>{character + ".png"});

    EXPECT_TRUE(ok("delete_entity_image", {{"entityType", "character"}, {"entityId", character}}).is_null());
    EXPECT_EQ(image_files(), std::vector<std::string>{});
    EXPECT_EQ(stored_image(), "");
    // Deleting when no image is left succeeds with null too, so callers need not check first.
    EXPECT_TRUE(ok("delete_entity_image", {{"entityType", "character"}, {"entityId", character}}).is_null());
}

TEST_F(EntityImages, EveryEntityKindHasItsTable) {
    std::string location = ok("add_location", {{"name", "Mill"}})["id"];
    std::string item = ok("add_item", {{"name", "Key"}})["id"];
    std::string world = ok("add_world_entry", {{"name", "Runes"}, {"category", "magic"}})["id"];
    std::string picked = source("p.webp", 5);
    // The same picked file serves three uploads, so an upload must copy it and leave the source in
    // place.
    EXPECT_TRUE(upload(picked, "location", location).ok);
    EXPECT_TRUE(upload(picked, "item", item).ok);
    EXPECT_TRUE(upload(picked, "world_entry", world).ok);
    EXPECT_EQ(ok("get_all_locations")[0]["featured_image"], "assets/entities/" + location + ".webp");
    EXPECT_EQ(ok("get_all_items")[0]["featured_image"], "assets/entities/" + item + ".webp");
    EXPECT_EQ(ok("get_all_world_entries")[0]["featured_image"], "assets/entities/" + world + ".webp");

    // The type name is "world_entry" here; "world" is refused, and the three stored files stay.
    Answer refused = call("delete_entity_image", {{"entityType", "world"}, {"entityId", world}});
    EXPECT_EQ(refused.message(), "Invalid project: Unknown entity type: world");
    EXPECT_EQ(image_files().size(), 3u);
}

TEST_F(EntityImages, BaseDirIsAnsweredWithoutTheFolder) {
    EXPECT_EQ(ok("get_project_base_dir"), working_dir.string());
    std::filesystem::remove_all(working_dir);
    EXPECT_EQ(ok("get_project_base_dir"), working_dir.string());
    EXPECT_EQ(call("get_project_base_dir", {{"projectId", "../elsewhere"}}).value["type"], "invalid");
}

}  // namespace
}  // namespace pagora::testing

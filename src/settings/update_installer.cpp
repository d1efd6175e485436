/*
 * Downloads an update archive, checks its signature, and extracts the installer into a temporary
 * folder that is removed again at the end. The bytes stay in memory from download to extraction,
 * so what was verified is also what is unpacked. Each step reports its failure as an UpdateFailure
 * with a readable text. The installer is never started: even when every step succeeds,
 * install_windows_update ends by throwing that self-install is not supported.
 */
#include "settings/update_installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zip.h>

#include "files/zip_library.h"
#include "net/http_client.h"
#include "settings/minisign.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;
using pagora::net::status_text;

namespace pagora::settings {

namespace {

#ifdef PAGORA_UPDATE_PUBLIC_KEY
// A build can supply its own key through this macro; otherwise the one below is compiled in.
constexpr const char* configured_update_key = PAGORA_UPDATE_PUBLIC_KEY;
#else
// The release key of the maker's update service (a deployment setting).
constexpr const char* configured_update_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkE0RkFDRTk5MjY0OTFDNQpSV1RGa1dTUzZheFBLbmRFT2ZkTmMv"
    "eGI0cjBMSk9TT2tqVWpHSnNjbjc2bTJ3Rk5tZnlrTmVqVAo=";
#endif

// The archive is only read, so it is discarded rather than closed with changes written. Discarding
// also releases the source it was opened from.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Takes the number as an argument so that errno is read right after the failing call. Number 2
// gives "No such file or directory (os error 2)".
std::string errno_text(int error_number) { return fmt::format("{} (os error {})", std::strerror(error_number), error_number); }

/// Writes a new file that must not exist yet and is never followed through a link.
void write_new_file(const std::filesystem::path& path, std::string_view bytes, const char* failure) {
    // O_EXCL makes an existing file an error instead of overwriting it, and mode 0600 keeps the
    // new file to this user.
    FdCloser file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) throw UpdateFailure(fmt::format(fmt::runtime(failure), errno_text(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may take fewer bytes than offered: if 60 of 100 are written, the next round
        // offers the remaining 40 from offset 60. A call interrupted by a signal is simply
        // repeated.
        ssize_t written = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw UpdateFailure(fmt::format(fmt::runtime(failure), errno_text(errno)));
        done += static_cast<std::size_t>(written);
    }
}

// Cuts at the last slash of either kind, so "bin/setup.exe" and "bin\setup.exe" both give
// "setup.exe". The installer thus lands directly in the work folder, whatever folders the archive
// names.
std::string base_name(const std::string& entry) {
    std::size_t slash = entry.find_last_of("/\\");
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

}  // namespace

/// The installer is held in memory to be verified before anything is written.
constexpr std::size_t max_installer_bytes = std::size_t{512} << 20;

const std::string& update_public_key() {
    static const std::string key = configured_update_key;
    return key;
}

std::filesystem::path fetch_verified_installer(const std::string& url, const std::string& signature,
                                               const std::string& public_key, const std::filesystem::path& work_dir) {
    HttpClient client;
    HttpRequest request;
    request.url = url;
    // The limit is 512 MiB, or 536870912 bytes, because the whole body is held in memory.
    request.max_body = max_installer_bytes;
    HttpResponse response;
    try {
        response = client.send(request);
    } catch (const HttpError& error) {
        if (error.during_body()) throw UpdateFailure(fmt::format("Failed to read download: {}", error.what()));
        throw UpdateFailure(fmt::format("Download failed: {}", error.what()));
    }
    if (!response.success()) throw UpdateFailure("Download returned status: " + status_text(response.status));

    // Nothing unverified is ever written.
    if (auto failure = minisign_failure(response.body, signature, public_key)) {
        spdlog::warn("[updater] Signature verification failed: {}", *failure);
        throw UpdateFailure("Signature verification failed: " + *failure);
    }

    std::filesystem::path archive_path = work_dir / "update.nsis.zip";
    write_new_file(archive_path, response.body, "Failed to write zip: {}");
    spdlog::info("[updater] Downloaded {} bytes to {}", response.body.size(), archive_path.string());

    // Extraction reads the verified bytes themselves, never the file again.
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with response, so the response must outlive the archive; it does,
    // being declared earlier and destroyed later.
    zip_source_t* source = zip_source_buffer_create(response.body.data(), response.body.size(), 0, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw UpdateFailure("Failed to open zip: " + text);
    }
    // On success the archive takes over the source. On failure it still belongs to this function
    // and has to be freed here.
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw UpdateFailure("Failed to read zip archive: " + text);
    }
    zip_error_fini(&error);

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::optional<zip_uint64_t> installer_index;
    std::string installer_name;
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), 0);
        if (!name) throw UpdateFailure(fmt::format("Zip entry error: {}", zip_strerror(archive.get())));
        std::string entry = name;
        // The first matching entry in archive order wins, and the comparison is case-sensitive:
        // "setup.EXE" is passed over.
        if (entry.size() >= 4 && entry.compare(entry.size() - 4, 4, ".exe") == 0) {
            installer_index = static_cast<zip_uint64_t>(index);
            installer_name = base_name(entry);
            break;
        }
    }
    if (!installer_index) throw UpdateFailure("No .exe found in update zip");

    // Declared after the archive so that it is closed first, while the archive is still open.
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), *installer_index, 0));
    if (!entry) throw UpdateFailure(fmt::format("Failed to read installer from zip: {}", zip_strerror(archive.get())));
    std::string content;
    char buffer[65536];
    while (true) {
        // A negative result is a read or decompression error, and 0 marks the end of the entry.
        zip_int64_t read = zip_fread(entry.get(), buffer, sizeof buffer);
        if (read < 0) throw UpdateFailure(fmt::format("Failed to extract installer: {}", zip_file_strerror(entry.get())));
        if (read == 0) break;
        content.append(buffer, static_cast<std::size_t>(read));
    }
    std::filesystem::path installer_path = work_dir / installer_name;
    write_new_file(installer_path, content, "Failed to create installer file: {}");
    spdlog::info("[updater] Extracted installer: {}", installer_path.string());
    return installer_path;
}

void install_windows_update(const std::string& url, const std::string& signature, const std::string& public_key) {
    spdlog::info("[updater] Starting Windows update from: {}", url);
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "pagora-update-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the pattern is a modifiable
    // string and becomes the folder's path afterwards.
    if (!::mkdtemp(pattern.data())) throw UpdateFailure("Failed to create temp dir: " + errno_text(errno));
    std::filesystem::path work_dir = pattern;
    // Its destructor removes the folder on the throwing paths too. Removal errors are ignored,
    // since an exception must not leave a destructor.
    struct RemoveWhenDone {
        std::filesystem::path path;
        ~RemoveWhenDone() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove{work_dir};

    // The returned path is not needed. The call is made for its checks, so a failed download or a
    // wrong signature is reported with its own text before the general refusal below.
    fetch_verified_installer(url, signature, public_key, work_dir);
    spdlog::info("[updater] Self-install is not supported on this platform; the verified installer was not run");
    throw UpdateFailure("Self-install is not supported on this platform");
}

}  // namespace pagora::settings

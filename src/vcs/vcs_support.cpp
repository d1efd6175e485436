#include "vcs/vcs_support.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "app/app_error.h"
#include "database/project_layout.h"

namespace pagora::vcs {

spdlog::logger& vcs_log() {
    static std::mutex mutex;
    static std::shared_ptr<spdlog::logger> logger;
    std::lock_guard guard(mutex);
    if (!logger) {
        logger = spdlog::get("app_lib::vcs");
        if (!logger) logger = spdlog::default_logger()->clone("app_lib::vcs");
    }
    return *logger;
}

std::optional<std::string> utf8_error(std::string_view text) {
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    auto invalid = [](std::size_t length, std::size_t index) {
        return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
    };
    auto incomplete = [](std::size_t index) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(index);
    };
    std::size_t index = 0;
    while (index < text.size()) {
        unsigned char first = byte(index);
        if (first < 0x80) {
            ++index;
            continue;
        }
        std::size_t width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                                                           : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
        if (width == 0) return invalid(1, index);
        // The allowed range of the second byte depends on the first (no overlongs, surrogates or
        // values above U+10FFFF); later bytes are plain continuation bytes.
        unsigned char low = 0x80, high = 0xBF;
        if (first == 0xE0) low = 0xA0;
        else if (first == 0xED) high = 0x9F;
        else if (first == 0xF0) low = 0x90;
        else if (first == 0xF4) high = 0x8F;
        for (std::size_t offset = 1; offset < width; ++offset) {
            if (index + offset >= text.size()) return incomplete(index);
            unsigned char next = byte(index + offset);
            bool fits = offset == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!fits) return invalid(offset, index);
        }
        index += width;
    }
    return std::nullopt;
}

void write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + new_uuid().substr(0, 8);
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) throw AppError::from_errno(errno);
    struct Cleanup {
        int& descriptor;
        const std::filesystem::path& temporary;
        bool done = false;
        ~Cleanup() {
            if (descriptor >= 0) ::close(descriptor);
            if (!done) ::unlink(temporary.c_str());
        }
    } cleanup{descriptor, temporary};
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw AppError::from_errno(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(descriptor) != 0) throw AppError::from_errno(errno);
    int closing = ::close(descriptor);
    descriptor = -1;
    if (closing != 0) throw AppError::from_errno(errno);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw AppError::from_errno(errno);
    cleanup.done = true;
}

}  // namespace pagora::vcs

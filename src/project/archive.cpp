/*
 * Unpacks a project file into a folder and tells, through a sync marker, whether the project file
 * has changed since. extract_archive has the declared sizes checked before it makes the target,
 * then streams the entries one by one and counts the real bytes against the same bounds. A failure
 * midway leaves the files already written, so the caller has to deal with a partial folder.
 * write_sync_marker stores the archive's modification time in the working directory, and
 * is_archive_newer compares the archive's current time with that number.
 */
#include "project/archive.h"

#include <cstring>
#include <sys/stat.h>
#include <time.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "files/file_ops.h"
#include "files/zip_library.h"
#include "project/backups.h"

using pagora::base::best_effort;
using pagora::files::copy_file_atomically;
using pagora::files::io_error;
using pagora::files::metadata_readable;
using pagora::files::path_text;
using pagora::files::read_file;
using pagora::files::write_file_atomically;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

// `__extension__` keeps pedantic builds from warning about this non-standard type.
__extension__ typedef unsigned __int128 u128;

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Reads the error stored in the archive, so call it before another libzip call can replace that
// error.
AppError zip_failure(zip_t* archive) { return AppError::zip(zip_error_strerror(zip_get_error(archive))); }

// For a failed zip_open, which leaves a code but no archive to ask. libzip may take the system
// error from errno while the code is turned into an error, so nothing may change errno in between.
AppError zip_open_failure(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into a string because zip_error_fini frees the text.
    std::string text = zip_error_strerror(&error);
    int system = zip_error_code_system(&error);
    zip_error_fini(&error);
    if ((code == ZIP_ER_OPEN || code == ZIP_ER_READ) && system != 0) return AppError::from_errno(system);
    return AppError::zip(text);
}

// On nullopt errno still holds the reason from stat, and callers report it.
std::optional<std::int64_t> modification_ms(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_sec < 0) return 0;
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

AppError entry_too_large(const std::string& name) {
    return AppError::invalid(fmt::format("Project file entry '{}' unpacks to more than {} bytes", name,
                                         archive_limits::entry_bytes));
}

AppError total_too_large(std::uint64_t bound) {
    return AppError::invalid(fmt::format("Project file unpacks to more than {} bytes in total", bound));
}

/// Files up to this size are handed to an unpacking's listener.
constexpr std::uint64_t kept_bytes_limit = 16ull << 20;

std::uint64_t declared_size(zip_t* archive, zip_int64_t index) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &info) != 0) throw zip_failure(archive);
    if (!(info.valid & ZIP_STAT_SIZE)) throw AppError::invalid("Project file has an entry of unknown size");
    return info.size;
}

/// Refuses, before anything is written, an archive whose directory declares entries or a total past
/// the limits, or an entry compressed beyond the ratio that real project files reach.
void check_unpacked_sizes(zip_t* archive, zip_int64_t count, std::uint64_t total_bound) {
    // Must come before the cast below, which would turn a negative count into a huge one.
    if (count < 0) throw zip_failure(archive);
    if (static_cast<std::uint64_t>(count) > archive_limits::entries) {
        throw AppError::invalid(
            fmt::format("Project file holds more than {} entries", archive_limits::entries));
    }
    std::uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &info) != 0) throw zip_failure(archive);
        const std::string name = (info.valid & ZIP_STAT_NAME) && info.name ? info.name : "";
        if (!(info.valid & ZIP_STAT_SIZE)) throw AppError::invalid("Project file has an entry of unknown size");
        if (info.size > archive_limits::entry_bytes) throw entry_too_large(name);
        // Cannot wrap: the total so far is within the bound and one entry is at most 4 GiB, so the
        // sum stays under 8 GiB.
        total += info.size;
        if (total > total_bound) throw total_too_large(total_bound);
        if (info.size > archive_limits::ratio_exempt_bytes && (info.valid & ZIP_STAT_COMP_SIZE)) {
            // At least 1, so a declared compressed size of 0 does not divide by zero.
            std::uint64_t compressed = std::max<std::uint64_t>(info.comp_size, 1);
            // Whole-number division: 100 MiB packed into 512 KiB gives exactly 200 and passes,
            // while a quotient of 201 is refused.
            if (info.size / compressed > archive_limits::compression_ratio) {
                throw AppError::invalid(fmt::format("Project file entry '{}' is compressed more than {} to 1", name,
                                                    archive_limits::compression_ratio));
            }
        }
    }
}

}  // namespace

// A 100 KiB file gets the 64 MiB floor, a 10 MiB file gets 1000 MiB, and a 50 MiB file would get
// 5000 MiB but is capped at 4 GiB. The product is taken in 128 bits so that no file size can wrap
// it.
std::uint64_t archive_limits::total_bound(std::uint64_t file_bytes) {
    u128 scaled = static_cast<u128>(file_bytes) * expansion_ratio;
    u128 bound = std::max<u128>(scaled, expansion_floor);
    return static_cast<std::uint64_t>(std::min<u128>(bound, total_bytes));
}

void extract_archive(const fs::path& archive, const fs::path& target, const UnpackedFiles* told) {
    if (!metadata_readable(archive)) throw AppError::not_found(path_text(archive));
    int code = 0;
    ZipHandle handle(zip_open(archive.c_str(), ZIP_RDONLY, &code));
    if (!handle) throw zip_open_failure(code);
    zip_int64_t count = zip_get_num_entries(handle.get(), 0);
    std::error_code error;
    std::uint64_t file_bytes = fs::file_size(archive, error);
    if (error) throw io_error(error);
    const std::uint64_t bound = archive_limits::total_bound(file_bytes);
    // Refused before anything is made in the target.
    check_unpacked_sizes(handle.get(), count, bound);
    fs::create_directories(target, error);
    if (error) throw io_error(error);

    std::uint64_t unpacked_total = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* raw_name = zip_get_name(handle.get(), static_cast<zip_uint64_t>(index), 0);
        if (!raw_name) throw zip_failure(handle.get());
        std::string name = raw_name;
        if (name == ".git_marker" || name.empty()) continue;

        // Entries whose names would reach outside the target folder are skipped.
        if (name.front() == '/' || name.front() == '\\') continue;
        // A drive prefix such as "C:" counts as absolute too. The cast matters because isalpha is
        // undefined for negative char values.
        if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        std::vector<std::string> components;
        bool escapes = false;
        std::size_t start = 0;
        // Splits at both kinds of slash and drops empty and "." parts: "a//./b\c.txt" becomes a,
        // b, c.txt. `start` passes the end only after the last part, which ends the loop.
        while (start <= name.size()) {
            std::size_t end = name.find_first_of("/\\", start);
            if (end == std::string::npos) end = name.size();
            std::string component = name.substr(start, end - start);
            // One ".." refuses the whole entry, even "a/../b", which would stay inside.
            if (component == "..") escapes = true;
            else if (!component.empty() && component != ".") components.push_back(component);
            start = end + 1;
        }
        if (escapes || components.empty()) continue;
        fs::path destination = target;
        std::string relative;
        for (const std::string& component : components) {
            destination /= component;
            // Joined again with "/", so the listener sees the same name whichever slash the
            // archive used.
            relative += (relative.empty() ? "" : "/") + component;
        }

        char last = name.back();
        if (last == '/' || last == '\\') {
            fs::create_directories(destination, error);
            if (error) throw io_error(error);
            continue;
        }
        // A zip need not list a folder before the files in it, so the parent is made here as well.
        fs::create_directories(destination.parent_path(), error);
        if (error) throw io_error(error);
        zip_file_t* entry = zip_fopen_index(handle.get(), static_cast<zip_uint64_t>(index), 0);
        if (!entry) throw zip_failure(handle.get());
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry_guard(entry, zip_fclose);
        // Truncates, so when two entries share a name the later one replaces the earlier.
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        // Streams do not promise to set errno, so EIO is reported when it is 0.
        if (!out) throw AppError::from_errno(errno ? errno : EIO);
        // The sizes were checked from the directory; the data is held to them as it streams, whatever
        // the entry's header claims.
        std::uint64_t declared = declared_size(handle.get(), index);
        std::uint64_t written = 0;
        // The bytes of a file the caller wants to hear of; a big one is not kept.
        std::optional<std::string> kept;
        // The size test comes first, which keeps the reservation within 16 MiB and means `wants`
        // is not asked about bigger files.
        if (told && declared <= kept_bytes_limit && told->wants(relative)) kept.emplace().reserve(declared);
        for (;;) {
            zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
            // A checksum mismatch arrives here too, as libzip verifies the CRC when the entry's
            // data ends.
            if (got < 0) throw AppError::zip(zip_error_strerror(zip_file_get_error(entry)));
            if (got == 0) break;
            written += static_cast<std::uint64_t>(got);
            unpacked_total += static_cast<std::uint64_t>(got);
            // Both checks come before the write, so bytes past a limit do not reach the disk.
            if (written > declared || written > archive_limits::entry_bytes) throw entry_too_large(name);
            if (unpacked_total > bound) throw total_too_large(bound);
            out.write(buffer.data(), static_cast<std::streamsize>(got));
            if (!out) throw AppError::from_errno(errno ? errno : EIO);
            if (kept) kept->append(buffer.data(), static_cast<std::size_t>(got));
        }
        // Closed by hand because the last flush can fail, on a full disk for instance, and the
        // destructor would hide that.
        out.close();
        if (!out) throw AppError::from_errno(errno ? errno : EIO);
        // Told only once the file is complete and closed. The bytes go away at the end of this
        // pass, so a listener must copy what it wants to keep.
        if (kept) told->written(relative, *kept);
    }
}

void backup_archive_before_migration(const fs::path& archive, std::uint32_t version) {
    // The version is part of the name, so copies made for different versions stand side by side:
    // "a.pagora" at version 3 gives "a.pagora.backup-v3".
    fs::path copy = fs::path(fmt::format("{}.backup-v{}", archive.native(), version));
    copy_file_atomically(archive, copy);
    logging::target("app_lib::project")->info("Created backup at: {}", path_text(copy));
}

void write_sync_marker(const fs::path& working_directory, const fs::path& archive) {
    auto time = modification_ms(archive);
    // errno comes from the stat inside modification_ms, so no call may be put between the two.
    if (!time) throw AppError::from_errno(errno);
    fs::path marker = working_directory / sync_marker_name;
    write_file_atomically(marker, std::to_string(*time));
    // The marker's own time divides what the archive holds from what came after it. A write in the
    // same clock tick would get a time equal to it and pass as saved, so return only once the clock
    // that stamps files has moved past it: every later write is then strictly newer.
    struct stat info {};
    // Without the marker's own time there is nothing to wait for.
    if (::stat(marker.c_str(), &info) != 0) return;
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_mtim.tv_sec ||
            (now.tv_sec == info.st_mtim.tv_sec && now.tv_nsec > info.st_mtim.tv_nsec)) {
            return;
        }
        // Sleeps 1 ms between looks instead of spinning until the clock ticks.
        struct timespec pause {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

void write_sync_marker_quietly(const fs::path& working_directory, const fs::path& archive) {
    best_effort<AppError>("write the sync marker", [&] {
        write_sync_marker(working_directory, archive);
    });
}

namespace {

/// The marker's number: trimmed, an optional "+", decimal digits up to 128 bits; anything else is 0.
u128 parse_marker(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    // Only one sign is taken off: "+5" reads as 5, while "++5" and "-5" read as 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    u128 value = 0;
    const u128 limit = ~static_cast<u128>(0);
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests for overflow before multiplying. With a limit of 255, a value of 25 could still
        // take the digit 5, as (255 - 5) / 10 is 25, but not 6, as (255 - 6) / 10 is 24.
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool is_archive_newer(const fs::path& working_directory, const fs::path& archive) {
    if (!modification_ms(archive)) return false;
    fs::path marker = working_directory / sync_marker_name;
    if (!path_exists(marker)) return false;
    std::string text;
    try {
        text = read_file(marker);
    } catch (const AppError&) {
        // An unreadable marker then parses as 0, so an archive stamped more than 2000 ms after the
        // epoch counts as newer.
        text.clear();
    }
    u128 recorded = parse_marker(text);
    // A time before the epoch reads as 0, which no marker plus its tolerance is below.
    std::optional<std::int64_t> file_ms = modification_ms(archive);
    // The archive was there at the first check but may have gone since; that is an error, not a
    // "no".
    if (!file_ms) throw AppError::from_errno(errno);
    // Saturating: a marker near the top of the range is never exceeded.
    u128 limit = recorded > ~static_cast<u128>(0) - 2000 ? ~static_cast<u128>(0) : recorded + 2000;
    // With a marker of 10000 the limit is 12000: an archive at 12000 is not newer, one at 12001
    // is. modification_ms gives no negative times, so the cast keeps the value.
    return static_cast<u128>(*file_ms) > limit;
}

}  // namespace pagora::project

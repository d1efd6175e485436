#include "project/archive.h"

#include <cstring>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <date/date.h>
#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/date_time.h"
#include "base/logging.h"
#include "files/file_ops.h"
#include "files/zip_library.h"
#include "project/backups.h"

using pagora::base::UtcTime;
using pagora::base::best_effort;
using pagora::base::utc_now;
using pagora::files::TemporaryFile;
using pagora::files::commit_temporary_file;
using pagora::files::copy_file_atomically;
using pagora::files::io_error;
using pagora::files::is_temporary_file_name;
using pagora::files::metadata_readable;
using pagora::files::path_text;
using pagora::files::read_file;
using pagora::files::temporary_path_beside;
using pagora::files::write_file_atomically;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

__extension__ typedef unsigned __int128 u128;

struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

AppError zip_failure(zip_t* archive) { return AppError::zip(zip_error_strerror(zip_get_error(archive))); }

AppError zip_open_failure(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    int system = zip_error_code_system(&error);
    zip_error_fini(&error);
    if ((code == ZIP_ER_OPEN || code == ZIP_ER_READ) && system != 0) return AppError::from_errno(system);
    return AppError::zip(text);
}

/// The zip format's date and time fields of a UTC time.
struct DosTime {
    zip_uint16_t time = 0;
    zip_uint16_t date = 0;
};

DosTime dos_time_of(UtcTime now) {
    auto day = date::floor<date::days>(now);
    date::year_month_day ymd{day};
    auto in_day = std::chrono::duration_cast<std::chrono::seconds>(now - day).count();
    int year = std::clamp(static_cast<int>(ymd.year()), 1980, 2107);
    DosTime out;
    out.time = static_cast<zip_uint16_t>(((in_day / 3600) << 11) | (((in_day / 60) % 60) << 5) | ((in_day % 60) / 2));
    out.date = static_cast<zip_uint16_t>(((year - 1980) << 9) | (static_cast<unsigned>(ymd.month()) << 5) |
                                         static_cast<unsigned>(ymd.day()));
    return out;
}

// The working directory's databases go in as consistent copies, their journal and log files left out: the
// project database keeps a write-ahead log, and the vector store, which the indexer writes while a save
// packs, a rollback journal that comes and goes with each of its transactions.
constexpr std::array<std::string_view, 2> database_entries{"database.sqlite", "vectors/embeddings.sqlite"};

bool is_log_of(std::string_view name, std::string_view database) {
    if (!name.starts_with(database)) return false;
    std::string_view suffix = name.substr(database.size());
    return suffix == "-wal" || suffix == "-shm" || suffix == "-journal";
}

/// One database of the working directory and, when it read as one, its consistent copy beside the archive.
struct DatabaseCopy {
    std::string_view name;
    std::unique_ptr<TemporaryFile> copy;
    bool copied = false;
};

bool is_excluded_component(const fs::path& component) {
    const std::string& name = component.native();
    return name == "backups" || name == "canon" || name == "plugins" || name == "debug";
}

/// Fails with "io" when a file cannot be opened for reading; libzip reads it at close.
void check_readable(const fs::path& path) {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) throw AppError::from_errno(errno ? errno : EIO);
}

class ArchiveWriter {
public:
    /// Entries of `previous` (the archive being replaced, when it opens) whose data equals a file added
    /// under the same name go in as their compressed bytes rather than deflated again.
    ArchiveWriter(const fs::path& path, DosTime stamp, const fs::path& previous) : stamp_(stamp) {
        open_previous(previous);
        int code = 0;
        archive_.reset(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
        if (!archive_) throw zip_open_failure(code);
    }

    void add_folder(const std::string& name) {
        zip_int64_t index = zip_dir_add(archive_.get(), name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) throw zip_failure(archive_.get());
        stamp(index);
    }

    void add_file(const std::string& name, const fs::path& source_path) {
        check_readable(source_path);
        std::optional<zip_uint64_t> kept = unchanged_entry(name, source_path);
        zip_source_t* source = kept ? zip_source_zip(archive_.get(), previous_.get(), *kept, ZIP_FL_COMPRESSED, 0, 0)
                                    : zip_source_file(archive_.get(), source_path.c_str(), 0, -1);
        if (!source) throw zip_failure(archive_.get());
        zip_int64_t index = zip_file_add(archive_.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            throw zip_failure(archive_.get());
        }
        if (!kept &&
            zip_set_file_compression(archive_.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0) {
            throw zip_failure(archive_.get());
        }
        stamp(index);
    }

    void finish() {
        if (zip_close(archive_.get()) != 0) throw zip_failure(archive_.get());
        archive_.release();
        previous_.reset();
    }

private:
    struct PreviousEntry {
        zip_uint64_t index = 0;
        zip_uint64_t size = 0;
    };

    // An archive that does not open, or an entry that cannot be read back, is simply deflated afresh.
    void open_previous(const fs::path& previous) {
        std::error_code error;
        if (!fs::is_regular_file(previous, error)) return;
        int code = 0;
        previous_.reset(zip_open(previous.c_str(), ZIP_RDONLY, &code));
        if (!previous_) return;
        zip_int64_t count = zip_get_num_entries(previous_.get(), 0);
        for (zip_int64_t index = 0; index < count; ++index) {
            zip_stat_t info;
            zip_stat_init(&info);
            if (zip_stat_index(previous_.get(), static_cast<zip_uint64_t>(index), 0, &info) != 0) continue;
            constexpr zip_uint64_t needed =
                ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            if ((info.valid & needed) != needed || info.name == nullptr) continue;
            if (info.comp_method != ZIP_CM_DEFLATE || info.encryption_method != ZIP_EM_NONE) continue;
            previous_entries_[info.name] = PreviousEntry{static_cast<zip_uint64_t>(index), info.size};
        }
    }

    /// The previous archive's entry of `name` when it inflates to exactly the file's bytes. Its compressed data
    /// is read back rather than trusted, so a damaged old file is never carried into the new one: libzip
    /// checks the entry's checksum as it ends, and the bytes are compared with the file's.
    std::optional<zip_uint64_t> unchanged_entry(const std::string& name, const fs::path& source_path) {
        auto found = previous_entries_.find(name);
        if (found == previous_entries_.end()) return std::nullopt;
        const PreviousEntry& entry = found->second;
        std::error_code error;
        std::uint64_t size = fs::file_size(source_path, error);
        if (error || size != entry.size) return std::nullopt;
        std::ifstream in(source_path, std::ios::binary);
        if (!in) return std::nullopt;
        zip_file_t* old = zip_fopen_index(previous_.get(), entry.index, 0);
        if (old == nullptr) return std::nullopt;
        bool same = true;
        std::uint64_t read = 0;
        while (same && in) {
            in.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            std::streamsize have = 0;
            while (have < got) {
                zip_int64_t part = zip_fread(old, old_bytes_.data() + have, static_cast<zip_uint64_t>(got - have));
                if (part <= 0) break;
                have += static_cast<std::streamsize>(part);
            }
            same = have == got && std::memcmp(buffer_.data(), old_bytes_.data(), static_cast<std::size_t>(got)) == 0;
            read += static_cast<std::uint64_t>(got);
        }
        char extra = 0;
        if (same && zip_fread(old, &extra, 1) != 0) same = false;
        if (zip_fclose(old) != 0) same = false;
        if (in.bad() || read != entry.size || !same) return std::nullopt;
        return entry.index;
    }

    void stamp(zip_int64_t index) {
        if (zip_file_set_dostime(archive_.get(), static_cast<zip_uint64_t>(index), stamp_.time, stamp_.date, 0) != 0) {
            throw zip_failure(archive_.get());
        }
    }

    // Declared first so that it outlives the new archive, whose entries may read from it until closed.
    ZipHandle previous_;
    std::unordered_map<std::string, PreviousEntry> previous_entries_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::vector<char> old_bytes_ = std::vector<char>(1 << 16);
    ZipHandle archive_;
    DosTime stamp_;
};

/// Keeps the top of the heap while held. Deflating an entry allocates and frees about a quarter of a
/// megabyte, and the allocator gives the top of the heap back to the system at each free, so each of
/// thousands of entries would fault its pages in afresh. Nested and concurrent holds share one setting.
class HeapKept {
public:
    HeapKept() {
        std::lock_guard guard(mutex_);
        if (holders_++ == 0) set(64 << 20, 16 << 20);
    }
    HeapKept(const HeapKept&) = delete;
    HeapKept& operator=(const HeapKept&) = delete;
    ~HeapKept() {
        std::lock_guard guard(mutex_);
        if (--holders_ == 0) {
            set(128 << 10, 128 << 10);
#ifdef __GLIBC__
            ::malloc_trim(0);
#endif
        }
    }

private:
    static void set([[maybe_unused]] int trim_threshold, [[maybe_unused]] int top_pad) {
#ifdef __GLIBC__
        ::mallopt(M_TRIM_THRESHOLD, trim_threshold);
        ::mallopt(M_TOP_PAD, top_pad);
#endif
    }

    static inline std::mutex mutex_;
    static inline int holders_ = 0;
};

std::optional<std::int64_t> modification_ms(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

AppError entry_too_large(const std::string& name) {
    return AppError::invalid(fmt::format("Project file entry '{}' unpacks to more than {} bytes", name,
                                         archive_limits::entry_bytes));
}

AppError total_too_large(std::uint64_t bound) {
    return AppError::invalid(fmt::format("Project file unpacks to more than {} bytes in total", bound));
}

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
        total += info.size;
        if (total > total_bound) throw total_too_large(total_bound);
        if (info.size > archive_limits::ratio_exempt_bytes && (info.valid & ZIP_STAT_COMP_SIZE)) {
            std::uint64_t compressed = std::max<std::uint64_t>(info.comp_size, 1);
            if (info.size / compressed > archive_limits::compression_ratio) {
                throw AppError::invalid(fmt::format("Project file entry '{}' is compressed more than {} to 1", name,
                                                    archive_limits::compression_ratio));
            }
        }
    }
}

}  // namespace

std::uint64_t archive_limits::total_bound(std::uint64_t file_bytes) {
    u128 scaled = static_cast<u128>(file_bytes) * expansion_ratio;
    u128 bound = std::max<u128>(scaled, expansion_floor);
    return static_cast<std::uint64_t>(std::min<u128>(bound, total_bytes));
}

void pack_project_archive(const fs::path& working_directory, const fs::path& archive) {
    fs::path folder = archive.parent_path().empty() ? fs::path(".") : archive.parent_path();
    std::string file_name = archive.filename().native();
    TemporaryFile temporary(temporary_path_beside(folder, file_name));

    HeapKept heap;
    DosTime stamp = dos_time_of(utc_now());
    ArchiveWriter writer(temporary.path(), stamp, archive);

    std::vector<DatabaseCopy> databases;
    for (std::string_view name : database_entries) {
        DatabaseCopy& database = databases.emplace_back();
        database.name = name;
        // Named as the leftovers of a killed save are found (remove_archive_leftovers).
        database.copy = std::make_unique<TemporaryFile>(temporary_path_beside(folder, file_name + ".db"));
        fs::path source = working_directory / fs::path(name);
        std::error_code kind_error;
        if (fs::is_regular_file(source, kind_error)) database.copied = snapshot_database(source, database.copy->path());
    }
    auto copy_of = [&](std::string_view name) -> const DatabaseCopy* {
        for (const DatabaseCopy& database : databases) {
            if (database.copied && (name == database.name || is_log_of(name, database.name))) return &database;
        }
        return nullptr;
    };

    std::error_code error;
    fs::recursive_directory_iterator it(working_directory, fs::directory_options::none, error);
    if (error) throw io_error(error);
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) throw io_error(error);
        const fs::directory_entry& entry = *it;
        fs::path relative = entry.path().lexically_relative(working_directory);
        if (relative.empty() || relative == ".") continue;
        bool excluded = false;
        for (const fs::path& component : relative) excluded = excluded || is_excluded_component(component);
        if (excluded) {
            it.disable_recursion_pending();
            continue;
        }
        if (relative.filename() == sync_marker_name) continue;
        // The lock file that tells our processes who uses the project is no part of it.
        if (relative == ".pagora_lock" || relative == ".pagora_scene_lock") continue;
        // Nor is what an interrupted write of ours left behind.
        if (is_temporary_file_name(relative.filename().native())) continue;
        std::string name = path_text(relative.generic_string());
        std::error_code kind_error;
        if (entry.is_directory(kind_error)) {
            writer.add_folder(name + "/");
        } else if (const DatabaseCopy* database = copy_of(name)) {
            if (name == database->name) writer.add_file(name, database->copy->path());
        } else {
            writer.add_file(name, entry.path());
        }
    }
    if (error) throw io_error(error);

    std::vector<BackupEntry> backups;
    try {
        backups = list_backup_files(working_directory / "backups");
    } catch (const AppError&) {
        backups.clear();
    }
    if (!backups.empty()) {
        writer.add_folder("backups/");
        writer.add_file("backups/latest.sqlite", backups.front().path);
    }
    writer.finish();
    commit_temporary_file(temporary.path(), archive);
    temporary.release();
}

void extract_archive(const fs::path& archive, const fs::path& target) {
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
        if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        std::vector<std::string> components;
        bool escapes = false;
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t end = name.find_first_of("/\\", start);
            if (end == std::string::npos) end = name.size();
            std::string component = name.substr(start, end - start);
            if (component == "..") escapes = true;
            else if (!component.empty() && component != ".") components.push_back(component);
            start = end + 1;
        }
        if (escapes || components.empty()) continue;
        fs::path destination = target;
        for (const std::string& component : components) destination /= component;

        char last = name.back();
        if (last == '/' || last == '\\') {
            fs::create_directories(destination, error);
            if (error) throw io_error(error);
            continue;
        }
        fs::create_directories(destination.parent_path(), error);
        if (error) throw io_error(error);
        zip_file_t* entry = zip_fopen_index(handle.get(), static_cast<zip_uint64_t>(index), 0);
        if (!entry) throw zip_failure(handle.get());
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry_guard(entry, zip_fclose);
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        if (!out) throw AppError::from_errno(errno ? errno : EIO);
        // The sizes were checked from the directory; the data is held to them as it streams, whatever
        // the entry's header claims.
        std::uint64_t declared = declared_size(handle.get(), index);
        std::uint64_t written = 0;
        for (;;) {
            zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
            if (got < 0) throw AppError::zip(zip_error_strerror(zip_file_get_error(entry)));
            if (got == 0) break;
            written += static_cast<std::uint64_t>(got);
            unpacked_total += static_cast<std::uint64_t>(got);
            if (written > declared || written > archive_limits::entry_bytes) throw entry_too_large(name);
            if (unpacked_total > bound) throw total_too_large(bound);
            out.write(buffer.data(), static_cast<std::streamsize>(got));
            if (!out) throw AppError::from_errno(errno ? errno : EIO);
        }
        out.close();
        if (!out) throw AppError::from_errno(errno ? errno : EIO);
    }
}

void backup_archive_before_migration(const fs::path& archive, std::uint32_t version) {
    fs::path copy = fs::path(fmt::format("{}.backup-v{}", archive.native(), version));
    copy_file_atomically(archive, copy);
    logging::target("app_lib::project")->info("Created backup at: {}", path_text(copy));
}

void write_sync_marker(const fs::path& working_directory, const fs::path& archive) {
    auto time = modification_ms(archive);
    if (!time) throw AppError::from_errno(errno);
    fs::path marker = working_directory / sync_marker_name;
    write_file_atomically(marker, std::to_string(*time));
    // The marker's own time divides what the archive holds from what came after it. A write in the
    // same clock tick would get a time equal to it and pass as saved, so return only once the clock
    // that stamps files has moved past it: every later write is then strictly newer.
    struct stat info {};
    if (::stat(marker.c_str(), &info) != 0) return;
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_mtim.tv_sec ||
            (now.tv_sec == info.st_mtim.tv_sec && now.tv_nsec > info.st_mtim.tv_nsec)) {
            return;
        }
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
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    u128 value = 0;
    const u128 limit = ~static_cast<u128>(0);
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        unsigned digit = static_cast<unsigned>(c - '0');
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
        text.clear();
    }
    u128 recorded = parse_marker(text);
    // A time before the epoch reads as 0, which no marker plus its tolerance is below.
    std::optional<std::int64_t> file_ms = modification_ms(archive);
    if (!file_ms) throw AppError::from_errno(errno);
    // Saturating: a marker near the top of the range is never exceeded.
    u128 limit = recorded > ~static_cast<u128>(0) - 2000 ? ~static_cast<u128>(0) : recorded + 2000;
    return static_cast<u128>(*file_ms) > limit;
}

}  // namespace pagora::project

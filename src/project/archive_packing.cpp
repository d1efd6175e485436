#include "project/archive.h"

// Packing the working directory into the project file. Files are read, compared with the previous file's
// entries and deflated by a few helper threads, while this thread writes the entries in the walk's order.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <date/date.h>

#include "base/app_error.h"
#include "base/date_time.h"
#include "files/file_ops.h"
#include "files/zlib_library.h"
#include "project/backups.h"
#include "project/zip_container.h"

using pagora::base::UtcTime;
using pagora::base::utc_now;
using pagora::files::Descriptor;
using pagora::files::TemporaryFile;
using pagora::files::commit_temporary_file;
using pagora::files::io_error;
using pagora::files::is_temporary_file_name;
using pagora::files::path_text;
using pagora::files::temporary_path_beside;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

zip::DosTime dos_time_of(UtcTime now) {
    auto day = date::floor<date::days>(now);
    date::year_month_day ymd{day};
    auto in_day = std::chrono::duration_cast<std::chrono::seconds>(now - day).count();
    int year = std::clamp(static_cast<int>(ymd.year()), 1980, 2107);
    zip::DosTime out;
    out.time = static_cast<std::uint16_t>(((in_day / 3600) << 11) | (((in_day / 60) % 60) << 5) | ((in_day % 60) / 2));
    out.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (static_cast<unsigned>(ymd.month()) << 5) |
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

bool is_excluded_component(std::string_view name) {
    return name == "backups" || name == "canon" || name == "plugins" || name == "debug";
}

/// Up to `length` bytes of `fd` from where it stands (0 at its end).
std::size_t read_some(int fd, char* buffer, std::size_t length) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, length);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw AppError::from_errno(errno);
    }
}

std::string read_whole(int fd, std::uint64_t size_hint) {
    std::string content(static_cast<std::size_t>(size_hint) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) content.resize(content.size() * 2);
        const std::size_t got = read_some(fd, content.data() + have, content.size() - have);
        if (got == 0) break;
        have += got;
    }
    content.resize(have);
    return content;
}

/// Files up to this size are read, compared and deflated whole by a helper; bigger ones are compared
/// part by part, and deflated as they stream into the archive.
constexpr std::uint64_t whole_file_limit = 32ull << 20;
/// How many bytes finished entries may hold while they wait for their turn to be written.
constexpr std::uint64_t held_bytes_limit = 64ull << 20;

/// One entry of the archive, in the walk's order, with what a helper found for it.
struct PackItem {
    enum class Outcome {
        folder,
        deflated,  // `compressed` holds the file's bytes deflated afresh, or the previous entry's when equal
        copied,    // a big file equal to its previous entry, whose data is copied part by part
        streamed,  // a big file deflated as it is written
    };
    std::string name;
    fs::path source;
    Outcome outcome = Outcome::folder;
    bool early = false;    // prepared ahead of its turn
    bool claimed = false;  // taken by a helper (or, for a folder, needing none)
    bool done = false;
    std::exception_ptr failure;
    std::uint32_t attributes = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string compressed;
    const zip::DirectoryEntry* previous = nullptr;
    std::uint64_t data_offset = 0;
};

/// What one helper thread keeps between files.
struct HelperTools {
    std::optional<zip::Deflater> deflater;
    std::optional<zip::Inflater> inflater;
    zip::Deflater& deflate() { return deflater ? *deflater : deflater.emplace(); }
    zip::Inflater& inflate() { return inflater ? *inflater : inflater.emplace(); }
};

/// Reads a file and decides how it goes in. An entry of the previous archive is reused only when its data,
/// read back (so that a damaged old file is never carried into the new one), inflates to exactly the
/// file's bytes with its checksum.
void prepare_file(PackItem& item, const zip::PreviousArchive& previous, HelperTools& tools) {
    Descriptor file(::open(item.source.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) throw AppError::from_errno(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw AppError::from_errno(errno);
    item.attributes = zip::file_attributes(info.st_mode);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const zip::DirectoryEntry* entry = previous.deflated_entry(item.name);
    std::optional<std::uint64_t> data;
    if (entry != nullptr && entry->size == size) data = previous.data_offset(item.name, *entry);

    if (size <= whole_file_limit) {
        std::string content = read_whole(file.fd, size);
        if (data && content.size() == entry->size && entry->compressed_size <= whole_file_limit * 2) {
            std::string old(static_cast<std::size_t>(entry->compressed_size), '\0');
            if (previous.read(*data, old.data(), old.size()) &&
                tools.inflate().inflates_to(zip::bytes_reader(old), zip::bytes_reader(content), entry->size,
                                            entry->crc)) {
                item.outcome = PackItem::Outcome::deflated;
                item.crc = entry->crc;
                item.size = entry->size;
                item.compressed = std::move(old);
                return;
            }
        }
        item.outcome = PackItem::Outcome::deflated;
        item.crc = zip::crc32(0, content);
        item.size = content.size();
        item.compressed = tools.deflate().deflate_whole(content);
        return;
    }

    if (data) {
        std::uint64_t given = 0;
        auto old_data = [&](char* buffer, std::size_t length) -> std::size_t {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(length, entry->compressed_size - given));
            if (part == 0 || !previous.read(*data + given, buffer, part)) return 0;
            given += part;
            return part;
        };
        auto file_data = [&](char* buffer, std::size_t length) { return read_some(file.fd, buffer, length); };
        if (tools.inflate().inflates_to(old_data, file_data, entry->size, entry->crc)) {
            item.outcome = PackItem::Outcome::copied;
            item.previous = entry;
            item.data_offset = *data;
            return;
        }
    }
    item.outcome = PackItem::Outcome::streamed;
    item.size = size;
}

/// The helper threads and the order they hand finished entries to the writer in.
class PackHelpers {
public:
    PackHelpers(std::vector<PackItem>& items, const zip::PreviousArchive& previous) : items_(items), previous_(previous) {
        for (std::size_t index = 0; index < items_.size(); ++index) {
            if (items_[index].early) early_.push_back(index);
        }
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned index = 0; index < count; ++index) threads_.emplace_back([this] { run(); });
    }
    PackHelpers(const PackHelpers&) = delete;
    PackHelpers& operator=(const PackHelpers&) = delete;
    ~PackHelpers() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        wanted_.notify_all();
        threads_.clear();
    }

    /// Waits until item `index` is ready and answers it; the writer takes the items in order.
    PackItem& take(std::size_t index) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return items_[index].done; });
        if (items_[index].failure) std::rethrow_exception(items_[index].failure);
        return items_[index];
    }

    /// The writer is done with item `index`: its memory goes, and the helpers may run further ahead.
    void release(std::size_t index) {
        {
            std::lock_guard guard(mutex_);
            held_ -= items_[index].compressed.size();
            std::string().swap(items_[index].compressed);
            written_ = index + 1;
        }
        wanted_.notify_all();
    }

private:
    /// The next item to prepare, or nullopt when none is left or the pack stops. The entry the writer
    /// waits for goes first; then the database copies and the backup, the biggest files, so that deflating
    /// them overlaps the rest; then the walk's order, while finished entries hold less than the limit.
    std::optional<std::size_t> claim(std::unique_lock<std::mutex>& lock) {
        for (;;) {
            if (stopping_) return std::nullopt;
            if (written_ < items_.size() && !items_[written_].claimed) return mark(written_);
            while (early_next_ < early_.size() && items_[early_[early_next_]].claimed) ++early_next_;
            while (next_ < items_.size() && items_[next_].claimed) ++next_;
            if (early_next_ == early_.size() && next_ == items_.size()) return std::nullopt;
            if (held_ < held_bytes_limit) return mark(early_next_ < early_.size() ? early_[early_next_] : next_);
            wanted_.wait(lock);
        }
    }

    std::size_t mark(std::size_t index) {
        items_[index].claimed = true;
        return index;
    }

    void run() {
        HelperTools tools;
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                std::optional<std::size_t> claimed = claim(lock);
                if (!claimed) return;
                index = *claimed;
            }
            PackItem& item = items_[index];
            std::exception_ptr failure;
            try {
                prepare_file(item, previous_, tools);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard guard(mutex_);
                item.failure = failure;
                item.done = true;
                held_ += item.compressed.size();
            }
            ready_.notify_all();
        }
    }

    std::vector<PackItem>& items_;
    const zip::PreviousArchive& previous_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable wanted_;
    std::vector<std::size_t> early_;
    std::size_t early_next_ = 0;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    std::uint64_t held_ = 0;
    bool stopping_ = false;
    // Last, so the threads stop before what they use goes.
    std::vector<std::jthread> threads_;
};

/// The archive's entries in the walk's order: folders before their contents, the exclusions left out,
/// databases as their consistent copies, the newest backup last.
std::vector<PackItem> plan_entries(const fs::path& working_directory, const std::vector<DatabaseCopy>& databases) {
    auto copy_of = [&](std::string_view name) -> const DatabaseCopy* {
        for (const DatabaseCopy& database : databases) {
            if (database.copied && (name == database.name || is_log_of(name, database.name))) return &database;
        }
        return nullptr;
    };
    std::vector<PackItem> items;
    auto add = [&](std::string name, fs::path source, bool early = false) {
        PackItem& item = items.emplace_back();
        item.name = std::move(name);
        item.source = std::move(source);
        item.early = early;
        item.done = item.claimed = item.source.empty();
    };

    // Every path the walk gives starts with the folder's own; what follows is the entry's name.
    const std::string prefix = (working_directory / "").native();
    std::error_code error;
    fs::recursive_directory_iterator it(working_directory, fs::directory_options::none, error);
    if (error) throw io_error(error);
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) throw io_error(error);
        const fs::directory_entry& entry = *it;
        const std::string& full = entry.path().native();
        const std::string relative =
            full.starts_with(prefix) ? full.substr(prefix.size()) : entry.path().lexically_relative(working_directory).native();
        if (relative.empty() || relative == ".") continue;
        const std::size_t slash = relative.rfind('/');
        const std::string_view file_name = slash == std::string::npos ? std::string_view(relative)
                                                                      : std::string_view(relative).substr(slash + 1);
        // Folders left out are never entered, so only the last component needs the check.
        if (is_excluded_component(file_name)) {
            it.disable_recursion_pending();
            continue;
        }
        if (file_name == sync_marker_name) continue;
        // The lock file that tells our processes who uses the project is no part of it.
        if (relative == ".pagora_lock" || relative == ".pagora_scene_lock") continue;
        // Nor is what an interrupted write of ours left behind.
        if (is_temporary_file_name(file_name)) continue;
        std::string name = path_text(relative);
        std::error_code kind_error;
        if (entry.is_directory(kind_error)) {
            add(name + "/", {});
        } else if (const DatabaseCopy* database = copy_of(name)) {
            if (name == database->name) add(std::move(name), database->copy->path(), true);
        } else {
            add(std::move(name), entry.path());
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
        add("backups/", {});
        add("backups/latest.sqlite", backups.front().path, true);
    }
    return items;
}

void write_entry(zip::Writer& writer, const PackItem& item, const zip::PreviousArchive& previous,
                 std::optional<zip::Deflater>& deflater) {
    switch (item.outcome) {
    case PackItem::Outcome::folder:
        writer.add_folder(item.name);
        return;
    case PackItem::Outcome::deflated:
        writer.add_deflated(item.name, item.attributes, item.crc, item.size, item.compressed);
        return;
    case PackItem::Outcome::copied:
        if (writer.add_copied(item.name, item.attributes, *item.previous, previous, item.data_offset)) return;
        break;
    case PackItem::Outcome::streamed:
        break;
    }
    Descriptor file(::open(item.source.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) throw AppError::from_errno(errno);
    writer.add_streamed(item.name, item.attributes, file.fd, item.size, deflater ? *deflater : deflater.emplace());
}

}  // namespace

void pack_project_archive(const fs::path& working_directory, const fs::path& archive) {
    fs::path folder = archive.parent_path().empty() ? fs::path(".") : archive.parent_path();
    std::string file_name = archive.filename().native();
    TemporaryFile temporary(temporary_path_beside(folder, file_name));
    Descriptor output(::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (output.fd < 0) throw AppError::from_errno(errno);
    files::zlib_library();

    zip::DosTime stamp = dos_time_of(utc_now());
    zip::PreviousArchive previous(archive);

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

    std::vector<PackItem> items = plan_entries(working_directory, databases);
    zip::Writer writer(output.fd, stamp);
    {
        PackHelpers helpers(items, previous);
        std::optional<zip::Deflater> deflater;
        for (std::size_t index = 0; index < items.size(); ++index) {
            write_entry(writer, helpers.take(index), previous, deflater);
            helpers.release(index);
        }
    }
    writer.finish();
    if (::close(output.fd) != 0) {
        output.fd = -1;
        throw AppError::from_errno(errno);
    }
    output.fd = -1;
    commit_temporary_file(temporary.path(), archive);
    temporary.release();
}

}  // namespace pagora::project

/*
 * Makes, lists, rotates, checks and restores SQLite backups kept as plain files in one folder,
 * with kind and time stamp held only in the file name. create_database_backup writes such a name
 * and list_backup_files takes it apart again, newest first, an order that rotation, pruning and
 * recovery depend on. rotate_backups turns sessions into dailies and dailies into weeklies by
 * renaming, then prunes each kind. check_and_recover_database sets a damaged database aside before
 * it looks for a backup that passes integrity_check_ok. Nothing is remembered between calls, so
 * the files on disk decide each result.
 */
#include "project/backups.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <date/date.h>
#include <date/iso_week.h>
#include <fmt/format.h>

#include "base/app_error.h"
#include "base/date_time.h"
#include "base/logging.h"
#include "files/file_ops.h"

using pagora::base::file_time_stamp;
using pagora::base::utc_now;
using pagora::files::TemporaryFile;
using pagora::files::commit_temporary_file;
using pagora::files::copy_file_atomically;
using pagora::files::io_error;
using pagora::files::path_text;
using pagora::files::temporary_path_beside;
using pagora::text::lossy_utf8;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

// Used both when recovery finds no sound backup and when a later opening meets the set-aside file,
// so the two cases read the same.
constexpr const char* no_valid_backup = "No valid backup found for recovery. The corrupt database has been preserved.";

/// A raw SQLite connection, closed at scope end.
struct Connection {
    // SQLite normally fills this in even when opening fails, so a failed open has to be closed as
    // well. It stays null when the connection could not be allocated, the case that error_text
    // answers itself.
    sqlite3* handle = nullptr;
    ~Connection() {
        if (handle) sqlite3_close_v2(handle);
    }
    std::string error_text() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }
};

/// Opens an existing database file without touching its journal mode or settings.
int open_existing(const fs::path& path, Connection& connection) {
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    // NOMUTEX leaves out SQLite's own locking, so a connection must stay with one thread at a
    // time.
    int rc = sqlite3_open_v2(path.c_str(), &connection.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A lock held by another connection is waited for up to 5 seconds before SQLite reports busy.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(connection.handle, 5000);
    return rc;
}

// Appends to the file name itself, as SQLite names its log files: "a.sqlite" with "-wal" gives
// "a.sqlite-wal", where operator/ would add a path component.
fs::path sibling(const fs::path& database, const char* suffix) {
    fs::path out = database;
    out += suffix;
    return out;
}

// The callers here keep both paths in one folder, so the rename does not have to cross file
// systems.
void rename_or_throw(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) throw io_error(error);
}

}  // namespace

bool path_exists(const fs::path& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &info) == 0;
}

bool snapshot_database(const fs::path& database, const fs::path& target) {
    Connection source;
    // SQLite reads the file's content only when it is first needed, so a file that is no database
    // can pass this point and fail in the backup step below.
    if (open_existing(database, source) != SQLITE_OK) return false;
    Connection destination;
    if (sqlite3_open_v2(target.c_str(), &destination.handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        throw AppError::io(fmt::format("Failed to create database copy: {}", destination.error_text()));
    }
    // Every caller syncs the copy, or the archive it goes into, before it counts: no sync of SQLite's own.
    sqlite3_exec(destination.handle, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    // The destination comes first in this call, then the source; "main" is the database file
    // itself on both sides.
    sqlite3_backup* backup = sqlite3_backup_init(destination.handle, "main", source.handle, "main");
    if (!backup) return false;
    // -1 copies all pages in one step. Only SQLITE_DONE means a complete copy; a busy, locked or
    // unreadable source gives another code and so false.
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE;
}

fs::path create_database_backup(const fs::path& database, const fs::path& backups, const std::string& kind) {
    if (!path_exists(database)) throw AppError::not_found(path_text(database));
    std::error_code error;
    fs::create_directories(backups, error);
    if (error) throw io_error(error);
    // The kind may hold hyphens itself, as "pre-migration-v6" does, because list_backup_files
    // splits the name from its end.
    std::string name = fmt::format("{}-{}.sqlite", kind, file_time_stamp(utc_now()));
    fs::path target = backups / name;
    // The snapshot is built under a temporary path and gets its final name only after it
    // succeeded, so an interrupted copy does not stand under the name of a finished backup.
    TemporaryFile temporary(temporary_path_beside(backups, name));
    if (snapshot_database(database, temporary.path())) {
        commit_temporary_file(temporary.path(), target);
        temporary.release();
    } else if (!path_exists(sibling(database, "-wal"))) {
        // Not readable as a database and no log beside it: the file itself is the whole state.
        copy_file_atomically(database, target);
    } else {
        // With a log present, committed changes may exist only there, so a copy of the main file
        // alone could lose them; failing is preferred to that.
        throw AppError::io(fmt::format("Failed to copy database {}", path_text(database)));
    }
    logging::target("app_lib::project::backup")->info("Created DB backup: {}", name);
    return target;
}

std::vector<BackupEntry> list_backup_files(const fs::path& backups) {
    std::vector<BackupEntry> entries;
    std::error_code error;
    // A folder that cannot be examined also ends here with an empty list, since exists answers
    // false on an error.
    if (!fs::exists(backups, error)) return entries;
    fs::directory_iterator it(backups, error);
    if (error) throw io_error(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) throw io_error(error);
        const fs::path& path = it->path();
        if (path.extension() != ".sqlite") continue;
        std::error_code kind_error;
        if (it->is_directory(kind_error)) continue;
        std::string stem = path.stem().native();
        // 19 bytes of time stamp plus at least one byte before it make the minimum of 20. A name
        // that the UTF-8 conversion would alter is left out.
        if (stem.size() < 20 || lossy_utf8(stem) != stem) continue;
        // For "session-" followed by a 19-byte stamp the stem has 27 bytes, so split is 8 and the
        // part before it is "session-", whose hyphen is stripped below.
        std::size_t split = stem.size() - 19;
        // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting here would split
        // that character in two.
        if ((static_cast<unsigned char>(stem[split]) & 0xC0) == 0x80) continue;
        std::string timestamp = stem.substr(split);
        // Only a quick filter for names that end in something else; parse_backup_date does the
        // full check of the date.
        if (timestamp[4] != '-') continue;
        std::string kind = stem.substr(0, split);
        while (!kind.empty() && kind.back() == '-') kind.pop_back();
        if (kind.empty()) continue;
        entries.push_back(BackupEntry{path, std::move(kind), std::move(timestamp)});
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the check inside it runs. This check keeps a partial listing from passing as complete.
    if (error) throw io_error(error);
    // Stamps have equal length and start with the year, so comparing them as text puts the newest
    // first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.timestamp > b.timestamp; });
    return entries;
}

std::optional<CalendarDate> parse_backup_date(const std::string& timestamp) {
    // The checks below read up to index 9, the last digit of the day.
    if (timestamp.size() < 10) return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t index = from; index < from + count; ++index) {
            if (timestamp[index] < '0' || timestamp[index] > '9') return false;
            value = value * 10 + (timestamp[index] - '0');
        }
        return true;
    };
    int year, month, day;
    if (!digits(0, 4, year) || timestamp[4] != '-' || !digits(5, 2, month) || timestamp[7] != '-' ||
        !digits(8, 2, day)) {
        return std::nullopt;
    }
    date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                             date::day{static_cast<unsigned>(day)}};
    // Digits alone do not make a date: "2024-02-30" passes the tests above and is turned down
    // here.
    if (!ymd.ok()) return std::nullopt;
    return CalendarDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

std::optional<IsoWeek> backup_iso_week(const std::string& timestamp) {
    auto day = parse_backup_date(timestamp);
    if (!day) return std::nullopt;
    date::year_month_day ymd{date::year{day->year}, date::month{day->month}, date::day{day->day}};
    iso_week::year_weeknum_weekday week{date::sys_days{ymd}};
    // The year is the ISO week year, which can differ from the calendar year: 2024-12-30 belongs
    // to week 1 of 2025. Pairing the calendar year with the week would file it under week 1 of
    // 2024.
    return IsoWeek{static_cast<int>(week.year()), static_cast<unsigned>(week.weeknum())};
}

void prune_backups(const std::vector<BackupEntry>& entries, std::size_t keep) {
    // Relies on entries being newest first. With 12 entries and keep at 10, positions 10 and 11
    // go, the two oldest; with 10 or fewer nothing happens. The first failed removal throws and
    // leaves the rest in place.
    for (std::size_t index = keep; index < entries.size(); ++index) {
        std::error_code error;
        fs::remove(entries[index].path, error);
        if (error) throw io_error(error);
        logging::target("app_lib::project::backup")->info("Pruned old backup: {}", path_text(entries[index].path.filename()));
    }
}

namespace {

// Keeps the order of the input, so a list sorted newest first stays so for pruning.
std::vector<BackupEntry> of_kind(const std::vector<BackupEntry>& entries, std::string_view kind) {
    std::vector<BackupEntry> out;
    for (const BackupEntry& entry : entries) {
        if (entry.kind == kind) out.push_back(entry);
    }
    return out;
}

/// Renames every recorded entry to "{kind}-{timestamp}.sqlite", keeping its time stamp.
template <class Key>
void promote(const std::map<Key, BackupEntry>& chosen, const fs::path& backups, const char* kind,
             const char* message) {
    for (const auto& [key, entry] : chosen) {
        std::string name = fmt::format("{}-{}.sqlite", kind, entry.timestamp);
        // The file moves to its new kind instead of being copied, so the old kind has one entry
        // fewer afterwards.
        rename_or_throw(entry.path, backups / name);
        logging::target("app_lib::project::backup")->info(fmt::runtime(message), name);
    }
}

}  // namespace

void rotate_backups(const fs::path& backups) {
    std::error_code error;
    if (!fs::exists(backups, error)) return;
    std::vector<BackupEntry> listing = list_backup_files(backups);
    std::vector<BackupEntry> sessions = of_kind(listing, "session");
    // Taken before any promotion, so a session that becomes a daily in this run can become a
    // weekly in a later run at the earliest.
    std::vector<BackupEntry> dailies = of_kind(listing, "daily");

    // Days that already have a daily get no second one.
    std::set<CalendarDate> daily_dates;
    for (const BackupEntry& entry : of_kind(list_backup_files(backups), "daily")) {
        if (auto day = parse_backup_date(entry.timestamp)) daily_dates.insert(*day);
    }
    std::map<CalendarDate, BackupEntry> oldest_of_day;
    for (const BackupEntry& entry : sessions) {
        auto day = parse_backup_date(entry.timestamp);
        // Sessions come newest first and each assignment overwrites the one before, so the oldest
        // of the day remains: with backups from 17:00 and 09:00, the 09:00 one is kept. An entry
        // without a valid date is not promoted.
        if (day && !daily_dates.contains(*day)) oldest_of_day[*day] = entry;
    }
    promote(oldest_of_day, backups, "daily", "Promoted session backup to daily: {}");

    std::set<IsoWeek> weekly_weeks;
    for (const BackupEntry& entry : of_kind(list_backup_files(backups), "weekly")) {
        if (auto week = backup_iso_week(entry.timestamp)) weekly_weeks.insert(*week);
    }
    std::map<IsoWeek, BackupEntry> oldest_of_week;
    for (const BackupEntry& entry : dailies) {
        auto week = backup_iso_week(entry.timestamp);
        // The same overwriting leaves the oldest daily of each week that has no weekly yet.
        if (week && !weekly_weeks.contains(*week)) oldest_of_week[*week] = entry;
    }
    promote(oldest_of_week, backups, "weekly", "Promoted daily backup to weekly: {}");

    // Listed anew because the promotions have renamed files. Pruning comes last so that a day's
    // oldest session can be promoted before it is deleted: of 12 sessions from one day without a
    // daily, one is promoted, 11 remain and one is pruned.
    std::vector<BackupEntry> last = list_backup_files(backups);
    prune_backups(of_kind(last, "session"), 10);
    prune_backups(of_kind(last, "daily"), 7);
    prune_backups(of_kind(last, "weekly"), 4);
}

bool integrity_check_ok(const fs::path& database) {
    if (!path_exists(database)) return false;
    Connection connection;
    if (open_existing(database, connection) != SQLITE_OK) {
        throw AppError::invalid(fmt::format("Failed to open database for integrity check: {}", connection.error_text()));
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.handle, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = false;
    // SQLite answers a single row "ok" or rows that describe problems, so the first row is enough.
    // A step that fails gives no row and leaves the result false.
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        ok = text && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
    }
    // The column text belongs to the statement, so it has to be compared before this call.
    sqlite3_finalize(statement);
    return ok;
}

void restore_backup_file(const fs::path& backup, const fs::path& database) {
    // Tested before the log files are removed, so a missing backup leaves the current database and
    // its logs untouched.
    if (!path_exists(backup)) throw AppError::not_found(path_text(backup));
    // The restored copy must never meet the log files of the database it replaces.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        fs::remove(sibling(database, suffix), ignored);
    }
    copy_file_atomically(backup, database);
    logging::target("app_lib::project::backup")->info("Restored database from backup: {}", path_text(backup.filename()));
}

namespace {

bool has_corrupt_copy(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return false;
        std::string name = it->path().filename().native();
        // The log files set aside along with a corrupt database end in "-wal" or "-shm" and
        // therefore do not match.
        if (name.starts_with("database-corrupt-") && name.ends_with(".sqlite")) return true;
    }
    return false;
}

}  // namespace

bool check_and_recover_database(const fs::path& database, const fs::path& backups) {
    if (!path_exists(database)) {
        // A database set aside without a sound replacement stays refused until the author acts,
        // rather than reopening as a new, empty project.
        if (has_corrupt_copy(database.parent_path())) throw AppError::database_corrupt(no_valid_backup);
        return false;
    }
    if (integrity_check_ok(database)) return false;
    logging::target("app_lib::project::backup")->error("Database corruption detected at {}", path_text(database));

    std::string stamp = file_time_stamp(utc_now());
    fs::path folder = database.parent_path();
    std::string name = fmt::format("database-corrupt-{}.sqlite", stamp);
    // A second corruption within the same stamp gets "-1", then "-2", so an earlier preserved file
    // is not overwritten.
    for (int attempt = 1; path_exists(folder / name); ++attempt) {
        name = fmt::format("database-corrupt-{}-{}.sqlite", stamp, attempt);
    }
    fs::path corrupt = folder / name;
    rename_or_throw(database, corrupt);
    for (const char* suffix : {"-wal", "-shm"}) {
        // The logs follow under the matching name, so SQLite can still pair them with the
        // preserved database and they do not lie beside the restored one.
        if (path_exists(sibling(database, suffix))) rename_or_throw(sibling(database, suffix), sibling(corrupt, suffix));
    }
    logging::target("app_lib::project::backup")->info("Preserved corrupt database as: {}", name);

    std::optional<BackupEntry> chosen;
    // Newest first and of whatever kind, so the first sound entry loses the least work;
    // pre-migration backups count too.
    for (const BackupEntry& entry : list_backup_files(backups)) {
        if (!integrity_check_ok(entry.path)) {
            logging::target("app_lib::project::backup")->warn("Backup failed integrity check: {}", path_text(entry.path));
            continue;
        }
        logging::target("app_lib::project::backup")->info("Found valid backup: {}", path_text(entry.path));
        chosen = entry;
        break;
    }
    // The database stays under its corrupt name, which is what makes the next opening refuse in
    // the branch at the top.
    if (!chosen) throw AppError::database_corrupt(no_valid_backup);
    restore_backup_file(chosen->path, database);
    logging::target("app_lib::project::backup")->info("Database recovered from backup");
    return true;
}

}  // namespace pagora::project

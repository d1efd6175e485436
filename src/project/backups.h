/// Database backups of a working directory: creation, listing, rotation, integrity check and recovery.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pagora::project {

struct BackupEntry {
    std::filesystem::path path;
    std::string kind;
    std::string timestamp;
};

struct IsoWeek {
    int year = 0;
    unsigned week = 0;
    auto operator<=>(const IsoWeek&) const = default;
};

struct CalendarDate {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    auto operator<=>(const CalendarDate&) const = default;
};

/// Whether the path's metadata can be read.
bool path_exists(const std::filesystem::path& path);

/// Writes a consistent copy of the database as "{kind}-{timestamp}.sqlite" in `backups` (SQLite's backup
/// interface, so the write-ahead log is included; then renamed into place) and answers its path.
std::filesystem::path create_database_backup(const std::filesystem::path& database,
                                             const std::filesystem::path& backups, const std::string& kind);
/// The backups in the folder, newest first; empty when the folder does not exist.
std::vector<BackupEntry> list_backup_files(const std::filesystem::path& backups);
/// Promotes session backups to daily and daily to weekly, then keeps 10 session, 7 daily, 4 weekly.
void rotate_backups(const std::filesystem::path& backups);
/// Deletes the entries from position `keep` on.
void prune_backups(const std::vector<BackupEntry>& entries, std::size_t keep);
std::optional<CalendarDate> parse_backup_date(const std::string& timestamp);
std::optional<IsoWeek> backup_iso_week(const std::string& timestamp);

/// PRAGMA integrity_check answers "ok"; false for a missing file; "invalid" when no connection opens.
bool integrity_check_ok(const std::filesystem::path& database);
/// Copies a backup over the database (atomically), and removes log files the old database left.
void restore_backup_file(const std::filesystem::path& backup, const std::filesystem::path& database);
/// Tests the database and replaces it from the newest sound backup when damaged; true when replaced.
/// A database that was set aside as corrupt without a sound backup stays refused ("database_corrupt").
bool check_and_recover_database(const std::filesystem::path& database, const std::filesystem::path& backups);

/// Copies a database consistently to `target` through SQLite's backup interface (no rename).
/// Answers false when the source is no readable database.
bool snapshot_database(const std::filesystem::path& database, const std::filesystem::path& target);

}  // namespace pagora::project

/*
 * Exercises the database backups of a project: how their files are named, listed, created and
 * rotated, and how a damaged database is recovered from them. The fixture places the database and
 * its backups folder in one working directory inside a scratch home. Listing and rotation run on
 * dummy files, since those functions go by file names. Copying, integrity and recovery run on real
 * SQLite files whose single marker row tells which copy is being read.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/app_error.h"
#include "project/backups.h"
#include "scratch_home.h"

using pagora::project::BackupEntry;
using pagora::project::backup_iso_week;
using pagora::project::check_and_recover_database;
using pagora::project::create_database_backup;
using pagora::project::integrity_check_ok;
using pagora::project::list_backup_files;
using pagora::project::parse_backup_date;
using pagora::project::rotate_backups;

namespace pagora {
namespace {

namespace fs = std::filesystem;

class DatabaseBackups : public testing::ScratchHome {
protected:
    fs::path backups() const { return root / "wd" / "backups"; }
    fs::path database() const { return root / "wd" / "database.sqlite"; }

    /// A sound database holding one row with `marker`.
    static void make_database(const fs::path& path, const std::string& marker) {
        fs::create_directories(path.parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The journal mode is stored in the database file, so later connections write to a log as
        // well. The marker is spliced into the SQL unescaped and must hold no single quote.
        std::string sql = "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES ('" + marker + "');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closing the last connection folds the log back into the main file, which then holds the
        // row by itself.
        sqlite3_close(db);
    }
    // Gives the marker row, or "<unreadable>" when the query fails. SQLite reads the file lazily,
    // so damage shows up when the statement is prepared or stepped, not when the file is opened.
    static std::string marker_of(const fs::path& path) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string out = "<unreadable>";
        if (sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied before the statement is
            // finalized.
            out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        // The statement goes first: a connection with an unfinalized statement refuses to close.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }
    void touch_backup(const std::string& name) { write(backups() / name, "b"); }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(backups())) out.insert(entry.path().filename());
        return out;
    }
};

TEST_F(DatabaseBackups, ListingSplitsNamesByTheirTimeStamp) {
    EXPECT_TRUE(list_backup_files(backups()).empty());
    // The first three names are proper backups. The rest probe the parser: no room for a
    // 19-character time stamp, another extension, an empty kind, letters in place of digits, and
    // an underscore where the year's hyphen belongs.
    for (const char* name : {"session-2025-01-02T00-00-00.sqlite", "pre-migration-v5-2025-01-03T00-00-00.sqlite",
                             "daily-2025-01-01T00-00-00.sqlite", "latest.sqlite", "session-2025-01-04T00-00-00.txt",
                             "short.sqlite", "-2025-01-05T00-00-00.sqlite", "odd-abcd-efghijklmnopqr.sqlite",
                             "x-2025_01-06T00-00-00.sqlite"}) {
        touch_backup(name);
    }
    std::vector<BackupEntry> entries = list_backup_files(backups());
    std::vector<std::pair<std::string, std::string>> seen;
    for (const BackupEntry& e : entries) seen.emplace_back(e.kind, e.timestamp);
    // Newest first, compared by time stamp and not by kind. The kind may hold hyphens itself, as
    // in "pre-migration-v5", so the stamp has to be cut off from the end of the name.
    std::vector<std::pair<std::string, std::string>> expected{{"pre-migration-v5", "2025-01-03T00-00-00"},
                                                              {"session", "2025-01-02T00-00-00"},
                                                              {"daily", "2025-01-01T00-00-00"}};
    // "odd-abcd…" has a hyphen in fifth place: listed (and sortable), though it has no date.
    expected.insert(expected.begin(), {"odd", "abcd-efghijklmnopqr"});
    EXPECT_EQ(seen, expected);
}

TEST_F(DatabaseBackups, DatesAndIsoWeeks) {
    // 30 December 2024 is a Monday and opens ISO week 1 of 2025, which runs to 5 January. The
    // week's year therefore differs from the calendar year in the stamp.
    EXPECT_EQ(backup_iso_week("2024-12-30T00-00-00"), backup_iso_week("2025-01-02T23-59-59"));
    EXPECT_EQ(backup_iso_week("2024-12-30T00-00-00")->year, 2025);
    EXPECT_EQ(backup_iso_week("2024-12-30T00-00-00")->week, 1u);
    // Three ways to fail: the right length without digits, a day that does not exist, and a stamp
    // cut short.
    EXPECT_FALSE(parse_backup_date("abcdefghijklmnopqrs"));
    EXPECT_FALSE(parse_backup_date("2025-02-30T00-00-00"));
    EXPECT_FALSE(parse_backup_date("2025-01"));
}

TEST_F(DatabaseBackups, CreatesAConsistentCopyUnderItsKind) {
    EXPECT_THROW(create_database_backup(database(), backups(), "session"), AppError);
    make_database(database(), "one");
    sqlite3* db = nullptr;
    // This connection stays open across the backup, so the update is still in the write-ahead log.
    // A plain copy of the main file would bring back "one".
    sqlite3_open(database().c_str(), &db);
    sqlite3_exec(db, "UPDATE t SET x = 'in the log'", nullptr, nullptr, nullptr);
    fs::path made = create_database_backup(database(), backups(), "session");
    sqlite3_close(db);
    EXPECT_EQ(made.parent_path(), backups());
    EXPECT_TRUE(made.filename().string().starts_with("session-"));
    ASSERT_EQ(list_backup_files(backups()).size(), 1u);
    EXPECT_EQ(marker_of(made), "in the log");
}

TEST_F(DatabaseBackups, RotationPromotesTheOldestOfEachDayAndWeekThenPrunes) {
    // 6 and 7 January have no daily yet, so the oldest session of each is renamed to one. 8
    // January has a daily, so its sessions stay, and that daily becomes the weekly of its week.
    // The pre-migration backup is left alone despite its age.
    for (const char* name : {"session-2025-01-06T08-00-00.sqlite", "session-2025-01-06T09-00-00.sqlite",
                             "session-2025-01-07T08-00-00.sqlite", "session-2025-01-08T08-00-00.sqlite",
                             "session-2025-01-08T10-00-00.sqlite", "daily-2025-01-08T07-00-00.sqlite",
                             "pre-migration-v3-2020-01-01T00-00-00.sqlite"}) {
        touch_backup(name);
    }
    rotate_backups(backups());
    EXPECT_EQ(names(), (std::set<std::string>{"daily-2025-01-06T08-00-00.sqlite", "session-2025-01-06T09-00-00.sqlite",
                                              "daily-2025-01-07T08-00-00.sqlite", "session-2025-01-08T08-00-00.sqlite",
                                              "session-2025-01-08T10-00-00.sqlite", "weekly-2025-01-08T07-00-00.sqlite",
                                              "pre-migration-v3-2020-01-01T00-00-00.sqlite"}));
    // The dailies made by this rotation wait for the next one; their week has a weekly backup now.
    rotate_backups(backups());
    EXPECT_TRUE(names().contains("daily-2025-01-06T08-00-00.sqlite"));

    // Rotating a missing folder must pass quietly.
    fs::remove_all(backups());
    rotate_backups(backups());
    // With a daily present, none of the sessions of that day is promoted, and the eleven of them
    // meet the pruning limit.
    touch_backup("daily-2025-01-01T00-00-00.sqlite");
    for (int hour = 0; hour < 11; ++hour) touch_backup(fmt::format("session-2025-01-01T{:02}-30-00.sqlite", hour));
    rotate_backups(backups());
    // Ten sessions plus the one backup that began as a daily; the session of 00:30, the oldest, is
    // dropped.
    EXPECT_EQ(names().size(), 11u);
    EXPECT_FALSE(names().contains("session-2025-01-01T00-30-00.sqlite"));
    EXPECT_TRUE(names().contains("session-2025-01-01T10-30-00.sqlite"));
}

TEST_F(DatabaseBackups, IntegrityCheck) {
    EXPECT_FALSE(integrity_check_ok(database()));
    make_database(database(), "x");
    EXPECT_TRUE(integrity_check_ok(database()));
    write(root / "empty.sqlite", "");
    // SQLite takes a file of zero bytes for a valid database without tables, unlike a file that
    // lacks its header.
    EXPECT_TRUE(integrity_check_ok(root / "empty.sqlite"));
    write(root / "text.sqlite", std::string(4096, 'z'));
    EXPECT_FALSE(integrity_check_ok(root / "text.sqlite"));
}

TEST_F(DatabaseBackups, RecoveryTakesTheNewestSoundBackupAndKeepsTheDamagedFile) {
    EXPECT_FALSE(check_and_recover_database(database(), backups()));
    make_database(database(), "current");
    EXPECT_FALSE(check_and_recover_database(database(), backups()));

    make_database(backups() / "session-2025-01-01T00-00-00.sqlite", "older sound");
    make_database(backups() / "session-2025-01-03T00-00-00.sqlite", "newest sound");
    write(backups() / "daily-2025-01-04T00-00-00.sqlite", std::string(4096, 'q'));  // damaged, newest
    write(database(), std::string(8192, 'x'));
    // A log of the damaged file must not stay beside the restored one, where SQLite would look for
    // it under this name.
    write(root / "wd" / "database.sqlite-wal", "stale log");

    EXPECT_TRUE(check_and_recover_database(database(), backups()));
    EXPECT_FALSE(fs::exists(root / "wd" / "database.sqlite-wal"));
    // The backup of 4 January is newer but damaged, so recovery passes over it to that of 3
    // January.
    EXPECT_EQ(marker_of(database()), "newest sound");
    int corrupt_copies = 0;
    for (const auto& entry : fs::directory_iterator(root / "wd")) {
        std::string name = entry.path().filename();
        if (name.starts_with("database-corrupt-") && name.ends_with(".sqlite")) {
            ++corrupt_copies;
            EXPECT_EQ(read(entry.path()), std::string(8192, 'x'));
        }
    }
    EXPECT_EQ(corrupt_copies, 1);
}

TEST_F(DatabaseBackups, WithoutASoundBackupTheProjectStaysRefused) {
    write(database(), std::string(8192, 'x'));
    write(backups() / "session-2025-01-03T00-00-00.sqlite", std::string(4096, 'q'));
    // The first attempt moves the damaged file away. The second finds no database at all and must
    // still refuse, rather than treat the project as one without a database.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            check_and_recover_database(database(), backups());
            ADD_FAILURE() << attempt;
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::database_corrupt);
            EXPECT_EQ(error.message(),
                      "Database corrupt: No valid backup found for recovery. The corrupt database has been preserved.");
        }
        EXPECT_FALSE(fs::exists(database()));
    }
}

}  // namespace
}  // namespace pagora

/*
 * Exercises the opening of project databases: creation, migration, version reading and the
 * read-only path. A new file is stamped 12 and is migrated by the next opening, so tests that need
 * the current layout open the same path twice. Inner scopes close one connection before the next
 * opening, so that each opening starts from what is stored on disk. The tests by project id also
 * redirect the data folder through an environment variable, which is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/db_fixtures.h"
#include "database/db_test_support.h"
#include "database/migrations.h"
#include "database/project_layout.h"
#include "database/schema.h"

using pagora::db::init_or_migrate_database;
using pagora::db::new_uuid;
using pagora::db::open_existing_project_database_to_read;
using pagora::db::open_project_database;
using pagora::db::read_schema_version;

namespace pagora {
namespace {

using testing::ScratchDir;
using testing::one_string;

// Puts the error's type tag before its message, so that a test can tell "invalid" from "not_found"
// as well as check the wording.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& error) {
        return std::string(error.type_tag()) + " " + error.message();
    }
    return "no failure";
}

TEST(OpenDatabase, NewDatabaseStampsTwelveAndTheNextOpeningMigratesToTheCurrentVersion) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    {
        testing::LogCapture log;
        SQLite::Database db = init_or_migrate_database(path);
        EXPECT_TRUE(log.has("[app_lib::database][info] Initializing new project database at " + path.string()));
        EXPECT_EQ(read_schema_version(db), 12u);
        EXPECT_EQ(testing::strings(db, "SELECT key || '=' || value FROM schema_meta"),
                  std::vector<std::string>{"schema_version=12"});
        // The table and the column checked here come from steps after 12, so they must be absent
        // now and present after the second opening.
        EXPECT_FALSE(db::table_exists(db, "export_preset_overrides"));
        EXPECT_FALSE(db::table_sql_contains(db, "books", "cover_image"));
        for (const char* table :
             {"books", "chapters", "scenes", "characters", "locations", "items", "timelines", "events",
              "event_links", "relationships", "relationship_phases", "relationship_node_positions", "plot_threads",
              "knowledge_entries", "scene_event_links", "scene_characters", "plot_thread_scenes",
              "plot_thread_dependencies", "chat_groups", "chat_messages", "chat_memories", "book_notes",
              "world_entries", "reader_notes", "project_memories", "chat_pinned_context", "message_feedback",
              "timeline_entity_order", "schema_meta"}) {
            EXPECT_TRUE(db::table_exists(db, table)) << table;
        }
    }
    SQLite::Database db = init_or_migrate_database(path);
    EXPECT_EQ(read_schema_version(db), db::current_schema_version());
    EXPECT_TRUE(db::table_exists(db, "export_preset_overrides"));
    EXPECT_TRUE(db::table_sql_contains(db, "books", "cover_image"));
    EXPECT_EQ(one_string(db, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(one_string(db, "PRAGMA journal_mode"), "wal");
    // Checked while db is still open, because SQLite normally deletes the write-ahead file when
    // the last connection closes.
    EXPECT_TRUE(std::filesystem::exists(dir / "database.sqlite-wal"));
}

TEST(OpenDatabase, UpToDateDatabaseOpensUnchanged) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    // The returned connection is dropped at once. This opening leaves version 12, and the one in
    // the block below migrates, so the snapshot is taken at the current version.
    init_or_migrate_database(path);
    std::vector<std::string> schema, counts;
    {
        SQLite::Database db = init_or_migrate_database(path);
        // Adds a row so that the row counts compared later would reveal lost or duplicated data.
        db.exec("INSERT INTO books (id, name) VALUES ('b1', 'One')");
        schema = testing::schema_dump(db);
        counts = testing::row_counts(db);
    }
    for (int round = 0; round < 2; ++round) {
        SQLite::Database db = init_or_migrate_database(path);
        EXPECT_EQ(testing::schema_dump(db), schema);
        EXPECT_EQ(testing::row_counts(db), counts);
        EXPECT_EQ(one_string(db, "PRAGMA foreign_keys"), "1");
    }
}

TEST(OpenDatabase, CreationScriptRunsTwiceWithoutChange) {
    ScratchDir dir;
    SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
    // A stamp other than the script's own 12 reveals whether a second run overwrites it: the value
    // must still be 13 afterwards, and the schema dump must be identical.
    db.exec("UPDATE schema_meta SET value = '13' WHERE key = 'schema_version'");
    const auto before = testing::schema_dump(db);
    db::run_batch(db, db::creation_script());
    EXPECT_EQ(testing::schema_dump(db), before);
    EXPECT_EQ(one_string(db, "SELECT value FROM schema_meta"), "13");
}

// What makes a database new is the missing schema_meta table, not a missing file. The creation
// script then adds the tables that are lacking and leaves an existing one alone, so books keeps
// its extra column and its row.
TEST(OpenDatabase, TablesWithoutSchemaMetaCountAsNew) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    {
        SQLite::Database raw(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE books (id TEXT PRIMARY KEY, name TEXT, odd TEXT); INSERT INTO books VALUES ('b', 'x', 'y')");
    }
    SQLite::Database db = init_or_migrate_database(path);
    EXPECT_EQ(read_schema_version(db), 12u);
    EXPECT_TRUE(db::table_sql_contains(db, "books", "odd"));
    EXPECT_TRUE(db::table_exists(db, "chapters"));
    EXPECT_EQ(one_string(db, "SELECT odd FROM books"), "y");
}

TEST(OpenDatabase, OpeningFailuresNameTheirStage) {
    ScratchDir dir;
    // SQLite creates a missing file but not a missing folder, so the open itself fails, and the
    // opening must not create the folder either.
    EXPECT_EQ(failure_of([&] { init_or_migrate_database(dir / "missing" / "database.sqlite"); }),
              "invalid Invalid project: Failed to open database: unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    const auto garbage = dir / "garbage.sqlite";
    std::ofstream(garbage) << std::string(4096, 'x');
    EXPECT_EQ(failure_of([&] { init_or_migrate_database(garbage); }),
              "invalid Invalid project: Failed to set pragmas: file is not a database");
}

TEST(OpenDatabase, StoredVersionTexts) {
    struct Case {
        const char* stored;
        const char* read_failure;  // nullptr: reads as `version`
        std::uint32_t version;
        // Version read after the database has been closed and opened again.
        std::uint32_t after_opening;
    };
    const std::uint32_t latest = db::current_schema_version();
    // An accepted text is an optional plus sign followed by digits, leading zeros included, up to
    // 4294967295, the largest 32-bit unsigned value. Digits are taken from the left, so
    // "4294967296x" is reported as too large before the x is looked at. A text that cannot be read
    // does not block the opening, which ends at the latest version. The stored 16, 99 and
    // 4294967295 stay as they are, so a higher version is not lowered.
    const Case cases[] = {
        {"15", nullptr, 15, latest},
        {"16", nullptr, 16, 16},
        {"99", nullptr, 99, 99},
        {"+12", nullptr, 12, latest},
        {"0012", nullptr, 12, latest},
        {"abc", "Invalid schema version 'abc': invalid digit found in string", 0, latest},
        {"-1", "Invalid schema version '-1': invalid digit found in string", 0, latest},
        {"", "Invalid schema version '': cannot parse integer from empty string", 0, latest},
        {"+", "Invalid schema version '+': invalid digit found in string", 0, latest},
        {" 12", "Invalid schema version ' 12': invalid digit found in string", 0, latest},
        {"4294967295", nullptr, 4294967295u, 4294967295u},
        {"4294967296", "Invalid schema version '4294967296': number too large to fit in target type", 0, latest},
        {"4294967296x", "Invalid schema version '4294967296x': number too large to fit in target type", 0, latest},
    };
    for (const Case& test : cases) {
        ScratchDir dir;
        const auto path = dir / "database.sqlite";
        {
            SQLite::Database db = init_or_migrate_database(path);
            // Needs no WHERE clause, because a new database holds the version as the single row of
            // schema_meta.
            db::execute_with_text_param(db, "UPDATE schema_meta SET value = ?1", test.stored);
            if (test.read_failure) {
                EXPECT_EQ(failure_of([&] { read_schema_version(db); }),
                          std::string("invalid Invalid project: ") + test.read_failure)
                    << test.stored;
            } else {
                EXPECT_EQ(read_schema_version(db), test.version) << test.stored;
            }
        }
        // The block above has closed its connection, so this opening has to deal with the stored
        // text as a fresh start would.
        SQLite::Database db = init_or_migrate_database(path);
        EXPECT_EQ(read_schema_version(db), test.after_opening) << test.stored;
    }
}

TEST(OpenDatabase, MissingVersionRowOrTable) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    {
        SQLite::Database db = init_or_migrate_database(path);
        // With the table present but empty, reading the version fails while opening still
        // succeeds: the later migrations run, as the new table shows, and the row is not put back.
        db.exec("DELETE FROM schema_meta");
        EXPECT_EQ(failure_of([&] { read_schema_version(db); }),
                  "invalid Invalid project: Failed to read schema version: Query returned no rows");
    }
    SQLite::Database db = init_or_migrate_database(path);
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM schema_meta"), 0);
    EXPECT_TRUE(db::table_exists(db, "export_preset_overrides"));
    // Removing the table changes the reason behind the same prefix, from no rows to no such table.
    db.exec("DROP TABLE schema_meta");
    EXPECT_EQ(failure_of([&] { read_schema_version(db); }),
              "invalid Invalid project: Failed to read schema version: no such table: schema_meta");
}

TEST(OpenDatabase, ProjectDatabaseByIdWithinTheDataFolder) {
    ScratchDir dir;
    // Points project lookups at the scratch folder. The setting holds for the whole process, so it
    // is removed at the end of the test.
    setenv("PAGORA_DATA_DIR", dir.path().c_str(), 1);
    const std::string id = new_uuid();
    // A result of 0 from rfind with start 0 means "begins with"; the rest of the message is left
    // unchecked. The project folder has to exist before the database can be created in it.
    EXPECT_EQ(failure_of([&] { open_project_database(id); }).rfind("invalid Invalid project: Failed to open database: ", 0),
              0u);
    std::filesystem::create_directories(dir / "projects" / id);
    {
        SQLite::Database db = open_project_database(id);
        EXPECT_EQ(read_schema_version(db), 12u);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "projects" / id / "database.sqlite"));
    // Compares just the type tag, the first seven characters, so the wording for an id that climbs
    // out of the projects folder is free to change.
    EXPECT_EQ(failure_of([&] { open_project_database("../escape"); }).substr(0, 7), "invalid");
    unsetenv("PAGORA_DATA_DIR");
}

// The reading connection is read-only only where the full opening would change nothing: a missing
// folder fails alike, a missing database is created and an older one migrated as the full opening does.
TEST(OpenDatabase, ReadingConnectionFallsBackWhereTheFullOpeningWouldChangeSomething) {
    ScratchDir dir;
    setenv("PAGORA_DATA_DIR", dir.path().c_str(), 1);
    const std::string id = new_uuid();
    // The same missing folder gives "not_found" here, where the full opening reports "invalid".
    EXPECT_EQ(failure_of([&] { open_existing_project_database_to_read(id); }).substr(0, 9), "not_found");
    std::filesystem::create_directories(dir / "projects" / id);
    // The order matters, since every case starts from the state the one before it left: the first
    // opening creates the database at 12, the second migrates it, and the third finds nothing to
    // change and can be read-only.
    const struct {
        const char* state;
        std::uint32_t version;
        bool read_only;
    } cases[] = {{"no database yet", 12, false},
                 {"at the first stamp", db::current_schema_version(), false},
                 {"up to date", db::current_schema_version(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        SQLite::Database db = open_existing_project_database_to_read(id);
        EXPECT_EQ(read_schema_version(db), c.version);
        // The call gives 1 for read-only, 0 for writable and -1 for an unknown database name,
        // hence the comparison with 1.
        EXPECT_EQ(sqlite3_db_readonly(db.getHandle(), "main") == 1, c.read_only);
    }
    unsetenv("PAGORA_DATA_DIR");
}

}  // namespace
}  // namespace pagora

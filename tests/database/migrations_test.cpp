/*
 * Takes project databases from old versions to the current schema and checks shape, rows, logs and
 * errors. A fixture writes a database of some version into a scratch folder, a raw connection may
 * then damage it or change the stored version, and init_or_migrate_database brings it up to date.
 * Versions 1 to 6 must first go through migrate_project_step, which works on the project folder;
 * the opening does the later steps. Most results go through expect_sound, which compares them with
 * a shared reference database that was created new, and expect_sample_rows, which looks for the
 * fixture's rows.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/db_fixtures.h"
#include "database/db_test_support.h"
#include "database/migrations.h"
#include "database/project_steps.h"
#include "database/schema.h"

using pagora::db::init_or_migrate_database;
using pagora::db::migrate_project_step;
using pagora::db::migrate_project_v3_to_v4;
using pagora::db::migrate_project_v5_to_v6;
using pagora::db::read_schema_version;

namespace pagora {
namespace {

using testing::one_string;
using testing::ScratchDir;
using testing::strings;

// Turns a thrown AppError into its message so that a test can compare the whole text. When nothing
// is thrown, "no failure" makes that comparison fail; exceptions of other types pass through and
// fail the test.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    return "no failure";
}

/// Table name -> its column names, sorted (migrated tables keep added columns last).
std::map<std::string, std::set<std::string>> columns_by_table(SQLite::Database& db) {
    std::map<std::string, std::set<std::string>> out;
    for (const std::string& table : strings(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        for (const std::string& column : strings(db, "SELECT name FROM pragma_table_info('" + table + "')")) {
            out[table].insert(column);
        }
    }
    return out;
}

std::set<std::string> index_names(SQLite::Database& db) {
    // Leaves out the indexes SQLite makes by itself for PRIMARY KEY and UNIQUE, whose names start
    // with sqlite_.
    auto names = strings(db, "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'");
    return {names.begin(), names.end()};
}

/// The shape of a database that was created new and opened once.
struct CurrentShape {
    // The first opening creates the file and its connection closes at the end of that statement;
    // the second one migrates it, so the reference has been through the same steps as the
    // databases compared with it. db is declared after dir and so closes before the folder is
    // removed.
    CurrentShape() {
        ScratchDir dir;
        init_or_migrate_database(dir / "database.sqlite");
        SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
        columns = columns_by_table(db);
        indexes = index_names(db);
    }
    std::map<std::string, std::set<std::string>> columns;
    std::set<std::string> indexes;
};

const CurrentShape& current_shape() {
    // Built at the first use and shared by the tests after it, since making the reference takes
    // two openings.
    static const CurrentShape shape;
    return shape;
}

/// Everything an opened database must be: current version and shape, clean checks, no reference
/// to a missing table, and writes into every referring table accepted with foreign keys on.
void expect_sound(SQLite::Database& db) {
    EXPECT_EQ(read_schema_version(db), db::current_schema_version());
    EXPECT_EQ(one_string(db, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(one_string(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(strings(db, "PRAGMA foreign_key_check"), std::vector<std::string>{});
    EXPECT_EQ(one_string(db, "PRAGMA integrity_check"), "ok");
    // foreign_key_check looks at rows, so a table that refers to a dropped table needs a check of
    // its own on the schema.
    EXPECT_EQ(db::tables_with_dangling_references(db), std::vector<std::string>{});
    EXPECT_EQ(columns_by_table(db), current_shape().columns);
    EXPECT_EQ(index_names(db), current_shape().indexes);
    // Work tables of a rebuild, such as _characters_old, must be gone. The underscore is a
    // wildcard in LIKE, hence the ESCAPE.
    EXPECT_EQ(strings(db, "SELECT name FROM sqlite_master WHERE name LIKE '\\_%' ESCAPE '\\'"),
              std::vector<std::string>{});
    // SQLite resolves foreign key targets when it compiles a write, so a reference to a dropped
    // table makes its statement fail here. 'foil', 'spouse' and 'grandparent' are accepted only
    // with the long role and type lists, and deleting 'zc' at the end makes SQLite go through the
    // tables that refer to characters. The ids without a z, such as ch1, c1, l1, e1, p2, g1 and
    // t1, must come from the fixture. ROLLBACK TO undoes the rows but keeps the savepoint, so
    // RELEASE has to end it.
    db::run_batch(db,
                  "SAVEPOINT probe;"
                  "INSERT INTO characters (id, name, role) VALUES ('zc', 'Zed', 'foil');"
                  "INSERT INTO relationships (id, character_a_id, character_b_id, type) VALUES ('zr', 'zc', 'ch1', 'spouse');"
                  "INSERT INTO relationship_phases (id, relationship_id, type) VALUES ('zp', 'zr', 'grandparent');"
                  "INSERT INTO relationship_node_positions (character_id, x, y) VALUES ('zc', 1, 2);"
                  "INSERT INTO scenes (id, chapter_id, pov_character_id, location_id, event_id) VALUES ('zs', 'c1', 'zc', 'l1', 'e1');"
                  "INSERT INTO scene_characters VALUES ('zs', 'zc');"
                  "INSERT INTO scene_event_links (scene_id, event_id) VALUES ('zs', 'e2');"
                  "INSERT INTO plot_thread_scenes VALUES ('p2', 'zs');"
                  "INSERT INTO reader_notes (id, scene_id) VALUES ('zn', 'zs');"
                  "INSERT INTO items (id, name, introduced_in_scene_id) VALUES ('zi', 'Zip', 'zs');"
                  "INSERT INTO locations (id, name, parent_id) VALUES ('zl', 'Zone', 'l1');"
                  "INSERT INTO knowledge_entries (id, entity_type, entity_id, event_id) VALUES ('zk', 'item', 'zi', 'e2');"
                  "INSERT INTO chat_messages (id, group_id, role) VALUES ('zm', 'g1', 'assistant');"
                  "INSERT INTO message_feedback (id, message_id, rating) VALUES ('zf', 'zm', 'up');"
                  "INSERT INTO project_memories (id, content, source_group_id) VALUES ('zpm', 'x', 'g1');"
                  "INSERT INTO chat_pinned_context (id, group_id, content) VALUES ('zpc', 'g1', 'x');"
                  "INSERT INTO event_links VALUES ('e1', 'e2');"
                  "INSERT INTO timeline_entity_order (timeline_id, entity_type, entity_id) VALUES ('t1', 'character', 'zc');"
                  "DELETE FROM characters WHERE id = 'zc';"
                  "ROLLBACK TO probe; RELEASE probe;");
    EXPECT_EQ(strings(db, "PRAGMA foreign_key_check"), std::vector<std::string>{});
}

/// The sample rows, as every migration must keep them.
void expect_sample_rows(SQLite::Database& db) {
    // Joining with || gives NULL as soon as one part is NULL, so the exact text also shows that
    // none of these columns lost its value. The JSON in extra and the milliseconds in created_at
    // must come through unchanged.
    EXPECT_EQ(strings(db, "SELECT id || '|' || name || '|' || sort_order || '|' || status || '|' || published || '|' || "
                          "synopsis || '|' || word_count || '|' || extra || '|' || created_at FROM books ORDER BY id"),
              (std::vector<std::string>{"b1|First|0|draft|1|Syn|1200|{\"k\":1}|2021-02-03T04:05:06.789Z",
                                        "b2|Second|1|final|0||0|{}|2021-02-03T04:05:06.789Z"}));
    EXPECT_EQ(strings(db, "SELECT id || ':' || role || ':' || description FROM characters ORDER BY id"),
              (std::vector<std::string>{"ch1:protagonist:Brave", "ch2:minor:"}));
    // Rebuilding characters or scenes must not clear the references between them; a lost id would
    // turn the joined text into "NULL".
    EXPECT_EQ(one_string(db, "SELECT pov_character_id || location_id FROM scenes WHERE id = 's1'"), "ch1l1");
    EXPECT_EQ(one_string(db, "SELECT type || label || bidirectional FROM relationships"), "friendpals1");
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM scene_characters"), 1);
    EXPECT_EQ(one_string(db, "SELECT position FROM scene_event_links"), "after");
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM plot_thread_scenes"), 1);
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM knowledge_entries"), 1);
    EXPECT_EQ(one_string(db, "SELECT event_id FROM chat_groups"), "e2");
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM chat_messages"), 1);
}

// Runs the layout steps one at a time from version 1, then lets the opening do the rest, and
// checks what the steps add to the sample rows.
TEST(Migrations, FirstReleaseProjectThroughEveryStep) {
    ScratchDir dir;
    testing::make_v1_database(dir / "database.sqlite");
    for (std::uint32_t from = 1; from <= 6; ++from) {
        migrate_project_step(dir.path(), from);
        // Read through a raw connection because init_or_migrate_database would carry the file on
        // to the current version. After the step from 3, for example, the stored value must be 4.
        SQLite::Database raw = testing::raw_database(dir / "database.sqlite");
        EXPECT_EQ(one_string(raw, "SELECT value FROM schema_meta"), std::to_string(from + 1));
    }
    SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
    expect_sound(db);
    expect_sample_rows(db);
    // The new columns must hold empty text: a NULL in one of them would make the joined value
    // "NULL".
    EXPECT_EQ(one_string(db, "SELECT concept || blurb || cover_image FROM books WHERE id = 'b1'"), "");
    // One front matter chapter per book, first, named as step 11 renames it, with one empty scene file.
    EXPECT_EQ(strings(db, "SELECT book_id || ':' || name || ':' || sort_order FROM chapters ORDER BY book_id, sort_order"),
              (std::vector<std::string>{"b1:Book Pages:0", "b1:Opening:1", "b1:Middle:2", "b2:Book Pages:0",
                                        "b2:Only:1"}));
    for (const std::string& path : strings(db, "SELECT s.manuscript_path FROM scenes s JOIN chapters c ON c.id = "
                                               "s.chapter_id WHERE c.chapter_type = 'front_matter'")) {
        // The stored path is relative to the project folder and ends in a generated 36-character
        // name, so the test can check only its form and that the file is there.
        EXPECT_TRUE(std::regex_match(path, std::regex("manuscripts/[0-9a-f-]{36}\\.md"))) << path;
        EXPECT_TRUE(std::filesystem::exists(dir / path)) << path;
        EXPECT_EQ(std::filesystem::file_size(dir / path), 0u);
    }
    // Step 12 gave the relationship its first phase.
    EXPECT_EQ(strings(db, "SELECT relationship_id || type || label || sort_order FROM relationship_phases"),
              std::vector<std::string>{"r1friendpals0"});
}

// Each project enters the chain at its own version: a layout 4 project runs the steps from 4, 5
// and 6 and is then opened. All must end with the same chapters, whatever shape the earlier
// releases gave them.
TEST(Migrations, ProjectsOfEveryLayoutVersionFinishTheChain) {
    for (std::uint32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE("layout version " + std::to_string(version));
        ScratchDir dir;
        testing::make_layout_database(dir / "database.sqlite", version);
        for (std::uint32_t from = version; from <= 6; ++from) migrate_project_step(dir.path(), from);
        SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
        expect_sound(db);
        expect_sample_rows(db);
        EXPECT_EQ(strings(db, "SELECT book_id || ':' || name || ':' || sort_order FROM chapters ORDER BY book_id, sort_order"),
                  (std::vector<std::string>{"b1:Book Pages:0", "b1:Opening:1", "b1:Middle:2", "b2:Book Pages:0",
                                            "b2:Only:1"}));
    }
}

// The steps must find their change already made and leave it alone, because a stored version can
// be lower than the real shape of the database.
TEST(Migrations, RunningTheStepsAgainChangesNothing) {
    ScratchDir dir;
    testing::make_v1_database(dir / "database.sqlite");
    for (std::uint32_t from = 1; from <= 6; ++from) migrate_project_step(dir.path(), from);
    std::vector<std::string> schema, counts;
    {
        SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
        // Values in the columns that the steps add, so that a step which rebuilt books from
        // defaults would be noticed at the end.
        db.exec("UPDATE books SET concept = 'c', blurb = 'b', cover_image = 'assets/covers/b1.png' WHERE id = 'b1'");
        schema = testing::schema_dump(db);
        counts = testing::row_counts(db);
    }
    // Database steps 8 to 15 again (the layout steps write 2 to 7 into the same row).
    for (const char* stored : {"7", "1", "garbage"}) {
        {
            SQLite::Database db = testing::raw_database(dir / "database.sqlite");
            testing::set_version(db, stored);
        }
        SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
        // Compares the full CREATE text, so a needless rebuild that words a table differently
        // fails even when the columns are the same.
        EXPECT_EQ(testing::schema_dump(db), schema) << stored;
        EXPECT_EQ(testing::row_counts(db), counts) << stored;
    }
    // Layout steps again, each over a database that has its change already.
    for (std::uint32_t from = 1; from <= 6; ++from) migrate_project_step(dir.path(), from);
    SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
    expect_sound(db);
    EXPECT_EQ(testing::row_counts(db), counts);
    EXPECT_EQ(one_string(db, "SELECT concept || blurb || cover_image FROM books WHERE id = 'b1'"), "cbassets/covers/b1.png");
    // One for each of the two books: the step from 5 to 6 must not add a second front matter
    // chapter to a book that has one.
    EXPECT_EQ(testing::count(db, "SELECT count(*) FROM chapters WHERE chapter_type = 'front_matter'"), 2);
}

// Enters the database steps at each possible point; version 14 has a single step left to run,
// version 7 has all of them.
TEST(Migrations, EveryStoredVersionReachesTheCurrentSchema) {
    for (std::uint32_t version = 7; version <= 14; ++version) {
        SCOPED_TRACE("stored version " + std::to_string(version));
        ScratchDir dir;
        testing::make_database_at(dir / "database.sqlite", version);
        SQLite::Database db = init_or_migrate_database(dir / "database.sqlite");
        expect_sound(db);
        expect_sample_rows(db);
        // A database stored at 11 or later does not run the renaming step again, so the name is
        // checked only below that.
        if (version < 11) {
            EXPECT_EQ(one_string(db, "SELECT name FROM chapters WHERE id = 'fm1'"), "Book Pages");
        }
    }
}

/// The characters rebuild of an earlier release: rename first, so every reference follows the old
/// table to its work name, which is then dropped.
const char* rename_first_characters_rebuild =
    "PRAGMA foreign_keys = OFF;"
    "ALTER TABLE characters RENAME TO _characters_old;";

// Makes the damage by hand, confirms that it is there, and expects the opening to point the
// references back at the real tables without losing rows.
TEST(Migrations, ReferencesLeftOnDroppedWorkTablesAreRepaired) {
    // Damage done under the short and under the long relationship type list.
    for (std::uint32_t version : {12u, 14u}) {
        SCOPED_TRACE("damaged at version " + std::to_string(version));
        ScratchDir dir;
        const auto path = dir / "database.sqlite";
        testing::make_database_at(path, version);
        {
            SQLite::Database db = testing::raw_database(path);
            // Only the long type list allows 'spouse'. With this row in place, a repair that
            // rebuilt relationships with the short list would fail or lose the type.
            if (version == 14) db.exec("UPDATE relationships SET type = 'spouse'");
            db::run_batch(db, rename_first_characters_rebuild);
            // SELECT * copies by position, so the new definition must have its columns in the
            // order of the old table. The other tables still refer to _characters_old after it is
            // dropped.
            db::run_batch(db, db::table_definition("characters", {}, false) +
                                  "INSERT INTO characters SELECT * FROM _characters_old; DROP TABLE _characters_old;");
            // And a scenes rebuild of the same kind.
            db::run_batch(db, "ALTER TABLE scenes RENAME TO _scenes_v8;" + db::table_definition("scenes", {}, false) +
                                  "INSERT INTO scenes SELECT * FROM _scenes_v8; DROP TABLE _scenes_v8;" +
                                  db::index_definitions("scenes"));
            // The comparison depends on order, so the names are put together alphabetically.
            // scenes is not among them because it was just made anew from its definition.
            std::vector<std::string> dangling{"items", "plot_thread_scenes", "reader_notes"};
            if (version >= 12) dangling.push_back("relationship_node_positions");
            for (const char* table : {"relationships", "scene_characters", "scene_event_links"}) dangling.push_back(table);
            EXPECT_EQ(db::tables_with_dangling_references(db), dangling);
            // Sets the version back so that the opening has steps to run; the repair must work
            // even though the shape is that of a later version.
            testing::set_version(db, "7");
        }
        SQLite::Database db = init_or_migrate_database(path);
        expect_sound(db);
        // expect_sample_rows wants the type 'friend', which was changed above for version 14, so
        // only the type is checked there.
        if (version == 14) {
            EXPECT_EQ(one_string(db, "SELECT type FROM relationships"), "spouse");
        } else {
            expect_sample_rows(db);
        }
    }
}

// Replays a characters rebuild that stopped halfway, in three states: before the new table was
// made, after it was made but still empty, and after rows were copied.
TEST(Migrations, LeftoverCharactersTableIsRecoveredOrDropped) {
    enum class Left { no_new_table, empty_new_table, filled_new_table };
    for (Left left : {Left::no_new_table, Left::empty_new_table, Left::filled_new_table}) {
        SCOPED_TRACE(static_cast<int>(left));
        ScratchDir dir;
        const auto path = dir / "database.sqlite";
        testing::make_database_at(path, 12);
        {
            SQLite::Database db = testing::raw_database(path);
            db.exec("INSERT INTO characters (id, name) VALUES ('ch3', 'Cy')");
            // Interrupted after the rename: the rows wait in _characters_old.
            db::run_batch(db, rename_first_characters_rebuild);
            if (left != Left::no_new_table) db::run_batch(db, db::table_definition("characters", {}, false));
            if (left == Left::filled_new_table) {
                // ch3 is left out on purpose, so the row count tells which table the opening kept:
                // 3 rows when _characters_old was recovered, 2 when the filled new table won and
                // the leftover was dropped.
                db.exec("INSERT INTO characters (id, name) VALUES ('ch1', 'Ann'), ('ch2', 'Bob')");
            }
            testing::set_version(db, "7");
        }
        // Has to exist before the opening, since it captures only what is logged while it lives.
        testing::LogCapture log;
        SQLite::Database db = init_or_migrate_database(path);
        const bool recovered = left != Left::filled_new_table;
        EXPECT_EQ(log.has("[app_lib::database::migrations][warning] Recovering 3 rows from _characters_old into characters"),
                  recovered)
            << log.text();
        EXPECT_EQ(testing::count(db, "SELECT count(*) FROM characters"), recovered ? 3 : 2);
        expect_sound(db);
    }
}

// A step that fails must leave the stored version where it was, so that the next opening starts
// again at the same step.
TEST(Migrations, FailedStepKeepsTheStepsBeforeItAndIsRetried) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    testing::make_database_at(path, 9);
    {
        SQLite::Database db = testing::raw_database(path);
        // With events out of the way, the next step, 10, finds no table to add its column to. The
        // rename touches no rows, so the same rename backwards repairs the database completely.
        db.exec("PRAGMA foreign_keys = OFF; ALTER TABLE events RENAME TO events_aside");
    }
    {
        testing::LogCapture log;
        // The "v8" inside the message belongs to the step's own text, while the log line below
        // counts the same step as v10.
        EXPECT_EQ(failure_of([&] { init_or_migrate_database(path); }),
                  "Invalid project: v8: add events.event_date: no such table: events");
        EXPECT_TRUE(log.has("[app_lib::database][error] Migration v10 failed: Invalid project: v8: add "
                            "events.event_date: no such table: events"))
            << log.text();
        EXPECT_TRUE(log.has(fmt::format("[app_lib::database][info] Migrating project database from v9 to v{}",
                                        db::current_schema_version())));
    }
    {
        SQLite::Database db = testing::raw_database(path);
        // The failed opening must leave 9 stored and no timeline_entity_order table behind.
        EXPECT_EQ(one_string(db, "SELECT value FROM schema_meta"), "9");
        EXPECT_FALSE(db::table_exists(db, "timeline_entity_order"));
        db.exec("PRAGMA foreign_keys = OFF; ALTER TABLE events_aside RENAME TO events");
    }
    // With events back, the opening goes on from 9 and must reach a sound database, which shows
    // that the failed try left nothing in its way.
    SQLite::Database db = init_or_migrate_database(path);
    expect_sound(db);
}

TEST(Migrations, PhaseSeedingAndFrontMatterRename) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    testing::make_database_at(path, 10);
    {
        SQLite::Database db = testing::raw_database(path);
        // Cases around the rename: fm2 is front matter with a title of its own, and c4 has the
        // name 'Front Matter' but is a regular chapter. Both must keep their names; only fm1
        // changes. r2 is a second relationship for the phase seeding, with a type and label other
        // than r1's.
        db.exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, label) VALUES "
                "('r2', 'ch2', 'ch1', 'rival', 'old');"
                "INSERT INTO chapters (id, book_id, name, chapter_type) VALUES ('fm2', 'b2', 'Title Page', 'front_matter'),"
                "('c4', 'b2', 'Front Matter', 'regular')");
    }
    SQLite::Database db = init_or_migrate_database(path);
    EXPECT_EQ(strings(db, "SELECT id || ':' || name FROM chapters WHERE id IN ('fm1', 'fm2', 'c4') ORDER BY id"),
              (std::vector<std::string>{"c4:Front Matter", "fm1:Book Pages", "fm2:Title Page"}));
    EXPECT_EQ(strings(db, "SELECT relationship_id || type || label || sort_order FROM relationship_phases ORDER BY 1"),
              (std::vector<std::string>{"r1friendpals0", "r2rivalold0"}));
    for (const std::string& id : strings(db, "SELECT id FROM relationship_phases")) {
        // The ids must have the form of a random (version 4) UUID: the third group starts with 4
        // and the fourth with 8, 9, a or b.
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << id;
    }
    // Storing 11 makes step 12 run again. Both relationships have a phase by now, so the count
    // must stay at 2 and not grow to 4.
    testing::set_version(db, "11");
    SQLite::Database again = init_or_migrate_database(path);
    EXPECT_EQ(testing::count(again, "SELECT count(*) FROM relationship_phases"), 2);
}

// The allowed types are part of the table definition, which SQLite cannot change in place, so the
// longer list arrives only when the table is made anew. The same UPDATE is refused before the
// opening and accepted after it.
TEST(Migrations, ShortTypeListRefusesNewTypesUntilStepThirteen) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    testing::make_database_at(path, 12);
    {
        SQLite::Database db = testing::raw_database(path);
        EXPECT_THROW(db.exec("UPDATE relationships SET type = 'spouse'"), SQLite::Exception);
    }
    SQLite::Database db = init_or_migrate_database(path);
    db.exec("UPDATE relationships SET type = 'spouse'");
    EXPECT_EQ(one_string(db, "SELECT type FROM relationships"), "spouse");
}

// Broken references must not lock users out of their project: the opening finishes, stores the
// current version and only logs a warning.
TEST(Migrations, ViolationsAfterMigrationWarnButOpen) {
    ScratchDir dir;
    const auto path = dir / "database.sqlite";
    testing::make_database_at(path, 14);
    {
        SQLite::Database db = testing::raw_database(path);
        // No relationship 'gone' exists, so this insert works only on a connection that does not
        // enforce foreign keys. The database is at 14 so that one step is left and the check after
        // migration runs.
        db.exec("INSERT INTO relationship_phases (id, relationship_id) VALUES ('orphan', 'gone')");
    }
    testing::LogCapture log;
    SQLite::Database db = init_or_migrate_database(path);
    // expect_sound would not do here, because it requires foreign_key_check to come back empty and
    // the orphan is still there.
    EXPECT_EQ(read_schema_version(db), db::current_schema_version());
    EXPECT_TRUE(log.has("[app_lib::database][warning] Foreign key violations detected after migration — run PRAGMA "
                        "foreign_key_check for details"));
}

// Calls layout steps directly and checks the text of their errors, and that a step which fails
// partway undoes its work in the database and on disk.
TEST(ProjectSteps, FailuresAreMigrationFailures) {
    ScratchDir dir;
    // No database folder: the opening's own error.
    EXPECT_EQ(failure_of([&] { migrate_project_v3_to_v4(dir / "missing"); }),
              "Invalid project: Failed to open database: unable to open database file");
    testing::make_database_at(dir / "database.sqlite", 7);
    {
        SQLite::Database db = testing::raw_database(dir / "database.sqlite");
        // no_front refuses the new chapter only for b2, so the step can fail after b1 has already
        // been served. no_four blocks storing version 4. The front matter is deleted because the
        // step would otherwise have nothing to insert. Triggers live in the database file, so they
        // also act on the connections that the steps open.
        db.exec("CREATE TRIGGER no_front BEFORE INSERT ON chapters WHEN NEW.chapter_type = 'front_matter' AND "
                "NEW.book_id = 'b2' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER no_four BEFORE UPDATE ON schema_meta WHEN NEW.value = '4' BEGIN "
                "SELECT RAISE(ABORT, 'stuck'); END;"
                "DELETE FROM chapters WHERE chapter_type = 'front_matter'");
    }
    EXPECT_EQ(failure_of([&] { migrate_project_v5_to_v6(dir.path()); }),
              "Migration failed from v5 to v6: Failed to create front matter chapter: refused");
    {
        // Nothing of the step stays: the first book got no front matter either.
        SQLite::Database db = testing::raw_database(dir / "database.sqlite");
        EXPECT_EQ(testing::count(db, "SELECT count(*) FROM chapters WHERE chapter_type = 'front_matter'"), 0);
        // Front matter takes position 0 and moves the other chapters up by one, so 0 and 1 show
        // that the move was undone as well.
        EXPECT_EQ(strings(db, "SELECT sort_order FROM chapters WHERE book_id = 'b1' ORDER BY sort_order"),
                  (std::vector<std::string>{"0", "1"}));
        // Scene files are outside the database transaction, so a rollback alone would not remove
        // them; the folder must not be there either.
        EXPECT_FALSE(std::filesystem::exists(dir / "manuscripts"));
    }
    // Here the step's last write is refused by no_four, and the message must name storing the
    // version as the cause.
    EXPECT_EQ(failure_of([&] { migrate_project_v3_to_v4(dir.path()); }),
              "Migration failed from v3 to v4: Failed to update schema version: stuck");
}

}  // namespace
}  // namespace pagora

/*
 * Brings a project database up to the newest schema version, one numbered step at a time.
 * run_database_migrations counts up from the stored version; run_step looks each number up in the
 * list from migration_steps, runs its function and adds its column, and the new number is saved in
 * the same savepoint as the work. The steps share helpers that create tables, add columns or
 * rebuild a table, and several test the stored table text first, because databases arrive in
 * different states. After the last step, known tables whose foreign keys name a missing table are
 * rebuilt.
 */
#include "database/migrations.h"

#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "database/schema.h"
#include "database/sql_utils.h"
#include "database/statement.h"

using pagora::base::best_effort;

namespace pagora::db {
namespace {

constexpr const char* log_name = "app_lib::database";

/// Runs a batch; a failure ends the step with `message` ("…: {}") filled with the database's text.
void attempt(SQLite::Database& connection, const std::string& sql, std::string_view message) {
    try {
        run_batch(connection, sql);
    } catch (const std::exception& error) {
        // The message is a format string known only at run time, hence fmt::runtime. It must hold
        // one {} slot and no other bare braces.
        throw AppError::invalid(fmt::format(fmt::runtime(message), error.what()));
    }
}

/// Runs a batch whose failure is dropped.
void ignore(SQLite::Database& connection, const std::string& sql) {
    best_effort("run a migration step that may already be done", [&] {
        run_batch(connection, sql);
    });
}

std::vector<std::string> column_names(SQLite::Database& connection, std::string_view table) {
    Statement query(connection, fmt::format("SELECT name FROM pragma_table_info('{}')", table));
    query.bind_all();
    std::vector<std::string> names;
    while (query.step()) names.push_back(query.row().text(0));
    return names;
}

std::int64_t count_rows(SQLite::Database& connection, std::string_view table) {
    try {
        Statement query(connection, fmt::format("SELECT count(*) FROM [{}]", table));
        return query_count(query);
    } catch (const std::exception&) {
        // A missing table counts as empty, which recover_leftover_table relies on when characters
        // itself is gone.
        return 0;
    }
}

// --- steps ---------------------------------------------------------------------------

void step_8(SQLite::Database& connection) {
    attempt(connection, table_definition("project_memories"), "v8: create project_memories: {}");
    attempt(connection, table_definition("chat_pinned_context") + index_definitions("chat_pinned_context"),
            "v8: create chat_pinned_context: {}");
    attempt(connection, table_definition("book_notes"), "v8: create book_notes: {}");
    attempt(connection, table_definition("message_feedback"), "v8: create message_feedback: {}");
    attempt(connection, table_definition("event_links"), "v8: create event_links: {}");

    // Both copies are settled before the checks below, since renaming one back to characters can
    // change the references those checks search for. The order counts too: with characters empty
    // and rows in both copies, _characters_old is renamed back, and _characters_old2 is then
    // dropped because characters has rows again.
    recover_leftover_table(connection, "_characters_old");
    recover_leftover_table(connection, "_characters_old2");

    // SQLite has no IF NOT EXISTS for ADD COLUMN and a repeated column is an error, so the table's
    // text is searched first.
    if (!table_sql_contains(connection, "locations", "parent_id")) {
        attempt(connection,
                "ALTER TABLE locations ADD COLUMN parent_id TEXT REFERENCES locations(id) ON DELETE SET NULL;",
                "v8: add locations.parent_id: {}");
    }
    ensure_column(connection, "locations", "aliases", "TEXT NOT NULL DEFAULT '[]'");
    ensure_column(connection, "chapters", "chapter_type", "TEXT NOT NULL DEFAULT 'regular'");
    ensure_column(connection, "items", "requires_resolution", "INTEGER NOT NULL DEFAULT 0");
    if (!table_sql_contains(connection, "items", "introduced_in_scene_id")) {
        attempt(connection,
                "ALTER TABLE items ADD COLUMN introduced_in_scene_id TEXT REFERENCES scenes(id) ON DELETE SET NULL;",
                "v8: add items.introduced_in_scene_id: {}");
    }
    if (!table_sql_contains(connection, "items", "resolved_in_scene_id")) {
        attempt(connection,
                "ALTER TABLE items ADD COLUMN resolved_in_scene_id TEXT REFERENCES scenes(id) ON DELETE SET NULL;",
                "v8: add items.resolved_in_scene_id: {}");
    }
    ensure_column(connection, "scenes", "synopsis_stale", "INTEGER NOT NULL DEFAULT 0");
    ensure_column(connection, "scenes", "deleted_at", "TEXT DEFAULT NULL");
    for (const char* table : {"characters", "locations", "items", "world_entries"}) {
        ensure_column(connection, table, "featured_image", "TEXT NOT NULL DEFAULT ''");
    }

    // There are two reasons to rebuild: the type list lacks 'suspect', or a foreign key still
    // names a renamed copy of characters. The search for _characters_old also finds
    // _characters_old2.
    if (table_exists(connection, "relationships") &&
        (!table_sql_contains(connection, "relationships", "'suspect'") ||
         table_sql_contains(connection, "relationships", "_characters_old"))) {
        // A work table left from before would collide with the one the rebuild creates.
        ignore(connection, "DROP TABLE IF EXISTS _relationships_v8;");
        // A table that has the longer list already keeps it: its rows may use the added types.
        const bool has_long_list = table_sql_contains(connection, "relationships", "'spouse'");
        rebuild_table(connection, "relationships", "_relationships_v8",
                      table_definition("relationships", "_relationships_v8", false,
                                       has_long_list ? relationship_types_17 : relationship_types_15),
                      index_definitions("relationships"), RebuildTexts::staged("v8: ", "relationships"));
    }

    if (table_sql_contains(connection, "scenes", "_characters_old")) {
        ignore(connection, "DROP TABLE IF EXISTS _scenes_v8;");
        rebuild_table(connection, "scenes", "_scenes_v8", table_definition("scenes", "_scenes_v8", false),
                      index_definitions("scenes"), RebuildTexts::staged("v8: ", "scenes"));
    }
    // A rebuild by an earlier release left reader_notes pointing at the dropped work table.
    if (table_sql_contains(connection, "reader_notes", "_scenes_v8")) {
        ignore(connection, "DROP TABLE IF EXISTS _reader_notes_fix;");
        rebuild_table(connection, "reader_notes", "_reader_notes_fix",
                      table_definition("reader_notes", "_reader_notes_fix", false), index_definitions("reader_notes"),
                      RebuildTexts::single("v8: fix reader_notes FK: {}"));
    }

    if (table_sql_contains(connection, "scene_characters", "_characters_old")) {
        ignore(connection, "DROP TABLE IF EXISTS _scene_characters_v8;");
        // The empty after_sql makes rebuild_table skip its last stage.
        rebuild_table(connection, "scene_characters", "_scene_characters_v8",
                      table_definition("scene_characters", "_scene_characters_v8", false), "",
                      RebuildTexts::single("v8: repair scene_characters FKs: {}"));
    }

    for (const char* leftover :
         {"_relationships_old", "_relationships_old2", "_relationships_repair", "_scenes_repair",
          "_scene_characters_repair"}) {
        ignore(connection, fmt::format("DROP TABLE IF EXISTS {};", leftover));
    }
}

void step_9(SQLite::Database& connection) {
    // Step 8 adds this column too, but a database stored at version 8 starts here and may lack it.
    ensure_column(connection, "world_entries", "featured_image", "TEXT NOT NULL DEFAULT ''");
}

void step_10(SQLite::Database& connection) {
    ensure_column(connection, "events", "event_date", "TEXT DEFAULT NULL");
    attempt(connection, table_definition("timeline_entity_order") + index_definitions("timeline_entity_order"),
            "v10: create timeline_entity_order: {}");
}

void step_11(SQLite::Database& connection) {
    try {
        // Matching the old name as well as the type lets a front matter chapter with another name
        // keep it, and makes a second run change nothing.
        execute_sql(connection,
                    "UPDATE chapters SET name = 'Book Pages' WHERE chapter_type = 'front_matter' AND name = 'Front "
                    "Matter'");
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("v11: rename front matter chapters: {}", error.what()));
    }
}

void step_12(SQLite::Database& connection) {
    // Phases take the type list their relationships have.
    const bool long_list = table_sql_contains(connection, "relationships", "'spouse'");
    attempt(connection,
            table_definition("relationship_phases", {}, true, long_list ? relationship_types_17 : relationship_types_15) +
                index_definitions("relationship_phases"),
            "v12: create relationship_phases: {}");
    std::int64_t phases = 0;
    try {
        Statement query(connection, "SELECT COUNT(*) FROM relationship_phases");
        phases = query_count(query);
    } catch (const std::exception&) {
        phases = 0;
    }
    // Seeding only an empty table keeps a repeated step from adding phases twice. Each
    // relationship gives one phase with its own type and label at sort_order 0.
    if (phases == 0) {
        // The id is a random version 4 UUID built in SQL, in groups of 8-4-4-4-12 digits. The hex
        // of two random bytes has four digits and substr from 2 keeps three, so A1B2 gives 1B2
        // and, after lower, the third group 41b2. The fourth group starts with 8, 9, a or b, as
        // abs(random()) % 4 + 1 lies between 1 and 4.
        attempt(connection,
                "INSERT INTO relationship_phases (id, relationship_id, type, label, sort_order) "
                "SELECT lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || "
                "substr(hex(randomblob(2)),2) || '-' || substr('89ab', abs(random()) % 4 + 1, 1) || "
                "substr(hex(randomblob(2)),2) || '-' || hex(randomblob(6))), id, type, label, 0 "
                "FROM relationships;",
                "v12: seed relationship_phases: {}");
    }
    attempt(connection, table_definition("relationship_node_positions"),
            "v12: create relationship_node_positions: {}");
}

void step_13(SQLite::Database& connection) {
    // If relationships already has the long list, step 12 chose the same list for the phases table
    // it created, so neither needs a rebuild.
    if (table_sql_contains(connection, "relationships", "'spouse'")) return;
    ignore(connection, "DROP TABLE IF EXISTS _relationships_v13;");
    rebuild_table(connection, "relationships", "_relationships_v13",
                  table_definition("relationships", "_relationships_v13", false, relationship_types_17),
                  index_definitions("relationships"), RebuildTexts::staged("v13: ", "relationships"));
    // Phases carry the same types as relationships, so the two lists have to grow together.
    if (table_exists(connection, "relationship_phases")) {
        ignore(connection, "DROP TABLE IF EXISTS _relationship_phases_v13;");
        rebuild_table(connection, "relationship_phases", "_relationship_phases_v13",
                      table_definition("relationship_phases", "_relationship_phases_v13", false,
                                       relationship_types_17),
                      index_definitions("relationship_phases"),
                      RebuildTexts::staged("v13: ", "relationship_phases"));
    }
}

void step_14(SQLite::Database& connection) {
    attempt(connection, table_definition("export_preset_overrides"), "v14: create export_preset_overrides: {}");
}

}  // namespace

// Versions must rise down the list, because current_schema_version takes the last entry as the
// newest, here 15. A step can have a function, a column or both; 15 has a column alone.
const std::vector<MigrationStep>& migration_steps() {
    // 1 to 7 belong to the project layout steps and only record their number.
    static const std::vector<MigrationStep> steps = {
        {8, step_8},
        {9, step_9},
        {10, step_10},
        {11, step_11},
        {12, step_12},
        {13, step_13},
        {14, step_14},
        {15, nullptr, {"books", "cover_image", "TEXT NOT NULL DEFAULT ''"}},
    };
    return steps;
}

std::uint32_t current_schema_version() { return migration_steps().back().version; }

// The version test leaves out columns that a new database gets by running the steps. With the list
// ending at 15 and the limit at 16, the result is empty for every table; a step 16 with a column
// would be the first to appear.
std::vector<AddedColumn> columns_of_new_tables(std::string_view table) {
    std::vector<AddedColumn> out;
    for (const MigrationStep& step : migration_steps()) {
        if (step.version >= first_step_in_new_tables && step.column.table == table) out.push_back(step.column);
    }
    return out;
}

namespace {

// A number with no entry does nothing here and the caller still records it, which is how 1 to 7
// pass. The column comes after the function, so a function may create or rebuild the table that
// receives it.
void run_step(SQLite::Database& connection, std::uint32_t version) {
    for (const MigrationStep& step : migration_steps()) {
        if (step.version != version) continue;
        if (step.run) step.run(connection);
        if (!step.column.table.empty()) {
            ensure_column(connection, step.column.table, step.column.name, step.column.definition);
        }
    }
}

}  // namespace

// Doubled braces come out of this first formatting as {}, the slot that is filled when a stage
// fails. With "v13: " and "relationships" the copy text becomes "v13: copy relationships: {}". The
// values must follow the struct's field order: create, copy, drop, rename, finalise.
RebuildTexts RebuildTexts::staged(std::string_view prefix, std::string_view label) {
    return RebuildTexts{fmt::format("{}create new {}: {{}}", prefix, label), fmt::format("{}copy {}: {{}}", prefix, label),
                        fmt::format("{}finalise {}: {{}}", prefix, label), fmt::format("{}rename {}: {{}}", prefix, label),
                        fmt::format("{}finalise {}: {{}}", prefix, label)};
}

RebuildTexts RebuildTexts::single(std::string_view text) {
    std::string one(text);
    return RebuildTexts{one, one, one, one, one};
}

// Opens no savepoint of its own, so undoing a failure halfway, say after the old table is dropped,
// is up to the caller's savepoint. Rows that the new table's constraints refuse make the copy fail
// while the old table is still there.
void rebuild_table(SQLite::Database& connection, std::string_view table, std::string_view work_name,
                   const std::string& create_sql, const std::string& after_sql, const RebuildTexts& texts) {
    attempt(connection, create_sql, texts.create);
    std::string columns;
    try {
        // Copies the columns whose names are in both tables, in the work table's order. Old
        // columns id, type, note against new id, label, type give "id", "type": note is lost and
        // label takes its default. A new NOT NULL column therefore needs a default, or the copy
        // fails as soon as there are rows.
        std::set<std::string> old_columns;
        for (std::string& name : column_names(connection, table)) old_columns.insert(std::move(name));
        for (const std::string& name : column_names(connection, work_name)) {
            if (!old_columns.count(name)) continue;
            if (!columns.empty()) columns += ", ";
            columns += "\"" + name + "\"";
        }
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(texts.copy), error.what()));
    }
    // The same list serves INSERT and SELECT, so values pair by name even where the two tables
    // order their columns differently.
    attempt(connection, fmt::format("INSERT INTO {} ({}) SELECT {} FROM {};", work_name, columns, columns, table),
            texts.copy);
    // Renaming the old table out of the way instead could make SQLite rewrite other tables'
    // foreign keys to follow it. Its indexes go with it, which frees their names for after_sql.
    attempt(connection, fmt::format("DROP TABLE {};", table), texts.drop);
    attempt(connection, fmt::format("ALTER TABLE {} RENAME TO {};", work_name, table), texts.rename);
    if (!after_sql.empty()) attempt(connection, after_sql, texts.finalise);
}

void recover_leftover_table(SQLite::Database& connection, std::string_view leftover) {
    constexpr std::string_view target = "characters";
    if (!table_exists(connection, leftover)) return;
    const std::int64_t target_rows = count_rows(connection, target);
    const std::int64_t leftover_rows = count_rows(connection, leftover);
    // With 0 rows in characters and 40 in the leftover, the leftover takes its place. With 12 and
    // 40, characters is kept and the leftover is dropped below.
    if (target_rows == 0 && leftover_rows > 0) {
        logging::target("app_lib::database::migrations")
            ->warn("Recovering {} rows from {} into {}", leftover_rows, leftover, target);
        // Interrupted right after the rename, the target may not exist at all.
        if (table_exists(connection, target)) {
            // The rename below needs the name to be free.
            attempt(connection, fmt::format("DROP TABLE [{}];", target),
                    fmt::format("v8: drop empty {}: {{}}", target));
        }
        attempt(connection, fmt::format("ALTER TABLE [{}] RENAME TO [{}];", leftover, target),
                fmt::format("v8: recover {} from {}: {{}}", target, leftover));
        return;
    }
    ignore(connection, fmt::format("DROP TABLE IF EXISTS [{}];", leftover));
}

std::vector<std::string> tables_with_dangling_references(SQLite::Database& connection) {
    std::vector<std::string> out;
    Statement tables(connection,
                     "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' "
                     "ESCAPE '\\' AND EXISTS (SELECT 1 FROM pragma_foreign_key_list(m.name) f WHERE NOT EXISTS "
                     "(SELECT 1 FROM sqlite_master t WHERE t.type = 'table' AND t.name = f.\"table\" COLLATE "
                     "NOCASE)) ORDER BY m.name");
    while (tables.step()) out.push_back(tables.row().text(0));
    return out;
}

void repair_dangling_references(SQLite::Database& connection) {
    // The names are gathered in full before the first rebuild, since rebuilding changes the
    // sqlite_master rows they are read from.
    std::vector<std::string> broken;
    try {
        broken = tables_with_dangling_references(connection);
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Failed to inspect foreign keys: {}", error.what()));
    }
    for (const std::string& table : broken) {
        // A rebuild needs a definition to build from; a table without one is left alone and does
        // not stop the others.
        if (!has_table_definition(table)) {
            logging::target(log_name)->warn("Table {} refers to a missing table and has no known definition", table);
            continue;
        }
        // For scenes this gives _scenes_repair, one of the leftover names that step_8 also clears.
        const std::string work = "_" + table + "_repair";
        ignore(connection, fmt::format("DROP TABLE IF EXISTS {};", work));
        logging::target(log_name)->warn("Rebuilding {}: its foreign keys refer to a missing table", table);
        rebuild_table(connection, table, work, table_definition(table, work, false), index_definitions(table),
                      RebuildTexts::single(fmt::format("Failed to repair foreign keys of {}: {{}}", table)));
    }
}

void run_database_migrations(SQLite::Database& connection, std::uint32_t stored_version) {
    auto logger = logging::target(log_name);
    logger->info("Migrating project database from v{} to v{}", stored_version, current_schema_version());
    try {
        run_batch(connection, "PRAGMA foreign_keys = OFF;");
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Failed to disable FK checks: {}", error.what()));
    }
    // Holds the failure that ends the loop; the repair is then skipped and the error is thrown
    // further down.
    std::optional<AppError> failure;
    // From stored version 12 this runs 13, 14 and 15. From 15 or above no step runs, yet the
    // repair and the foreign key check still do.
    for (std::uint32_t version = stored_version + 1; version <= current_schema_version(); ++version) {
        logger->info("Running migration v{}", version);
        try {
            run_batch(connection, "SAVEPOINT migration;");
        } catch (const std::exception& error) {
            failure = AppError::invalid(fmt::format("Failed to begin migration v{}: {}", version, error.what()));
            break;
        }
        try {
            // An AppError is kept as it is, since attempt has already put the failed stage into
            // its text; other exceptions are wrapped as database errors first.
            run_step(connection, version);
        } catch (const AppError& error) {
            logger->error("Migration v{} failed: {}", version, error.message());
            ignore(connection, "ROLLBACK TO SAVEPOINT migration;");
            failure = error;
            break;
        } catch (const std::exception& error) {
            AppError wrapped = AppError::database(error.what());
            logger->error("Migration v{} failed: {}", version, wrapped.message());
            ignore(connection, "ROLLBACK TO SAVEPOINT migration;");
            failure = wrapped;
            break;
        }
        try {
            // Saved before the release, so a step's work and its number are committed together: if
            // 14 fails after 13, the stored version is 13. An UPDATE that matches no row is not an
            // error, so the schema_version row must exist beforehand.
            execute_with_text_param(connection, "UPDATE schema_meta SET value = ?1 WHERE key = 'schema_version'",
                                    std::to_string(version));
        } catch (const std::exception& error) {
            ignore(connection, "ROLLBACK TO SAVEPOINT migration;");
            failure = AppError::invalid(fmt::format("Failed to bump schema version to {}: {}", version, error.what()));
            break;
        }
        try {
            run_batch(connection, "RELEASE SAVEPOINT migration;");
        } catch (const std::exception& error) {
            failure = AppError::invalid(fmt::format("Failed to commit migration v{}: {}", version, error.what()));
            break;
        }
        logger->info("Migration v{} complete", version);
    }
    // Rebuilds by earlier releases can leave references to dropped work tables behind.
    if (!failure) {
        try {
            // One savepoint spans all the rebuilds, so a failure in one table undoes the repairs
            // of the others too.
            run_batch(connection, "SAVEPOINT repair;");
            repair_dangling_references(connection);
            run_batch(connection, "RELEASE SAVEPOINT repair;");
        } catch (const std::exception& error) {
            // ROLLBACK TO undoes the work but keeps the savepoint open, so the RELEASE has to
            // follow to close it.
            ignore(connection, "ROLLBACK TO SAVEPOINT repair; RELEASE SAVEPOINT repair;");
            failure = AppError::invalid(fmt::format("Failed to repair foreign keys: {}", error.what()));
        }
    }
    try {
        run_batch(connection, "PRAGMA foreign_keys = ON;");
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format("Failed to re-enable FK checks: {}", error.what()));
    }
    if (failure) throw *failure;
    // Turning foreign keys on does not test rows already stored, so they are checked here. A
    // violation is logged and does not fail the run.
    best_effort("check foreign keys after migrating", [&] {
        Statement check(connection, "PRAGMA foreign_key_check");
        if (query_has_row(check)) {
            logger->warn(
                "Foreign key violations detected after migration — run PRAGMA foreign_key_check for details");
        }
    });
}

}  // namespace pagora::db

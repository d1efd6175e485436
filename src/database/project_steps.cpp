/*
 * Moves an old project's database forward one layout version per call. Each migration creates a
 * Step, which opens the database, then changes tables through attempt (a failure ends the step),
 * ignore (a failure is passed over) or rebuild (a whole table is replaced). The new version number
 * is written last, so a step that fails midway keeps its old number and can be run again.
 * migrate_project_step picks a single step; going through several in ascending order is up to the
 * caller.
 */
#include "database/project_steps.h"

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/migrations.h"
#include "database/project_layout.h"
#include "database/schema.h"
#include "database/sql_utils.h"

using pagora::base::best_effort;

namespace pagora::db {
namespace {

using db::run_batch;

/// One step's connection and its failure texts.
class Step {
public:
    // layout_ is declared before connection_ and so is initialised first; the connection needs its
    // database path. Swapping the two members would read an unbuilt path.
    Step(const std::filesystem::path& working_dir, std::uint32_t from)
        : layout_(project_layout(working_dir)), connection_(init_or_migrate_database(layout_.database)), from_(from) {}

    SQLite::Database& connection() { return connection_; }
    const ProjectLayout& layout() const { return layout_; }

    [[noreturn]] void fail(const std::string& reason) const {
        throw AppError::migration_failed(from_, from_ + 1, reason);
    }

    /// Runs a batch; a failure ends the step with `reason` ("…{}…", or "{}" for the message alone).
    void attempt(const std::string& sql, std::string_view reason) {
        try {
            run_batch(connection_, sql);
        } catch (const std::exception& error) {
            // The reason is a format string known only at run time, hence fmt::runtime. The error
            // message goes in as an argument, so braces inside it are not interpreted.
            fail(fmt::format(fmt::runtime(reason), error.what()));
        }
    }

    // SQLite has no "ADD COLUMN IF NOT EXISTS", so repeating such a statement fails with a
    // duplicate column. Pass one statement per call: in a shared batch, the first failure would
    // keep the later columns from being added.
    void ignore(const std::string& sql) {
        best_effort("run a repair step that may already be done", [&] {
            run_batch(connection_, sql);
        });
    }

    void write_version() {
        try {
            run_batch(connection_, fmt::format("UPDATE schema_meta SET value = '{}' WHERE key = 'schema_version'",
                                               from_ + 1));
        } catch (const std::exception& error) {
            fail(fmt::format("Failed to update schema version: {}", error.what()));
        }
    }

    /// Replaces a table inside one transaction with foreign keys off, so an interruption leaves
    /// the old table whole and no reference is ever pointed at a work table.
    void rebuild(std::string_view table, std::string_view work, const std::string& create_sql,
                 const db::RebuildTexts& texts, std::string_view disable_text, std::string_view enable_text) {
        attempt("PRAGMA foreign_keys = OFF;", disable_text);
        try {
            // IMMEDIATE takes the write lock at once, so a busy database fails here, before any
            // table has changed.
            run_batch(connection_, "BEGIN IMMEDIATE;");
            run_batch(connection_, fmt::format("DROP TABLE IF EXISTS {};", work));
            // Dropping a table drops its indexes too, so their definitions are handed over along
            // with the new table.
            db::rebuild_table(connection_, table, work, create_sql, db::index_definitions(std::string(table)), texts);
            run_batch(connection_, "COMMIT;");
        } catch (const std::exception& error) {
            ignore("ROLLBACK;");
            ignore("PRAGMA foreign_keys = ON;");
            const auto* app_error = dynamic_cast<const AppError*>(&error);
            // An AppError's detail is passed on as it stands; the message of another exception is
            // put into texts.create.
            fail(app_error ? app_error->detail() : fmt::format(fmt::runtime(texts.create), error.what()));
        }
        attempt("PRAGMA foreign_keys = ON;", enable_text);
    }

private:
    ProjectLayout layout_;
    SQLite::Database connection_;
    std::uint32_t from_;
};

// Created under the work name that rebuild is given. It has no blurb column, since the step from 3
// to 4 adds that.
const char* books_after_step_3 =
    "CREATE TABLE books_new (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL DEFAULT 'Untitled Book',\n"
    "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
    "    status TEXT NOT NULL DEFAULT 'draft',\n"
    "    published INTEGER NOT NULL DEFAULT 0,\n"
    "    synopsis TEXT NOT NULL DEFAULT '',\n"
    "    concept TEXT NOT NULL DEFAULT '',\n"
    "    word_count INTEGER NOT NULL DEFAULT 0,\n"
    "    extra TEXT NOT NULL DEFAULT '{}',\n"
    "    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),\n"
    "    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))\n"
    ");\n";

}  // namespace

void migrate_project_v1_to_v2(const std::filesystem::path& working_dir) {
    Step step(working_dir, 1);
    // A NOT NULL column can be added to a table with rows only with a non-null default, which the
    // existing rows then take.
    for (const char* sql : {"ALTER TABLE characters ADD COLUMN strengths TEXT NOT NULL DEFAULT '';",
                            "ALTER TABLE characters ADD COLUMN weaknesses TEXT NOT NULL DEFAULT '';",
                            "ALTER TABLE locations ADD COLUMN location_type TEXT NOT NULL DEFAULT '';",
                            "ALTER TABLE items ADD COLUMN item_type TEXT NOT NULL DEFAULT '';",
                            "ALTER TABLE items ADD COLUMN created_date TEXT NOT NULL DEFAULT '';"}) {
        step.ignore(sql);
    }
    step.write_version();
}

void migrate_project_v2_to_v3(const std::filesystem::path& working_dir) {
    Step step(working_dir, 2);
    // Run again over books that already have their concept, the rebuild would only lose columns.
    if (!db::table_sql_contains(step.connection(), "books", "concept")) {
        step.rebuild("books", "books_new", books_after_step_3,
                     db::RebuildTexts::single("Failed to recreate books table: {}"),
                     "Failed to recreate books table: {}", "Failed to recreate books table: {}");
    }
    // event_id has no default, unlike the others: with foreign keys on, SQLite adds a REFERENCES
    // column only if it defaults to NULL.
    for (const char* sql : {"ALTER TABLE scenes ADD COLUMN event_id TEXT REFERENCES events(id) ON DELETE SET NULL;",
                            "ALTER TABLE scenes ADD COLUMN event_position TEXT NOT NULL DEFAULT 'during';",
                            "ALTER TABLE scenes ADD COLUMN scene_type TEXT NOT NULL DEFAULT 'none';",
                            "ALTER TABLE scenes ADD COLUMN character_ids TEXT NOT NULL DEFAULT '[]';",
                            "ALTER TABLE scenes ADD COLUMN item_ids TEXT NOT NULL DEFAULT '[]';",
                            "ALTER TABLE scenes ADD COLUMN tags TEXT NOT NULL DEFAULT '[]';"}) {
        step.ignore(sql);
    }
    step.write_version();
}

void migrate_project_v3_to_v4(const std::filesystem::path& working_dir) {
    Step step(working_dir, 3);
    step.ignore("ALTER TABLE books ADD COLUMN blurb TEXT NOT NULL DEFAULT '';");
    step.write_version();
}

void migrate_project_v4_to_v5(const std::filesystem::path& working_dir) {
    Step step(working_dir, 4);
    // Table and indexes go through attempt, not ignore, so a failure here stops the step before
    // version 5 is recorded.
    step.attempt(db::table_definition("reader_notes") + db::index_definitions("reader_notes"),
                 "Failed to create reader_notes table: {}");
    step.write_version();
}

// Gives each book without one a front matter chapter holding a single scene. The chapter_type
// column comes first because the lookup and the insert both use it. Rows for all books share one
// transaction, and the manuscript files follow only after its commit, so a failed run leaves no
// stray files.
void migrate_project_v5_to_v6(const std::filesystem::path& working_dir) {
    Step step(working_dir, 5);
    SQLite::Database& connection = step.connection();
    step.ignore("ALTER TABLE chapters ADD COLUMN chapter_type TEXT NOT NULL DEFAULT 'regular';");
    std::vector<std::string> books;
    try {
        books = db::collect(connection, "SELECT id FROM books", db::read_text_column0);
    } catch (const std::exception& error) {
        step.fail(fmt::format("Failed to list books: {}", error.what()));
    }
    std::vector<std::filesystem::path> new_files;
    {
        // step.fail throws out of this scope before the commit, so a failure on one book discards
        // the rows of the books before it as well.
        db::Transaction transaction(connection);
        for (const std::string& book : books) {
            // A book that has its front matter already keeps the one it has.
            bool has_front_matter = false;
            best_effort("look for the book's front matter", [&] {
                has_front_matter = db::first(connection,
                                             "SELECT id FROM chapters WHERE book_id = ?1 AND chapter_type = "
                                             "'front_matter' LIMIT 1",
                                             db::read_text_column0, book)
                                       .has_value();
            });
            if (has_front_matter) continue;
            best_effort("make room for the front matter", [&] {
                // Chapters at 0, 1 and 2 move to 1, 2 and 3, which frees position 0 for the front
                // matter.
                db::run(connection, "UPDATE chapters SET sort_order = sort_order + 1 WHERE book_id = ?1", book);
            });
            // Both ids are made up front: the scene row refers to the chapter, so the chapter is
            // inserted first, and the scene's id also names its manuscript file.
            const std::string chapter_id = new_uuid();
            const std::string scene_id = new_uuid();
            try {
                db::run(connection,
                        "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?1, ?2, 'Front "
                        "Matter', 0, 'front_matter')",
                        chapter_id, book);
            } catch (const std::exception& error) {
                step.fail(fmt::format("Failed to create front matter chapter: {}", error.what()));
            }
            // The stored path is relative to the working directory, so it still holds when the
            // project folder moves; the root is joined on only to create the file.
            const std::string manuscript_path = "manuscripts/" + scene_id + ".md";
            try {
                db::run(connection,
                        "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?1, ?2, 0, ?3)",
                        scene_id, chapter_id, manuscript_path);
            } catch (const std::exception& error) {
                step.fail(fmt::format("Failed to create front matter scene: {}", error.what()));
            }
            new_files.push_back(step.layout().root / manuscript_path);
        }
        try {
            transaction.commit();
        } catch (const AppError& error) {
            step.fail(error.detail());
        }
    }
    for (const std::filesystem::path& file : new_files) {
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        // The temporary stream creates an empty file and closes it at once. The check matters
        // because opening an existing file this way would truncate it. Errors are not reported, so
        // a file that cannot be made does not fail the step.
        if (!std::filesystem::exists(file, ignored)) std::ofstream(file, std::ios::binary);
    }
    step.write_version();
}

void migrate_project_v6_to_v7(const std::filesystem::path& working_dir) {
    Step step(working_dir, 6);
    SQLite::Database& connection = step.connection();
    std::optional<std::string> definition;
    best_effort("read the characters table's definition", [&] {
        definition = db::first(connection, "SELECT sql FROM sqlite_master WHERE type='table' AND name='characters'",
                               db::read_text_column0);
    });
    // sqlite_master keeps the table's CREATE text, so a quoted 'foil' in it marks a table that
    // already has the new definition. Without a characters table there is no text and nothing is
    // rebuilt, but the version still advances.
    if (definition && definition->find("'foil'") == std::string::npos) {
        // The copy keeps every column that both tables have, featured_image included when present.
        step.rebuild("characters", "_characters_new", db::table_definition("characters", "_characters_new", false),
                     db::RebuildTexts::single("{}"), "Failed to disable FK checks: {}",
                     "Failed to re-enable FK checks: {}");
    }
    step.write_version();
}

// Bringing a project from 1 to 7 takes six calls, with 1 to 6 in order.
void migrate_project_step(const std::filesystem::path& working_dir, std::uint32_t from) {
    switch (from) {
    case 1: migrate_project_v1_to_v2(working_dir); break;
    case 2: migrate_project_v2_to_v3(working_dir); break;
    case 3: migrate_project_v3_to_v4(working_dir); break;
    case 4: migrate_project_v4_to_v5(working_dir); break;
    case 5: migrate_project_v5_to_v6(working_dir); break;
    case 6: migrate_project_v6_to_v7(working_dir); break;
    default: break;
    }
}

}  // namespace pagora::db

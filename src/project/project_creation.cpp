/*
 * Builds a new project on disk and registers it among the recent projects. create_project_with
 * makes the manifest, folders and database, hands the open connection to a filler, then runs the
 * after-create hook and writes the recent entry, all under one AppDataLock. create_project is that
 * sequence with a filler that inserts the starting rows and writes an empty manuscript file for
 * both scenes. Errors travel as exceptions, and unwinding removes the folder as long as the recent
 * entry has not been written.
 */
#include <fmt/format.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/connection.h"
#include "files/file_ops.h"
#include "project/app_state.h"
#include "project/backups.h"
#include "project/project_hooks.h"
#include "project/project_lifecycle.h"

using pagora::base::UtcDateTime;
using pagora::base::utc_now;
using pagora::db::ProjectLayout;
using pagora::db::init_or_migrate_database;
using pagora::db::new_uuid;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::files::AppDataLock;
using pagora::files::io_error;
using pagora::files::path_text;
using pagora::files::write_file_atomically;

namespace pagora::project {

namespace fs = std::filesystem;

namespace {

// Ids of the seeded rows, handed back so that create_project can name the manuscript files after
// the same scene ids and log what was made.
struct SeedIds {
    std::string book, front_chapter, front_scene, chapter, scene, timeline, start_event, end_event;
};

// Runs one statement with params bound in order, the first to ?1. `failure` needs one {} for the
// database's error text; it arrives as a runtime string, so fmt cannot check it at compile time.
// Any standard exception leaves here as an "invalid" AppError.
void seed_row(SQLite::Database& connection, const char* failure, const char* sql, auto... params) {
    try {
        db::Statement statement(connection, sql);
        statement.bind_all(params...);
        statement.execute();
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(failure), db::error_text(error)));
    }
}

/// The rows every new project starts with: one book with front matter and a first chapter, one scene
/// in each, and a main timeline with its start and end.
SeedIds seed_project(SQLite::Database& connection) {
    SeedIds ids;
    ids.book = new_uuid();
    ids.front_chapter = new_uuid();
    ids.front_scene = new_uuid();
    ids.chapter = new_uuid();
    ids.scene = new_uuid();
    ids.timeline = new_uuid();
    // Relative to the working directory, with forward slashes: scene id "abc" gives
    // "manuscripts/abc.md". create_project builds the same path again for the file, so both must
    // change together.
    std::string front_path = "manuscripts/" + ids.front_scene + ".md";
    std::string scene_path = "manuscripts/" + ids.scene + ".md";

    db::Transaction transaction(connection);
    // Parents go in before the rows that refer to them: book, chapter, scene, and later timeline
    // before events.
    seed_row(connection, "Failed to seed book: {}", "INSERT INTO books (id, name, sort_order) VALUES (?1, 'Book 1', 0)",
             ids.book);
    seed_row(connection, "Failed to seed front matter chapter: {}",
             "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?1, ?2, 'Book Pages', 0, "
             "'front_matter')",
             ids.front_chapter, ids.book);
    seed_row(connection, "Failed to seed front matter scene: {}",
             "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?1, ?2, 0, ?3)",
             ids.front_scene, ids.front_chapter, front_path);
    // Sort order 1 places this chapter after the front matter, which took 0 in the same book.
    seed_row(connection, "Failed to seed chapter: {}",
             "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?1, ?2, 'Chapter 1', 1, "
             "'regular')",
             ids.chapter, ids.book);
    seed_row(connection, "Failed to seed scene: {}",
             "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?1, ?2, 0, ?3)", ids.scene,
             ids.chapter, scene_path);
    seed_row(connection, "Failed to seed timeline: {}",
             "INSERT INTO timelines (id, name, sort_order, extra) VALUES (?1, 'Main Timeline', 0, "
             "'{\"color\":\"#60a5fa\"}')",
             ids.timeline);
    ids.start_event = new_uuid();
    ids.end_event = new_uuid();
    seed_row(connection, "Failed to seed start event: {}",
             "INSERT INTO events (id, timeline_id, name, sort_order) VALUES (?1, ?2, 'Start', 0)", ids.start_event,
             ids.timeline);
    seed_row(connection, "Failed to seed end event: {}",
             "INSERT INTO events (id, timeline_id, name, sort_order) VALUES (?1, ?2, 'End', 1)", ids.end_event,
             ids.timeline);
    transaction.commit();
    return ids;
}

}  // namespace

ProjectInfo create_project_with(const std::string& name, const ProjectFiller& fill) {
    WorkspaceManifest manifest = new_workspace_manifest(name);
    fs::path working_directory = project_dir(manifest.project_id);
    // Held until the recent entry names the new folder: a clean-up in another process of ours would
    // otherwise take the half-made folder for an orphan and remove it.
    AppDataLock lock;
    if (path_exists(working_directory)) throw AppError::working_dir_exists(manifest.project_id);

    // Whole or nothing: a failure after the folder was made removes it, and no recent entry names it.
    struct RemoveUnlessKept {
        // Built after the lock, so it is destroyed first and the removal still happens under the
        // lock. Built after the existence check too, so a folder that was already there is never
        // removed.
        const fs::path& directory;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (keep) return;
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing out of a destructor
            // during unwinding, which would end the program.
            fs::remove_all(directory, ignored);
        }
    } guard{working_directory};

    ProjectLayout layout = project_layout(working_directory);
    create_project_dirs(layout);
    write_workspace_manifest(manifest, layout.workspace_json);
    {
        // This scope closes the connection before the after-create hook takes its first snapshot
        // of the folder.
        SQLite::Database connection = init_or_migrate_database(layout.database);
        db::Transaction transaction(connection);
        fill(connection, working_directory);
        transaction.commit();
    }

    run_after_create(working_directory);

    std::string directory_text = path_text(working_directory);
    // The nullopt stands where an opening records its project file: a new project has none yet.
    update_app_state([&](AppState& state) {
        upsert_recent_project(state, RecentProject{manifest.project_id, name, std::nullopt, directory_text,
                                                   UtcDateTime{utc_now()}, true});
    });
    // Set only once the recent entry is written; a throw from any earlier step, the hook included,
    // still removes the folder.
    guard.keep = true;

    ProjectInfo info = project_info_from_manifest(manifest);
    info.working_directory = directory_text;
    return info;
}

ProjectInfo create_project(const std::string& name) {
    return create_project_with(name, [](SQLite::Database& connection, const fs::path& working_directory) {
        SeedIds ids = seed_project(connection);
        logging::target("app_lib::commands")
            ->info("Seeded project with book={}, chapter={}, scenes=[\"{}\", \"{}\"], timeline={}", ids.book,
                   ids.chapter, ids.front_scene, ids.scene, ids.timeline);
        for (const std::string& scene : {ids.front_scene, ids.scene}) {
            // Runs inside the filler, so a failed file write skips the caller's commit and the
            // guard removes the folder.
            fs::path file = working_directory / ("manuscripts/" + scene + ".md");
            std::error_code error;
            fs::create_directories(file.parent_path(), error);
            if (error) throw io_error(error);
            write_file_atomically(file, "");
        }
    });
}

}  // namespace pagora::project

/*
 * Builds a whole project on disk from chapters that are already split into scenes.
 * create_project_from_import takes the app-data lock, marks the new folder as half-made and lays
 * out its directories and manifest; write_project then fills the database and writes the scene
 * files inside one transaction. The after-create step and the recent entry follow, and only then
 * is the folder kept: until that point a scope guard deletes it on any exception. The JSON records
 * describe the chapters and the result.
 */
#include "importer/import_project.h"

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "files/atomic_file.h"
#include "files/file_ops.h"
#include "importer/html_markup.h"
#include "json/record.h"
#include "project/app_state.h"
#include "project/backups.h"
#include "project/project_hooks.h"
#include "text/utf8_text.h"
#include "workspace/word_count.h"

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
using pagora::project::AppState;
using pagora::project::RecentProject;
using pagora::project::WorkspaceManifest;
using pagora::project::clear_half_made;
using pagora::project::create_project_dirs;
using pagora::project::mark_half_made;
using pagora::project::new_workspace_manifest;
using pagora::project::path_exists;
using pagora::project::project_info_from_manifest;
using pagora::project::run_after_create;
using pagora::project::update_app_state;
using pagora::project::upsert_recent_project;
using pagora::project::write_workspace_manifest;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

using json::field;

// Neither field is defaulted, so an untitled scene has to carry an empty title.
const json::Record<ImportScene>& json_record(const ImportScene*) {
    static const json::Record<ImportScene> record{"ImportScene", {
        field("title", &ImportScene::title),
        field("content", &ImportScene::content),
    }};
    return record;
}

// The scene list must be present but may be empty; write_project then gives the chapter one empty
// scene.
const json::Record<ImportChapter>& json_record(const ImportChapter*) {
    static const json::Record<ImportChapter> record{"ImportChapter", {
        field("title", &ImportChapter::title),
        field("scenes", &ImportChapter::scenes),
    }};
    return record;
}

const json::Record<ImportProjectResult>& json_record(const ImportProjectResult*) {
    static const json::Record<ImportProjectResult> record{"ImportProjectResult", {
        field("project_info", &ImportProjectResult::project_info),
        field("book_id", &ImportProjectResult::book_id),
        field("chapter_count", &ImportProjectResult::chapter_count),
        field("scene_count", &ImportProjectResult::scene_count),
    }};
    return record;
}

namespace {

namespace fs = std::filesystem;

// Runs one statement with params bound to ?1, ?2 and so on in order. Any failure, whether in
// preparing, binding or executing, becomes an "invalid" error. The failure text must hold one {}
// for the database's message; as it is a runtime format string, a mistake in it shows only when a
// statement fails. An UPDATE that matches no row is not a failure.
void write_row(SQLite::Database& connection, const char* failure, const char* sql, const auto&... params) {
    try {
        db::Statement statement(connection, sql);
        statement.bind_all(params...);
        statement.execute();
    } catch (const std::exception& error) {
        throw AppError::invalid(fmt::format(fmt::runtime(failure), db::error_text(error)));
    }
}

/// Removes a half-made working directory unless the creation finished.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(fs::path directory) : directory_(std::move(directory)) {}
    ~RemoveUnlessKept() {
        // An empty path is the "kept" state that keep() sets.
        if (directory_.empty()) return;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the process, and this one often runs while another exception is on its way up.
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    void keep() { directory_.clear(); }

private:
    fs::path directory_;
};

// The tallies cover imported chapters only. Two chapters of three scenes each give 2 and 6,
// although the database then holds 3 chapters and 7 scenes with the front matter.
struct Counts {
    std::string book_id;
    std::uint32_t chapters = 0, scenes = 0;
};

// Rows go in parent first (timeline, events, book, chapters, scenes), so each id exists before
// another row refers to it. An exception leaves the rows uncommitted, but files already written
// stay until the caller removes the folder.
Counts write_project(SQLite::Database& connection, const fs::path& working_directory, const std::string& book_title,
                     const std::vector<ImportChapter>& chapters, const std::string& front_matter) {
    // The relative path is the same string the scene row stores as manuscript_path, so row and
    // file cannot disagree.
    auto write_scene_file = [&](const std::string& relative, const std::string& html) {
        write_file_atomically(working_directory / relative, html);
    };
    db::Transaction transaction(connection);
    std::string timeline = new_uuid();
    write_row(connection, "Failed to insert timeline: {}",
              "INSERT INTO timelines (id, name, sort_order, extra) VALUES (?1, 'Main Timeline', 0, "
              "'{\"color\":\"#60a5fa\"}')",
              timeline);
    write_row(connection, "Failed to insert start event: {}",
              "INSERT INTO events (id, timeline_id, name, sort_order) VALUES (?1, ?2, 'Start', 0)", new_uuid(), timeline);
    write_row(connection, "Failed to insert end event: {}",
              "INSERT INTO events (id, timeline_id, name, sort_order) VALUES (?1, ?2, 'End', 1)", new_uuid(), timeline);
    Counts counts;
    counts.book_id = new_uuid();
    write_row(connection, "Failed to insert book: {}", "INSERT INTO books (id, name, sort_order) VALUES (?1, ?2, 0)",
              counts.book_id, book_title);

    std::error_code error;
    // The folder has to exist before the first scene file is written. One that is already there is
    // not an error.
    fs::create_directories(working_directory / "manuscripts", error);
    if (error) throw io_error(error);

    // The scene's id also names its file, so it is made before the row and the path.
    std::string front_chapter = new_uuid(), front_scene = new_uuid();
    std::string front_path = "manuscripts/" + front_scene + ".md";
    // The text before the first chapter stays in the book, on its front-matter page.
    auto front_words = static_cast<std::int64_t>(workspace::count_prose_words(front_matter));
    // This chapter is written even when there is no front matter, with a count of 0, and it holds
    // sort order 0 so that it comes before the imported chapters.
    write_row(connection, "Failed to insert front matter chapter: {}",
              "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type, word_count) VALUES (?1, ?2, "
              "'Front Matter', 0, 'front_matter', ?3)",
              front_chapter, counts.book_id, front_words);
    write_row(connection, "Failed to insert front matter scene: {}",
              "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, word_count) VALUES (?1, ?2, 0, ?3, ?4)",
              front_scene, front_chapter, front_path, front_words);
    // The file holds HTML in spite of its .md ending. Words were counted on the text before
    // conversion, so tags do not add to them.
    write_scene_file(front_path, inline_markup_to_html(front_matter));

    // The book's total includes the front matter: 120 words there and chapters of 1000 and 900
    // give 2020.
    std::int64_t book_words = front_words;
    // Stands in for the scenes of a chapter that has none, so each chapter gets at least one
    // scene. Being static, it outlives the reference bound to it below.
    static const std::vector<ImportScene> one_empty_scene{ImportScene{}};
    for (std::size_t position = 0; position < chapters.size(); ++position) {
        const ImportChapter& chapter = chapters[position];
        std::string chapter_id = new_uuid();
        // Numbering starts at 1 because the front matter has 0. The word count is left for the
        // update after the scenes, when the sum is known.
        write_row(connection, "Failed to insert chapter: {}",
                  "INSERT INTO chapters (id, book_id, name, sort_order) VALUES (?1, ?2, ?3, ?4)", chapter_id,
                  counts.book_id, chapter.title, static_cast<std::int32_t>(position + 1));
        const std::vector<ImportScene>& scenes = chapter.scenes.empty() ? one_empty_scene : chapter.scenes;
        std::int64_t chapter_words = 0;
        for (std::size_t order = 0; order < scenes.size(); ++order) {
            const ImportScene& scene = scenes[order];
            std::string scene_id = new_uuid();
            std::string path = "manuscripts/" + scene_id + ".md";
            std::uint32_t words = workspace::count_prose_words(scene.content);
            // The title is stored as the synopsis, so a scene with text but a blank title has a
            // synopsis to catch up on. 500 words under a title of spaces gives 1; an empty scene
            // or a titled one gives 0.
            bool stale = words > 0 && trim_unicode_white_space(scene.title).empty();
            write_row(connection, "Failed to insert scene: {}",
                      "INSERT INTO scenes (id, chapter_id, sort_order, synopsis, manuscript_path, word_count, "
                      "synopsis_stale) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                      scene_id, chapter_id, static_cast<std::int32_t>(order), scene.title, path,
                      static_cast<std::int64_t>(words), static_cast<std::int32_t>(stale ? 1 : 0));
            write_scene_file(path, inline_markup_to_html(scene.content));
            chapter_words += words;
            ++counts.scenes;
        }
        write_row(connection, "Failed to update chapter word count: {}",
                  "UPDATE chapters SET word_count = ?1 WHERE id = ?2", chapter_words, chapter_id);
        book_words += chapter_words;
        ++counts.chapters;
    }
    write_row(connection, "Failed to update book word count: {}", "UPDATE books SET word_count = ?1 WHERE id = ?2",
              book_words, counts.book_id);
    // Committed only after all scene files are written, so no committed row points to a file that
    // failed.
    transaction.commit();
    return counts;
}

}  // namespace

ImportProjectResult create_project_from_import(const std::string& name, const std::string& book_title,
                                               const std::vector<ImportChapter>& chapters,
                                               const std::string& front_matter) {
    // Checked before anything touches the disk. Front matter alone is not enough to make a
    // project.
    if (chapters.empty()) throw AppError::invalid("No chapters to import");
    WorkspaceManifest manifest = new_workspace_manifest(name);
    fs::path working_directory = project_dir(manifest.project_id);
    // Held until the recent entry names the new folder, so no clean-up takes it for an orphan.
    AppDataLock lock;
    // This check must come before the guard below, which would otherwise delete a folder that was
    // there already.
    if (path_exists(working_directory)) throw AppError::working_dir_exists(manifest.project_id);
    // Declared after the lock and so destroyed before it: on failure the folder is removed while
    // the lock is still held.
    RemoveUnlessKept made(working_directory);

    ProjectLayout layout = project_layout(working_directory);
    // Marked first, so that the folder of a killed run can be told from any working directory.
    std::error_code error;
    fs::create_directories(working_directory, error);
    if (error) throw io_error(error);
    mark_half_made(working_directory);
    create_project_dirs(layout);
    write_workspace_manifest(manifest, layout.workspace_json);
    Counts counts;
    {
        // The inner block closes the database before the after-create step works on the folder.
        SQLite::Database connection = init_or_migrate_database(layout.database);
        counts = write_project(connection, working_directory, book_title, chapters, front_matter);
    }
    logging::target("app_lib::commands_import")
        ->info("Created project from import '{}': 1 book, {} chapters, {} scenes", name, counts.chapters, counts.scenes);
    // Runs while the guard is still armed, so a failure here removes the project too.
    run_after_create(working_directory);

    std::string directory_text = path_text(working_directory);
    // The entry is written last among the steps that can undo the creation, so it does not point
    // to an unfinished folder.
    update_app_state([&](AppState& state) {
        upsert_recent_project(state, RecentProject{manifest.project_id, name, std::nullopt, directory_text,
                                                   UtcDateTime{utc_now()}, true});
    });
    // Must follow the recent entry directly. Any earlier, and a failed update would leave a folder
    // behind; without it, the guard would delete the folder the entry names.
    made.keep();
    try {
        // By now the project is complete and listed, so a mark that cannot be removed is logged
        // and does not fail the import.
        clear_half_made(working_directory);
    } catch (const AppError& failure) {
        logging::target("app_lib::commands_import")->warn("Half-made mark not removed: {}", failure.message());
    }

    ImportProjectResult result;
    result.project_info = project_info_from_manifest(manifest);
    result.project_info.working_directory = directory_text;
    result.book_id = counts.book_id;
    result.chapter_count = counts.chapters;
    result.scene_count = counts.scenes;
    return result;
}

}  // namespace pagora::importer

/*
 * Gathers one book for export: its name, its chapters in order, and each chapter's scenes with
 * their manuscript text. The structure comes from the project database in one load, then the
 * manuscripts are read from the project folder scene by scene. Chapters and scenes are handled as
 * references into the loaded tree, which therefore has to stay alive and unchanged until the
 * result is built. A missing database or book ends in a not-found AppError.
 */
#include "export/book_content.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "export/typst_markup.h"
#include "project/record_helpers.h"
#include "workspace/scene_files.h"
#include "workspace/structure_queries.h"

using pagora::db::ProjectLayout;
using pagora::db::existing_project_dir;
using pagora::db::open_existing_project_database;
using pagora::db::project_layout;
using pagora::project::chapters_of_book;
using pagora::project::scenes_of_chapter;

namespace pagora::exporting {

std::string scene_display_name(std::string_view scene_type, std::size_t position) {
    // Matter kinds keep their page titles; a scene without a kind is named by its position.
    return matter_title(scene_type).value_or("Scene " + std::to_string(position));
}

ExportBookContent export_book_content(const std::string& project_id, const std::string& book_id) {
    const std::filesystem::path root = existing_project_dir(project_id);
    const ProjectLayout layout = project_layout(root);
    // Only an existing database is read; export never creates one.
    if (!std::filesystem::is_regular_file(layout.database)) throw AppError::not_found(project_id);
    workspace::WorkspaceData tree;
    {
        // The inner scope closes the connection before any manuscript is read; the tree is
        // declared outside so that it outlives it.
        SQLite::Database db = open_existing_project_database(project_id);
        tree = workspace::load_manuscript_tree(db);
    }
    const workspace::Book* book = nullptr;
    for (const workspace::Book& candidate : tree.books) {
        if (candidate.id == book_id) {
            book = &candidate;
            break;
        }
    }
    if (!book) throw AppError::not_found(book_id);

    auto chapters = chapters_of_book(tree.chapters, book_id);
    // Stable, so chapters with equal sort_order keep the order they had in the tree.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const auto& a, const auto& b) { return a.get().sort_order < b.get().sort_order; });
    ExportBookContent content;
    content.book_name = book->name;
    for (const workspace::Chapter& chapter : chapters) {
        std::vector<const workspace::Scene*> scenes;
        for (const auto& scene : scenes_of_chapter(tree.scenes, chapter.id)) scenes.push_back(&scene.get());
        // Sorting comes before the numbering below, since the position is part of a scene's name.
        workspace::sort_refs_by_sort_order(scenes);
        ExportChapter out{chapter.name, chapter.chapter_type, {}};
        std::size_t position = 0;
        for (const workspace::Scene* scene : scenes) {
            std::string html = workspace::read_manuscript(root, scene->manuscript_path);
            // Every scene counts, titled or not: after one opening scene with a matter title, the
            // next plain scene is "Scene 2". Numbering restarts in each chapter.
            ++position;
            out.scenes.push_back({scene_display_name(scene->scene_type, position), std::move(html), scene->scene_type});
        }
        content.chapters.push_back(std::move(out));
    }
    return content;
}

void register_book_content_commands(ipc::Registry& registry) {
    // Both arguments are strings, so the compiler would not notice a swap; the key names must stay
    // in the order of the lambda's parameters.
    registry.add(ipc::command("export_book_content", ipc::RunMode::within_call, {"projectId", "bookId"},
                              [](const std::string& project_id, const std::string& book_id) {
                                  return export_book_content(project_id, book_id);
                              }));
}

}  // namespace pagora::exporting

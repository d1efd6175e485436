// The index status command (the store's counts and the manuscripts whose index is stale) and the
// registration of the index commands.
#include "index/index_commands.h"

#include <string>
#include <system_error>
#include <unordered_map>

#include "database/connection.h"
#include "database/project_layout.h"
#include "index/content_hash.h"
#include "index/scene_text.h"
#include "index/vector_store.h"
#include "settings/settings_file.h"
#include "workspace/structure_queries.h"

using pagora::db::CollectionStats;
using pagora::db::ProjectLayout;
using pagora::db::open_existing_project_database;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::settings::EmbeddingProvider;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::index {

namespace fs = std::filesystem;
using workspace::Chapter;
using workspace::Scene;

namespace {

// The answer's "stats" part: the store's totals and one entry for each collection, in the order
// the stats list them. "collections" is set to an array first, so a store without collections
// answers [] and not null.
json::Json stats_json(const IndexStats& stats) {
    json::Json out = json::Json::object();
    out["total_chunks"] = stats.total_chunks;
    out["total_files"] = stats.total_files;
    out["collections"] = json::Json::array();
    for (const CollectionStats& collection : stats.collections) {
        json::Json entry = json::Json::object();
        entry["collection"] = collection.collection;
        entry["chunk_count"] = collection.chunk_count;
        entry["file_count"] = collection.file_count;
        out["collections"].push_back(std::move(entry));
    }
    return out;
}


}  // namespace

// Walks the manuscript files on disk and compares each with its status row in the vector store.
// Rows are looked up only for files found, so a document whose file is gone adds nothing to
// "stale_files", though its chunks still count in "stats". Nothing is indexed here.
json::Json get_index_status(const std::string& project_id) {
    ProjectLayout layout = project_layout(project_dir(project_id));
    Settings settings = load_ai_settings();
    // Rows are compared with this name as plain text. The built-in provider has a fixed name and
    // the model setting is ignored for it; changing the literal would report the files indexed
    // under the old name as "model_changed".
    const std::string model =
        settings.embedding_provider == EmbeddingProvider::built_in ? std::string("all-MiniLM-L6-v2") : settings.embedding_model;
    VectorStore store = open_vector_store(layout.vectors);
    IndexStats stats = vector_index_stats(store);

    // The collection of a file without a status row is its live scene's book.
    std::unordered_map<std::string, std::string> live_books;
    {
        // The block closes the project database before the walk over the files; only live_books
        // outlives it.
        SQLite::Database conn = open_existing_project_database(project_id);
        std::vector<Chapter> chapters = workspace::list_chapters(conn);
        std::unordered_map<std::string, std::string> chapter_books;
        for (const Chapter& chapter : chapters) chapter_books.emplace(chapter.id, chapter.book_id);
        for (const Scene& scene : workspace::list_scenes(conn)) {
            auto book = chapter_books.find(scene.chapter_id);
            // A scene whose chapter is not listed gets no entry, and for two scenes with one path
            // the first is kept.
            if (book != chapter_books.end()) live_books.emplace(scene.manuscript_path, book->second);
        }
    }

    json::Json stale = json::Json::array();
    std::error_code error;
    // symlink_status does not follow links, so a manuscripts folder that is a link, or is missing,
    // is not walked and "stale_files" stays empty.
    if (fs::is_directory(fs::symlink_status(layout.manuscripts, error))) {
        fs::recursive_directory_iterator walk(layout.manuscripts, fs::directory_options::skip_permission_denied, error);
        // The error is tested before the iterator is used again: a failed step ends the walk, and
        // the entries found up to then are still answered.
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            std::error_code entry_error;
            // is_regular_file follows links, so a link to a file passes the first test and needs
            // the second to be left out.
            if (!walk->is_regular_file(entry_error) || walk->is_symlink(entry_error)) continue;
            if (walk->path().extension() != ".md") continue;
            // The path relative to the project root, with "/" on every platform, is the key for
            // both the status row and live_books; another spelling would make an indexed file look
            // "new".
            std::string source_path = fs::relative(walk->path(), layout.root, entry_error).generic_string();
            if (entry_error) continue;
            ManuscriptFile file = read_manuscript_file(layout.root, source_path);
            // A file that was not read is hashed as empty text, so it counts as "modified" unless
            // its row holds that same hash.
            std::string hash = compute_content_hash(file.state == ManuscriptFile::State::read ? file.text : std::string());
            std::optional<IndexStatus> row = get_index_status_row(store, source_path);
            std::string reason;
            // The first reason that applies wins: a file whose text and model both differ is
            // reported as "model_changed". A file with the same model and hash is left out.
            if (!row) reason = "new";
            else if (row->embedding_model != model) reason = "model_changed";
            else if (row->content_hash != hash) reason = "modified";
            else continue;
            // The row's own collection goes first, then the book of the live scene. A file with
            // neither keeps the bare "book:".
            std::string collection = "book:";
            if (row) collection = row->collection;
            else if (auto book = live_books.find(source_path); book != live_books.end()) collection += book->second;
            json::Json entry = json::Json::object();
            entry["source_path"] = source_path;
            entry["collection"] = collection;
            entry["reason"] = reason;
            stale.push_back(std::move(entry));
        }
    }
    json::Json out = json::Json::object();
    out["stats"] = stats_json(stats);
    out["stale_files"] = std::move(stale);
    return out;
}


// The names in braces are the arguments in the order of the lambda's parameters, so the two must
// change together. The three indexing commands run as tasks, the status query within the call.
void register_index_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = std::string;
    registry.add(ipc::command("index_scene", RunMode::task, {"projectId", "sceneId"},
                              [](const Text& project, const Text& scene) { return index_scene(project, scene); }));
    registry.add(ipc::command("index_book", RunMode::task, {"projectId", "bookId"},
                              [](const Text& project, const Text& book) { return index_book(project, book); }));
    registry.add(ipc::command("index_project", RunMode::task, {"projectId", "force", "onProgress"},
                              [](const Text& project, bool force, ipc::Channel progress) {
                                  return index_project(project, force, progress);
                              }));
    registry.add(ipc::command("get_index_status", RunMode::within_call, {"projectId"},
                              [](const Text& project) { return get_index_status(project); }));
}


}  // namespace pagora::index

/*
 * Runs indexing for one scene, one book or a whole project. Each command first takes a snapshot of
 * settings, store layout and structure rows through prepare, then pairs scenes with their chapter
 * and book in a SceneWork and hands it to index_one, which reads the manuscript and updates or
 * clears its rows. index_scene lets a failure reach the caller, while the book and project runs go
 * through run_counted, which records an AppError as a failed scene and carries on. The project run
 * also reports progress and removes orphan rows at the end.
 */
#include "index/index_commands.h"
#include "json/record_fwd.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "base/logging.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/sql_utils.h"
#include "database/project_layout.h"
#include "index/content_hash.h"
#include "index/orphan_rows.h"
#include "index/embedding_client.h"
#include "index/scene_indexer.h"
#include "index/scene_text.h"
#include "index/vector_store.h"
#include "settings/settings_file.h"
#include "text/utf8_text.h"
#include "workspace/structure_queries.h"

using pagora::base::best_effort;
using pagora::db::ProjectLayout;
using pagora::db::open_existing_project_database;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;
using pagora::text::first_characters;
using pagora::text::trim_unicode_white_space;

namespace pagora::index {

using workspace::Book;
using workspace::Chapter;
using workspace::Scene;

namespace {

constexpr const char* log_target = "app_lib::commands_index";

// The snapshot a command works on. SceneWork holds raw pointers into these vectors, so they must
// not be resized or moved from while work is pending.
struct Prepared {
    Settings settings;
    EmbeddingClient client;
    ProjectLayout layout;
    std::vector<Scene> scenes;
    std::vector<Chapter> chapters;
    std::vector<Book> books;
};

// The database connection is local and closes on return, so it is not held open during the reading
// and embedding that follow. A failure here ends the command before a scene is touched.
Prepared prepare(const std::string& project_id) {
    Settings settings = load_ai_settings();
    EmbeddingClient client = embedding_client_from_settings(settings);
    ProjectLayout layout = project_layout(project_dir(project_id));
    SQLite::Database conn = open_existing_project_database(project_id);
    std::vector<Scene> scenes = workspace::list_scenes(conn);
    std::vector<Chapter> chapters = workspace::list_chapters(conn);
    std::vector<Book> books = workspace::list_books(conn);
    return Prepared{std::move(settings), std::move(client), std::move(layout), std::move(scenes), std::move(chapters),
                    std::move(books)};
}

const Book* find_book_by_id(const std::vector<Book>& books, const std::string& id) {
    auto found = std::find_if(books.begin(), books.end(), [&](const Book& book) { return book.id == id; });
    return found == books.end() ? nullptr : &*found;
}

/// A scene's text to index: none for an empty (or missing) file; a file outside the manuscripts folder,
/// unreadable or not UTF-8 fails the scene.
std::optional<std::string> scene_text(const ProjectLayout& layout, const Scene& scene) {
    ManuscriptFile file = read_manuscript_file(layout.root, scene.manuscript_path);
    switch (file.state) {
    // A missing file is treated as a scene without text. The two states below throw instead,
    // because their text may exist and must not be mistaken for an empty scene, whose rows get
    // cleared.
    case ManuscriptFile::State::missing: return std::nullopt;
    case ManuscriptFile::State::outside:
    case ManuscriptFile::State::unreadable:
        throw AppError::invalid(fmt::format("Manuscript not readable: {}", scene.manuscript_path));
    case ManuscriptFile::State::read: break;
    }
    // Text of white space alone counts as empty; other text goes on untrimmed.
    if (trim_unicode_white_space(file.text).empty()) return std::nullopt;
    return std::move(file.text);
}

// One scene with what its index rows need from chapter and book. The pointers borrow from a
// Prepared, which must outlive this; the book's name and order are held by value, since the book
// itself may be missing.
struct SceneWork {
    const Scene* scene;
    const Chapter* chapter;
    std::string book_id;
    std::string book_name;
    std::int32_t book_sort_order = 0;
    std::optional<std::int32_t> chapter_number;
};

/// Reads and indexes one scene; an empty text clears its rows and gives none.
std::optional<SceneIndexOutcome> index_one(const Prepared& prepared, const SceneWork& work, bool force) {
    std::optional<std::string> text = scene_text(prepared.layout, *work.scene);
    if (!text) {
        // A missing file also ends here, so text indexed earlier does not linger in the store. An
        // unreadable one has already thrown, which leaves its rows alone.
        clear_indexed_document(prepared.layout.vectors, work.scene->manuscript_path);
        return std::nullopt;
    }
    SceneDocument document{work.scene->manuscript_path, "book:" + work.book_id, std::move(*text),
                           build_scene_document(*work.scene, *work.chapter, work.book_id, work.book_name,
                                                work.book_sort_order, work.chapter_number)};
    return index_document_chunks(prepared.layout.vectors, document, prepared.client, prepared.settings, force);
}

struct BookCounts {
    std::string book_id;
    std::uint64_t indexed = 0, unchanged = 0, failed = 0, chunks = 0;
    json::Json to_json() const {
        json::Json out = json::Json::object();
        out["book_id"] = book_id;
        out["scenes_indexed"] = indexed;
        out["scenes_unchanged"] = unchanged;
        out["scenes_failed"] = failed;
        out["total_chunks"] = chunks;
        return out;
    }
};

/// Counts one scene's outcome; answers the failure's display text when it failed.
std::optional<std::string> run_counted(const Prepared& prepared, const SceneWork& work, bool force, BookCounts& counts,
                                       bool& counted) {
    // Stays false for a scene with no text, which adds to no tally, and becomes true for indexed,
    // unchanged and failed ones, so that the project run can tell an empty scene from a counted
    // one.
    counted = false;
    try {
        std::optional<SceneIndexOutcome> outcome = index_one(prepared, work, force);
        if (!outcome) return std::nullopt;
        counted = true;
        switch (outcome->kind) {
        case SceneIndexOutcome::Kind::indexed:
            ++counts.indexed;
            counts.chunks += outcome->chunks;
            break;
        case SceneIndexOutcome::Kind::unchanged: ++counts.unchanged; break;
        case SceneIndexOutcome::Kind::cleared: counted = false; break;
        }
        return std::nullopt;
    } catch (const AppError& error) {
        // The failure ends here as a log line, a tally and a message, so one bad manuscript does
        // not stop the scenes after it. Exceptions that are not AppError pass through.
        logging::target(log_target)->warn(
            fmt::format("Failed to index scene {}: {}", work.scene->id, error.message()));
        ++counts.failed;
        counted = true;
        return error.message();
    }
}

// Order 0 shows as "Scene 1"; the widening comes before the addition so that the sum is made in 64
// bits.
std::string progress_scene_name(const Scene& scene) {
    if (scene.synopsis.empty()) return fmt::format("Scene {}", static_cast<std::int64_t>(scene.sort_order) + 1);
    return first_characters(scene.synopsis, 60);
}

}  // namespace

json::Json index_scene(const std::string& project_id, const std::string& scene_id) {
    Prepared prepared = prepare(project_id);
    auto scene = std::find_if(prepared.scenes.begin(), prepared.scenes.end(),
                              [&](const Scene& candidate) { return candidate.id == scene_id; });
    if (scene == prepared.scenes.end()) throw AppError::invalid(fmt::format("Scene not found: {}", scene_id));
    auto chapter = std::find_if(prepared.chapters.begin(), prepared.chapters.end(),
                                [&](const Chapter& candidate) { return candidate.id == scene->chapter_id; });
    if (chapter == prepared.chapters.end()) {
        throw AppError::invalid(fmt::format("Chapter not found: {}", scene->chapter_id));
    }
    const Book* book = find_book_by_id(prepared.books, chapter->book_id);
    // A missing book is tolerated with an empty name and order 0. The numbers are worked out for
    // the chapter's own book, because at throws when the chapter's id is absent.
    SceneWork work{&*scene, &*chapter, chapter->book_id, book ? book->name : std::string(), book ? book->sort_order : 0,
                   chapter_numbers(prepared.chapters, chapter->book_id).at(chapter->id)};
    std::optional<SceneIndexOutcome> outcome = index_one(prepared, work, false);
    json::Json out = json::Json::object();
    out["scene_id"] = scene_id;
    // A scene with no text is answered as cleared with zero chunks, so the result has the same
    // shape in both cases.
    out["result"] = (outcome ? *outcome : SceneIndexOutcome{SceneIndexOutcome::Kind::cleared, 0}).to_json();
    return out;
}

// A book_id that no chapter carries gives zero tallies and no error. Scenes are visited in list
// order, and one whose chapter is missing or in another book is passed over.
json::Json index_book(const std::string& project_id, const std::string& book_id) {
    Prepared prepared = prepare(project_id);
    const Book* book = find_book_by_id(prepared.books, book_id);
    auto numbers = chapter_numbers(prepared.chapters, book_id);
    BookCounts counts{book_id};
    for (const Scene& scene : prepared.scenes) {
        auto chapter = std::find_if(prepared.chapters.begin(), prepared.chapters.end(), [&](const Chapter& candidate) {
            return candidate.id == scene.chapter_id && candidate.book_id == book_id;
        });
        if (chapter == prepared.chapters.end()) continue;
        SceneWork work{&scene, &*chapter, book_id, book ? book->name : std::string(), book ? book->sort_order : 0,
                       numbers.at(chapter->id)};
        bool counted = false;
        run_counted(prepared, work, false, counts, counted);
    }
    return counts.to_json();
}

json::Json index_project(const std::string& project_id, bool force, const ipc::Channel& progress) {
    Prepared prepared = prepare(project_id);
    std::unordered_map<std::string, const Book*> books;
    std::unordered_map<std::string, std::unordered_map<std::string, std::optional<std::int32_t>>> numbers;
    for (const Book& book : prepared.books) {
        books.emplace(book.id, &book);
        numbers.emplace(book.id, chapter_numbers(prepared.chapters, book.id));
    }
    // The list is complete before the first scene is indexed, so that "total" is known from the
    // first message. Scenes without a known chapter or book are left out of it and of the tallies.
    std::vector<SceneWork> work_list;
    for (const Scene& scene : prepared.scenes) {
        auto chapter = std::find_if(prepared.chapters.begin(), prepared.chapters.end(),
                                    [&](const Chapter& candidate) { return candidate.id == scene.chapter_id; });
        if (chapter == prepared.chapters.end()) continue;
        auto book = books.find(chapter->book_id);
        if (book == books.end()) continue;
        work_list.push_back({&scene, &*chapter, book->first, book->second->name, book->second->sort_order,
                             numbers.at(book->first).at(chapter->id)});
    }

    std::uint64_t total_indexed = 0, total_unchanged = 0, total_failed = 0;
    std::optional<std::string> first_error;
    std::vector<std::string> book_order;
    std::unordered_map<std::string, BookCounts> per_book;
    for (std::size_t position = 0; position < work_list.size(); ++position) {
        const SceneWork& work = work_list[position];
        json::Json data = json::Json::object();
        data["current"] = position + 1;
        data["total"] = work_list.size();
        data["scene_name"] = progress_scene_name(*work.scene);
        data["book_name"] = work.book_name;
        best_effort("send indexing progress", [&] {
            progress.send_event("progress", std::move(data));
        });
        // Tallied apart first, so that a book gets an entry in the result only once one of its
        // scenes counts; a book whose scenes are all empty does not appear.
        BookCounts scratch{work.book_id};
        bool counted = false;
        std::optional<std::string> failure = run_counted(prepared, work, force, scratch, counted);
        if (!counted) continue;
        auto [entry, created] = per_book.try_emplace(work.book_id, BookCounts{work.book_id});
        // The map has no stable order, so books are listed by their first counted scene: scenes of
        // B, A, B give B, then A.
        if (created) book_order.push_back(work.book_id);
        BookCounts& counts = entry->second;
        counts.indexed += scratch.indexed;
        counts.unchanged += scratch.unchanged;
        counts.failed += scratch.failed;
        counts.chunks += scratch.chunks;
        total_indexed += scratch.indexed;
        total_unchanged += scratch.unchanged;
        total_failed += scratch.failed;
        if (failure && !first_error) first_error = failure;
    }
    // Given the full scene list and not work_list, so a scene left out for want of a chapter or
    // book still counts as live.
    remove_orphan_rows(prepared.layout.vectors, prepared.scenes);

    // This message leaves out failures; they come with the returned result, where first_error is
    // null if no scene failed.
    json::Json done = json::Json::object();
    done["total_indexed"] = total_indexed;
    done["total_unchanged"] = total_unchanged;
    best_effort("send the indexing summary", [&] {
        progress.send_event("done", std::move(done));
    });
    json::Json out = json::Json::object();
    out["books"] = json::Json::array();
    for (const std::string& id : book_order) out["books"].push_back(per_book.at(id).to_json());
    out["total_indexed"] = total_indexed;
    out["total_unchanged"] = total_unchanged;
    out["total_failed"] = total_failed;
    out["first_error"] = first_error ? json::Json(*first_error) : json::Json(nullptr);
    return out;
}

}  // namespace pagora::index

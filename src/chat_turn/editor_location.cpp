/*
 * Turns the ids of the open book and scene into one line of text, collected as a list of parts and
 * joined at the end. The book, chapter and scene rows are read through the workspace queries and
 * matched in memory; an id that matches nothing adds no part instead of failing. Chapter and scene
 * numbers are counted from the rows' sort_order, so they follow the current order of the project.
 */
#include "chat_turn/editor_location.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "chat_turn/turn_utilities.h"
#include "workspace/structure_queries.h"

using pagora::bible::get_character_name;

namespace pagora::chat_turn {

namespace {

using workspace::Book;
using workspace::Chapter;
using workspace::Scene;

constexpr std::size_t synopsis_limit = 80;

// The label counts from one: sort_order 0 reads as Book 1.
std::string book_label(const Book& book) { return fmt::format("Book {}: \"{}\"", book.sort_order + 1, book.name); }

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// resized; null means no such id.
const Book* book_with_id(const std::vector<Book>& books, const std::string& id) {
    auto found = std::find_if(books.begin(), books.end(), [&](const Book& book) { return book.id == id; });
    return found == books.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> describe_editor_location(SQLite::Database& connection,
                                                    const std::optional<std::string>& book_id,
                                                    const std::optional<std::string>& scene_id) {
    std::vector<Book> books = workspace::list_books(connection);
    std::vector<Chapter> chapters = workspace::list_chapters(connection);
    const Book* open_book = book_id ? book_with_id(books, *book_id) : nullptr;
    std::vector<std::string> parts;
    if (open_book) parts.push_back(book_label(*open_book));
    if (scene_id) {
        std::vector<Scene> scenes = workspace::list_scenes(connection);
        auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& row) { return row.id == *scene_id; });
        // A scene that is not found gives chapters.end() at once, so the end iterator is never
        // dereferenced and both misses meet in the one check below.
        auto chapter = scene == scenes.end()
                           ? chapters.end()
                           : std::find_if(chapters.begin(), chapters.end(),
                                          [&](const Chapter& row) { return row.id == scene->chapter_id; });
        if (chapter != chapters.end()) {
            // No part exists yet when book_id was absent or matched nothing; the chapter then
            // supplies its own book.
            if (parts.empty()) {
                if (const Book* own = book_with_id(books, chapter->book_id)) parts.push_back(book_label(*own));
            }
            if (chapter->chapter_type == "front_matter") {
                parts.emplace_back("Book Pages");
            } else {
                // Front matter takes no number: with front matter at sort_order 0 and chapters at
                // 1 and 2, the last one counts two rows and reads Chapter 2.
                auto number = std::count_if(chapters.begin(), chapters.end(), [&](const Chapter& row) {
                    return row.book_id == chapter->book_id && row.chapter_type != "front_matter" &&
                           row.sort_order <= chapter->sort_order;
                });
                parts.push_back(fmt::format("Chapter {}: \"{}\"", number, chapter->name));
            }
            auto scene_number = std::count_if(scenes.begin(), scenes.end(), [&](const Scene& row) {
                return row.chapter_id == scene->chapter_id && row.sort_order <= scene->sort_order;
            });
            parts.push_back(fmt::format("Scene {}", scene_number));
            if (!scene->synopsis.empty()) {
                const std::string& synopsis = scene->synopsis;
                // The limit is in bytes, and a cut at exactly 80 could split a multi-byte UTF-8
                // character, hence the detour through floor_boundary.
                parts.push_back(synopsis.size() <= synopsis_limit
                                    ? "(" + synopsis + ")"
                                    : "(" + synopsis.substr(0, floor_boundary(synopsis, synopsis_limit)) + "...)");
            }
            if (scene->pov_character_id && !scene->pov_character_id->empty()) {
                try {
                    parts.push_back("POV: " + get_character_name(connection, *scene->pov_character_id));
                } catch (const std::exception&) {
                    // A point of view that cannot be named is left out.
                }
            }
        }
    }
    if (parts.empty()) return std::nullopt;
    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
    return line;
}

}  // namespace pagora::chat_turn

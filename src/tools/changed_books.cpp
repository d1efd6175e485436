/*
 * Finds the ids of the books that a manuscript tool call points at, from its arguments and the
 * current book. The exported functions reduce their case to optional book ids and hand them to
 * present, which drops the empty ones, so a call whose book cannot be found yields an empty list,
 * not an error. Chapter names go through resolve_chapter, while scene and chapter ids are looked
 * up in the database.
 */
#include "tools/changed_books.h"

#include <initializer_list>

#include "database/access.h"
#include "database/sql_utils.h"
#include "tools/chapter_resolution.h"
#include "tools/manuscript_tools.h"
#include "tools/outline_preview.h"
#include "tools/structure_knowledge_tools.h"
#include "tools/tool_arguments.h"
#include "workspace/structure_queries.h"

using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

// Keeps the order of its arguments and does not merge equal ids.
std::vector<std::string> present(std::initializer_list<std::optional<std::string>> books) {
    std::vector<std::string> out;
    for (const auto& book : books) {
        if (book) out.push_back(*book);
    }
    return out;
}

// Without a chapter id no query is run, so a caller can pass on a failed lookup unchecked.
std::optional<std::string> book_of_chapter(SQLite::Database& connection, const std::optional<std::string>& chapter_id) {
    if (!chapter_id) return std::nullopt;
    return db::first(connection, "SELECT book_id FROM chapters WHERE id = ?1", db::read_text_column0, *chapter_id);
}

/// The book of the chapter `key` names, resolved in the current book as the scene tools resolve it.
std::optional<std::string> book_of_named_chapter(SQLite::Database& connection, const JsonValue& arguments,
                                                 std::string_view key, const ToolContext& context) {
    std::string name = string_arg(arguments, key);
    // An empty name must stop here: resolve_chapter matches by substring, and empty text is
    // contained in any chapter name.
    if (name.empty()) return std::nullopt;
    auto chapter = resolve_chapter(workspace::list_chapters(connection), name, context.book_id);
    // This can differ from the current book, since resolve_chapter falls back to chapter names in
    // other books.
    return chapter ? std::optional<std::string>(chapter->book_id) : std::nullopt;
}

}  // namespace

std::vector<std::string> current_book(SQLite::Database&, const JsonValue&, const ToolContext& context) {
    return present({context.book_id});
}

std::vector<std::string> book_of_new_chapter(SQLite::Database& connection, const JsonValue& arguments,
                                             const ToolContext& context) {
    return present({new_chapter_book(connection, arguments, context.book_id)});
}

std::vector<std::string> book_of_new_scene(SQLite::Database& connection, const JsonValue& arguments,
                                           const ToolContext& context) {
    // new_scene_chapter yields a chapter id, so a second step is needed to reach the book.
    return present({book_of_chapter(connection, new_scene_chapter(connection, arguments, context))});
}

std::vector<std::string> book_of_addressed_scene(SQLite::Database& connection, const JsonValue& arguments,
                                                 const ToolContext& context) {
    // A scene id takes precedence: once one is given, chapter_name is not read, even if the id
    // matches no scene.
    if (std::string scene_id = string_arg(arguments, "scene_id"); !scene_id.empty()) {
        return present({db::first(connection,
                                  "SELECT c.book_id FROM scenes s JOIN chapters c ON c.id = s.chapter_id WHERE s.id = ?1",
                                  db::read_text_column0, scene_id)});
    }
    return present({book_of_named_chapter(connection, arguments, "chapter_name", context)});
}

std::vector<std::string> book_of_chapter_name(SQLite::Database& connection, const JsonValue& arguments,
                                              const ToolContext& context) {
    return present({book_of_named_chapter(connection, arguments, "chapter_name", context)});
}

std::vector<std::string> books_of_move(SQLite::Database& connection, const JsonValue& arguments,
                                       const ToolContext& context) {
    // Source first, then target. A move within one book lists that book twice, and a name that is
    // not found drops out without affecting the other.
    return present({book_of_named_chapter(connection, arguments, "chapter_name", context),
                    book_of_named_chapter(connection, arguments, "target_chapter_name", context)});
}

std::vector<std::string> book_of_outline(SQLite::Database& connection, const JsonValue& arguments,
                                         const ToolContext& context) {
    return present({outline_book_id(connection, arguments, context.book_id)});
}

}  // namespace pagora::tools

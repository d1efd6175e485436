// The book and its outline as the outline tool finds them: a loose reference to a book resolved, and the
// book's chapters and live scenes in order.
#include <algorithm>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include <sqlite3.h>

#include "base/best_effort.h"
#include "database/access.h"
#include "text/utf8_text.h"
#include "tools/outline_preview.h"
#include "tools/tool_arguments.h"
#include "workspace/structure_queries.h"

using pagora::base::best_effort_or;
using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

// The first column of the first row, or nothing. A failed query also reads as nothing, which lets
// resolve_book_id go on to its next way of matching.
std::optional<std::string> first_id(SQLite::Database& connection, std::string_view sql, const auto&... params) {
    try {
        return db::first(connection, sql, [](const db::Row& row) { return row.text(0); }, params...);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The SQLite callback behind pagora_unicode_lower. A NULL name stays NULL, so it matches no
// comparison.
void unicode_lower(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    if (!text) return sqlite3_result_null(context);
    // sqlite3_value_text comes before sqlite3_value_bytes so that the length is that of the UTF-8
    // text just fetched.
    std::string lowered = to_lower_unicode(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[0]))));
    // SQLITE_TRANSIENT makes SQLite copy the text at once, because the string is destroyed when
    // the callback returns.
    sqlite3_result_text(context, lowered.c_str(), static_cast<int>(lowered.size()), SQLITE_TRANSIENT);
}

/// The SQL that lower-cases book names as the tools lower-case the model's text: full Unicode
/// lower-casing where the connection takes the function, SQLite's ASCII-only LOWER otherwise.
std::string_view name_lowering(SQLite::Database& connection) {
    // Functions belong to a connection, so it is registered on the one about to run the query;
    // doing so again replaces the same definition.
    int status = sqlite3_create_function_v2(connection.getHandle(), "pagora_unicode_lower", 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicode_lower, nullptr,
                                            nullptr, nullptr);
    return status == SQLITE_OK ? "pagora_unicode_lower(name)" : "LOWER(name)";
}

}  // namespace

// Tries three readings in turn: the whole name, a book number, then a part of a name. The whole
// name comes first so that a book really called "Book 2" wins over the second book. Where several
// books match, the lowest sort_order decides.
std::optional<std::string> resolve_book_id(SQLite::Database& connection, std::string_view name) {
    std::string lowered = to_lower_unicode(name);
    const std::string_view lower_name = name_lowering(connection);
    if (auto id = first_id(connection,
                           fmt::format("SELECT id FROM books WHERE {} = ?1 ORDER BY sort_order LIMIT 1", lower_name),
                           lowered)) {
        return id;
    }
    std::string_view rest = lowered;
    while (rest.starts_with("book")) rest.remove_prefix(4);
    rest = trim_unicode_white_space(rest);
    // Only leading digits count. "Book 2" leaves "2" and "2nd draft" also gives 2, which becomes
    // OFFSET 1, the second book in order.
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 0) {
        std::int64_t number = 0;
        bool fits = true;
        for (char digit : rest.substr(0, digits)) {
            // Tests before multiplying, since signed overflow is undefined. A number too large for
            // 64 bits skips the lookup by number and falls to the partial match.
            if (number > (INT64_MAX - (digit - '0')) / 10) {
                fits = false;
                break;
            }
            number = number * 10 + (digit - '0');
        }
        if (fits) {
            // With three books, "book 7" asks for OFFSET 6, finds no row and goes on to the
            // partial match.
            if (auto id = first_id(connection, "SELECT id FROM books ORDER BY sort_order LIMIT 1 OFFSET ?1", number - 1)) {
                return id;
            }
        }
    }
    return first_id(connection,
                    fmt::format("SELECT id FROM books WHERE {} LIKE ?1 ESCAPE '\\' ORDER BY sort_order LIMIT 1", lower_name),
                    db::like_contains(lowered));
}

// A book_name that resolves to no book answers nothing; it does not fall back to book_id, so
// changes cannot land in a book other than the one named.
std::optional<std::string> outline_book_id(SQLite::Database& connection, const JsonValue& arguments,
                                           const std::optional<std::string>& book_id) {
    std::string book_name = string_arg(arguments, "book_name");
    if (!book_name.empty()) return resolve_book_id(connection, book_name);
    if (book_id) return book_id;
    return best_effort_or("find the project's first book", std::optional<std::string>(),
                          [&]() -> std::optional<std::string> {
                              std::vector<workspace::Book> books = workspace::list_books(connection);
                              if (!books.empty()) return books.front().id;
                              return std::nullopt;
                          });
}

// A failed read gives an empty list, which callers cannot tell from a book without chapters. The
// stable sort keeps chapters with equal sort_order in the order they were listed.
std::vector<Chapter> list_book_chapters(SQLite::Database& connection, const std::string& book_id) {
    std::vector<Chapter> out;
    try {
        for (Chapter& chapter : workspace::list_chapters(connection)) {
            if (chapter.book_id == book_id) out.push_back(std::move(chapter));
        }
    } catch (const std::exception&) {
        return {};
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Chapter& a, const Chapter& b) { return a.sort_order < b.sort_order; });
    return out;
}

// A scene carries only its chapter's id, so the book's chapter ids are collected first and the
// scenes are filtered by them.
std::vector<Scene> list_book_scenes(SQLite::Database& connection, const std::string& book_id) {
    std::set<std::string> chapter_ids;
    for (const Chapter& chapter : list_book_chapters(connection, book_id)) chapter_ids.insert(chapter.id);
    std::vector<Scene> out;
    try {
        for (Scene& scene : workspace::list_scenes(connection)) {
            if (chapter_ids.contains(scene.chapter_id)) out.push_back(std::move(scene));
        }
    } catch (const std::exception&) {
        return {};
    }
    std::stable_sort(out.begin(), out.end(), [](const Scene& a, const Scene& b) {
        // Groups each chapter's scenes together, but the groups follow the ids, not the chapters'
        // order in the book. To walk the outline in order, go through list_book_chapters and pick
        // each group.
        if (a.chapter_id != b.chapter_id) return a.chapter_id < b.chapter_id;
        return a.sort_order < b.sort_order;
    });
    return out;
}

}  // namespace pagora::tools

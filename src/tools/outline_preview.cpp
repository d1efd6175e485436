// The outline preview: a `manage_outline` run inside a savepoint, compared before and after, undone.
#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "base/app_error.h"
#include "database/access.h"
#include "database/project_layout.h"
#include "text/utf8_text.h"
#include "tools/outline_preview.h"
#include "tools/tool_arguments.h"
#include "workspace/structure_queries.h"

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

constexpr std::string_view kTool = "manage_outline";

std::optional<std::string> first_id(SQLite::Database& connection, std::string_view sql, const auto&... params) {
    try {
        return db::first(connection, sql, [](const db::Row& row) { return row.text(0); }, params...);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void unicode_lower(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    if (!text) return sqlite3_result_null(context);
    std::string lowered = to_lower_unicode(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[0]))));
    sqlite3_result_text(context, lowered.c_str(), static_cast<int>(lowered.size()), SQLITE_TRANSIENT);
}

/// The SQL that lower-cases book names as the tools lower-case the model's text: full Unicode
/// lower-casing where the connection takes the function, SQLite's ASCII-only LOWER otherwise.
std::string_view name_lowering(SQLite::Database& connection) {
    int status = sqlite3_create_function_v2(connection.getHandle(), "pagora_unicode_lower", 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicode_lower, nullptr,
                                            nullptr, nullptr);
    return status == SQLITE_OK ? "pagora_unicode_lower(name)" : "LOWER(name)";
}

/// One side of the comparison: the book's chapters and live scenes, with look-ups by id.
struct Snapshot {
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
    std::map<std::string, const Chapter*> chapter_by_id;
    std::map<std::string, const Scene*> scene_by_id;

    Snapshot(SQLite::Database& connection, const std::string& book_id)
        : chapters(list_book_chapters(connection, book_id)), scenes(list_book_scenes(connection, book_id)) {
        for (const Chapter& chapter : chapters) chapter_by_id.emplace(chapter.id, &chapter);
        for (const Scene& scene : scenes) scene_by_id.emplace(scene.id, &scene);
    }

    const Chapter* chapter(const std::string& id) const {
        auto found = chapter_by_id.find(id);
        return found == chapter_by_id.end() ? nullptr : found->second;
    }
    const Scene* scene(const std::string& id) const {
        auto found = scene_by_id.find(id);
        return found == scene_by_id.end() ? nullptr : found->second;
    }
};

json::Json scene_entry(const Scene& scene, std::string_view change) {
    json::Json entry = json::Json::object();
    entry["id"] = scene.id;
    entry["synopsis"] = scene.synopsis;
    entry["word_count"] = scene.word_count;
    entry["change"] = change;
    return entry;
}

json::Json chapter_entry(const Chapter& chapter, std::string_view change) {
    json::Json entry = json::Json::object();
    entry["id"] = chapter.id;
    entry["name"] = chapter.name;
    entry["summary"] = chapter.summary;
    entry["chapter_type"] = chapter.chapter_type;
    entry["change"] = change;
    entry["scenes"] = json::Json::array();
    return entry;
}

/// The chapter entries: the chapters now (with their scenes now, then those that left, then those
/// deleted), then the chapters the run removed.
json::Json compare_outlines(const Snapshot& before, const Snapshot& after) {
    json::Json chapters = json::Json::array();
    for (const Chapter& chapter : after.chapters) {
        const Chapter* old = before.chapter(chapter.id);
        std::string_view change = !old                                                               ? "added"
                                  : old->name != chapter.name || old->summary != chapter.summary ? "updated"
                                                                                                  : "unchanged";
        json::Json entry = chapter_entry(chapter, change);
        std::set<std::string> listed;
        for (const Scene& scene : after.scenes) {
            if (scene.chapter_id != chapter.id) continue;
            listed.insert(scene.id);
            const Scene* was = before.scene(scene.id);
            if (!was) {
                entry["scenes"].push_back(scene_entry(scene, "added"));
            } else if (was->chapter_id != chapter.id) {
                json::Json moved = scene_entry(scene, "moved_in");
                if (const Chapter* former = before.chapter(was->chapter_id)) moved["moved_from"] = former->name;
                entry["scenes"].push_back(std::move(moved));
            } else if (was->synopsis != scene.synopsis) {
                json::Json updated = scene_entry(scene, "updated");
                updated["old_synopsis"] = was->synopsis;
                entry["scenes"].push_back(std::move(updated));
            } else {
                entry["scenes"].push_back(scene_entry(scene, "unchanged"));
            }
        }
        for (const Scene& scene : before.scenes) {
            if (scene.chapter_id == chapter.id && !listed.contains(scene.id) && after.scene(scene.id)) {
                entry["scenes"].push_back(scene_entry(scene, "moved_out"));
            }
        }
        for (const Scene& scene : before.scenes) {
            if (scene.chapter_id == chapter.id && !after.scene(scene.id)) {
                entry["scenes"].push_back(scene_entry(scene, "removed"));
            }
        }
        chapters.push_back(std::move(entry));
    }
    for (const Chapter& chapter : before.chapters) {
        if (after.chapter(chapter.id)) continue;
        json::Json entry = chapter_entry(chapter, "removed");
        for (const Scene& scene : before.scenes) {
            if (scene.chapter_id == chapter.id) entry["scenes"].push_back(scene_entry(scene, "removed"));
        }
        chapters.push_back(std::move(entry));
    }
    return chapters;
}

/// Undoes the run. A savepoint whose rollback failed is never released (that would keep the run's
/// writes): the whole transaction is rolled back instead, and the text of the failure answered.
std::optional<std::string> undo_run(SQLite::Database& connection) {
    try {
        connection.exec("ROLLBACK TO SAVEPOINT outline_preview");
    } catch (const std::exception& error) {
        std::string failure = error.what();
        try {
            connection.exec("ROLLBACK");
        } catch (const std::exception&) {
        }
        return failure;
    }
    try {
        connection.exec("RELEASE SAVEPOINT outline_preview");
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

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
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 0) {
        std::int64_t number = 0;
        bool fits = true;
        for (char digit : rest.substr(0, digits)) {
            if (number > (INT64_MAX - (digit - '0')) / 10) {
                fits = false;
                break;
            }
            number = number * 10 + (digit - '0');
        }
        if (fits) {
            if (auto id = first_id(connection, "SELECT id FROM books ORDER BY sort_order LIMIT 1 OFFSET ?1", number - 1)) {
                return id;
            }
        }
    }
    return first_id(connection,
                    fmt::format("SELECT id FROM books WHERE {} LIKE ?1 ESCAPE '\\' ORDER BY sort_order LIMIT 1", lower_name),
                    db::like_contains(lowered));
}

std::optional<std::string> outline_book_id(SQLite::Database& connection, const JsonValue& arguments,
                                           const std::optional<std::string>& book_id) {
    std::string book_name = string_arg(arguments, "book_name");
    if (!book_name.empty()) return resolve_book_id(connection, book_name);
    if (book_id) return book_id;
    try {
        std::vector<workspace::Book> books = workspace::list_books(connection);
        if (!books.empty()) return books.front().id;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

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
        if (a.chapter_id != b.chapter_id) return a.chapter_id < b.chapter_id;
        return a.sort_order < b.sort_order;
    });
    return out;
}

ToolResult preview_outline_operations(SQLite::Database& connection, const JsonValue& arguments,
                                      const std::optional<std::string>& book_id, const OutlineRunner& run) {
    const JsonValue* operations = nullptr;
    if (arguments.is_object()) {
        auto found = arguments.find("operations");
        if (found != arguments.end() && found->is_array()) operations = &*found;
    }
    if (!operations) return clean_error_for_model(kTool, "Missing required field: operations");
    if (operations->empty()) return clean_error_for_model(kTool, "Operations array is empty");

    std::optional<std::string> book = outline_book_id(connection, arguments, book_id);
    if (!book) {
        std::string book_name = string_arg(arguments, "book_name");
        if (!book_name.empty()) return clean_error_for_model(kTool, fmt::format("Book '{}' not found", book_name));
        return clean_error_for_model(kTool, "No books found in project");
    }

    Snapshot before(connection, *book);
    try {
        connection.exec("SAVEPOINT outline_preview");
    } catch (const std::exception&) {
        return clean_error_for_model(kTool, "Failed to create preview savepoint");
    }
    json::Json received = *operations;
    std::vector<json::Json> list(received.begin(), received.end());
    OutlineOperationsOutcome outcome;
    try {
        outcome = run(connection, *book, list);
    } catch (const std::exception& error) {
        undo_run(connection);
        return clean_error_for_model(kTool, error.what());
    }
    Snapshot after(connection, *book);
    std::string preview_id = new_uuid();
    json::Json chapters = compare_outlines(before, after);
    if (auto failure = undo_run(connection)) {
        return clean_error_for_model(kTool, fmt::format("Failed to roll back the outline preview: {}", *failure));
    }

    json::Json preview = json::Json::object();
    preview["preview_id"] = preview_id;
    preview["book_id"] = *book;
    preview["operations"] = std::move(received);
    preview["summary"] = outcome.summary;
    preview["chapters"] = std::move(chapters);
    std::string_view closing = outcome.error_count > 0
                                   ? "Preview shown on the workspace board. The user can review and accept or dismiss "
                                     "the changes, or ask you for tweaks."
                                   : "Preview shown on the workspace board. The user can accept, dismiss, or ask for "
                                     "adjustments.";
    return ToolResult{std::string(kTool), true, fmt::format("{}\n\n{}", outcome.summary, closing),
                      std::string("outline_preview"), preview_id, std::nullopt, std::move(preview)};
}

}  // namespace pagora::tools

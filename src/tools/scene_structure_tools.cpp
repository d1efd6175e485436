// The structure tools: a chapter appended to a book, a scene deleted, a scene moved.
#include <algorithm>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/app_error.h"
#include "database/access.h"
#include "text/utf8_text.h"
#include "tools/changed_books.h"
#include "tools/chapter_resolution.h"
#include "tools/manuscript_tools.h"
#include "tools/outline_preview.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"
#include "workspace/manuscript_rows.h"
#include "workspace/structure_queries.h"

using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

// A failed read gives an empty list, so callers go on and report the chapter as not found instead
// of a database error.
std::vector<Chapter> chapters_or_none(SQLite::Database& connection) {
    try {
        return workspace::list_chapters(connection);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<Scene> scenes_or_none(SQLite::Database& connection) {
    try {
        return workspace::list_scenes(connection);
    } catch (const std::exception&) {
        return {};
    }
}

/// The chapter a scene tool names, its scene, the chapter list and the live scenes.
struct Loaded {
    // The lists are kept beside the picked chapter and scene because reorder_scene needs them
    // again: the chapters to resolve the target, the scenes to build the new order.
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
    // Copies, not references into the lists, so delete_scene can still report the scene after its
    // row is gone.
    Chapter chapter;
    Scene scene;
};

// Resolves the chapter first, as scene_number counts within it. Success gives the Loaded; failure
// gives the text for the model, which callers test for with get_if before they take the Loaded
// with get.
std::variant<Loaded, std::string> load_chapter_and_scene(SQLite::Database& connection, const JsonValue& arguments,
                                                         const std::optional<std::string>& book_id) {
    Loaded loaded;
    std::string chapter_name = string_arg(arguments, "chapter_name");
    loaded.chapters = chapters_or_none(connection);
    std::optional<Chapter> chapter = resolve_chapter(loaded.chapters, chapter_name, book_id);
    if (!chapter) return fmt::format("Chapter '{}' not found", chapter_name);
    loaded.chapter = *chapter;
    loaded.scenes = scenes_or_none(connection);
    auto scene = scene_by_number(loaded.chapter, loaded.scenes, integer_arg(arguments, "scene_number"));
    if (auto* failure = std::get_if<std::string>(&scene)) return *failure;
    loaded.scene = std::get<Scene>(scene);
    return loaded;
}

ToolResult scene_success(std::string_view tool, std::string message, const Scene& scene) {
    return ToolResult{std::string(tool), true, std::move(message), std::string("scene"), scene.id, std::nullopt,
                      std::nullopt};
}

// Narrows by limiting rather than wrapping: 3000000000 becomes 2147483647, where a plain cast
// would turn it negative.
std::int32_t clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Tries the book_id argument, then the book_name, then the book_id passed in by the caller. The
// result is empty only when none of them gives a book.
std::optional<std::string> new_chapter_book(SQLite::Database& connection, const JsonValue& arguments,
                                            const std::optional<std::string>& book_id) {
    // The optional holds a text at first, so it can be dereferenced below; an empty text is reset
    // so that it is not taken for an id.
    std::optional<std::string> book = string_arg(arguments, "book_id");
    if (book->empty()) {
        book.reset();
        std::string book_name = string_arg(arguments, "book_name");
        if (!book_name.empty()) book = resolve_book_id(connection, book_name);
        // Also reached when a book_name was given but did not resolve: the chapter then goes to
        // the book passed in, if there is one.
        if (!book) book = book_id;
    }
    return book;
}

// Checks the title, settles the book with new_chapter_book and inserts the chapter. Missing input
// and AppError become replies to the model; an exception of another type passes through to the
// caller.
ToolResult create_chapter(SQLite::Database& connection, const JsonValue& arguments,
                          const std::optional<std::string>& book_id) {
    constexpr std::string_view tool = "create_chapter";
    std::string title = string_arg(arguments, "title");
    if (title.empty()) return clean_error_for_model(tool, "Missing required field: title");

    std::optional<std::string> book = new_chapter_book(connection, arguments, book_id);
    if (!book) {
        return clean_error_for_model(
            tool, "Could not determine which book to add the chapter to. Specify a book_name or ensure a book is selected.");
    }
    workspace::ChapterWithScene added;
    try {
        added = workspace::insert_chapter_row(connection, *book, title, workspace::regular_type);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Database error: {}", error.message()));
    }
    return ToolResult{std::string(tool), true, fmt::format("Created chapter '{}'", title), std::string("chapter"),
                      added.chapter.id, title, std::nullopt};
}

// Loads the scene by chapter name and number and deletes it by ids. The rule in the tool's
// description about a chapter's last scene is not tested here; an AppError from delete_scene_row
// goes to the model with its message unchanged.
ToolResult delete_scene(SQLite::Database& connection, const JsonValue& arguments,
                        const std::optional<std::string>& book_id) {
    constexpr std::string_view tool = "delete_scene";
    if (string_arg(arguments, "chapter_name").empty() || integer_arg(arguments, "scene_number") < 1) {
        return clean_error_for_model(tool, "Missing required fields: chapter_name, scene_number");
    }
    auto loaded = load_chapter_and_scene(connection, arguments, book_id);
    if (auto* failure = std::get_if<std::string>(&loaded)) return clean_error_for_model(tool, *failure);
    const Loaded& target = std::get<Loaded>(loaded);
    try {
        workspace::delete_scene_row(connection, target.scene.id, target.chapter.id);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, error.message());
    }
    return scene_success(tool,
                         fmt::format("Deleted scene {} from '{}'", integer_arg(arguments, "scene_number"),
                                     target.chapter.name),
                         target.scene);
}

// Moves a scene in one of two ways: within its chapter, by rewriting the order of that chapter's
// scenes, or to another chapter, through move_scene_row. Which way is taken depends on the ids of
// the two chapters, not just on their names.
ToolResult reorder_scene(SQLite::Database& connection, const JsonValue& arguments,
                         const std::optional<std::string>& book_id) {
    constexpr std::string_view tool = "reorder_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t scene_number = integer_arg(arguments, "scene_number");
    std::int64_t target_position = integer_arg(arguments, "target_position");
    if (chapter_name.empty() || scene_number < 1 || target_position < 1) {
        return clean_error_for_model(tool, "Missing required fields: chapter_name, scene_number, target_position");
    }
    auto loaded = load_chapter_and_scene(connection, arguments, book_id);
    if (auto* failure = std::get_if<std::string>(&loaded)) return clean_error_for_model(tool, *failure);
    const Loaded& source = std::get<Loaded>(loaded);

    // A move within the chapter: the scene taken out and put back at the position (past the end: last).
    auto reorder_within = [&]() -> std::optional<std::string> {
        // The lambda gives nothing on success and the error message on failure, so a true result
        // at its calls means the move failed.
        std::vector<std::string> ids;
        // The order of source.scenes becomes the starting order, with the scenes of other chapters
        // left out, so positions count within this chapter.
        for (const Scene& scene : source.scenes) {
            if (scene.chapter_id == source.chapter.id) ids.push_back(scene.id);
        }
        // Relies on scene_number counting the same way as in scene_by_number, which has accepted
        // it: number n is then element n - 1 of ids.
        ids.erase(ids.begin() + (scene_number - 1));
        // Worked out after the removal, so the position is the final one. For A, B, C, D, moving
        // scene 1 to position 3 leaves B, C, D and inserts at index 2: B, C, A, D. Position 9
        // gives min(8, 3) = 3, the end.
        auto index = std::min<std::int64_t>(target_position - 1, static_cast<std::int64_t>(ids.size()));
        ids.insert(ids.begin() + index, source.scene.id);
        try {
            // One transaction covers the whole list: commit comes last, so a failure while the
            // orders are being set leaves before it and the chapter is not left half renumbered.
            db::Transaction reorder(connection);
            workspace::set_scene_sort_order(connection, ids);
            reorder.commit();
        } catch (const AppError& error) {
            return error.message();
        }
        return std::nullopt;
    };

    std::string target_name = string_arg(arguments, "target_chapter_name");
    // A target that repeats the source name in other letter case counts as no target, which saves
    // a lookup.
    bool other_chapter = !target_name.empty() && to_lower_unicode(target_name) != to_lower_unicode(chapter_name);
    if (other_chapter) {
        std::optional<Chapter> target = resolve_chapter(source.chapters, target_name, book_id);
        if (!target) return clean_error_for_model(tool, fmt::format("Target chapter '{}' not found", target_name));
        // Different texts can name one chapter, such as '3' and 'Chapter 3', so the ids decide.
        if (target->id == source.chapter.id) {
            // Another name for the same chapter: the move stays within it.
            if (auto failure = reorder_within()) return clean_error_for_model(tool, *failure);
        } else {
            try {
                db::Transaction move(connection);
                // Turns the 1-based position into a 0-based one and limits it to 32 bits; position
                // 1 becomes 0.
                workspace::move_scene_row(connection, source.scene.id, target->id, clamp32(target_position - 1));
                move.commit();
            } catch (const AppError& error) {
                return clean_error_for_model(tool, error.message());
            }
        }
        return scene_success(tool,
                             fmt::format("Moved scene {} from '{}' to position {} in '{}'", scene_number,
                                         source.chapter.name, target_position, target->name),
                             source.scene);
    }

    if (auto failure = reorder_within()) return clean_error_for_model(tool, *failure);
    return scene_success(tool,
                         fmt::format("Moved scene {} to position {} in '{}'", scene_number, target_position,
                                     source.chapter.name),
                         source.scene);
}

namespace {

// An adapter, like the two after it: a tool row's body takes the whole ToolContext, while the
// functions above need just its book_id.
ToolResult create_chapter_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    return create_chapter(connection, arguments, context.book_id);
}
ToolResult delete_scene_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    return delete_scene(connection, arguments, context.book_id);
}
ToolResult reorder_scene_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    return reorder_scene(connection, arguments, context.book_id);
}

std::string delete_scene_label(const JsonValue& arguments) {
    return scene_label("Deleting scene {} from \"{}\"", arguments);
}
std::string reorder_scene_label(const JsonValue& arguments) { return scene_label("Moving scene {} in \"{}\"", arguments); }

std::string delete_scene_proposal(const JsonValue& arguments) {
    return fmt::format("Delete scene {} from **{}**", integer_arg(arguments, "scene_number"),
                       text_or(arguments, "chapter_name", "?"));
}
std::string reorder_scene_proposal(const JsonValue& arguments) {
    return fmt::format("Move scene {} in **{}** to position {}", integer_arg(arguments, "scene_number"),
                       text_or(arguments, "chapter_name", "?"), integer_arg(arguments, "target_position"));
}

}  // namespace

// Hands out a view of the table that ties each tool's name and argument list to the function that
// runs it. The required checks repeat those at the top of the bodies with the same messages, so a
// change to one belongs in both.
std::span<const ToolRow> scene_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static, because the returned span does not own the rows; they are built at the first call
    // and stay for the rest of the program. The designated fields must keep the order in which
    // they are declared.
    static const ToolRow rows[] = {
        {"create_chapter",
         {"Create a new chapter in a book."},
         {
             {"book_name", string, optional, {}, "Name or number of the book (e.g. 'Book 1')"},
             {"title", string, required, {}, "The chapter's title"},
         },
         {.step = ChatStep::apply, .required = {.texts = {"title"}, .message = "Missing required field: title"},
          .body = create_chapter_body, .apply_rank = 6, .offered_at = 13, .changes = book_of_new_chapter,
          .touches = part::chapters | part::scenes,
          .title = "New Chapter", .card = {{"book_name", "Book"}, {"title", "Title"}}}},
        {"delete_scene",
         {"Delete a scene from a chapter. Cannot delete the last scene in a chapter."},
         {
             {"chapter_name", string, required, {}, "Name of the chapter containing the scene"},
             {"scene_number", integer, required, {}, "1-based scene number within the chapter"},
         },
         {.required = {.texts = {"chapter_name"}, .integers = {"scene_number"}, .message = "Missing required fields: chapter_name, scene_number"},
          .body = delete_scene_body, .activity = delete_scene_label, .proposal = delete_scene_proposal,
          .apply_rank = 7, .offered_at = 18, .changes = book_of_chapter_name, .touches = part::scenes,
          .title = "Delete Scene", .labels = {{"chapter_name", "Chapter"}}}},
        {"reorder_scene",
         {"Move a scene to a new position within its chapter, or to a different chapter entirely."},
         {
             {"chapter_name", string, required, {}, "Current chapter containing the scene"},
             {"scene_number", integer, required, {}, "1-based scene number to move"},
             {"target_chapter_name", string, optional, {}, "Target chapter (omit to stay in same chapter)"},
             {"target_position", integer, required, {}, "1-based position in the target chapter"},
         },
         {.required = {.texts = {"chapter_name"}, .integers = {"scene_number", "target_position"}, .message = "Missing required fields: chapter_name, scene_number, target_position"},
          .body = reorder_scene_body, .activity = reorder_scene_label, .proposal = reorder_scene_proposal,
          .apply_rank = 7, .offered_at = 19, .changes = books_of_move, .touches = part::scenes,
          .title = "Move Scene", .labels = {{"chapter_name", "Chapter"}}}},
    };
    return rows;
}

}  // namespace pagora::tools

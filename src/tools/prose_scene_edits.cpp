/*
 * Changes the prose of scenes that already exist, either by replacing all of it or by inserting
 * new text after an anchor passage. Both tools check their arguments and the working directory,
 * then find the scene by chapter and number, which also refuses a locked book, and only then write
 * the manuscript file. That write decides the outcome: its failure is returned as an error, while
 * the status and synopsis updates that follow are wrapped in ignoring_errors and do not alter the
 * result.
 */
#include "tools/prose_tools.h"

#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/app_error.h"
#include "database/access.h"
#include "tools/chapter_resolution.h"
#include "tools/manuscript_tools.h"
#include "tools/tool_arguments.h"
#include "workspace/manuscript_rows.h"
#include "workspace/scene_files.h"
#include "workspace/structure_queries.h"
#include "workspace/word_count.h"

using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

/// At most the first 60 bytes, cut back to a character start.
std::string anchor_quote(std::string_view anchor) {
    if (anchor.size() <= 60) return std::string(anchor);
    // Index 60 can be read because the anchor is longer than 60 bytes. If a three-byte character
    // fills bytes 59 to 61, byte 60 is a continuation byte, the loop steps back to 59, and the
    // first 59 bytes are kept.
    std::size_t end = 60;
    while (end > 0 && (static_cast<unsigned char>(anchor[end]) & 0xC0) == 0x80) --end;
    return std::string(anchor.substr(0, end));
}

/// A scene named by chapter and number, with its chapter, or the failure text.
struct SceneTarget {
    Chapter chapter;
    Scene scene;
};

// Answers either the target or a message ready for the model, so callers test for the string
// first. The lock is checked last, which means a wrong chapter name or scene number is reported
// before a locked book is.
std::variant<SceneTarget, std::string> locate_scene(SQLite::Database& connection, const std::string& chapter_name,
                                                    std::int64_t scene_number,
                                                    const std::optional<std::string>& book_id) {
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
    try {
        chapters = workspace::list_chapters(connection);
    } catch (const AppError& error) {
        return fmt::format("Database error: {}", error.message());
    }
    std::optional<Chapter> chapter = resolve_chapter(chapters, chapter_name, book_id);
    if (!chapter) return fmt::format("Chapter '{}' not found", chapter_name);
    try {
        scenes = workspace::list_scenes(connection);
    } catch (const AppError& error) {
        return fmt::format("Database error: {}", error.message());
    }
    auto scene = scene_by_number(*chapter, scenes, scene_number);
    if (auto* failure = std::get_if<std::string>(&scene)) return *failure;
    // Chapter and scene are copied out of the local lists, so the target stays valid after this
    // function returns.
    SceneTarget target{*chapter, std::get<Scene>(scene)};
    if (auto locked = locked_chapter(connection, target.chapter.id)) return *locked;
    return target;
}

// The scene number is the one the caller asked for, and the status is the constant the tools
// write, not a value read back from the row.
json::Json existing_scene_data(const SceneTarget& target, std::int64_t scene_number) {
    json::Json data = json::Json::object();
    data["chapter_name"] = target.chapter.name;
    data["scene_number"] = scene_number;
    data["manuscript_path"] = target.scene.manuscript_path;
    data["status"] = kAiUpdated;
    return data;
}

}  // namespace

ToolResult replace_scene_content(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "replace_scene_content";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t scene_number = integer_arg(arguments, "scene_number");
    std::string content = string_arg(arguments, "content");
    // Scenes are counted from 1, so 0 and negative numbers are refused together with the empty
    // texts.
    if (chapter_name.empty() || scene_number < 1 || content.empty()) {
        return clean_error_for_model(tool, "Missing required fields: chapter_name, scene_number, content");
    }
    if (!context.working_dir) return clean_error_for_model(tool, "No working directory available");

    auto located = locate_scene(connection, chapter_name, scene_number, context.book_id);
    if (auto* failure = std::get_if<std::string>(&located)) return clean_error_for_model(tool, *failure);
    // This refers into the variant above, which therefore has to stay alive and unchanged until
    // the end of the function.
    const SceneTarget& target = std::get<SceneTarget>(located);

    try {
        workspace::write_manuscript_file(connection, *context.working_dir, target.scene.manuscript_path,
                                         scene_html(arguments, content));
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Failed to write: {}", plain_text(error)));
    }
    ignoring_errors([&] { workspace::update_scene_status_row(connection, target.scene.id, std::string(kAiUpdated)); });

    std::string synopsis = string_arg(arguments, "synopsis");
    ignoring_errors([&] {
        // Without a new synopsis the stored one may no longer fit the prose, so it is flagged as
        // stale. The return leaves the lambda only; the tool goes on to its success result.
        if (synopsis.empty()) return workspace::set_synopsis_stale_row(connection, target.scene.id, true);
        const Scene& stored = target.scene;
        // The update takes a full SceneFields record, so everything except the synopsis is passed
        // back as locate_scene read it.
        workspace::update_scene_row(connection, stored.id,
                                    workspace::SceneFields{synopsis, stored.outline_notes, stored.pov_character_id,
                                                           stored.location_id, stored.event_id, stored.event_position,
                                                           stored.scene_type, stored.character_ids, stored.item_ids,
                                                           stored.tags});
        // Comes after the row update: if that throws, the lambda ends here and the stale flag is
        // not cleared.
        workspace::set_synopsis_stale_row(connection, stored.id, false);
    });

    return prose_success(tool,
                         fmt::format("Replaced scene {} in '{}' ({} characters, marked as ai_updated)", scene_number,
                                     target.chapter.name, content.size()),
                         target.scene, existing_scene_data(target, scene_number));
}

ToolResult insert_into_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "insert_into_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t scene_number = integer_arg(arguments, "scene_number");
    std::string anchor = string_arg(arguments, "insert_after");
    std::string content = string_arg(arguments, "content");
    if (chapter_name.empty() || scene_number < 1 || anchor.empty() || content.empty()) {
        return clean_error_for_model(tool, "Missing required fields: chapter_name, scene_number, insert_after, content");
    }
    if (!context.working_dir) return clean_error_for_model(tool, "No working directory available");

    auto located = locate_scene(connection, chapter_name, scene_number, context.book_id);
    if (auto* failure = std::get_if<std::string>(&located)) return clean_error_for_model(tool, *failure);
    const SceneTarget& target = std::get<SceneTarget>(located);

    std::string html;
    try {
        html = workspace::read_manuscript(*context.working_dir, target.scene.manuscript_path);
    } catch (const std::exception&) {
        // A manuscript that cannot be read is handled like an empty one, and both end in the error
        // below.
        html.clear();
    }
    if (html.empty()) return clean_error_for_model(tool, "Scene has no existing content to insert into");

    // The position is a byte offset just past the closing tag of a block, not the end of the
    // anchor itself. In "<p>One.</p><p>Two.</p>" the anchor "One." ends at byte 7, the "</p>"
    // found there ends at 11, and 11 is the answer. It is also empty when no block closes after
    // the anchor.
    std::optional<std::size_t> position = find_anchor_position(html, anchor);
    if (!position) {
        return clean_error_for_model(tool,
                                     fmt::format("Could not find anchor text in scene. Tried: \"{}...\"", anchor_quote(anchor)));
    }
    // The new HTML goes between two blocks, so no paragraph is split. An offset equal to the
    // length is valid too: the second substr is then empty and the content lands at the end.
    std::string updated = html.substr(0, *position) + scene_html(arguments, content) + html.substr(*position);
    try {
        workspace::write_manuscript_file(connection, *context.working_dir, target.scene.manuscript_path, updated);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Failed to write: {}", plain_text(error)));
    }
    ignoring_errors([&] { workspace::update_scene_status_row(connection, target.scene.id, std::string(kAiUpdated)); });
    // This tool takes no synopsis argument, so the stored one is flagged as stale after each
    // insertion.
    ignoring_errors([&] { workspace::set_synopsis_stale_row(connection, target.scene.id, true); });

    return prose_success(tool,
                         fmt::format("Inserted {} characters into scene {} of '{}' (marked as ai_updated)",
                                     content.size(), scene_number, target.chapter.name),
                         target.scene, existing_scene_data(target, scene_number));
}

}  // namespace pagora::tools

// The prose tools: a new scene with its prose, a whole rewrite, and an insertion after an anchor.
#include "tools/prose_tools.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "bible/entity_operations.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "text/utf8_text.h"
#include "tools/chapter_resolution.h"
#include "tools/manuscript_tools.h"
#include "tools/scene_html_from_markdown.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_rows.h"
#include "workspace/scene_files.h"
#include "workspace/structure_queries.h"
#include "workspace/word_count.h"

using pagora::base::best_effort;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

std::optional<std::string> original_content(const JsonValue& arguments) {
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find("_original_content");
    if (found == arguments.end()) return std::nullopt;
    return json_string_text(*found);
}

/// The JSON strings of a list argument; other elements and other kinds are skipped.
std::vector<std::string> name_list(const JsonValue& arguments, std::string_view key) {
    std::vector<std::string> out;
    if (!arguments.is_object()) return out;
    auto found = arguments.find(std::string(key));
    if (found == arguments.end() || !found->is_array()) return out;
    for (const JsonValue& element : *found) {
        if (auto text = json_string_text(element)) out.push_back(*text);
    }
    return out;
}

/// The ids the names find, each once, in the order of first appearance; misses and errors skipped.
template <class Lookup>
std::vector<std::string> resolve_names(const std::vector<std::string>& names, Lookup&& lookup) {
    std::vector<std::string> ids;
    for (const std::string& name : names) {
        std::optional<std::string> id;
        best_effort("look up a linked record", [&] {
            id = lookup(name);
        });
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    }
    return ids;
}

template <class Lookup>
std::optional<std::string> resolve_name(const std::string& name, Lookup&& lookup) {
    if (name.empty()) return std::nullopt;
    try {
        return lookup(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string id_array(const std::vector<std::string>& ids) { return nlohmann::json(ids).dump(); }

}  // namespace

std::string scene_html(const JsonValue& arguments, std::string_view content) {
    return markdown_to_scene_html(content, original_content(arguments));
}

std::string plain_text(const AppError& error) {
    bool wrapped = error.kind() == AppError::Kind::invalid || error.kind() == AppError::Kind::io;
    return wrapped ? error.detail() : error.message();
}

std::optional<std::string> locked_chapter(SQLite::Database& connection, const std::string& chapter_id) {
    try {
        workspace::ensure_chapter_book_editable(connection, chapter_id);
    } catch (const AppError& error) {
        return error.message();
    }
    return std::nullopt;
}

ToolResult prose_success(std::string_view tool, std::string message, const Scene& scene, json::Json data) {
    return ToolResult{std::string(tool), true, std::move(message), std::string("scene"), scene.id, std::nullopt,
                      std::move(data)};
}

ToolResult write_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "write_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::string content = string_arg(arguments, "content");
    std::string synopsis = string_arg(arguments, "synopsis");
    if (content.empty()) return clean_error_for_model(tool, "Missing required field: content");
    if (!context.working_dir) return clean_error_for_model(tool, "No working directory available");

    std::vector<Chapter> chapters;
    try {
        chapters = workspace::list_chapters(connection);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Database error: {}", error.message()));
    }
    std::optional<Chapter> chapter;
    if (!chapter_name.empty()) {
        chapter = resolve_chapter(chapters, chapter_name, context.book_id);
    } else if (context.chapter_id) {
        auto current = std::find_if(chapters.begin(), chapters.end(),
                                    [&](const Chapter& each) { return each.id == *context.chapter_id; });
        if (current != chapters.end()) chapter = *current;
    }
    if (!chapter) {
        return clean_error_for_model(tool, "Could not determine which chapter to add the scene to. Specify a chapter_name.");
    }
    if (auto locked = locked_chapter(connection, chapter->id)) return clean_error_for_model(tool, *locked);

    Scene scene;
    try {
        scene = workspace::insert_scene_row(connection, chapter->id);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Failed to create scene: {}", plain_text(error)));
    }
    if (!synopsis.empty()) {
        ignoring_errors([&] {
            db::execute(connection,
                        "UPDATE scenes SET synopsis = ?2, synopsis_stale = 0, "
                        "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                        scene.id, synopsis);
        });
    }

    std::vector<std::string> character_ids = resolve_names(name_list(arguments, "characters"), [&](const std::string& name) {
        auto found = select_character_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    std::vector<std::string> item_ids = resolve_names(name_list(arguments, "items"), [&](const std::string& name) {
        auto found = select_item_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    auto location_id = resolve_name(string_arg(arguments, "location"), [&](const std::string& name) {
        auto found = select_location_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    auto pov_id = resolve_name(string_arg(arguments, "pov_character"), [&](const std::string& name) {
        auto found = select_character_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    auto event_id = resolve_name(string_arg(arguments, "event"), [&](const std::string& name) {
        auto found = select_event_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    if (pov_id && std::find(character_ids.begin(), character_ids.end(), *pov_id) == character_ids.end()) {
        character_ids.push_back(*pov_id);
    }
    std::string scene_type = "none";
    if (arguments.is_object()) {
        auto found = arguments.find("scene_type");
        if (found != arguments.end() && found->is_string()) scene_type = found->get<std::string>();
    }
    ignoring_errors([&] {
        workspace::update_scene_row(connection, scene.id,
                                    workspace::SceneFields{synopsis, "", pov_id, location_id, event_id, "during",
                                                           scene_type, id_array(character_ids), id_array(item_ids),
                                                           "[]"});
    });

    try {
        workspace::write_manuscript_file(connection, *context.working_dir, scene.manuscript_path,
                                         scene_html(arguments, content));
    } catch (const AppError& error) {
        return clean_error_for_model(tool,
                                     fmt::format("Created scene in DB but failed to write content: {}", plain_text(error)));
    }
    ignoring_errors([&] { workspace::update_scene_status_row(connection, scene.id, std::string(kAiUpdated)); });

    json::Json data = json::Json::object();
    data["chapter_name"] = chapter->name;
    data["manuscript_path"] = scene.manuscript_path;
    data["status"] = kAiUpdated;
    return prose_success(tool,
                         fmt::format("Created new scene in '{}' with {} characters of prose (marked as ai_updated)",
                                     chapter->name, content.size()),
                         scene, std::move(data));
}

}  // namespace pagora::tools

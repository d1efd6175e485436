// The write tool that links story records to a scene: its characters, items, location, POV and event.
#include "tools/structure_knowledge_tools.h"

#include "base/best_effort.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "json/nlohmann_json.h"
#include "text/utf8_text.h"
#include "tools/chapter_resolution.h"
#include "tools/tool_arguments.h"
#include "workspace/manuscript_rows.h"
#include "workspace/structure_queries.h"

using pagora::base::best_effort;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

namespace texts {
// The texts with {} are format strings that fmt::format checks at compile time, so they must stay
// constexpr and keep as many {} as each call passes arguments.
constexpr std::string_view chapter_not_found = "Chapter '{}' not found";
constexpr std::string_view missing_scene = "Missing required fields: chapter_name, scene_number";
constexpr std::string_view nothing_to_link =
    "No valid entities to link. Provide at least one of: characters, items, location, pov_character, event.";
// The first {} takes the joined labels: with Ann and Mill found for scene 2 of Arrival it reads
// "Linked character 'Ann', location 'Mill' to scene 2 in 'Arrival'".
constexpr std::string_view linked = "Linked {} to scene {} in '{}'";
constexpr std::string_view character_label = "character '{}'";
constexpr std::string_view item_label = "item '{}'";
constexpr std::string_view location_label = "location '{}'";
constexpr std::string_view pov_label = "POV '{}'";
constexpr std::string_view event_label = "event '{}'";
}  // namespace texts

/// A stored JSON list of ids; text that is not a list of texts reads as the empty list.
std::vector<std::string> stored_ids(const std::string& stored) {
    std::vector<std::string> ids;
    JsonValue parsed = json::parse_sorted_or_discarded(stored);
    // Unparsable text gives a value that is not an array, so it ends here too. In a list, only the
    // elements that are not texts drop out: ["a", 5, "b"] gives a and b.
    if (!parsed.is_array()) return ids;
    for (const JsonValue& element : parsed) {
        if (auto id = json_string_text(element)) ids.push_back(*id);
    }
    return ids;
}

std::string ids_text(const std::vector<std::string>& ids) { return JsonValue(ids).dump(); }

// Appends at the end and keeps the order, so ids already stored on the scene stay in front; a
// repeated id changes nothing.
void add_once(std::vector<std::string>& ids, const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

/// The names of a JSON list argument; elements that are not texts are skipped.
std::vector<std::string> name_list(const JsonValue& arguments, std::string_view key) {
    std::vector<std::string> names;
    if (!arguments.is_object()) return names;
    auto found = arguments.find(key);
    // A lone text is not taken as a list of one: "characters": "Ann" gives no names, as does an
    // absent key.
    if (found == arguments.end() || !found->is_array()) return names;
    for (const JsonValue& element : *found) {
        if (auto name = json_string_text(element)) names.push_back(*name);
    }
    return names;
}

}  // namespace

// Finds the scene by chapter name and number, looks each given name up, gathers the results in
// memory and writes them in one update_scene_row call. The lists grow, while the location, POV and
// event are replaced; a name that is not found is passed over, and the reply lists the ones that
// were linked.
ToolResult link_entities_to_scene(SQLite::Database& connection, const JsonValue& arguments,
                                  const ToolContext& context) {
    constexpr std::string_view tool = "link_entities_to_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t number = integer_arg(arguments, "scene_number");
    if (chapter_name.empty() || number < 1) return clean_error_for_model(tool, texts::missing_scene);
    std::vector<workspace::Chapter> chapters;
    // A failed read leaves the list empty, so it shows up as a chapter that is not found rather
    // than as a database error.
    best_effort("read the chapters", [&] {
        chapters = workspace::list_chapters(connection);
    });
    auto chapter = resolve_chapter(chapters, chapter_name, context.book_id);
    if (!chapter) return clean_error_for_model(tool, fmt::format(texts::chapter_not_found, chapter_name));
    std::vector<workspace::Scene> scenes;
    best_effort("read the scenes", [&] {
        scenes = workspace::list_scenes(connection);
    });
    auto picked = scene_by_number(*chapter, scenes, number);
    if (auto* failure = std::get_if<std::string>(&picked)) return clean_error_for_model(tool, *failure);
    // Refers into picked, which therefore has to live until the reply is built from scene.id.
    const workspace::Scene& scene = std::get<workspace::Scene>(picked);

    std::vector<std::string> character_ids = stored_ids(scene.character_ids);
    std::vector<std::string> item_ids = stored_ids(scene.item_ids);
    // Starts from the scene's present values, so a field the call does not name goes back as it
    // was. The values go in by position, so their order must follow SceneFields; the two id lists
    // are left empty until the names are looked up.
    workspace::SceneFields fields{scene.synopsis,      scene.outline_notes, scene.pov_character_id,
                                  scene.location_id,   scene.event_id,      scene.event_position,
                                  scene.scene_type,    {},                  {},
                                  scene.tags};
    std::vector<std::string> labels;
    for (const std::string& name : name_list(arguments, "characters")) {
        if (auto found = lookup_or_nothing([&] { return select_character_by_name(connection, name); })) {
            add_once(character_ids, found->id);
            labels.push_back(fmt::format(texts::character_label, name));
        }
    }
    for (const std::string& name : name_list(arguments, "items")) {
        if (auto found = lookup_or_nothing([&] { return select_item_by_name(connection, name); })) {
            add_once(item_ids, found->id);
            labels.push_back(fmt::format(texts::item_label, name));
        }
    }
    if (std::string name = string_arg(arguments, "location"); !name.empty()) {
        if (auto found = lookup_or_nothing([&] { return select_location_by_name(connection, name); })) {
            fields.location_id = found->id;
            labels.push_back(fmt::format(texts::location_label, name));
        }
    }
    if (std::string name = string_arg(arguments, "pov_character"); !name.empty()) {
        if (auto found = lookup_or_nothing([&] { return select_character_by_name(connection, name); })) {
            fields.pov_character_id = found->id;
            // The POV character also joins the scene's characters, once, even when the characters
            // argument leaves the name out.
            add_once(character_ids, found->id);
            labels.push_back(fmt::format(texts::pov_label, name));
        }
    }
    if (std::string name = string_arg(arguments, "event"); !name.empty()) {
        if (auto found = lookup_or_nothing([&] { return select_event_by_name(connection, name); })) {
            fields.event_id = found->id;
            labels.push_back(fmt::format(texts::event_label, name));
        }
    }
    // Counts labels, not changed ids: relinking a character already on the scene still succeeds,
    // while a call whose names all fail to match stops here before anything is written.
    if (labels.empty()) return clean_error_for_model(tool, texts::nothing_to_link);
    fields.character_ids = ids_text(character_ids);
    fields.item_ids = ids_text(item_ids);
    try {
        workspace::update_scene_row(connection, scene.id, fields);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    std::string joined;
    for (const std::string& label : labels) {
        if (!joined.empty()) joined += ", ";
        joined += label;
    }
    return tool_success(tool, fmt::format(texts::linked, joined, number, chapter->name), "scene", scene.id,
                        std::nullopt);
}

}  // namespace pagora::tools

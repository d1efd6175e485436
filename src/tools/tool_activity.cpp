#include "tools/tool_activity.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "providers/friendly_errors.h"
#include "text/utf8_text.h"

namespace pagora::tools {
namespace {

const JsonValue* member(const JsonValue& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

/// Any JSON string, the empty one included; otherwise the fallback.
std::string text(const JsonValue& arguments, std::string_view key, std::string_view fallback) {
    const JsonValue* value = member(arguments, key);
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

/// The decimal form of an integer member, or nothing when it is not a JSON integer.
std::optional<std::string> integer_text(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = member(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    return std::nullopt;
}

std::string scene_number(const JsonValue& arguments) {
    return integer_text(arguments, "scene_number").value_or("0");
}

std::size_t count(const JsonValue& arguments, std::string_view key) {
    const JsonValue* value = member(arguments, key);
    return value && value->is_array() ? value->size() : 0;
}

std::string read_manuscript_label(const JsonValue& arguments) {
    std::string chapter = text(arguments, "chapter_name", "manuscript");
    if (std::all_of(chapter.begin(), chapter.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        chapter = "Chapter " + chapter;
    }
    std::optional<std::string> scene = integer_text(arguments, "scene_number");
    if (!scene) return fmt::format("Reading {}", chapter);
    const JsonValue* offset = member(arguments, "offset");
    bool forward = offset && offset->is_number_integer() &&
                   (offset->is_number_unsigned() ? offset->get<std::uint64_t>() > 0 : offset->get<std::int64_t>() > 0);
    if (forward) {
        return fmt::format("Reading {} scene {} (continuing from offset {})", chapter, *scene,
                           *integer_text(arguments, "offset"));
    }
    return fmt::format("Reading {} scene {}", chapter, *scene);
}

std::string pair_label(std::string_view verb, const JsonValue& arguments) {
    return fmt::format("{} {} ↔ {}", verb, text(arguments, "character_a", "?"), text(arguments, "character_b", "?"));
}

}  // namespace

std::string describe_tool_activity(std::string_view tool, const JsonValue& arguments) {
    auto named = [&](std::string_view kind, std::string_view fallback) {
        bool creating = tool.starts_with("create_");
        return fmt::format("{} {} \"{}\"", creating ? "Creating" : "Updating", kind, text(arguments, "name", fallback));
    };
    auto in_chapter = [&](std::string_view pattern) {
        return fmt::format(fmt::runtime(pattern), scene_number(arguments), text(arguments, "chapter_name", "chapter"));
    };
    if (tool == "read_entity") {
        return fmt::format("Reading {} \"{}\"", text(arguments, "entity_type", "entity"), text(arguments, "name", "entity"));
    }
    if (tool == "list_entities") {
        std::string type = text(arguments, "entity_type", "");
        std::string_view plural = type == "item" ? "items" : type == "location" ? "locations"
                                                        : type == "character" ? "characters" : "entities";
        return fmt::format("Listing all {}", plural);
    }
    if (tool == "read_outline") return "Reading project outline";
    if (tool == "read_story_bible") {
        std::string scope = text(arguments, "scope", "");
        if (scope == "items") return "Reading items and clues";
        if (scope == "timeline") return "Reading story timeline";
        if (scope == "knowledge") return "Reading character knowledge";
        if (scope == "characters") return "Reading character profiles";
        return "Reading story bible";
    }
    if (tool == "read_manuscript") return read_manuscript_label(arguments);
    if (tool == "read_world_building") {
        if (const JsonValue* name = member(arguments, "name"); name && name->is_string()) {
            return fmt::format("Reading world entry \"{}\"", name->get<std::string>());
        }
        if (const JsonValue* category = member(arguments, "category"); category && category->is_string()) {
            return fmt::format("Reading {} world building", category->get<std::string>());
        }
        return "Reading world building";
    }
    if (tool == "search_manuscript") {
        const JsonValue* query = member(arguments, "query");
        std::string shown = query && query->is_string() ? std::string(clip_to_bytes(query->get<std::string>(), 40)) : "...";
        return fmt::format("Searching manuscript for \"{}\"", shown);
    }
    if (tool == "write_scene") return fmt::format("Writing new scene in {}", text(arguments, "chapter_name", "chapter"));
    if (tool == "insert_into_scene") return in_chapter("Inserting into scene {} in {}");
    if (tool == "replace_scene_content") return in_chapter("Replacing scene {} in {}");
    if (tool == "delete_scene") return in_chapter("Deleting scene {} from \"{}\"");
    if (tool == "reorder_scene") return in_chapter("Moving scene {} in \"{}\"");
    if (tool == "link_entities_to_scene") return in_chapter("Linking entities to scene {} in \"{}\"");
    if (tool == "create_item" || tool == "update_item") return named("item", "item");
    if (tool == "create_location" || tool == "update_location") return named("location", "location");
    if (tool == "create_character" || tool == "update_character") return named("character", "character");
    if (tool == "create_world_entry" || tool == "update_world_entry") return named("world entry", "entry");
    if (tool == "create_timeline_event" || tool == "update_timeline_event") return named("timeline event", "event");
    if (tool == "patch_entity") {
        return fmt::format("Patching {} \"{}\"", text(arguments, "field", "field"), text(arguments, "name", "entity"));
    }
    if (tool == "create_relationship") {
        const JsonValue* both = member(arguments, "bidirectional");
        bool one_way = both && both->is_boolean() && !both->get<bool>();
        return fmt::format("Creating relationship {} {} {}", text(arguments, "character_a", "?"), one_way ? "→" : "↔",
                           text(arguments, "character_b", "?"));
    }
    if (tool == "update_relationship") return pair_label("Updating relationship", arguments);
    if (tool == "delete_relationship") return pair_label("Deleting relationship", arguments);
    if (tool == "add_relationship_phase") return pair_label("Adding relationship phase", arguments);
    if (tool == "add_knowledge_entry") {
        return fmt::format("Adding knowledge for \"{}\" at \"{}\"", text(arguments, "entity_name", "entity"),
                           text(arguments, "event_name", "event"));
    }
    if (tool == "manage_outline") {
        std::size_t operations = count(arguments, "operations");
        if (operations == 0) return "Updating outline...";
        return fmt::format("Building outline ({} operation{})", operations, operations == 1 ? "" : "s");
    }
    if (tool == "manage_memories") {
        std::size_t changes = count(arguments, "actions");
        return fmt::format("Updating project memories ({} change{})", changes, changes == 1 ? "" : "s");
    }
    return fmt::format("Using tool: {}", tool);
}

}  // namespace pagora::tools

// The location and item tools, and the targeted edit of one field of a character, location or item.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Describes five tools to the model as constant data: each row has a tool name, the lines of its
// description and its arguments. An argument gives its name, type, whether it is required, the
// values it may take and a text for the model. No tool runs here; the function only hands out a
// view of the table. The argument names are a contract with the code that reads them, so renaming
// "parent_location" here alone would leave the location tools looking for a key the model no
// longer sends. Links to other records are given by name, not by id.
std::span<const ToolRow> location_item_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Adjacent string literals join into one element and only a comma starts the next, so a
    // dropped comma silently merges two description lines. Joined pieces need their own space:
    // "short phrases, " followed by "and concise" reads correctly only because of the blank at the
    // end of the first. The ten item_type values appear in both create_item and update_item and
    // must be changed together. Empty braces in the fourth place mean that no fixed values are
    // listed, as for location_type, where the suggestions stand only in the text. Aliases are
    // declared as a string holding a JSON array, not as an array type.
    static const ToolRow rows[] = {
        {"create_location",
         {"Create a new location in the project.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points, short phrases, "
          "and concise descriptions. Each field should be under 200 words.",
          "",
          "For complex locations (e.g. a house with many rooms, a ship with multiple decks): create one parent "
          "location with a brief overview and key features, then create SEPARATE child locations for "
          "significant rooms/areas using parent_location. This keeps each entry scannable and avoids bloated "
          "descriptions."},
         {
             {"name", string, required, {}, "The location's name"},
             {"aliases", string, optional, {},
              "JSON array of alternative names, e.g. [\"Room 214\", \"The corner suite\"]"},
             {"parent_location", string, optional, {},
              "Name of the parent location (e.g. 'The Grand Hotel'). Use this to create sub-locations."},
             {"description", string, optional, {},
              "Brief structured description — what it is, key features as bullet points. Under 200 words."},
             {"location_type", string, optional, {}, "Type: city, building, room, landscape, realm, vehicle, etc."},
             {"mood", string, optional, {}, "Atmosphere — bullet points of mood, feeling, tone"},
             {"sensory", string, optional, {}, "Sensory details — bullet points: sights, sounds, smells, textures"},
             {"history", string, optional, {}, "History and significance — key facts as bullet points"},
         }},
        {"create_item",
         {"Create a new item in the project — a plot device, clue, weapon, or significant object. Set "
          "requires_resolution to true if this item represents a plot thread that needs to be closed later (e.g. "
          "a clue that must be investigated, a weapon that must be found, a key that must be used).",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "statements. Each field should be under 150 words."},
         {
             {"name", string, required, {}, "The item's name"},
             {"description", string, optional, {}, "What it is — brief, factual, 1-3 sentences"},
             {"item_type", string, optional,
              {"clue", "weapon", "document", "key", "artifact", "red_herring", "mcguffin", "evidence", "token",
               "other"},
              "Type of item"},
             {"provenance", string, optional, {}, "Origin and history — bullet points"},
             {"significance", string, optional, {}, "Why it matters to the story — bullet points"},
             {"requires_resolution", boolean, optional, {},
              "Whether this item is a plot device that needs to be resolved/consumed later in the story. Default "
              "false."},
         }},
        {"update_location",
         {"Update one or more fields on an existing location. Only include fields you want to change. Use "
          "new_name to rename a location.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "factual statements. Each field should be under 200 words. If you are updating a field, write the "
          "COMPLETE new value for that field (it replaces the old value). For small targeted edits, prefer "
          "patch_entity instead.",
          "",
          "If the location has grown very complex, consider creating child locations instead of stuffing "
          "everything into one entry."},
         {
             {"name", string, required, {}, "Location's current name (used to find it — required)"},
             {"new_name", string, optional, {}, "New name for the location (only if renaming)"},
             {"aliases", string, optional, {}, "JSON array of alternative names, e.g. [\"Room 214\"]"},
             {"parent_location", string, optional, {}, "Name of the parent location"},
             {"location_type", string, optional, {}, "New type"},
             {"description", string, optional, {}, "New description — bullet points, under 200 words"},
             {"mood", string, optional, {}, "New mood/atmosphere — bullet points"},
             {"sensory", string, optional, {}, "New sensory details — bullet points"},
             {"history", string, optional, {}, "New history — key facts as bullet points"},
         }},
        {"update_item",
         {"Update one or more fields on an existing item. Only include fields you want to change. Use new_name "
          "to rename an item.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "statements. Each field should be under 150 words. For small targeted edits, prefer patch_entity "
          "instead."},
         {
             {"name", string, required, {}, "Item's current name (used to find it — required)"},
             {"new_name", string, optional, {}, "New name for the item (only if renaming)"},
             {"item_type", string, optional,
              {"clue", "weapon", "document", "key", "artifact", "red_herring", "mcguffin", "evidence", "token",
               "other"},
              "New type"},
             {"description", string, optional, {}, "New description — brief, factual"},
             {"provenance", string, optional, {}, "New origin/history — bullet points"},
             {"significance", string, optional, {}, "New significance — bullet points"},
             {"requires_resolution", boolean, optional, {},
              "Whether this item needs to be resolved later in the story"},
         }},
        {"patch_entity",
         {"Make a targeted edit to a single field on an existing entity WITHOUT rewriting the entire field. Use "
          "this instead of update_character/update_location/update_item when you only need to add, remove, or "
          "modify a specific part of a field (e.g. add a bullet point to backstory, remove an outdated detail "
          "from description, correct a name in arc_notes). This is much more efficient than replacing an entire "
          "field value."},
         {
             {"entity_type", string, required, {"character", "location", "item"}, "Type of entity to patch"},
             {"name", string, required, {}, "Name of the entity to patch"},
             {"field", string, required, {},
              "Which field to patch (e.g. description, backstory, personality, mood, sensory, history, etc.)"},
             {"action", string, required, {"append", "prepend", "replace_section", "remove_section"},
              "How to apply the patch: append adds to end, prepend adds to start, replace_section finds and "
              "replaces matching text, remove_section finds and removes matching text"},
             {"content", string, required, {},
              "The content to add (for append/prepend) or the NEW text (for replace_section)"},
             {"find", string, optional, {},
              "Text to find in the field (required for replace_section and remove_section). Matches the first "
              "occurrence."},
         }},
    };
    // The span only points at the rows, so the array has to be static; a plain local would be gone
    // once the function returned. Its length comes from the array type, so a new row needs no
    // count to be updated. In patch_entity, "find" is marked optional because append and prepend
    // do not use it; that replace_section and remove_section need it is said only in its text, as
    // a row cannot make one argument depend on another. In the update rows just "name" is
    // required, since it finds the record, and a rename goes through "new_name".
    return rows;
}

}  // namespace pagora::tools

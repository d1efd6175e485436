// The timeline event, knowledge entry and world entry tools.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Returns a view, not a copy: the rows and the argument lists inside them live as long as the
// static array. Dropping `static` would leave the span pointing at a destroyed local.
std::span<const ToolRow> timeline_world_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // In a schema built by argument_schema, entity_type is the one argument here that gets an
    // "enum", with the values character, location and item. The categories named under
    // create_world_entry are only examples: its allowed list is empty, so any text fits. An update
    // tool requires the name that finds the record and leaves optional what may stay unchanged;
    // update_world_entry still requires content, because the new text replaces the old one whole.
    // The texts hold non-ASCII dashes, so the source must stay UTF-8: dumping invalid UTF-8 to
    // JSON throws.
    static const ToolRow rows[] = {
        {"create_timeline_event",
         {"Create a new event on an existing timeline. Events represent key story moments and can be linked to "
          "scenes and knowledge entries."},
         {
             {"timeline_name", string, required, {}, "Name of the timeline to add the event to (case-insensitive)"},
             {"name", string, required, {}, "Name of the event"},
             {"description", string, optional, {}, "Description of what happens"},
             {"position", integer, optional, {}, "Position to insert at (1-based). Omit to append at the end."},
         }},
        {"update_timeline_event",
         {"Update an existing timeline event's name or description."},
         {
             {"name", string, required, {}, "Current event name (used to find it — required)"},
             {"new_name", string, optional, {}, "New name for the event"},
             {"description", string, optional, {}, "New description"},
         }},
        {"add_knowledge_entry",
         {"Record what a character, location, or item knows or reveals at a specific story event. Use this to "
          "track information flow — e.g. 'Gerald learns about the sale' at event 'Lady Hargrove Arrives'."},
         {
             {"entity_type", string, required, {"character", "location", "item"}, "Type of entity"},
             {"entity_name", string, required, {}, "Name of the character, location, or item (case-insensitive)"},
             {"event_name", string, required, {},
              "Name of the timeline event this knowledge is tied to (case-insensitive)"},
             {"content", string, required, {}, "What the entity knows, reveals, or experiences at this event"},
         }},
        {"create_world_entry",
         {"Create a new world-building entry. World entries are reference material for the story's setting — "
          "magic systems, cultural norms, technology, geography, factions, etc. Content should be structured "
          "reference notes (bullet points, short sections), not prose."},
         {
             {"name", string, required, {},
              "Name of the world entry (e.g. 'Construct Forms', 'The Sacrifice', 'Transit System')"},
             {"category", string, required, {},
              "Category for grouping (e.g. 'culture', 'technology', 'geography', 'magic', 'politics', "
              "'history')"},
             {"content", string, required, {},
              "The entry content in markdown. Use headers, bullet points, and short paragraphs. Keep it concise "
              "and factual — this is reference material, not prose."},
         }},
        {"update_world_entry",
         {"Update an existing world-building entry's content. Use read_world_building first to check the "
          "current content before updating."},
         {
             {"name", string, required, {}, "Name of the world entry to update (case-insensitive match)"},
             {"content", string, required, {}, "The new content in markdown (replaces existing content entirely)"},
             {"category", string, optional, {}, "New category (optional — only set if changing category)"},
         }},
    };
    // Converts the array to a span with its length, here five rows; argument order within each row
    // is kept, and nothing is sorted at this point.
    return rows;
}

}  // namespace pagora::tools

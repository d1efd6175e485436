// The read tools: entities, manuscript prose, semantic search, outline, world building, story bible.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Hands out the read tools as plain data: the name a call uses, the description the model reads,
// and the arguments the tool takes. The two using enum declarations let the rows write string,
// integer, required and optional bare, so `string` here is an ArgumentType and not std::string,
// and the names stay confined to this function. A new enumerator that appears in both enums would
// make its bare use in a row ambiguous.
std::span<const ToolRow> read_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Each argument gives its name, type, presence, fixed choices and description in that order,
    // with {} where a row names no choices. The descriptions also state behaviour that the bodies
    // in read_tools.cpp have to keep: 'book:1' is the first book, scene 1 the first scene, a
    // left-out offset means 0, and a name beats a category when both come. Change such a rule in
    // the text and in the code together, or the model will call the tool on a wrong assumption.
    static const ToolRow rows[] = {
        {"read_entity",
         {"Read details about a character, location, or item in the project. Specify which fields you need to "
          "keep the response focused and save tokens."},
         {
             {"name", string, required, {}, "Entity name (case-insensitive)"},
             {"entity_type", string, required, {"character", "location", "item"}, "Type of entity to look up"},
             {"fields", string_list, optional, {},
              "Optional — specific fields to return. If omitted, returns all non-empty fields. Character fields: "
              "role, description, appearance, personality, speaking_style, backstory, goals (motivations & "
              "beliefs), strengths, weaknesses, arc_notes, relationships. Location fields: location_type, "
              "description, mood, sensory, history. Item fields: item_type, description, provenance, "
              "significance, requires_resolution."},
         }},
        {"read_manuscript",
         {"Read the prose content of a specific scene or all scenes in a chapter. Use when you need the actual "
          "written text. Long content may be truncated — if so, the response will tell you how to use the "
          "offset parameter to continue reading from where it left off."},
         {
             {"chapter_name", string, required, {},
              "Chapter name or number (e.g. 'Chapter 1', '1', 'The Garden')"},
             {"scene_number", integer, optional, {},
              "Scene number within the chapter (1-based). Omit to get all scenes."},
             {"offset", integer, optional, {},
              "Character offset to start reading from (default 0). Use when a previous read was truncated to "
              "continue from where it left off."},
         }},
        {"search_manuscript",
         {"Semantic search across the manuscript for relevant passages. Returns the most relevant chunks. Use "
          "when looking for specific content, themes, or events."},
         {
             {"query", string, required, {}, "What to search for — a concept, event, theme, or passage"},
         }},
        {"read_outline",
         {"Read the full structural outline with detailed chapter synopses and scene-level breakdowns. The "
          "system prompt only contains a compact overview (chapter titles + one-line summaries). Use this tool "
          "when you need full synopses for structural analysis, pacing review, or narrative arc understanding. "
          "Supports scoping to a specific book with 'book:N'."},
         {
             {"scope", string, optional, {},
              "Optional: 'book:N' for a specific book (e.g. 'book:1'), or omit for the full outline"},
         }},
        {"read_world_building",
         {"Read world-building entries. Fetch by category (e.g. 'magic', 'religion', 'culture') to get all "
          "entries in that category, or by name to get a specific entry. The WORLD BUILDING INDEX in the system "
          "prompt lists available categories and entry names."},
         {
             {"category", string, optional, {},
              "Category to fetch all entries for (e.g. 'magic', 'religion', 'politics', 'culture', 'history', "
              "'geography', 'language', 'economy', 'technology', 'general')"},
             {"name", string, optional, {},
              "Specific entry name to look up (case-insensitive). Takes priority over category if both provided."},
         }},
        {"read_story_bible",
         {"Read the project's story bible — a structural overview of characters (with relationships and scene "
          "appearances), items (with scene placement and resolution status), timelines (events linked to "
          "scenes), and knowledge entries (what each character knows at each story event). Use this when you "
          "need to understand the structural bones of the story rather than the prose itself — especially for "
          "questions about what characters know, how items and events connect, or the overall narrative logic. "
          "Use the scope parameter to request only the section you need."},
         {
             {"scope", string, optional, {"full", "characters", "items", "timeline", "knowledge"},
              "Which section to return. 'full' returns everything (default). 'characters' = profiles, "
              "relationships, scene appearances. 'items' = items with placement and status. 'timeline' = events "
              "in order with scene links. 'knowledge' = what each character/item knows at each story event."},
             {"character_name", string, optional, {},
              "Optional — filter the knowledge section to a specific character (case-insensitive, partial "
              "match). Only affects the knowledge section."},
         }},
    };
    // The span only points at the rows and owns nothing. That works because `rows` is a
    // function-local static: it is built once, concurrent first calls wait for it, and it stays in
    // place until the program ends. Were it an ordinary local, the span would dangle as soon as
    // the function returned. Its length follows the initialiser, so adding or removing a row needs
    // no count to be changed elsewhere.
    return rows;
}

}  // namespace pagora::tools

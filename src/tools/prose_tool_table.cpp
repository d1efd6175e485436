// The prose tools: a new scene with its prose, a whole rewrite, and an insertion after an anchor.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Gives read access to the definitions of the prose tools. A row holds the tool's name, the
// description written for the model, and its arguments, each with a type, whether it is required,
// a list of permitted values and a hint. No handler, label or rank is named in these rows. The two
// using lines make string, optional and the like mean enumerators here, not the standard types.
std::span<const ToolRow> prose_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // The argument names are the keys the tools look up in a call, such as "insert_after" or
    // "scene_number", so renaming one here means renaming it in the tool as well. Empty braces in
    // the fourth place mean that no permitted values are listed; scene_type is the one argument
    // that lists them. Being static, the table is built on the first call and then stays in place.
    static const ToolRow rows[] = {
        {"write_scene",
         {"Create a new scene with prose content in a chapter. The content will be shown to the user for review "
          "before being saved. Use this when the user asks you to write a scene, develop a conversation into a "
          "scene, or create new manuscript content. You can optionally link characters, items, a location, and a "
          "POV character to the scene."},
         {
             {"chapter_name", string, required, {},
              "Chapter name or number (e.g. 'Chapter 8', '8', 'The Discovery')"},
             {"synopsis", string, optional, {}, "A brief synopsis for the scene"},
             {"content", string, required, {},
              "The full prose content in markdown format. Use paragraphs, dialogue, and standard markdown "
              "formatting."},
             {"position", integer, optional, {},
              "Position to insert the scene (1-based). Omit to append at the end."},
             {"characters", string_list, optional, {}, "Character names present in this scene"},
             {"items", string_list, optional, {}, "Item names featured in this scene"},
             {"location", string, optional, {}, "Location name where the scene takes place"},
             {"pov_character", string, optional, {}, "POV character name for this scene"},
             {"event", string, optional, {}, "Timeline event name to link to this scene (case-insensitive)"},
             {"scene_type", string, optional,
              {"action", "dialogue", "exposition", "flashback", "emotional", "interlude", "letter", "monologue",
               "revelation", "dream", "montage", "none"},
              "Scene type classification"},
         }},
        {"replace_scene_content",
         {"Replace the entire prose content of an existing scene. The new content will be shown to the user for "
          "review before being saved. Use this when the user asks you to rewrite, rework, or replace a scene. "
          "The scene will be marked as 'ai_draft' so the user can see it was AI-modified."},
         {
             {"chapter_name", string, required, {}, "Chapter name or number"},
             {"scene_number", integer, required, {}, "Scene number within the chapter (1-based)"},
             {"content", string, required, {}, "The replacement prose content in markdown format"},
             {"synopsis", string, optional, {},
              "Optional updated synopsis for the scene. Provide this when rewriting changes what happens in the "
              "scene."},
         }},
        {"insert_into_scene",
         {"Insert new prose content into an existing scene at a specific location. Provide an anchor — a short "
          "passage from the existing text — and the new content will be inserted immediately after that "
          "anchor. The result will be shown for review."},
         {
             {"chapter_name", string, required, {}, "Chapter name or number"},
             {"scene_number", integer, required, {}, "Scene number within the chapter (1-based)"},
             {"insert_after", string, required, {},
              "A short passage (1-2 sentences) from the existing scene text to insert after. Must be an exact or "
              "close match."},
             {"content", string, required, {}, "New prose content to insert (markdown format)"},
         }},
    };
    // The returned span points into the static table and copies nothing, so callers may keep it
    // but cannot change the rows through it. Its length follows from the array, currently three.
    return rows;
}

}  // namespace pagora::tools

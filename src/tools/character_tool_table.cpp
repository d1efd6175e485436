// The character tools: a new character with a full profile, and changes to an existing one.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Hands out the two tool descriptions through a table that is built once, on the first call, and
// then shared by later calls. Both rows have the same shape: the tool's name, its description as
// separate strings with an empty one between the two paragraphs, and then the arguments. An
// argument is written by position as name, type, presence, allowed values and description, so a
// value put in the wrong place changes its meaning. Empty braces stand where an argument lists no
// allowed values.
std::span<const ToolRow> character_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // `static` is needed because the function returns a span, which points at the rows without
    // owning them; a plain local array would be gone by the time the caller read it. In both rows
    // `name` is the one required argument, but it plays two parts: for create_character it is the
    // name to give, for update_character the name to search by. That is why the update has a
    // separate `new_name`. The create's `role` lists its six values, while the update's is free
    // text in this table.
    static const ToolRow rows[] = {
        {"create_character",
         {"Create a new character in the project with a full profile. Fill in as many fields as you can based "
          "on the conversation context. If the user mentions relationships with other characters (e.g. "
          "'friends with X'), also call create_relationship for each one.",
          "",
          "IMPORTANT: All fields are structured reference material, NOT prose. Use bullet points, short "
          "phrases, and concise factual statements. Each field should be under 300 words. Think structured "
          "notes, not narrative paragraphs."},
         {
             {"name", string, required, {}, "The character's name"},
             {"role", string, optional,
              {"protagonist", "antagonist", "foil", "supporting", "minor", "mentioned"},
              "Character's role in the story (use 'foil' for characters who contrast/conflict with the "
              "protagonist but aren't villains)"},
             {"description", string, optional, {},
              "Brief character overview — 2-4 sentences max. Identity, function, role in the story."},
             {"appearance", string, optional, {}, "Physical appearance — bullet points of distinguishing features"},
             {"personality", string, optional, {}, "Personality — bullet points of key traits, temperament, quirks"},
             {"speaking_style", string, optional, {},
              "How they speak — dialect, vocabulary, mannerisms. Include 2-3 example lines."},
             {"backstory", string, optional, {}, "Background — key facts and formative events as bullet points"},
             {"goals", string, optional, {},
              "Motivations & beliefs — what drives them, core desires, fears, worldview. Bullet points."},
             {"strengths", string, optional, {}, "Key strengths — bullet point list"},
             {"weaknesses", string, optional, {}, "Flaws and vulnerabilities — bullet point list"},
             {"arc_notes", string, optional, {},
              "Character arc — brief per-book trajectory. E.g. 'Book 1: discovers X → Book 2: confronts Y'"},
         }},
        {"update_character",
         {"Update one or more fields on an existing character. Only include fields you want to change. Use "
          "new_name to rename a character.",
          "",
          "IMPORTANT: All fields are structured reference notes, NOT prose. Use bullet points and concise "
          "factual statements. Each field should be under 300 words. If you are updating a field, write the "
          "COMPLETE new value for that field (it replaces the old value). For small targeted edits, prefer "
          "patch_entity instead."},
         {
             {"name", string, required, {}, "Character's current name (used to find them — required)"},
             {"new_name", string, optional, {}, "New name for the character (only if renaming)"},
             {"role", string, optional, {}, "New role"},
             {"description", string, optional, {}, "New description — 2-4 sentences max"},
             {"appearance", string, optional, {}, "New appearance — bullet points"},
             {"personality", string, optional, {}, "New personality — bullet points"},
             {"speaking_style", string, optional, {}, "New speaking style with example lines"},
             {"backstory", string, optional, {}, "New backstory — key facts as bullet points"},
             {"goals", string, optional, {}, "New motivations & beliefs — bullet points"},
             {"strengths", string, optional, {}, "New strengths — bullet point list"},
             {"weaknesses", string, optional, {}, "New weaknesses — bullet point list"},
             {"arc_notes", string, optional, {}, "New arc notes — brief per-book trajectory"},
         }},
    };
    // The array converts to a span over both rows, so a row added to the table is handed out
    // without a count to adjust here.
    return rows;
}

}  // namespace pagora::tools

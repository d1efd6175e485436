/*
 * Describes the three prose tools as rows of a table: what the model is told about each tool,
 * which arguments it takes, and which functions and settings serve it. The small functions before
 * the table turn a call's arguments into the text shown while the tool runs and the text of its
 * proposal, and one builds the key under which queued replacements meet. The rows refer to these
 * functions by pointer, so whoever reads the table can run or describe a tool without knowing its
 * name.
 */
#include "tools/prose_tools.h"

#include <fmt/format.h>

#include "text/utf8_text.h"
#include "tools/changed_books.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"

using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;

namespace pagora::tools {

namespace {

// With no chapter name the text falls back to the plain word, giving "Writing new scene in
// chapter".
std::string write_scene_label(const JsonValue& arguments) {
    return fmt::format("Writing new scene in {}", text_or(arguments, "chapter_name", "chapter"));
}
// The pattern has two slots, the scene first and the chapter second, and scene_label fills them
// from the arguments.
std::string insert_into_scene_label(const JsonValue& arguments) {
    return scene_label("Inserting into scene {} in {}", arguments);
}
std::string replace_scene_label(const JsonValue& arguments) { return scene_label("Replacing scene {} in {}", arguments); }

// The double asterisks are Markdown for bold type, so the chapter name stands out where the
// proposal is rendered.
std::string write_scene_proposal(const JsonValue& arguments) {
    return fmt::format("Write a new scene in **{}**", text_or(arguments, "chapter_name", "the chapter"));
}
// A question mark takes the place of a missing chapter name, so the sentence still reads as a
// proposal.
std::string insert_into_scene_proposal(const JsonValue& arguments) {
    return fmt::format("Insert new content into scene {} of **{}**", integer_arg(arguments, "scene_number"),
                       text_or(arguments, "chapter_name", "?"));
}
std::string replace_scene_proposal(const JsonValue& arguments) {
    return fmt::format("Replace scene {} in **{}**", integer_arg(arguments, "scene_number"),
                       text_or(arguments, "chapter_name", "?"));
}

/// Two queued replacements of one scene: the later one stands.
std::optional<std::string> replace_scene_key(const JsonValue& arguments) {
    // Lower-casing makes "Chapter 8" and "chapter 8" share a key: with scene 2 both give "chapter
    // 8:2". Without a chapter name the part before the colon is empty, as in ":2".
    std::string chapter = has_text(arguments, "chapter_name") ? to_lower_unicode(text_or(arguments, "chapter_name", ""))
                                                              : std::string();
    return fmt::format("{}:{}", chapter, integer_arg(arguments, "scene_number"));
}

}  // namespace

// Inside this function the bare words string, integer, optional and required are enumerators
// brought in by the two using lines, not the standard library types. The settings of each row are
// designated initialisers, which C++ requires in the order the members are declared, so a new
// setting must be put in its proper place.
std::span<const ToolRow> prose_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Built once, on the first call, and kept for the life of the program, which is what lets the
    // function hand out a view of it. All three rows share apply_rank 9 and the scenes part. Only
    // the replacement has a review_key, since a later rewrite supersedes an earlier one while new
    // scenes and insertions add up. Only the insertion lists its required arguments in the
    // settings as well.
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
         },
         {.kind = ToolKind::prose, .body = write_scene, .activity = write_scene_label,
          .proposal = write_scene_proposal, .apply_rank = 9, .changes = current_book, .touches = part::scenes}},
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
         },
         {.kind = ToolKind::prose, .body = replace_scene_content, .activity = replace_scene_label,
          .proposal = replace_scene_proposal, .review_key = replace_scene_key, .apply_rank = 9,
          .changes = current_book, .touches = part::scenes}},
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
         },
         {.kind = ToolKind::prose,
          .required = {.texts = {"chapter_name", "insert_after", "content"}, .integers = {"scene_number"}, .message = "Missing required fields: chapter_name, scene_number, insert_after, content"},
          .body = insert_into_scene, .activity = insert_into_scene_label, .proposal = insert_into_scene_proposal,
          .apply_rank = 9, .changes = current_book, .touches = part::scenes}},
    };
    // The span takes its length from the array type, so an added row is included without a count
    // to update. It does not own the rows.
    return rows;
}

}  // namespace pagora::tools

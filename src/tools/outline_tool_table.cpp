// The outline tool: a batch of chapter and scene operations, previewed on the board before it is committed.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Supplies the row that describes manage_outline to the model: its name, its instructions and the
// shape of its arguments. Nothing is executed here; the operations themselves are carried out by
// apply_outline_operation. The row stops after the arguments, whereas the patch_entity row goes on
// to name a body, an activity label, an offer level and the parts it touches, so those settings
// keep their defaults for this tool.
std::span<const ToolRow> outline_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // One flat object shape serves all eight actions, so only action is required and the other
    // nine fields are optional, whichever action is chosen. The table cannot say that an action
    // needs a certain field; that is told in the descriptions alone. For example, action
    // 'move_scene' with chapter_name '3', scene_number 2, target_chapter '5' and target_position 1
    // asks for the second scene of chapter 3 to become the first of chapter 5. Numbers count from
    // 1. A field or action renamed here must also be renamed in the code that reads the
    // operations, because the two meet only through these strings.
    static const ToolRow rows[] = {
        {"manage_outline",
         {"Batch tool for building and refining a book's chapter and scene outline. Send an array of operations "
          "to add, update, move, rename, reorder, or remove chapters and scenes in a single call. Changes are "
          "previewed on the workspace board for the user to accept or dismiss before being committed.",
          "",
          "This is for OUTLINING only — scene synopses should be 1-2 concise lines describing what happens, not "
          "prose. Cannot delete scenes that contain manuscript prose (word_count > 0); tell the user to handle "
          "those manually.",
          "",
          "Chapter numbering excludes the Book Pages section (front matter). Chapter 1 is the first regular "
          "chapter.",
          "",
          "EXISTING vs NEW: When restructuring, ALWAYS use update_chapter (with new_name/summary) to rename or "
          "repurpose existing chapters — even if they have prose. Only use add_chapter for genuinely new "
          "chapters that don't correspond to any existing one. Do NOT skip existing chapters or create "
          "duplicates. If an existing chapter with prose no longer fits the new structure, rename it to its new "
          "role or tell the user it needs manual deletion.",
          "",
          "CHAPTER POSITIONING: ALWAYS include position when using add_chapter so it inserts in the correct "
          "place. The position is 1-based among regular chapters (e.g. position:8 inserts as chapter 8). "
          "Without position, chapters append to the end.",
          "",
          "SCENE FLOW: When adding a chapter, the first add_scene for that chapter populates the chapter's "
          "initial scene — it does NOT create an extra scene. So a chapter with 3 scenes = add_chapter + 3 × "
          "add_scene.",
          "",
          "SCENE TYPES: Set scene_type when the scene has a clear type (action, dialogue, flashback, emotional, "
          "revelation, etc.). Omit for general narrative scenes.",
          "",
          "BATCH REFERENCING: When adding a chapter with add_chapter, you can include new_name to give it its "
          "final title directly (e.g. {action:'add_chapter', chapter_name:'Chapter 8', position:8, "
          "new_name:'The Fracture', summary:'...'}). Subsequent add_scene operations in the SAME batch can then "
          "reference it by new_name. This avoids needing a separate update_chapter call to rename.",
          "",
          "When a preview is already active on the board, calling this tool again replaces it — use this for "
          "iterative refinement when the user asks for tweaks."},
         {
             {"book_name", string, optional, {},
              "Target book name or number (e.g. 'Book 1', 'The Blackthorn Affair'). Omit to use the currently "
              "active book."},
             {"operations", object_list, required, {}, "List of outline operations to apply in order.",
              {
                  {"action", FieldType::string, required,
                   {"add_chapter", "update_chapter", "remove_chapter", "reorder_chapter", "add_scene",
                    "update_scene", "move_scene", "remove_scene"},
                   "The operation to perform"},
                  {"chapter_name", FieldType::string, optional, {},
                   "Name or number of the target chapter (e.g. 'Chapter 3', '3', 'The Body'). For add_chapter "
                   "this is the new chapter's name."},
                  {"new_name", FieldType::string, optional, {},
                   "New name for the chapter (add_chapter: use to give the chapter its proper name; "
                   "update_chapter: rename an existing chapter)"},
                  {"summary", FieldType::string, optional, {}, "Chapter summary text (add_chapter / update_chapter)"},
                  {"synopsis", FieldType::string, optional, {},
                   "Scene synopsis — 1-2 concise lines (add_scene / update_scene)"},
                  {"scene_type", FieldType::string, optional,
                   {"none", "action", "dialogue", "exposition", "flashback", "emotional", "interlude", "letter",
                    "monologue", "revelation", "dream", "montage"},
                   "Scene type classification (add_scene / update_scene). Omit or 'none' if not applicable."},
                  {"scene_number", FieldType::integer, optional, {},
                   "1-based scene number within the chapter (update_scene / move_scene / remove_scene)"},
                  {"position", FieldType::integer, optional, {},
                   "1-based position to insert at (add_chapter / add_scene / reorder_chapter). Omit to append at "
                   "the end."},
                  {"target_chapter", FieldType::string, optional, {}, "Target chapter name or number for move_scene"},
                  {"target_position", FieldType::integer, optional, {}, "1-based target position for move_scene"},
              }},
         }},
    };
    // The span takes its length from the array's type, so a further row needs no count to be kept
    // in step. It only points at the rows and does not own them: the array has to stay static,
    // since a plain local one would be gone when the caller reads it. The rows are built on the
    // first call and shared, unchanged, by later ones.
    return rows;
}

}  // namespace pagora::tools

// The book, chapter and scene tools: create, set a synopsis, delete, move and link entities to a scene.
#include "tools/tool_tables.h"

namespace pagora::tools {

// The span views a function-local static array, so it stays valid until the program ends and
// callers may keep pointers to its rows, as find_tool_row does. Inside the table, `string` is
// ArgumentType::string, brought in by `using enum`, not std::string.
std::span<const ToolRow> structure_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // A row holds the tool's name, its description lines and its arguments. Adjacent literals
    // merge into one description line; only separate list elements are joined with a newline.
    // Required arguments reach the schema's "required" list in the order written: for
    // reorder_scene that is chapter_name, scene_number, target_position. The schema has no way to
    // say "either this or that", so update_scene_synopsis marks scene_id, chapter_name and
    // scene_number all optional and leaves the choice to its description. Scene numbers start at
    // 1, which keeps them apart from the 0 that integer_arg gives for a missing value.
    static const ToolRow rows[] = {
        {"create_book",
         {"Create a new book in the project."},
         {
             {"title", string, required, {}, "The book's title"},
         }},
        {"create_chapter",
         {"Create a new chapter in a book."},
         {
             {"book_name", string, optional, {}, "Name or number of the book (e.g. 'Book 1')"},
             {"title", string, required, {}, "The chapter's title"},
         }},
        {"create_scene",
         {"Create a new scene in a chapter."},
         {
             {"chapter_name", string, optional, {}, "Name of the chapter to add the scene to"},
             {"title", string, optional, {}, "Optional scene title/label"},
         }},
        {"update_scene_synopsis",
         {"Set or update a scene's synopsis. Identify the scene either by scene_id OR by chapter_name + "
          "scene_number."},
         {
             {"scene_id", string, optional, {},
              "The scene's UUID (from read_outline). Optional if chapter_name + scene_number are provided."},
             {"chapter_name", string, optional, {},
              "Chapter name or number (e.g. 'Chapter 3', '3', or the full title). Used with scene_number as an "
              "alternative to scene_id."},
             {"scene_number", integer, optional, {},
              "1-based scene number within the chapter. Used with chapter_name as an alternative to scene_id."},
             {"synopsis", string, required, {}, "The synopsis text"},
         }},
        {"delete_scene",
         {"Delete a scene from a chapter. Cannot delete the last scene in a chapter."},
         {
             {"chapter_name", string, required, {}, "Name of the chapter containing the scene"},
             {"scene_number", integer, required, {}, "1-based scene number within the chapter"},
         }},
        {"reorder_scene",
         {"Move a scene to a new position within its chapter, or to a different chapter entirely."},
         {
             {"chapter_name", string, required, {}, "Current chapter containing the scene"},
             {"scene_number", integer, required, {}, "1-based scene number to move"},
             {"target_chapter_name", string, optional, {}, "Target chapter (omit to stay in same chapter)"},
             {"target_position", integer, required, {}, "1-based position in the target chapter"},
         }},
        {"link_entities_to_scene",
         {"Link characters, items, a location, a POV character, and/or a timeline event to a scene. Resolves "
          "all names to IDs. Only include the fields you want to set."},
         {
             {"chapter_name", string, required, {}, "Chapter containing the scene"},
             {"scene_number", integer, required, {}, "1-based scene number"},
             {"characters", string_list, optional, {}, "Character names to link"},
             {"items", string_list, optional, {}, "Item names to link"},
             {"location", string, optional, {}, "Location name to set"},
             {"pov_character", string, optional, {}, "POV character name"},
             {"event", string, optional, {}, "Timeline event name to link"},
         }},
    };
    // The span takes its length from the array, so a new row needs no count changed elsewhere.
    return rows;
}

}  // namespace pagora::tools

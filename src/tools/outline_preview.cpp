// The outline preview: a `manage_outline` run inside a savepoint, compared before and after, undone.
#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "database/access.h"
#include "database/project_layout.h"
#include "tools/outline_preview.h"
#include "tools/changed_books.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"
#include "workspace/structure_queries.h"

using pagora::base::best_effort;
using pagora::db::new_uuid;
using pagora::providers::JsonValue;

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

// Used in the error answers and in the finished result. The row in outline_tool_rows spells the
// same name as its own literal, so a rename has to change both.
constexpr std::string_view kTool = "manage_outline";

/// One side of the comparison: the book's chapters and live scenes, with look-ups by id.
struct Snapshot {
    // The two vectors own the records, and the maps below only point into them. They must not grow
    // or be reordered once the constructor is done. A copied Snapshot would have maps that still
    // point into the original's vectors, so pass it by reference, as compare_outlines does.
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
    std::map<std::string, const Chapter*> chapter_by_id;
    std::map<std::string, const Scene*> scene_by_id;

    // Both lists are read in the initialiser, so the vectors have their final size before the body
    // takes the first address. Filling the maps while the vectors were still growing could leave
    // pointers to moved elements.
    Snapshot(SQLite::Database& connection, const std::string& book_id)
        : chapters(list_book_chapters(connection, book_id)), scenes(list_book_scenes(connection, book_id)) {
        for (const Chapter& chapter : chapters) chapter_by_id.emplace(chapter.id, &chapter);
        for (const Scene& scene : scenes) scene_by_id.emplace(scene.id, &scene);
    }

    // Gives null for an id this side does not have, which is how compare_outlines tells added from
    // removed. The pointer is valid only as long as this Snapshot lives.
    const Chapter* chapter(const std::string& id) const {
        auto found = chapter_by_id.find(id);
        return found == chapter_by_id.end() ? nullptr : found->second;
    }
    const Scene* scene(const std::string& id) const {
        auto found = scene_by_id.find(id);
        return found == scene_by_id.end() ? nullptr : found->second;
    }
};

// The caller picks the side the scene comes from: "removed" and "moved_out" entries are built from
// the before record and so show the old synopsis and word count, while the other changes show the
// values after the run.
json::Json scene_entry(const Scene& scene, std::string_view change) {
    json::Json entry = json::Json::object();
    entry["id"] = scene.id;
    entry["synopsis"] = scene.synopsis;
    entry["word_count"] = scene.word_count;
    entry["change"] = change;
    return entry;
}

json::Json chapter_entry(const Chapter& chapter, std::string_view change) {
    json::Json entry = json::Json::object();
    entry["id"] = chapter.id;
    entry["name"] = chapter.name;
    entry["summary"] = chapter.summary;
    entry["chapter_type"] = chapter.chapter_type;
    entry["change"] = change;
    // Set to an empty array at once, so that a chapter without scenes yields [] instead of a
    // missing key, and compare_outlines can push into it without a check.
    entry["scenes"] = json::Json::array();
    return entry;
}

/// The chapter entries: the chapters now (with their scenes now, then those that left, then those
/// deleted), then the chapters the run removed.
json::Json compare_outlines(const Snapshot& before, const Snapshot& after) {
    // Starts as an array and not as null, so a book without chapters on either side still gives a
    // list.
    json::Json chapters = json::Json::array();
    // Example: chapter A holds s1 and s2, chapter B holds s3, and the run deletes s1 and moves s2
    // to B. A then lists s2 as "moved_out" and s1 as "removed"; B lists s2 as "moved_in" with
    // moved_from "A", and s3 as "unchanged". A moved scene thus appears twice, once in each
    // chapter.
    for (const Chapter& chapter : after.chapters) {
        // Matching is by id, so a renamed chapter is found again and counts as "updated", not as
        // one removed and one added. The null test has to come first in the chain below, because
        // the later tests read through the pointer. Only name and summary are compared; a chapter
        // that differs in nothing else is "unchanged".
        const Chapter* old = before.chapter(chapter.id);
        std::string_view change = !old                                                               ? "added"
                                  : old->name != chapter.name || old->summary != chapter.summary ? "updated"
                                                                                                  : "unchanged";
        json::Json entry = chapter_entry(chapter, change);
        // Ids of the scenes this chapter holds after the run. The "moved_out" pass uses it to
        // leave out scenes that stayed.
        std::set<std::string> listed;
        for (const Scene& scene : after.scenes) {
            if (scene.chapter_id != chapter.id) continue;
            listed.insert(scene.id);
            // The tests run from the strongest change to the weakest and the first match wins. A
            // scene that was moved and also given a new synopsis is therefore "moved_in", with the
            // new text and no old_synopsis.
            const Scene* was = before.scene(scene.id);
            if (!was) {
                entry["scenes"].push_back(scene_entry(scene, "added"));
            } else if (was->chapter_id != chapter.id) {
                json::Json moved = scene_entry(scene, "moved_in");
                // The name comes from the before side, so it is the one the chapter had when the
                // run began, even if the run then renamed or removed that chapter. The key is left
                // out when the former chapter is not in the before list.
                if (const Chapter* former = before.chapter(was->chapter_id)) moved["moved_from"] = former->name;
                entry["scenes"].push_back(std::move(moved));
            } else if (was->synopsis != scene.synopsis) {
                // Only the synopsis decides here; a differing word count alone leaves the scene
                // "unchanged". The old text is sent along so that both versions can be shown.
                json::Json updated = scene_entry(scene, "updated");
                updated["old_synopsis"] = was->synopsis;
                entry["scenes"].push_back(std::move(updated));
            } else {
                entry["scenes"].push_back(scene_entry(scene, "unchanged"));
            }
        }
        for (const Scene& scene : before.scenes) {
            // Three conditions together mean "left, but still exists": it was in this chapter, is
            // not here now, and is still found after the run. Without the last one, deleted scenes
            // would also be listed here and then again by the next loop.
            if (scene.chapter_id == chapter.id && !listed.contains(scene.id) && after.scene(scene.id)) {
                entry["scenes"].push_back(scene_entry(scene, "moved_out"));
            }
        }
        for (const Scene& scene : before.scenes) {
            if (scene.chapter_id == chapter.id && !after.scene(scene.id)) {
                entry["scenes"].push_back(scene_entry(scene, "removed"));
            }
        }
        chapters.push_back(std::move(entry));
    }
    // Chapters found on both sides were written by the loop above, so only the ones gone after the
    // run remain. They exist only in the before snapshot, which supplies their text and their
    // scenes, and they come after all surviving chapters.
    for (const Chapter& chapter : before.chapters) {
        if (after.chapter(chapter.id)) continue;
        json::Json entry = chapter_entry(chapter, "removed");
        for (const Scene& scene : before.scenes) {
            if (scene.chapter_id == chapter.id) entry["scenes"].push_back(scene_entry(scene, "removed"));
        }
        chapters.push_back(std::move(entry));
    }
    return chapters;
}

/// Undoes the run. A savepoint whose rollback failed is never released (that would keep the run's
/// writes): the whole transaction is rolled back instead, and the text of the failure answered.
std::optional<std::string> undo_run(SQLite::Database& connection) {
    try {
        // In SQLite this undoes the writes made since the savepoint but leaves the savepoint
        // itself open, which is why a release has to follow on the success path.
        connection.exec("ROLLBACK TO SAVEPOINT outline_preview");
    } catch (const std::exception& error) {
        std::string failure = error.what();
        best_effort("roll back the whole transaction", [&] {
            // Ends the transaction and drops every savepoint with it, so writes made earlier in an
            // enclosing transaction are lost too.
            connection.exec("ROLLBACK");
        });
        return failure;
    }
    best_effort("release the preview savepoint", [&] {
        // Nothing of the run is left to keep at this point. The release takes the savepoint off
        // the stack; if it was the outermost one, this also ends the transaction it had opened.
        connection.exec("RELEASE SAVEPOINT outline_preview");
    });
    return std::nullopt;
}

}  // namespace

// The order is fixed: check the input, find the book, take the before snapshot, open the
// savepoint, run, take the after snapshot, undo, and only then build the answer. Input errors
// return before the savepoint exists and need no undo; an exit after it has to go through
// undo_run.
ToolResult preview_outline_operations(SQLite::Database& connection, const JsonValue& arguments,
                                      const std::optional<std::string>& book_id, const OutlineRunner& run) {
    // Stays null when the arguments are no object, when the key is absent and when its value is
    // not an array, so all three get the same "Missing required field" answer. An empty array is
    // told apart and has its own message.
    const JsonValue* operations = nullptr;
    if (arguments.is_object()) {
        auto found = arguments.find("operations");
        if (found != arguments.end() && found->is_array()) operations = &*found;
    }
    if (!operations) return clean_error_for_model(kTool, "Missing required field: operations");
    if (operations->empty()) return clean_error_for_model(kTool, "Operations array is empty");

    std::optional<std::string> book = outline_book_id(connection, arguments, book_id);
    if (!book) {
        // The given name is only used to choose the message: one that names the book asked for, or
        // a general one when no name was given.
        std::string book_name = string_arg(arguments, "book_name");
        if (!book_name.empty()) return clean_error_for_model(kTool, fmt::format("Book '{}' not found", book_name));
        return clean_error_for_model(kTool, "No books found in project");
    }

    // Has to be read before the run, since it is the only record of the old state the comparison
    // can use.
    Snapshot before(connection, *book);
    try {
        // A savepoint also works inside a transaction that is already open, where a plain BEGIN
        // would fail. undo_run repeats this name in its own statements, so the three must stay the
        // same.
        connection.exec("SAVEPOINT outline_preview");
    } catch (const std::exception&) {
        return clean_error_for_model(kTool, "Failed to create preview savepoint");
    }
    // One copy is kept whole to be returned in the preview, and the runner gets its own vector of
    // elements. Moving the copy into the result later therefore takes nothing from the run.
    json::Json received = *operations;
    std::vector<json::Json> list(received.begin(), received.end());
    OutlineOperationsOutcome outcome;
    try {
        // A single failing operation does not end up in the catch below; it is counted in the
        // outcome and the run goes on. The catch is for an exception that leaves the runner, in
        // which case the partial writes are undone and no preview is built.
        outcome = run(connection, *book, list);
    } catch (const std::exception& error) {
        undo_run(connection);
        return clean_error_for_model(kTool, error.what());
    }
    // Has to be read while the run's writes still stand. After undo_run the same queries would
    // return the old state and every entry would be "unchanged". The snapshot holds its own
    // records, so it stays usable once the writes are gone.
    Snapshot after(connection, *book);
    std::string preview_id = new_uuid();
    json::Json chapters = compare_outlines(before, after);
    // The preview is returned only if the undo worked. Otherwise the comparison is dropped and the
    // failure text is answered in its place.
    if (auto failure = undo_run(connection)) {
        return clean_error_for_model(kTool, fmt::format("Failed to roll back the outline preview: {}", *failure));
    }

    json::Json preview = json::Json::object();
    preview["preview_id"] = preview_id;
    preview["book_id"] = *book;
    preview["operations"] = std::move(received);
    preview["summary"] = outcome.summary;
    preview["chapters"] = std::move(chapters);
    // Failed operations do not turn the answer into an error: the preview is still returned, the
    // summary carries the details, and only this closing sentence changes.
    std::string_view closing = outcome.error_count > 0
                                   ? "Preview shown on the workspace board. The user can review and accept or dismiss "
                                     "the changes, or ask you for tweaks."
                                   : "Preview shown on the workspace board. The user can accept, dismiss, or ask for "
                                     "adjustments.";
    return ToolResult{std::string(kTool), true, fmt::format("{}\n\n{}", outcome.summary, closing),
                      std::string("outline_preview"), preview_id, std::nullopt, std::move(preview)};
}

namespace {

ToolResult manage_outline_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    // No runner is passed, so the default from the declaration applies. The book from the context
    // goes along as the fallback value handed to outline_book_id.
    return preview_outline_operations(connection, arguments, context.book_id);
}

std::string manage_outline_label(const JsonValue& arguments) {
    std::size_t operations = list_size(arguments, "operations");
    // A zero count gets a text without a number. Otherwise 1 gives "Building outline (1
    // operation)" and 3 gives "Building outline (3 operations)".
    if (operations == 0) return "Updating outline...";
    return fmt::format("Building outline ({} operation{})", operations, operations == 1 ? "" : "s");
}

std::string manage_outline_proposal(const JsonValue& arguments) {
    std::size_t count = list_size(arguments, "operations");
    // Unlike the activity label this always shows the count, so zero reads "(0 operations)".
    return fmt::format("Update the outline ({} operation{})", count, count == 1 ? "" : "s");
}

}  // namespace

std::span<const ToolRow> outline_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Static because the function returns a span, which only refers to the rows; a local array
    // would be gone on return. It is built on the first call and shared by later ones. The row
    // joins the argument schema with the functions above: the body that does the work, the
    // activity label and the proposal text.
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
         },
         {.step = ChatStep::apply, .body = manage_outline_body, .activity = manage_outline_label,
          .proposal = manage_outline_proposal, .changes = book_of_outline,
          .title = "Outline Preview", .labels = {{"book_name", "Book"}}}},
    };
    // The array converts to a span with its length, so a further row is picked up without a count
    // to maintain.
    return rows;
}

}  // namespace pagora::tools

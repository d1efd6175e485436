/*
 * Applies a list of outline changes to one book, adding, changing, reordering and removing
 * chapters and scenes, and sums them up in a report. apply_outline_operation creates an OutlineRun
 * that handles the operations one after another, each on the rows the earlier ones left. A handler
 * checks its keys, resolves the chapter name, writes through the workspace functions, and ends in
 * either succeed or fail, which feed the counters and lines that outcome puts together. The run
 * also remembers the chapters it added and the names it gave, so that later operations can refer
 * to them.
 */
#include "tools/outline_operations.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "database/access.h"
#include "json/record.h"
#include "text/utf8_text.h"
#include "tools/chapter_resolution.h"
#include "workspace/manuscript_rows.h"
#include "workspace/structure_queries.h"

using pagora::base::best_effort;
using pagora::base::best_effort_or;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {

namespace {

using workspace::Chapter;
using workspace::Scene;

/// The text of a key, or empty when absent or not a string.
std::string text_of(const json::Json& operation, const char* key) {
    auto it = operation.find(key);
    return it != operation.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Unlike text_of, this tells an empty string from a missing key, which lets update_chapter clear a
// summary on purpose.
bool has_text(const json::Json& operation, const char* key) {
    auto it = operation.find(key);
    return it != operation.end() && it->is_string();
}

std::string trimmed(const json::Json& operation, const char* key) {
    return std::string(trim_unicode_white_space(text_of(operation, key)));
}

/// An integer key: its value when it is an integer that fits 64 signed bits, else 0.
std::int64_t integer_of(const json::Json& operation, const char* key) {
    auto it = operation.find(key);
    if (it == operation.end()) return 0;
    if (it->is_number_unsigned()) {
        // Read as unsigned first: the JSON library keeps non-negative parsed numbers unsigned, and
        // is_number_integer is true for them as well, so a value above INT64_MAX would otherwise
        // wrap to a negative one.
        auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return 0;
}

/// `position` of add_chapter and add_scene: present only as an integer that fits 64 signed bits.
std::optional<std::int64_t> optional_position(const json::Json& operation) {
    auto it = operation.find("position");
    if (it == operation.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

/// Synopsis of add_scene and update_scene: `synopsis`, or `summary` when the key is absent.
std::string synopsis_of(const json::Json& operation) {
    // A synopsis that is present but blank still hides the summary: with synopsis "" and summary
    // "Storm" the result is empty.
    return operation.contains("synopsis") ? trimmed(operation, "synopsis") : trimmed(operation, "summary");
}

// For positions taken from the model: the rows hold 32-bit sort orders, and a plain cast of a huge
// number could turn it into a small or negative one.
std::int32_t clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

/// At most 60 bytes, cut back to a character boundary, with "..." when cut.
std::string short_synopsis(const std::string& synopsis) {
    if (synopsis.empty()) return "(no synopsis)";
    if (synopsis.size() <= 60) return synopsis;
    // When a two-byte character fills bytes 59 and 60, the end moves from 60 to 59, and the result
    // is 59 bytes and the dots.
    std::size_t end = 60;
    while (end > 0 && (static_cast<unsigned char>(synopsis[end]) & 0xC0) == 0x80) --end;
    return synopsis.substr(0, end) + "...";
}

// Writes both columns every time, so a caller changing one must pass the current value of the
// other. It also clears synopsis_stale and sets updated_at in UTC. An id without a row changes
// nothing and raises no error.
void update_scene_outline(SQLite::Database& db, const std::string& scene_id, const std::string& synopsis,
                          const std::string& scene_type) {
    db::run(db,
            "UPDATE scenes SET synopsis = ?2, scene_type = ?3, synopsis_stale = 0, "
            "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
            scene_id, synopsis, scene_type);
}

// A failed read looks like a project without chapters, so name lookups then end in "not found".
std::vector<Chapter> all_chapters(SQLite::Database& db) {
    try {
        return workspace::list_chapters(db);
    } catch (const std::exception&) {
        return {};
    }
}

/// One run: the cache, the chapters it added, the counters and the lines.
class OutlineRun {
public:
    // Keeps a reference to the connection, which must outlive the run, and its own copy of the
    // book id.
    OutlineRun(SQLite::Database& db, std::string book_id) : db_(db), book_id_(std::move(book_id)) {}

    // An element that is not an object, or has no text under "action", gets an empty action and is
    // counted as an error at the end. The handlers return void, so each branch can return the call
    // directly.
    void apply(const json::Json& operation) {
        std::string action = operation.is_object() ? text_of(operation, "action") : std::string();
        if (action == "add_chapter") return add_chapter(operation);
        if (action == "update_chapter") return update_chapter(operation);
        if (action == "remove_chapter") return remove_chapter(operation);
        if (action == "reorder_chapter") return reorder_chapter(operation);
        if (action == "add_scene") return add_scene(operation);
        if (action == "update_scene") return update_scene(operation);
        if (action == "remove_scene") return remove_scene(operation);
        if (action == "move_scene") return move_scene(operation);
        fail(fmt::format("Unknown action: {}", action));
    }

    // Two added chapters, one removed scene and one failure give "3 outline operations: 2 chapters
    // added, 1 scene removed, 1 error", followed by a blank line and the lines in the order they
    // were reported. Failures are not part of the applied count.
    OutlineOperationsOutcome outcome() const {
        // Both tables are indexed by Kind. A new or moved enumerator needs the same change here,
        // in the loop bound and in the size of counts_.
        static const char* kinds[] = {"chapter", "chapter", "chapter", "chapter", "scene", "scene", "scene", "scene"};
        static const char* verbs[] = {"added", "updated", "removed", "reordered", "added", "updated", "moved", "removed"};
        std::vector<std::string> parts;
        std::uint32_t applied = 0;
        for (std::size_t index = 0; index < 8; ++index) {
            if (counts_[index] == 0) continue;
            applied += counts_[index];
            parts.push_back(fmt::format("{} {}{} {}", counts_[index], kinds[index], counts_[index] == 1 ? "" : "s",
                                        verbs[index]));
        }
        if (errors_ > 0) parts.push_back(fmt::format("{} error{}", errors_, errors_ == 1 ? "" : "s"));
        std::string summary = fmt::format("{} outline operation{}: {}", applied, applied == 1 ? "" : "s",
                                          fmt::join(parts, ", "));
        if (!lines_.empty()) summary += "\n\n" + fmt::format("{}", fmt::join(lines_, "\n"));
        return {summary, applied, errors_};
    }

private:
    // The order is also the order of the parts in the summary.
    enum Kind { chapters_added, chapters_updated, chapters_removed, chapters_reordered, scenes_added, scenes_updated,
                scenes_moved, scenes_removed };

    // Handlers call this or fail once per operation, as their last act; a second call would count
    // the operation twice.
    void succeed(Kind kind, std::string line) {
        ++counts_[kind];
        lines_.push_back(std::move(line));
    }
    void fail(std::string line) {
        ++errors_;
        lines_.push_back(std::move(line));
    }

    // Looks the name up afresh each time, so the chapter it returns reflects changes made earlier
    // in the run.
    std::optional<Chapter> resolve(const std::string& name) { return resolve_outline_chapter(db_, book_id_, name, cache_); }

    // The new chapter is called new_name when given, else chapter_name. The duplicate check uses
    // that final name and goes through resolve, so whatever resolve accepts as a match blocks the
    // add.
    void add_chapter(const json::Json& op) {
        std::string reference = trimmed(op, "chapter_name");
        if (reference.empty()) return fail("Skipped add_chapter — no chapter_name");
        std::string new_name = trimmed(op, "new_name");
        std::string name = new_name.empty() ? reference : new_name;
        if (auto existing = resolve(name)) {
            return fail(fmt::format("Cannot add chapter \"{}\" — a chapter with that name already exists. Use "
                                    "update_chapter to modify it, or choose a different name.",
                                    existing->name));
        }
        workspace::ChapterWithScene added;
        try {
            if (auto position = optional_position(op)) {
                // Positions count from 1 among the chapters after the front matter. If the count
                // fails, one front matter chapter is assumed.
                std::int64_t front_matter = best_effort_or("count the front matter", std::int64_t{1}, [&] {
                    return db::single(db_, "SELECT COUNT(*) FROM chapters WHERE book_id = ?1 AND "
                                           "chapter_type = 'front_matter'",
                                      [](const db::Row& row) { return row.int64(0); }, book_id_);
                });
                // A position below 1 still goes after the front matter, which stays first.
                std::int64_t first = std::max<std::int64_t>(*position, 1);
                // With one front matter chapter, position 1 becomes 1 - 1 + 1 = 1, just behind it,
                // and position 3 becomes 3.
                added = workspace::insert_chapter_row_at(db_, book_id_, name, clamp32(first - 1 + front_matter));
            } else {
                added = workspace::insert_chapter_row(db_, book_id_, name, "regular");
            }
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to add chapter \"{}\": {}", name, error.message()));
        }
        // The insert takes no summary, so it is stored by a second write. If that write fails the
        // chapter stays and is still reported as added.
        std::string summary = trimmed(op, "summary");
        if (!summary.empty()) {
            best_effort("store the new chapter's summary", [&] {
                workspace::update_chapter_row(db_, added.chapter.id, name, summary);
            });
        }
        // Lets the first add_scene for this chapter fill the scene that was created along with it.
        added_in_run_.insert(added.chapter.id);
        std::string key = to_lower_unicode(name);
        cache_[key] = added.chapter.id;
        std::string reference_key = to_lower_unicode(reference);
        // Both names lead to the new chapter. After adding "Chapter 5" with new_name "The Storm",
        // later operations in the batch may use either one, in any letter case.
        if (reference_key != key) cache_[reference_key] = added.chapter.id;
        succeed(chapters_added, fmt::format("Added chapter \"{}\"", name));
    }

    // Changes the name, the summary or both. The row is written whole, so what the operation
    // leaves out is filled from the chapter as it was read.
    void update_chapter(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        if (reference.empty()) return fail("Skipped update_chapter — no chapter_name");
        auto chapter = resolve(reference);
        if (!chapter) return fail(fmt::format("Chapter \"{}\" not found", reference));
        if (chapter->chapter_type == "front_matter") return fail("Cannot rename Book Pages");
        std::string new_name = trimmed(op, "new_name");
        std::string name = new_name.empty() ? chapter->name : new_name;
        // A summary given as an empty string clears the stored one; only a missing or non-text key
        // keeps it.
        std::string summary = has_text(op, "summary") ? text_of(op, "summary") : chapter->summary;
        try {
            workspace::update_chapter_row(db_, chapter->id, name, summary);
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to update \"{}\": {}", reference, error.message()));
        }
        // Compared exactly, so changing only the letter case also counts as a rename. The new name
        // is cached for the operations that follow, and any entry for the earlier name stays and
        // leads to the same chapter.
        if (!new_name.empty() && new_name != chapter->name) {
            cache_[to_lower_unicode(new_name)] = chapter->id;
            return succeed(chapters_updated, fmt::format("Renamed \"{}\" → \"{}\"", chapter->name, new_name));
        }
        succeed(chapters_updated, fmt::format("Updated \"{}\"", name));
    }

    // Refuses to remove a chapter while any of its scenes has words, and names those scenes with
    // their word counts so that the author can find them.
    void remove_chapter(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        if (reference.empty()) return fail("Skipped remove_chapter — no chapter_name");
        auto chapter = resolve(reference);
        if (!chapter) return fail(fmt::format("Chapter \"{}\" not found", reference));
        if (chapter->chapter_type == "front_matter") return fail("Cannot remove Book Pages");
        std::vector<std::string> with_prose;
        std::vector<Scene> scenes = list_chapter_scenes(db_, chapter->id);
        for (std::size_t index = 0; index < scenes.size(); ++index) {
            if (scenes[index].word_count >= 1) {
                // Scenes are numbered from 1, as in the scene_number key of the other operations.
                with_prose.push_back(fmt::format("scene {} ({} words)", index + 1, scenes[index].word_count));
            }
        }
        if (!with_prose.empty()) {
            return fail(fmt::format("Cannot remove chapter \"{}\" — has manuscript prose: {}. Delete content "
                                    "manually first.",
                                    chapter->name, fmt::join(with_prose, ", ")));
        }
        try {
            workspace::delete_chapter_row(db_, chapter->id, book_id_);
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to remove \"{}\": {}", chapter->name, error.message()));
        }
        succeed(chapters_removed, fmt::format("Removed chapter \"{}\"", chapter->name));
    }

    // Builds the book's full chapter order anew and stores it in one call. The position counts
    // from 1 and leaves out the front matter.
    void reorder_chapter(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        // A missing or non-integer position reads as 0 and is refused together with values below
        // 1.
        std::int64_t position = integer_of(op, "position");
        if (reference.empty() || position < 1) return fail("Skipped reorder_chapter — need chapter_name and position");
        auto chapter = resolve(reference);
        if (!chapter) return fail(fmt::format("Chapter \"{}\" not found", reference));
        if (chapter->chapter_type == "front_matter") return fail("Cannot reorder Book Pages");
        std::vector<Chapter> chapters;
        try {
            chapters = workspace::list_chapters(db_);
        } catch (const AppError& error) {
            return fail(fmt::format("DB error: {}", error.message()));
        }
        // Kept apart so that the front matter comes first in the stored order, whatever position
        // is asked for.
        std::vector<std::string> front_matter;
        std::vector<std::string> regular;
        for (const Chapter& entry : chapters) {
            if (entry.book_id != book_id_) continue;
            (entry.chapter_type == "front_matter" ? front_matter : regular).push_back(entry.id);
        }
        auto found = std::find(regular.begin(), regular.end(), chapter->id);
        if (found == regular.end()) return fail(fmt::format("Chapter \"{}\" not found in sort order", chapter->name));
        regular.erase(found);
        // The index applies to the list without the chapter. With A, B, C, D and A to position 3,
        // the rest is B, C, D, the index is 2 and the result B, C, A, D. Position 99 is held to 3,
        // the end.
        auto index = static_cast<std::size_t>(std::min<std::int64_t>(position - 1, static_cast<std::int64_t>(regular.size())));
        regular.insert(regular.begin() + static_cast<std::ptrdiff_t>(index), chapter->id);
        // Joined into one list because the reorder call is given every chapter of the book, not
        // only the moved one.
        front_matter.insert(front_matter.end(), regular.begin(), regular.end());
        try {
            workspace::reorder_chapter_rows(db_, front_matter);
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to reorder \"{}\": {}", chapter->name, error.message()));
        }
        succeed(chapters_reordered, fmt::format("Moved \"{}\" to position {}", chapter->name, position));
    }

    // Either fills the blank first scene of a chapter added in this run or inserts a new one. The
    // synopsis and type are written after the insert; if that write fails, the scene stays and is
    // still reported as added.
    void add_scene(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        if (reference.empty()) return fail("Skipped add_scene — no chapter_name");
        auto chapter = resolve(reference);
        if (!chapter) return fail(fmt::format("Chapter \"{}\" not found", reference));
        std::string synopsis = synopsis_of(op);
        std::string scene_type = trimmed(op, "scene_type");
        if (scene_type.empty()) scene_type = "none";
        std::string line = fmt::format("Added scene to \"{}\": {}", chapter->name, short_synopsis(synopsis));

        // Erasing gives each added chapter one chance at this: the first add_scene looks at the
        // blank scene, and later ones go on to insert. Without it a chapter added with two scenes
        // would end up with three.
        if (added_in_run_.erase(chapter->id) > 0) {
            std::vector<Scene> scenes = list_chapter_scenes(db_, chapter->id);
            // Reused only while it is the chapter's single scene and has neither a synopsis nor
            // words, so nothing written is overwritten. A given position has no effect here.
            if (scenes.size() == 1 && trim_unicode_white_space(scenes[0].synopsis).empty() &&
                scenes[0].word_count == 0) {
                best_effort("outline the chapter's empty first scene", [&] {
                    update_scene_outline(db_, scenes[0].id, synopsis, scene_type);
                });
                return succeed(scenes_added, line);
            }
        }
        Scene scene;
        try {
            if (auto position = optional_position(op)) {
                std::vector<Scene> scenes = list_chapter_scenes(db_, chapter->id);
                // Positions 0 and 1 both mean the front.
                std::int64_t index = *position == 0 ? 0 : *position - 1;
                std::int32_t sort_order = 0;
                // The new scene takes the sort_order of the scene now at that place. With orders
                // 0, 1, 2, position 2 takes 1, while position 9 is past the end and takes 2 + 1 =
                // 3. A negative position also goes to the end, and a chapter without scenes starts
                // at 0.
                if (*position >= 0 && index < static_cast<std::int64_t>(scenes.size())) {
                    sort_order = scenes[static_cast<std::size_t>(index)].sort_order;
                } else if (!scenes.empty()) {
                    sort_order = scenes.back().sort_order + 1;
                }
                scene = workspace::insert_scene_row_at(db_, chapter->id, sort_order);
            } else {
                scene = workspace::insert_scene_row(db_, chapter->id);
            }
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to add scene to \"{}\": {}", chapter->name, error.message()));
        }
        best_effort("outline the new scene", [&] {
            update_scene_outline(db_, scene.id, synopsis, scene_type);
        });
        succeed(scenes_added, line);
    }

    // A blank synopsis or scene_type means "keep the current one", so this operation cannot empty
    // either; at least one of them must have text.
    void update_scene(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        std::int64_t number = integer_of(op, "scene_number");
        if (reference.empty() || number < 1) {
            return fail("Skipped update_scene — need chapter_name and scene_number");
        }
        auto chapter = resolve(reference);
        if (!chapter) return fail(fmt::format("Chapter \"{}\" not found", reference));
        std::vector<Scene> scenes = list_chapter_scenes(db_, chapter->id);
        // Checked before indexing with number - 1; together with the test for values below 1 it
        // keeps the index inside the list.
        if (number > static_cast<std::int64_t>(scenes.size())) {
            return fail(fmt::format("Scene {} not found in \"{}\" (has {} scenes)", number, chapter->name,
                                    scenes.size()));
        }
        const Scene& scene = scenes[static_cast<std::size_t>(number - 1)];
        std::string synopsis = synopsis_of(op);
        std::string scene_type = trimmed(op, "scene_type");
        if (synopsis.empty() && scene_type.empty()) {
            return fail(fmt::format("Skipped update_scene {} in \"{}\" — no synopsis or scene_type", number,
                                    chapter->name));
        }
        try {
            update_scene_outline(db_, scene.id, synopsis.empty() ? scene.synopsis : synopsis,
                                 scene_type.empty() ? scene.scene_type : scene_type);
        } catch (const std::exception& error) {
            return fail(fmt::format("Failed to update scene {} in \"{}\": {}", number, chapter->name,
                                    db::error_text(error)));
        }
        succeed(scenes_updated, fmt::format("Updated scene {} in \"{}\"", number, chapter->name));
    }

    // The number counts the chapter's scenes as they stand when this operation runs. After scene 1
    // is removed, the former scene 2 answers to number 1 for the rest of the batch.
    void remove_scene(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        std::int64_t number = integer_of(op, "scene_number");
        if (reference.empty() || number < 1) {
            return fail("Skipped remove_scene — need chapter_name and scene_number");
        }
        auto chapter = resolve(reference);
        if (!chapter) return fail(fmt::format("Chapter \"{}\" not found", reference));
        std::vector<Scene> scenes = list_chapter_scenes(db_, chapter->id);
        if (number > static_cast<std::int64_t>(scenes.size())) {
            return fail(fmt::format("Scene {} not found in \"{}\"", number, chapter->name));
        }
        const Scene& scene = scenes[static_cast<std::size_t>(number - 1)];
        // A single word is enough to keep the scene; a synopsis alone does not protect it.
        if (scene.word_count >= 1) {
            return fail(fmt::format("Cannot remove scene {} from \"{}\" — has {} words of prose. Delete content "
                                    "manually first.",
                                    number, chapter->name, scene.word_count));
        }
        try {
            workspace::delete_scene_row(db_, scene.id, chapter->id);
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to remove scene {}: {}", number, error.message()));
        }
        succeed(scenes_removed, fmt::format("Removed scene {} from \"{}\"", number, chapter->name));
    }

    // Without a target_chapter the scene moves within its own chapter and needs a target_position.
    // With one it goes to that chapter, and the position may be left out.
    void move_scene(const json::Json& op) {
        std::string reference = text_of(op, "chapter_name");
        std::int64_t number = integer_of(op, "scene_number");
        if (reference.empty() || number < 1) return fail("Skipped move_scene — need chapter_name and scene_number");
        auto source = resolve(reference);
        if (!source) return fail(fmt::format("Source chapter \"{}\" not found", reference));
        std::vector<Scene> scenes = list_chapter_scenes(db_, source->id);
        if (number > static_cast<std::int64_t>(scenes.size())) {
            return fail(fmt::format("Scene {} not found in \"{}\"", number, source->name));
        }
        // Copied, since the scene is taken out of the order and put back by its id below.
        const std::string scene_id = scenes[static_cast<std::size_t>(number - 1)].id;
        std::int64_t target_position = integer_of(op, "target_position");
        std::string target_name = text_of(op, "target_chapter");

        if (target_name.empty()) {
            if (target_position < 1) return fail("move_scene needs target_chapter and/or target_position");
            // The order without the moved scene. With scenes a, b, c, d, moving scene 1 to
            // position 3 leaves b, c, d, inserts at index 2 and gives b, c, a, d. A position past
            // the end puts it last.
            std::vector<std::string> ids;
            for (const Scene& scene : scenes) {
                if (scene.id != scene_id) ids.push_back(scene.id);
            }
            auto index = static_cast<std::size_t>(
                std::min<std::int64_t>(target_position - 1, static_cast<std::int64_t>(ids.size())));
            ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(index), scene_id);
            try {
                workspace::set_scene_sort_order(db_, ids);
            } catch (const AppError& error) {
                return fail(fmt::format("Failed to reorder: {}", error.message()));
            }
            return succeed(scenes_moved, fmt::format("Moved scene {} to position {} in \"{}\"", number,
                                                     target_position, source->name));
        }
        auto target = resolve(target_name);
        if (!target) return fail(fmt::format("Target chapter \"{}\" not found", target_name));
        // The row function gets a position counted from 0, while the operation counts from 1. A
        // missing target_position becomes 0, the front of the target chapter, and is reported as
        // "pos 1".
        std::int64_t position = target_position < 1 ? 0 : target_position - 1;
        try {
            workspace::move_scene_row(db_, scene_id, target->id, clamp32(position));
        } catch (const AppError& error) {
            return fail(fmt::format("Failed to move scene: {}", error.message()));
        }
        succeed(scenes_moved, fmt::format("Moved scene {} from \"{}\" to \"{}\" pos {}", number, source->name,
                                          target->name, target_position < 1 ? 1 : target_position));
    }

    SQLite::Database& db_;
    std::string book_id_;
    // Lower-cased names to chapter ids, for chapters added or renamed in this run; resolve looks
    // here first.
    OutlineChapterCache cache_;
    // Ids of added chapters whose first scene has not yet been claimed by an add_scene.
    std::set<std::string> added_in_run_;
    // One counter for each Kind, in the same order.
    std::uint32_t counts_[8] = {};
    std::uint32_t errors_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace

// A cached name wins over the search through the book's chapters. The cache holds only ids, so the
// row is read again and shows the chapter's current name and summary.
std::optional<Chapter> resolve_outline_chapter(SQLite::Database& db, const std::string& book_id,
                                               const std::string& name, const OutlineChapterCache& cache) {
    std::string key = to_lower_unicode(name);
    if (auto cached = cache.find(key); cached != cache.end()) {
        for (const Chapter& chapter : all_chapters(db)) {
            if (chapter.id == cached->second) return chapter;
        }
        // The chapter behind a cached name is gone, for instance removed earlier in the run. The
        // search by name is left out, so the name does not slide to a similar chapter, and
        // add_chapter may use it again.
        return std::nullopt;
    }
    // Only this book's chapters take part, so a chapter of the same name in another book is not
    // matched.
    std::vector<Chapter> of_book;
    for (const Chapter& chapter : all_chapters(db)) {
        if (chapter.book_id == book_id) of_book.push_back(chapter);
    }
    return resolve_chapter(of_book, name, book_id);
}

// Keeps the order in which workspace::list_scenes answers; it does not sort. Scene numbers are
// positions in this list, so the handlers rely on that order. A failed read gives an empty list.
std::vector<Scene> list_chapter_scenes(SQLite::Database& db, const std::string& chapter_id) {
    std::vector<Scene> out;
    try {
        for (Scene& scene : workspace::list_scenes(db)) {
            if (scene.chapter_id == chapter_id) out.push_back(std::move(scene));
        }
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

// Operations run strictly in the given order, since a later one may name a chapter that an earlier
// one added. An operation that fails does not undo those before it or stop those after it. The
// cache and counters live for this call only.
OutlineOperationsOutcome apply_outline_operation(SQLite::Database& db, const std::string& book_id,
                                                 const std::vector<json::Json>& operations) {
    OutlineRun run(db, book_id);
    for (const json::Json& operation : operations) run.apply(operation);
    return run.outcome();
}

}  // namespace pagora::tools

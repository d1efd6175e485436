/*
 * Builds the texts about a project that go into the system prompt, from its SQLite database.
 * project_parts reads what belongs to the project; with_conversation then adds the group's prompt
 * and pinned lines. build_project_context does both anew each time, while project_context_for_turn
 * and story_bible_for_turn keep their last result and reuse it as long as the database path, file
 * identity and change count agree. One mutex guards both kept results.
 */
#include "chat_turn/project_context.h"

#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "bible/story_bible_text.h"
#include "bible/timeline_operations.h"
#include "chat/memory_store.h"
#include "chat_turn/kept_context.h"
#include "chat_turn/turn_utilities.h"
#include "database/change_counter.h"
#include "database/notes_queries.h"
#include "files/file_identity.h"
#include "text/utf8_text.h"
#include "workspace/structure_queries.h"

using pagora::bible::render_story_bible;
using pagora::bible::select_all_timelines;
using pagora::bible::select_all_world_entries;
using pagora::db::BookNote;
using pagora::db::ProjectMemory;
using pagora::db::Timeline;
using pagora::db::WorldEntry;
using pagora::files::FileIdentity;
using pagora::files::file_identity;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

// Counted for each book on its own: 49 scenes still give the detailed listing, 50 give counts
// only.
constexpr std::size_t detail_scene_threshold = 50;

// Turns an empty text into no text; the builders below pass through here so that ProjectContext
// never holds an empty one.
std::optional<std::string> present(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index) out += separator;
        out += parts[index];
    }
    return out;
}

const char* plural(std::size_t count) { return count == 1 ? "" : "s"; }

std::string concepts_text(const std::vector<workspace::Book>& books) {
    std::vector<std::string> parts;
    for (const workspace::Book& book : books) {
        if (book.concept_.empty()) continue;
        // The heading depends on how many books exist, not on how many have a concept: with two
        // books and one concept, that concept still gets its book's name.
        parts.push_back(books.size() == 1 ? book.concept_ : fmt::format("## {}\n{}", book.name, book.concept_));
    }
    return join(parts, "\n\n");
}

std::string world_text(const std::vector<WorldEntry>& entries) {
    // The map puts categories in byte order whatever the order of the rows; names inside a
    // category keep the order of the entries.
    std::map<std::string, std::vector<std::string>> by_category;
    for (const WorldEntry& entry : entries) by_category[entry.category].push_back("\"" + entry.name + "\"");
    std::vector<std::string> lines;
    for (const auto& [category, names] : by_category) lines.push_back(fmt::format("- **{}**: {}", category, join(names, ", ")));
    return join(lines, "\n");
}

struct ChapterView {
    // Points into the caller's chapters vector, which must stay unchanged while the view is in
    // use.
    const workspace::Chapter* chapter;
    bool front_matter;
    std::size_t number;
    std::size_t scenes;
    std::string label;
};

// Tallies scenes by chapter, then turns each book's chapters into views with labels and counts;
// the book's scene total and whether it is in focus choose the listing. With no books the result
// is empty.
std::string outline_text(const std::vector<workspace::Book>& books, const std::vector<workspace::Chapter>& chapters,
                         const std::vector<workspace::SceneOutlineRow>& scenes,
                         const std::optional<std::string>& current_book_id) {
    std::map<std::string, std::size_t> scene_counts;
    std::map<std::string, std::string> first_pov;
    for (const workspace::SceneOutlineRow& scene : scenes) {
        ++scene_counts[scene.chapter_id];
        // The first row with a POV name speaks for the chapter, so the order of the scenes decides
        // which name is shown.
        if (scene.pov_character_name && !first_pov.contains(scene.chapter_id)) {
            first_pov[scene.chapter_id] = *scene.pov_character_name;
        }
    }
    const bool single = books.size() == 1;
    std::string out;
    for (std::size_t position = 0; position < books.size(); ++position) {
        const workspace::Book& book = books[position];
        std::vector<ChapterView> views;
        std::size_t number = 0;
        std::size_t total = 0;
        for (const workspace::Chapter& chapter : chapters) {
            if (chapter.book_id != book.id) continue;
            ChapterView view{&chapter, chapter.chapter_type == "front_matter", 0, scene_counts[chapter.id], {}};
            if (view.front_matter) {
                view.label = "Front Matter: " + chapter.name;
            } else {
                // Front matter takes no number, so a front_matter chapter followed by two others
                // leaves those as 1 and 2. The count starts again in each book.
                view.number = ++number;
                view.label = chapter.name.empty() ? fmt::format("Chapter {}", view.number)
                                                  : fmt::format("Chapter {}: {}", view.number, chapter.name);
            }
            total += view.scenes;
            views.push_back(std::move(view));
        }
        // Without a current book every book is in focus.
        const bool in_focus = !current_book_id || single || *current_book_id == book.id;
        const bool detailed = total < detail_scene_threshold;
        auto count_lines = [&] {
            for (const ChapterView& view : views) {
                if (view.front_matter) {
                    out += fmt::format("  Front Matter: {} ({} scene{})\n", view.chapter->name, view.scenes,
                                       plural(view.scenes));
                } else {
                    out += fmt::format("  {} ({} scene{})\n", view.label, view.scenes, plural(view.scenes));
                }
            }
        };
        auto detailed_listing = [&] {
            for (const ChapterView& view : views) {
                std::string pov;
                if (auto found = first_pov.find(view.chapter->id); found != first_pov.end() && !found->second.empty()) {
                    pov = fmt::format(" (POV: {})", found->second);
                }
                if (view.front_matter) {
                    out += fmt::format("### Book Pages: {}{}\n", view.chapter->name, pov);
                } else {
                    out += fmt::format("### Chapter {}: {}{}\n", view.number, view.chapter->name, pov);
                }
                if (!view.chapter->summary.empty()) out += fmt::format("  {}\n", summary_excerpt(view.chapter->summary));
                if (view.scenes >= 2) out += fmt::format("  ({} scenes)\n", view.scenes);
            }
        };
        // With several books, 12 chapters and 60 scenes in a focused book give a heading with both
        // totals and one count line per chapter. A book out of focus has just its labels on one
        // line; a single book gets no heading.
        if (!single) {
            out += detailed ? fmt::format("## Book {}: {}\n", position + 1, book.name)
                            : fmt::format("## Book {}: {} ({} chapters, {} scenes)\n", position + 1, book.name,
                                          views.size(), total);
            if (in_focus && detailed) {
                detailed_listing();
            } else if (in_focus) {
                count_lines();
            } else if (!views.empty()) {
                std::vector<std::string> labels;
                for (const ChapterView& view : views) labels.push_back(view.label);
                out += fmt::format("  Chapters: {}\n", join(labels, ", "));
            }
        } else if (detailed) {
            detailed_listing();
        } else {
            out += fmt::format("{} chapters, {} scenes (use read_outline for detail)\n", views.size(), total);
            count_lines();
        }
        if (position + 1 < books.size()) out += "\n";
    }
    return out;
}

// A failed query, such as one on a table the database lacks, counts as 0, so it does not cost the
// whole context.
std::int32_t count_rows(SQLite::Database& connection, const char* sql) {
    try {
        return connection.execAndGet(sql).getInt();
    } catch (...) {
        return 0;
    }
}

// Sums up the story bible in one sentence that sends the model to read_story_bible for the rest.
// Kinds with a zero count are left out, except events, which appear inside the timelines part.
std::string census_line(SQLite::Database& connection) {
    std::int32_t characters = count_rows(connection, "SELECT COUNT(*) FROM characters");
    std::int32_t relationships = count_rows(connection, "SELECT COUNT(*) FROM relationships");
    std::int32_t phases = count_rows(connection, "SELECT COUNT(*) FROM relationship_phases");
    std::int32_t items = count_rows(connection, "SELECT COUNT(*) FROM items");
    std::int32_t unresolved = count_rows(
        connection, "SELECT COUNT(*) FROM items WHERE requires_resolution = 1 AND resolved_in_scene_id IS NULL");
    std::int32_t timelines = count_rows(connection, "SELECT COUNT(*) FROM timelines");
    std::int32_t events = count_rows(connection, "SELECT COUNT(*) FROM events");
    std::int32_t knowledge = count_rows(connection, "SELECT COUNT(*) FROM knowledge_entries");
    // Characters, items and events decide whether there is a line at all; relationships, timelines
    // or knowledge entries alone give an empty text.
    if (characters == 0 && items == 0 && events == 0) return {};
    std::vector<std::string> parts;
    if (characters > 0) parts.push_back(fmt::format("{} characters", characters));
    if (relationships > 0) {
        // More phases than relationships is taken as a sign that some change over time: 4
        // relationships with 7 phases mention the phases, 4 with 4 do not.
        parts.push_back(phases > relationships
                            ? fmt::format("{} relationships ({} phases — relationships change over time)",
                                          relationships, phases)
                            : fmt::format("{} relationships", relationships));
    }
    if (items > 0) {
        parts.push_back(unresolved > 0 ? fmt::format("{} items ({} unresolved)", items, unresolved)
                                       : fmt::format("{} items", items));
    }
    if (timelines > 0) {
        std::vector<std::string> names;
        try {
            for (const Timeline& timeline : select_all_timelines(connection)) names.push_back(timeline.name);
        } catch (...) {
            names.clear();
        }
        parts.push_back(fmt::format("{} timeline{} ({}) with {} events", timelines, timelines == 1 ? "" : "s",
                                    join(names, ", "), events));
    }
    if (knowledge > 0) parts.push_back(fmt::format("{} knowledge entries", knowledge));
    return fmt::format(
        "STORY BIBLE: {} — use read_story_bible to see characters, relationships, items, timelines, and what each "
        "character knows at each story event.",
        join(parts, ", "));
}

// No such group, a NULL or empty prompt and a failed query all give nullopt, so a caller cannot
// tell them apart.
std::optional<std::string> group_prompt(SQLite::Database& connection, std::string_view group_id) {
    try {
        SQLite::Statement query(connection, "SELECT system_prompt FROM chat_groups WHERE id = ?1");
        query.bind(1, std::string(group_id));
        if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
        return present(query.getColumn(0).getString());
    } catch (...) {
        return std::nullopt;
    }
}

std::string memory_text(const std::vector<ProjectMemory>& memories) {
    std::map<std::string, std::vector<const ProjectMemory*>> by_category;
    for (const ProjectMemory& memory : memories) by_category[memory.category].push_back(&memory);
    std::vector<std::string> lines;
    for (const auto& [category, entries] : by_category) {
        // Only the heading is translated; sorting goes by the raw category, giving constraint,
        // decision, definition, note, with others placed among them under their own name.
        std::string heading = category == "decision"     ? "Decisions"
                              : category == "definition" ? "Definitions"
                              : category == "constraint" ? "Constraints"
                              : category == "note"       ? "Notes"
                                                         : category;
        lines.push_back("### " + heading);
        for (const ProjectMemory* memory : entries) lines.push_back("- " + memory->content);
    }
    return join(lines, "\n");
}

/// The text before the last space within the first `limit` bytes, or those bytes when there is none.
std::string_view cut_at_space(std::string_view text, std::size_t limit) {
    std::string_view head = text.substr(0, floor_boundary(text, limit));
    // The space itself is dropped: "The quick brown fox" with a limit of 12 has the head "The
    // quick br" and gives "The quick".
    std::size_t space = head.rfind(' ');
    return space == std::string_view::npos ? head : head.substr(0, space);
}

std::string notes_text(const std::vector<BookNote>& notes) {
    std::vector<std::string> lines;
    for (const BookNote& note : notes) {
        std::string title = note.title.empty() ? std::string("Untitled") : note.title;
        if (note.content.empty()) {
            lines.push_back(fmt::format("- **{}**", title));
        } else if (note.content.size() <= 120) {
            // Sizes are in bytes: 120 go out whole, 121 are cut and marked with an ellipsis.
            lines.push_back(fmt::format("- **{}**: {}", title, note.content));
        } else {
            lines.push_back(fmt::format("- **{}**: {}…", title, cut_at_space(note.content, 120)));
        }
    }
    return join(lines, "\n");
}

// Reads the group's pinned contents oldest first and formats them together through
// collect_formatted_lines. A failure at any point drops them all, even rows already read.
std::optional<std::string> thread_text(SQLite::Database& connection, std::string_view group_id) {
    try {
        SQLite::Statement query(connection,
                                "SELECT content FROM chat_pinned_context WHERE group_id = ?1 ORDER BY created_at ASC");
        query.bind(1, std::string(group_id));
        std::vector<std::string> contents;
        while (query.executeStep()) {
            if (query.getColumn(0).isText()) contents.push_back(query.getColumn(0).getString());
        }
        return present(join(collect_formatted_lines(contents), "\n"));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// Looks for a full stop followed by a space, then for one at a line end, and only then goes by
// length. The stop is kept: "She leaves. He stays." gives "She leaves." The result is a copy, as
// the trimmed text is only a view of the argument.
std::string summary_excerpt(std::string_view summary) {
    std::string_view text = trim_unicode_white_space(summary);
    if (std::size_t stop = text.find(". "); stop != std::string_view::npos) return std::string(text.substr(0, stop + 1));
    if (std::size_t stop = text.find(".\n"); stop != std::string_view::npos) return std::string(text.substr(0, stop + 1));
    bool full_stop = text.ends_with('.');
    // With no sentence break inside, 180 bytes ending in a full stop are kept whole, while 180
    // without one are cut within the first 150.
    if ((full_stop && text.size() <= 200) || (!full_stop && text.size() <= 150)) return std::string(text);
    return std::string(cut_at_space(text, 150));
}

namespace {

/// The project's own parts of a context: everything but the conversation's prompt and pinned lines.
ProjectContext project_parts(SQLite::Database& connection, const std::optional<std::string>& current_book_id) {
    // prompt and thread_context stay unset here, which lets the result be shared between
    // conversations; with_conversation fills them in.
    ProjectContext context;
    std::vector<workspace::Book> books = workspace::list_books(connection);
    context.concepts = present(concepts_text(books));
    context.world = present(world_text(select_all_world_entries(connection)));
    std::string outline = outline_text(books, workspace::list_chapters(connection),
                                       workspace::select_scene_outlines(connection), current_book_id);
    std::string census = census_line(connection);
    std::string structure = outline;
    if (!outline.empty()) structure += "\n\n";
    structure += census;
    context.structure = present(std::move(structure));
    context.memory = present(memory_text(chat::list_project_memory_rows(connection)));
    context.author_notes = present(notes_text(db::select_all_book_notes(connection)));
    return context;
}

// The last parts built and what they were built from. The other fields must all match before parts
// may be used again; a new input to project_parts needs a field here too.
struct KeptContext {
    std::filesystem::path database;
    FileIdentity file;
    std::uint64_t changes = 0;
    std::optional<std::string> book_id;
    ProjectContext parts;
};

// Guards kept and kept_bible; hold it for any read or write of either.
std::mutex kept_mutex;
// Holds one result only, so turns that alternate between two books rebuild each time.
std::optional<KeptContext> kept;

struct KeptBible {
    std::filesystem::path database;
    FileIdentity file;
    std::uint64_t changes = 0;
    // nullopt is a valid kept result: a project that rendered no bible is not rendered again until
    // one of the other fields differs.
    std::optional<std::string> text;
};

std::optional<KeptBible> kept_bible;

// Used on a reused result and on a fresh build alike, so an edited prompt or pinned line shows at
// the next turn.
ProjectContext with_conversation(ProjectContext context, SQLite::Database& connection, std::string_view group_id) {
    context.prompt = group_prompt(connection, group_id);
    context.thread_context = thread_text(connection, group_id);
    return context;
}

}  // namespace

ProjectContext build_project_context(SQLite::Database& connection, std::string_view group_id,
                                     const std::optional<std::string>& current_book_id) {
    return with_conversation(project_parts(connection, current_book_id), connection, group_id);
}

ProjectContext project_context_for_turn(SQLite::Database& connection, const std::filesystem::path& database,
                                        std::string_view group_id, const std::optional<std::string>& current_book_id) {
    // Read before building: a change made while the parts are read leaves them stale for the next turn.
    const std::uint64_t changes = db::changes_outside_conversations(database);
    // Without a file identity nothing is reused or kept, and the parts are built anew.
    const std::optional<FileIdentity> file = file_identity(database);
    {
        std::lock_guard lock(kept_mutex);
        if (file && kept && kept->database == database && kept->file == *file && kept->changes == changes &&
            kept->book_id == current_book_id) {
            // Copied, not moved, and under the lock: kept must stay usable for later turns and may
            // be replaced by another thread.
            ProjectContext parts = kept->parts;
            return with_conversation(std::move(parts), connection, group_id);
        }
    }
    // Built outside the lock, so two turns may both build; the later one to store its parts is
    // kept. A throw here leaves kept as it was.
    ProjectContext parts = project_parts(connection, current_book_id);
    if (file) {
        std::lock_guard lock(kept_mutex);
        // Stores a copy before the conversation's texts are added, so that one group's prompt
        // cannot reach another.
        kept = KeptContext{database, *file, changes, current_book_id, parts};
    }
    return with_conversation(std::move(parts), connection, group_id);
}

std::optional<std::string> story_bible_for_turn(SQLite::Database& connection, const std::filesystem::path& database) {
    const std::uint64_t changes = db::changes_outside_conversations(database);
    const std::optional<FileIdentity> file = file_identity(database);
    {
        std::lock_guard lock(kept_mutex);
        if (file && kept_bible && kept_bible->database == database && kept_bible->file == *file &&
            kept_bible->changes == changes) {
            return kept_bible->text;
        }
    }
    std::optional<std::string> text = render_story_bible(connection, "full", std::nullopt);
    if (file) {
        std::lock_guard lock(kept_mutex);
        kept_bible = KeptBible{database, *file, changes, text};
    }
    return text;
}

}  // namespace pagora::chat_turn

/*
 * Answers the model's read calls with text drawn from the project database and the scene files. A
 * call enters at execute_read_tool, which looks up its row by name and runs the row's body; the
 * small *_body adapters bring the differing readers to one signature. Readers report trouble as a
 * ToolResult, and what still escapes them as an exception is turned into one at the entry. The
 * table at the end ties each tool to its body, its activity label and, for some, a key made from
 * the arguments. Scene text is measured in bytes and cut on character boundaries, so that the
 * offset in one answer can be passed straight into the next call.
 */
#include "tools/read_tools.h"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include <SQLiteCpp/Statement.h>

#include "bible/entity_operations.h"
#include "bible/story_bible_text.h"
#include "index/scene_text.h"
#include "providers/friendly_errors.h"
#include "text/utf8_text.h"
#include "tools/chapter_resolution.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"
#include "workspace/structure_queries.h"

using pagora::bible::render_story_bible;
using pagora::bible::select_all_characters;
using pagora::bible::select_all_items;
using pagora::bible::select_all_locations;
using pagora::bible::select_world_entry_by_name;
using pagora::db::WorldEntry;
using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;
using pagora::text::clip_to_bytes;
using pagora::text::floor_char_boundary;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::tools {
namespace {

// Leaves the entity fields at their defaults; a reader that can name what it read fills them in on
// the returned result.
ToolResult success(std::string tool_name, std::string message) {
    ToolResult result;
    result.tool_name = std::move(tool_name);
    result.success = true;
    result.message = std::move(message);
    return result;
}

// Gives the readers one wording for a failed query, so the model can tell it from a "not found"
// answer.
ToolResult database_failure(std::string_view tool_name, const std::exception& error) {
    return clean_error_for_model(tool_name, fmt::format("Database error: {}", error.what()));
}

/// The book a "book:" scope names, or nothing to show every book.
const workspace::Book* scoped_book(const std::vector<workspace::Book>& books, std::string_view scope) {
    // Null is not an error here: the caller takes it as "no filter". The loop below strips the
    // prefix repeatedly, so "book:book:2" is read like "book:2".
    if (scope.size() < 5 || !scope.starts_with("book:")) return nullptr;
    while (scope.starts_with("book:")) scope.remove_prefix(5);
    std::string_view rest = trim_unicode_white_space(scope);
    // A number is a 1-based position in the list, with 0 raised to 1, so "book:0" and "book:1"
    // both give books[0]. The check against size() keeps the index in range: "book:5" among three
    // books yields null, and thus the whole outline.
    if (auto number = parse_unsigned(rest)) {
        std::uint64_t position = *number < 1 ? 1 : *number;
        return position <= books.size() ? &books[position - 1] : nullptr;
    }
    // Text that is not a number is matched as a case-insensitive part of the name, and the first
    // match in list order wins. With "The Long Winter" before "Winter's End", "book:winter" picks
    // the former.
    std::string wanted = to_lower_unicode(rest);
    for (const auto& book : books) {
        if (to_lower_unicode(book.name).find(wanted) != std::string::npos) return &book;
    }
    // The pointers returned above lead into the caller's vector, so it must not be changed while
    // the result is in use.
    return nullptr;
}

// Loads books, chapters and scenes up front, then joins them in memory by id, keeping the order in
// which the queries return them. A chapter whose book_id matches no listed book, or a scene whose
// chapter_id matches no chapter, does not appear.
ToolResult read_outline(SQLite::Database& connection, const JsonValue& arguments) {
    constexpr std::string_view tool = "read_outline";
    std::vector<workspace::Book> books;
    std::vector<workspace::Chapter> chapters;
    std::vector<workspace::SceneOutlineRow> scenes;
    try {
        books = workspace::list_books(connection);
        chapters = workspace::list_chapters(connection);
        scenes = workspace::select_scene_outlines(connection);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    const workspace::Book* only = scoped_book(books, string_arg(arguments, "scope"));
    std::string out;
    for (const auto& book : books) {
        // Compares addresses, not contents. This works because `only` points into `books` and the
        // loop binds by reference; with a by-value loop variable no book would ever match.
        if (only && &book != only) continue;
        out += fmt::format("# {}\n", book.name);
        if (!book.synopsis.empty()) out += fmt::format("_{}_\n", book.synopsis);
        out += "\n";
        for (const auto& chapter : chapters) {
            if (chapter.book_id != book.id) continue;
            out += fmt::format("## {}{}\n", chapter.name,
                               chapter.chapter_type == "front_matter" ? " [Front Matter]" : "");
            if (!chapter.summary.empty()) out += fmt::format("_{}_\n", chapter.summary);
            std::size_t number = 0;
            for (const auto& scene : scenes) {
                if (scene.chapter_id != chapter.id) continue;
                // Counted before the skip below, so a scene without a line still uses up its
                // number. If scene 1 has neither POV nor synopsis, the next line reads "Scene 2",
                // not "Scene 1".
                ++number;
                bool has_pov = scene.pov_character_name.has_value();
                if (!has_pov && scene.synopsis.empty()) continue;
                out += fmt::format("  - Scene {}", number);
                if (has_pov) out += fmt::format(" (POV: {})", *scene.pov_character_name);
                if (!scene.synopsis.empty()) out += fmt::format(": {}", scene.synopsis);
                // Warns the model not to rely on this summary and names the tool that reads the
                // current text.
                if (scene.synopsis_stale) out += " [synopsis may be outdated — read_manuscript for current content]";
                out += "\n";
            }
            out += "\n";
        }
    }
    // Each printed book adds at least its "# " heading, so this refusal means that there are no
    // books at all; a project of empty books still succeeds.
    if (trim_unicode_white_space(out).empty()) return clean_error_for_model(tool, "No project structure found");
    return success(std::string(tool), std::move(out));
}

// A template because the three loaders return different record types; all it needs of a record is
// a `name` that can be appended to a string.
template <class Record>
ToolResult list_names(std::string_view plural, const std::vector<Record>& records) {
    // An empty list is a success, since "there are none" is a valid answer. Otherwise the message
    // reads like "2 items found: Lamp, Key".
    if (records.empty()) return success("list_entities", fmt::format("No {} found in this project.", plural));
    std::string names;
    for (const auto& record : records) {
        if (!names.empty()) names += ", ";
        names += record.name;
    }
    return success("list_entities", fmt::format("{} {} found: {}", records.size(), plural, names));
}

ToolResult list_entities(SQLite::Database& connection, const JsonValue& arguments) {
    std::string type = string_arg(arguments, "entity_type");
    // A failing loader is reported, so that the model does not take it for an empty project.
    try {
        // The loader runs while the argument is being evaluated, inside the try, so its exception
        // is caught below. The comparison is exact: "Item" or "items" falls through to the
        // refusal, which tells the model the accepted words.
        if (type == "item") return list_names("items", select_all_items(connection));
        if (type == "location") return list_names("locations", select_all_locations(connection));
        if (type == "character") return list_names("characters", select_all_characters(connection));
    } catch (const std::exception& error) {
        return database_failure("list_entities", error);
    }
    return clean_error_for_model("list_entities",
                                 fmt::format("Unknown entity type: '{}'. Use character, location, or item.", type));
}

// Has no try of its own: an exception from rendering passes up to execute_read_tool, which reports
// its text without the "Database error: " prefix.
ToolResult read_story_bible(SQLite::Database& connection, const JsonValue& arguments) {
    std::string section = string_arg_or(arguments, "scope", "full");
    std::string filter = string_arg(arguments, "character_name");
    // An empty filter is passed as nullopt, meaning no filter, rather than as an empty name. The
    // view borrows from `filter`, which therefore has to be a named local that outlives the call.
    std::optional<std::string> text = render_story_bible(
        connection, section, filter.empty() ? std::nullopt : std::optional<std::string_view>(filter));
    if (!text) return clean_error_for_model("read_story_bible", "No structural data found in this project.");
    return success("read_story_bible", std::move(*text));
}

// Works in two modes. A name looks up one entry and returns at once, so a category given along
// with it is ignored; only without a name is the category listed.
ToolResult read_world_building(SQLite::Database& connection, const JsonValue& arguments) {
    constexpr std::string_view tool = "read_world_building";
    std::string name = string_arg(arguments, "name");
    std::string category = string_arg(arguments, "category");
    if (!name.empty()) {
        std::optional<WorldEntry> entry;
        try {
            entry = select_world_entry_by_name(connection, name);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        if (!entry) return clean_error_for_model(tool, fmt::format("World entry '{}' not found", name));
        // An entry without content still succeeds, with a placeholder, so the model learns that
        // the entry exists and is merely unwritten.
        ToolResult result = success(std::string(tool),
                                    entry->content.empty()
                                        ? fmt::format("# {} ({})\n\n*No content yet.*", entry->name, entry->category)
                                        : fmt::format("# {} ({})\n\n{}", entry->name, entry->category, entry->content));
        result.entity_type = "world_entry";
        result.entity_id = entry->id;
        result.entity_name = entry->name;
        return result;
    }
    if (category.empty()) return clean_error_for_model(tool, "Provide either a 'name' or 'category' parameter.");
    // The heading goes in first, so a size of 1 after the query means that no row matched.
    std::vector<std::string> parts{fmt::format("## World Building: {}", category)};
    try {
        // Both sides go through LOWER, which in stock SQLite folds ASCII letters only: "Magic"
        // finds "magic", but accented letters must match in case. The category is bound rather
        // than pasted into the statement, so quotes in it cannot alter the SQL.
        SQLite::Statement query(connection,
                                "SELECT id, name, category, content, COALESCE(featured_image, '') FROM world_entries "
                                "WHERE LOWER(category) = LOWER(?1) ORDER BY name");
        // Parameters are numbered from 1 but result columns from 0, so getColumn(1) below is the
        // name and getColumn(3) the content. Reordering the SELECT list means changing those
        // indexes too.
        query.bind(1, category);
        while (query.executeStep()) {
            std::string entry_name = query.getColumn(1).getString();
            std::string content = query.getColumn(3).getString();
            parts.push_back(content.empty() ? fmt::format("### {}\n*No content yet.*", entry_name)
                                            : fmt::format("### {}\n{}", entry_name, content));
        }
    } catch (const std::exception& error) {
        return clean_error_for_model(tool, fmt::format("Database error: Database error: {}", error.what()));
    }
    if (parts.size() == 1) {
        return clean_error_for_model(tool, fmt::format("No world entries found in category '{}'", category));
    }
    std::string message;
    for (const auto& part : parts) {
        if (!message.empty()) message += "\n\n";
        message += part;
    }
    ToolResult result = success(std::string(tool), std::move(message));
    // Only the type is set, because the answer may cover several entries and no single id or name
    // would fit.
    result.entity_type = "world_entry";
    return result;
}

// The most bytes of scene text one answer carries, both for a whole chapter and for a window into
// one scene. Headings and continuation notes come on top of it.
constexpr std::size_t manuscript_budget = 12000;

/// `key` when it is a JSON integer that fits signed 64 bits.
std::optional<std::int64_t> optional_integer(const JsonValue& arguments, std::string_view key) {
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find(std::string(key));
    // Only a real JSON integer counts: "3" as a string or 3.0 gives nothing. For scene_number that
    // means read_manuscript falls back to the whole chapter.
    if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
    // An unsigned value above INT64_MAX would wrap on conversion, 18446744073709551615 turning
    // into -1, so it is treated as absent.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

/// `offset` as a byte position: a JSON integer of at least 0, else 0.
std::uint64_t offset_arg(const JsonValue& arguments) {
    if (!arguments.is_object()) return 0;
    auto found = arguments.find("offset");
    if (found == arguments.end()) return 0;
    // Unsigned values are taken first, at their full 64-bit range. The signed case below covers
    // integers stored as signed: 5 passes, while -5 drops to 0 and so starts at the beginning.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(found->get<std::int64_t>());
    return 0;
}

// Adds scenes in order until the next one would go over the budget, shows a part of that one if
// enough room is left, then lists the synopses of what was not reached. `scenes` must hold this
// chapter's scenes in reading order, because the numbers in the notes are positions in it.
std::string read_whole_chapter(const std::filesystem::path& working_dir, const workspace::Chapter& chapter,
                               const std::vector<const workspace::Scene*>& scenes) {
    std::vector<std::string> parts{fmt::format("## {}", chapter.name)};
    std::size_t taken = 0;
    std::optional<std::size_t> first_left_out;
    for (std::size_t position = 0; position < scenes.size(); ++position) {
        // Blank scenes are skipped in the output but keep their position, so the number shown is
        // the one to pass back as scene_number.
        const std::size_t number = position + 1;
        std::string text = index::strip_scene_html(working_dir, scenes[position]->manuscript_path);
        if (trim_unicode_white_space(text).empty()) continue;
        // `taken` grows only when a scene fits whole, so it never passes the budget. The zero case
        // in the next line still guards the unsigned subtraction from wrapping. The cut is moved
        // back to a character boundary, so a multi-byte character is not split.
        if (taken + text.size() > manuscript_budget) {
            std::size_t room = taken >= manuscript_budget ? 0 : floor_char_boundary(text, manuscript_budget - taken);
            // A short stub is not worth showing. With 9000 bytes taken, a 5000-byte scene is cut
            // at about 3000 and its note says offset=3000; with 11900 taken, only 100 bytes are
            // left and the scene is left out entirely.
            if (room > 200) {
                parts.push_back(fmt::format(
                    "### Scene {}\n{}...\n\n[Scene {} truncated at character {} of {}. Use read_manuscript with "
                    "chapter_name=\"{}\", scene_number={}, offset={} to continue.]",
                    number, std::string_view(text).substr(0, room), number, room, text.size(), chapter.name, number,
                    room));
                // The cut scene carries its own continuation note, so the unread list starts after
                // it. If it was the last scene, this value lies past the end and the check after
                // the loop drops the list.
                first_left_out = number + 1;
            } else {
                // Nothing of this scene was shown, so it is itself the first unread one.
                first_left_out = number;
            }
            // Stops even if a later, shorter scene would fit, so that the text shown has no gap
            // before the unread scenes.
            break;
        }
        parts.push_back(fmt::format("### Scene {}\n{}", number, text));
        taken += text.size();
    }
    if (first_left_out && *first_left_out <= scenes.size()) {
        std::string note = fmt::format(
            "[CONTENT CONTINUES: Scenes {}-{} not included due to length. To read them, call read_manuscript with "
            "chapter_name=\"{}\" and scene_number for each.\n\nUnread scene summaries:",
            *first_left_out, scenes.size(), chapter.name);
        // These scenes' files were not opened, so blank ones are listed too. The loop counts from
        // 1 like the scene numbers, hence the -1 in the index.
        for (std::size_t number = *first_left_out; number <= scenes.size(); ++number) {
            const std::string& synopsis = scenes[number - 1]->synopsis;
            note += fmt::format("\n- Scene {}: {}", number, synopsis.empty() ? std::string("No synopsis") : synopsis);
        }
        note += "]";
        parts.push_back(std::move(note));
    }
    std::string message;
    for (const auto& part : parts) {
        if (!message.empty()) message += "\n\n";
        message += part;
    }
    return message;
}

// Finds the chapter, then takes one of two paths: without a scene_number the whole chapter within
// the budget, with one a window into that scene starting at the offset. The offset plays no part
// in the whole-chapter path.
ToolResult read_manuscript(SQLite::Database& connection, const std::filesystem::path& working_dir,
                           const JsonValue& arguments, const std::optional<std::string>& book_id) {
    constexpr std::string_view tool = "read_manuscript";
    const std::string chapter_name = string_arg(arguments, "chapter_name");
    if (chapter_name.empty()) return clean_error_for_model(tool, "Missing required field: chapter_name");
    std::vector<workspace::Chapter> chapters;
    std::vector<workspace::Scene> scenes;
    try {
        chapters = workspace::list_chapters(connection);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // The chapter is matched against the chapters of all books; `book_id` goes along to the
    // resolver.
    std::optional<workspace::Chapter> chapter = resolve_chapter(chapters, chapter_name, book_id);
    if (!chapter) return clean_error_for_model(tool, fmt::format("Chapter '{}' not found", chapter_name));
    try {
        scenes = workspace::list_scenes(connection);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // Holds pointers into `scenes`, which must not be changed from here on. An empty list is
    // refused here, before a scene number is looked at.
    std::vector<const workspace::Scene*> own;
    for (const auto& scene : scenes) {
        if (scene.chapter_id == chapter->id) own.push_back(&scene);
    }
    if (own.empty()) return clean_error_for_model(tool, fmt::format("Chapter '{}' has no scenes", chapter_name));

    std::optional<std::int64_t> scene_number = optional_integer(arguments, "scene_number");
    if (!scene_number) {
        ToolResult result = success(std::string(tool), read_whole_chapter(working_dir, *chapter, own));
        result.entity_type = "chapter";
        result.entity_id = chapter->id;
        result.entity_name = chapter->name;
        return result;
    }
    // Yields either the scene or a message saying why there is none; the message goes to the model
    // as it is.
    auto found = scene_by_number(*chapter, scenes, *scene_number);
    if (auto* failure = std::get_if<std::string>(&found)) return clean_error_for_model(tool, *failure);
    // Refers into `found`, which stays alive to the end of the function.
    const workspace::Scene& scene = std::get<workspace::Scene>(found);
    // Stripped by the same function as in read_whole_chapter, so an offset printed there points at
    // the same place here. Offsets count in this stripped text, not in the stored HTML.
    const std::string text = index::strip_scene_html(working_dir, scene.manuscript_path);
    // Checked before the offset, so a blank scene gets a hint on how to fill it instead of a
    // complaint about an offset past the end.
    if (trim_unicode_white_space(text).empty()) {
        return success(std::string(tool),
                       fmt::format("## {} — Scene {}\n\n*This scene exists but has no content yet. Use write_scene or "
                                   "replace_scene_content to add prose.*",
                                   chapter->name, *scene_number));
    }
    const std::uint64_t offset = offset_arg(arguments);
    // An offset equal to the size is refused as well, since nothing is left to read. Past this
    // check the offset is below text.size(), so narrowing it to size_t below loses nothing.
    if (offset >= text.size()) {
        return clean_error_for_model(
            tool, fmt::format("Offset {} is past the end of the scene ({} characters total)", offset, text.size()));
    }
    // An offset inside a multi-byte character moves back to its first byte, so that character is
    // repeated rather than broken.
    const std::size_t window_start = floor_char_boundary(text, static_cast<std::size_t>(offset));
    // For a 30000-byte scene, offset 12000 gives the window 12000 to 24000, and offset 24000 the
    // rest up to 30000 with no further note. The end moves back to a character boundary when it
    // falls inside one.
    const std::size_t window_end = window_start + manuscript_budget < text.size()
                                       ? floor_char_boundary(text, window_start + manuscript_budget)
                                       : text.size();
    std::string_view window = std::string_view(text).substr(window_start, window_end - window_start);
    // The heading shows the adjusted start, not the requested offset; a small offset that moves
    // back to 0 gets the plain heading.
    std::string message = window_start == 0
                              ? fmt::format("## {} — Scene {}\n\n{}", chapter->name, *scene_number, window)
                              : fmt::format("## {} — Scene {} (continued from offset {})\n\n{}", chapter->name,
                                            *scene_number, window_start, window);
    // The end of this window is the offset to pass next. It already sits on a character boundary,
    // so consecutive reads join without a gap or an overlap.
    if (window_end < text.size()) {
        message += fmt::format(
            "\n\n*(Content truncated at character {} of {}. Use read_manuscript with chapter_name: \"{}\", "
            "scene_number: {}, offset: {} to continue reading.)*",
            window_end, text.size(), chapter->name, *scene_number, window_end);
    }
    ToolResult result = success(std::string(tool), std::move(message));
    result.entity_type = "scene";
    result.entity_id = scene.id;
    return result;
}

}  // namespace

// Runs a call only if its row is a read tool with a body. A tool of another kind, or a row without
// a body such as search_manuscript in the table below, gets the same answer as an unknown name.
ToolResult execute_read_tool(SQLite::Database& connection, const std::filesystem::path& working_dir,
                             const ProviderToolCall& call, const std::optional<std::string>& book_id) {
    const ToolRow* tool = find_tool_row(call.name);
    if (tool && tool->use.kind == ToolKind::read && tool->use.body) {
        try {
            return tool->use.body(connection, call.arguments, ToolContext{book_id, std::nullopt, working_dir});
        } catch (const std::exception& error) {
            return clean_error_for_model(call.name, error.what());
        }
    }
    return clean_error_for_model(call.name, fmt::format("Unknown read tool: {}", call.name));
}

namespace {

// The adapters exist so that each table row can hold a body of the same shape; those whose reader
// needs no context leave that parameter unnamed.
ToolResult list_entities_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    return list_entities(connection, arguments);
}
ToolResult read_outline_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    return read_outline(connection, arguments);
}
ToolResult read_story_bible_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    return read_story_bible(connection, arguments);
}
ToolResult read_world_building_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    return read_world_building(connection, arguments);
}
ToolResult read_manuscript_body(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    // Without a working directory an empty path is passed on, and scene paths are then resolved
    // against that.
    return read_manuscript(connection, context.working_dir.value_or(std::filesystem::path()), arguments,
                           context.book_id);
}

// The label only describes the call, so an unknown type becomes "entities" here, while
// list_entities itself refuses it.
std::string list_entities_label(const JsonValue& arguments) {
    std::string type = text_or(arguments, "entity_type", "");
    std::string_view plural = type == "item" ? "items" : type == "location" ? "locations"
                                                    : type == "character" ? "characters" : "entities";
    return fmt::format("Listing all {}", plural);
}

std::string read_outline_label(const JsonValue&) { return "Reading project outline"; }

std::string read_story_bible_label(const JsonValue& arguments) {
    std::string scope = text_or(arguments, "scope", "");
    if (scope == "items") return "Reading items and clues";
    if (scope == "timeline") return "Reading story timeline";
    if (scope == "knowledge") return "Reading character knowledge";
    if (scope == "characters") return "Reading character profiles";
    // Covers "full", a missing scope and unknown values alike.
    return "Reading story bible";
}

std::string read_manuscript_label(const JsonValue& arguments) {
    std::string chapter = text_or(arguments, "chapter_name", "manuscript");
    // A bare number is spelled out, "3" becoming "Chapter 3", while a title such as "The Garden"
    // stays as given.
    if (std::all_of(chapter.begin(), chapter.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        chapter = "Chapter " + chapter;
    }
    std::optional<std::string> scene = integer_text(arguments, "scene_number");
    // Without a scene number the whole chapter is read and the offset ignored, so the label leaves
    // it out too.
    if (!scene) return fmt::format("Reading {}", chapter);
    std::optional<std::string> offset = integer_text(arguments, "offset");
    // Mirrors offset_arg: a negative offset is read as 0, so neither it nor "0" is announced as
    // continuing.
    bool forward = offset && !offset->starts_with('-') && *offset != "0";
    if (forward) return fmt::format("Reading {} scene {} (continuing from offset {})", chapter, *scene, *offset);
    return fmt::format("Reading {} scene {}", chapter, *scene);
}

std::string read_world_building_label(const JsonValue& arguments) {
    // Tests name before category, in the same order as read_world_building, so the label names
    // what will really be fetched.
    if (has_text(arguments, "name")) return fmt::format("Reading world entry \"{}\"", text_or(arguments, "name", ""));
    if (has_text(arguments, "category")) {
        return fmt::format("Reading {} world building", text_or(arguments, "category", ""));
    }
    return "Reading world building";
}

std::string search_label(const JsonValue& arguments) {
    // Shortens the query to at most 40 bytes for display. The outer std::string copies the clipped
    // text while the temporary from text_or is still alive.
    std::string shown = has_text(arguments, "query")
                            ? std::string(clip_to_bytes(text_or(arguments, "query", ""), 40))
                            : std::string("...");
    return fmt::format("Searching manuscript for \"{}\"", shown);
}

std::optional<std::string> list_entities_key(const JsonValue& arguments) {
    // Gives "list:item" for items and "list:all" when no type is named.
    return "list:" + text_or(arguments, "entity_type", "all");
}

// Puts the tool name first, so an outline and a story bible read of the same scope get different
// keys. An outline call with scope "book:1" and no book_name gives "read_outline:default:book:1".
std::string outline_scope_key(std::string_view tool, const JsonValue& arguments) {
    return fmt::format("{}:{}:{}", tool, text_or(arguments, "book_name", "default"), text_or(arguments, "scope", "all"));
}

std::optional<std::string> read_outline_key(const JsonValue& arguments) {
    return outline_scope_key("read_outline", arguments);
}

std::optional<std::string> read_story_bible_key(const JsonValue& arguments) {
    // The character filter changes the answer, so it is part of the key: reads of the same scope
    // for two characters must not look alike.
    return outline_scope_key("read_story_bible", arguments) + ":" + text_or(arguments, "character_name", "");
}

}  // namespace

// Unlike the bare descriptions, the last part of each row tells the program how to run and show
// the tool. Its designated initialisers must follow the order in which the members are declared,
// and members left out keep their defaults.
std::span<const ToolRow> read_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // Two rows stand apart. search_manuscript has a label but no body, so execute_read_tool does
    // not run it. list_entities has a body but is marked as not offered and has no description or
    // arguments; a call that names it can still be run.
    static const ToolRow rows[] = {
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
         },
         {.kind = ToolKind::read, .step = ChatStep::read, .body = read_manuscript_body,
          .activity = read_manuscript_label}},
        {"search_manuscript",
         {"Semantic search across the manuscript for relevant passages. Returns the most relevant chunks. Use "
          "when looking for specific content, themes, or events."},
         {
             {"query", string, required, {}, "What to search for — a concept, event, theme, or passage"},
         },
         {.kind = ToolKind::read, .step = ChatStep::search, .activity = search_label}},
        {"read_outline",
         {"Read the full structural outline with detailed chapter synopses and scene-level breakdowns. The "
          "system prompt only contains a compact overview (chapter titles + one-line summaries). Use this tool "
          "when you need full synopses for structural analysis, pacing review, or narrative arc understanding. "
          "Supports scoping to a specific book with 'book:N'."},
         {
             {"scope", string, optional, {},
              "Optional: 'book:N' for a specific book (e.g. 'book:1'), or omit for the full outline"},
         },
         {.kind = ToolKind::read, .step = ChatStep::read, .body = read_outline_body, .activity = read_outline_label,
          .read_key = read_outline_key, .needs_outline = true}},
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
         },
         {.kind = ToolKind::read, .step = ChatStep::read, .body = read_world_building_body,
          .activity = read_world_building_label}},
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
         },
         {.kind = ToolKind::read, .step = ChatStep::read, .body = read_story_bible_body,
          .activity = read_story_bible_label, .read_key = read_story_bible_key}},
        {"list_entities",
         {},
         {
         },
         {.kind = ToolKind::read, .step = ChatStep::read, .body = list_entities_body, .activity = list_entities_label,
          .read_key = list_entities_key, .offered = false}},
    };
    // The span borrows the static rows, which remain valid for the rest of the program, so callers
    // may keep pointers to single rows.
    return rows;
}

}  // namespace pagora::tools

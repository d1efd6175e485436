// The prose tools: a new scene with its prose, a whole rewrite, and an insertion after an anchor.
#include "tools/prose_tools.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "base/best_effort.h"
#include "bible/entity_operations.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "text/utf8_text.h"
#include "tools/changed_books.h"
#include "tools/chapter_resolution.h"
#include "tools/manuscript_tools.h"
#include "tools/scene_html_from_markdown.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"
#include "workspace/book_lock.h"
#include "workspace/manuscript_rows.h"
#include "workspace/scene_files.h"
#include "workspace/structure_queries.h"
#include "workspace/word_count.h"

using pagora::base::best_effort;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;

namespace pagora::tools {
namespace {

using workspace::Chapter;
using workspace::Scene;

// Reads a key that the argument tables do not declare to the model. The result is empty when the
// arguments are not an object, the key is absent or its value is not a string, and scene_html then
// converts the content without an original to go by.
std::optional<std::string> original_content(const JsonValue& arguments) {
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find("_original_content");
    if (found == arguments.end()) return std::nullopt;
    return json_string_text(*found);
}

/// The JSON strings of a list argument; other elements and other kinds are skipped.
std::vector<std::string> name_list(const JsonValue& arguments, std::string_view key) {
    std::vector<std::string> out;
    if (!arguments.is_object()) return out;
    auto found = arguments.find(std::string(key));
    // A lone string where a list is expected gives no names: "characters": "Mara" yields an empty
    // list, while ["Mara", 3] yields just "Mara".
    if (found == arguments.end() || !found->is_array()) return out;
    for (const JsonValue& element : *found) {
        if (auto text = json_string_text(element)) out.push_back(*text);
    }
    return out;
}

/// The ids the names find, each once, in the order of first appearance; misses and errors skipped.
template <class Lookup>
std::vector<std::string> resolve_names(const std::vector<std::string>& names, Lookup&& lookup) {
    std::vector<std::string> ids;
    for (const std::string& name : names) {
        // Declared inside the loop, so a lookup that throws leaves it empty instead of carrying
        // over the id of the previous name.
        std::optional<std::string> id;
        best_effort("look up a linked record", [&] {
            id = lookup(name);
        });
        // Two names may lead to the same record. If three names find the ids a, a and b, the
        // result is a, b. The search is linear, which suits the short lists a scene has.
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    }
    return ids;
}

// The single-name counterpart of resolve_names. An empty name is not looked up at all, and a miss
// or an exception gives nothing, so an unknown location or event leaves the link unset and does
// not fail the whole tool.
template <class Lookup>
std::optional<std::string> resolve_name(const std::string& name, Lookup&& lookup) {
    if (name.empty()) return std::nullopt;
    try {
        return lookup(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// SceneFields takes its id lists as JSON text. An empty list becomes "[]", the same form
// write_scene passes for the tags.
std::string id_array(const std::vector<std::string>& ids) { return nlohmann::json(ids).dump(); }

}  // namespace

// All three prose tools convert through this one function, so a scene gets the same kind of HTML
// whether it is created, replaced or extended.
std::string scene_html(const JsonValue& arguments, std::string_view content) {
    return markdown_to_scene_html(content, original_content(arguments));
}

// For the invalid and io kinds this takes the error's detail, for the other kinds its message.
// Callers put their own words in front, such as "Failed to write: ".
std::string plain_text(const AppError& error) {
    bool wrapped = error.kind() == AppError::Kind::invalid || error.kind() == AppError::Kind::io;
    return wrapped ? error.detail() : error.message();
}

// Turns the exception of the lock check into a value: a text means the chapter must not be
// changed, nothing means it may. An AppError raised for another reason also counts as a refusal.
// Other exceptions pass through to the caller.
std::optional<std::string> locked_chapter(SQLite::Database& connection, const std::string& chapter_id) {
    try {
        workspace::ensure_chapter_book_editable(connection, chapter_id);
    } catch (const AppError& error) {
        return error.message();
    }
    return std::nullopt;
}

ToolResult prose_success(std::string_view tool, std::string message, const Scene& scene, json::Json data) {
    // The fields are filled by position, so this line depends on the order in which ToolResult
    // declares them. The scene's id goes along to tell the receiver which record the call
    // concerned.
    return ToolResult{std::string(tool), true, std::move(message), std::string("scene"), scene.id, std::nullopt,
                      std::move(data)};
}

// Creates the scene's row first, because the row supplies the id and manuscript path the later
// steps need, then fills in synopsis and links, and writes the prose last. A failure to write the
// file returns an error with the row already inserted; when the call goes through run_isolated,
// its savepoint takes the row back.
ToolResult write_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "write_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::string content = string_arg(arguments, "content");
    std::string synopsis = string_arg(arguments, "synopsis");
    // Only the content is demanded here. The chapter name may be missing, since the context can
    // supply the chapter.
    if (content.empty()) return clean_error_for_model(tool, "Missing required field: content");
    if (!context.working_dir) return clean_error_for_model(tool, "No working directory available");

    std::vector<Chapter> chapters;
    try {
        chapters = workspace::list_chapters(connection);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Database error: {}", error.message()));
    }
    std::optional<Chapter> chapter;
    // A given name takes precedence over the current chapter. If it does not resolve, the tool
    // fails and does not fall back to the context, so prose is not put into a chapter the caller
    // did not name.
    if (!chapter_name.empty()) {
        chapter = resolve_chapter(chapters, chapter_name, context.book_id);
    } else if (context.chapter_id) {
        auto current = std::find_if(chapters.begin(), chapters.end(),
                                    [&](const Chapter& each) { return each.id == *context.chapter_id; });
        // A context chapter that is not in the list leaves the choice open, and the error below
        // reports it.
        if (current != chapters.end()) chapter = *current;
    }
    if (!chapter) {
        return clean_error_for_model(tool, "Could not determine which chapter to add the scene to. Specify a chapter_name.");
    }
    // Checked before the insert, so a locked book does not gain an empty scene.
    if (auto locked = locked_chapter(connection, chapter->id)) return clean_error_for_model(tool, *locked);

    Scene scene;
    try {
        scene = workspace::insert_scene_row(connection, chapter->id);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Failed to create scene: {}", plain_text(error)));
    }
    if (!synopsis.empty()) {
        ignoring_errors([&] {
            // Besides the text this clears the stale flag, which the later update_scene_row call
            // does not mention. The values are bound by number, the id as ?1 and the synopsis as
            // ?2, although ?2 comes first in the statement. The time is written in UTC with
            // milliseconds.
            db::execute(connection,
                        "UPDATE scenes SET synopsis = ?2, synopsis_stale = 0, "
                        "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                        scene.id, synopsis);
        });
    }

    // The lambda reduces the found record to its id, which is all the scene stores. It holds the
    // connection by reference, which is fine because resolve_names calls it at once and does not
    // keep it.
    std::vector<std::string> character_ids = resolve_names(name_list(arguments, "characters"), [&](const std::string& name) {
        auto found = select_character_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    std::vector<std::string> item_ids = resolve_names(name_list(arguments, "items"), [&](const std::string& name) {
        auto found = select_item_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    auto location_id = resolve_name(string_arg(arguments, "location"), [&](const std::string& name) {
        auto found = select_location_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    auto pov_id = resolve_name(string_arg(arguments, "pov_character"), [&](const std::string& name) {
        auto found = select_character_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    auto event_id = resolve_name(string_arg(arguments, "event"), [&](const std::string& name) {
        auto found = select_event_by_name(connection, name);
        return found ? std::optional<std::string>(found->id) : std::nullopt;
    });
    // The character whose view the scene takes is also counted as present. With characters "Mara"
    // and pov_character "Tom" the list holds both ids; if Tom is already listed, his id is not
    // added again.
    if (pov_id && std::find(character_ids.begin(), character_ids.end(), *pov_id) == character_ids.end()) {
        character_ids.push_back(*pov_id);
    }
    // This default stays when the argument is absent or not a string. It is one of the values the
    // tool's definition lists.
    std::string scene_type = "none";
    if (arguments.is_object()) {
        auto found = arguments.find("scene_type");
        if (found != arguments.end() && found->is_string()) scene_type = found->get<std::string>();
    }
    ignoring_errors([&] {
        // Writes all the links in one update. The synopsis is passed again because the record
        // includes it, and the empty outline notes, "during" and "[]" are the starting values for
        // fields the tool has no argument for. A failure here does not fail the tool: the prose is
        // still written.
        workspace::update_scene_row(connection, scene.id,
                                    workspace::SceneFields{synopsis, "", pov_id, location_id, event_id, "during",
                                                           scene_type, id_array(character_ids), id_array(item_ids),
                                                           "[]"});
    });

    try {
        // The path comes from the row inserted above, so the file and the row agree on where the
        // prose is.
        workspace::write_manuscript_file(connection, *context.working_dir, scene.manuscript_path,
                                         scene_html(arguments, content));
    } catch (const AppError& error) {
        // The wording differs from that of the other tools because a row has been inserted by this
        // point.
        return clean_error_for_model(tool,
                                     fmt::format("Created scene in DB but failed to write content: {}", plain_text(error)));
    }
    // The status is set only after the file has been written, so a scene is not marked as updated
    // while its prose is missing.
    ignoring_errors([&] { workspace::update_scene_status_row(connection, scene.id, std::string(kAiUpdated)); });

    // Unlike the results of the two editing tools, this one has no scene_number, because the
    // caller did not give one.
    json::Json data = json::Json::object();
    data["chapter_name"] = chapter->name;
    data["manuscript_path"] = scene.manuscript_path;
    data["status"] = kAiUpdated;
    return prose_success(tool,
                         fmt::format("Created new scene in '{}' with {} characters of prose (marked as ai_updated)",
                                     chapter->name, content.size()),
                         scene, std::move(data));
}

namespace {

/// At most the first 60 bytes, cut back to a character start.
std::string anchor_quote(std::string_view anchor) {
    if (anchor.size() <= 60) return std::string(anchor);
    // The cut falls on a byte count and so may hit the middle of a character. Continuation bytes
    // have the bits 10 at the top, which the mask tests. If a two-byte "é" fills bytes 59 and 60,
    // the loop stops at 59 and drops it whole; if a character begins exactly at byte 60, all 60
    // bytes before it are kept.
    std::size_t end = 60;
    while (end > 0 && (static_cast<unsigned char>(anchor[end]) & 0xC0) == 0x80) --end;
    return std::string(anchor.substr(0, end));
}

/// A scene named by chapter and number, with its chapter, or the failure text.
struct SceneTarget {
    // Both members are copies, so a target does not depend on the lists it was picked from.
    Chapter chapter;
    Scene scene;
};

// The shared first half of both editing tools: load the chapters, resolve the name, load the
// scenes, pick the number, check the lock. The first step to fail ends the search with its
// message, and the caller wraps that text as the tool's error.
std::variant<SceneTarget, std::string> locate_scene(SQLite::Database& connection, const std::string& chapter_name,
                                                    std::int64_t scene_number,
                                                    const std::optional<std::string>& book_id) {
    std::vector<Chapter> chapters;
    std::vector<Scene> scenes;
    try {
        chapters = workspace::list_chapters(connection);
    } catch (const AppError& error) {
        return fmt::format("Database error: {}", error.message());
    }
    std::optional<Chapter> chapter = resolve_chapter(chapters, chapter_name, book_id);
    // Returned before the scenes are read, so a wrong name costs only one query.
    if (!chapter) return fmt::format("Chapter '{}' not found", chapter_name);
    try {
        scenes = workspace::list_scenes(connection);
    } catch (const AppError& error) {
        return fmt::format("Database error: {}", error.message());
    }
    auto scene = scene_by_number(*chapter, scenes, scene_number);
    // The text from scene_by_number is passed on unchanged, since it already says what was wrong
    // with the number.
    if (auto* failure = std::get_if<std::string>(&scene)) return *failure;
    SceneTarget target{*chapter, std::get<Scene>(scene)};
    if (auto locked = locked_chapter(connection, target.chapter.id)) return *locked;
    return target;
}

// Builds the data part of a successful edit. Name and path come from the stored records, while the
// number repeats the request.
json::Json existing_scene_data(const SceneTarget& target, std::int64_t scene_number) {
    json::Json data = json::Json::object();
    data["chapter_name"] = target.chapter.name;
    data["scene_number"] = scene_number;
    data["manuscript_path"] = target.scene.manuscript_path;
    data["status"] = kAiUpdated;
    return data;
}

}  // namespace

// Overwrites the manuscript file of an existing scene and then brings its row into line. The row's
// id and path stay the same, so whatever refers to the scene keeps working.
ToolResult replace_scene_content(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "replace_scene_content";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t scene_number = integer_arg(arguments, "scene_number");
    std::string content = string_arg(arguments, "content");
    if (chapter_name.empty() || scene_number < 1 || content.empty()) {
        return clean_error_for_model(tool, "Missing required fields: chapter_name, scene_number, content");
    }
    // The manuscript path is resolved against this directory, so without it there is nowhere to
    // write. It is checked before the database is queried.
    if (!context.working_dir) return clean_error_for_model(tool, "No working directory available");

    auto located = locate_scene(connection, chapter_name, scene_number, context.book_id);
    if (auto* failure = std::get_if<std::string>(&located)) return clean_error_for_model(tool, *failure);
    // A reference into the variant, not a copy: located must not be reassigned while target is in
    // use.
    const SceneTarget& target = std::get<SceneTarget>(located);

    try {
        workspace::write_manuscript_file(connection, *context.working_dir, target.scene.manuscript_path,
                                         scene_html(arguments, content));
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Failed to write: {}", plain_text(error)));
    }
    // Kept apart from the synopsis step below, so trouble with one of the two does not hold back
    // the other.
    ignoring_errors([&] { workspace::update_scene_status_row(connection, target.scene.id, std::string(kAiUpdated)); });

    std::string synopsis = string_arg(arguments, "synopsis");
    ignoring_errors([&] {
        // An empty synopsis is treated as not given: the old text is kept and marked as stale, and
        // no SceneFields update is made. An empty string therefore cannot be used to erase a
        // synopsis.
        if (synopsis.empty()) return workspace::set_synopsis_stale_row(connection, target.scene.id, true);
        const Scene& stored = target.scene;
        // Every field of the record is written, so the stored links, type and tags have to be
        // handed back along with the new synopsis to survive the update.
        workspace::update_scene_row(connection, stored.id,
                                    workspace::SceneFields{synopsis, stored.outline_notes, stored.pov_character_id,
                                                           stored.location_id, stored.event_id, stored.event_position,
                                                           stored.scene_type, stored.character_ids, stored.item_ids,
                                                           stored.tags});
        // Clears the flag only once the new synopsis is stored, because an exception from the
        // update skips this line.
        workspace::set_synopsis_stale_row(connection, stored.id, false);
    });

    return prose_success(tool,
                         fmt::format("Replaced scene {} in '{}' ({} characters, marked as ai_updated)", scene_number,
                                     target.chapter.name, content.size()),
                         target.scene, existing_scene_data(target, scene_number));
}

// Reads the scene's HTML, finds the block that holds the anchor, and writes the whole file back
// with the new blocks placed behind it. The existing HTML on either side is carried over byte for
// byte.
ToolResult insert_into_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "insert_into_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t scene_number = integer_arg(arguments, "scene_number");
    std::string anchor = string_arg(arguments, "insert_after");
    std::string content = string_arg(arguments, "content");
    if (chapter_name.empty() || scene_number < 1 || anchor.empty() || content.empty()) {
        return clean_error_for_model(tool, "Missing required fields: chapter_name, scene_number, insert_after, content");
    }
    if (!context.working_dir) return clean_error_for_model(tool, "No working directory available");

    auto located = locate_scene(connection, chapter_name, scene_number, context.book_id);
    if (auto* failure = std::get_if<std::string>(&located)) return clean_error_for_model(tool, *failure);
    const SceneTarget& target = std::get<SceneTarget>(located);

    std::string html;
    try {
        html = workspace::read_manuscript(*context.working_dir, target.scene.manuscript_path);
    } catch (const std::exception&) {
        // Cleared so that a failed read and an empty file take the same way out below.
        html.clear();
    }
    if (html.empty()) return clean_error_for_model(tool, "Scene has no existing content to insert into");

    // The anchor need not match exactly. For "<p>He <em>ran</em> home.</p>" the anchor "he ran
    // home" fails as raw text, even in lower case, because of the tags; it is found in the visible
    // text, where tags become spaces and runs of spaces shrink to one. The answer is then the
    // offset after "</p>".
    std::optional<std::size_t> position = find_anchor_position(html, anchor);
    if (!position) {
        // The quote is shortened so that a long anchor does not fill the message.
        return clean_error_for_model(tool,
                                     fmt::format("Could not find anchor text in scene. Tried: \"{}...\"", anchor_quote(anchor)));
    }
    // The offset lies after a closing block tag, so the converted content becomes a neighbour of
    // that block and is not nested in it.
    std::string updated = html.substr(0, *position) + scene_html(arguments, content) + html.substr(*position);
    try {
        workspace::write_manuscript_file(connection, *context.working_dir, target.scene.manuscript_path, updated);
    } catch (const AppError& error) {
        return clean_error_for_model(tool, fmt::format("Failed to write: {}", plain_text(error)));
    }
    ignoring_errors([&] { workspace::update_scene_status_row(connection, target.scene.id, std::string(kAiUpdated)); });
    // The stored synopsis was written without the added passage, and the tool has no argument for
    // a new one.
    ignoring_errors([&] { workspace::set_synopsis_stale_row(connection, target.scene.id, true); });

    return prose_success(tool,
                         fmt::format("Inserted {} characters into scene {} of '{}' (marked as ai_updated)",
                                     content.size(), scene_number, target.chapter.name),
                         target.scene, existing_scene_data(target, scene_number));
}

namespace {

std::string write_scene_label(const JsonValue& arguments) {
    return fmt::format("Writing new scene in {}", text_or(arguments, "chapter_name", "chapter"));
}
// The order of the two placeholders matters: scene number, then chapter.
std::string insert_into_scene_label(const JsonValue& arguments) {
    return scene_label("Inserting into scene {} in {}", arguments);
}
std::string replace_scene_label(const JsonValue& arguments) { return scene_label("Replacing scene {} in {}", arguments); }

std::string write_scene_proposal(const JsonValue& arguments) {
    return fmt::format("Write a new scene in **{}**", text_or(arguments, "chapter_name", "the chapter"));
}
// Reads the arguments of a call that has not run yet, so a missing chapter name must still give a
// readable sentence; it shows as "?".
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
    // Replacing scene 3 of "The Discovery" and of "the discovery" gives the same key, "the
    // discovery:3", while another scene number gives a different one. The key uses the chapter
    // name as the call wrote it, apart from letter case.
    std::string chapter = has_text(arguments, "chapter_name") ? to_lower_unicode(text_or(arguments, "chapter_name", ""))
                                                              : std::string();
    return fmt::format("{}:{}", chapter, integer_arg(arguments, "scene_number"));
}

}  // namespace

// Joins each tool's description for the model with the functions that run and describe it, so
// adding a prose tool means adding one row here. The argument names must match the keys the
// functions above read, or a value the model sends would be taken as missing.
std::span<const ToolRow> prose_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // The static storage keeps the returned span valid. Rows differ in what they set: only
    // write_scene has a place, as it alone adds a scene; only the replacement has a review_key;
    // only the insertion repeats its required arguments in the settings. The labels give display
    // names to arguments, and insert_into_scene names just the chapter because it takes no
    // synopsis. Designated initialisers must follow the member order of the struct.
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
          .proposal = write_scene_proposal, .apply_rank = 9, .changes = current_book, .touches = part::scenes,
          .title = "Write Scene", .labels = {{"chapter_name", "Chapter"}, {"synopsis", "Synopsis"}},
          .place = CardPlace::adds_scene}},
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
          .changes = current_book, .touches = part::scenes,
          .title = "Replace Scene", .labels = {{"chapter_name", "Chapter"}, {"synopsis", "Synopsis"}}}},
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
          .apply_rank = 9, .changes = current_book, .touches = part::scenes,
          .title = "Insert into Scene", .labels = {{"chapter_name", "Chapter"}}}},
    };
    // Converts to a span whose length comes from the array, so it always covers the whole table.
    return rows;
}

}  // namespace pagora::tools

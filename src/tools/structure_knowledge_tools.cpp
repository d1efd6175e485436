// Small structural write tools: a new book or scene, a scene's synopsis, the story records linked to
// a scene (characters, items, location, POV and event), and a knowledge entry at an event.
#include "tools/structure_knowledge_tools.h"

#include "base/best_effort.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "bible/timeline_operations.h"
#include "database/access.h"
#include "json/nlohmann_json.h"
#include "text/utf8_text.h"
#include "tools/changed_books.h"
#include "tools/chapter_resolution.h"
#include "tools/tool_arguments.h"
#include "tools/tool_labels.h"
#include "tools/tool_tables.h"
#include "workspace/manuscript_rows.h"
#include "workspace/structure_queries.h"

using pagora::base::best_effort;
using pagora::base::best_effort_or;
using pagora::bible::insert_knowledge_entry_row;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::db::KnowledgeEntry;
using pagora::db::TimelineEvent;
using pagora::providers::JsonValue;
using pagora::text::to_lower_unicode;

namespace pagora::tools {
namespace {

namespace texts {
constexpr std::string_view missing_title = "Missing required field: title";
constexpr std::string_view created_book = "Created book '{}'";
constexpr std::string_view no_chapter_for_scene =
    "Could not determine which chapter to add the scene to. Specify a chapter_name or ensure a chapter is selected.";
constexpr std::string_view created_scene = "Created scene{}";
// Starts with a space because it fills the {} of created_scene directly: the title Storm gives
// "Created scene 'Storm'", and no title gives "Created scene".
constexpr std::string_view scene_title = " '{}'";
constexpr std::string_view missing_synopsis = "Missing required field: synopsis";
constexpr std::string_view scene_address = "Provide either scene_id, or chapter_name + scene_number";
constexpr std::string_view chapter_not_found = "Chapter '{}' not found";
constexpr std::string_view scene_not_found = "Scene not found";
constexpr std::string_view updated_synopsis = "Updated scene synopsis";
}  // namespace texts

/// The id of the chapter named `name`: an equal lower-cased name first, then one that contains it (the
/// lowest sort order across books); failures count as nothing.
std::optional<std::string> chapter_id_by_name(SQLite::Database& connection, const std::string& name) {
    std::string lowered = to_lower_unicode(name);
    auto id = [](const db::Row& row) { return row.text(0); };
    // Guarded on its own, so that a failure here still lets the looser search below run.
    std::optional<std::string> equal = best_effort_or("find the chapter by its name", std::optional<std::string>(), [&] {
        return db::first(connection, "SELECT id FROM chapters WHERE LOWER(name) = ?1", id, lowered);
    });
    // An equal name wins over a longer one: with chapters Storm and Storm Warning, "storm" gives
    // Storm whatever their order.
    if (equal) return equal;
    try {
        // The ESCAPE clause reaches SQLite as a single backslash, so db::like_contains must escape
        // with that character for a % or _ in the name to count as plain text. The name "storm"
        // matches "The Storm Breaks".
        return db::first(connection,
                         "SELECT id FROM chapters WHERE LOWER(name) LIKE ?1 ESCAPE '\\' ORDER BY sort_order LIMIT 1",
                         id, db::like_contains(lowered));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Needs nothing from the context, as a book has no parent to settle; the unnamed parameter keeps
// the signature that a tool row's body has. A failed insert is answered with database_failure, not
// thrown.
ToolResult create_book(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "create_book";
    std::string title = string_arg(arguments, "title");
    if (title.empty()) return clean_error_for_model(tool, texts::missing_title);
    workspace::BookWithContents made;
    try {
        made = workspace::insert_book_row(connection, title);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(texts::created_book, title), "book", made.book.id, title);
}

// Settles where a new scene goes: the chapter_id argument taken as it is, without a lookup, then
// the chapter_name, then the chapter of the context. A name that matches nothing also falls
// through to the context's chapter, so the result is empty only when the context has none either.
std::optional<std::string> new_scene_chapter(SQLite::Database& connection, const JsonValue& arguments,
                                             const ToolContext& context) {
    std::optional<std::string> chapter_id;
    if (std::string given = string_arg(arguments, "chapter_id"); !given.empty()) {
        chapter_id = given;
    } else if (std::string name = string_arg(arguments, "chapter_name"); !name.empty()) {
        chapter_id = chapter_id_by_name(connection, name);
    }
    if (!chapter_id) chapter_id = context.chapter_id;
    return chapter_id;
}

// Settles the chapter, inserts the scene and only then reads the title, which shapes the message
// and the title of the reply.
ToolResult create_scene(SQLite::Database& connection, const JsonValue& arguments, const ToolContext& context) {
    constexpr std::string_view tool = "create_scene";
    std::optional<std::string> chapter_id = new_scene_chapter(connection, arguments, context);
    if (!chapter_id) return clean_error_for_model(tool, texts::no_chapter_for_scene);
    workspace::Scene scene;
    try {
        scene = workspace::insert_scene_row(connection, *chapter_id);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    std::string title = string_arg(arguments, "title");
    std::string label = title.empty() ? "" : fmt::format(texts::scene_title, title);
    // An absent title is passed as no value, not as an empty text.
    return tool_success(tool, fmt::format(texts::created_scene, label), "scene", scene.id,
                        title.empty() ? std::nullopt : std::optional<std::string>(title));
}

// Has two ways to address the scene. A scene_id is used directly, and chapter_name and
// scene_number are then ignored; without it the pair is resolved to an id first. Both ways meet at
// the same UPDATE. Failed reads are reported as database failures here, unlike in
// link_entities_to_scene, where they end as a chapter or scene not found.
ToolResult update_scene_synopsis(SQLite::Database& connection, const JsonValue& arguments,
                                 const ToolContext& context) {
    constexpr std::string_view tool = "update_scene_synopsis";
    std::string synopsis = string_arg(arguments, "synopsis");
    if (synopsis.empty()) return clean_error_for_model(tool, texts::missing_synopsis);
    std::string scene_id = string_arg(arguments, "scene_id");
    if (scene_id.empty()) {
        std::string chapter_name = string_arg(arguments, "chapter_name");
        std::int64_t number = integer_arg(arguments, "scene_number");
        // Both halves are needed, and a number below 1 counts as missing because scenes are
        // numbered from 1.
        if (chapter_name.empty() || number < 1) return clean_error_for_model(tool, texts::scene_address);
        std::vector<workspace::Chapter> chapters;
        std::vector<workspace::Scene> scenes;
        try {
            chapters = workspace::list_chapters(connection);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        // Comes before the scenes are read, so an unknown chapter costs no second read.
        auto chapter = resolve_chapter(chapters, chapter_name, context.book_id);
        if (!chapter) return clean_error_for_model(tool, fmt::format(texts::chapter_not_found, chapter_name));
        try {
            scenes = workspace::list_scenes(connection);
        } catch (const std::exception& error) {
            return database_failure(tool, error);
        }
        auto scene = scene_by_number(*chapter, scenes, number);
        if (auto* failure = std::get_if<std::string>(&scene)) return clean_error_for_model(tool, *failure);
        scene_id = std::get<workspace::Scene>(scene).id;
    }
    int changed = 0;
    try {
        // Sets the synopsis and clears synopsis_stale in one statement, so the new text is at no
        // moment still marked stale. ?1 is the id and ?2 the text, so scene_id is bound first
        // although it comes last in the SQL.
        changed = db::execute(connection,
                              "UPDATE scenes SET synopsis = ?2, synopsis_stale = 0, "
                              "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                              scene_id, synopsis);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    // SQLite counts matched rows even if their values stay the same, so 0 means that no scene has
    // this id, and setting the same synopsis again still succeeds. This is the only check of a
    // scene_id given directly.
    if (changed == 0) return clean_error_for_model(tool, texts::scene_not_found);
    return tool_success(tool, std::string(texts::updated_synopsis), "scene", scene_id, std::nullopt);
}

namespace {

namespace link_texts {
// The message texts of link_entities_to_scene, in a namespace of their own because texts above
// already has a chapter_not_found.
constexpr std::string_view chapter_not_found = "Chapter '{}' not found";
constexpr std::string_view missing_scene = "Missing required fields: chapter_name, scene_number";
// Also the answer when names were given and none of them matched.
constexpr std::string_view nothing_to_link =
    "No valid entities to link. Provide at least one of: characters, items, location, pov_character, event.";
constexpr std::string_view linked = "Linked {} to scene {} in '{}'";
constexpr std::string_view character_label = "character '{}'";
constexpr std::string_view item_label = "item '{}'";
constexpr std::string_view location_label = "location '{}'";
constexpr std::string_view pov_label = "POV '{}'";
constexpr std::string_view event_label = "event '{}'";
}  // namespace link_texts

/// A stored JSON list of ids; text that is not a list of texts reads as the empty list.
std::vector<std::string> stored_ids(const std::string& stored) {
    std::vector<std::string> ids;
    JsonValue parsed = json::parse_sorted_or_discarded(stored);
    // Covers text that does not parse, which reaches this line as a discarded value.
    if (!parsed.is_array()) return ids;
    for (const JsonValue& element : parsed) {
        // Skips a single element that is not a text. As the list is written back after linking,
        // such an element is gone from the scene after a successful call.
        if (auto id = json_string_text(element)) ids.push_back(*id);
    }
    return ids;
}

// The counterpart of stored_ids: ids a and b become ["a","b"], and no ids become [], which reads
// back as an empty list.
std::string ids_text(const std::vector<std::string>& ids) { return JsonValue(ids).dump(); }

void add_once(std::vector<std::string>& ids, const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

/// The names of a JSON list argument; elements that are not texts are skipped.
std::vector<std::string> name_list(const JsonValue& arguments, std::string_view key) {
    std::vector<std::string> names;
    if (!arguments.is_object()) return names;
    auto found = arguments.find(key);
    // An absent key and a value that is not a list both mean no names, so the caller's loop simply
    // does not run.
    if (found == arguments.end() || !found->is_array()) return names;
    for (const JsonValue& element : *found) {
        if (auto name = json_string_text(element)) names.push_back(*name);
    }
    return names;
}

}  // namespace

// Works in three steps: find the scene, look the names up and change copies of its fields, then
// write them in one update. No field reaches the database before every name has been tried, so an
// early return leaves the scene as it was. Names that are not found are left out of the reply and
// do not stop the others.
ToolResult link_entities_to_scene(SQLite::Database& connection, const JsonValue& arguments,
                                  const ToolContext& context) {
    constexpr std::string_view tool = "link_entities_to_scene";
    std::string chapter_name = string_arg(arguments, "chapter_name");
    std::int64_t number = integer_arg(arguments, "scene_number");
    if (chapter_name.empty() || number < 1) return clean_error_for_model(tool, link_texts::missing_scene);
    std::vector<workspace::Chapter> chapters;
    // A failed read is not reported as such: the list stays empty and the chapter lookup then has
    // nothing to find.
    best_effort("read the chapters", [&] {
        chapters = workspace::list_chapters(connection);
    });
    auto chapter = resolve_chapter(chapters, chapter_name, context.book_id);
    if (!chapter) return clean_error_for_model(tool, fmt::format(link_texts::chapter_not_found, chapter_name));
    std::vector<workspace::Scene> scenes;
    best_effort("read the scenes", [&] {
        scenes = workspace::list_scenes(connection);
    });
    auto picked = scene_by_number(*chapter, scenes, number);
    if (auto* failure = std::get_if<std::string>(&picked)) return clean_error_for_model(tool, *failure);
    const workspace::Scene& scene = std::get<workspace::Scene>(picked);

    std::vector<std::string> character_ids = stored_ids(scene.character_ids);
    std::vector<std::string> item_ids = stored_ids(scene.item_ids);
    // The whole set of fields goes into the update, so the present values are copied first;
    // leaving one out would send an empty value for it. Initialization is by position, and
    // neighbours of like type could be swapped without a compile error.
    workspace::SceneFields fields{scene.synopsis,      scene.outline_notes, scene.pov_character_id,
                                  scene.location_id,   scene.event_id,      scene.event_position,
                                  scene.scene_type,    {},                  {},
                                  scene.tags};
    std::vector<std::string> labels;
    // Characters and items are added to what the scene has; nothing here removes one.
    for (const std::string& name : name_list(arguments, "characters")) {
        if (auto found = lookup_or_nothing([&] { return select_character_by_name(connection, name); })) {
            add_once(character_ids, found->id);
            labels.push_back(fmt::format(link_texts::character_label, name));
        }
    }
    for (const std::string& name : name_list(arguments, "items")) {
        if (auto found = lookup_or_nothing([&] { return select_item_by_name(connection, name); })) {
            add_once(item_ids, found->id);
            labels.push_back(fmt::format(link_texts::item_label, name));
        }
    }
    if (std::string name = string_arg(arguments, "location"); !name.empty()) {
        if (auto found = lookup_or_nothing([&] { return select_location_by_name(connection, name); })) {
            // A scene has one location, so the new id replaces the stored one. When the name is
            // not found, the stored id stays.
            fields.location_id = found->id;
            labels.push_back(fmt::format(link_texts::location_label, name));
        }
    }
    if (std::string name = string_arg(arguments, "pov_character"); !name.empty()) {
        if (auto found = lookup_or_nothing([&] { return select_character_by_name(connection, name); })) {
            fields.pov_character_id = found->id;
            // Uses the same list as the characters argument, so naming Ann in both places stores
            // her id once, though the reply names her twice, as a character and as POV.
            add_once(character_ids, found->id);
            labels.push_back(fmt::format(link_texts::pov_label, name));
        }
    }
    if (std::string name = string_arg(arguments, "event"); !name.empty()) {
        if (auto found = lookup_or_nothing([&] { return select_event_by_name(connection, name); })) {
            fields.event_id = found->id;
            labels.push_back(fmt::format(link_texts::event_label, name));
        }
    }
    if (labels.empty()) return clean_error_for_model(tool, link_texts::nothing_to_link);
    // Turned into text only now, after the POV character has had the chance to join the list.
    fields.character_ids = ids_text(character_ids);
    fields.item_ids = ids_text(item_ids);
    try {
        workspace::update_scene_row(connection, scene.id, fields);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    std::string joined;
    for (const std::string& label : labels) {
        // The separator goes before every label but the first: two labels give "character 'Ann',
        // item 'Key'".
        if (!joined.empty()) joined += ", ";
        joined += label;
    }
    return tool_success(tool, fmt::format(link_texts::linked, joined, number, chapter->name), "scene", scene.id,
                        std::nullopt);
}

namespace {

namespace knowledge_texts {
constexpr std::string_view missing_knowledge = "Missing required fields: entity_type, entity_name, event_name, content";
constexpr std::string_view invalid_entity_type = "Invalid entity_type: '{}'. Use character, location, or item.";
// The first {} is the entity type as given: "item 'Key' not found".
constexpr std::string_view entity_not_found = "{} '{}' not found";
constexpr std::string_view event_not_found = "Event '{}' not found";
constexpr std::string_view added_knowledge = "Added knowledge for {} '{}' at event '{}'";
}  // namespace knowledge_texts

}  // namespace

// Checks the four texts, resolves the entity with the lookup its type calls for, then the event,
// and inserts an entry that ties both ids to the content. Nothing is written until both ids are
// known.
ToolResult add_knowledge_entry(SQLite::Database& connection, const JsonValue& arguments, const ToolContext&) {
    constexpr std::string_view tool = "add_knowledge_entry";
    std::string entity_type = string_arg(arguments, "entity_type");
    std::string entity_name = string_arg(arguments, "entity_name");
    std::string event_name = string_arg(arguments, "event_name");
    std::string content = string_arg(arguments, "content");
    if (entity_type.empty() || entity_name.empty() || event_name.empty() || content.empty()) {
        return clean_error_for_model(tool, knowledge_texts::missing_knowledge);
    }
    std::optional<std::string> entity_id;
    // The type is compared letter for letter, so "Item" ends in the last branch, whose message
    // lists the accepted types.
    if (entity_type == "item") {
        if (auto found = lookup_or_nothing([&] { return select_item_by_name(connection, entity_name); })) entity_id = found->id;
    } else if (entity_type == "location") {
        if (auto found = lookup_or_nothing([&] { return select_location_by_name(connection, entity_name); })) {
            entity_id = found->id;
        }
    } else if (entity_type == "character") {
        if (auto found = lookup_or_nothing([&] { return select_character_by_name(connection, entity_name); })) {
            entity_id = found->id;
        }
    } else {
        return clean_error_for_model(tool, fmt::format(knowledge_texts::invalid_entity_type, entity_type));
    }
    // Past this line entity_id has a value, which the insert below depends on when it dereferences
    // it.
    if (!entity_id) return clean_error_for_model(tool, fmt::format(knowledge_texts::entity_not_found, entity_type, entity_name));
    std::optional<TimelineEvent> event;
    try {
        // Has its own try, so a database error here is told apart from an event that does not
        // exist.
        event = select_event_by_name(connection, event_name);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    if (!event) return clean_error_for_model(tool, fmt::format(knowledge_texts::event_not_found, event_name));
    KnowledgeEntry entry;
    try {
        entry = insert_knowledge_entry_row(connection, entity_type, *entity_id, event->id, content);
    } catch (const std::exception& error) {
        return database_failure(tool, error);
    }
    return tool_success(tool, fmt::format(knowledge_texts::added_knowledge, entity_type, entity_name, event_name),
                        "knowledge_entry", entry.id, std::nullopt);
}

namespace {

std::string link_entities_label(const JsonValue& arguments) {
    return scene_label("Linking entities to scene {} in \"{}\"", arguments);
}
// Falls back to the words entity and event, so the line still reads as a sentence while an
// argument is missing.
std::string add_knowledge_label(const JsonValue& arguments) {
    return fmt::format("Adding knowledge for \"{}\" at \"{}\"", text_or(arguments, "entity_name", "entity"),
                       text_or(arguments, "event_name", "event"));
}

std::string link_entities_proposal(const JsonValue& arguments) {
    return fmt::format("Link entities to scene {} in **{}**", integer_arg(arguments, "scene_number"),
                       text_or(arguments, "chapter_name", "?"));
}
// Names the entity and event from the arguments alone, without checking that they exist; a missing
// name shows as "?".
std::string add_knowledge_proposal(const JsonValue& arguments) {
    return fmt::format("Add knowledge for **{}** at event **{}**", text_or(arguments, "entity_name", "?"),
                       text_or(arguments, "event_name", "?"));
}

}  // namespace

// The rows tie the bodies above to the names and arguments offered for them. update_scene_synopsis
// marks just synopsis as required, since either way of addressing the scene will do and the body
// checks that. No row here sets .required, so the bodies' own checks have to produce the messages
// for missing fields.
std::span<const ToolRow> structure_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // A static array, since the span returned at the end only points to it. .touches names the
    // kinds of data a tool affects: create_book lists books, chapters and scenes, as
    // insert_book_row returns a book with its contents. A body that starts to write to another
    // kind needs it added there.
    static const ToolRow rows[] = {
        {"create_book",
         {"Create a new book in the project."},
         {
             {"title", string, required, {}, "The book's title"},
         },
         {.step = ChatStep::apply, .body = create_book, .apply_rank = 5, .offered_at = 12,
          .touches = part::books | part::chapters | part::scenes,
          .title = "New Book", .card = {{"title", "Title"}}}},
        {"create_scene",
         {"Create a new scene in a chapter."},
         {
             {"chapter_name", string, optional, {}, "Name of the chapter to add the scene to"},
             {"title", string, optional, {}, "Optional scene title/label"},
         },
         {.step = ChatStep::apply, .body = create_scene, .apply_rank = 7, .offered_at = 14,
          .changes = book_of_new_scene, .touches = part::scenes,
          .title = "New Scene", .card = {{"chapter_name", "Chapter"}, {"title", "Title"}}}},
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
         },
         {.step = ChatStep::apply, .body = update_scene_synopsis, .apply_rank = 8, .offered_at = 15,
          .changes = book_of_addressed_scene, .touches = part::scenes,
          .title = "Update Synopsis", .card = {{"scene_id", {}}, {"synopsis", "Synopsis"}},
          .labels = {{"chapter_name", "Chapter"}}}},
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
         },
         {.body = link_entities_to_scene, .activity = link_entities_label, .proposal = link_entities_proposal,
          .apply_rank = 8, .offered_at = 20, .changes = book_of_chapter_name, .touches = part::scenes,
          .title = "Link to Scene", .labels = {{"chapter_name", "Chapter"}}}},
        {"add_knowledge_entry",
         {"Record what a character, location, or item knows or reveals at a specific story event. Use this to "
          "track information flow — e.g. 'Gerald learns about the sale' at event 'Lady Hargrove Arrives'."},
         {
             {"entity_type", string, required, {"character", "location", "item"}, "Type of entity"},
             {"entity_name", string, required, {}, "Name of the character, location, or item (case-insensitive)"},
             {"event_name", string, required, {},
              "Name of the timeline event this knowledge is tied to (case-insensitive)"},
             {"content", string, required, {}, "What the entity knows, reveals, or experiences at this event"},
         },
         {.body = add_knowledge_entry, .activity = add_knowledge_label, .proposal = add_knowledge_proposal,
          .apply_rank = 4, .offered_at = 21, .touches = part::knowledge,
          .title = "Add Knowledge"}},
    };
    return rows;
}

}  // namespace pagora::tools

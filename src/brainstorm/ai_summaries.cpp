/*
 * Writes a synopsis of a book, a chapter or a scene with a single model call. generate_ai_summary
 * copies the project's records out of the database, then the request function for the target type
 * picks the system prompt and builds the user message from existing summaries, synopses or scene
 * files. Each request also carries a context block, so the model gets names and relationships
 * right. The request functions work with pointers into SummarySources, which must stay unchanged
 * until the request is built. A missing target or one without text ends in an AppError before the
 * model is asked.
 */
#include "brainstorm/ai_summaries.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "bible/entity_operations.h"
#include "bible/relationship_operations.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "index/scene_text.h"
#include "json/nlohmann_json.h"
#include "providers/provider_chat.h"
#include "providers/provider_client.h"
#include "settings/settings_file.h"
#include "text/utf8_text.h"
#include "workspace/structure_queries.h"

using pagora::bible::select_all_characters;
using pagora::bible::select_all_locations;
using pagora::bible::select_all_relationships;
using pagora::db::Character;
using pagora::db::Location;
using pagora::db::Relationship;
using pagora::db::existing_project_dir;
using pagora::db::open_project_database;
using pagora::db::project_layout;
using pagora::providers::ChatArgs;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::build_provider_client;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::settings::Settings;
using pagora::settings::load_settings_for_command;
using pagora::text::floor_char_boundary;
using pagora::text::trim_unicode_white_space;

namespace pagora::brainstorm {

// The three prompts are visible outside this file only because the header declares them extern; a
// const pointer at namespace scope would otherwise have internal linkage.
const char* const book_summary_prompt =
    "You are a story analyst. Write a synopsis of the following book based on its chapters. Capture the overall "
    "story arc, major plot points, themes, and character journeys in 4-8 sentences. Write in present tense, third "
    "person. This is a structural reference synopsis, not marketing copy. Use the character context provided to "
    "ensure correct names, pronouns, and identities. Do not include a title, heading, or label — begin directly with "
    "the synopsis text. Use UK English spelling.";

const char* const chapter_summary_prompt =
    "You are a story analyst. Summarise this chapter in ONE sentence, strictly under 25 words. Capture the core arc, "
    "not every beat.\n"
    "\n"
    "Example (20 words): \"Alice follows a white rabbit underground and finds herself trapped in a hall of locked "
    "doors and size-changing potions.\"\n"
    "\n"
    "Present tense, third person. Use character names. No titles, headings, or labels — just the sentence. Use UK "
    "English spelling.";

const char* const scene_summary_prompt =
    "You are a story analyst. Summarise the scene as 2-4 short bullet points. Each bullet: ONE sentence, under 12 "
    "words. Think post-it note, not paragraph.\n"
    "Good: '- Alice falls down the rabbit hole into a strange hall'\n"
    "Bad: '- Alice, feeling curious about where the rabbit went, decides to follow it down into the dark rabbit "
    "hole beneath the hedge'\n"
    "\n"
    "Present tense, third person. Use character names. Format: '- ' prefix, one beat per line. No titles or "
    "headings. Use UK English spelling.";

namespace {

using workspace::Book;
using workspace::Chapter;
using workspace::Scene;
using workspace::WorkspaceData;

auto log() { return logging::target("app_lib::commands_summary"); }

// The separator stands only between parts, and an empty list gives an empty text.
// build_summary_context relies on that to return nothing when no section has lines.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) out += separator;
        out += parts[index];
    }
    return out;
}

/// The texts of a JSON list of texts; nothing for any other text.
std::vector<std::string> text_list(const std::string& text) {
    nlohmann::json value = json::parse_sorted_or_discarded(text);
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const nlohmann::json& element : value) {
        // One element that is no text discards the whole list, including texts already collected:
        // ["a", 1] gives nothing, not "a".
        if (!element.is_string()) return {};
        out.push_back(element.get<std::string>());
    }
    return out;
}

/// The chapter's scenes in ascending position, ties in loaded order.
std::vector<const Scene*> scenes_of(const std::vector<Scene>& scenes, const std::string& chapter_id) {
    // The pointers refer into the caller's vector, so it must outlive the result and must not grow
    // or be reordered meanwhile.
    std::vector<const Scene*> out;
    for (const Scene& scene : scenes) {
        if (scene.chapter_id == chapter_id) out.push_back(&scene);
    }
    std::stable_sort(out.begin(), out.end(), [](const Scene* a, const Scene* b) { return a->sort_order < b->sort_order; });
    return out;
}

// An empty context adds no characters at all, so the message shows no gap where the block would
// be.
std::string context_block(const std::string& context) {
    if (context.empty()) return {};
    return "\n\n" + context + "\n";
}

const Book* find_book(const std::vector<Book>& books, const std::string& id) { return find_record_by_id(books, id); }

/// The project's records, read with the database open only while they load.
struct SummarySources {
    WorkspaceData tree;
    std::vector<Character> characters;
    std::vector<Location> locations;
    std::vector<Relationship> relationships;
    // The project directory; the scenes' manuscript paths are read relative to it when their text
    // is needed.
    std::filesystem::path root;
};

SummarySources load_sources(const std::string& project_id) {
    SummarySources sources;
    std::filesystem::path root = existing_project_dir(project_id);
    // With an error code the check answers false on a file-system failure instead of throwing, so
    // that case is reported as not found too.
    std::error_code error;
    // A summary only reads: a working directory without its database is no project to summarise.
    if (!std::filesystem::is_regular_file(project_layout(root).database, error)) throw AppError::not_found(project_id);
    {
        // The inner block closes the connection once the four record sets are loaded. What follows
        // works on these copies and on the scene files, so the database is not held open during a
        // slow model call.
        SQLite::Database conn = open_project_database(project_id);
        sources.tree = workspace::load_manuscript_tree(conn);
        sources.characters = select_all_characters(conn);
        sources.locations = select_all_locations(conn);
        sources.relationships = select_all_relationships(conn);
    }
    sources.root = std::move(root);
    return sources;
}

// What one model call needs. The prompt points to one of the constant texts and is null until a
// request function has filled the request; the message is owned.
struct SummaryRequest {
    const char* prompt = nullptr;
    std::string user_message;
};

// Takes the most condensed text each chapter offers: its own summary, else for each scene the
// synopsis, else the scene's text, cut to the limit. A chapter that offers none of these is left
// out of the message.
SummaryRequest book_request(const SummarySources& sources, const std::string& book_id) {
    const WorkspaceData& tree = sources.tree;
    const Book* book = find_book(tree.books, book_id);
    if (!book) throw AppError::not_found(book_id);
    std::vector<const Chapter*> chapters;
    for (const Chapter& chapter : tree.chapters) {
        if (chapter.book_id == book->id) chapters.push_back(&chapter);
    }
    // Stable, so chapters with equal positions keep their loaded order and the same data gives the
    // same message.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter* a, const Chapter* b) { return a->sort_order < b->sort_order; });
    std::vector<std::string> parts;
    for (const Chapter* chapter : chapters) {
        // Trimming first makes a summary of blanks count as missing, so the chapter falls back to
        // its scenes.
        std::string_view summary = trim_unicode_white_space(chapter->summary);
        if (!summary.empty()) {
            parts.push_back("Chapter \"" + chapter->name + "\" summary: " + std::string(summary));
            continue;
        }
        std::vector<std::string> items;
        for (const Scene* scene : scenes_of(tree.scenes, chapter->id)) {
            std::string_view synopsis = trim_unicode_white_space(scene->synopsis);
            if (!synopsis.empty()) {
                items.emplace_back(synopsis);
                continue;
            }
            std::string text = index::strip_scene_html(sources.root, scene->manuscript_path);
            if (trim_unicode_white_space(text).empty()) continue;
            // The limit counts bytes, not characters. If a three-byte character starts at byte
            // 2999, a cut at 3000 would split it, so the text keeps 2999 bytes before the dots are
            // added. A text of exactly 3000 bytes stays whole.
            if (text.size() > book_scene_text_limit) {
                text.resize(floor_char_boundary(text, book_scene_text_limit));
                text += "...";
            }
            items.push_back(std::move(text));
        }
        if (!items.empty()) parts.push_back("Chapter \"" + chapter->name + "\" scenes:\n" + join(items, "\n---\n"));
    }
    // Reached for a book without chapters as well as for one whose chapters are all blank.
    if (parts.empty()) throw AppError::invalid("Book has no content to summarise.");
    // All chapters count here, also those represented by their summary or left out above, so the
    // context covers the characters and places of every scene in the book.
    std::set<std::string> chapter_ids;
    for (const Chapter* chapter : chapters) chapter_ids.insert(chapter->id);
    std::vector<const Scene*> book_scenes;
    // The scenes come in loaded order, not reading order. That affects only the order of the
    // context's lines, not the story text.
    for (const Scene& scene : tree.scenes) {
        if (chapter_ids.count(scene.chapter_id)) book_scenes.push_back(&scene);
    }
    std::string context =
        build_summary_context(book_scenes, sources.characters, sources.relationships, sources.locations);
    return {book_summary_prompt,
            "Book: " + book->name + "\n" + context_block(context) + "\n---\n\n" + join(parts, "\n\n")};
}

// Works like book_request one level down: a scene's synopsis stands in for its text when there is
// one. The text is not shortened here, so a long chapter without synopses makes a long message.
SummaryRequest chapter_request(const SummarySources& sources, const std::string& chapter_id) {
    const WorkspaceData& tree = sources.tree;
    const Chapter* chapter = find_record_by_id(tree.chapters, chapter_id);
    if (!chapter) throw AppError::not_found(chapter_id);
    // May be null; the message then names the book "Unknown" instead of failing, because the
    // chapter can be summarised without it.
    const Book* book = find_book(tree.books, chapter->book_id);
    std::vector<const Scene*> scenes = scenes_of(tree.scenes, chapter->id);
    std::vector<std::string> parts;
    for (std::size_t index = 0; index < scenes.size(); ++index) {
        // The number is the scene's place in the chapter, counted before blank scenes are skipped.
        // If the second of three scenes is blank, the parts are headed "Scene 1" and "Scene 3".
        std::string number = std::to_string(index + 1);
        std::string_view synopsis = trim_unicode_white_space(scenes[index]->synopsis);
        if (!synopsis.empty()) {
            parts.push_back("Scene " + number + " synopsis: " + std::string(synopsis));
            continue;
        }
        std::string text = index::strip_scene_html(sources.root, scenes[index]->manuscript_path);
        if (trim_unicode_white_space(text).empty()) continue;
        parts.push_back("Scene " + number + " content:\n" + text);
    }
    if (parts.empty()) throw AppError::invalid("Chapter has no scene content or synopses to summarise.");
    // Built from all scenes of the chapter, so a scene without text still contributes its
    // characters and location.
    std::string context = build_summary_context(scenes, sources.characters, sources.relationships, sources.locations);
    return {chapter_summary_prompt, "Book: " + (book ? book->name : std::string("Unknown")) + "\nChapter: " +
                                        chapter->name + context_block(context) + "\n\n---\n\n" + join(parts, "\n\n")};
}

// Unlike the other two, this reads only the manuscript text and ignores any synopsis the scene
// already has, so a new summary is not drawn from an old one.
SummaryRequest scene_request(const SummarySources& sources, const std::string& scene_id) {
    const WorkspaceData& tree = sources.tree;
    const Scene* scene = find_record_by_id(tree.scenes, scene_id);
    if (!scene) throw AppError::not_found(scene_id);
    std::string text = index::strip_scene_html(sources.root, scene->manuscript_path);
    if (trim_unicode_white_space(text).empty()) throw AppError::invalid("Scene has no manuscript content to summarise.");
    const Chapter* chapter = find_record_by_id(tree.chapters, scene->chapter_id);
    // Without a chapter there is no book id to look up, so both names become "Unknown".
    const Book* book = chapter ? find_book(tree.books, chapter->book_id) : nullptr;
    std::string context = build_summary_context({scene}, sources.characters, sources.relationships, sources.locations);
    return {scene_summary_prompt, "Book: " + (book ? book->name : std::string("Unknown")) +
                                      "\nChapter: " + (chapter ? chapter->name : std::string("Unknown")) +
                                      context_block(context) + "\n\n---\n\nSCENE CONTENT:\n" + text};
}

}  // namespace

// First collects the character and location ids the scenes refer to, then turns them into lines by
// looking up the records. Lines follow the first appearance of each id in the scenes, while
// relationships keep the order of their own list.
std::string build_summary_context(const std::vector<const Scene*>& scenes, const std::vector<Character>& characters,
                                  const std::vector<Relationship>& relationships,
                                  const std::vector<Location>& locations) {
    std::vector<std::string> character_ids;
    std::set<std::string> known_ids;
    std::set<std::string> pov_ids;
    // The insert reports true only for a new id, so a character found in several scenes gets one
    // line, at the place of its first mention.
    auto note = [&](const std::string& id) {
        if (known_ids.insert(id).second) character_ids.push_back(id);
    };
    std::vector<std::string> location_ids;
    std::set<std::string> known_locations;
    for (const Scene* scene : scenes) {
        for (const std::string& id : text_list(scene->character_ids)) note(id);
        // The point-of-view character is noted even when the scene's character list omits it;
        // otherwise its line, and the POV mark with it, would be missing.
        if (scene->pov_character_id) {
            note(*scene->pov_character_id);
            pov_ids.insert(*scene->pov_character_id);
        }
        if (scene->location_id && known_locations.insert(*scene->location_id).second) {
            location_ids.push_back(*scene->location_id);
        }
    }

    std::vector<std::string> character_lines;
    for (const std::string& id : character_ids) {
        const Character* character = find_record_by_id(characters, id);
        // Scenes may still name an id that has no record; it gives no line.
        if (!character) continue;
        std::string line = "- " + character->name;
        std::vector<std::string> aliases = text_list(character->aliases);
        if (!aliases.empty()) line += " aka " + join(aliases, ", ");
        // With an alias, a viewpoint scene and a description, a line reads "- Alice aka Al
        // (protagonist, POV) — Curious". One viewpoint scene among those given is enough for the
        // mark.
        line += " (" + character->role + (pov_ids.count(id) ? ", POV" : "") + ")";
        std::string_view description = trim_unicode_white_space(character->description);
        if (!description.empty()) line += " — " + std::string(description);
        character_lines.push_back(std::move(line));
    }

    std::vector<std::string> relationship_lines;
    for (const Relationship& relationship : relationships) {
        // One known end is enough, so a relationship may name a character that has no line of its
        // own above. It is skipped only when neither end occurs in the scenes.
        if (!known_ids.count(relationship.character_a_id) && !known_ids.count(relationship.character_b_id)) continue;
        // An absent name is shown as "?", so the line still tells the type and the other end.
        std::string line = "- " + relationship.character_a_name.value_or("?") +
                           (relationship.bidirectional ? " ↔ " : " → ") + relationship.character_b_name.value_or("?") +
                           " (" + relationship.type + ")";
        if (!relationship.label.empty()) line += ": " + relationship.label;
        relationship_lines.push_back(std::move(line));
    }

    std::vector<std::string> location_lines;
    for (const std::string& id : location_ids) {
        const Location* location = find_record_by_id(locations, id);
        if (!location) continue;
        std::string line = "- " + location->name;
        std::string_view type = trim_unicode_white_space(location->location_type);
        if (!type.empty()) line += " (" + std::string(type) + ")";
        location_lines.push_back(std::move(line));
    }

    std::vector<std::string> sections;
    // Adds a heading only together with its lines, so the model never sees an empty section.
    auto section = [&](const char* heading, const std::vector<std::string>& lines) {
        if (!lines.empty()) sections.push_back(std::string(heading) + "\n" + join(lines, "\n"));
    };
    section("CHARACTERS:", character_lines);
    section("RELATIONSHIPS:", relationship_lines);
    section("LOCATION:", location_lines);
    return join(sections, "\n\n");
}

// Runs in a fixed order: settings and client, records, request, model call. Failures in the
// earlier steps pass to the caller as they are; only a ProviderError from the call itself is
// logged and rewritten.
std::string generate_ai_summary(const std::string& project_id, const std::string& target_type,
                                const std::string& target_id) {
    Settings settings = load_settings_for_command();
    // May be empty. Nothing here reacts to that; the value goes to provider_chat as it is, after
    // the request has been built.
    const std::optional<ProviderClient> client = build_provider_client(settings);
    SummarySources sources = load_sources(project_id);

    SummaryRequest request;
    if (target_type == "book") {
        request = book_request(sources, target_id);
    } else if (target_type == "chapter") {
        request = chapter_request(sources, target_id);
    } else if (target_type == "scene") {
        request = scene_request(sources, target_id);
    } else {
        // The type is compared exactly, so "Book" is refused. The check comes after loading, so a
        // missing project is reported before a wrong type.
        throw AppError::invalid("Unknown target type: " + target_type);
    }

    ChatArgs args;
    args.messages = {new_provider_message(ProviderRole::system, request.prompt),
                     new_provider_message(ProviderRole::user, std::move(request.user_message))};
    args.model = settings.summarise_model;
    args.temperature = 0.3f;
    args.max_tokens = 1024;
    args.num_ctx = 4096;
    args.keep_alive = "0";
    args.think = false;
    try {
        ProviderResponse response = provider_chat(client, std::move(args));
        // The trimmed view points into the response, which ends with this block, so the text is
        // copied out before returning.
        return std::string(trim_unicode_white_space(response.content));
    } catch (const ProviderError& error) {
        log()->error(fmt::format("AI summary of {} {} failed: {}", target_type, target_id, error.display()));
        throw AppError::invalid("AI summary generation failed: " + error.display());
    }
}

}  // namespace pagora::brainstorm

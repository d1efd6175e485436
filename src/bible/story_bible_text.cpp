/*
 * Builds the story-bible Markdown from a project's database. render_story_bible reads chapters and
 * scenes once, derives the scene labels from them and hands both to the section writers through a
 * Context of references. Each writer runs its own queries and appends to one shared output string,
 * adding nothing when it finds nothing to show. List reads go through or_empty, so a failed query
 * looks the same as an empty table and the other sections still render.
 */
#include "bible/story_bible_text.h"

#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "bible/entity_operations.h"
#include "bible/relationship_operations.h"
#include "bible/timeline_operations.h"
#include "text/utf8_text.h"
#include "workspace/structure_queries.h"

using pagora::db::Character;
using pagora::db::Item;
using pagora::db::KnowledgeEntry;
using pagora::db::Relationship;
using pagora::db::RelationshipPhase;
using pagora::db::Timeline;
using pagora::db::TimelineEvent;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::bible {
namespace {

// Counted in bytes, not characters, so accented or CJK text reaches the limit after fewer
// characters.
constexpr std::size_t clip_bytes = 200;

using workspace::Chapter;
using workspace::Scene;

/// Any failure of a list read gives an empty list.
template <class F>
auto or_empty(F&& loader) -> decltype(loader()) {
    // Only exceptions derived from std::exception are absorbed here; anything else passes on to
    // the caller.
    try {
        return loader();
    } catch (const std::exception&) {
        return {};
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) out += separator;
        out += parts[index];
    }
    return out;
}

bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

/// The short scene labels ("Ch3 Sc1", "FM Sc2") of every live scene, by scene id.
class SceneLabels {
public:
    // Chapters are numbered in list order and front matter takes no number: with front matter, A
    // and B in the list, the scene of B whose sort_order is 0 becomes "Ch2 Sc1".
    SceneLabels(const std::vector<Chapter>& chapters, const std::vector<Scene>& scenes) {
        std::unordered_map<std::string, int> numbers;
        int next = 1;
        for (const Chapter& chapter : chapters) {
            if (chapter.chapter_type != "front_matter") numbers.emplace(chapter.id, next++);
        }
        for (const Scene& scene : scenes) {
            auto found = numbers.find(scene.chapter_id);
            // A chapter id without a number is labelled as front matter. That includes a chapter
            // absent from the list, so after a failed chapter read every label starts with "FM".
            std::string chapter_part = found == numbers.end() ? "FM" : "Ch" + std::to_string(found->second);
            // sort_order counts from zero, the label from one. Widening first keeps the addition
            // from overflowing at the top of the 32-bit range.
            labels_[scene.id] = chapter_part + " Sc" + std::to_string(static_cast<std::int64_t>(scene.sort_order) + 1);
        }
    }

    // The pointer leads into labels_, so it must not outlive this object. Null means the scene has
    // no label, and callers then leave the scene out of the text.
    const std::string* find(const std::string& scene_id) const {
        auto found = labels_.find(scene_id);
        return found == labels_.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, std::string> labels_;
};

// Owns nothing: the connection, scene list and labels must outlive it, which holds because
// render_story_bible keeps the last two as locals until the writers are done.
struct Context {
    SQLite::Database& db;
    const std::vector<Scene>& scenes;
    const SceneLabels& labels;
};

// Labels come out in the order of the scene list, whatever the predicate tests.
std::vector<std::string> labels_where(const Context& context, auto&& matches) {
    std::vector<std::string> out;
    for (const Scene& scene : context.scenes) {
        if (!matches(scene)) continue;
        if (const std::string* label = context.labels.find(scene.id)) out.push_back(*label);
    }
    return out;
}

// Describes the relationship as seen from `character_id`, so the same row reads differently under
// its two characters: A sees "B → (ally)", while B sees "A ← (ally)".
std::string relationship_summary(const Relationship& relationship, const std::string& character_id,
                                 const std::vector<RelationshipPhase>& phases) {
    bool is_a = relationship.character_a_id == character_id;
    const std::optional<std::string>& other_name = is_a ? relationship.character_b_name : relationship.character_a_name;
    std::string other = other_name.value_or("?");
    std::string arrow = relationship.bidirectional ? "↔" : (is_a ? "→" : "←");
    std::vector<std::string> phase_texts;
    for (const RelationshipPhase& phase : phases) {
        if (phase.relationship_id != relationship.id) continue;
        std::string kind = phase.label.empty() ? phase.type : phase.type + ": " + phase.label;
        phase_texts.push_back(fmt::format("{} ({} → {})", kind, phase.start_event_name.value_or("start"),
                                          phase.end_event_name.value_or("end")));
    }
    // Phases replace the relationship's own type and label only when there are at least two, for
    // example "Bo → friend (start → Duel), then enemy: bitter (Duel → end)". A single phase is not
    // shown; the line then falls back to the type and label below.
    if (phase_texts.size() >= 2) return fmt::format("{} {} {}", other, arrow, join(phase_texts, ", then "));
    return fmt::format("{} {} ({}){}", other, arrow, relationship.type,
                       relationship.label.empty() ? "" : ": " + relationship.label);
}

void write_characters(std::string& out, const Context& context) {
    std::vector<Character> characters = or_empty([&] { return select_all_characters(context.db); });
    if (characters.empty()) return;
    std::vector<Relationship> relationships = or_empty([&] { return select_all_relationships(context.db); });
    std::vector<RelationshipPhase> phases = or_empty([&] { return select_all_relationship_phases(context.db); });
    out += fmt::format("## Characters ({})\n", characters.size());
    for (const Character& character : characters) {
        out += fmt::format("- **{}**{}{}\n", character.name, character.role.empty() ? "" : " (" + character.role + ")",
                           character.description.empty() ? "" : " — " + clip_for_story_bible(character.description));
        std::vector<std::string> summaries;
        for (const Relationship& relationship : relationships) {
            // A relationship is kept if the character stands at either end, so it is listed under
            // both of its characters.
            if (relationship.character_a_id != character.id && relationship.character_b_id != character.id) continue;
            summaries.push_back(relationship_summary(relationship, character.id, phases));
        }
        if (!summaries.empty()) out += "  - Relationships: " + join(summaries, "; ") + "\n";
        // A scene counts if the character narrates it or is listed in it. character_ids is one
        // string searched for the id as a substring, which relies on no id being part of another.
        std::vector<std::string> scenes = labels_where(context, [&](const Scene& scene) {
            return scene.pov_character_id == character.id || contains(scene.character_ids, character.id);
        });
        if (!scenes.empty()) out += "  - Appears in: " + join(scenes, ", ") + "\n";
    }
}

void write_items(std::string& out, const Context& context) {
    std::vector<Item> items = or_empty([&] { return select_all_items(context.db); });
    if (items.empty()) return;
    out += fmt::format("## Items ({})\n", items.size());
    for (const Item& item : items) {
        // The mark depends on requires_resolution first: an item that needs none gets no mark even
        // if a resolving scene is set, though that scene may still appear in the placement line
        // below.
        const char* mark = !item.requires_resolution         ? ""
                           : item.resolved_in_scene_id ? " [RESOLVED]"
                                                       : " [UNRESOLVED]";
        out += fmt::format("- **{}**{}{}{}\n", item.name, item.item_type.empty() ? "" : " (" + item.item_type + ")",
                           mark, item.description.empty() ? "" : " — " + clip_for_story_bible(item.description));
        std::vector<std::string> placement;
        if (item.introduced_in_scene_id) {
            // A scene id without a label drops only this placement entry; the mark above looks at
            // the id alone and stays.
            if (const std::string* label = context.labels.find(*item.introduced_in_scene_id)) {
                placement.push_back("Introduced: " + *label);
            }
        }
        if (item.resolved_in_scene_id) {
            if (const std::string* label = context.labels.find(*item.resolved_in_scene_id)) {
                placement.push_back("Resolved: " + *label);
            }
        }
        if (!placement.empty()) out += "  - " + join(placement, " | ") + "\n";
        if (!item.significance.empty()) out += "  - Significance: " + clip_for_story_bible(item.significance) + "\n";
        std::vector<std::string> scenes =
            labels_where(context, [&](const Scene& scene) { return contains(scene.item_ids, item.id); });
        if (!scenes.empty()) out += "  - Appears in: " + join(scenes, ", ") + "\n";
    }
}

void write_timeline(std::string& out, const Context& context) {
    std::vector<Timeline> timelines = or_empty([&] { return select_all_timelines(context.db); });
    std::vector<TimelineEvent> events = or_empty([&] { return select_all_events(context.db); });
    // Without a single event the whole section is left out. Once there is one, a timeline that has
    // no events of its own still gets its heading.
    if (timelines.empty() || events.empty()) return;
    for (const Timeline& timeline : timelines) {
        out += "## Timeline: " + timeline.name + "\n";
        int number = 0;
        for (const TimelineEvent& event : events) {
            // select_all_events sorts by sort_order within each timeline, so filtering keeps the
            // story order, and the numbering restarts at 1 for each timeline.
            if (event.timeline_id != timeline.id) continue;
            std::vector<std::string> scenes =
                labels_where(context, [&](const Scene& scene) { return scene.event_id == event.id; });
            out += fmt::format("{}. **{}**{}{}\n", ++number, event.name,
                               event.description.empty() ? "" : " — " + event.description,
                               scenes.empty() ? "" : " → " + join(scenes, ", "));
        }
    }
}

void write_knowledge(std::string& out, const Context& context, std::optional<std::string_view> filter) {
    // The heading goes into a separate string that reaches `out` only if an entry was written, so
    // a filter without matches leaves no bare heading behind.
    std::string section = "## Knowledge Timeline\n";
    bool written = false;
    std::optional<std::string> lowered_filter;
    if (filter) lowered_filter = to_lower_unicode(*filter);
    std::vector<Character> characters = or_empty([&] { return select_all_characters(context.db); });
    for (const Character& character : characters) {
        // Both sides are lower-cased, so the match ignores case and accepts any part of the name:
        // "ann" finds "Joanna". An empty filter matches every character.
        if (lowered_filter && !contains(to_lower_unicode(character.name), *lowered_filter)) continue;
        std::vector<KnowledgeEntry> entries =
            or_empty([&] { return select_knowledge_for_entity(context.db, "character", character.id); });
        if (entries.empty()) continue;
        section += "\n### " + character.name + "\n";
        for (const KnowledgeEntry& entry : entries) {
            section += fmt::format("- **{}**: {}\n", entry.event_name.value_or("Unknown event"), entry.content);
        }
        written = true;
    }
    // The filter concerns character names, so item knowledge appears only when no filter was given
    // at all; an empty filter still leaves it out.
    if (!filter) {
        std::string item_lines;
        std::vector<Item> items = or_empty([&] { return select_all_items(context.db); });
        for (const Item& item : items) {
            std::vector<KnowledgeEntry> entries =
                or_empty([&] { return select_knowledge_for_entity(context.db, "item", item.id); });
            for (const KnowledgeEntry& entry : entries) {
                item_lines += fmt::format("- **{}** @ {}: {}\n", item.name, entry.event_name.value_or("Unknown event"),
                                          entry.content);
            }
        }
        if (!item_lines.empty()) {
            section += "\n### Items\n" + item_lines;
            written = true;
        }
    }
    if (written) out += section;
}

}  // namespace

std::string clip_for_story_bible(std::string_view text) {
    std::string_view line = trim_unicode_white_space(text);
    // Without a newline, find gives npos and substr keeps the whole line. Trimming has to come
    // first, or text starting with a blank line would be cut to nothing.
    line = line.substr(0, line.find('\n'));
    if (line.size() <= clip_bytes) return std::string(line);
    // UTF-8 continuation bytes have the form 10xxxxxx, so the cut moves back until it stands
    // before a character's first byte. If a three-byte character fills bytes 199 to 201, the
    // boundary goes from 200 to 199 and the character is dropped whole.
    std::size_t boundary = clip_bytes;
    while (boundary > 0 && (static_cast<unsigned char>(line[boundary]) & 0xC0) == 0x80) --boundary;
    std::string_view head = line.substr(0, boundary);
    std::size_t space = head.rfind(' ');
    // Text without a space, such as one long word, keeps the full head instead of shrinking to
    // nothing.
    return std::string(space == std::string_view::npos ? head : head.substr(0, space));
}

std::optional<std::string> render_story_bible(SQLite::Database& db, std::string_view section,
                                              std::optional<std::string_view> filter) {
    std::vector<Chapter> chapters = or_empty([&] { return workspace::list_chapters(db); });
    std::vector<Scene> scenes = or_empty([&] { return workspace::list_scenes(db); });
    SceneLabels labels(chapters, scenes);
    Context context{db, scenes, labels};

    std::string out;
    // A section name that matches no branch leaves `out` empty and so ends in nullopt. The filter
    // reaches only the knowledge writer.
    if (section == "characters") {
        write_characters(out, context);
    } else if (section == "items") {
        write_items(out, context);
    } else if (section == "timeline") {
        write_timeline(out, context);
    } else if (section == "knowledge") {
        write_knowledge(out, context, filter);
    } else if (section == "full") {
        write_characters(out, context);
        // The separator depends on whether anything was written so far, so the text never starts
        // with blank lines; an empty section in between only widens the gap.
        if (!out.empty()) out += "\n\n";
        write_items(out, context);
        if (!out.empty()) out += "\n\n";
        write_timeline(out, context);
        if (!out.empty()) out += "\n\n";
        write_knowledge(out, context, filter);
    }
    if (trim_unicode_white_space(out).empty()) return std::nullopt;
    return out;
}

}  // namespace pagora::bible

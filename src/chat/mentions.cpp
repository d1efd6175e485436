/*
 * Turns a list of names into Markdown profiles joined into one prompt text. resolve_mentions takes
 * the names in order, has look_up try one entity kind after another, and keeps the first block for
 * each entity id. The block builders collect lines in a vector that starts with a heading and join
 * them with newlines at the end; empty labelled fields drop out because labelled_field_line yields
 * nothing for them. Compact mode shortens characters alone, with truncate_profile_text doing the
 * cutting.
 */
#include "chat/mentions.h"
#include "base/best_effort.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/logging.h"
#include "bible/entity_operations.h"
#include "bible/relationship_operations.h"
#include "bible/timeline_operations.h"
#include "database/records/story_fields.h"

using pagora::base::best_effort;
using pagora::bible::select_all_timelines;
using pagora::bible::select_character_by_name;
using pagora::bible::select_event_by_name;
using pagora::bible::select_item_by_name;
using pagora::bible::select_location_by_name;
using pagora::bible::select_relationship_phases;
using pagora::bible::select_relationships_for_character;
using pagora::bible::select_world_entry_by_name;
using pagora::db::Character;
using pagora::db::Item;
using pagora::db::Location;
using pagora::db::Relationship;
using pagora::db::RelationshipPhase;
using pagora::db::Timeline;
using pagora::db::TimelineEvent;
using pagora::db::WorldEntry;

namespace pagora::chat {
namespace {

constexpr std::string_view truncated_marker = " [truncated — use read_entity for full text]";

void add_field(std::vector<std::string>& lines, std::string_view label, std::string_view value) {
    if (auto line = labelled_field_line(label, value)) lines.push_back(std::move(*line));
}

// The aliases arrive as JSON array text, so a record without any holds "[]". That is not an empty
// string and would otherwise pass add_field and print as a value.
void add_aliases(std::vector<std::string>& lines, std::string_view aliases) {
    if (aliases != "[]") add_field(lines, "Aliases", aliases);
}

// Type "ally" with label "sworn" gives "ally (sworn)"; without a label the type stands alone.
std::string kind_text(const std::string& type, const std::string& label) {
    return label.empty() ? type : fmt::format("{} ({})", type, label);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        // Comparing addresses instead of text finds the first part, so equal or empty parts still
        // get their separators. An empty vector never reaches front().
        if (&part != &parts.front()) out.append(separator);
        out.append(part);
    }
    return out;
}

/// A line for every text field of the record that a mention shows, in the table's order. A compact
/// profile shows the fields the table gives a brief for (cut to it) and names the others it leaves out.
template <class Record>
void add_fields(std::vector<std::string>& lines, const db::FieldTable<Record>& table, const Record& record,
                bool compact = false, std::vector<std::string>* omitted = nullptr) {
    for (const db::FieldRow<Record>& row : table.fields) {
        std::string Record::*member = row.text_member();
        // A row without a text member gives a null pointer here, which must be ruled out before
        // the dereference below. Rows not marked for mention_line are skipped in both modes and
        // are not reported as omitted.
        if (!member || !row.uses(db::mention_line)) continue;
        const std::string& value = record.*member;
        if (!compact) {
            add_field(lines, row.label, value);
        } else if (row.brief == 0) {
            // Only fields that hold something are reported, so the closing note does not send the
            // reader after empty ones.
            if (omitted && !value.empty()) omitted->emplace_back(row.key);
        } else {
            // db::whole is a marker, not a length, so it is tested before brief is cast to a byte
            // count.
            add_field(lines, row.label,
                      row.brief == db::whole ? value : truncate_profile_text(value, static_cast<std::size_t>(row.brief)));
        }
    }
}

std::string character_block(SQLite::Database& connection, const Character& c, bool compact) {
    std::vector<std::string> lines{fmt::format("## Character: {}", c.name)};
    add_field(lines, "Role", c.role);
    add_aliases(lines, c.aliases);
    std::vector<std::string> omitted;
    add_fields(lines, db::character_fields(), c, compact, &omitted);
    std::vector<Relationship> relationships;
    // The vector starts empty outside the lambda, so without a completed read the block simply has
    // no relationships section.
    best_effort("read the mentioned character's relationships", [&] {
        relationships = select_relationships_for_character(connection, c.id);
    });
    format_relationships_block(connection, lines, c.id, relationships);
    if (compact) {
        lines.push_back(omitted.empty()
                            ? std::string("*(Compact profile — use read_entity to fetch additional fields.)*")
                            : fmt::format("*(Compact profile — {} available via read_entity but omitted here to "
                                          "save space.)*",
                                          join(omitted, ", ")));
    }
    return join(lines, "\n");
}

std::string location_block(const Location& l) {
    std::vector<std::string> lines{fmt::format("## Location: {}", l.name)};
    add_aliases(lines, l.aliases);
    add_fields(lines, db::location_fields(), l);
    return join(lines, "\n");
}

std::string item_block(const Item& i) {
    std::vector<std::string> lines{fmt::format("## Item: {}", i.name)};
    add_fields(lines, db::item_fields(), i);
    return join(lines, "\n");
}

std::string event_block(SQLite::Database& connection, const TimelineEvent& e) {
    std::vector<std::string> lines{fmt::format("## Event: {}", e.name)};
    best_effort("name the event's timeline", [&] {
        std::vector<Timeline> timelines = select_all_timelines(connection);
        // The event holds only its timeline's id, so the name comes from a scan of all timelines.
        // Without a match the line is left out and the block goes on with the description.
        auto found = std::find_if(timelines.begin(), timelines.end(),
                                  [&](const Timeline& t) { return t.id == e.timeline_id; });
        if (found != timelines.end()) lines.push_back(fmt::format("**Timeline:** {}", found->name));
    });
    add_field(lines, "Description", e.description);
    return join(lines, "\n");
}

std::string world_entry_block(const WorldEntry& w) {
    std::vector<std::string> lines{fmt::format("## World Entry: {}", w.name)};
    add_field(lines, "Category", w.category);
    // The content goes in without a label, as the body of the entry, so its emptiness has to be
    // checked here.
    if (!w.content.empty()) lines.push_back(w.content);
    return join(lines, "\n");
}

// The id travels with the finished block so that resolve_mentions can drop repeats without knowing
// the entity's kind.
struct Found {
    std::string id;
    std::string block;
};

// The first kind that matches wins: a name shared by a character and a location gives the
// character. Reordering these lines changes what such a name resolves to.
std::optional<Found> look_up(SQLite::Database& connection, const std::string& name, bool compact) {
    if (auto c = select_character_by_name(connection, name)) return Found{c->id, character_block(connection, *c, compact)};
    if (auto l = select_location_by_name(connection, name)) return Found{l->id, location_block(*l)};
    if (auto i = select_item_by_name(connection, name)) return Found{i->id, item_block(*i)};
    if (auto e = select_event_by_name(connection, name)) return Found{e->id, event_block(connection, *e)};
    if (auto w = select_world_entry_by_name(connection, name)) return Found{w->id, world_entry_block(*w)};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> labelled_field_line(std::string_view label, std::string_view value) {
    if (value.empty()) return std::nullopt;
    return fmt::format("**{}:** {}", label, value);
}

std::string truncate_profile_text(std::string_view text, std::size_t byte_limit) {
    std::size_t separator = text.find("\n\n");
    // Without a blank line separator is npos and the paragraph is the entire text, which is why
    // the short case below can return it unmarked.
    std::string_view paragraph = text.substr(0, separator);
    if (paragraph.size() <= byte_limit) {
        if (separator == std::string_view::npos) return std::string(text);
        return std::string(paragraph) + std::string(truncated_marker);
    }
    // The paragraph is longer than the limit here, so paragraph[cut] is in range. Stepping back
    // over UTF-8 continuation bytes keeps a character whole: "café" is five bytes, and a limit of
    // 4 lands inside "é" and moves back to 3, leaving "caf".
    std::size_t cut = byte_limit;
    while (cut > 0 && (static_cast<unsigned char>(paragraph[cut]) & 0xC0) == 0x80) --cut;
    std::string_view taken = paragraph.substr(0, cut);
    std::size_t last = taken.find_last_of(" ,.");
    // With "Tall, grey and quiet" and a limit of 10, taken is "Tall, grey"; its last break is the
    // space at 5, so "Tall," remains. Text without a break keeps the plain byte cut. The marker
    // comes on top of the limit.
    if (last != std::string_view::npos) taken = taken.substr(0, last);
    return std::string(taken) + std::string(truncated_marker);
}

void format_relationships_block(SQLite::Database& connection, std::vector<std::string>& lines,
                                const std::string& character_id, const std::vector<Relationship>& relationships) {
    if (relationships.empty()) return;
    // The empty entry becomes a blank line before the heading once the caller joins the lines.
    lines.emplace_back();
    lines.emplace_back("### Relationships");
    for (const Relationship& r : relationships) {
        // The character may stand on either side of the relationship, so the name shown is taken
        // from the opposite side.
        const std::optional<std::string>& other_name =
            r.character_a_id == character_id ? r.character_b_name : r.character_a_name;
        std::string other = other_name.value_or("?");
        std::vector<RelationshipPhase> phases;
        best_effort("read the relationship's phases", [&] {
            phases = select_relationship_phases(connection, r.id);
        });
        // Two or more phases are told as a sequence, such as "- Mara — friend (start → The Fire),
        // then rival (The Fire → end)". With none or one, the relationship's own type and label
        // are used instead.
        if (phases.size() >= 2) {
            std::vector<std::string> texts;
            for (const RelationshipPhase& p : phases) {
                texts.push_back(fmt::format("{} ({} → {})", kind_text(p.type, p.label),
                                            p.start_event_name.value_or("start"), p.end_event_name.value_or("end")));
            }
            lines.push_back(fmt::format("- {} — {}", other, join(texts, ", then ")));
        } else {
            lines.push_back(fmt::format("- {} of {}", kind_text(r.type, r.label), other));
        }
    }
}

std::optional<std::string> resolve_mentions(SQLite::Database& connection, const std::vector<std::string>& names,
                                            bool compact) {
    std::vector<std::string> blocks;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        std::optional<Found> found = look_up(connection, name, compact);
        if (!found) {
            logging::target("app_lib::engine::mentions")->debug("@mention '{}' did not match any entity", name);
            continue;
        }
        // A name and an alias can lead to the same entity, so repeats are recognised by id, not by
        // the text of the mention. The first mention fixes the block's place.
        if (!seen.insert(found->id).second) continue;
        blocks.push_back(std::move(found->block));
    }
    if (blocks.empty()) return std::nullopt;
    return join(blocks, "\n\n---\n\n");
}

}  // namespace pagora::chat

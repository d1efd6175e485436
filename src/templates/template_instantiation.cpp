/*
 * Writes a parsed template into a project's database and manuscript folder. A first pass gives
 * each record with a "$ref" a new UUID, and all later passes look their ids up there, so a record
 * may refer to one that comes later in the file. Rows then go in so that what they point to
 * already exists; links that may point forwards, such as a timeline's branch event or a location's
 * parent, are set by a second pass. Manuscript files are written in between, and no transaction is
 * opened here, so undoing a failed run is up to the caller.
 */
#include "templates/template_instantiation.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "database/story_rows.h"
#include "files/atomic_file.h"
#include "files/file_ops.h"
#include "workspace/word_count.h"

using pagora::db::new_uuid;
using pagora::files::io_error;
using pagora::files::write_file_atomically;

namespace pagora::templates {
namespace {

namespace fs = std::filesystem;

constexpr const char* default_timeline_color = "#60a5fa";

/// The new id of every "$ref", all kinds in one map; a later record with the same key replaces an earlier.
class References {
public:
    void add(const std::string& ref) { ids_[ref] = new_uuid(); }

    // For links a row cannot do without: an unknown key stops the whole instantiation. The result
    // refers into the map, which is no longer changed once the first pass is over.
    const std::string& required(const std::string& ref) const {
        auto found = ids_.find(ref);
        if (found == ids_.end()) throw AppError::invalid("Unresolved template reference: " + ref);
        return found->second;
    }
    // For links a row can do without: an absent reference and an unknown one both give nullopt, so
    // a scene with an unknown location is still created.
    std::optional<std::string> optional(const std::optional<std::string>& ref) const {
        if (!ref) return std::nullopt;
        auto found = ids_.find(*ref);
        if (found == ids_.end()) return std::nullopt;
        return found->second;
    }
    const std::string* find(const std::string& ref) const {
        auto found = ids_.find(ref);
        return found == ids_.end() ? nullptr : &found->second;
    }
    /// The compact JSON array of the ids of the listed references that resolve, in list order.
    std::string id_list(const std::vector<std::string>& refs) const {
        // Starts as an explicit array because a default json value would dump as "null"; an empty
        // list gives "[]". For the references a, x, b with x unknown, the result holds the ids of
        // a and b.
        nlohmann::json ids = nlohmann::json::array();
        for (const std::string& ref : refs) {
            if (const std::string* id = find(ref)) ids.push_back(*id);
        }
        return ids.dump();
    }

private:
    std::unordered_map<std::string, std::string> ids_;
};

// Runs one statement with its values bound in order, under a failure text that names the step, so
// an error tells which kind of record was refused.
template <class... Params>
void write_row(SQLite::Database& connection, std::string_view failure, std::string_view sql, const Params&... params) {
    db::with_error_text(failure, [&] { db::run(connection, sql, params...); });
}

template <class T>
void write_record(SQLite::Database& connection, std::string_view failure, const db::RowWrite<T>& insert, const T& record) {
    db::with_error_text(failure, [&] { db::run_write(connection, insert, record); });
}

void write_manuscript_file(const fs::path& file, std::string_view html) {
    std::error_code error;
    // An existing folder is not an error here, so this can run for each file.
    fs::create_directories(file.parent_path(), error);
    if (error) throw io_error(error);
    write_file_atomically(file, html);
}

}  // namespace

// Sort orders start from fixed values without a look at existing rows, so the database is expected
// to hold no story content yet.
void instantiate_template(SQLite::Database& connection, const fs::path& working_directory, const Template& document) {
    References refs;
    // All ids must exist before the first insert, since timelines and events refer to each other.
    // Relationships, knowledge and event links are left out because nothing can refer to them.
    for (const auto& record : document.timelines) refs.add(record.ref);
    for (const auto& record : document.events) refs.add(record.ref);
    for (const auto& record : document.characters) refs.add(record.ref);
    for (const auto& record : document.locations) refs.add(record.ref);
    for (const auto& record : document.items) refs.add(record.ref);
    for (const auto& record : document.books) refs.add(record.ref);
    for (const auto& record : document.chapters) refs.add(record.ref);
    for (const auto& record : document.scenes) refs.add(record.ref);
    for (const auto& record : document.world_building) refs.add(record.ref);

    for (const TemplateTimeline& timeline : document.timelines) {
        nlohmann::json extra = {{"color", timeline.color.empty() ? default_timeline_color : timeline.color}};
        write_row(connection, "Failed to insert timeline: {}",
                  "INSERT INTO timelines (id, name, sort_order, extra) VALUES (?1, ?2, 0, ?3)",
                  refs.required(timeline.ref), timeline.name, extra.dump());
    }

    // One counter runs across all timelines: events of timelines A, B, A get 0, 1, 2, so A holds 0
    // and 2. Only the relative order within a timeline follows from it, not a gapless sequence.
    std::int32_t event_index = 0;
    static const auto insert_event = db::timeline_event_columns().insert(
        "events", {"id", "timeline_id", "name", "description", "sort_order", "event_date"});
    for (const TemplateEvent& event : document.events) {
        db::TimelineEvent record;
        record.id = refs.required(event.ref);
        record.timeline_id = refs.required(event.timeline);
        record.name = event.name;
        record.description = event.description;
        record.sort_order = event_index++;
        record.event_date = event.event_date.value_or("");
        write_record(connection, "Failed to insert event: {}", insert_event, record);
    }

    // An event row needs its timeline's id and a branching timeline needs its event's id, so the
    // branch point can only be set once both rows exist.
    for (const TemplateTimeline& timeline : document.timelines) {
        if (!timeline.branch_from_event) continue;
        const std::string& id = refs.required(timeline.ref);
        const std::string& event = refs.required(*timeline.branch_from_event);
        write_row(connection, "Failed to set timeline branch point: {}",
                  "UPDATE timelines SET branch_from_event_id = ?2 WHERE id = ?1", id, event);
    }

    for (const TemplateEventLink& link : document.event_links) {
        std::string a = refs.required(link.event_a);
        std::string b = refs.required(link.event_b);
        // Stores each pair with the smaller id first, so a link gives the same row whichever way
        // round it was written. The comparison is between the new UUID texts and says nothing
        // about the order of the events in the story.
        if (b < a) std::swap(a, b);
        static const auto insert_link = db::event_link_columns().insert("event_links", {"event_id_a", "event_id_b"});
        write_record(connection, "Failed to insert event link: {}", insert_link, db::EventLink{a, b});
    }

    for (const TemplateCharacter& c : document.characters) {
        db::Character character = c;
        character.id = refs.required(c.ref);
        // An empty role gets a value here, because the insert passes the role explicitly and a
        // column default would not apply.
        if (character.role.empty()) character.role = "supporting";
        write_record(connection, "Failed to insert character: {}", db::character_carried_insert(), character);
    }

    for (const TemplateLocation& l : document.locations) {
        db::Location location = l;
        location.id = refs.required(l.ref);
        write_record(connection, "Failed to insert location: {}", db::location_carried_insert(), location);
    }
    // A child may be listed before its parent, so parents are set only when all locations are in.
    // An unknown parent is an error, unlike a scene's unknown location.
    for (const TemplateLocation& l : document.locations) {
        if (!l.parent) continue;
        const std::string& id = refs.required(l.ref);
        const std::string& parent = refs.required(*l.parent);
        static const std::string set_parent = db::location_columns().update("locations", {"parent_id"}).sql;
        // The id is bound first and the new parent second, matching the generated UPDATE; swapping
        // them would change the wrong row.
        write_row(connection, "Failed to set location parent: {}", set_parent, id, parent);
    }

    for (const TemplateItem& item : document.items) {
        db::Item record = item;
        record.id = refs.required(item.ref);
        write_record(connection, "Failed to insert item: {}", db::item_carried_insert(), record);
    }

    std::vector<std::string> front_matter_paths;
    std::int32_t book_index = 0;
    for (const TemplateBook& book : document.books) {
        const std::string& book_id = refs.required(book.ref);
        write_row(connection, "Failed to insert book: {}",
                  "INSERT INTO books (id, name, sort_order, synopsis, concept, blurb) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  book_id, book.name, book_index++, book.synopsis, book.concept_text, book.blurb);
        // Each book also gets a front matter chapter with one scene, neither of which comes from
        // the template. That chapter takes sort order 0.
        std::string chapter_id = new_uuid();
        std::string scene_id = new_uuid();
        std::string path = "manuscripts/" + scene_id + ".md";
        write_row(connection, "Failed to insert front matter chapter: {}",
                  "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) "
                  "VALUES (?1, ?2, 'Front Matter', 0, 'front_matter')",
                  chapter_id, book_id);
        write_row(connection, "Failed to insert front matter scene: {}",
                  "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?1, ?2, 0, ?3)", scene_id,
                  chapter_id, path);
        // Only the path is kept for now; the empty files follow after the scenes' own.
        front_matter_paths.push_back(std::move(path));
    }

    std::unordered_map<std::string, std::int32_t> chapter_counters;
    for (const TemplateChapter& chapter : document.chapters) {
        const std::string& id = refs.required(chapter.ref);
        const std::string& book_id = refs.required(chapter.book);
        // Counted per book and raised before use, so the first template chapter gets 1, behind the
        // front matter at 0. Chapters of books A, B, A get 1, 1, 2.
        std::int32_t order = ++chapter_counters[book_id];
        write_row(connection, "Failed to insert chapter: {}",
                  "INSERT INTO chapters (id, book_id, name, sort_order, summary) VALUES (?1, ?2, ?3, ?4, ?5)", id,
                  book_id, chapter.name, order, chapter.summary);
    }

    std::unordered_map<std::string, std::int32_t> scene_counters;
    std::map<std::string, std::int32_t> chapter_words;
    for (const TemplateScene& scene : document.scenes) {
        const std::string& id = refs.required(scene.ref);
        const std::string& chapter_id = refs.required(scene.chapter);
        // Raised after use, unlike the chapter counter: a template chapter has no generated scene
        // in front, so its scenes start at 0.
        std::int32_t order = scene_counters[chapter_id]++;
        std::string path = "manuscripts/" + id + ".md";
        // Counted on the template's manuscript text, before it is converted to HTML for the file.
        // The same number goes into the scene row and the chapter's total, so the two agree.
        auto words = static_cast<std::int32_t>(workspace::count_prose_words(scene.manuscript));
        chapter_words[chapter_id] += words;
        // Only the chapter has to resolve. Unknown point-of-view character, location and event
        // references become empty, and unknown characters and items are left out of their lists.
        write_row(connection, "Failed to insert scene: {}",
                  "INSERT INTO scenes (id, chapter_id, sort_order, synopsis, outline_notes, pov_character_id, "
                  "location_id, event_id, scene_type, character_ids, item_ids, manuscript_path, word_count) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                  id, chapter_id, order, scene.synopsis, scene.outline_notes, refs.optional(scene.pov_character),
                  refs.optional(scene.location), refs.optional(scene.event),
                  scene.scene_type.empty() ? std::string("none") : scene.scene_type, refs.id_list(scene.characters),
                  refs.id_list(scene.items), path, words);
        // The file name is built from the new scene id, so it matches the stored path and cannot
        // clash with another scene's. The content is HTML in spite of the ".md" ending.
        write_manuscript_file(working_directory / path, manuscript_to_html(scene.manuscript));
    }

    // Holds only chapters that have template scenes; the others keep the column's initial value.
    // Scenes of 120 and 80 words give their chapter 200.
    for (const auto& [chapter_id, words] : chapter_words) {
        write_row(connection, "Failed to update chapter word count: {}",
                  "UPDATE chapters SET word_count = ?2 WHERE id = ?1", chapter_id, words);
    }
    // Sums the stored scene rows, so it must run after all scenes are inserted. SUM over no values
    // yields NULL, which COALESCE turns into 0.
    for (const TemplateBook& book : document.books) {
        write_row(connection, "Failed to update book word count: {}",
                  "UPDATE books SET word_count = (SELECT COALESCE(SUM(s.word_count), 0) FROM scenes s "
                  "JOIN chapters c ON s.chapter_id = c.id WHERE c.book_id = ?1 AND s.deleted_at IS NULL) WHERE id = ?1",
                  refs.required(book.ref));
    }
    // Gives each front matter scene an empty file, so that its stored path points to something
    // that exists.
    for (const std::string& path : front_matter_paths) write_manuscript_file(working_directory / path, "");

    for (const TemplateRelationship& relationship : document.relationships) {
        db::Relationship record;
        record.id = new_uuid();
        record.character_a_id = refs.required(relationship.character_a);
        record.character_b_id = refs.required(relationship.character_b);
        record.type = relationship.type;
        record.label = relationship.label;
        static const auto insert_relationship = db::relationship_columns().insert(
            "relationships", {"id", "character_a_id", "character_b_id", "type", "label"});
        write_record(connection, "Failed to insert relationship: {}", insert_relationship, record);
    }

    for (const TemplateKnowledge& entry : document.knowledge) {
        db::KnowledgeEntry record;
        record.id = new_uuid();
        record.entity_type = entry.entity_type;
        // The entity may be of any kind, since all references share one map; `entity_type` is not
        // compared with what the reference names.
        record.entity_id = refs.required(entry.entity);
        record.event_id = refs.required(entry.event);
        record.content = entry.content;
        static const auto insert_knowledge = db::knowledge_entry_columns().insert(
            "knowledge_entries", {"id", "entity_type", "entity_id", "event_id", "content"});
        write_record(connection, "Failed to insert knowledge: {}", insert_knowledge, record);
    }

    for (const TemplateWorldEntry& entry : document.world_building) {
        db::WorldEntry record = entry;
        record.id = refs.required(entry.ref);
        if (record.category.empty()) record.category = "general";
        write_record(connection, "Failed to insert world entry: {}", db::world_entry_carried_insert(), record);
    }

    // Each timeline lists, per entity type, the entities with knowledge at one of its events, in first-seen order.
    std::unordered_map<std::string, std::string> event_timelines;
    // Maps an event's reference to its timeline's reference, not to ids; both are resolved in the
    // loop below.
    for (const TemplateEvent& event : document.events) event_timelines[event.ref] = event.timeline;
    std::set<std::tuple<std::string, std::string, std::string>> written;
    std::map<std::pair<std::string, std::string>, std::int32_t> order_counters;
    for (const TemplateKnowledge& entry : document.knowledge) {
        auto timeline_ref = event_timelines.find(entry.event);
        // An event reference may have resolved above and still be absent here, because it can name
        // a record of another kind. Such knowledge keeps its row but adds nothing to the order.
        if (timeline_ref == event_timelines.end()) continue;
        const std::string* timeline = refs.find(timeline_ref->second);
        const std::string* entity = refs.find(entry.entity);
        if (!timeline || !entity) continue;
        // An entity with knowledge at several events of one timeline counts once. Skipping it
        // before the counter moves keeps the numbering free of gaps.
        if (!written.emplace(*timeline, entry.entity_type, *entity).second) continue;
        // Each timeline and entity type has its own count from 0: character A, item X, character
        // B, then A again give A 0, X 0, B 1 and no fourth row.
        std::int32_t& counter = order_counters[{*timeline, entry.entity_type}];
        write_row(connection, "Failed to insert timeline_entity_order: {}",
                  "INSERT OR IGNORE INTO timeline_entity_order (timeline_id, entity_type, entity_id, sort_order) "
                  "VALUES (?1, ?2, ?3, ?4)",
                  *timeline, entry.entity_type, *entity, counter);
        ++counter;
    }
}

}  // namespace pagora::templates

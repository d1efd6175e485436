// The records of the finalised import: the entities the author kept, with their chapters, and the counts.
#include "importer/import_finalise.h"

#include <cstddef>
#include <stdexcept>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "database/records/story_fields.h"
#include "json/record.h"

namespace pagora::importer {

using json::field;

// The field list comes from the database's own character table, so a row flagged as imported there
// turns up here without an edit. The argument is never read: its type alone picks this overload,
// and a null pointer will do.
const json::Record<FinaliseCharacter>& json_record(const FinaliseCharacter*) {
    // Built once, on the first call, even when several threads arrive together. If the initialiser
    // throws, nothing is stored and the next call tries again.
    static const json::Record<FinaliseCharacter> record = [] {
        // The aliases as a list, in the place the import's rank gives the stored aliases; the other
        // fields an import writes, ranked ones first. Only the name is required.
        std::vector<json::Field<FinaliseCharacter>> fields;
        // places[i] is the sort key of fields[i]. Both vectors take each insertion at the same
        // index, which keeps them parallel and keeps places in ascending order.
        std::vector<int> places;
        for (const db::FieldRow<db::Character>& row : db::character_fields().fields) {
            if (!row.uses(db::imported)) continue;
            const bool aliases = std::string_view(row.key) == "aliases";
            std::string db::Character::*text = row.text_member();
            // Apart from the aliases, an imported row must be backed by a string member, since the
            // cast below has nothing to work on otherwise. A row of another kind fails the first
            // call instead of dropping out of the import unnoticed.
            if (!aliases && !text) throw std::logic_error("an imported character field is text");
            json::Field<FinaliseCharacter> own = aliases ? field("aliases", &FinaliseCharacter::alias_names)
                                                         : field(row.key, static_cast<std::string FinaliseCharacter::*>(text));
            // Inserted after every field of a lower or equal rank; unranked ones last, in table order.
            int place = row.import_rank ? row.import_rank : std::numeric_limits<int>::max();
            // With ranks arriving as 2, none, 1, 2 the keys grow as [2], [2, max], [1, 2, max],
            // [1, 2, 2, max]. The second 2 lands behind the first because equal keys are stepped
            // over, so table order settles ties.
            std::size_t at = 0;
            while (at < places.size() && places[at] <= place) ++at;
            places.insert(places.begin() + static_cast<std::ptrdiff_t>(at), place);
            fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at),
                          std::string_view(row.key) == "name" ? std::move(own) : std::move(own).defaulted());
        }
        return json::Record<FinaliseCharacter>{"FinaliseCharacter", std::move(fields)};
    }();
    return record;
}

// A location needs its name; the type and the description may be left out.
const json::Record<FinaliseLocation>& json_record(const FinaliseLocation*) {
    static const json::Record<FinaliseLocation> record{"FinaliseLocation", {
        field("name", &FinaliseLocation::name),
        field("location_type", &FinaliseLocation::location_type).defaulted(),
        field("description", &FinaliseLocation::description).defaulted(),
    }};
    return record;
}

const json::Record<FinaliseItem>& json_record(const FinaliseItem*) {
    static const json::Record<FinaliseItem> record{"FinaliseItem", {
        field("name", &FinaliseItem::name),
        field("item_type", &FinaliseItem::item_type).defaulted(),
        field("description", &FinaliseItem::description).defaulted(),
        field("significance", &FinaliseItem::significance).defaulted(),
    }};
    return record;
}

// An event carries no chapter or timeline here, just a required name and an optional description.
const json::Record<FinaliseEvent>& json_record(const FinaliseEvent*) {
    static const json::Record<FinaliseEvent> record{"FinaliseEvent", {
        field("name", &FinaliseEvent::name),
        field("description", &FinaliseEvent::description).defaulted(),
    }};
    return record;
}

// Every field has a default, so a change that gives just a new label, or nothing at all, is
// accepted.
const json::Record<FinaliseRelationshipChange>& json_record(const FinaliseRelationshipChange*) {
    static const json::Record<FinaliseRelationshipChange> record{"FinaliseRelationshipChange", {
        field("new_type", &FinaliseRelationshipChange::new_type).defaulted(),
        field("new_label", &FinaliseRelationshipChange::new_label).defaulted(),
        field("trigger", &FinaliseRelationshipChange::trigger).defaulted(),
    }};
    return record;
}

// Both ends of the relationship are required, while a missing list of changes is accepted.
const json::Record<FinaliseRelationship>& json_record(const FinaliseRelationship*) {
    static const json::Record<FinaliseRelationship> record{"FinaliseRelationship", {
        field("character_a", &FinaliseRelationship::character_a),
        field("character_b", &FinaliseRelationship::character_b),
        field("relationship_type", &FinaliseRelationship::relationship_type).defaulted(),
        field("label", &FinaliseRelationship::label).defaulted(),
        field("changes", &FinaliseRelationship::changes).defaulted(),
    }};
    return record;
}

// The index is required because it is what ties the three name lists to a chapter. Entities are
// referred to by name, and a list with nothing in it may be omitted.
const json::Record<FinaliseChapterEntities>& json_record(const FinaliseChapterEntities*) {
    static const json::Record<FinaliseChapterEntities> record{"FinaliseChapterEntities", {
        field("chapter_index", &FinaliseChapterEntities::chapter_index),
        field("character_names", &FinaliseChapterEntities::character_names).defaulted(),
        field("location_names", &FinaliseChapterEntities::location_names).defaulted(),
        field("item_names", &FinaliseChapterEntities::item_names).defaulted(),
    }};
    return record;
}

// None of the counts is defaulted, so a count of zero has to be written out and not left away.
const json::Record<FinaliseResult>& json_record(const FinaliseResult*) {
    static const json::Record<FinaliseResult> record{"FinaliseResult", {
        field("characters_added", &FinaliseResult::characters_added),
        field("locations_added", &FinaliseResult::locations_added),
        field("items_added", &FinaliseResult::items_added),
        field("events_added", &FinaliseResult::events_added),
        field("relationships_added", &FinaliseResult::relationships_added),
    }};
    return record;
}

}  // namespace pagora::importer

/*
 * Turns the field tables of the story records into column lists, insert statements and row
 * readers. Each column list is built from its record's fields, and the row_to_… readers pass a Row
 * to that list, so one table settles both what is selected and how it is read back. The inserts
 * combine the same fields with the same list. Canon suggestions have no field table and are read
 * by fixed column positions instead.
 */
#include "database/story_rows.h"

#include "database/field_codecs.h"
#include "database/records/story_fields.h"

namespace pagora::db {

// The codecs below are made from the members of their own types, not by a dispatch over every type.
static_assert(TypedFields<Character>);

const Columns<Character>& character_columns() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held. C++ makes this initialisation run once even when threads arrive together. The other
    // lists and inserts here follow the same pattern.
    static const Columns<Character> columns = columns_from(character_fields());
    return columns;
}

const Columns<Location>& location_columns() {
    static const Columns<Location> columns = columns_from(location_fields());
    return columns;
}

const Columns<Item>& item_columns() {
    static const Columns<Item> columns = columns_from(item_fields());
    return columns;
}

const Columns<WorldEntry>& world_entry_columns() {
    static const Columns<WorldEntry> columns = columns_from(world_entry_fields());
    return columns;
}

const Columns<KnowledgeEntry>& knowledge_entry_columns() {
    // The list belongs to a joined query, so it has no insert beside it, and its rows must come
    // from a query with the same joins.
    static const Columns<KnowledgeEntry> columns = columns_from(knowledge_entry_fields());
    return columns;
}

const Columns<Timeline>& timeline_columns() {
    static const Columns<Timeline> columns = columns_from(timeline_fields());
    return columns;
}

const Columns<TimelineEvent>& timeline_event_columns() {
    static const Columns<TimelineEvent> columns = columns_from(timeline_event_fields());
    return columns;
}

const Columns<EventLink>& event_link_columns() {
    static const Columns<EventLink> columns = columns_from(event_link_fields());
    return columns;
}

const Columns<TimelineEntity>& timeline_entity_columns() {
    static const Columns<TimelineEntity> columns = columns_from(timeline_entity_fields());
    return columns;
}

const Columns<Relationship>& relationship_columns() {
    // Also a joined list: it reads a relationship together with columns of the joined tables and
    // is not meant for writing.
    static const Columns<Relationship> columns = columns_from(relationship_fields());
    return columns;
}

const Columns<RelationshipPhase>& relationship_phase_columns() {
    static const Columns<RelationshipPhase> columns = columns_from(relationship_phase_fields());
    return columns;
}

const Columns<NodePosition>& node_position_columns() {
    static const Columns<NodePosition> columns = columns_from(node_position_fields());
    return columns;
}

const RowWrite<Character>& character_carried_insert() {
    // Calling character_columns() here builds the column list first if nothing has used it yet, so
    // the order in which callers reach these functions does not matter.
    static const RowWrite<Character> insert = carried_insert(character_fields(), character_columns());
    return insert;
}
const RowWrite<Character>& character_imported_insert() {
    // The extra argument selects the fields an import writes instead of those a template carries;
    // fields and columns are the same as above.
    static const RowWrite<Character> insert = carried_insert(character_fields(), character_columns(), imported);
    return insert;
}

const RowWrite<Location>& location_carried_insert() {
    static const RowWrite<Location> insert = carried_insert(location_fields(), location_columns());
    return insert;
}
const RowWrite<Item>& item_carried_insert() {
    static const RowWrite<Item> insert = carried_insert(item_fields(), item_columns());
    return insert;
}
const RowWrite<WorldEntry>& world_entry_carried_insert() {
    static const RowWrite<WorldEntry> insert = carried_insert(world_entry_fields(), world_entry_columns());
    return insert;
}

// Row reads by position, so the row must come from a query that selected this record's own list in
// its order. The same holds for the readers below.
Character row_to_character(const Row& row) { return character_columns().read(row); }
Location row_to_location(const Row& row) { return location_columns().read(row); }
Item row_to_item(const Row& row) { return item_columns().read(row); }
WorldEntry row_to_world_entry(const Row& row) { return world_entry_columns().read(row); }
Timeline row_to_timeline(const Row& row) { return timeline_columns().read(row); }
TimelineEvent row_to_timeline_event(const Row& row) { return timeline_event_columns().read(row); }
EventLink row_to_event_link(const Row& row) { return event_link_columns().read(row); }
TimelineEntity row_to_timeline_entity(const Row& row) { return timeline_entity_columns().read(row); }
KnowledgeEntry row_to_knowledge_entry(const Row& row) { return knowledge_entry_columns().read(row); }
Relationship row_to_relationship(const Row& row) { return relationship_columns().read(row); }
RelationshipPhase row_to_relationship_phase(const Row& row) { return relationship_phase_columns().read(row); }
NodePosition row_to_node_position(const Row& row) { return node_position_columns().read(row); }

CanonSuggestion read_event_entity_row(const Row& row) {
    std::string id = row.text(0);
    std::string name = row.text(1);
    // Only NULL becomes the empty subtitle; a value of another kind, such as an Integer, still
    // throws.
    std::string subtitle = row.optional_text(2).value_or("");
    return CanonSuggestion{std::move(id), std::move(name), std::move(subtitle), "event"};
}

CanonSuggestion read_entity_suggestion_row(const Row& row, const char* entity_type) {
    // The subtitle is read with text(), so a NULL in column 2 throws here, unlike in
    // read_event_entity_row. Braces evaluate from left to right, so the first bad column is the
    // one reported.
    return CanonSuggestion{row.text(0), row.text(1), row.text(2), entity_type};
}

// Expects the item type in column 2, where it serves as the subtitle.
CanonSuggestion read_item_entity_row(const Row& row) { return read_entity_suggestion_row(row, "item"); }

}  // namespace pagora::db

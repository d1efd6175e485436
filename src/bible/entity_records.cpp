/*
 * Describes the story-bible records to the JSON layer by tying field names to struct members
 * through pointers to members. The pointer parameter of each overload is unnamed and never read:
 * its type alone selects the description, so a null pointer serves. The descriptions are
 * function-local statics, built on the first call and shared by later callers through the returned
 * reference.
 */
#include "bible/entity_records.h"

namespace pagora {

using json::field;

// The JSON name is a string separate from the member, so renaming a member leaves the JSON as it
// is, while changing the string changes what the other side has to send and read. A new member
// stays out of the JSON until it is listed here.
const json::Record<Character>& json_record(const Character*) {
    static const json::Record<Character> record{"Character", {
        field("id", &Character::id),
        field("name", &Character::name),
        field("aliases", &Character::aliases),
        field("role", &Character::role),
        field("description", &Character::description),
        field("appearance", &Character::appearance),
        field("personality", &Character::personality),
        field("speaking_style", &Character::speaking_style),
        field("backstory", &Character::backstory),
        field("goals", &Character::goals),
        field("strengths", &Character::strengths),
        field("weaknesses", &Character::weaknesses),
        field("arc_notes", &Character::arc_notes),
        field("featured_image", &Character::featured_image),
    }};
    // The reference stays valid after the call because the record is static; a plain local would
    // be destroyed on return.
    return record;
}

// The parent is given by its id and not as a nested location, so a tree of locations has to be
// assembled from the flat list.
const json::Record<Location>& json_record(const Location*) {
    static const json::Record<Location> record{"Location", {
        field("id", &Location::id),
        field("name", &Location::name),
        field("aliases", &Location::aliases),
        field("parent_id", &Location::parent_id),
        field("location_type", &Location::location_type),
        field("description", &Location::description),
        field("mood", &Location::mood),
        field("sensory", &Location::sensory),
        field("history", &Location::history),
        field("featured_image", &Location::featured_image),
    }};
    return record;
}

// The two scene links are ids as well; the scenes themselves are not part of the item's JSON.
const json::Record<Item>& json_record(const Item*) {
    static const json::Record<Item> record{"Item", {
        field("id", &Item::id),
        field("name", &Item::name),
        field("item_type", &Item::item_type),
        field("created_date", &Item::created_date),
        field("description", &Item::description),
        field("provenance", &Item::provenance),
        field("significance", &Item::significance),
        field("requires_resolution", &Item::requires_resolution),
        field("introduced_in_scene_id", &Item::introduced_in_scene_id),
        field("resolved_in_scene_id", &Item::resolved_in_scene_id),
        field("featured_image", &Item::featured_image),
    }};
    return record;
}

const json::Record<WorldEntry>& json_record(const WorldEntry*) {
    static const json::Record<WorldEntry> record{"WorldEntry", {
        field("id", &WorldEntry::id),
        field("name", &WorldEntry::name),
        field("category", &WorldEntry::category),
        field("content", &WorldEntry::content),
        field("featured_image", &WorldEntry::featured_image),
    }};
    return record;
}

// Lists the event name and timeline fields next to the stored ones, although the insert does not
// write them to the entry's row. They are filled from the event when an entry is read or created,
// and stay empty when the event is not found.
const json::Record<KnowledgeEntry>& json_record(const KnowledgeEntry*) {
    static const json::Record<KnowledgeEntry> record{"KnowledgeEntry", {
        field("id", &KnowledgeEntry::id),
        field("entity_type", &KnowledgeEntry::entity_type),
        field("entity_id", &KnowledgeEntry::entity_id),
        field("event_id", &KnowledgeEntry::event_id),
        field("event_name", &KnowledgeEntry::event_name),
        field("timeline_id", &KnowledgeEntry::timeline_id),
        field("timeline_name", &KnowledgeEntry::timeline_name),
        field("content", &KnowledgeEntry::content),
    }};
    return record;
}

}  // namespace pagora

/*
 * Ties the JSON keys of the extraction's entities to the fields of their structs. Each json_record
 * overload is picked by the type of its pointer argument, whose value is not used, and returns a
 * descriptor built on the first call and kept until the program ends. Replies from the model are
 * read through these records, so the keys have to agree with those the prompts ask for. The world
 * record sits on top of the location, item and event records, and the relationship record on top
 * of the change record.
 */
#include "importer/extraction_records.h"

#include "json/record.h"

namespace pagora::importer {

// The name is the one key not marked defaulted, as a character cannot be used without it;
// parse_reply_array also drops those whose name is blank. The prompt does not ask for mentions, so
// that field depends on its default of 0 when a reply is read.
const json::Record<ExtractedCharacter>& json_record(const ExtractedCharacter*) {
    using R = ExtractedCharacter;
    // A function-local static is initialised once, even when several threads make the first call
    // together, so the returned reference can be shared freely.
    static const json::Record<R> record{"ExtractedCharacter",
                                        {
                                            json::field("name", &R::name),
                                            json::field("aliases", &R::aliases).defaulted(),
                                            json::field("role", &R::role).defaulted(),
                                            json::field("description", &R::description).defaulted(),
                                            json::field("personality", &R::personality).defaulted(),
                                            json::field("appearance", &R::appearance).defaulted(),
                                            json::field("mentions", &R::mentions).defaulted(),
                                        }};
    return record;
}

// The three text keys are the ones the world prompt lists under locations. As with characters,
// mentions is not asked of the model and is marked defaulted.
const json::Record<ExtractedLocation>& json_record(const ExtractedLocation*) {
    using R = ExtractedLocation;
    static const json::Record<R> record{"ExtractedLocation",
                                        {
                                            json::field("name", &R::name),
                                            json::field("location_type", &R::location_type).defaulted(),
                                            json::field("description", &R::description).defaulted(),
                                            json::field("mentions", &R::mentions).defaulted(),
                                        }};
    return record;
}

// Has the location's shape plus significance, which the world prompt asks for as the item's weight
// in the plot.
const json::Record<ExtractedItem>& json_record(const ExtractedItem*) {
    using R = ExtractedItem;
    static const json::Record<R> record{"ExtractedItem",
                                        {
                                            json::field("name", &R::name),
                                            json::field("item_type", &R::item_type).defaulted(),
                                            json::field("description", &R::description).defaulted(),
                                            json::field("significance", &R::significance).defaulted(),
                                            json::field("mentions", &R::mentions).defaulted(),
                                        }};
    return record;
}

// The chapter_index is an optional number, so an event can stand without a chapter. The world
// prompt does not ask for it, and a value of 0 stays distinct from no value.
const json::Record<ExtractedEvent>& json_record(const ExtractedEvent*) {
    using R = ExtractedEvent;
    static const json::Record<R> record{"ExtractedEvent",
                                        {
                                            json::field("name", &R::name),
                                            json::field("description", &R::description).defaulted(),
                                            json::field("chapter_index", &R::chapter_index),
                                        }};
    return record;
}

// All three keys are marked defaulted, so no single one of them is required to describe a change.
const json::Record<ExtractedRelationshipChange>& json_record(const ExtractedRelationshipChange*) {
    using R = ExtractedRelationshipChange;
    static const json::Record<R> record{"ExtractedRelationshipChange",
                                        {
                                            json::field("new_type", &R::new_type).defaulted(),
                                            json::field("new_label", &R::new_label).defaulted(),
                                            json::field("trigger", &R::trigger).defaulted(),
                                        }};
    return record;
}

// Both ends of the pair are left without a default, since a relationship needs two names; a blank
// one is dropped after reading. The prompt does not request changes, so a reply without them
// leaves the list empty.
const json::Record<ExtractedRelationship>& json_record(const ExtractedRelationship*) {
    using R = ExtractedRelationship;
    static const json::Record<R> record{"ExtractedRelationship",
                                        {
                                            json::field("character_a", &R::character_a),
                                            json::field("character_b", &R::character_b),
                                            json::field("relationship_type", &R::relationship_type).defaulted(),
                                            json::field("label", &R::label).defaulted(),
                                            json::field("description", &R::description).defaulted(),
                                            json::field("changes", &R::changes).defaulted(),
                                        }};
    return record;
}

// The top level of the world pass's reply. Each list is marked defaulted on its own, so a reply
// that leaves out "items" can still deliver its locations and events.
const json::Record<ExtractedWorld>& json_record(const ExtractedWorld*) {
    using R = ExtractedWorld;
    static const json::Record<R> record{"ExtractedWorld",
                                        {
                                            json::field("locations", &R::locations).defaulted(),
                                            json::field("items", &R::items).defaulted(),
                                            json::field("events", &R::events).defaulted(),
                                        }};
    return record;
}

}  // namespace pagora::importer

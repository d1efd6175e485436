// The records of a template's timelines, knowledge and world entries, and of the template
// file, its preview and the index of templates; the books, chapters, scenes, entities and relationships,
// and the reading of a template file and of the index, are in template_records.cpp.
#include "templates/template_records.h"

#include "database/field_codecs.h"
#include "database/records/story_fields.h"
#include "json/record.h"

namespace pagora::templates {

using json::field;

// Ties the JSON keys of the template types to their struct members, with one json_record overload
// per type. The unnamed pointer parameter is never read and serves only to select the overload.
// Each description is a function-local static, built on the first call and returned by reference
// from then on, so callers share one object. Keys such as "timeline" or "entity" hold the "$ref"
// text of another record, not a database id; instantiate_template turns them into ids.
const json::Record<TemplateTimeline>& json_record(const TemplateTimeline*) {
    static const json::Record<TemplateTimeline> record{
        "TemplateTimeline",
        {
            field("$ref", &TemplateTimeline::ref),
            field("name", &TemplateTimeline::name),
            field("color", &TemplateTimeline::color).defaulted(),
            field("branch_from_event", &TemplateTimeline::branch_from_event),
        }};
    return record;
}

// `timeline` must name a known "$ref", or instantiation fails. A missing `event_date` is stored as
// empty text. There is no key for the position: the order of the events in the file becomes their
// sort order.
const json::Record<TemplateEvent>& json_record(const TemplateEvent*) {
    static const json::Record<TemplateEvent> record{"TemplateEvent",
                                                    {
                                                        field("$ref", &TemplateEvent::ref),
                                                        field("timeline", &TemplateEvent::timeline),
                                                        field("name", &TemplateEvent::name),
                                                        field("description", &TemplateEvent::description).defaulted(),
                                                        field("event_date", &TemplateEvent::event_date),
                                                    }};
    return record;
}

// Knowledge has no "$ref" of its own, so no other record can point to it, and its id is made when
// the row is written. Both `entity` and `event` must resolve. `entity_type` is stored as given and
// also groups the entities in a timeline's order, so two spellings of one type would be counted as
// two groups.
const json::Record<TemplateKnowledge>& json_record(const TemplateKnowledge*) {
    static const json::Record<TemplateKnowledge> record{
        "TemplateKnowledge",
        {
            field("entity_type", &TemplateKnowledge::entity_type),
            field("entity", &TemplateKnowledge::entity),
            field("event", &TemplateKnowledge::event),
            field("content", &TemplateKnowledge::content).defaulted(),
        }};
    return record;
}

// Only "$ref" is declared here; the other fields come from the database layer's shared list, so a
// field added there also reaches the template format. The "$ref" itself is not stored: it is only
// the key under which the new row id is found.
const json::Record<TemplateWorldEntry>& json_record(const TemplateWorldEntry*) {
    static const json::Record<TemplateWorldEntry> record = db::extended_record<TemplateWorldEntry>(
        "TemplateWorldEntry", {field("$ref", &TemplateWorldEntry::ref)}, db::world_entry_fields(), "name");
    return record;
}

// Which event is named first does not matter, because instantiation orders the two by their new
// ids before storing them.
const json::Record<TemplateEventLink>& json_record(const TemplateEventLink*) {
    static const json::Record<TemplateEventLink> record{"TemplateEventLink",
                                                        {
                                                            field("event_a", &TemplateEventLink::event_a),
                                                            field("event_b", &TemplateEventLink::event_b),
                                                        }};
    return record;
}

// The last three lists are marked as defaulted while the first nine are not, so keep that mark on
// a list that existing template files may lack. The order of the lists here has no effect on the
// order in which rows are written; instantiate_template sets that itself. All lists share one
// space of "$ref" keys, so a key should be unique across kinds: a character and a location both
// called "x" would end up with the same id.
const json::Record<Template>& json_record(const Template*) {
    static const json::Record<Template> record{"Template",
                                               {
                                                   field("books", &Template::books),
                                                   field("chapters", &Template::chapters),
                                                   field("scenes", &Template::scenes),
                                                   field("characters", &Template::characters),
                                                   field("locations", &Template::locations),
                                                   field("items", &Template::items),
                                                   field("relationships", &Template::relationships),
                                                   field("timelines", &Template::timelines),
                                                   field("events", &Template::events),
                                                   field("knowledge", &Template::knowledge).defaulted(),
                                                   field("world_building", &Template::world_building).defaulted(),
                                                   field("event_links", &Template::event_links).defaulted(),
                                               }};
    return record;
}

// These numbers are read as the index states them; nothing here derives them from the template's
// own lists. Whoever changes a template has to bring its preview up to date as well.
const json::Record<TemplatePreview>& json_record(const TemplatePreview*) {
    static const json::Record<TemplatePreview> record{"TemplatePreview",
                                                      {
                                                          field("book_count", &TemplatePreview::book_count),
                                                          field("chapter_count", &TemplatePreview::chapter_count),
                                                          field("scene_count", &TemplatePreview::scene_count),
                                                          field("character_count", &TemplatePreview::character_count),
                                                          field("location_count", &TemplatePreview::location_count),
                                                          field("item_count", &TemplatePreview::item_count),
                                                          field("event_count", &TemplatePreview::event_count),
                                                          field("features", &TemplatePreview::features),
                                                      }};
    return record;
}

// create_project_from_template accepts only the ids in its own fixed list. An entry here with any
// other id would be listed but refused on creation, so a new template needs both. `preview` is a
// nested object with its own record above.
const json::Record<TemplateMeta>& json_record(const TemplateMeta*) {
    static const json::Record<TemplateMeta> record{"TemplateMeta",
                                                   {
                                                       field("id", &TemplateMeta::id),
                                                       field("name", &TemplateMeta::name),
                                                       field("description", &TemplateMeta::description),
                                                       field("author", &TemplateMeta::author),
                                                       field("tags", &TemplateMeta::tags),
                                                       field("preview", &TemplateMeta::preview),
                                                   }};
    return record;
}

}  // namespace pagora::templates

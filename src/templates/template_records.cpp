#include "templates/template_records.h"

#include "json/record.h"

namespace pagora::templates {

using json::field;

const json::Record<TemplateBook>& json_record(const TemplateBook*) {
    static const json::Record<TemplateBook> record{"TemplateBook",
                                                   {
                                                       field("$ref", &TemplateBook::ref),
                                                       field("name", &TemplateBook::name),
                                                       field("synopsis", &TemplateBook::synopsis).defaulted(),
                                                       field("concept", &TemplateBook::concept_text).defaulted(),
                                                       field("blurb", &TemplateBook::blurb).defaulted(),
                                                   }};
    return record;
}

const json::Record<TemplateChapter>& json_record(const TemplateChapter*) {
    static const json::Record<TemplateChapter> record{"TemplateChapter",
                                                      {
                                                          field("$ref", &TemplateChapter::ref),
                                                          field("book", &TemplateChapter::book),
                                                          field("name", &TemplateChapter::name),
                                                          field("summary", &TemplateChapter::summary).defaulted(),
                                                      }};
    return record;
}

const json::Record<TemplateScene>& json_record(const TemplateScene*) {
    static const json::Record<TemplateScene> record{
        "TemplateScene",
        {
            field("$ref", &TemplateScene::ref),
            field("chapter", &TemplateScene::chapter),
            field("synopsis", &TemplateScene::synopsis).defaulted(),
            field("outline_notes", &TemplateScene::outline_notes).defaulted(),
            field("pov_character", &TemplateScene::pov_character),
            field("location", &TemplateScene::location),
            field("event", &TemplateScene::event),
            field("scene_type", &TemplateScene::scene_type).defaulted(),
            field("characters", &TemplateScene::characters).defaulted(),
            field("items", &TemplateScene::items).defaulted(),
            field("manuscript", &TemplateScene::manuscript).defaulted(),
        }};
    return record;
}

const json::Record<TemplateCharacter>& json_record(const TemplateCharacter*) {
    static const json::Record<TemplateCharacter> record{
        "TemplateCharacter",
        {
            field("$ref", &TemplateCharacter::ref),
            field("name", &TemplateCharacter::name),
            field("role", &TemplateCharacter::role).defaulted(),
            field("description", &TemplateCharacter::description).defaulted(),
            field("appearance", &TemplateCharacter::appearance).defaulted(),
            field("personality", &TemplateCharacter::personality).defaulted(),
            field("speaking_style", &TemplateCharacter::speaking_style).defaulted(),
            field("backstory", &TemplateCharacter::backstory).defaulted(),
            field("goals", &TemplateCharacter::goals).defaulted(),
            field("strengths", &TemplateCharacter::strengths).defaulted(),
            field("weaknesses", &TemplateCharacter::weaknesses).defaulted(),
            field("arc_notes", &TemplateCharacter::arc_notes).defaulted(),
        }};
    return record;
}

const json::Record<TemplateLocation>& json_record(const TemplateLocation*) {
    static const json::Record<TemplateLocation> record{
        "TemplateLocation",
        {
            field("$ref", &TemplateLocation::ref),
            field("name", &TemplateLocation::name),
            field("location_type", &TemplateLocation::location_type).defaulted(),
            field("parent", &TemplateLocation::parent),
            field("description", &TemplateLocation::description).defaulted(),
            field("mood", &TemplateLocation::mood).defaulted(),
            field("sensory", &TemplateLocation::sensory).defaulted(),
            field("history", &TemplateLocation::history).defaulted(),
        }};
    return record;
}

const json::Record<TemplateItem>& json_record(const TemplateItem*) {
    static const json::Record<TemplateItem> record{
        "TemplateItem",
        {
            field("$ref", &TemplateItem::ref),
            field("name", &TemplateItem::name),
            field("item_type", &TemplateItem::item_type).defaulted(),
            field("description", &TemplateItem::description).defaulted(),
            field("provenance", &TemplateItem::provenance).defaulted(),
            field("significance", &TemplateItem::significance).defaulted(),
            field("requires_resolution", &TemplateItem::requires_resolution).defaulted(),
        }};
    return record;
}

const json::Record<TemplateRelationship>& json_record(const TemplateRelationship*) {
    static const json::Record<TemplateRelationship> record{
        "TemplateRelationship",
        {
            field("character_a", &TemplateRelationship::character_a),
            field("character_b", &TemplateRelationship::character_b),
            field("type", &TemplateRelationship::type),
            field("label", &TemplateRelationship::label).defaulted(),
        }};
    return record;
}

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

const json::Record<TemplateWorldEntry>& json_record(const TemplateWorldEntry*) {
    static const json::Record<TemplateWorldEntry> record{
        "TemplateWorldEntry",
        {
            field("$ref", &TemplateWorldEntry::ref),
            field("name", &TemplateWorldEntry::name),
            field("category", &TemplateWorldEntry::category).defaulted(),
            field("content", &TemplateWorldEntry::content).defaulted(),
        }};
    return record;
}

const json::Record<TemplateEventLink>& json_record(const TemplateEventLink*) {
    static const json::Record<TemplateEventLink> record{"TemplateEventLink",
                                                        {
                                                            field("event_a", &TemplateEventLink::event_a),
                                                            field("event_b", &TemplateEventLink::event_b),
                                                        }};
    return record;
}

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

Template parse_template(std::string text) { return json::from_text<Template>(std::move(text)); }

std::vector<TemplateMeta> parse_template_index(std::string text) {
    return json::from_text<std::vector<TemplateMeta>>(std::move(text));
}

}  // namespace pagora::templates

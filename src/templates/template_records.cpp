// The records of a template's books, chapters, scenes, characters, locations, items and relationships, and
// the reading of a template file and of the index of templates; the other records are in
// template_file_records.cpp.
#include "templates/template_records.h"

#include "database/field_codecs.h"
#include "database/records/story_fields.h"
#include "json/record.h"

namespace pagora::templates {

using json::field;

// Overloads of json_record are told apart by the pointer's type alone. The unnamed argument is
// never read, so a null pointer of the right type is enough to pick one. Each record defined here
// is a function-local static, built on the first call and shared afterwards, so the returned
// reference stays valid between calls.
const json::Record<TemplateBook>& json_record(const TemplateBook*) {
    // The key "concept" cannot be the member's name as well, because concept is a keyword from
    // C++20 on; hence concept_text.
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

// book holds the "$ref" of a TemplateBook, not a database id; ids are given out when
// instantiate_template writes the records.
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

// chapter, pov_character, location and event each hold one "$ref", while characters and items hold
// lists of them. The std::optional members can tell an absent reference from an empty string.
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

// TemplateCharacter derives from db::Character, so db::character_fields() covers inherited members
// and only "$ref" is added here. A change to that shared list also changes what a template
// character carries.
const json::Record<TemplateCharacter>& json_record(const TemplateCharacter*) {
    static const json::Record<TemplateCharacter> record = db::extended_record<TemplateCharacter>(
        "TemplateCharacter", {field("$ref", &TemplateCharacter::ref)}, db::character_fields(), "name");
    return record;
}

// Two fields come on top of the shared location list: the location's own key and, in parent, the
// key of another location of the same template.
const json::Record<TemplateLocation>& json_record(const TemplateLocation*) {
    static const json::Record<TemplateLocation> record = db::extended_record<TemplateLocation>(
        "TemplateLocation", {field("$ref", &TemplateLocation::ref), field("parent", &TemplateLocation::parent)},
        db::location_fields(), "name");
    return record;
}

const json::Record<TemplateItem>& json_record(const TemplateItem*) {
    static const json::Record<TemplateItem> record = db::extended_record<TemplateItem>(
        "TemplateItem", {field("$ref", &TemplateItem::ref)}, db::item_fields(), "name");
    return record;
}

// A relationship has no "$ref", so no other record can point at it; its two ends are given by the
// keys of characters.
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

// References are still plain strings in the result; instantiate_template resolves them and reports
// one that leads nowhere.
Template parse_template(std::string text) { return json::from_text<Template>(std::move(text)); }

// The index is a bare list of entries, so the vector type itself is what gets read.
std::vector<TemplateMeta> parse_template_index(std::string text) {
    return json::from_text<std::vector<TemplateMeta>>(std::move(text));
}

}  // namespace pagora::templates

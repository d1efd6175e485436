/// A project template: twelve lists of records that point at one another by their "$ref" keys, and
/// the entries of the built-in template index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/records/story_records.h"
#include "json/record_fwd.h"

namespace pagora::templates {

struct TemplateBook {
    std::string ref;
    std::string name;
    std::string synopsis;
    std::string concept_text;  ///< "concept"
    std::string blurb;
};

struct TemplateChapter {
    std::string ref;
    std::string book;
    std::string name;
    std::string summary;
};

struct TemplateScene {
    std::string ref;
    std::string chapter;
    std::string synopsis;
    std::string outline_notes;
    std::optional<std::string> pov_character;
    std::optional<std::string> location;
    std::optional<std::string> event;
    std::string scene_type;
    std::vector<std::string> characters;
    std::vector<std::string> items;
    std::string manuscript;
};

/// A character of a template: its "$ref" and the character's fields that a template carries (an empty
/// role means "supporting").
struct TemplateCharacter : db::Character {
    std::string ref;
};

/// A location of a template: its "$ref", its parent's, and the location's fields that a template carries.
struct TemplateLocation : db::Location {
    std::string ref;
    std::optional<std::string> parent;
};

/// An item of a template: its "$ref" and the item's fields that a template carries.
struct TemplateItem : db::Item {
    std::string ref;
};

struct TemplateRelationship {
    std::string character_a;
    std::string character_b;
    std::string type;
    std::string label;
};

struct TemplateTimeline {
    std::string ref;
    std::string name;
    std::string color;
    std::optional<std::string> branch_from_event;
};

struct TemplateEvent {
    std::string ref;
    std::string timeline;
    std::string name;
    std::string description;
    std::optional<std::string> event_date;
};

struct TemplateKnowledge {
    std::string entity_type;
    std::string entity;
    std::string event;
    std::string content;
};

/// A world entry of a template: its "$ref" and the entry's fields that a template carries (an empty
/// category means "general").
struct TemplateWorldEntry : db::WorldEntry {
    std::string ref;
};

struct TemplateEventLink {
    std::string event_a;
    std::string event_b;
};

struct Template {
    std::vector<TemplateBook> books;
    std::vector<TemplateChapter> chapters;
    std::vector<TemplateScene> scenes;
    std::vector<TemplateCharacter> characters;
    std::vector<TemplateLocation> locations;
    std::vector<TemplateItem> items;
    std::vector<TemplateRelationship> relationships;
    std::vector<TemplateTimeline> timelines;
    std::vector<TemplateEvent> events;
    std::vector<TemplateKnowledge> knowledge;
    std::vector<TemplateWorldEntry> world_building;
    std::vector<TemplateEventLink> event_links;
};

struct TemplatePreview {
    std::uint32_t book_count = 0;
    std::uint32_t chapter_count = 0;
    std::uint32_t scene_count = 0;
    std::uint32_t character_count = 0;
    std::uint32_t location_count = 0;
    std::uint32_t item_count = 0;
    std::uint32_t event_count = 0;
    std::vector<std::string> features;
};

struct TemplateMeta {
    std::string id;
    std::string name;
    std::string description;
    std::string author;
    std::vector<std::string> tags;
    TemplatePreview preview;
};

const json::Record<TemplateBook>& json_record(const TemplateBook*);
const json::Record<TemplateChapter>& json_record(const TemplateChapter*);
const json::Record<TemplateScene>& json_record(const TemplateScene*);
const json::Record<TemplateCharacter>& json_record(const TemplateCharacter*);
const json::Record<TemplateLocation>& json_record(const TemplateLocation*);
const json::Record<TemplateItem>& json_record(const TemplateItem*);
const json::Record<TemplateRelationship>& json_record(const TemplateRelationship*);
const json::Record<TemplateTimeline>& json_record(const TemplateTimeline*);
const json::Record<TemplateEvent>& json_record(const TemplateEvent*);
const json::Record<TemplateKnowledge>& json_record(const TemplateKnowledge*);
const json::Record<TemplateWorldEntry>& json_record(const TemplateWorldEntry*);
const json::Record<TemplateEventLink>& json_record(const TemplateEventLink*);
const json::Record<Template>& json_record(const Template*);
const json::Record<TemplatePreview>& json_record(const TemplatePreview*);
const json::Record<TemplateMeta>& json_record(const TemplateMeta*);

/// Reads a whole template text strictly; throws json::Error "{fault} at line {} column {}".
Template parse_template(std::string text);
/// Reads the template index: its entries in text order; throws as parse_template.
std::vector<TemplateMeta> parse_template_index(std::string text);

}  // namespace pagora::templates

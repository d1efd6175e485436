#include "database/records/story_fields.h"

namespace pagora::db {

namespace {
/// Every use a profile text field of the assistant has.
constexpr unsigned profile_text = tool_set | tool_patch | carried | read_line | mention_line;
}  // namespace

const FieldTable<Character>& character_fields() {
    static const FieldRow<Character> rows[] = {
        {.key = "id", .member = &Character::id},
        {.key = "name", .member = &Character::name, .label = "Name", .order = 1,
         .form = {.placeholder = "Character name"}, .use = carried},
        {.key = "aliases", .member = &Character::aliases, .label = "Aliases", .order = 3,
         .form = {.placeholder = "Type an alias and press Enter",
                   .info = "Names this character goes by — nicknames, titles, surnames. The AI uses these to "
                           "recognise when your prose refers to the same character by different names."},
         .default_json = R"("[]")"},
        {.key = "role", .member = &Character::role, .label = "Role", .order = 2,
         .form = {.beside = true}, .default_json = R"("supporting")",
         .use = tool_set | carried | read_line},
        {.key = "description", .member = &Character::description, .label = "Description", .order = 4,
         .form = {.placeholder = "Overview — identity, function, role in the story, secrets, anything that doesn't "
                                 "fit the structured fields...",
                   .rows = 16, .section = "Profile", .sheet = "Profile"},
         .use = profile_text, .brief = 800,
         .create_hint = "Brief character overview — 2-4 sentences max. Identity, function, role in the story.",
         .update_hint = "New description — 2-4 sentences max"},
        {.key = "appearance", .member = &Character::appearance, .label = "Appearance", .order = 5,
         .form = {.placeholder = "Physical appearance, distinguishing features...", .rows = 8, .sheet = "Profile"},
         .use = profile_text,
         .create_hint = "Physical appearance — bullet points of distinguishing features",
         .update_hint = "New appearance — bullet points"},
        {.key = "personality", .member = &Character::personality, .label = "Personality", .order = 6,
         .form = {.placeholder = "Traits, temperament, quirks...", .rows = 8, .sheet = "Profile"},
         .use = profile_text, .brief = whole,
         .create_hint = "Personality — bullet points of key traits, temperament, quirks",
         .update_hint = "New personality — bullet points"},
        {.key = "speaking_style", .member = &Character::speaking_style, .label = "Speaking Style", .order = 7,
         .form = {.placeholder = "Voice patterns, vocabulary, mannerisms, example lines...",
                   .info = "Describe how this character talks: vocabulary, sentence length, verbal tics, accent, "
                           "formality. **Include 2–3 example lines of dialogue.** The more specific you are, the "
                           "better the AI can write in their voice.",
                   .rows = 8, .sheet = "Profile"},
         .use = profile_text, .read_label = "Speaking style", .brief = whole,
         .create_hint = "How they speak — dialect, vocabulary, mannerisms. Include 2-3 example lines.",
         .update_hint = "New speaking style with example lines"},
        {.key = "backstory", .member = &Character::backstory, .label = "Backstory", .order = 10,
         .form = {.placeholder = "Origin, history, formative events...", .rows = 8, .section = "Backstory & Arc",
                   .sheet = "Background"}, .use = profile_text,
         .create_hint = "Background — key facts and formative events as bullet points",
         .update_hint = "New backstory — key facts as bullet points"},
        {.key = "goals", .member = &Character::goals, .label = "Motivations & Beliefs", .order = 11,
         .form = {.placeholder = "What drives them, core beliefs, worldview, desires...",
                   .info = "What drives this character? Core desires, fears, worldview. The AI uses this to suggest "
                           "in-character decisions and dialogue.",
                   .rows = 8, .sheet = "Background"},
         .use = profile_text, .brief = 500,
         .create_hint = "Motivations & beliefs — what drives them, core desires, fears, worldview. Bullet points.",
         .update_hint = "New motivations & beliefs — bullet points"},
        {.key = "strengths", .member = &Character::strengths, .label = "Strengths", .order = 8,
         .form = {.placeholder = "Capabilities, skills, advantages...", .rows = 8, .sheet = "Traits"},
         .use = profile_text,
         .create_hint = "Key strengths — bullet point list", .update_hint = "New strengths — bullet point list"},
        {.key = "weaknesses", .member = &Character::weaknesses, .label = "Weaknesses", .order = 9,
         .form = {.placeholder = "Flaws, blind spots, vulnerabilities...", .rows = 8, .beside = true,
                   .sheet = "Traits"}, .use = profile_text,
         .create_hint = "Flaws and vulnerabilities — bullet point list",
         .update_hint = "New weaknesses — bullet point list"},
        {.key = "arc_notes", .member = &Character::arc_notes, .label = "Arc Notes", .page_label = "Arc & Themes",
         .order = 12,
         .form = {.placeholder = "Character development arc, thematic function in the story...",
                   .info = "How does this character change over the story? What themes do they embody? Helps the AI "
                           "understand the trajectory when suggesting scenes later in the narrative.",
                   .rows = 8, .sheet = "Arc & Themes"}, .use = profile_text, .read_label = "Arc notes",
         .create_hint = "Character arc — brief per-book trajectory. E.g. 'Book 1: discovers X → Book 2: confronts Y'",
         .update_hint = "New arc notes — brief per-book trajectory"},
        // Set by its own command.
        {.key = "featured_image", .member = &Character::featured_image, .label = "Image", .order = 13,
         .write = Write::kept},
    };
    static const FieldTable<Character> table{"Character", "characters", rows};
    return table;
}

const FieldTable<Location>& location_fields() {
    static const FieldRow<Location> rows[] = {
        {.key = "id", .member = &Location::id},
        {.key = "name", .member = &Location::name, .label = "Name", .order = 1,
         .form = {.placeholder = "Location name"}, .use = carried},
        {.key = "aliases", .member = &Location::aliases, .column = "COALESCE(aliases, '[]')", .label = "Aliases",
         .order = 3,
         .form = {.placeholder = "Type an alias and press Enter",
                  .info = "Alternative names for this location — room numbers, nicknames, etc. The AI uses these to "
                          "recognise references to the same place."},
         .default_json = R"("[]")"},
        {.key = "parent_id", .member = &Location::parent_id, .label = "Parent", .page_label = "Parent Location",
         .order = 4},
        {.key = "location_type", .member = &Location::location_type, .label = "Type", .order = 2,
         .form = {.placeholder = "e.g. Settlement, Region, Room, City", .beside = true},
         .use = tool_set | carried | read_line | mention_line},
        {.key = "description", .member = &Location::description, .label = "Description", .order = 5,
         .form = {.placeholder = "What this place looks like, its layout, key features...", .rows = 6,
                  .sheet = "Details"},
         .use = profile_text},
        {.key = "mood", .member = &Location::mood, .label = "Mood", .page_label = "Mood & Atmosphere", .order = 6,
         .form = {.placeholder = "The feeling of being here — tension, warmth, desolation...",
                  .info = "The emotional tone of this place. The AI draws on this when writing scenes set here — "
                          "**‘oppressive and claustrophobic’** produces very different prose to **‘warm and "
                          "inviting’**.",
                  .rows = 3, .sheet = "Details"},
         .use = profile_text},
        {.key = "sensory", .member = &Location::sensory, .label = "Sensory", .page_label = "Sensory Details",
         .order = 7,
         .form = {.placeholder = "Sounds, smells, textures, temperatures...",
                  .info = "Sounds, smells, textures, temperatures. Concrete sensory details give the AI material to "
                          "weave into scene descriptions naturally.",
                  .rows = 3, .sheet = "Details"},
         .use = profile_text},
        {.key = "history", .member = &Location::history, .label = "History", .order = 8,
         .form = {.placeholder = "Origin, past events, significance to the story...", .rows = 4, .sheet = "Details"},
         .use = profile_text},
        {.key = "featured_image", .member = &Location::featured_image, .column = "COALESCE(featured_image, '')",
         .label = "Image", .order = 9, .write = Write::kept},
    };
    static const FieldTable<Location> table{"Location", "locations", rows};
    return table;
}

const FieldTable<Item>& item_fields() {
    static const FieldRow<Item> rows[] = {
        {.key = "id", .member = &Item::id},
        {.key = "name", .member = &Item::name, .label = "Name", .form = {.placeholder = "Item name"}, .use = carried},
        {.key = "item_type", .member = &Item::item_type, .label = "Type",
         .use = tool_set | carried | read_line | mention_line},
        {.key = "created_date", .member = &Item::created_date, .label = "Created Date",
         .form = {.placeholder = "In-story date or era", .beside = true}, .use = mention_line},
        {.key = "description", .member = &Item::description, .label = "Description",
         .form = {.placeholder = "What this item is, what it looks like...", .rows = 6}, .use = profile_text},
        {.key = "provenance", .member = &Item::provenance, .label = "Provenance",
         .form = {.placeholder = "Origin, who created it, how it came to be...",
                  .info = "Chain of ownership and origin. Helps the AI answer questions like **“Who had the dagger "
                          "at the time of the murder?”**",
                  .rows = 3},
         .use = profile_text},
        {.key = "significance", .member = &Item::significance, .label = "Significance",
         .form = {.placeholder = "Why it matters to the story, symbolic meaning...", .rows = 3}, .use = profile_text},
        // 64-bit flag.
        {.key = "requires_resolution", .member = &Item::requires_resolution, .label = "Requires Resolution",
         .use = carried},
        {.key = "introduced_in_scene_id", .member = &Item::introduced_in_scene_id, .label = "Introduced In"},
        {.key = "resolved_in_scene_id", .member = &Item::resolved_in_scene_id, .label = "Resolved In"},
        {.key = "featured_image", .member = &Item::featured_image, .column = "COALESCE(featured_image, '')",
         .label = "Image", .write = Write::kept},
    };
    static const FieldTable<Item> table{"Item", "items", rows};
    return table;
}

const FieldTable<WorldEntry>& world_entry_fields() {
    static const FieldRow<WorldEntry> rows[] = {
        {.key = "id", .member = &WorldEntry::id},
        {.key = "name", .member = &WorldEntry::name, .label = "Name", .use = carried},
        {.key = "category", .member = &WorldEntry::category, .label = "Category", .default_json = R"("general")",
         .use = carried},
        {.key = "content", .member = &WorldEntry::content, .label = "Content", .use = carried},
        {.key = "featured_image", .member = &WorldEntry::featured_image, .column = "COALESCE(featured_image, '')",
         .label = "Image"},
    };
    static const FieldTable<WorldEntry> table{"WorldEntry", "world_entries", rows};
    return table;
}

const FieldTable<KnowledgeEntry>& knowledge_entry_fields() {
    static const FieldRow<KnowledgeEntry> rows[] = {
        {.key = "id", .member = &KnowledgeEntry::id, .column = "k.id"},
        {.key = "entity_type", .member = &KnowledgeEntry::entity_type, .column = "k.entity_type", .label = "Kind"},
        {.key = "entity_id", .member = &KnowledgeEntry::entity_id, .column = "k.entity_id", .label = "Entity"},
        {.key = "event_id", .member = &KnowledgeEntry::event_id, .column = "k.event_id", .label = "Event"},
        {.key = "event_name", .member = &KnowledgeEntry::event_name, .column = "e.name", .label = "Event"},
        {.key = "timeline_id", .member = &KnowledgeEntry::timeline_id, .column = "e.timeline_id",
         .label = "Timeline"},
        {.key = "timeline_name", .member = &KnowledgeEntry::timeline_name, .column = "t.name", .label = "Timeline"},
        {.key = "content", .member = &KnowledgeEntry::content, .column = "k.content", .label = "Content"},
    };
    static const FieldTable<KnowledgeEntry> table{"KnowledgeEntry", "knowledge_entries", rows, "k"};
    return table;
}

const FieldTable<Timeline>& timeline_fields() {
    static const FieldRow<Timeline> rows[] = {
        {.key = "id", .member = &Timeline::id},
        {.key = "name", .member = &Timeline::name, .label = "Name"},
        {.key = "sort_order", .member = &Timeline::sort_order, .label = "Order"},
        {.key = "branch_from_event_id", .member = &Timeline::branch_from_event_id, .label = "Branches From"},
        // Kept in the row's "extra" object.
        {.key = "color", .member = &Timeline::color, .column = "COALESCE(json_extract(extra, '$.color'), '#60a5fa')",
         .label = "Colour", .default_json = R"("#60a5fa")"},
    };
    static const FieldTable<Timeline> table{"Timeline", "timelines", rows};
    return table;
}

const FieldTable<TimelineEvent>& timeline_event_fields() {
    static const FieldRow<TimelineEvent> rows[] = {
        {.key = "id", .member = &TimelineEvent::id},
        {.key = "timeline_id", .member = &TimelineEvent::timeline_id, .label = "Timeline"},
        {.key = "name", .member = &TimelineEvent::name, .label = "Name"},
        {.key = "description", .member = &TimelineEvent::description, .label = "Description"},
        {.key = "sort_order", .member = &TimelineEvent::sort_order, .label = "Order"},
        {.key = "is_shared", .member = &TimelineEvent::is_shared, .label = "Shared", .read = Read::flag32},
        {.key = "event_date", .member = &TimelineEvent::event_date, .label = "Date"},
    };
    static const FieldTable<TimelineEvent> table{"TimelineEvent", "events", rows};
    return table;
}

const FieldTable<EventLink>& event_link_fields() {
    static const FieldRow<EventLink> rows[] = {
        {.key = "event_id_a", .member = &EventLink::event_id_a},
        {.key = "event_id_b", .member = &EventLink::event_id_b},
    };
    static const FieldTable<EventLink> table{"EventLink", "event_links", rows};
    return table;
}

const FieldTable<TimelineEntity>& timeline_entity_fields() {
    static const FieldRow<TimelineEntity> rows[] = {
        {.key = "timeline_id", .member = &TimelineEntity::timeline_id},
        {.key = "entity_type", .member = &TimelineEntity::entity_type},
        {.key = "entity_id", .member = &TimelineEntity::entity_id},
        {.key = "sort_order", .member = &TimelineEntity::sort_order},
    };
    static const FieldTable<TimelineEntity> table{"TimelineEntity", "timeline_entity_order", rows};
    return table;
}

const FieldTable<Relationship>& relationship_fields() {
    static const FieldRow<Relationship> rows[] = {
        {.key = "id", .member = &Relationship::id, .column = "r.id"},
        {.key = "character_a_id", .member = &Relationship::character_a_id, .column = "r.character_a_id",
         .label = "From"},
        {.key = "character_b_id", .member = &Relationship::character_b_id, .column = "r.character_b_id",
         .label = "To"},
        {.key = "character_a_name", .member = &Relationship::character_a_name, .column = "ca.name"},
        {.key = "character_b_name", .member = &Relationship::character_b_name, .column = "cb.name"},
        {.key = "type", .member = &Relationship::type, .column = "r.type", .label = "Type",
         .default_json = R"("custom")"},
        {.key = "label", .member = &Relationship::label, .column = "r.label", .label = "Label"},
        {.key = "bidirectional", .member = &Relationship::bidirectional, .column = "r.bidirectional",
         .label = "Both Ways", .default_json = "true", .read = Read::flag32},
        {.key = "event_id", .member = &Relationship::event_id, .column = "r.event_id", .label = "Event"},
    };
    static const FieldTable<Relationship> table{"Relationship", "relationships", rows, "r"};
    return table;
}

const FieldTable<RelationshipPhase>& relationship_phase_fields() {
    static const FieldRow<RelationshipPhase> rows[] = {
        {.key = "id", .member = &RelationshipPhase::id, .column = "p.id"},
        {.key = "relationship_id", .member = &RelationshipPhase::relationship_id, .column = "p.relationship_id"},
        {.key = "type", .member = &RelationshipPhase::type, .column = "p.type", .label = "Type",
         .default_json = R"("custom")"},
        {.key = "label", .member = &RelationshipPhase::label, .column = "p.label", .label = "Label"},
        {.key = "start_event_id", .member = &RelationshipPhase::start_event_id, .column = "p.start_event_id",
         .label = "From Event"},
        {.key = "end_event_id", .member = &RelationshipPhase::end_event_id, .column = "p.end_event_id",
         .label = "To Event"},
        {.key = "start_event_name", .member = &RelationshipPhase::start_event_name, .column = "se.name"},
        {.key = "end_event_name", .member = &RelationshipPhase::end_event_name, .column = "ee.name"},
        {.key = "sort_order", .member = &RelationshipPhase::sort_order, .column = "p.sort_order", .label = "Order"},
    };
    static const FieldTable<RelationshipPhase> table{"RelationshipPhase", "relationship_phases", rows, "p"};
    return table;
}

const FieldTable<NodePosition>& node_position_fields() {
    static const FieldRow<NodePosition> rows[] = {
        {.key = "character_id", .member = &NodePosition::character_id},
        {.key = "x", .member = &NodePosition::x},
        {.key = "y", .member = &NodePosition::y},
        // 64-bit flag.
        {.key = "pinned", .member = &NodePosition::pinned},
    };
    static const FieldTable<NodePosition> table{"NodePosition", "relationship_node_positions", rows};
    return table;
}

}  // namespace pagora::db

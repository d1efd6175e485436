/*
 * Builds the two tool definitions the brainstorm model may call, with their arguments described as
 * JSON Schema. Small helpers make the schema of a text, number, choice or list; element combines
 * them into objects with required names, and the two tool functions assemble those into full
 * argument schemas. The character and location elements are shared, so both tools describe them
 * with the same fields. The descriptions are instructions to the model, so changing their wording
 * changes its behaviour.
 */
#include "brainstorm/brainstorm_tools.h"

#include <initializer_list>
#include <string>
#include <utility>

using pagora::providers::JsonValue;
using pagora::providers::ToolDefinition;

namespace pagora::brainstorm {

namespace {

using Property = std::pair<const char*, JsonValue>;

// The braces hold pairs that each begin with a text, which the JSON library turns into an object
// and not into a list of lists.
JsonValue text_property(const char* description) {
    return JsonValue{{"type", "string"}, {"description", description}};
}

JsonValue integer_property(const char* description) {
    return JsonValue{{"type", "integer"}, {"description", description}};
}

// The choices start as an explicit array and are added one by one, since a list known only at run
// time cannot be written out in braces. The model is offered exactly these spellings.
JsonValue enum_property(std::initializer_list<const char*> values, const char* description) {
    JsonValue choices = JsonValue::array();
    for (const char* value : values) choices.push_back(value);
    return JsonValue{{"type", "string"}, {"enum", std::move(choices)}, {"description", description}};
}

// Takes the element schema by value, so callers can move a large one in instead of copying it.
JsonValue array_property(JsonValue items, const char* description) {
    return JsonValue{{"type", "array"}, {"items", std::move(items)}, {"description", description}};
}

// For a tone list this gives type "array" with items of type "string", plus the description of the
// list as a whole; single texts carry no description.
JsonValue text_list_property(const char* description) {
    return array_property(JsonValue{{"type", "string"}}, description);
}

// Elements of an initializer list are const, so each schema is copied here even if the caller
// moved it into the list. Of two members with the same name the later one would win.
JsonValue properties(std::initializer_list<Property> members) {
    JsonValue out = JsonValue::object();
    for (const Property& member : members) out[member.first] = member.second;
    return out;
}

// Stays an array even without names, which is the form the schema keyword "required" needs.
JsonValue required(std::initializer_list<const char*> names) {
    JsonValue out = JsonValue::array();
    for (const char* name : names) out.push_back(name);
    return out;
}

/// An element schema: "type" object, its properties and its required names.
JsonValue element(std::initializer_list<Property> members, std::initializer_list<const char*> required_names) {
    // The required names are not compared with the members, so a name misspelt in one of the two
    // lists goes unnoticed here and would demand a field that has no description.
    return JsonValue{{"type", "object"}, {"properties", properties(members)}, {"required", required(required_names)}};
}

// At namespace scope the list's backing array lives as long as the program, so it can be used in
// each call. Both tools draw on it, which keeps a role given in an early update valid in the final
// call.
const std::initializer_list<const char*> character_roles{"protagonist", "antagonist", "foil",   "love_interest",
                                                         "mentor",      "supporting", "minor"};

// Only the wording for name and role differs between the tools, so these are parameters. Name and
// role are required; the model may leave out description, goals, personality and arc notes while
// they are unknown.
JsonValue character_element(const char* name_description, const char* role_description) {
    return element({{"name", text_property(name_description)},
                    {"role", enum_property(character_roles, role_description)},
                    {"description", text_property("Brief character description")},
                    {"goals", text_property("What this character wants")},
                    {"personality", text_property("Key personality traits")},
                    {"arc_notes", text_property("Character arc or development notes")}},
                   {"name", "role"});
}

// The type is required beside the name, but the description is optional. Its wording is a
// parameter because each tool asks for a slightly different one.
JsonValue location_element(const char* description_description) {
    return element({{"name", text_property("Location name (e.g. 'The Lighthouse', 'Blackwater Harbour')")},
                    {"location_type", text_property("Type (e.g. 'building', 'town', 'island', 'ship', 'room', 'landscape')")},
                    {"description", text_property(description_description)}},
                   {"name", "location_type"});
}

// The tool for gathering the concept piece by piece. Its top level has no "required" list, so the
// model can send just what the latest message revealed, for example only a genre. Required names
// apply inside an element: a character that is sent needs a name and a role.
ToolDefinition update_book_concept() {
    // Significance is the one optional field of an item. The schema is moved into the members
    // below, so it must not be used after that.
    JsonValue item = element(
        {{"name", text_property("Item name (e.g. 'The Magic Glasses', 'The Ancient Map')")},
         {"item_type", text_property("Type of item (e.g. 'magical object', 'weapon', 'clue', 'artifact', 'document')")},
         {"description", text_property("What the item is and why it matters to the story")},
         {"significance", text_property("How this item drives or affects the plot")}},
        {"name", "item_type", "description"});
    // The members fall into single texts, two whole numbers, lists of texts and lists of objects.
    // The update mode says how the rest is to be combined with what is already known; it is not
    // required, so a call may come without it.
    JsonValue members = properties({
        {"update_mode", enum_property({"add", "replace", "refine"},
                                      "How to handle the update: 'add' for new information, 'replace' for "
                                      "corrections/changes, 'refine' for clarifications")},
        {"genre", text_property("Primary genre (e.g. mystery, romance, sci-fi, fantasy, literary fiction, thriller, "
                                "memoir, horror, historical fiction)")},
        {"subgenre", text_property("Subgenre if mentioned (e.g. cozy mystery, space opera, dark fantasy, romantic "
                                   "comedy, dystopian)")},
        {"working_title", text_property("Working title if the user mentions one")},
        {"premise", text_property("The core story premise — a short description of what the book is about")},
        {"setting_location", text_property("Where the story takes place (city, country, world, planet, etc.)")},
        {"setting_time_period", text_property("When the story takes place (modern day, 1920s, medieval, far future, etc.)")},
        {"tone", text_list_property("Tone/mood descriptors (e.g. dark, humorous, literary, fast-paced, epic, intimate, "
                                    "suspenseful)")},
        {"themes", text_list_property("Central themes (e.g. revenge, redemption, coming-of-age, identity, power, love, "
                                      "loss)")},
        {"target_audience", text_property("Target audience if mentioned (e.g. YA, adult, middle-grade, new adult)")},
        {"book_count", integer_property("Number of books if series/trilogy mentioned")},
        {"estimated_chapters", integer_property("Estimated chapter count if discussed")},
        {"characters",
         array_property(character_element("A single character name (e.g. 'Willow', 'Detective Morgan'). Must be ONE "
                                          "name, not a list of options.",
                                          "Story role — use 'foil' for characters who contrast/conflict with the "
                                          "protagonist but aren't villains (e.g. a suspicious investigator, a sceptical "
                                          "authority figure)"),
                        "Characters mentioned or implied")},
        {"items", array_property(std::move(item), "Important objects, artifacts, or props that are central to the story")},
        {"locations", array_property(location_element("Brief description of the location and its significance"),
                                     "Specific named locations where the story takes place (distinct places, not the "
                                     "general setting)")},
        {"key_plot_points", text_list_property("Major plot events or story beats the user envisions")},
        {"world_details", text_property("World-building details — magic systems, technology, rules, history, etc.")},
        {"narrative_pov", text_property("Narrative point of view if mentioned (first person, third limited, third "
                                        "omniscient, multiple POV)")},
        {"inspirations", text_list_property("Books, films, or other works the user references as inspiration")},
    });
    // The order is name, description, argument schema. The name is also compared as text in
    // tool_result_text, so both places must change together.
    return ToolDefinition{
        "update_book_concept",
        "Extract and update ALL book concept information mentioned in the user's message. Always extract every piece "
        "of relevant information in a single call — genre, characters, setting, plot points, themes, etc. Do not leave "
        "any information for later extraction. IMPORTANT: When you call this tool, your response text MUST end with a "
        "follow-up question. Never call this tool and end with a statement.",
        JsonValue{{"type", "object"}, {"properties", std::move(members)}}};
}

// The tool that ends the gathering and delivers the whole outline at once. Unlike
// update_book_concept it has required top-level members: title, chapter count, summary, characters
// and chapters. Structure, timeline events, locations and relationships may be left out, so a
// reader of the arguments must cope with their absence.
ToolDefinition ready_to_create() {
    // Name and summary are both required, so each chapter of the outline arrives with its key
    // beats.
    JsonValue chapter = element(
        {{"name", text_property("Chapter title (e.g. 'The Keeper's Vigil', 'Echoes in the Dark')")},
         {"summary", text_property("Short bullet-point summary (2-4 bullets) of the key beats in this chapter. Use '- ' "
                                   "as bullet prefix. Keep each bullet to one short sentence.")}},
        {"name", "summary"});
    // The date is a free text such as "Day 3", not a calendar date, and it is optional; nothing
    // may rely on sorting by it.
    JsonValue event = element(
        {{"name", text_property("Short event name (e.g. 'The Murder', 'First Contact', 'The Betrayal')")},
         {"description", text_property("One SHORT sentence describing what happens (max 10-15 words)")},
         {"date", text_property("Optional date or time marker (e.g. '1847', 'Day 3', 'March 15th', 'Three years "
                                "earlier')")}},
        {"name", "description"});
    // Both ends are given by name, because the character elements carry no id. All four fields are
    // required, so the label must be present even when the type already says enough.
    JsonValue relationship = element(
        {{"character_a", text_property("Name of the first character")},
         {"character_b", text_property("Name of the second character")},
         {"type", enum_property({"ally", "enemy", "romantic", "rival", "mentor", "friend", "sibling", "parent", "child",
                                 "suspect", "victim", "witness", "accomplice", "employer", "custom"},
                                "Relationship type")},
         {"label", text_property("A SHORT label for this relationship (3-6 words max, e.g. 'Former colleagues, deep "
                                 "distrust', 'Reluctant allies', 'Bitter rivals')")}},
        {"character_a", "character_b", "type", "label"});
    // The chapter count and the chapters array are separate members, and the schema does not tie
    // them together: a count of 12 with 10 chapters still fits it.
    JsonValue members = properties({
        {"suggested_title", text_property("A suggested project/book title based on the conversation")},
        {"suggested_structure", text_property("Recommended story structure (e.g. 'three-act', 'heros-journey', "
                                              "'five-act', 'episodic', 'nonlinear')")},
        {"chapter_count", integer_property("Total number of chapters")},
        {"summary", text_property("A concise 2-4 sentence summary of the book concept (not a full synopsis — it will be "
                                  "displayed in a small UI panel)")},
        {"characters",
         array_property(character_element("Character name", "Story role — use 'foil' for characters who "
                                                            "contrast/conflict with the protagonist but aren't villains"),
                        "COMPLETE list of ALL characters discussed in the conversation. Include every named character "
                        "— protagonist, antagonist, foil, supporting, minor. This is the final definitive list.")},
        {"chapters", array_property(std::move(chapter),
                                    "Full chapter-by-chapter outline tailored to this story. Each chapter should have "
                                    "a unique, evocative title and a SHORT bullet-point summary (not prose paragraphs). "
                                    "Do NOT use generic titles like 'The Opening' or 'The Climax'.")},
        {"timeline_events",
         array_property(std::move(event), "Key story events for the timeline. These are INDEPENDENT from chapters — they "
                                          "represent the chronological sequence of major plot events. You do NOT need "
                                          "one per chapter. Typically 5-8 events covering the major turning points. "
                                          "Keep descriptions very short.")},
        {"locations", array_property(location_element("Brief description of the location and its role in the story"),
                                     "Key locations where the story takes place")},
        {"relationships", array_property(std::move(relationship), "Key relationships between characters")},
    });
    // The conditions for calling, such as two named characters or a known genre, stand only in
    // this description. The schema checks the form of the arguments, so an empty characters array
    // would still satisfy it.
    return ToolDefinition{
        "ready_to_create",
        "Call this when you have gathered enough information to generate a good book structure AND the user has "
        "signalled they want to proceed (e.g. 'build it out', 'let's go', 'that's enough'). For fiction you need at "
        "minimum: genre, premise, at least 2 named characters, the central conflict, and a sense of chapter count "
        "(either the user's preference or your recommendation). For non-fiction: subject, premise, scope, and chapter "
        "count. IMPORTANT: You must provide a complete characters array with EVERY character discussed in the "
        "conversation, a full chapter-by-chapter outline tailored to this specific story, and all key locations. Do "
        "not omit characters or locations that were mentioned earlier.",
        JsonValue{{"type", "object"},
                  {"properties", std::move(members)},
                  {"required", required({"suggested_title", "chapter_count", "summary", "characters", "chapters"})}}};
}

}  // namespace

// Builds both definitions anew on each call, so the caller owns the list and may change it freely.
std::vector<ToolDefinition> build_brainstorm_tools() {
    std::vector<ToolDefinition> tools;
    tools.push_back(update_book_concept());
    tools.push_back(ready_to_create());
    return tools;
}

}  // namespace pagora::brainstorm

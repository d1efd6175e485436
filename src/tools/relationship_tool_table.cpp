// The relationship tools: create, change, add a phase to and delete a relationship between two characters.
#include "tools/tool_tables.h"

namespace pagora::tools {

// Describes four tools as data: a row holds the tool's name, its description and its arguments,
// and an argument gives in order its name, type, presence, listed values and description. The
// fields are positional, and a name and a description are both plain string literals, so swapping
// the two would still compile and has to be caught by eye. The two using-enum declarations let the
// rows write `string`, `boolean`, `required` and `optional` bare; they hold inside this function
// and do not touch the std names.
std::span<const ToolRow> relationship_tool_rows() {
    using enum ArgumentType;
    using enum Presence;
    // The value lists differ between tools, so copy them with care: creating and updating share
    // the same fifteen types, while a phase also takes `spouse` and `grandparent`, which makes
    // seventeen. `current_type` and the `type` of a deletion list no values here. Rules that
    // depend on other data, such as a type being needed once a pair has several relationships, or
    // `bidirectional` defaulting to true, stand only in the description text, because a row has no
    // field for them. Adjacent literals join without a separator, so a piece that continues on the
    // next line must end in its own space.
    static const ToolRow rows[] = {
        {"create_relationship",
         {"Create a relationship between two characters. An initial phase is created automatically. If the "
          "relationship evolves later in the story (e.g. allies become enemies), use add_relationship_phase to "
          "add further phases. Direction matters: character_a is the 'from' side. For directional types "
          "(suspect, victim, witness, parent, child, mentor), set bidirectional to false."},
         {
             {"character_a", string, required, {},
              "Name of the first character (the 'from' side for directional relationships)"},
             {"character_b", string, required, {},
              "Name of the second character (the 'to' side for directional relationships)"},
             {"type", string, required,
              {"sibling", "romantic", "mentor", "rival", "ally", "friend", "parent", "child", "suspect", "victim",
               "witness", "accomplice", "employer", "enemy", "custom"},
              "Relationship type"},
             {"label", string, required, {},
              "Brief label (1-3 words max, e.g. 'Protector', 'Close Friend', 'Unlikely Allies'). This appears in "
              "compact UI spaces — keep it short. For bidirectional relationships, write a neutral label that "
              "works from either side."},
             {"bidirectional", boolean, optional, {},
              "Whether the relationship is mutual (true) or directional A→B (false). Defaults to true. Set to "
              "false for inherently directional types like suspect, victim, witness, parent, child, mentor."},
         }},
        {"update_relationship",
         {"Update the base type/label of an existing relationship. This changes the relationship's overall "
          "classification. To record how a relationship evolves at a specific story event (e.g. 'they became "
          "enemies after the betrayal'), use add_relationship_phase instead. Finds the relationship by the "
          "character pair (and optionally the current type). Only include fields you want to change."},
         {
             {"character_a", string, required, {},
              "Name of the first character (the 'from' side for directional relationships)"},
             {"character_b", string, required, {},
              "Name of the second character (the 'to' side for directional relationships)"},
             {"current_type", string, optional, {},
              "Current relationship type — used to identify which relationship to update when multiple exist "
              "between the same pair. Optional if only one relationship exists between them."},
             {"type", string, optional,
              {"sibling", "romantic", "mentor", "rival", "ally", "friend", "parent", "child", "suspect", "victim",
               "witness", "accomplice", "employer", "enemy", "custom"},
              "New relationship type"},
             {"label", string, optional, {},
              "Brief label (1-3 words max, e.g. 'Protector', 'Close Friend', 'Unlikely Allies'). This appears in "
              "compact UI spaces — keep it short. For bidirectional relationships, write a neutral label that "
              "works from either side."},
             {"bidirectional", boolean, optional, {},
              "Whether the relationship is mutual (true) or directional A→B (false). Defaults to keeping current "
              "value. Set to false for inherently directional types: suspect, victim, witness, parent, child, "
              "mentor."},
         }},
        {"add_relationship_phase",
         {"Add a new phase to an existing relationship, representing how it changes over time. Use when a "
          "relationship evolves at a story event — e.g. allies become enemies, or friends become romantic "
          "partners. The new phase is appended after existing phases. The relationship must already exist (use "
          "create_relationship first if needed)."},
         {
             {"character_a", string, required, {}, "Name of the first character"},
             {"character_b", string, required, {}, "Name of the second character"},
             {"current_type", string, optional, {},
              "Current relationship type — used to identify which relationship when multiple exist between the "
              "same pair. Optional if only one relationship exists."},
             {"type", string, required,
              {"sibling", "romantic", "spouse", "mentor", "rival", "ally", "friend", "parent", "child",
               "grandparent", "suspect", "victim", "witness", "accomplice", "employer", "enemy", "custom"},
              "The new relationship type for this phase"},
             {"label", string, required, {},
              "Brief label for this phase (1-3 words, e.g. 'Bitter Enemies', 'Reluctant Allies')"},
             {"start_event", string, optional, {},
              "Name of the event where this phase begins (must match an existing timeline event)"},
             {"end_event", string, optional, {},
              "Name of the event where this phase ends (optional — omit if this is the current/final phase)"},
         }},
        {"delete_relationship",
         {"Delete an existing relationship between two characters. Specify the type to delete a specific "
          "relationship when multiple exist between the same pair."},
         {
             {"character_a", string, required, {}, "Name of the first character"},
             {"character_b", string, required, {}, "Name of the second character"},
             {"type", string, optional, {},
              "Relationship type to delete. Required when multiple relationships exist between the pair."},
         }},
    };
    // The array converts to a span that borrows the rows and owns nothing, so the array has to be
    // static: as an ordinary local it would be gone when the caller reads the span. It is built on
    // the first call, which the language makes safe across threads, and later calls hand out the
    // same rows. The span takes its length from the array type, so a new row needs no count
    // changed here.
    return rows;
}

}  // namespace pagora::tools

/*
 * Checks what read_entity returns for characters, items and locations: how a name is matched,
 * which fields are printed and how a character's relationships are worded. One seeded database
 * serves a table of argument sets, and each message is compared word for word, so a change to a
 * heading or a dash breaks the test. After the table come the id fields of a hit and a miss, and
 * last a database without the relationship tables.
 */
#include <gtest/gtest.h>

#include "bible/bible_fixture.h"
#include "tools/read_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(ReadTools, ReadEntityProfiles) {
    // r1 has two phases split at the wedding, so these are printed in place of its own type ally
    // and label crew. r2 has a single phase, so its row is printed instead, with its empty label,
    // and the phase's label never shows up.
    exec(R"(
INSERT INTO characters (id, name, aliases, role, backstory, goals) VALUES
  ('rob', 'Robert', '["Bobby"]', 'protagonist', 'A sailor.', 'Find the key.'),
  ('mara', 'Mara', '[]', 'supporting', '', ''), ('tom', 'Tom', '[]', 'minor', '', '');
INSERT INTO timelines (id, name, sort_order) VALUES ('t', 'Main', 0);
INSERT INTO events (id, timeline_id, name, sort_order) VALUES ('wed', 't', 'Wedding', 0);
INSERT INTO relationships (id, character_a_id, character_b_id, type, label, bidirectional) VALUES
  ('r1', 'mara', 'rob', 'ally', 'crew', 1), ('r2', 'rob', 'tom', 'rival', '', 1);
INSERT INTO relationship_phases (id, relationship_id, type, label, start_event_id, end_event_id, sort_order) VALUES
  ('p1', 'r1', 'friend', 'shipmates', NULL, 'wed', 0), ('p2', 'r1', 'ally', '', 'wed', NULL, 1),
  ('p3', 'r2', 'rival', 'only phase', NULL, NULL, 0);
INSERT INTO items (id, name, item_type, description, requires_resolution, resolved_in_scene_id) VALUES
  ('key', 'Key', 'tool', 'Brass.', 1, NULL);
INSERT INTO locations (id, name, aliases, mood) VALUES ('dock', 'Dock', '["Old Pier"]', 'grey');
)");
    const std::string robert =
        "# Robert\n**Role:** protagonist\n**Backstory:** A sailor.\n**Motivations & Beliefs:** Find the key.\n"
        "**Relationships:**\n- Mara — friend: shipmates (start → Wedding), then ally (Wedding → end)\n- Tom (rival: )";
    // An unknown name is reported with success true; in this table only bad arguments count as
    // failure.
    const std::string missing_note =
        " does not exist in this project. Do NOT mention this lookup to the user — just answer based on what you "
        "know or use list_entities to see what exists.";
    struct Case {
        JsonValue arguments;
        bool success;
        std::string message;
    };
    // bob matches as the start of the alias Bobby, obby lies inside it and doesn't match, and the
    // percent sign is no wildcard. Names in a fields list are case-sensitive, so Role and the
    // number 3 select nothing and leave just the heading, while a plain string is ignored and the
    // full profile comes back. The last case has two errors, and the missing name wins.
    const Case cases[] = {
        {{{"entity_type", "character"}, {"name", "robert"}}, true, robert},
        {{{"entity_type", "character"}, {"name", "bob"}}, true, robert},
        {{{"entity_type", "character"}, {"name", "obby"}}, true, "Character 'obby'" + missing_note},
        {{{"entity_type", "character"}, {"name", "%"}}, true, "Character '%'" + missing_note},
        {{{"entity_type", "character"}, {"name", "Robert"}, {"fields", {"role"}}}, true, "# Robert\n**Role:** protagonist"},
        {{{"entity_type", "character"}, {"name", "Robert"}, {"fields", {"Role", 3}}}, true, "# Robert"},
        {{{"entity_type", "character"}, {"name", "Robert"}, {"fields", "role"}}, true, robert},
        {{{"entity_type", "character"}, {"name", "Mara"}, {"fields", {"relationships"}}}, true,
         "# Mara\n**Relationships:**\n- Robert — friend: shipmates (start → Wedding), then ally (Wedding → end)"},
        {{{"entity_type", "item"}, {"name", "KEY"}, {"fields", {"description"}}}, true,
         "# Key\n**Description:** Brass.\n**Resolution:** UNRESOLVED (requires resolution)"},
        {{{"entity_type", "item"}, {"name", "Lamp"}}, true, "Item 'Lamp'" + missing_note},
        {{{"entity_type", "location"}, {"name", "old"}}, true, "# Dock\n**Mood:** grey"},
        {{{"entity_type", "Character"}, {"name", "Robert"}}, false,
         "Unknown entity type: 'Character'. Use character, location, or item."},
        {{{"entity_type", "Character"}, {"name", ""}}, false, "Missing required field: name"},
    };
    for (const auto& [arguments, succeeded, message] : cases) {
        tools::ToolResult result = run("read_entity", arguments);
        EXPECT_EQ(result.tool_name, "read_entity");
        EXPECT_EQ(result.success, succeeded) << arguments.dump();
        EXPECT_EQ(result.message, message) << arguments.dump();
        EXPECT_FALSE(result.data);
    }
    tools::ToolResult bob = run("read_entity", {{"entity_type", "character"}, {"name", "bob"}});
    EXPECT_EQ(bob.entity_type, std::optional<std::string>("character"));
    EXPECT_EQ(bob.entity_id, std::optional<std::string>("rob"));
    EXPECT_EQ(bob.entity_name, std::optional<std::string>("Robert"));
    EXPECT_FALSE(run("read_entity", {{"entity_type", "character"}, {"name", "obby"}}).entity_id);

    // Phases go first because their rows refer to relationships. Afterwards the profile still
    // succeeds and just lacks its relationship part.
    exec("DROP TABLE relationship_phases; DROP TABLE relationships");
    EXPECT_EQ(run("read_entity", {{"entity_type", "character"}, {"name", "Mara"}}).message, "# Mara\n**Role:** supporting");
}

}  // namespace
}  // namespace pagora::testing

/*
 * Checks how relationships are created, updated and given phases, comparing each reply and then
 * the rows that remain. Each test starts from the seeded characters and events, and relate adds
 * relationships where a test needs them beforehand. Refused calls sit among accepted ones in the
 * case tables, so the closing queries also show that a refusal left nothing behind.
 */
#include "tools/write_tools_fixture.h"
#include "tools/relationship_event_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(RelationshipTools, CreateShowsTheDirectionAndRefusesADuplicateType) {
    struct Case {
        JsonValue arguments;
        std::string message;
        bool success;
    };
    // Replies repeat the names as the caller wrote them, so "Nia the" is found but not spelled
    // out. Only a real false gives the one-way arrow; the string "no" leaves the relationship
    // two-way. A missing label shows as "()". When both names are unknown, the first is reported.
    const Case cases[] = {
        {{{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "friend"}, {"label", "old friends"},
          {"bidirectional", false}},
         "Mara → Tom (old friends)", true},
        {{{"character_a", "Tom"}, {"character_b", "mara"}, {"type", "friend"}},
         "A friend relationship already exists between these characters", false},
        {{{"character_a", "Mara"}, {"character_b", "Nia the"}, {"type", "rival"}, {"bidirectional", "no"}},
         "Mara ↔ Nia the ()", true},
        {{{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "Rivals"}}, "", false},
        {{{"character_a", "Mara"}, {"character_b", "Tom"}}, "", false},
        {{{"character_a", "Mara"}, {"character_b", "Ghost"}, {"type", "ally"}}, "Character 'Ghost' not found", false},
        {{{"character_a", "Ghost"}, {"character_b", "Nobody"}, {"type", "ally"}}, "Character 'Ghost' not found", false},
    };
    for (const auto& [arguments, message, success] : cases) {
        tools::ToolResult result = run("create_relationship", arguments);
        EXPECT_EQ(result.success, success) << arguments.dump() << ": " << result.message;
        if (!message.empty()) EXPECT_EQ(result.message, message);
        // An empty message in a failing case means that the table's own CHECK refused the type,
        // either an unknown word or none at all.
        if (!success && message.empty()) EXPECT_NE(result.message.find("CHECK constraint failed"), std::string::npos);
    }
    // Only the first and third of the seven calls succeed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM relationships"), 2);
    EXPECT_EQ(value("SELECT type || '|' || label || '|' || bidirectional FROM relationships WHERE character_b_id = 'tom'"),
              "friend|old friends|0");
    // Each created relationship comes with one first phase.
    EXPECT_EQ(count("SELECT COUNT(*) FROM relationship_phases"), 2);
}

TEST_F(RelationshipTools, UpdateFindsTheRelationshipByPairAndType) {
    relate("r1", "mara", "nia", "rival", "2020-01-01T00:00:00.000Z");
    // Stored the other way round from r1, so the lookups below have to match the pair in both
    // orders.
    relate("r2", "nia", "mara", "ally", "2020-01-02T00:00:00.000Z");
    relate("r3", "mara", "tom", "friend", "2020-01-03T00:00:00.000Z");
    // The pair comes first and current_type narrows it, by exact case. An empty label counts as
    // not given, so r3 keeps "friend label", but an empty type is passed on and refused by the
    // table.
    const std::pair<JsonValue, std::string> cases[] = {
        {{{"character_a", "Mara"}, {"character_b", "Nia"}, {"label", "x"}},
         "Multiple relationships exist between these characters (rival, ally). Specify current_type to identify "
         "which one."},
        {{{"character_a", "Mara"}, {"character_b", "Nia"}, {"current_type", "Rival"}},
         "No Rival relationship found between 'Mara' and 'Nia'"},
        {{{"character_a", "Tom"}, {"character_b", "Nia"}}, "No relationship found between 'Tom' and 'Nia'"},
        {{{"character_a", "Mara"}, {"character_b", "Nia"}, {"current_type", "rival"}, {"label", "bitter"},
          {"bidirectional", false}},
         "Mara → Nia (bitter)"},
        {{{"character_a", "tom"}, {"character_b", "Mara"}, {"label", ""}}, "tom ↔ Mara (friend label)"},
        {{{"character_a", "Tom"}, {"character_b", "Mara"}, {"type", ""}}, "CHECK constraint failed"},
    };
    for (const auto& [arguments, message] : cases) {
        tools::ToolResult result = run("update_relationship", arguments);
        // Looks for a part of the message, since the CHECK failure arrives inside a longer
        // database text.
        EXPECT_NE(result.message.find(message), std::string::npos) << arguments.dump() << ": " << result.message;
    }
    EXPECT_EQ(value("SELECT type || '|' || label || '|' || bidirectional FROM relationships WHERE id = 'r1'"),
              "rival|bitter|0");
    // Neither the empty label nor the refused empty type changed this row.
    EXPECT_EQ(value("SELECT type || '|' || label FROM relationships WHERE id = 'r3'"), "friend|friend label");
    // Updating the rival relationship left the other one of the same pair alone.
    EXPECT_EQ(value("SELECT label FROM relationships WHERE id = 'r2'"), "ally label");
}

TEST_F(RelationshipTools, PhasesStartAndEndAtNamedEvents) {
    relate("r1", "mara", "tom", "friend", "2020-01-01T00:00:00.000Z");
    // The first two calls add a phase each; the unknown event and the pair without a relationship
    // add none. The event is found as "the fire" and named in the reply as stored, "The Fire".
    const std::pair<JsonValue, std::string> cases[] = {
        {{{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "enemy"}, {"label", "Bitter Enemies"},
          {"start_event", "the fire"}},
         "Mara ↔ Tom now enemy (Bitter Enemies) from The Fire"},
        {{{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "ally"}, {"label", "again"}},
         "Mara ↔ Tom now ally (again)"},
        {{{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "ally"}, {"end_event", "Dawn"}},
         "Event 'Dawn' not found"},
        {{{"character_a", "Mara"}, {"character_b", "Nia"}, {"type", "ally"}},
         "No relationship found between 'Mara' and 'Nia'. Create one first with create_relationship."},
    };
    for (const auto& [arguments, message] : cases) {
        EXPECT_EQ(run("add_relationship_phase", arguments).message, message) << arguments.dump();
    }
    // A dash stands for a phase without a start event. The list begins with the phase that relate
    // made, and the two added ones follow in the order of their calls.
    EXPECT_EQ(value("SELECT group_concat(type || ':' || COALESCE(start_event_id, '-'), ',') FROM "
                    "(SELECT * FROM relationship_phases ORDER BY sort_order)"),
              "friend:-,enemy:fire,ally:-");
}

}  // namespace
}  // namespace pagora::testing

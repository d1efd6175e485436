/*
 * Tests the relationship and timeline-event tools against a small seeded project, first by running
 * the tools directly and at the end through call_program. Each case sends arguments, compares the
 * reply text, and then queries the tables to see what was really written. Case tables run from top
 * to bottom on one database, so an entry can depend on the rows its predecessors left. Error texts
 * are compared as well, since they tell the caller which argument to correct.
 */
#include "tools/write_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

using Json = json::Json;

// Supplies the rows all the tests refer to: ids are short lower-case words, names are capitalised,
// so a query by id cannot be confused with a lookup by name.
class RelationshipTools : public WriteToolsTest {
protected:
    void SetUp() override {
        WriteToolsTest::SetUp();
        // Nia alone has an alias, which shares its start with the "Nia the" used in a case below.
        // Flashbacks has no events, so anything counted there was put there by a test.
        exec("INSERT INTO characters (id, name, aliases) VALUES ('mara', 'Mara', '[]'), ('tom', 'Tom', '[]'),"
             " ('nia', 'Nia', '[\"Nia the Bold\"]');"
             "INSERT INTO timelines (id, name, sort_order) VALUES ('main', 'Main Story', 0), ('flash', 'Flashbacks', 1);"
             "INSERT INTO events (id, timeline_id, name, sort_order) VALUES ('fire', 'main', 'The Fire', 0),"
             " ('flood', 'main', 'The Flood', 1)");
    }

    /// A relationship with its first phase, created at a fixed time.
    void relate(const std::string& id, const std::string& a, const std::string& b, const std::string& type,
                const std::string& stamp) {
        // The relationship is inserted before the phase that points to it. For "r1" and "rival"
        // the phase is "p-r1", and both rows carry the label "rival label".
        exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, label, created_at) VALUES ('" + id +
             "', '" + a + "', '" + b + "', '" + type + "', '" + type + " label', '" + stamp + "');"
             "INSERT INTO relationship_phases (id, relationship_id, type, label) VALUES ('p-" + id + "', '" + id +
             "', '" + type + "', '" + type + " label')");
    }
};

TEST_F(RelationshipTools, CreateShowsTheDirectionAndRefusesADuplicateType) {
    struct Case {
        JsonValue arguments;
        std::string message;
        bool success;
    };
    // The second entry relies on the first: Tom and Mara already have a "friend" relationship, and
    // neither the swapped order nor the lower-case name hides it. The third passes "no" as text,
    // which does not count as false, so the arrow stays two-way. Its label is missing and shows as
    // "()".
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
        // The cases with "Rivals" and without a type have no expected text of their own; they must
        // fail in the table's CHECK constraint.
        if (!success && message.empty()) EXPECT_NE(result.message.find("CHECK constraint failed"), std::string::npos);
    }
    // Five of the seven calls are refused, and none of them may leave a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM relationships"), 2);
    // The false given as an argument is stored as 0.
    EXPECT_EQ(value("SELECT type || '|' || label || '|' || bidirectional FROM relationships WHERE character_b_id = 'tom'"),
              "friend|old friends|0");
    // Creating a relationship also creates its first phase, hence one phase for each of the two.
    EXPECT_EQ(count("SELECT COUNT(*) FROM relationship_phases"), 2);
}

TEST_F(RelationshipTools, UpdateFindsTheRelationshipByPairAndType) {
    relate("r1", "mara", "nia", "rival", "2020-01-01T00:00:00.000Z");
    // This row has Nia first, while the calls below name Mara first; the ambiguity reply must
    // still list it.
    relate("r2", "nia", "mara", "ally", "2020-01-02T00:00:00.000Z");
    relate("r3", "mara", "tom", "friend", "2020-01-03T00:00:00.000Z");
    // Only the fourth entry changes a row. The first three fail to settle on one relationship: two
    // candidates, a type in the wrong case, and a pair without any. The fifth sends an empty
    // label, which keeps the old one, and the sixth an empty type, which the table refuses.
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
        // A substring is enough, because the text around the CHECK failure is not fixed here.
        EXPECT_NE(result.message.find(message), std::string::npos) << arguments.dump() << ": " << result.message;
    }
    // Label and direction changed together, while the type, which was not given, stayed.
    EXPECT_EQ(value("SELECT type || '|' || label || '|' || bidirectional FROM relationships WHERE id = 'r1'"),
              "rival|bitter|0");
    EXPECT_EQ(value("SELECT type || '|' || label FROM relationships WHERE id = 'r3'"), "friend|friend label");
    // The current_type picked r1 only, so the second relationship of the pair keeps its label.
    EXPECT_EQ(value("SELECT label FROM relationships WHERE id = 'r2'"), "ally label");
}

TEST_F(RelationshipTools, PhasesStartAndEndAtNamedEvents) {
    relate("r1", "mara", "tom", "friend", "2020-01-01T00:00:00.000Z");
    // A phase needs an existing relationship, and a named event must exist: "Dawn" is not among
    // the seeded events, so that call adds nothing. A phase without events is accepted and its
    // reply leaves out the "from" part.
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
    // COALESCE turns a missing start event into a dash, as group_concat would otherwise skip the
    // entry. Three phases remain from one relate call and two accepted additions.
    EXPECT_EQ(value("SELECT group_concat(type || ':' || COALESCE(start_event_id, '-'), ',') FROM "
                    "(SELECT * FROM relationship_phases ORDER BY sort_order)"),
              "friend:-,enemy:fire,ally:-");
}

TEST_F(RelationshipTools, TimelineEventsByTimelineNameAndPosition) {
    struct Case {
        JsonValue arguments;
        std::string message;
    };
    // The unknown timeline is answered with the names that exist. The other entries all succeed,
    // including those whose position is not a usable place.
    const Case cases[] = {
        {{{"timeline_name", "Side"}, {"name", "X"}}, "Timeline 'Side' not found. Available timelines: Main Story, Flashbacks"},
        {{{"timeline_name", "main story"}, {"name", "Dawn"}, {"position", 1}, {"description", "light"}},
         "Created event 'Dawn' on timeline 'Main Story'"},
        {{{"timeline_name", "Main Story"}, {"name", "Dusk"}, {"position", 2.5}}, "Created event 'Dusk' on timeline 'Main Story'"},
        {{{"timeline_name", "Main Story"}, {"name", "Noon"}, {"position", 3}}, "Created event 'Noon' on timeline 'Main Story'"},
        {{{"timeline_name", "Main Story"}, {"name", "Late"}, {"position", 0}}, "Created event 'Late' on timeline 'Main Story'"},
        {{{"timeline_name", "Main Story"}, {"name", "Later"}, {"position", -4}}, "Created event 'Later' on timeline 'Main Story'"},
    };
    for (const auto& [arguments, message] : cases) {
        tools::ToolResult result = run("create_timeline_event", arguments);
        EXPECT_EQ(result.message, message);
        // A successful result also names the event it made, which is compared with the name that
        // was sent.
        if (result.success) EXPECT_EQ(result.entity_name, std::optional<std::string>(arguments["name"]));
    }
    // From Fire, Flood: Dawn at 1 gives Dawn, Fire, Flood. Dusk at 2.5 is appended, Noon at 3 then
    // goes in after The Fire, and Late and Later at 0 and -4 are appended in turn.
    EXPECT_EQ(value("SELECT group_concat(name, ',') FROM (SELECT name FROM events WHERE timeline_id = 'main' "
                    "ORDER BY sort_order)"),
              "Dawn,The Fire,Noon,The Flood,Dusk,Late,Later");
    EXPECT_EQ(value("SELECT description FROM events WHERE name = 'Dawn'"), "light");

    // A description that cannot be written takes the new event back.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON events BEGIN SELECT RAISE(ABORT, 'no descriptions'); END");
    // The description is written by an update after the insert, which is the step the trigger
    // stops.
    tools::ToolResult failed = run("create_timeline_event", {{"timeline_name", "Flashbacks"}, {"name", "Youth"},
                                                             {"description", "long ago"}});
    EXPECT_EQ(failed.message, "Database error: no descriptions");
    // Without taking the insert back, an event without its description would be counted here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE timeline_id = 'flash'"), 0);
    // The trigger has to go before the updates below, which it would refuse too.
    exec("DROP TRIGGER refuse");

    EXPECT_EQ(run("update_timeline_event", {{"name", "the fire"}, {"description", "smoke"}}).message,
              "Updated event 'The Fire'");
    // After a rename the result carries the new name, not the one used for the lookup.
    EXPECT_EQ(run("update_timeline_event", {{"name", "Dawn"}, {"new_name", "First Light"}}).entity_name,
              std::optional<std::string>("First Light"));
    EXPECT_EQ(value("SELECT name || '|' || description FROM events WHERE id = 'fire'"), "The Fire|smoke");
    // Found under its new name with the old description, so the rename touched only the name.
    EXPECT_EQ(value("SELECT description FROM events WHERE name = 'First Light'"), "light");
    EXPECT_EQ(run("update_timeline_event", {{"name", "Nothing"}}).message, "Event 'Nothing' not found");
}

TEST_F(RelationshipTools, ToolsAnswerThroughTheProgram) {
    // Same pair, two types: an update that names only the characters cannot choose between them.
    relate("r1", "mara", "nia", "rival", "2020-01-01T00:00:00.000Z");
    relate("r2", "mara", "nia", "ally", "2020-01-02T00:00:00.000Z");
    EXPECT_EQ(call_program("create_relationship", {{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "friend"},
                                                   {"label", "old friends"}, {"bidirectional", false}})["message"],
              "Mara → Tom (old friends)");
    // Kept in a variable because both the text and the success flag of this one reply are checked.
    Json duplicate = call_program("create_relationship", {{"character_a", "Tom"}, {"character_b", "Mara"}, {"type", "friend"}});
    EXPECT_EQ(duplicate["message"], "A friend relationship already exists between these characters");
    EXPECT_EQ(duplicate["success"], false);
    EXPECT_EQ(call_program("update_relationship", {{"character_a", "Mara"}, {"character_b", "Nia"}})["message"],
              "Multiple relationships exist between these characters (rival, ally). Specify current_type to identify "
              "which one.");
    EXPECT_EQ(call_program("update_relationship",
                           {{"character_a", "Mara"}, {"character_b", "Nia"}, {"current_type", "Rival"}})["message"],
              "No Rival relationship found between 'Mara' and 'Nia'");
    EXPECT_EQ(call_program("create_timeline_event", {{"timeline_name", "Side"}, {"name", "X"}})["message"],
              "Timeline 'Side' not found. Available timelines: Main Story, Flashbacks");
    EXPECT_EQ(call_program("create_timeline_event", {{"timeline_name", "Main Story"}, {"name", "Dawn"}, {"position", 1}})["success"],
              true);
    // The reply alone would not show the place; the query confirms that position 1 means first.
    EXPECT_EQ(value("SELECT name FROM events WHERE timeline_id = 'main' ORDER BY sort_order LIMIT 1"), "Dawn");
}

}  // namespace
}  // namespace pagora::testing

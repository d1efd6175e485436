/*
 * Creates and updates timeline events through the tools and checks both the replies and the rows
 * left in the database. The cases run in order against one project, so each insertion shifts the
 * places the next one counts from. The final order of the main timeline is therefore the combined
 * result of all of them. The later updates work on events made or seeded earlier in the same test.
 */
#include "tools/write_tools_fixture.h"
#include "tools/relationship_event_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(RelationshipTools, TimelineEventsByTimelineNameAndPosition) {
    struct Case {
        JsonValue arguments;
        std::string message;
    };
    // Positions count from 1, while the seeded sort_order starts at 0. The timeline is found
    // whatever the case of its name, and the reply gives the stored spelling.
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
        if (result.success) EXPECT_EQ(result.entity_name, std::optional<std::string>(arguments["name"]));
    }
    // Dawn at 1 goes before The Fire, and Noon at 3 lands between The Fire and The Flood. The
    // positions 2.5, 0 and -4 name no place, so Dusk, Late and Later go to the end in order of
    // creation.
    EXPECT_EQ(value("SELECT group_concat(name, ',') FROM (SELECT name FROM events WHERE timeline_id = 'main' "
                    "ORDER BY sort_order)"),
              "Dawn,The Fire,Noon,The Flood,Dusk,Late,Later");
    EXPECT_EQ(value("SELECT description FROM events WHERE name = 'Dawn'"), "light");

    // A description that cannot be written takes the new event back.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON events BEGIN SELECT RAISE(ABORT, 'no descriptions'); END");
    // The trigger refuses updates but not inserts, so the event itself can be added before its
    // description fails.
    tools::ToolResult failed = run("create_timeline_event", {{"timeline_name", "Flashbacks"}, {"name", "Youth"},
                                                             {"description", "long ago"}});
    EXPECT_EQ(failed.message, "Database error: no descriptions");
    // The Flashbacks timeline had no events before, so a count of 0 shows that Youth was removed
    // again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE timeline_id = 'flash'"), 0);
    exec("DROP TRIGGER refuse");

    EXPECT_EQ(run("update_timeline_event", {{"name", "the fire"}, {"description", "smoke"}}).message,
              "Updated event 'The Fire'");
    EXPECT_EQ(run("update_timeline_event", {{"name", "Dawn"}, {"new_name", "First Light"}}).entity_name,
              std::optional<std::string>("First Light"));
    EXPECT_EQ(value("SELECT name || '|' || description FROM events WHERE id = 'fire'"), "The Fire|smoke");
    // The rename gave no description, and the earlier one is kept.
    EXPECT_EQ(value("SELECT description FROM events WHERE name = 'First Light'"), "light");
    EXPECT_EQ(run("update_timeline_event", {{"name", "Nothing"}}).message, "Event 'Nothing' not found");
}

}  // namespace
}  // namespace pagora::testing

/*
 * Exercises creating and updating world entries on a scratch project's database, checking both the
 * answered result and the stored row. A call through run() works on a connection that is closed
 * before value() or count() opens its own, so the checks see stored data and not pending changes.
 * The last test sends an update through the built program and compares the whole JSON answer.
 */
#include "tools/write_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

using Json = json::Json;

class WorldEntryTools : public WriteToolsTest {};

TEST_F(WorldEntryTools, CreateTwiceMakesTwoEntries) {
    for (int round = 0; round < 2; ++round) {
        tools::ToolResult made =
            run("create_world_entry", {{"name", "Tides"}, {"category", "magic"}, {"content", "The moon pulls."}});
        EXPECT_EQ(made.message, "Created world entry 'Tides'");
        EXPECT_EQ(made.entity_type, std::optional<std::string>("world_entry"));
        // The row is looked up by the answered id, so the second round reads its own entry and not
        // the first one of the same name.
        EXPECT_EQ(value("SELECT category || '|' || content FROM world_entries WHERE id = '" + *made.entity_id + "'"),
                  "magic|The moon pulls.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM world_entries"), 2);
}

TEST_F(WorldEntryTools, AContentThatCannotBeSavedLeavesNoEntry) {
    // The trigger lets an INSERT through and aborts an UPDATE, so the count of 0 below shows that
    // a failure after the insert takes the new row with it.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON world_entries BEGIN SELECT RAISE(ABORT, 'content refused'); END");
    tools::ToolResult failed = run("create_world_entry", {{"name", "Tides"}, {"category", "magic"}, {"content", "c"}});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, "Database error: content refused");
    EXPECT_EQ(count("SELECT COUNT(*) FROM world_entries"), 0);
}

TEST_F(WorldEntryTools, UpdateReplacesTheContentAndKeepsTheName) {
    exec("INSERT INTO world_entries (id, name, category, content, featured_image) VALUES"
         " ('guild', 'The Guild', 'institution', 'Old text.', 'assets/entities/g.png')");
    // The cases run in order on one row. Names match without regard to case but only as a whole,
    // so "Guild" does not find "The Guild".
    const std::pair<JsonValue, std::string> cases[] = {
        {{{"name", "the guild"}, {"content", "New text."}}, "Updated world entry 'the guild'"},
        {{{"name", "THE GUILD"}, {"content", "Newer."}, {"category", "order"}}, "Updated world entry 'THE GUILD'"},
        {{{"name", "Guild"}, {"content", "x"}}, "World entry 'Guild' not found"},
    };
    for (const auto& [arguments, message] : cases) {
        tools::ToolResult result = run("update_world_entry", arguments);
        EXPECT_EQ(result.message, message);
        // The message repeats the name as called, while entity_name carries the stored spelling.
        if (result.success) EXPECT_EQ(result.entity_name, std::optional<std::string>("The Guild"));
    }
    // The second case left its content and category; the image, named by no call, is untouched.
    EXPECT_EQ(value("SELECT name || '|' || category || '|' || content || '|' || featured_image FROM world_entries"),
              "The Guild|order|Newer.|assets/entities/g.png");
}

TEST_F(WorldEntryTools, UpdateAnswersThroughTheProgram) {
    exec("INSERT INTO world_entries (id, name, category, content) VALUES ('guild', 'The Guild', 'lore', 'Old.')");
    Json result = call_program("update_world_entry", {{"name", "the guild"}, {"content", "Whole new."}});
    EXPECT_EQ(result.dump(), Json({{"tool_name", "update_world_entry"},
                                   {"success", true},
                                   {"message", "Updated world entry 'the guild'"},
                                   {"entity_type", "world_entry"},
                                   {"entity_id", "guild"},
                                   {"entity_name", "The Guild"},
                                   {"data", nullptr}})
                                 .dump());
    // No category was passed, so the stored "lore" has to survive the update.
    EXPECT_EQ(value("SELECT name || '|' || category || '|' || content FROM world_entries"), "The Guild|lore|Whole new.");
}

}  // namespace
}  // namespace pagora::testing

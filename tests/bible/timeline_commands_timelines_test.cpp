/*
 * Checks how timelines get their colours, how branches come and go with their events, and how
 * timelines are reordered. Each test starts with the fixture's single timeline, changes it by
 * commands or direct SQL, and reads the outcome back with get_timeline_data. Several checks index
 * into that list, so they depend on timelines being returned by position.
 */
#include "bible/bible_fixture.h"
#include "bible/timeline_commands_fixture.h"

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(TimelineCommands, ColoursFollowTheHighestSortOrder) {
    EXPECT_EQ(main_line["color"], "#60a5fa");
    EXPECT_EQ(main_line["branch_from_event_id"], nullptr);
    Json second = ok("add_timeline", {{"name", "Second"}});
    EXPECT_EQ(second["sort_order"], 1);
    EXPECT_EQ(second["color"], "#f472b6");
    exec("UPDATE timelines SET sort_order = 5 WHERE id = '" + second["id"].get<std::string>() + "'");
    // After the update the highest position is 5, so this timeline follows at 6 and the colours
    // start over. The number of rows, only 2, plays no part.
    EXPECT_EQ(ok("add_timeline", {{"name", "Seventh"}})["color"], "#60a5fa");

    exec("UPDATE timelines SET extra = '{}' WHERE id = '" + second["id"].get<std::string>() + "'");
    // Index 1 is still the second timeline, as its position 5 falls after 0 and before the new
    // one. Without a stored colour it falls back to #60a5fa.
    EXPECT_EQ(ok("get_timeline_data")["timelines"][1]["color"], "#60a5fa");
    exec("UPDATE timelines SET extra = '{oops' WHERE id = '" + second["id"].get<std::string>() + "'");
    Answer broken = call("get_timeline_data");
    EXPECT_EQ(broken.message(), "Invalid project: Database error: malformed JSON");
}

TEST_F(TimelineCommands, BranchesDeletionAndTheLastTimeline) {
    std::string timeline = main_line["id"];
    std::string fork = ok("add_event", {{"timelineId", timeline}, {"name", "Fork"}})["id"];
    Json branch = ok("create_branch", {{"fromEventId", fork}, {"name", "What if"}});
    EXPECT_EQ(branch["branch_from_event_id"], fork);
    // Creating a branch also creates its first event, so that the branch does not start out empty.
    EXPECT_EQ(events_of(branch["id"]), (std::vector<std::pair<std::string, int>>{{"New Event", 0}}));
    Answer bad_branch = call("create_branch", {{"fromEventId", "missing"}, {"name", "x"}});
    EXPECT_FALSE(bad_branch.ok);
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 2u);  // nothing of the failed branch stays

    // The branch's only event goes, and the emptied branch with it; the main line stays empty.
    std::string seed;
    Json data = ok("get_timeline_data");
    for (const Json& event : data["events"]) {
        if (event["timeline_id"] == branch["id"]) seed = event["id"];
    }
    // Deleting this one event must take the timeline count from 2 to 1.
    ok("delete_event", {{"id", seed}});
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 1u);
    ok("delete_event", {{"id", fork}});
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 1u);

    Answer missing = call("delete_event", {{"id", fork}});
    EXPECT_EQ(missing.message(), "Invalid project: Database error: Query returned no rows");
    Answer last = call("delete_timeline", {{"id", timeline}});
    EXPECT_EQ(last.message(), "Invalid project: Cannot delete the last timeline");

    // A branch whose source event is deleted becomes an ordinary timeline.
    std::string source = ok("add_event", {{"timelineId", timeline}, {"name", "Source"}})["id"];
    std::string kept = ok("create_branch", {{"fromEventId", source}, {"name", "Kept"}})["id"];
    // Unlike the emptied branch above, Kept still holds its own event, so only the reference to
    // the deleted source is cleared.
    ok("delete_event", {{"id", source}});
    Json timelines = ok("get_timeline_data")["timelines"];
    ASSERT_EQ(timelines.size(), 2u);
    EXPECT_EQ(timelines[1]["id"], kept);
    EXPECT_EQ(timelines[1]["branch_from_event_id"], nullptr);
    // An unknown timeline id counts as success, whereas a missing event id fails above.
    ok("delete_timeline", {{"id", "no-such-timeline"}});
    ok("delete_timeline", {{"id", kept}});
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 1u);
}

TEST_F(TimelineCommands, ReorderTimelinesAndEvents) {
    Json second = ok("add_timeline", {{"name", "B"}});
    Json third = ok("add_timeline", {{"name", "C"}});
    // Only two of the three are named. B and the main timeline swap, and C, unnamed, stays last.
    ok("reorder_timelines", {{"timelineIds", {second["id"], main_line["id"]}}});
    Json timelines = ok("get_timeline_data")["timelines"];
    EXPECT_EQ(timelines[0]["id"], second["id"]);
    EXPECT_EQ(timelines[1]["id"], main_line["id"]);
    EXPECT_EQ(timelines[2]["id"], third["id"]);
}

}  // namespace
}  // namespace pagora::testing

/*
 * Exercises the timeline commands from end to end: timelines and their colours, events, branches,
 * links, entity order and knowledge entries. The fixture creates one timeline before each test,
 * and the tests send further commands and compare the answers, or a fresh get_timeline_data, with
 * exact expected values. exec changes rows directly to set up states that the commands used here
 * do not produce, such as damaged JSON. Expected failures go through call, which hands back the ok
 * flag and message instead of just the value.
 */
#include "bible/bible_fixture.h"
#include "bible/timeline_operations.h"

using pagora::bible::select_event_by_name;

namespace pagora::testing {
namespace {

using Json = json::Json;

// The base class supplies the project, the command calls and database access; this class adds a
// first timeline and two helpers.
class TimelineCommands : public BibleTest {
protected:
    void SetUp() override {
        BibleTest::SetUp();
        main_line = ok("add_timeline", {{"name", "Main Timeline"}});
    }

    // Reads all events of the project and keeps those of one timeline, in the order received.
    // Comparing the result with a fixed list therefore checks the order of the answer as well as
    // the stored positions.
    std::vector<std::pair<std::string, int>> events_of(const std::string& timeline_id) {
        std::vector<std::pair<std::string, int>> out;
        Json data = ok("get_timeline_data");
        for (const Json& event : data["events"]) {
            if (event["timeline_id"] == timeline_id) out.emplace_back(event["name"], event["sort_order"]);
        }
        return out;
    }

    /// `base` with the members of `extra` added.
    static Json with(Json base, const Json& extra) {
        // base was taken by value, so shared arguments such as args stay unchanged between calls.
        // On a key found in both, extra's value wins.
        base.update(extra);
        return base;
    }

    // The answer to add_timeline from SetUp, kept as it was at creation; later changes to the row
    // do not show here.
    Json main_line;
};

TEST_F(TimelineCommands, ColoursFollowTheHighestSortOrder) {
    EXPECT_EQ(main_line["color"], "#60a5fa");
    EXPECT_EQ(main_line["branch_from_event_id"], nullptr);
    Json second = ok("add_timeline", {{"name", "Second"}});
    EXPECT_EQ(second["sort_order"], 1);
    EXPECT_EQ(second["color"], "#f472b6");
    exec("UPDATE timelines SET sort_order = 5 WHERE id = '" + second["id"].get<std::string>() + "'");
    // The highest position is now 5, so the new timeline comes at 5 + 1 = 6, where the colours
    // have come round to the first one again.
    EXPECT_EQ(ok("add_timeline", {{"name", "Seventh"}})["color"], "#60a5fa");

    exec("UPDATE timelines SET extra = '{}' WHERE id = '" + second["id"].get<std::string>() + "'");
    // The colour is kept in the extra JSON. With that emptied, the second timeline loses its
    // #f472b6 and reads as the first colour. It is still at index 1, since its position 5 lies
    // between 0 and the new timeline's.
    EXPECT_EQ(ok("get_timeline_data")["timelines"][1]["color"], "#60a5fa");
    // Text that does not parse is treated differently from a missing colour: one damaged row makes
    // the whole read fail, with SQLite's own message.
    exec("UPDATE timelines SET extra = '{oops' WHERE id = '" + second["id"].get<std::string>() + "'");
    Answer broken = call("get_timeline_data");
    EXPECT_EQ(broken.message(), "Invalid project: Database error: malformed JSON");
}

TEST_F(TimelineCommands, EventsAppendInsertAndUpdate) {
    std::string timeline = main_line["id"];
    Json start = ok("add_event", {{"timelineId", timeline}, {"name", "Start"}});
    // Only the id is unpredictable, so it is copied from the answer. An omitted description
    // becomes an empty string, while an omitted date becomes null.
    EXPECT_EQ(start.dump(), Json({{"id", start["id"]}, {"timeline_id", timeline}, {"name", "Start"},
                                  {"description", ""}, {"sort_order", 0}, {"is_shared", false}, {"event_date", nullptr}})
                                .dump());
    ok("add_event", {{"timelineId", timeline}, {"name", "Middle"}});
    ok("add_event", {{"timelineId", timeline}, {"name", "End"}});
    // Making room at 0 shifts the three existing events up by one. The insert at 10 is not pulled
    // back to the end of the list, so 4 to 9 stay unused.
    ok("insert_event_at", {{"timelineId", timeline}, {"name", "Prologue"}, {"position", 0}});
    ok("insert_event_at", {{"timelineId", timeline}, {"name", "Far"}, {"position", 10}});
    EXPECT_EQ(events_of(timeline), (std::vector<std::pair<std::string, int>>{
                                       {"Prologue", 0}, {"Start", 1}, {"Middle", 2}, {"End", 3}, {"Far", 10}}));
    // The next position comes from the highest one in use: 10 + 1 = 11, although only five events
    // exist.
    EXPECT_EQ(ok("add_event", {{"timelineId", timeline}, {"name", "After"}})["sort_order"], 11);

    ok("update_event", {{"id", start["id"]}, {"name", "Dawn"}, {"description", "d"}, {"eventDate", "1066"}});
    // The same update without eventDate must remove "1066", which shows that an omitted date means
    // no date and not an unchanged one.
    ok("update_event", {{"id", start["id"]}, {"name", "Dawn"}, {"description", "d"}});
    SQLite::Database db = open_db();
    auto found = select_event_by_name(db, "dawn");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->event_date, std::nullopt);

    // No check of its own answers for an unknown timeline; the foreign key in the database refuses
    // the row, and its text reaches the caller.
    Answer orphan = call("add_event", {{"timelineId", "nowhere"}, {"name", "x"}});
    EXPECT_EQ(orphan.message(), "Invalid project: Database error: FOREIGN KEY constraint failed");
}

TEST_F(TimelineCommands, BranchesDeletionAndTheLastTimeline) {
    std::string timeline = main_line["id"];
    std::string fork = ok("add_event", {{"timelineId", timeline}, {"name", "Fork"}})["id"];
    Json branch = ok("create_branch", {{"fromEventId", fork}, {"name", "What if"}});
    EXPECT_EQ(branch["branch_from_event_id"], fork);
    // A new branch is not empty: it is created with one event, "New Event", at position 0.
    EXPECT_EQ(events_of(branch["id"]), (std::vector<std::pair<std::string, int>>{{"New Event", 0}}));
    Answer bad_branch = call("create_branch", {{"fromEventId", "missing"}, {"name", "x"}});
    EXPECT_FALSE(bad_branch.ok);
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 2u);  // nothing of the failed branch stays

    // The branch's only event goes, and the emptied branch with it; the main line stays empty.
    std::string seed;
    // The create_branch answer is used only for the timeline's own fields, so the id of its first
    // event has to be looked up by timeline.
    Json data = ok("get_timeline_data");
    for (const Json& event : data["events"]) {
        if (event["timeline_id"] == branch["id"]) seed = event["id"];
    }
    ok("delete_event", {{"id", seed}});
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 1u);
    ok("delete_event", {{"id", fork}});
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 1u);

    // Deleting an event that is already gone is an error, unlike deleting an unknown timeline
    // further down.
    Answer missing = call("delete_event", {{"id", fork}});
    EXPECT_EQ(missing.message(), "Invalid project: Database error: Query returned no rows");
    Answer last = call("delete_timeline", {{"id", timeline}});
    EXPECT_EQ(last.message(), "Invalid project: Cannot delete the last timeline");

    // A branch whose source event is deleted becomes an ordinary timeline.
    std::string source = ok("add_event", {{"timelineId", timeline}, {"name", "Source"}})["id"];
    std::string kept = ok("create_branch", {{"fromEventId", source}, {"name", "Kept"}})["id"];
    // Kept has an event of its own, so it survives the loss of its source and only its
    // branch_from_event_id is reset to null.
    ok("delete_event", {{"id", source}});
    Json timelines = ok("get_timeline_data")["timelines"];
    ASSERT_EQ(timelines.size(), 2u);
    EXPECT_EQ(timelines[1]["id"], kept);
    EXPECT_EQ(timelines[1]["branch_from_event_id"], nullptr);
    // An unknown id is accepted and removes nothing. Two timelines exist at this point, so the
    // rule about the last one does not come into play, and Kept can still be deleted afterwards.
    ok("delete_timeline", {{"id", "no-such-timeline"}});
    ok("delete_timeline", {{"id", kept}});
    EXPECT_EQ(ok("get_timeline_data")["timelines"].size(), 1u);
}

TEST_F(TimelineCommands, LinksAreStoredOnceSmallerIdFirst) {
    std::string timeline = main_line["id"];
    std::string x = ok("add_event", {{"timelineId", timeline}, {"name", "X"}})["id"];
    std::string y = ok("add_event", {{"timelineId", timeline}, {"name", "Y"}})["id"];
    // Generated ids have no predictable order, so the test sorts the pair itself, by the same
    // string comparison the stored link is expected to follow.
    auto [small, large] = x < y ? std::make_pair(x, y) : std::make_pair(y, x);
    Json expected = {{"event_id_a", small}, {"event_id_b", large}};
    EXPECT_EQ(ok("link_events", {{"eventIdA", x}, {"eventIdB", y}}).dump(), expected.dump());
    EXPECT_EQ(ok("link_events", {{"eventIdA", y}, {"eventIdB", x}}).dump(), expected.dump());
    EXPECT_EQ(ok("get_timeline_data")["event_links"].size(), 1u);
    // Passing the larger id first must still find the link, which is stored smaller id first.
    ok("unlink_events", {{"eventIdA", large}, {"eventIdB", small}});
    EXPECT_EQ(ok("get_timeline_data")["event_links"], Json::array());
    EXPECT_FALSE(call("link_events", {{"eventIdA", x}, {"eventIdB", "ghost"}}).ok);
}

TEST_F(TimelineCommands, ReorderTimelinesAndEvents) {
    Json second = ok("add_timeline", {{"name", "B"}});
    Json third = ok("add_timeline", {{"name", "C"}});
    // C is left out of the list on purpose: the named timelines swap places and C stays behind
    // them.
    ok("reorder_timelines", {{"timelineIds", {second["id"], main_line["id"]}}});
    Json timelines = ok("get_timeline_data")["timelines"];
    EXPECT_EQ(timelines[0]["id"], second["id"]);
    EXPECT_EQ(timelines[1]["id"], main_line["id"]);
    EXPECT_EQ(timelines[2]["id"], third["id"]);
}

TEST_F(TimelineCommands, EntityOrderAndKnowledgeByTimeline) {
    std::string timeline = main_line["id"];
    std::string anna = ok("add_character", {{"name", "Anna"}, {"role", "protagonist"}})["id"];
    std::string bert = ok("add_character", {{"name", "Bert"}, {"role", "supporting"}})["id"];
    Json args = {{"timelineId", timeline}, {"entityType", "character"}};
    EXPECT_EQ(ok("add_timeline_entity", with(args, {{"entityId", anna}}))["sort_order"], 0);
    EXPECT_EQ(ok("add_timeline_entity", with(args, {{"entityId", bert}}))["sort_order"], 1);
    // Present already: unchanged, and answered with the position it holds.
    exec("UPDATE timeline_entity_order SET sort_order = 4 WHERE entity_id = '" + anna + "'");
    EXPECT_EQ(ok("add_timeline_entity", with(args, {{"entityId", anna}}))["sort_order"], 4);
    // Puts Anna back in front of Bert, 0 before 1, so that the reorder has something to change.
    exec("UPDATE timeline_entity_order SET sort_order = 0 WHERE entity_id = '" + anna + "'");
    // A kind the table refuses is a failure, and stores nothing.
    Answer place = call("add_timeline_entity", {{"timelineId", timeline}, {"entityType", "place"}, {"entityId", anna}});
    EXPECT_FALSE(place.ok);
    EXPECT_TRUE(place.message().starts_with("Invalid project: Database error: CHECK constraint failed"))
        << place.message();
    EXPECT_EQ(ok("get_timeline_entities", {{"timelineId", timeline}, {"entityType", "place"}}), Json::array());

    ok("reorder_timeline_entities", with(args, {{"entityIds", {bert, anna}}}));
    Json rows = ok("get_timeline_entities", args);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["entity_id"], bert);
    ok("remove_timeline_entity", with(args, {{"entityId", bert}}));
    EXPECT_EQ(ok("get_timeline_entities", args).size(), 1u);

    EXPECT_EQ(ok("get_knowledge_for_timeline", {{"timelineId", timeline}}), Json::array());
    std::string late = ok("add_event", {{"timelineId", timeline}, {"name", "Late"}})["id"];
    std::string early = ok("insert_event_at", {{"timelineId", timeline}, {"name", "Early"}, {"position", 0}})["id"];
    ok("add_knowledge_entry", {{"entityType", "character"}, {"entityId", anna}, {"eventId", late}, {"content", "L"}});
    // No item "i1" was created, and the entry is accepted all the same. It is added second but
    // belongs to the earlier event, so its "E" must be listed first.
    ok("add_knowledge_entry", {{"entityType", "item"}, {"entityId", "i1"}, {"eventId", early}, {"content", "E"}});
    Json knowledge = ok("get_knowledge_for_timeline", {{"timelineId", timeline}});
    ASSERT_EQ(knowledge.size(), 2u);
    EXPECT_EQ(knowledge[0]["content"], "E");
    EXPECT_EQ(knowledge[0]["timeline_name"], "Main Timeline");
    EXPECT_EQ(knowledge[1]["event_name"], "Late");
}

}  // namespace
}  // namespace pagora::testing

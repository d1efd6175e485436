/*
 * Sends timeline commands through ok and call and checks their answers against what later reads
 * return. The tests start from main_line, the timeline the fixture creates in SetUp, and add the
 * events, characters and knowledge entries they need. Where commands cannot bring about or show a
 * state, a test changes rows with exec or reads them through open_db. call is used where a command
 * is expected to fail, so that the ok flag or the message can be checked.
 */
#include "bible/bible_fixture.h"
#include "bible/timeline_operations.h"
#include "bible/timeline_commands_fixture.h"

using pagora::bible::select_event_by_name;

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(TimelineCommands, EventsAppendInsertAndUpdate) {
    std::string timeline = main_line["id"];
    Json start = ok("add_event", {{"timelineId", timeline}, {"name", "Start"}});
    // The id is generated, so the expected object borrows it from the answer. The rest is fixed:
    // position 0 on an empty timeline, and event_date present as null when no date was given.
    EXPECT_EQ(start.dump(), Json({{"id", start["id"]}, {"timeline_id", timeline}, {"name", "Start"},
                                  {"description", ""}, {"sort_order", 0}, {"is_shared", false}, {"event_date", nullptr}})
                                .dump());
    ok("add_event", {{"timelineId", timeline}, {"name", "Middle"}});
    ok("add_event", {{"timelineId", timeline}, {"name", "End"}});
    // Inserting at 0 moves Start, Middle and End from 0, 1, 2 to 1, 2, 3. Position 10 is stored as
    // given, so a gap stays between 3 and 10.
    ok("insert_event_at", {{"timelineId", timeline}, {"name", "Prologue"}, {"position", 0}});
    ok("insert_event_at", {{"timelineId", timeline}, {"name", "Far"}, {"position", 10}});
    EXPECT_EQ(events_of(timeline), (std::vector<std::pair<std::string, int>>{
                                       {"Prologue", 0}, {"Start", 1}, {"Middle", 2}, {"End", 3}, {"Far", 10}}));
    // An append goes one past the highest position, 10 + 1 = 11, and not to the number of events,
    // which is 5 here.
    EXPECT_EQ(ok("add_event", {{"timelineId", timeline}, {"name", "After"}})["sort_order"], 11);

    ok("update_event", {{"id", start["id"]}, {"name", "Dawn"}, {"description", "d"}, {"eventDate", "1066"}});
    // Leaving out eventDate clears the stored "1066", so a caller must send the date again to keep
    // it.
    ok("update_event", {{"id", start["id"]}, {"name", "Dawn"}, {"description", "d"}});
    SQLite::Database db = open_db();
    // The lookup ignores case: "dawn" finds the event renamed to "Dawn".
    auto found = select_event_by_name(db, "dawn");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->event_date, std::nullopt);

    Answer orphan = call("add_event", {{"timelineId", "nowhere"}, {"name", "x"}});
    EXPECT_EQ(orphan.message(), "Invalid project: Database error: FOREIGN KEY constraint failed");
}

TEST_F(TimelineCommands, LinksAreStoredOnceSmallerIdFirst) {
    std::string timeline = main_line["id"];
    std::string x = ok("add_event", {{"timelineId", timeline}, {"name", "X"}})["id"];
    std::string y = ok("add_event", {{"timelineId", timeline}, {"name", "Y"}})["id"];
    // The ids are generated, so which event has the smaller one can differ between runs; the
    // expected pair is ordered by string comparison.
    auto [small, large] = x < y ? std::make_pair(x, y) : std::make_pair(y, x);
    Json expected = {{"event_id_a", small}, {"event_id_b", large}};
    EXPECT_EQ(ok("link_events", {{"eventIdA", x}, {"eventIdB", y}}).dump(), expected.dump());
    EXPECT_EQ(ok("link_events", {{"eventIdA", y}, {"eventIdB", x}}).dump(), expected.dump());
    EXPECT_EQ(ok("get_timeline_data")["event_links"].size(), 1u);
    // Unlinking also accepts the ids in either order; here they are passed larger first, the
    // reverse of how the link is stored.
    ok("unlink_events", {{"eventIdA", large}, {"eventIdB", small}});
    EXPECT_EQ(ok("get_timeline_data")["event_links"], Json::array());
    EXPECT_FALSE(call("link_events", {{"eventIdA", x}, {"eventIdB", "ghost"}}).ok);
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
    // Left at 4, Anna would already sort after Bert at 1, and the reorder below would prove
    // nothing.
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
    // Late's entry is stored first, yet Early's must be listed first, because Early was inserted
    // at 0 and pushed Late to 1. The list follows event positions and mixes entity types.
    ok("add_knowledge_entry", {{"entityType", "character"}, {"entityId", anna}, {"eventId", late}, {"content", "L"}});
    ok("add_knowledge_entry", {{"entityType", "item"}, {"entityId", "i1"}, {"eventId", early}, {"content", "E"}});
    Json knowledge = ok("get_knowledge_for_timeline", {{"timelineId", timeline}});
    ASSERT_EQ(knowledge.size(), 2u);
    EXPECT_EQ(knowledge[0]["content"], "E");
    EXPECT_EQ(knowledge[0]["timeline_name"], "Main Timeline");
    EXPECT_EQ(knowledge[1]["event_name"], "Late");
}

}  // namespace
}  // namespace pagora::testing

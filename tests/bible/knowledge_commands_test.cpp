/*
 * Checks knowledge entries, which tie a text to an entity and to an event on a timeline. Timelines
 * and events are set up by raw SQL with chosen sort orders; the entries themselves go through the
 * commands, except for one orphan. The tests then list entries per entity to check order, refusals
 * and what survives when an entity or an event is deleted.
 */
#include "bible/bible_fixture.h"

using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

class KnowledgeCommands : public BibleTest {
protected:
    /// Adds a timeline at `timeline_order` with one event at `event_order`; answers the event id.
    std::string add_event(const std::string& timeline_name, int timeline_order, const std::string& event_name,
                          int event_order) {
        // The timeline goes in before the event that refers to it. Names are spliced straight into
        // the SQL, so they must not contain a single quote.
        std::string timeline = new_uuid(), event = new_uuid();
        exec("INSERT INTO timelines (id, name, sort_order) VALUES ('" + timeline + "', '" + timeline_name + "', " +
             std::to_string(timeline_order) + "); INSERT INTO events (id, timeline_id, name, sort_order) VALUES ('" +
             event + "', '" + timeline + "', '" + event_name + "', " + std::to_string(event_order) + ")");
        return event;
    }

    Json add(const std::string& type, const std::string& entity, const std::string& event, const std::string& text) {
        return ok("add_knowledge_entry",
                  {{"entityType", type}, {"entityId", entity}, {"eventId", event}, {"content", text}});
    }

    // Reduces the listing to its texts in the order answered, so one comparison checks both which
    // entries exist and how they are sorted.
    std::vector<std::string> contents(const std::string& type, const std::string& entity) {
        std::vector<std::string> out;
        for (const Json& entry : ok("get_knowledge_for_entity", {{"entityType", type}, {"entityId", entity}})) {
            out.push_back(entry["content"]);
        }
        return out;
    }
};

TEST_F(KnowledgeCommands, AddReturnsTheEntryWithItsEventAndTimeline) {
    std::string event = add_event("Main", 0, "Fire", 0);
    std::string mill = new_uuid();
    // The blanks around the text must come back unchanged, which shows that content is not
    // trimmed.
    Json added = add("location", mill, event, " ruined ");
    // The entry id and timeline id are generated and not known here, so they are copied from the
    // answer. The other fields are compared with values the test chose.
    EXPECT_EQ(added.dump(), Json({{"id", added["id"]},
                                  {"entity_type", "location"},
                                  {"entity_id", mill},
                                  {"event_id", event},
                                  {"event_name", "Fire"},
                                  {"timeline_id", added["timeline_id"]},
                                  {"timeline_name", "Main"},
                                  {"content", " ruined "}})
                                .dump());
    Json listed = ok("get_knowledge_for_entity", {{"entityType", "location"}, {"entityId", mill}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].dump(), added.dump());
    // Entries belong to the pair of type and id, so the same id under another type finds nothing.
    // An unknown pair gives an empty list, not an error.
    EXPECT_EQ(ok("get_knowledge_for_entity", {{"entityType", "world_entry"}, {"entityId", mill}}), Json::array());
}

TEST_F(KnowledgeCommands, ConstraintRefusalsAddNothing) {
    std::string event = add_event("Main", 0, "Start", 0);
    // No world entry with the id w1 exists, yet the entry is accepted: the entity id is not
    // checked against a table, while the event id is.
    add("world", "w1", event, "magic wanes");
    // The first case fails on the entity type, since knowledge entries use "world" where the image
    // commands use "world_entry". The second has a valid type but an event id that matches no row.
    const std::pair<Json, const char*> cases[] = {
        {{{"entityType", "world_entry"}, {"entityId", "w1"}, {"eventId", event}, {"content", "x"}},
         "Invalid project: Database error: CHECK constraint failed"},
        {{{"entityType", "world"}, {"entityId", "w1"}, {"eventId", new_uuid()}, {"content", "x"}},
         "Invalid project: Database error: FOREIGN KEY constraint failed"},
    };
    for (const auto& [args, prefix] : cases) {
        Answer refused = call("add_knowledge_entry", args);
        EXPECT_FALSE(refused.ok);
        // rfind with position 0 tests for a prefix. SQLite adds detail after "CHECK constraint
        // failed", and the test leaves that part open.
        EXPECT_EQ(refused.message().rfind(prefix, 0), 0u) << refused.message();
    }
    EXPECT_EQ(contents("world", "w1"), std::vector<std::string>{"magic wanes"});
    EXPECT_EQ(contents("world_entry", "w1"), std::vector<std::string>{});
}

TEST_F(KnowledgeCommands, ListsByTimelineOrderThenEventOrder) {
    // Event order alone would put "Early" (0) before "Late" (5). The timeline order is compared
    // first, so the entry on timeline 0 leads although its event has the higher number and it was
    // added second.
    std::string late_timeline_first_event = add_event("Second", 1, "Early", 0);
    std::string early_timeline_late_event = add_event("First", 0, "Late", 5);
    std::string hero = new_uuid();
    add("character", hero, late_timeline_first_event, "from timeline 1");
    add("character", hero, early_timeline_late_event, "from timeline 0");
    // Foreign keys are switched off so that an entry can name an event that does not exist. The
    // listing must keep such an entry, place it last and give null for the event name and both
    // timeline fields.
    exec("PRAGMA foreign_keys = OFF; INSERT INTO knowledge_entries (id, entity_type, entity_id, event_id, content) "
         "VALUES ('orphan', 'character', '" + hero + "', 'no-such-event', 'orphaned')");
    EXPECT_EQ(contents("character", hero),
              (std::vector<std::string>{"from timeline 0", "from timeline 1", "orphaned"}));
    Json orphan = ok("get_knowledge_for_entity", {{"entityType", "character"}, {"entityId", hero}})[2];
    EXPECT_TRUE(orphan["event_name"].is_null());
    EXPECT_TRUE(orphan["timeline_id"].is_null());
    EXPECT_TRUE(orphan["timeline_name"].is_null());
}

TEST_F(KnowledgeCommands, EntriesFollowTheirEventNotTheirEntity) {
    std::string event = add_event("Main", 0, "Trial", 0);
    std::string other = add_event("Side", 1, "Dream", 0);
    std::string id = ok("add_character", {{"name", "Ilse"}, {"role", "minor"}})["id"];
    std::string kept = add("character", id, event, "knows the secret")["id"];
    add("character", id, other, "forgets");
    // Deleting the character leaves its entries, whereas deleting an event removes the entries
    // tied to it. Two events are used so that one entry can be seen to survive the second step.
    ok("delete_character", {{"id", id}});
    EXPECT_EQ(contents("character", id), (std::vector<std::string>{"knows the secret", "forgets"}));

    exec("DELETE FROM events WHERE id = '" + other + "'");
    EXPECT_EQ(contents("character", id), std::vector<std::string>{"knows the secret"});

    // Empty text is a valid update: the entry stays in the list with empty content and is not
    // removed.
    EXPECT_TRUE(ok("update_knowledge_entry", {{"id", kept}, {"content", ""}}).is_null());
    EXPECT_EQ(contents("character", id), std::vector<std::string>{""});
    // Updating an unknown id succeeds and changes nothing.
    ok("update_knowledge_entry", {{"id", new_uuid()}, {"content", "x"}});
    ok("delete_knowledge_entry", {{"id", kept}});
    EXPECT_EQ(contents("character", id), std::vector<std::string>{});
}

}  // namespace
}  // namespace pagora::testing

/*
 * Checks relationships between characters, their ordered phases and the saved node positions.
 * Adding a relationship also creates its first phase, and later phase changes copy the phase in
 * first place back onto the relationship, so many tests change a phase and then read the
 * relationship again. Anna and Bert are made before each test and serve as the pair throughout.
 * Batches and deletions are checked by listing what remains.
 */
#include "bible/bible_fixture.h"
#include "bible/relationship_operations.h"

using pagora::bible::select_relationships_between;

namespace pagora::testing {
namespace {

using Json = json::Json;

class RelationshipCommands : public BibleTest {
protected:
    void SetUp() override {
        BibleTest::SetUp();
        anna = ok("add_character", {{"name", "Anna"}, {"role", "protagonist"}})["id"];
        bert = ok("add_character", {{"name", "Bert"}, {"role", "supporting"}})["id"];
    }

    // Finds one relationship in the full listing, read afresh on each call so that changes show.
    // An unknown id gives null, on which the key lookups in the tests would then read nothing
    // useful.
    Json relationship(const std::string& id) {
        for (const Json& entry : ok("get_all_relationships")) {
            if (entry["id"] == id) return entry;
        }
        return nullptr;
    }

    Json add(const Json& a, const Json& b, const char* type) {
        return ok("add_relationship", {{"characterAId", a}, {"characterBId", b}, {"relType", type}, {"label", ""}});
    }

    std::string anna, bert;
};

TEST_F(RelationshipCommands, RefusesASecondOfTheSameTypeInEitherOrder) {
    // Bert is given first here and Anna first in the next call, so the refusal shows that a pair
    // counts as the same in either order.
    Json friends = add(bert, anna, "friend");
    EXPECT_EQ(friends["character_a_name"], "Bert");
    EXPECT_EQ(friends["event_id"], nullptr);
    Answer again = call("add_relationship",
                        {{"characterAId", anna}, {"characterBId", bert}, {"relType", "friend"}, {"label", "x"}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message(), "Invalid project: A friend relationship already exists between these characters (id: " +
                                   friends["id"].get<std::string>() + ")");
    // A different type between the same two characters is allowed, which also sets up the
    // ambiguous lookup below.
    add(anna, bert, "rival");
    EXPECT_EQ(ok("get_all_relationships").size(), 2u);

    // The first phase was made by add_relationship itself, with sort order 0, the relationship's
    // own type and no start event.
    Json phases = ok("get_relationship_phases", {{"relationshipId", friends["id"]}});
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0]["sort_order"], 0);
    EXPECT_EQ(phases[0]["type"], "friend");
    EXPECT_EQ(phases[0]["start_event_id"], nullptr);

    SQLite::Database db = open_db();
    // This check catches a lookup that does not throw. The try block below would pass silently in
    // that case, as it only compares the message.
    EXPECT_THROW(select_relationships_between(db, anna, bert, std::nullopt), std::runtime_error);
    try {
        select_relationships_between(db, anna, bert, std::nullopt);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Multiple relationships exist between these characters (friend, rival). Specify "
                                   "current_type to identify which one.");
    }
    // With a type given, the lookup finds the one match in either order. A type that is not there
    // gives an empty result, not an exception.
    EXPECT_EQ(select_relationships_between(db, bert, anna, std::string("rival"))->type, "rival");
    EXPECT_FALSE(select_relationships_between(db, bert, anna, std::string("enemy")).has_value());
}

TEST_F(RelationshipCommands, RelationshipFollowsItsFirstPhase) {
    Json parent = add(anna, bert, "parent");
    std::string id = parent["id"];
    EXPECT_EQ(parent["bidirectional"], true);  // the rule runs only on phase changes

    // The new phase takes place 1, so the relationship keeps the type of phase 0. The change still
    // copies that phase again, and "parent" now makes bidirectional false.
    Json second = ok("add_relationship_phase", {{"relationshipId", id}, {"relType", "ally"}, {"label", "later"}});
    EXPECT_EQ(second["sort_order"], 1);
    EXPECT_EQ(relationship(id)["type"], "parent");
    EXPECT_EQ(relationship(id)["bidirectional"], false);

    std::string first_phase = ok("get_relationship_phases", {{"relationshipId", id}})[0]["id"];
    // The order of the ids sets the new places. The "ally" phase comes first, so its type and
    // label move to the relationship and bidirectional turns true.
    ok("reorder_relationship_phases", {{"phaseIds", {second["id"], first_phase}}});
    EXPECT_EQ(relationship(id)["type"], "ally");
    EXPECT_EQ(relationship(id)["label"], "later");
    EXPECT_EQ(relationship(id)["bidirectional"], true);

    // This phase is in first place, so editing it changes the relationship at once.
    ok("update_relationship_phase", {{"id", second["id"]}, {"relType", "child"}, {"label", "c"}});
    EXPECT_EQ(relationship(id)["type"], "child");
    EXPECT_EQ(relationship(id)["bidirectional"], false);

    // Deleting every phase leaves the relationship as it was.
    ok("delete_relationship_phase", {{"id", second["id"]}});
    ok("delete_relationship_phase", {{"id", first_phase}});
    EXPECT_EQ(ok("get_relationship_phases", {{"relationshipId", id}}), Json::array());
    // The type was "child" before the deletions. Removing that phase left "parent" in first place
    // and copied it over; removing the last phase left nothing to copy.
    EXPECT_EQ(relationship(id)["type"], "parent");
    EXPECT_TRUE(ok("reorder_relationship_phases", {{"phaseIds", Json::array()}}).is_null());
}

TEST_F(RelationshipCommands, NewPhasesGoAfterTheHighestAndEventBoundsClear) {
    std::string id = add(anna, bert, "rival")["id"];
    std::string timeline = ok("add_timeline", {{"name", "T"}})["id"];
    std::string battle = ok("add_event", {{"timelineId", timeline}, {"name", "Battle"}})["id"];
    Json middle = ok("add_relationship_phase",
                     {{"relationshipId", id}, {"relType", "ally"}, {"label", ""}, {"startEventId", battle}});
    EXPECT_EQ(middle["start_event_name"], "Battle");
    EXPECT_EQ(middle["end_event_name"], nullptr);
    // Sort orders are now 0, 1 and 2. After the middle phase is deleted, 0 and 2 remain, so the
    // next one gets 3, the highest plus one. Counting the phases would give 2 and clash.
    ok("add_relationship_phase", {{"relationshipId", id}, {"relType", "ally"}, {"label", ""}});
    ok("delete_relationship_phase", {{"id", middle["id"]}});
    EXPECT_EQ(ok("add_relationship_phase", {{"relationshipId", id}, {"relType", "enemy"}, {"label", ""}})["sort_order"],
              3);

    Json bounded = ok("add_relationship_phase",
                      {{"relationshipId", id}, {"relType", "ally"}, {"label", ""}, {"endEventId", battle}});
    // Deleting the event clears the bound but keeps the phase. The phase was added last and has
    // the highest sort order, so it is read from the end of the list.
    ok("delete_event", {{"id", battle}});
    Json after = ok("get_all_relationship_phases").back();
    EXPECT_EQ(after["id"], bounded["id"]);
    EXPECT_EQ(after["end_event_id"], nullptr);
    EXPECT_EQ(after["end_event_name"], nullptr);
}

TEST_F(RelationshipCommands, SwapUpdateAndDelete) {
    std::string id = add(anna, bert, "mentor")["id"];
    ok("swap_relationship_direction", {{"id", id}});
    EXPECT_EQ(relationship(id)["character_a_id"], bert);
    ok("swap_relationship_direction", {{"id", id}});
    EXPECT_EQ(relationship(id)["character_a_id"], anna);

    ok("update_relationship", {{"id", id}, {"relType", "enemy"}, {"label", "L"}, {"bidirectional", false}});
    EXPECT_EQ(relationship(id)["bidirectional"], false);
    // Without the bidirectional key the earlier false is not kept: the value for "enemy" comes out
    // as true.
    ok("update_relationship", {{"id", id}, {"relType", "enemy"}, {"label", "L"}});
    EXPECT_EQ(relationship(id)["bidirectional"], true);
    // Updating the relationship directly does not reach its phases, so the first one still says
    // "mentor".
    EXPECT_EQ(ok("get_relationship_phases", {{"relationshipId", id}})[0]["type"], "mentor");

    Answer bad = call("update_relationship", {{"id", id}, {"relType", "nemesis"}, {"label", ""}});
    EXPECT_EQ(bad.message().rfind("Invalid project: Database error: CHECK constraint failed", 0), 0u) << bad.message();
    // An unknown id is answered with null, not an error.
    EXPECT_TRUE(ok("update_relationship", {{"id", "missing"}, {"relType", "ally"}, {"label", ""}}).is_null());

    // The phases go with their relationship, which the empty listing of all phases shows.
    ok("delete_relationship", {{"id", id}});
    EXPECT_EQ(ok("get_all_relationship_phases"), Json::array());
    EXPECT_EQ(ok("get_relationships_for_character", {{"characterId", anna}}), Json::array());
}

TEST_F(RelationshipCommands, NodePositionsUpsertAndBatchIsAllOrNothing) {
    EXPECT_EQ(ok("get_node_positions"), Json::array());
    ok("save_node_position", {{"characterId", anna}, {"x", 120}, {"y", -35.5}, {"pinned", true}});
    // The second save replaces the first, as a character has one position. Coordinates given as
    // whole numbers are read back as 1.0 and 2.0.
    ok("save_node_position", {{"characterId", anna}, {"x", 1}, {"y", 2}, {"pinned", false}});
    Json stored = ok("get_node_positions");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].dump(), Json({{"character_id", anna}, {"x", 1.0}, {"y", 2.0}, {"pinned", false}}).dump());

    // The bad row stands last, so two good rows have been handled before the foreign key fails.
    // Only a rollback of the whole batch leaves the single position saved earlier.
    Json batch = Json::array({Json{{"character_id", bert}, {"x", 5}, {"y", 6}, {"pinned", true}},
                              Json{{"character_id", bert}, {"x", 7}, {"y", 8}, {"pinned", false}},
                              Json{{"character_id", "nobody"}, {"x", 0}, {"y", 0}, {"pinned", false}}});
    Answer failed = call("save_node_positions_batch", {{"positions", batch}});
    EXPECT_EQ(failed.message(), "Invalid project: Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(ok("get_node_positions").size(), 1u);  // nothing of the failed batch stays

    batch.erase(2);
    // The two entries for Bert end up as one row, which together with Anna's makes two.
    ok("save_node_positions_batch", {{"positions", batch}});
    EXPECT_EQ(ok("get_node_positions").size(), 2u);
    // A missing field is refused while the arguments are read, so the message names the command
    // and the field and has no database prefix.
    Answer missing = call("save_node_positions_batch", {{"positions", {{{"character_id", anna}, {"x", 1}, {"y", 1}}}}});
    EXPECT_EQ(missing.message(),
              "invalid args `positions` for command `save_node_positions_batch`: missing field `pinned`");

    // Deleting a character also removes its saved position.
    ok("delete_character", {{"id", bert}});
    EXPECT_EQ(ok("get_node_positions").size(), 1u);
}

}  // namespace
}  // namespace pagora::testing

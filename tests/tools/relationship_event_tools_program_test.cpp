/*
 * Calls the relationship and timeline-event tools through call_program and checks the JSON
 * replies, with one look into the database at the end. Calls build on one another: the
 * relationship made first is what the second call collides with.
 */
#include "tools/write_tools_fixture.h"
#include "tools/relationship_event_tools_fixture.h"

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(RelationshipTools, ToolsAnswerThroughTheProgram) {
    // Two relationships between one pair make the pair alone ambiguous; the later reply lists
    // their types as rival, ally.
    relate("r1", "mara", "nia", "rival", "2020-01-01T00:00:00.000Z");
    relate("r2", "mara", "nia", "ally", "2020-01-02T00:00:00.000Z");
    EXPECT_EQ(call_program("create_relationship", {{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "friend"},
                                                   {"label", "old friends"}, {"bidirectional", false}})["message"],
              "Mara → Tom (old friends)");
    // The characters are swapped, yet the pair counts as the same one, so a second "friend" is
    // refused.
    Json duplicate = call_program("create_relationship", {{"character_a", "Tom"}, {"character_b", "Mara"}, {"type", "friend"}});
    EXPECT_EQ(duplicate["message"], "A friend relationship already exists between these characters");
    EXPECT_EQ(duplicate["success"], false);
    EXPECT_EQ(call_program("update_relationship", {{"character_a", "Mara"}, {"character_b", "Nia"}})["message"],
              "Multiple relationships exist between these characters (rival, ally). Specify current_type to identify "
              "which one.");
    // The type is matched by exact case: "Rival" does not find the stored "rival".
    EXPECT_EQ(call_program("update_relationship",
                           {{"character_a", "Mara"}, {"character_b", "Nia"}, {"current_type", "Rival"}})["message"],
              "No Rival relationship found between 'Mara' and 'Nia'");
    EXPECT_EQ(call_program("create_timeline_event", {{"timeline_name", "Side"}, {"name", "X"}})["message"],
              "Timeline 'Side' not found. Available timelines: Main Story, Flashbacks");
    EXPECT_EQ(call_program("create_timeline_event", {{"timeline_name", "Main Story"}, {"name", "Dawn"}, {"position", 1}})["success"],
              true);
    // Position 1 put Dawn ahead of The Fire, which had been first.
    EXPECT_EQ(value("SELECT name FROM events WHERE timeline_id = 'main' ORDER BY sort_order LIMIT 1"), "Dawn");
}

}  // namespace
}  // namespace pagora::testing

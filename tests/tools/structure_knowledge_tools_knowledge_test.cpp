/*
 * Checks the tools that attach story-bible records to scenes, add knowledge entries and delete
 * relationships. Each test seeds the project, runs a tool with good and bad arguments, and
 * compares the exact message and then the stored rows. The argument tables run from top to bottom
 * on one database, so a successful case affects those after it.
 */
#include "tools/write_tools_fixture.h"
#include "tools/structure_knowledge_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(StructureKnowledgeTools, LinkEntitiesToScene) {
    seed();
    tools::ToolContext in_book{std::string("b1"), {}, {}};
    // Nothing here can be used: Ghost, Atlantis and Dawn do not exist, 7 is not a name, and items
    // is a plain string where a list is expected, so even the existing Key is passed over.
    const JsonValue nothing = {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"characters", {"Ghost", 7}},
                               {"items", "Key"}, {"location", "Atlantis"}, {"event", "Dawn"}};
    EXPECT_EQ(run("link_entities_to_scene", nothing, in_book).message,
              "No valid entities to link. Provide at least one of: characters, items, location, pov_character, event.");
    // The refused call wrote nothing; even the stale mark is still 1.
    EXPECT_EQ(scene_links("s1"), "[\"mara\"]|[]|-|-|-|1");

    // Unknown names are skipped as long as something else can be linked, so Ghost is simply absent
    // from the answer. Tommy is found through Tom's alias, and capitals do not matter.
    tools::ToolResult linked = run("link_entities_to_scene",
                                   {{"chapter_name", "1"}, {"scene_number", 1}, {"characters", {"mara", "Ghost", "Tommy"}},
                                    {"items", {"key"}}, {"location", "port"}, {"pov_character", "Tom"}, {"event", "the fire"}},
                                   in_book);
    // The message repeats the names as the caller wrote them, while the scene stores ids. Mara is
    // reported although she was linked before, and the stored list below still holds her once.
    EXPECT_EQ(linked.message, "Linked character 'mara', character 'Tommy', item 'key', location 'port', POV 'Tom', "
                              "event 'the fire' to scene 1 in 'Arrival'");
    EXPECT_EQ(linked.entity_id, std::optional<std::string>("s1"));
    // A scene with a synopsis loses its stale mark.
    EXPECT_EQ(scene_links("s1"), "[\"mara\",\"tom\"]|[\"key\"]|tom|port|fire|0");

    // Unreadable stored ids are replaced by the new links.
    EXPECT_EQ(run("link_entities_to_scene", {{"chapter_name", "Arrival"}, {"scene_number", 2}, {"pov_character", "Mara"}},
                  in_book)
                  .message,
              "Linked POV 'Mara' to scene 2 in 'Arrival'");
    // Only a point of view was given, yet mara is in the character list too: linking someone as
    // the point of view also makes them a character of the scene.
    EXPECT_EQ(scene_links("s2"), "[\"mara\"]|[]|mara|-|-|0");
    // Where a link is given it is a valid one, so these fail on finding the scene and not on
    // finding the entity.
    const std::pair<JsonValue, std::string> failures[] = {
        {{{"chapter_name", "Arrival"}}, "Missing required fields: chapter_name, scene_number"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 3}, {"location", "Port"}}, "Scene 3 not found in 'Arrival' (has 2 scenes)"},
        {{{"chapter_name", "Moon"}, {"scene_number", 1}, {"location", "Port"}}, "Chapter 'Moon' not found"},
    };
    for (const auto& [arguments, message] : failures) EXPECT_EQ(run("link_entities_to_scene", arguments, in_book).message, message);
}

TEST_F(StructureKnowledgeTools, KnowledgeEntriesAndRelationshipDeletes) {
    seed();
    // The same two characters have two relationships, stored in opposite directions, which makes a
    // deletion without a type ambiguous.
    exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, created_at) VALUES"
         " ('friends', 'mara', 'tom', 'friend', '2020-01-01T00:00:00.000Z'),"
         " ('rivals', 'tom', 'mara', 'rival', '2020-01-02T00:00:00.000Z')");
    // The entity type has to match exactly, so "Character" is refused, while entity and event
    // names are found in any capitals. Only the last case writes a row.
    const std::pair<JsonValue, std::string> knowledge[] = {
        {{{"entity_type", "Character"}, {"entity_name", "Mara"}, {"event_name", "The Fire"}, {"content", "c"}},
         "Invalid entity_type: 'Character'. Use character, location, or item."},
        {{{"entity_type", "character"}, {"entity_name", "Nobody"}, {"event_name", "The Fire"}, {"content", "c"}},
         "character 'Nobody' not found"},
        {{{"entity_type", "item"}, {"entity_name", "Key"}, {"event_name", "Dawn"}, {"content", "c"}}, "Event 'Dawn' not found"},
        {{{"entity_type", "item"}, {"entity_name", "Key"}, {"event_name", "The Fire"}}, 
         "Missing required fields: entity_type, entity_name, event_name, content"},
        {{{"entity_type", "location"}, {"entity_name", "port"}, {"event_name", "the fire"}, {"content", "It burns."}},
         "Added knowledge for location 'port' at event 'the fire'"},
    };
    for (const auto& [arguments, message] : knowledge) EXPECT_EQ(run("add_knowledge_entry", arguments).message, message);
    // The entry holds the ids port and fire, not the names the caller typed.
    EXPECT_EQ(value("SELECT entity_type || '|' || entity_id || '|' || event_id || '|' || content FROM knowledge_entries"),
              "location|port|fire|It burns.");

    // Order matters in this table. The ambiguous case needs both relationships in place. The fifth
    // case removes the rival one, matching it although it is stored from tom to mara and Tom is
    // given by his alias. The sixth repeats the request and finds it gone.
    const std::pair<JsonValue, std::string> deletes[] = {
        {{{"character_a", "Mara"}}, "Missing character names"},
        {{{"character_a", "Mara"}, {"character_b", "Tom"}},
         "Multiple relationships exist between these characters (friend, rival). Specify current_type to identify which "
         "one."},
        {{{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "enemy"}}, "No enemy relationship found between 'Mara' and 'Tom'"},
        {{{"character_a", "Mara"}, {"character_b", "Ghost"}, {"type", "rival"}}, "Character 'Ghost' not found"},
        {{{"character_a", "mara"}, {"character_b", "Tommy"}, {"type", "rival"}}, "Deleted rival relationship between mara and Tommy"},
        {{{"character_a", "Tom"}, {"character_b", "Mara"}, {"type", "rival"}}, "No rival relationship found between 'Tom' and 'Mara'"},
    };
    for (const auto& [arguments, message] : deletes) EXPECT_EQ(run("delete_relationship", arguments).message, message);
    // The friend relationship between the same pair is untouched.
    EXPECT_EQ(value("SELECT group_concat(id) FROM relationships"), "friends");
}

}  // namespace
}  // namespace pagora::testing

/*
 * Runs a selection of the structure and knowledge tools through call_program and reads their JSON
 * answers, where the neighbouring tests use run() and its result type. One test walks through the
 * tools in turn on a single seeded database and checks the stored rows after the calls that
 * matter.
 */
#include "tools/write_tools_fixture.h"
#include "tools/structure_knowledge_tools_fixture.h"

namespace pagora::testing {
namespace {

using Json = json::Json;

TEST_F(StructureKnowledgeTools, ToolsAnswerThroughTheProgram) {
    seed();
    exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, created_at) VALUES"
         " ('friends', 'mara', 'tom', 'friend', '2020-01-01T00:00:00.000Z'),"
         " ('rivals', 'tom', 'mara', 'rival', '2020-01-02T00:00:00.000Z')");
    // Kept so that the refused link call below can be shown to leave the scene's links as they
    // were.
    std::string before = value("SELECT character_ids || item_ids || COALESCE(location_id, '-') FROM scenes WHERE id = 's1'");
    Json none = call_program("link_entities_to_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                                                         {"characters", {"Ghost"}}, {"location", "Atlantis"}},
                             std::string("b1"));
    EXPECT_EQ(none["message"],
              "No valid entities to link. Provide at least one of: characters, items, location, pov_character, event.");
    EXPECT_EQ(value("SELECT character_ids || item_ids || COALESCE(location_id, '-') FROM scenes WHERE id = 's1'"), before);
    EXPECT_EQ(call_program("add_knowledge_entry", {{"entity_type", "Character"}, {"entity_name", "Mara"},
                                                   {"event_name", "The Fire"}, {"content", "c"}})["message"],
              "Invalid entity_type: 'Character'. Use character, location, or item.");
    // The pair also has a friend relationship, so the type is needed to choose one. The direction
    // is not: the rival row runs from tom to mara.
    Json deleted = call_program("delete_relationship", {{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "rival"}});
    EXPECT_EQ(deleted["success"], true);
    EXPECT_EQ(value("SELECT group_concat(type) FROM relationships"), "friend");
    Json book = call_program("create_book", {{"title", "Third"}});
    EXPECT_EQ(book["message"], "Created book 'Third'");
    // The answer's entity_id is the new book, which already has its front matter and a first
    // chapter, in that order.
    EXPECT_EQ(value("SELECT group_concat(name, ',') FROM (SELECT name FROM chapters WHERE book_id = '" +
                    book["entity_id"].get<std::string>() + "' ORDER BY sort_order)"),
              "Book Pages,Chapter 1");
    EXPECT_EQ(call_program("update_scene_synopsis", {{"scene_id", "nope"}, {"synopsis", "x"}})["message"], "Scene not found");
    // The chapter of the author's scene is the current chapter of a scene the model did not place.
    Json scene = call_program("create_scene", {{"chapter_name", "%"}}, std::nullopt, std::string("s3"));
    EXPECT_EQ(value("SELECT chapter_id FROM scenes WHERE id = '" + scene["entity_id"].get<std::string>() + "'"), "c2");
}

}  // namespace
}  // namespace pagora::testing

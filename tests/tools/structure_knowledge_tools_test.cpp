/*
 * Runs the book, scene, link, knowledge and relationship tools against a small seeded database,
 * then compares the reply text and the rows left behind. Each test calls seed() first, since the
 * cases name its ids and counts directly. Most cases sit in tables that run top to bottom on one
 * database, so a case can depend on the rows an earlier one wrote or removed. The last test sends
 * a selection of the same requests through call_program and reads the replies as JSON.
 */
#include "tools/write_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

using Json = json::Json;

// Adds the shared rows and a one-line view of a scene's links to the fixture. The tests spell out
// expected sort orders and totals, so a new seed row can change results in several of them.
class StructureKnowledgeTools : public WriteToolsTest {
protected:
    // Parents are inserted before children because foreign keys are enforced here, as the
    // "missing" chapter case below shows. Several values are there for one edge: 'The Garden' and
    // 'Garden Gate' share a word across two books, s1 starts with a stale synopsis, s2 holds
    // character_ids that don't parse, and Tom has an alias. Book b1 opens with a front matter page
    // at sort order 0, so 'Arrival' is its chapter 1.
    void seed() {
        exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0), ('b2', 'Shore', 1);"
             "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
             " ('fm', 'b1', 'Book Pages', 0, 'front_matter'), ('c1', 'b1', 'Arrival', 1, 'regular'),"
             " ('c2', 'b1', 'The Garden', 2, 'regular'), ('c3', 'b2', 'Coast', 1, 'regular'),"
             " ('c4', 'b2', 'Garden Gate', 0, 'regular');"
             "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis, character_ids, synopsis_stale)"
             " VALUES ('s1', 'c1', 0, 'manuscripts/s1.md', 'Dock.', '[\"mara\"]', 1),"
             " ('s2', 'c1', 1, 'manuscripts/s2.md', '', 'not json', 0),"
             " ('s3', 'c2', 0, 'manuscripts/s3.md', '', '[]', 0);"
             "INSERT INTO characters (id, name, aliases) VALUES ('mara', 'Mara', '[]'), ('tom', 'Tom', '[\"Tommy\"]');"
             "INSERT INTO locations (id, name) VALUES ('port', 'Port');"
             "INSERT INTO items (id, name) VALUES ('key', 'Key');"
             "INSERT INTO timelines (id, name) VALUES ('main', 'Main');"
             "INSERT INTO events (id, timeline_id, name) VALUES ('fire', 'main', 'The Fire')");
    }

    // Joins the links as characters|items|POV|location|event|stale. The nullable columns go
    // through COALESCE because in SQL a NULL operand makes the whole concatenation NULL, which
    // would hide the other fields. An untouched s1 reads ["mara"]|[]|-|-|-|1.
    std::string scene_links(const std::string& id) {
        return value("SELECT character_ids || '|' || item_ids || '|' || COALESCE(pov_character_id, '-') || '|' || "
                     "COALESCE(location_id, '-') || '|' || COALESCE(event_id, '-') || '|' || synopsis_stale "
                     "FROM scenes WHERE id = '" + id + "'");
    }
};

// An empty title is refused as if it were absent. A title is no key, though: the seed already has
// a book called 'Tides' and a second one is accepted.
TEST_F(StructureKnowledgeTools, CreateBookAddsItsPagesAndFirstChapter) {
    seed();
    EXPECT_EQ(run("create_book", {{"title", ""}}).message, "Missing required field: title");
    tools::ToolResult made = run("create_book", {{"title", "Tides"}});
    EXPECT_TRUE(made.success);
    EXPECT_EQ(made.message, "Created book 'Tides'");
    EXPECT_EQ(made.entity_type, std::optional<std::string>("book"));
    // The seeded books hold sort orders 0 and 1, so the new one goes to the end at 2.
    EXPECT_EQ(value("SELECT sort_order FROM books WHERE id = '" + *made.entity_id + "'"), "2");
    // group_concat joins rows in the order it receives them, so the sorting is done in the inner
    // query.
    EXPECT_EQ(value("SELECT group_concat(name || ':' || chapter_type, ',') FROM (SELECT * FROM chapters WHERE book_id = '" +
                    *made.entity_id + "' ORDER BY sort_order)"),
              "Book Pages:front_matter,Chapter 1:regular");
    // This total covers both new chapters together and doesn't check how the scenes are split
    // between them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes JOIN chapters ON chapters.id = scenes.chapter_id WHERE book_id = '" +
                    *made.entity_id + "'"),
              2);
}

// The chapter is looked for in a fixed order: chapter_id, then chapter_name, then the current
// chapter from the context. A name that matches nothing falls through to the current chapter,
// while an unknown chapter_id does not and ends in a database error.
TEST_F(StructureKnowledgeTools, CreateSceneFindsItsChapter) {
    seed();
    struct Case {
        JsonValue arguments;
        std::optional<std::string> current;
        std::string chapter;  // where the scene went, or the failure message
    };
    // The first case gives an id and a name that disagree, and the id wins. "garden" fits c4 at
    // sort order 0 and c2 at 2, hence c4. Read as a wildcard, "%" would match every chapter and
    // pick one at sort order 0; landing in c2 shows that it matched none and the current chapter
    // was used. "_" has no current chapter to fall back on, so it fails.
    const Case cases[] = {
        {{{"chapter_id", "c2"}, {"chapter_name", "Arrival"}}, std::nullopt, "c2"},
        {{{"chapter_name", "ARRIVAL"}}, std::nullopt, "c1"},
        // Containment across books: the lowest sort order wins.
        {{{"chapter_name", "garden"}}, std::nullopt, "c4"},
        // Wildcards match only themselves.
        {{{"chapter_name", "%"}}, std::string("c2"), "c2"},
        {{{"chapter_name", "_"}}, std::nullopt,
         "Could not determine which chapter to add the scene to. Specify a chapter_name or ensure a chapter is selected."},
        {{{"chapter_name", "Nowhere"}}, std::string("c1"), "c1"},
        {JsonValue::object(), std::nullopt,
         "Could not determine which chapter to add the scene to. Specify a chapter_name or ensure a chapter is selected."},
        {{{"chapter_id", "missing"}}, std::nullopt, "Database error: FOREIGN KEY constraint failed"},
    };
    for (const auto& [arguments, current, chapter] : cases) {
        tools::ToolResult result = run("create_scene", arguments, tools::ToolContext{std::nullopt, current, std::nullopt});
        // One expected string serves both outcomes. A case that fails unexpectedly compares its
        // message with a chapter id, and one that succeeds unexpectedly compares its row with a
        // message, so either mix-up is reported.
        if (!result.success) {
            EXPECT_EQ(result.message, chapter) << arguments.dump();
            continue;
        }
        // The manuscript path is built from the id of the new scene, so it can only be checked
        // after the call has returned that id.
        EXPECT_EQ(value("SELECT chapter_id || '|' || manuscript_path FROM scenes WHERE id = '" + *result.entity_id + "'"),
                  chapter + "|manuscripts/" + *result.entity_id + ".md")
            << arguments.dump();
    }
    // Three seeded scenes plus the five cases that succeed make 8, so the three failing calls left
    // no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes"), 8);

    tools::ToolResult titled = run("create_scene", {{"chapter_id", "c1"}, {"title", "Ambush"}});
    EXPECT_EQ(titled.message, "Created scene 'Ambush'");
    EXPECT_EQ(titled.entity_name, std::optional<std::string>("Ambush"));
    // Chapter c1 began with scenes at 0 and 1, and the "ARRIVAL" and "Nowhere" cases added 2 and
    // 3, which puts this one at 4. Changing the table above changes this number.
    EXPECT_EQ(value("SELECT sort_order FROM scenes WHERE id = '" + *titled.entity_id + "'"), "4");
    // Without a title the message carries no name and entity_name stays empty, not an empty
    // string.
    tools::ToolResult plain = run("create_scene", {{"chapter_id", "c1"}});
    EXPECT_EQ(plain.message, "Created scene");
    EXPECT_FALSE(plain.entity_name);
}

// A scene can be addressed directly by id, or by its position in a named chapter. The two ways
// differ for deleted scenes: counting skips them, an id still reaches them.
TEST_F(StructureKnowledgeTools, UpdateSceneSynopsisByIdOrByNumber) {
    seed();
    // With s3 marked deleted and s5 added after it, 'The Garden' has one countable scene, and
    // scene 1 there is s5 although its sort order is 1.
    exec("UPDATE scenes SET deleted_at = 'gone' WHERE id = 's3';"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES ('s5', 'c2', 1, 'manuscripts/s5.md')");
    struct Case {
        JsonValue arguments;
        std::string message;
        // Left empty for the failing cases, which skips the check of the returned id.
        std::string scene;
    };
    // Chapter "2" means 'The Garden' because the front matter page isn't counted, and "chapter
    // one" likewise means 'Arrival'. A chapter name without a scene number is not enough to find a
    // scene. An unknown chapter and a number out of range each get their own message, the latter
    // with the count of scenes left.
    const Case cases[] = {
        {{{"scene_id", "nope"}, {"synopsis", "x"}}, "Scene not found", ""},
        {{{"chapter_name", "Arrival"}, {"synopsis", "x"}}, "Provide either scene_id, or chapter_name + scene_number", ""},
        {{{"scene_id", "s1"}}, "Missing required field: synopsis", ""},
        {{{"chapter_name", "Nowhere"}, {"scene_number", 1}, {"synopsis", "x"}}, "Chapter 'Nowhere' not found", ""},
        {{{"chapter_name", "2"}, {"scene_number", 2}, {"synopsis", "x"}}, "Scene 2 not found in 'The Garden' (has 1 scenes)", ""},
        {{{"chapter_name", "chapter one"}, {"scene_number", 1}, {"synopsis", "At the dock."}}, "Updated scene synopsis", "s1"},
        {{{"chapter_name", "The Garden"}, {"scene_number", 1}, {"synopsis", "Roses."}}, "Updated scene synopsis", "s5"},
        {{{"scene_id", "s3"}, {"synopsis", "Deleted but kept."}}, "Updated scene synopsis", "s3"},
    };
    for (const auto& [arguments, message, scene] : cases) {
        tools::ToolResult result = run("update_scene_synopsis", arguments, tools::ToolContext{std::string("b1"), {}, {}});
        EXPECT_EQ(result.message, message) << arguments.dump();
        if (!scene.empty()) EXPECT_EQ(result.entity_id, std::optional<std::string>(scene));
    }
    // s1 was seeded as stale with 1; writing a synopsis resets the mark to 0.
    EXPECT_EQ(value("SELECT synopsis || '|' || synopsis_stale FROM scenes WHERE id = 's1'"), "At the dock.|0");
    EXPECT_EQ(value("SELECT synopsis FROM scenes WHERE id = 's5'"), "Roses.");
    EXPECT_EQ(value("SELECT synopsis FROM scenes WHERE id = 's3'"), "Deleted but kept.");
}

// Linking is partial: names that resolve are linked, the rest are dropped without an error, and
// the call fails only if nothing is left to link.
TEST_F(StructureKnowledgeTools, LinkEntitiesToScene) {
    seed();
    tools::ToolContext in_book{std::string("b1"), {}, {}};
    // Nothing here resolves, for different reasons: unknown names, a number in the character list,
    // and items given as a bare string. 'Key' does exist, but the value has to be a list.
    const JsonValue nothing = {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"characters", {"Ghost", 7}},
                               {"items", "Key"}, {"location", "Atlantis"}, {"event", "Dawn"}};
    EXPECT_EQ(run("link_entities_to_scene", nothing, in_book).message,
              "No valid entities to link. Provide at least one of: characters, items, location, pov_character, event.");
    // The failed call must leave the row as seeded, including the stale mark at 1.
    EXPECT_EQ(scene_links("s1"), "[\"mara\"]|[]|-|-|-|1");

    // Names resolve by id ("mara"), by alias ("Tommy") and without regard to case ("the fire").
    // Mara is linked already, so she appears in the reply but is not stored twice, and "Ghost" is
    // missing from both.
    tools::ToolResult linked = run("link_entities_to_scene",
                                   {{"chapter_name", "1"}, {"scene_number", 1}, {"characters", {"mara", "Ghost", "Tommy"}},
                                    {"items", {"key"}}, {"location", "port"}, {"pov_character", "Tom"}, {"event", "the fire"}},
                                   in_book);
    // The reply echoes the words of the request, so it says 'Tommy' where the row gets the id tom.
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
    // No characters were passed, yet mara is in the list: the POV character is also added to the
    // scene's characters.
    EXPECT_EQ(scene_links("s2"), "[\"mara\"]|[]|mara|-|-|0");
    // The first message names both required fields even though only scene_number is absent. The
    // other two give a valid location, so they fail on the scene or chapter alone.
    const std::pair<JsonValue, std::string> failures[] = {
        {{{"chapter_name", "Arrival"}}, "Missing required fields: chapter_name, scene_number"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 3}, {"location", "Port"}}, "Scene 3 not found in 'Arrival' (has 2 scenes)"},
        {{{"chapter_name", "Moon"}, {"scene_number", 1}, {"location", "Port"}}, "Chapter 'Moon' not found"},
    };
    for (const auto& [arguments, message] : failures) EXPECT_EQ(run("link_entities_to_scene", arguments, in_book).message, message);
}

// Names are matched loosely here, but entity_type is not: "Character" is refused while "port" and
// "the fire" are found.
TEST_F(StructureKnowledgeTools, KnowledgeEntriesAndRelationshipDeletes) {
    seed();
    // The two rows join the same pair in opposite directions, so a lookup that respected direction
    // would miss one of them and never report the ambiguity.
    exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, created_at) VALUES"
         " ('friends', 'mara', 'tom', 'friend', '2020-01-01T00:00:00.000Z'),"
         " ('rivals', 'tom', 'mara', 'rival', '2020-01-02T00:00:00.000Z')");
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
    // Only the last case is valid, so the table read below holds one entry, stored with ids and
    // not with the names as typed.
    for (const auto& [arguments, message] : knowledge) EXPECT_EQ(run("add_knowledge_entry", arguments).message, message);
    EXPECT_EQ(value("SELECT entity_type || '|' || entity_id || '|' || event_id || '|' || content FROM knowledge_entries"),
              "location|port|fire|It burns.");

    // The order matters. While both rows exist, leaving out the type is ambiguous. The fifth case
    // then deletes the rival row, stored as tom to mara, although it names Mara first and Tom by
    // alias. The sixth repeats that request with the names swapped and finds nothing.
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
    // Deleting one type leaves the pair's other relationship in place.
    EXPECT_EQ(value("SELECT group_concat(id) FROM relationships"), "friends");
}

TEST_F(StructureKnowledgeTools, ToolsAnswerThroughTheProgram) {
    seed();
    exec("INSERT INTO relationships (id, character_a_id, character_b_id, type, created_at) VALUES"
         " ('friends', 'mara', 'tom', 'friend', '2020-01-01T00:00:00.000Z'),"
         " ('rivals', 'tom', 'mara', 'rival', '2020-01-02T00:00:00.000Z')");
    // No separators are needed, since this text is only compared with itself after the call.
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
    // The type is needed because the pair has two relationships at this point.
    Json deleted = call_program("delete_relationship", {{"character_a", "Mara"}, {"character_b", "Tom"}, {"type", "rival"}});
    EXPECT_EQ(deleted["success"], true);
    EXPECT_EQ(value("SELECT group_concat(type) FROM relationships"), "friend");
    Json book = call_program("create_book", {{"title", "Third"}});
    EXPECT_EQ(book["message"], "Created book 'Third'");
    EXPECT_EQ(value("SELECT group_concat(name, ',') FROM (SELECT name FROM chapters WHERE book_id = '" +
                    book["entity_id"].get<std::string>() + "' ORDER BY sort_order)"),
              "Book Pages,Chapter 1");
    EXPECT_EQ(call_program("update_scene_synopsis", {{"scene_id", "nope"}, {"synopsis", "x"}})["message"], "Scene not found");
    // The chapter of the author's scene is the current chapter of a scene the model did not place.
    Json scene = call_program("create_scene", {{"chapter_name", "%"}}, std::nullopt, std::string("s3"));
    // Scene s3 belongs to c2, and "%" names no chapter, so the new scene lands in c2.
    EXPECT_EQ(value("SELECT chapter_id FROM scenes WHERE id = '" + scene["entity_id"].get<std::string>() + "'"), "c2");
}

}  // namespace
}  // namespace pagora::testing

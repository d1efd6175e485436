/*
 * Checks how books and scenes are created and how a synopsis is updated, with most of the weight
 * on how the target is found: by id, by name, by number or from the current chapter. Tables of
 * cases run in order against one seeded database, so later counts and sort orders include the
 * scenes that earlier cases added.
 */
#include "tools/write_tools_fixture.h"
#include "tools/structure_knowledge_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::testing {
namespace {

TEST_F(StructureKnowledgeTools, CreateBookAddsItsPagesAndFirstChapter) {
    seed();
    // An empty title is treated as if none had been given.
    EXPECT_EQ(run("create_book", {{"title", ""}}).message, "Missing required field: title");
    // The seed already has a book called Tides, so this also shows that titles may repeat.
    tools::ToolResult made = run("create_book", {{"title", "Tides"}});
    EXPECT_TRUE(made.success);
    EXPECT_EQ(made.message, "Created book 'Tides'");
    EXPECT_EQ(made.entity_type, std::optional<std::string>("book"));
    // The seeded books hold 0 and 1, so the new one goes last with 2.
    EXPECT_EQ(value("SELECT sort_order FROM books WHERE id = '" + *made.entity_id + "'"), "2");
    EXPECT_EQ(value("SELECT group_concat(name || ':' || chapter_type, ',') FROM (SELECT * FROM chapters WHERE book_id = '" +
                    *made.entity_id + "' ORDER BY sort_order)"),
              "Book Pages:front_matter,Chapter 1:regular");
    // Two scenes in total, spread over the new book's two chapters.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes JOIN chapters ON chapters.id = scenes.chapter_id WHERE book_id = '" +
                    *made.entity_id + "'"),
              2);
}

TEST_F(StructureKnowledgeTools, CreateSceneFindsItsChapter) {
    seed();
    struct Case {
        JsonValue arguments;
        std::optional<std::string> current;
        std::string chapter;  // where the scene went, or the failure message
    };
    // A chapter_id beats a chapter_name that says otherwise. A name that matches nothing falls
    // back to the current chapter if there is one. An unknown chapter_id does not fall back and
    // fails on the foreign key.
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
        // No book is selected in this context, so names are searched in both books and "garden"
        // can find Garden Gate in b2.
        tools::ToolResult result = run("create_scene", arguments, tools::ToolContext{std::nullopt, current, std::nullopt});
        // In a failing case the chapter field holds the expected message, so the row checks below
        // are skipped.
        if (!result.success) {
            EXPECT_EQ(result.message, chapter) << arguments.dump();
            continue;
        }
        // The manuscript path is built from the new scene's own id.
        EXPECT_EQ(value("SELECT chapter_id || '|' || manuscript_path FROM scenes WHERE id = '" + *result.entity_id + "'"),
                  chapter + "|manuscripts/" + *result.entity_id + ".md")
            << arguments.dump();
    }
    // Three seeded scenes plus the five cases that succeed; the three failures leave no row
    // behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes"), 8);

    tools::ToolResult titled = run("create_scene", {{"chapter_id", "c1"}, {"title", "Ambush"}});
    EXPECT_EQ(titled.message, "Created scene 'Ambush'");
    EXPECT_EQ(titled.entity_name, std::optional<std::string>("Ambush"));
    // Chapter c1 started with scenes at 0 and 1, and the ARRIVAL and Nowhere cases added 2 and 3,
    // so the next is 4.
    EXPECT_EQ(value("SELECT sort_order FROM scenes WHERE id = '" + *titled.entity_id + "'"), "4");
    tools::ToolResult plain = run("create_scene", {{"chapter_id", "c1"}});
    EXPECT_EQ(plain.message, "Created scene");
    // Without a title the name stays unset instead of becoming an empty string.
    EXPECT_FALSE(plain.entity_name);
}

TEST_F(StructureKnowledgeTools, UpdateSceneSynopsisByIdOrByNumber) {
    seed();
    // With s3 deleted, s5 becomes scene 1 of The Garden even though its sort_order is 1. Scene
    // numbers count live scenes and are not read from the column.
    exec("UPDATE scenes SET deleted_at = 'gone' WHERE id = 's3';"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES ('s5', 'c2', 1, 'manuscripts/s5.md')");
    struct Case {
        JsonValue arguments;
        std::string message;
        std::string scene;
    };
    // A number reaches live scenes only, so The Garden's scene 1 is s5 and there is no scene 2. An
    // id also reaches a deleted scene, as the s3 case shows. Chapters may be given as "2" or even
    // as "chapter one".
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
        // An empty scene marks a case that should fail and has no id to compare.
        if (!scene.empty()) EXPECT_EQ(result.entity_id, std::optional<std::string>(scene));
    }
    // The seed marked this synopsis as stale; writing a new one clears the mark.
    EXPECT_EQ(value("SELECT synopsis || '|' || synopsis_stale FROM scenes WHERE id = 's1'"), "At the dock.|0");
    EXPECT_EQ(value("SELECT synopsis FROM scenes WHERE id = 's5'"), "Roses.");
    EXPECT_EQ(value("SELECT synopsis FROM scenes WHERE id = 's3'"), "Deleted but kept.");
}

}  // namespace
}  // namespace pagora::testing

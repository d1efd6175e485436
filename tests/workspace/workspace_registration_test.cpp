/*
 * Checks the workspace commands as a caller sees them, by name with JSON arguments and a JSON
 * answer. The fixture joins a manuscript project to a command registry, and each test sends calls,
 * then compares the answer and often the database rows behind it. Refusals come in two shapes: a
 * rule that says no gives an object with a type and a message, while a missing or null required
 * argument gives plain text. A refused call must leave the stored rows as they were.
 */
#include "json/record.h"
#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

using pagora::testing::Answer;

class WorkspaceCommandTable : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    void SetUp() override {
        ManuscriptTest::SetUp();
        // The project id and the registrations are put in place after the base set-up, so a call
        // made in a test body finds both an open project and the commands.
        project_for_calls = project_id;
        register_workspace_commands(registry);
    }
};

TEST_F(WorkspaceCommandTable, EveryCommandIsRegistered) {
    // The list is kept by hand, so a new command is covered only once its name is added here. The
    // check does not stop at the first gap, and each missing name is printed.
    for (const char* name : {"get_workspace_data", "add_book", "insert_book_at", "update_book", "delete_book",
                             "duplicate_book", "reorder_books", "add_chapter", "insert_chapter_at", "update_chapter",
                             "delete_chapter", "duplicate_chapter", "reorder_chapters", "add_scene", "insert_scene_at",
                             "update_scene", "update_scene_status", "set_synopsis_stale", "delete_scene",
                             "duplicate_scene", "reorder_scenes", "move_scene"}) {
        EXPECT_NE(registry.find(name), nullptr) << name;
    }
}

TEST_F(WorkspaceCommandTable, AnswersRecordsAndRefusalsAsJson) {
    Answer added = call("add_book", {{"name", "Part Two"}});
    // Stops here on failure, because the lines below index into the answer and convert its fields
    // to strings.
    ASSERT_TRUE(added.ok) << added.value.dump();
    EXPECT_EQ(added.value["chapters"][1]["name"], "Chapter 1");
    std::string scene = added.value["scenes"][1]["id"];
    std::string chapter = added.value["chapters"][1]["id"];
    EXPECT_TRUE(file_exists(added.value["scenes"][1]["manuscript_path"]));

    // A new book's regular chapter holds exactly one scene, so this delete would empty it.
    // Reconciliation is under no such limit and does soft-delete a chapter's last scene when the
    // file is gone.
    Answer refused = call("delete_scene", {{"id", scene}, {"chapterId", chapter}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(json::dump(refused.value),
              R"({"type":"invalid","message":"Invalid project: Cannot delete the last scene in a chapter"})");

    Answer other = call("get_workspace_data", {{"projectId", "not-a-uuid"}});
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.value["type"], "invalid");
}

TEST_F(WorkspaceCommandTable, OptionalLinksMayBeNullOrLeftOutAndMissingTextChangesNothing) {
    Answer added = call("add_book", {{"name", "B"}});
    std::string scene = added.value["scenes"][1]["id"];
    std::string book = added.value["book"]["id"];
    db->exec("INSERT INTO characters (id, name) VALUES ('ann', 'Ann')");
    json::Json fields = {{"id", scene}, {"synopsis", "s"}, {"outlineNotes", ""}, {"povCharacterId", "ann"},
                         {"eventPosition", "during"}, {"sceneType", "none"}, {"characterIds", "[]"},
                         {"itemIds", "[]"}, {"tags", "[]"}};
    ASSERT_TRUE(call("update_scene", fields).ok);
    EXPECT_EQ(value("SELECT pov_character_id FROM scenes WHERE id = '" + scene + "'"), "ann");
    fields["povCharacterId"] = nullptr;
    ASSERT_TRUE(call("update_scene", fields).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE pov_character_id IS NULL AND id = '" + scene + "'"), 1);
    // The link is set again before the key is dropped. Without this the column would still be null
    // from the previous step, and leaving the key out would prove nothing.
    fields["povCharacterId"] = "ann";
    ASSERT_TRUE(call("update_scene", fields).ok);
    fields.erase("povCharacterId");
    ASSERT_TRUE(call("update_scene", fields).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE pov_character_id IS NULL AND id = '" + scene + "'"), 1);

    json::Json book_fields = {{"id", book}, {"name", "New"}, {"status", "draft"}, {"synopsis", ""}, {"concept", ""}};
    // The first call lacks the blurb key and the second sends it as null. Unlike the optional link
    // above, both are refused, and the new name sent with them must not be stored.
    Answer absent = call("update_book", book_fields);
    book_fields["blurb"] = nullptr;
    Answer null_blurb = call("update_book", book_fields);
    for (const Answer& refused : {absent, null_blurb}) {
        EXPECT_FALSE(refused.ok);
        // The dispatcher's argument error is a plain text naming the key.
        ASSERT_TRUE(refused.value.is_string()) << refused.value.dump();
        EXPECT_NE(refused.value.get<std::string>().find("blurb"), std::string::npos);
    }
    EXPECT_EQ(value("SELECT name FROM books"), "B");
}

TEST_F(WorkspaceCommandTable, DeleteChapterWithAnotherUnlockedBooksIdDeletesNothing) {
    Answer locked = call("add_book", {{"name", "Locked"}});
    std::string locked_book = locked.value["book"]["id"];
    std::string locked_chapter = locked.value["chapters"][1]["id"];
    // The book gets its final status through the ordinary command, after its chapter ids have been
    // noted for the delete below.
    ASSERT_TRUE(call("update_book", {{"id", locked_book}, {"name", "Locked"}, {"status", "final"}, {"synopsis", ""},
                                     {"concept", ""}, {"blurb", ""}})
                    .ok);
    Answer other = call("add_book", {{"name", "Other"}});
    std::string other_book = other.value["book"]["id"];
    ASSERT_TRUE(call("add_chapter", {{"bookId", other_book}, {"name", "Two"}}).ok);

    // The chapter belongs to the final book while the book id names the other one, so the pair
    // does not match. Checking the status of the named book alone would let this through.
    Answer refused = call("delete_chapter", {{"id", locked_chapter}, {"bookId", other_book}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value["type"], "invalid");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE id = '" + locked_chapter + "'"), 1);
    // Each new book brings front matter and one chapter, and the second book gained one more: 2 +
    // 3 = 5. The total shows that no chapter of the named book was removed instead.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 5);
}

}  // namespace
}  // namespace pagora::workspace::testing

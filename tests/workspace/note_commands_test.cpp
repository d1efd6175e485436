/*
 * Sends the note and manuscript commands as JSON through a registry and checks both the answers
 * and the rows they leave in the database. A test adds data with commands, then often uses direct
 * SQL to force positions, dates or deletion marks that the commands would not give on demand, and
 * lists again to see the effect. Expected failures go through call, which hands back the refusal
 * for inspection, while the other requests go through ok. The registry has to be filled before the
 * first request.
 */
#include "json/record.h"
#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/workspace_commands.h"

namespace pagora::workspace::testing {
namespace {

using pagora::testing::Answer;

/// The note commands run through their registered rows, as a transport calls them.
class NoteCommands : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    // The base SetUp comes first because project_id, db and root are used right after it.
    void SetUp() override {
        ManuscriptTest::SetUp();
        project_for_calls = project_id;
        register_workspace_commands(registry);
        book = add_book(*db, root, "Saga");
    }
    /// The titles of get_all_book_notes, in its order.
    std::string book_note_titles() {
        // Each title is followed by one space, the last one too, so an empty title still shows:
        // "first", "second" and "" give "first second" and two spaces.
        std::string out;
        for (const auto& note : ok("get_all_book_notes", json::Json::object())) {
            out += note["title"].get<std::string>() + " ";
        }
        return out;
    }
    // Arguments use camelCase keys while the stored note answers in snake_case, as the dump
    // comparison below shows. The length 4 is that of "word".
    json::Json reader_note(const std::string& scene, const std::string& type, const std::string& color, int offset) {
        return {{"sceneId", scene},     {"noteType", type},       {"color", color}, {"content", "c"},
                {"anchorText", "word"}, {"anchorOffset", offset}, {"anchorLength", 4}};
    }
    BookWithContents book;
};

TEST_F(NoteCommands, BookNotesListPinnedFirstThenByPositionNewestFirst) {
    EXPECT_EQ(ok("get_all_book_notes", json::Json::object()), json::Json::array());
    json::Json first = ok("add_book_note", {{"title", "first"}});
    // Positions start at 0 in an empty table, and the next note gets 1.
    EXPECT_EQ(first["sort_order"], 0);
    EXPECT_EQ(first["content"], "");
    EXPECT_EQ(first["pinned"], false);
    EXPECT_EQ(first["created_at"], first["updated_at"]);
    // 24 characters is the length of a UTC time with milliseconds, such as
    // 2030-01-01T00:00:00.000Z.
    EXPECT_EQ(first["created_at"].get<std::string>().size(), 24u);
    // rfind from position 0 is a prefix test: id has to be the first key of the dumped text, so
    // key order is part of the answer.
    EXPECT_EQ(json::dump(first).rfind("{\"id\":", 0), 0u);
    json::Json second = ok("add_book_note", {{"title", "second"}});
    json::Json untitled = ok("add_book_note", {{"title", ""}});
    EXPECT_EQ(second["sort_order"], 1);
    EXPECT_EQ(untitled["title"], "");
    EXPECT_EQ(book_note_titles(), "first second  ");

    // The note pinned here has the highest position, 2, so only the pin can bring it to the front.
    ok("update_book_note", {{"id", untitled["id"]}, {"title", "pinned"}, {"content", "body"}, {"tags", "a, b"},
                            {"pinned", true}});
    EXPECT_EQ(book_note_titles(), "pinned first second ");
    // Equal positions: the newer note first.
    db->exec("UPDATE book_notes SET sort_order = 5, created_at = '2030-01-01T00:00:00.000Z' WHERE title = 'first'");
    // With both notes at 5, created_at decides. The date 2030 set on "first" keeps the result from
    // depending on two inserts that may share a millisecond.
    db->exec("UPDATE book_notes SET sort_order = 5 WHERE title = 'second'");
    EXPECT_EQ(book_note_titles(), "pinned first second ");

    // A note's index in the list becomes its position: second gets 0 and first gets 1. The pinned
    // note is not listed and keeps its 2.
    ok("reorder_book_notes", {{"noteIds", {second["id"], first["id"]}}});
    EXPECT_EQ(value("SELECT group_concat(title || '=' || sort_order, ' ') FROM (SELECT * FROM book_notes ORDER BY title)"),
              "first=1 pinned=2 second=0");
    // An empty list and ids that match no note are accepted without an error and change nothing.
    ok("reorder_book_notes", {{"noteIds", json::Json::array()}});
    ok("delete_book_note", {{"id", first["id"]}});
    ok("delete_book_note", {{"id", "no-such-note"}});
    ok("update_book_note", {{"id", "no-such-note"}, {"title", "x"}, {"content", ""}, {"tags", ""}, {"pinned", false}});
    EXPECT_EQ(book_note_titles(), "pinned second ");
}

TEST_F(NoteCommands, ReaderNotesFollowTheBookOrderAndTheTablesRules) {
    std::string chapter_one = book.chapters[1].id;
    std::string late_scene = book.scenes[1].id;
    // The scene created later gets the lower position, 1 against 5, so a listing in order of
    // creation would fail below.
    std::string early_scene = add_scene(*db, root, chapter_one).id;
    db->exec("UPDATE scenes SET sort_order = 5 WHERE id = '" + late_scene + "'");
    db->exec("UPDATE scenes SET sort_order = 1 WHERE id = '" + early_scene + "'");
    std::string chapter_two_scene = add_chapter(*db, root, book.book.id, "Two").scene.id;

    // The notes are added out of order on purpose. For the book they come back as early (offset
    // 50), the two at 3, late_b (9) and in_two (0): chapter and scene order outrank the offset,
    // which sorts only within one scene.
    json::Json in_two = ok("add_reader_note", reader_note(chapter_two_scene, "todo", "blue", 0));
    json::Json late_b = ok("add_reader_note", reader_note(late_scene, "prose", "red", 9));
    json::Json late_a = ok("add_reader_note", reader_note(late_scene, "general", "yellow", 3));
    json::Json early = ok("add_reader_note", reader_note(early_scene, "structural", "purple", 50));
    ok("add_reader_note", reader_note(late_scene, "continuity", "green", 3));
    EXPECT_EQ(json::dump(late_a),
              "{\"id\":" + json::dump(late_a["id"]) + ",\"scene_id\":\"" + late_scene +
                  "\",\"note_type\":\"general\",\"color\":\"yellow\",\"content\":\"c\",\"anchor_text\":\"word\","
                  "\"anchor_offset\":3,\"anchor_length\":4}");

    EXPECT_EQ(ok("get_notes_for_scene", {{"sceneId", late_scene}}).size(), 3u);
    // Offsets 3, 3 and 9 put late_b last. The order of the two equal ones is not asserted.
    EXPECT_EQ(ok("get_notes_for_scene", {{"sceneId", late_scene}})[2]["id"], late_b["id"]);
    EXPECT_EQ(ok("get_notes_for_scene", {{"sceneId", "no-such-scene"}}), json::Json::array());

    db->exec("UPDATE scenes SET deleted_at = '2024-01-01T00:00:00.000Z' WHERE id = '" + early_scene + "'");
    json::Json for_book = ok("get_notes_for_book", {{"bookId", book.book.id}});
    ASSERT_EQ(for_book.size(), 5u);
    EXPECT_EQ(for_book[0]["id"], early["id"]);  // soft-deleted scenes keep their notes
    EXPECT_EQ(for_book[3]["id"], late_b["id"]);
    EXPECT_EQ(for_book[4]["id"], in_two["id"]);

    // The table refuses unknown types and colours and scenes that do not exist.
    for (json::Json bad : {reader_note(late_scene, "idea", "yellow", 0), reader_note(late_scene, "general", "orange", 0)}) {
        Answer refused = call("add_reader_note", bad);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.value["message"].get<std::string>().find("CHECK constraint failed"), std::string::npos)
            << refused.value.dump();
    }
    Answer orphan = call("add_reader_note", reader_note("no-such-scene", "general", "yellow", 0));
    EXPECT_NE(orphan.value["message"].get<std::string>().find("FOREIGN KEY constraint failed"), std::string::npos);
    Answer bad_update =
        call("update_reader_note", {{"id", late_a["id"]}, {"content", "x"}, {"noteType", "general"}, {"color", "pink"}});
    EXPECT_FALSE(bad_update.ok);

    ok("update_reader_note", {{"id", late_a["id"]}, {"content", "new"}, {"noteType", "todo"}, {"color", "green"}});
    EXPECT_EQ(value("SELECT content || note_type || color FROM reader_notes WHERE id = '" +
                    late_a["id"].get<std::string>() + "'"),
              "newtodogreen");
    ok("delete_reader_note", {{"id", late_b["id"]}});
    db->exec("DELETE FROM scenes WHERE id = '" + chapter_two_scene + "'");
    // Five notes were added. One was deleted by command and in_two went with its scene's row,
    // which leaves 3; a soft deletion, as above, removes none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM reader_notes"), 3);
}

TEST_F(NoteCommands, ManuscriptCommandsAreRegisteredWithTheirKeys) {
    std::string path = book.scenes[1].manuscript_path;
    ok("write_manuscript", {{"manuscriptPath", path}, {"content", "<p>two words</p>"}});
    EXPECT_EQ(ok("read_manuscript", {{"manuscriptPath", path}}), "<p>two words</p>");
    // The upper-case query finds the lower-case word, and a query of blanks finds nothing instead
    // of everything.
    EXPECT_EQ(ok("search_manuscripts", {{"query", "WORDS"}}).size(), 1u);
    EXPECT_EQ(ok("search_manuscripts", {{"query", "  "}}), json::Json::array());
    // A null chapterId is accepted. Rows and files agree at this point, so all three lists are
    // empty.
    EXPECT_EQ(ok("reconcile_scenes", {{"chapterId", nullptr}}),
              json::Json({{"restored", json::Json::array()}, {"soft_deleted", json::Json::array()},
                          {"recovered", json::Json::array()}}));
    // A book without a cover answers an empty path, and deleting the cover it does not have is no
    // error.
    EXPECT_EQ(ok("get_book_cover_path", {{"bookId", book.book.id}}), "");
    ok("delete_book_cover", {{"bookId", book.book.id}});
    ok("delete_manuscript", {{"manuscriptPath", path}});
    EXPECT_FALSE(file_exists(path));
    Answer missing = call("upload_book_cover", {{"bookId", book.book.id}});
    EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace pagora::workspace::testing

/*
 * Checks that a book at status final refuses changes to its chapters and scenes, and that a batch
 * of proposals keeps files and rows in step. The fixture builds one locked and one open book, and
 * the tests reach the tools through the registered commands or by calling execute_batch directly.
 * Most checks take a snapshot with structure, run the tools and compare again. A refusal is an
 * ordinary result, so the rest of a batch goes on, whereas an exception undoes the whole batch.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "tools/outline_preview.h"
#include "tools/proposal_commands.h"
#include "tools/write_tool_executor.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"
#include "workspace/scene_files.h"

using pagora::db::open_project_database;
using pagora::providers::ProviderToolCall;

namespace pagora::workspace::testing {
namespace {

namespace fs = std::filesystem;
using json::Json;

// Compared word for word, so that a failure for another reason, such as a chapter that was not
// found, does not pass as a lock.
const std::string kLocked = "Book is locked (status: final). Change the status to edit.";

/// "Done", at status final: "Arrival" with two scenes. "Draft", open: "Harbour" with one scene.
class LockedBook : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    // The base SetUp comes first because the steps below use its db and project_id. The status is
    // set to final only after the chapter and scenes of the book are in place.
    void SetUp() override {
        ManuscriptTest::SetUp();
        done = insert_book_row(*db, "Done").book.id;
        arrival = regular_chapter(done, "Arrival");
        insert_scene_row(*db, arrival);
        // Scenes are ordered by sort_order, so this is scene number 1 of the chapter.
        first_scene = value("SELECT id FROM scenes WHERE chapter_id = '" + arrival + "' ORDER BY sort_order LIMIT 1");
        draft = insert_book_row(*db, "Draft").book.id;
        harbour = regular_chapter(draft, "Harbour");
        db->exec("UPDATE books SET status = 'final' WHERE id = '" + done + "'");
        // Commands are called by name, so both groups must be registered before accept, ok or call
        // can reach them.
        tools::register_proposal_commands(registry);
        tools::register_outline_preview_commands(registry);
        project_for_calls = project_id;
    }

    // Relies on the new book already having a chapter of type 'regular', which it renames instead
    // of adding one, and returns the id of that chapter.
    std::string regular_chapter(const std::string& book, const std::string& name) {
        std::string id = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
        db->exec("UPDATE chapters SET name = '" + name + "' WHERE id = '" + id + "'");
        return id;
    }

    /// Every row of the books, chapters and scenes, and the manuscript files by name.
    std::string structure() {
        std::string out;
        // Characters are part of the snapshot too, so a test that lets one be created must delete
        // it before comparing.
        for (const char* table : {"books", "chapters", "scenes", "characters"}) {
            // Ordering by rowid gives the same text for the same rows, whatever order SQLite would
            // otherwise choose.
            SQLite::Statement rows(*db, std::string("SELECT * FROM ") + table + " ORDER BY rowid");
            out += std::string(table) + "\n";
            while (rows.executeStep()) {
                for (int column = 0; column < rows.getColumnCount(); ++column) {
                    // NULL is spelled out so that a change between NULL and an empty string shows
                    // in the comparison.
                    out += rows.getColumn(column).isNull() ? std::string("NULL") : rows.getColumn(column).getString();
                    out += '|';
                }
                out += '\n';
            }
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(root / "manuscripts")) files.push_back(entry.path().filename());
        // A directory is iterated in no fixed order, so the names are sorted. Only names are
        // recorded: a change inside a file does not show here and has to be read separately.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) out += file + "\n";
        return out;
    }

    Json accept(const std::string& tool, const Json& arguments, const std::optional<std::string>& book,
                const std::optional<std::string>& scene = std::nullopt) {
        // An absent book or scene is sent as JSON null. The command itself must succeed even when
        // the tool refuses, because the refusal is carried in the returned result.
        return ok("execute_tool_call", Json{{"toolName", tool},
                                            {"arguments", arguments},
                                            {"bookId", book ? Json(*book) : Json(nullptr)},
                                            {"sceneId", scene ? Json(*scene) : Json(nullptr)}});
    }

    // Ids filled by SetUp: arrival and first_scene belong to the locked book done, and harbour to
    // the open book draft.
    std::string done, arrival, first_scene, draft, harbour;
};

TEST_F(LockedBook, EveryToolThatChangesItsChaptersOrScenesRefusesBeforeWriting) {
    const Json add_epilogue = Json::array({{{"action", "add_chapter"}, {"chapter_name", "Epilogue"}}});
    // book and scene are the current ones sent along with the call, which need not be those that
    // the arguments point at; locked tells whether a refusal is expected.
    struct Case {
        const char* tool;
        Json arguments;
        std::optional<std::string> book;
        std::optional<std::string> scene;
        bool locked;
    };
    // The lock follows the book that would change, not the current one: with draft current,
    // book_name 'Done' is refused, and with done current, book_name 'Draft' goes through. Targets
    // are reached by book name, chapter name, scene id or the current scene alone.
    const Case cases[] = {
        {"create_chapter", {{"title", "Coda"}}, done, {}, true},
        {"create_chapter", {{"title", "Coda"}, {"book_name", "Done"}}, draft, {}, true},
        {"create_scene", {{"chapter_name", "Arrival"}}, draft, {}, true},
        {"create_scene", Json::object(), done, first_scene, true},
        {"update_scene_synopsis", {{"scene_id", first_scene}, {"synopsis", "Rain"}}, draft, {}, true},
        {"update_scene_synopsis", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"synopsis", "Rain"}}, done, {}, true},
        {"delete_scene", {{"chapter_name", "Arrival"}, {"scene_number", 2}}, done, {}, true},
        {"reorder_scene", {{"chapter_name", "Arrival"}, {"scene_number", 2}, {"target_position", 1}}, done, {}, true},
        // Moving a scene of an open book into a locked one.
        {"reorder_scene",
         {{"chapter_name", "Harbour"}, {"scene_number", 1}, {"target_position", 1}, {"target_chapter_name", "Arrival"}},
         draft, {}, true},
        {"link_entities_to_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"location", "Quay"}}, done, {}, true},
        {"manage_outline", {{"operations", add_epilogue}}, done, {}, true},
        {"manage_outline", {{"book_name", "Done"}, {"operations", add_epilogue}}, draft, {}, true},
        {"write_scene", {{"chapter_name", "Arrival"}, {"content", "Rain."}}, done, {}, true},
        // The open book is changed as ever, whatever the current book.
        {"create_chapter", {{"title", "Coda"}, {"book_name", "Draft"}}, done, {}, false},
        {"create_scene", {{"chapter_name", "Harbour"}}, done, {}, false},
        {"manage_outline", {{"book_name", "Draft"}, {"operations", add_epilogue}}, done, {}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.tool) + " " + test.arguments.dump());
        // Taken anew for each case, so a permitted change to the open book cannot disturb a later
        // comparison.
        std::string before = structure();
        Json result = accept(test.tool, test.arguments, test.book, test.scene);
        if (test.locked) {
            EXPECT_EQ(result["success"], false);
            EXPECT_EQ(result["message"], kLocked);
            // The whole snapshot is compared, so a stray row, a changed column or a new manuscript
            // file would fail the case.
            EXPECT_EQ(structure(), before);
        } else {
            EXPECT_EQ(result["success"], true) << result.dump();
        }
    }
}

TEST_F(LockedBook, BatchesAndAcceptedOutlinesAreRefusedToo) {
    std::string before = structure();
    Json results = ok("execute_batch",
                      Json{{"proposals", Json::array({
                                             {{"tool_name", "create_scene"}, {"arguments", {{"chapter_name", "Arrival"}}}},
                                             {{"tool_name", "create_character"}, {"arguments", {{"name", "Mara"}}}},
                                             {{"tool_name", "delete_scene"},
                                              {"arguments", {{"chapter_name", "Arrival"}, {"scene_number", 1}}}},
                                         })},
                           {"bookId", done},
                           {"sceneId", nullptr}});
    // Each proposal has its own result in the order sent; the size is asserted before the results
    // are indexed.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["message"], kLocked);
    // Creating a character touches no chapter or scene, so it goes through between two refusals,
    // and they do not undo it.
    EXPECT_EQ(results[1]["success"], true);
    EXPECT_EQ(results[2]["message"], kLocked);
    EXPECT_EQ(count("SELECT COUNT(*) FROM characters"), 1);
    // Removes the one permitted change so that the rest can be compared with the snapshot.
    db->exec("DELETE FROM characters");
    EXPECT_EQ(structure(), before);

    const Json operations = Json::array({{{"action", "add_chapter"}, {"chapter_name", "Epilogue"}},
                                         {{"action", "remove_scene"}, {"chapter_name", "Arrival"}, {"scene_number", 2}}});
    pagora::testing::Answer refused = call("apply_outline_preview", Json{{"bookId", done}, {"operations", operations}});
    // Here the command itself fails, unlike a single tool call, which returns a result with
    // success false. The lock text arrives behind the prefix 'Invalid project: '.
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message(), "Invalid project: " + kLocked);
    EXPECT_EQ(structure(), before);
    // Only the first operation is sent, since the open book has no chapter 'Arrival' from which to
    // remove a scene.
    ok("apply_outline_preview", Json{{"bookId", draft}, {"operations", Json::array({operations[0]})}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE name = 'Epilogue' AND book_id = '" + draft + "'"), 1);
}

/// A batch is one plan: its scene files go into place with its rows, or neither does.
TEST_F(LockedBook, ABatchAppliesWholeOrNotAtAll) {
    tools::ToolContext context{draft, std::nullopt, root};
    // The order matters: the second proposal inserts after 'First light.', text that exists only
    // once the first has replaced the scene. The third changes rows and no scene text.
    const Json proposals = Json::array({
        {{"tool_name", "replace_scene_content"},
         {"arguments", {{"chapter_name", "Harbour"}, {"scene_number", 1}, {"content", "First light."}}}},
        {{"tool_name", "insert_into_scene"},
         {"arguments",
          {{"chapter_name", "Harbour"}, {"scene_number", 1}, {"insert_after", "First light."}, {"content", "Gulls."}}}},
        {{"tool_name", "create_chapter"}, {"arguments", {{"title", "Coda"}}}},
    });
    const std::string path = value("SELECT manuscript_path FROM scenes WHERE chapter_id = '" + harbour + "'");
    // The old text is written before the snapshot, so the file name is part of it and its content
    // can be checked after the failed run.
    write_manuscript(project_id, path, "<p>Old words.</p>");
    const std::string before = structure();
    // Counts files with '.tmp-' in their names; each comparison adds 1 or 0.
    auto leftovers = [&] {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(root / "manuscripts")) found += entry.path().filename().string().find(".tmp-") != std::string::npos;
        return found;
    };

    // A failure after some proposals ran (here the last one throws) leaves none of them.
    int runs = 0;
    // Passes the first two calls to the real executor and throws on the third, when there is
    // already work to undo.
    tools::WriteToolRunner failing_last = [&](SQLite::Database& connection, const ProviderToolCall& call,
                                              const tools::ToolContext& at) {
        if (++runs == 3) throw std::runtime_error("power cut");
        return tools::execute_write_tool(connection, call, at);
    };
    {
        // The block closes this connection before the checks below and before another one is
        // opened for the second run.
        SQLite::Database connection = open_project_database(project_id);
        EXPECT_THROW(tools::execute_batch(connection, proposals, context, failing_last), std::runtime_error);
    }
    // Shows that two proposals really ran before the throw, so the unchanged state below comes
    // from undoing them.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(structure(), before);
    // Read on its own because structure records file names and not their text.
    EXPECT_EQ(read_manuscript(root, path), "<p>Old words.</p>");
    EXPECT_EQ(leftovers(), 0);

    // Applied whole: the later proposal reads what the earlier one wrote, and the file holds both.
    SQLite::Database connection = open_project_database(project_id);
    // Without a runner argument the same proposals are applied by the default one, and this time
    // nothing throws.
    Json results = tools::execute_batch(connection, proposals, context);
    for (const Json& result : results) EXPECT_EQ(result["success"], true) << result.dump();
    std::string text = read_manuscript(root, path);
    EXPECT_NE(text.find("First light."), std::string::npos) << text;
    EXPECT_NE(text.find("Gulls."), std::string::npos) << text;
    EXPECT_EQ(text.find("Old words."), std::string::npos) << text;
    // 'First light.' has two words and 'Gulls.' one, so the stored count covers both proposals.
    EXPECT_EQ(count("SELECT word_count FROM scenes WHERE chapter_id = '" + harbour + "'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters WHERE name = 'Coda'"), 1);
    // A batch that succeeds must leave no temporary files behind either.
    EXPECT_EQ(leftovers(), 0);
}

}  // namespace
}  // namespace pagora::workspace::testing

/*
 * Checks that the three prose-writing tools refuse a target in a finished book, a stored path that
 * leaves the manuscripts folder, and a run with no working directory. A refusal arrives as an
 * ordinary result with a message. The first two tests then read rows and files back, because the
 * right message alone wouldn't show that nothing had been written. The last test bypasses the
 * command and hands the tool layer its context directly.
 */
#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "tools/manuscript_tools.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"
#include "tools/prose_tools_fixture.h"

using pagora::providers::JsonValue;

namespace pagora::workspace::testing {
namespace {

namespace fs = std::filesystem;
using json::Json;

TEST_F(ProseTools, FinishedBooksAreLockedWhateverTheCurrentBook) {
    BookWithContents done = insert_book_row(*db, "Done");
    std::string done_chapter = value("SELECT id FROM chapters WHERE book_id = '" + done.book.id + "' AND chapter_type = 'regular'");
    std::string done_scene = value("SELECT id FROM scenes WHERE chapter_id = '" + done_chapter + "'");
    db->exec("UPDATE chapters SET name = 'Finale' WHERE id = '" + done_chapter + "'");
    db->exec("UPDATE books SET status = 'final' WHERE id = '" + done.book.id + "'");
    // The text holds the anchor Old used below, so the insert is stopped by the lock and not by a
    // failed search.
    write_file(done_scene, "<p>Old.</p>");
    const std::string locked = "Book is locked (status: final). Change the status to edit.";

    // The current book is the draft "Saga"; the targets are in "Done".
    EXPECT_EQ(tool("write_scene", {{"chapter_name", "Finale"}, {"content", "x"}})["message"], locked);
    // With no chapter_name the chapter comes from the scene id, and the lock follows that
    // chapter's book although bookId still names Saga.
    EXPECT_EQ(tool("write_scene", {{"content", "x"}}, done_scene)["message"], locked);
    EXPECT_EQ(tool("replace_scene_content", {{"chapter_name", "Finale"}, {"scene_number", 1}, {"content", "x"}})["message"], locked);
    EXPECT_EQ(tool("insert_into_scene", {{"chapter_name", "Finale"}, {"scene_number", 1}, {"insert_after", "Old"},
                                         {"content", "x"}})["message"],
              locked);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + done_chapter + "'"), 1);
    EXPECT_EQ(file_of(done_scene), "<p>Old.</p>");
    EXPECT_EQ(column("status", done_scene), "draft");
}

TEST_F(ProseTools, StoredPathsOutsideTheManuscriptsFolderAreRefused) {
    db->exec("UPDATE scenes SET manuscript_path = '../../x.md' WHERE id = '" + scene + "'");
    Json result = tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "x"}});
    EXPECT_FALSE(result["success"].get<bool>());
    EXPECT_EQ(result["message"], "Failed to write: Manuscript path is not a file of the manuscripts folder: ../../x.md");
    // A refused path reads like a missing file here, so the insert stops at the content check.
    EXPECT_EQ(tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", "x"},
                                         {"content", "y"}})["message"],
              "Scene has no existing content to insert into");
    EXPECT_FALSE(fs::exists(root / "../../x.md"));
    EXPECT_FALSE(fs::exists(data_dir / "x.md"));
    EXPECT_EQ(column("status", scene), "draft");  // the failed call was rolled back
}

TEST_F(ProseTools, NoWorkingDirectory) {
    tools::ToolContext context{book, std::nullopt, std::nullopt};
    for (const char* name : {"write_scene", "replace_scene_content", "insert_into_scene"}) {
        // One set of arguments carries the fields of all three tools, so a missing-field message
        // can't come up in place of the directory one.
        JsonValue arguments{{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", "a"}, {"content", "b"}};
        EXPECT_EQ(tools::run_manuscript_tool(*db, name, arguments, context)->message, "No working directory available") << name;
    }
}

}  // namespace
}  // namespace pagora::workspace::testing

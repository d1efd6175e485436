/*
 * Runs lists of outline operations on a book and checks the summary text, the chapter and scene
 * rows and, when a preview is applied, the files and snapshot it leaves. Operations run in list
 * order on the same rows, so a later one sees chapters, numbers and positions as the earlier ones
 * left them. A refused operation adds an error line and the rest still run. Separate tests cover
 * how a chapter reference is resolved and how the preview commands are registered.
 */
#include "support/command_calls.h"
#include "tools/chapter_resolution.h"
#include "tools/outline_operations.h"
#include "tools/outline_preview.h"
#include "vcs/scene_history.h"
#include "vcs/snapshot_repository.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"
#include "workspace/structure_queries.h"

namespace pagora::workspace::testing {
namespace {

using json::Json;
using tools::apply_outline_preview;
using tools::outline_commit_message;
using tools::OutlineApplyResult;

class OutlineOperations : public ManuscriptTest {
protected:
    // The base setup has to come first, because the book is inserted through the database it
    // prepares.
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = insert_book_row(*db, "Saga").book.id;
    }

    // The array is unpacked into a vector, keeping its order, since that is the form the operation
    // runner takes.
    tools::OutlineOperationsOutcome run(const Json& operations) {
        return tools::apply_outline_operation(*db, book, std::vector<Json>(operations.begin(), operations.end()));
    }

    /// The book's chapters as "name:scene count" in order.
    std::string outline() {
        std::string out;
        std::vector<Scene> scenes = list_scenes(*db);
        for (const Chapter& chapter : list_chapters(*db)) {
            // Chapters of other books are skipped, so the string describes only the book made in
            // the setup.
            if (chapter.book_id != book) continue;
            auto count = std::count_if(scenes.begin(), scenes.end(),
                                       [&](const Scene& scene) { return scene.chapter_id == chapter.id; });
            out += (out.empty() ? "" : " | ") + chapter.name + ":" + std::to_string(count);
        }
        return out;
    }

    std::string book;
};

TEST_F(OutlineOperations, SummaryCountsSuccessesAndErrorsWithOneLineEach) {
    auto outcome = run(Json::array({Json{{"action", "fly"}}, Json{{"action", "add_scene"}},
                                    Json{{"action", "add_chapter"}, {"chapter_name", "The Storm"}}}));
    // The heading counts successes by kind and then errors, while the lines below follow the order
    // of the input. With no operations the heading stands alone and keeps its trailing space.
    EXPECT_EQ(outcome.summary,
              "1 outline operation: 1 chapter added, 2 errors\n\nUnknown action: fly\nSkipped add_scene — no "
              "chapter_name\nAdded chapter \"The Storm\"");
    EXPECT_EQ(outcome.applied_count, 1u);
    EXPECT_EQ(outcome.error_count, 2u);
    EXPECT_EQ(run(Json::array()).summary, "0 outline operations: ");
}

TEST_F(OutlineOperations, ChaptersAddedInTheRunAreFoundByTheirReferenceAndFillTheirFirstScene) {
    // "Chapter 9" is only a reference: the chapter is stored as "The Storm", yet both names find
    // it for the rest of the run. A new chapter already has one scene, so the first add_scene
    // fills that one and the second creates scene 2, whose "Dawn" is then replaced by "Calm".
    auto outcome = run(Json::array({
        Json{{"action", "add_chapter"}, {"chapter_name", "Chapter 9"}, {"new_name", "The Storm"}, {"summary", "Rain"}},
        Json{{"action", "add_scene"}, {"chapter_name", "Chapter 9"}, {"synopsis", "Boats are lost"}},
        Json{{"action", "add_scene"}, {"chapter_name", "the storm"}, {"summary", "Dawn"}, {"scene_type", "action"}},
        Json{{"action", "update_scene"}, {"chapter_name", "Chapter 9"}, {"scene_number", 2}, {"synopsis", "Calm"}},
        Json{{"action", "add_chapter"}, {"chapter_name", "Prologue"}, {"position", 1}},
        Json{{"action", "add_chapter"}, {"chapter_name", "2"}},
    }));
    // Position 1 is the place right after Book Pages. With the Prologue there, Chapter 1 has
    // become the second chapter, so adding a chapter called "2" resolves to it and is refused as a
    // duplicate.
    EXPECT_EQ(outline(), "Book Pages:1 | Prologue:1 | Chapter 1:1 | The Storm:2");
    EXPECT_EQ(outcome.error_count, 1u);
    EXPECT_NE(outcome.summary.find("Cannot add chapter \"Chapter 1\" — a chapter with that name already exists."),
              std::string::npos)
        << outcome.summary;
    EXPECT_EQ(value("SELECT summary FROM chapters WHERE name = 'The Storm'"), "Rain");
    EXPECT_EQ(value("SELECT group_concat(synopsis, '/') FROM (SELECT s.synopsis FROM scenes s JOIN chapters c ON "
                    "c.id = s.chapter_id WHERE c.name = 'The Storm' ORDER BY s.sort_order)"),
              "Boats are lost/Calm");
}

TEST_F(OutlineOperations, RefusalsOfBookPagesProseAndTheLastChapter) {
    std::string chapter_one = value("SELECT id FROM chapters WHERE name = 'Chapter 1'");
    insert_scene_row(*db, chapter_one);
    // sort_order counts from 0, so this gives the words to the scene that the operations call
    // number 2.
    db->exec("UPDATE scenes SET word_count = 12 WHERE chapter_id = '" + chapter_one + "' AND sort_order = 1");
    // Scene numbers are read afresh for each operation. Once the scene with prose has moved to
    // position 1, number 2 means the empty scene, which can be removed, and number 1 is refused
    // for its 12 words. A target_position of 0 counts as no position at all.
    auto outcome = run(Json::array({
        Json{{"action", "update_chapter"}, {"chapter_name", "front matter"}, {"summary", "x"}},
        Json{{"action", "remove_chapter"}, {"chapter_name", "Chapter 1"}},
        Json{{"action", "remove_scene"}, {"chapter_name", "1"}, {"scene_number", 2}},
        Json{{"action", "move_scene"}, {"chapter_name", "1"}, {"scene_number", 2}, {"target_position", 0}},
        Json{{"action", "move_scene"}, {"chapter_name", "1"}, {"scene_number", 2}, {"target_position", 1}},
        Json{{"action", "remove_scene"}, {"chapter_name", "1"}, {"scene_number", 2}},
        Json{{"action", "remove_scene"}, {"chapter_name", "1"}, {"scene_number", 1}},
    }));
    EXPECT_EQ(outcome.summary,
              "2 outline operations: 1 scene moved, 1 scene removed, 5 errors\n\n"
              "Cannot rename Book Pages\n"
              "Cannot remove chapter \"Chapter 1\" — has manuscript prose: scene 2 (12 words). Delete content "
              "manually first.\n"
              "Cannot remove scene 2 from \"Chapter 1\" — has 12 words of prose. Delete content manually first.\n"
              "move_scene needs target_chapter and/or target_position\n"
              "Moved scene 2 to position 1 in \"Chapter 1\"\n"
              "Removed scene 2 from \"Chapter 1\"\n"
              "Cannot remove scene 1 from \"Chapter 1\" — has 12 words of prose. Delete content manually first.");
    // The prose moved to the top with the scene; emptied, the last scene is still kept.
    db->exec("UPDATE scenes SET word_count = 0");
    EXPECT_EQ(run(Json::array({Json{{"action", "remove_scene"}, {"chapter_name", "1"}, {"scene_number", 1}}}))
                  .summary.substr(0, 200),
              "0 outline operations: 1 error\n\nFailed to remove scene 1: Invalid project: Cannot delete the last "
              "scene in a chapter");
}

TEST_F(OutlineOperations, ScenesMoveBetweenChaptersFirstWithoutAPosition) {
    run(Json::array({Json{{"action", "add_chapter"}, {"chapter_name", "Two"}}}));
    std::string chapter_one = value("SELECT id FROM chapters WHERE name = 'Chapter 1'");
    // The new chapter comes with a scene of its own, and this row gives Chapter 1 a second one to
    // move. Afterwards Chapter 1 has one scene and "Two" has two.
    insert_scene_row(*db, chapter_one);
    auto outcome = run(Json::array({Json{{"action", "move_scene"}, {"chapter_name", "Chapter 1"}, {"scene_number", 2},
                                         {"target_chapter", "Two"}}}));
    // Skips the heading with the counts and compares only the line after the blank one.
    EXPECT_EQ(outcome.summary.substr(outcome.summary.find("\n\n") + 2),
              "Moved scene 2 from \"Chapter 1\" to \"Two\" pos 1");
    EXPECT_EQ(outline(), "Book Pages:1 | Chapter 1:1 | Two:2");
}

TEST(ChapterResolution, NumbersWordsFrontMatterAndNames) {
    auto chapter = [](std::string id, std::string book, std::string name, std::string type) {
        Chapter out;
        out.id = std::move(id);
        out.book_id = std::move(book);
        out.name = std::move(name);
        out.chapter_type = std::move(type);
        return out;
    };
    // The front matter comes first in the list but takes no number, so "1" means "The Garden". The
    // last chapter belongs to another book, to show what the book argument does and does not rule
    // out.
    std::vector<Chapter> chapters{chapter("fm", "b", "Book Pages", "front_matter"),
                                  chapter("c1", "b", "The Garden", "regular"),
                                  chapter("c2", "b", "Storm at Sea", "regular"),
                                  chapter("x1", "other", "Harbour", "regular")};
    // Numbers may be digits, words or ordinals, with a sign, a repeated "chapter" or a title after
    // a colon, and "0" gives the first chapter. "12th" finds nothing, as the book has only two
    // numbered chapters. Names match in part and in any letter case, and "harbour" is found even
    // though it lies outside the given book.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "c1"},       {"0", "c1"},         {"Chapter 2", "c2"}, {"chapter two", "c2"}, {"Second", "c2"},
        {"2: the sea", "c2"}, {"+2", "c2"},     {"12th", ""},        {"front matter", "fm"}, {"STORM", "c2"},
        {"harbour", "x1"}, {"the garden", "c1"}, {"nowhere", ""},    {"chapterchapter 1", "c1"},
    };
    for (const auto& [name, expected] : cases) {
        auto found = tools::resolve_chapter(chapters, name, std::string("b"));
        EXPECT_EQ(found ? found->id : "", expected) << name;
    }
    EXPECT_FALSE(tools::resolve_chapter({}, "1", std::nullopt).has_value());
}

TEST_F(OutlineOperations, ApplyingAPreviewMakesFilesAndOneSnapshot) {
    // The repository must exist before the preview is applied, because the test reads the snapshot
    // back from its history.
    vcs::init_repository(root);
    EXPECT_EQ(failure_of([&] { apply_outline_preview(project_id, book, Json::object()); }),
              "Invalid project: operations must be an array");

    OutlineApplyResult unchanged = apply_outline_preview(project_id, book, Json::array());
    EXPECT_EQ(unchanged.summary, "0 outline operations: ");

    // Chapter 1 was not added in this run, so its existing scene is left alone and a new one is
    // created. That makes three scenes: one in Book Pages and two in Chapter 1.
    OutlineApplyResult result = apply_outline_preview(
        project_id, book, Json::array({Json{{"action", "add_scene"}, {"chapter_name", "1"}, {"synopsis", "New"}}}));
    EXPECT_EQ(result.summary.substr(0, result.summary.find('\n')), "1 outline operation: 1 scene added");
    std::string path = value("SELECT manuscript_path FROM scenes WHERE synopsis = 'New'");
    EXPECT_TRUE(file_exists(path));
    // The new file is empty: the synopsis is kept in the database row and not written as prose.
    EXPECT_EQ(std::filesystem::file_size(root / path), 0u);
    auto history = vcs::scene_history(root, path, 10);
    ASSERT_EQ(history.size(), 2u);  // the outline snapshot, then the root
    EXPECT_EQ(history[0].message, "Outline: 1 outline operation: 1 scene added");
    EXPECT_EQ(result.workspace.scenes.size(), 3u);

    // Only the first line goes into the commit message, without its carriage return, and an empty
    // summary falls back to "update".
    EXPECT_EQ(outline_commit_message("Line one\r\nmore"), "Outline: Line one");
    EXPECT_EQ(outline_commit_message(""), "Outline: update");
}

TEST_F(OutlineOperations, PreviewCommandsAreRegisteredAndDismissingKeepsNothing) {
    pagora::testing::CommandCalls calls;
    tools::register_outline_preview_commands(calls.registry);
    EXPECT_NE(calls.registry.find("apply_outline_preview"), nullptr);
    // The argument is arbitrary: dismissing succeeds with it and answers null.
    pagora::testing::Answer dismissed = calls.call("dismiss_outline_preview", {{"anything", 1}});
    EXPECT_TRUE(dismissed.ok);
    EXPECT_TRUE(dismissed.value.is_null());
}

}  // namespace
}  // namespace pagora::workspace::testing

/*
 * Runs the prose tools against a project database and folder, and tests the text search that
 * places an insert. The fixture sends a call through the execute_tool_call command, and the tests
 * then compare the returned JSON, the scene row and the exact bytes of the prose file. The
 * fixture's scene starts as a row without a file, so a test that needs earlier prose writes it
 * first. The last tests call the search helpers with plain strings and need no project.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "bible/entity_operations.h"
#include "support/command_calls.h"
#include "tools/manuscript_tools.h"
#include "tools/proposal_commands.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/manuscript_rows.h"

using pagora::bible::insert_character_row;
using pagora::bible::insert_item_row;
using pagora::bible::insert_location_row;
using pagora::providers::JsonValue;

namespace pagora::workspace::testing {
namespace {

namespace fs = std::filesystem;
using json::Json;

// Opening tag that marks prose as written by the model; expected strings add the closing span tag
// themselves.
constexpr std::string_view kAi = "<span data-ai-authored=\"true\">";

/// A project with the book "Saga" (draft) whose first regular chapter is "Arrival" with one scene, run
/// through the `execute_tool_call` command.
class ProseTools : public ManuscriptTest, protected pagora::testing::CommandCalls {
protected:
    // The base class has to run first, since db is used right after it, and the commands must be
    // registered before the first call. Inserting the book also creates a regular chapter with a
    // scene, whose ids are looked up here.
    void SetUp() override {
        ManuscriptTest::SetUp();
        BookWithContents saga = insert_book_row(*db, "Saga");
        book = saga.book.id;
        chapter = value("SELECT id FROM chapters WHERE book_id = '" + book + "' AND chapter_type = 'regular'");
        db->exec("UPDATE chapters SET name = 'Arrival' WHERE id = '" + chapter + "'");
        scene = value("SELECT id FROM scenes WHERE chapter_id = '" + chapter + "'");
        tools::register_proposal_commands(registry);
        project_for_calls = project_id;
    }

    // Calls a tool through the command and returns its result; a refusal by the tool comes back
    // here too, with success false. The default for book_id is an empty string, which stands for
    // the fixture's book, while std::nullopt leaves bookId out of the arguments altogether. A
    // scene id is sent only when given.
    Json tool(const std::string& name, const Json& arguments, std::optional<std::string> scene_id = std::nullopt,
              std::optional<std::string> book_id = std::string()) {
        Json args{{"toolName", name}, {"arguments", arguments}};
        if (book_id) args["bookId"] = book_id->empty() ? book : *book_id;
        if (scene_id) args["sceneId"] = *scene_id;
        return ok("execute_tool_call", args);
    }

    // Reads the file named by the row's manuscript_path as raw bytes. If it can't be opened the
    // result is an empty string, just as for an empty file, so use file_exists to tell the two
    // apart.
    std::string file_of(const std::string& scene_id) {
        std::ifstream in(root / value("SELECT manuscript_path FROM scenes WHERE id = '" + scene_id + "'"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Replaces the file's content without going through the tools, so word_count and status stay
    // as they were. The stream is a temporary, closed at the end of the statement, and the next
    // tool call sees the whole text. It makes no folders.
    void write_file(const std::string& scene_id, const std::string& html) {
        std::ofstream(root / value("SELECT manuscript_path FROM scenes WHERE id = '" + scene_id + "'"),
                      std::ios::binary)
            << html;
    }

    std::string column(const std::string& name, const std::string& scene_id) {
        return value("SELECT " + name + " FROM scenes WHERE id = '" + scene_id + "'");
    }

    std::string book;
    std::string chapter;
    std::string scene;
};

TEST_F(ProseTools, ReplaceWritesMarkedParagraphsAndMarksTheScene) {
    // A single line break already separates paragraphs. The reported 11 characters are 5 + 1 + 5
    // of the text passed in, not of the HTML written.
    Json result = tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "Hello\nWorld"}});
    EXPECT_EQ(result.dump(),
              R"j({"tool_name":"replace_scene_content","success":true,)j"
              R"j("message":"Replaced scene 1 in 'Arrival' (11 characters, marked as ai_updated)","entity_type":"scene",)j"
              R"j("entity_id":")j" + scene + R"j(","entity_name":null,"data":{"chapter_name":"Arrival","scene_number":1,)j"
              R"j("manuscript_path":"manuscripts/)j" + scene + R"j(.md","status":"ai_updated"}})j");
    EXPECT_EQ(file_of(scene), "<p><span data-ai-authored=\"true\">Hello</span></p><p><span data-ai-authored=\"true\">World</span></p>");
    EXPECT_EQ(column("status", scene), "ai_updated");
    EXPECT_EQ(column("synopsis_stale", scene), "1");
    EXPECT_EQ(column("word_count", scene), "2");  // stored by the scene-file writer

    // A synopsis replaces only the synopsis and clears the stale flag.
    db->exec("UPDATE scenes SET outline_notes = 'keep', scene_type = 'dialogue', tags = '[\"x\"]' WHERE id = '" + scene + "'");
    // The chapter is addressed by its number here. The text covers the line forms: special
    // characters are escaped, one hash gives an h1, three stars give a scene break without an
    // author mark, and four hashes are no heading and stay as text. Blank lines leave no empty
    // paragraphs.
    tool("replace_scene_content",
         {{"chapter_name", "1"}, {"scene_number", 1}, {"content", "Tom & Jerry <b>\n\n# Title\n\n***\n\n#### Not"},
          {"synopsis", "Arrival at dusk"}});
    EXPECT_EQ(file_of(scene), std::string("<p>") + std::string(kAi) + "Tom &amp; Jerry &lt;b&gt;</span></p><h1>" +
                                  std::string(kAi) + "Title</span></h1><p class=\"scene-break\">***</p><p>" +
                                  std::string(kAi) + "#### Not</span></p>");
    // The values stored above differ from those a new scene gets, so a write that reset the other
    // columns would show here.
    EXPECT_EQ(value("SELECT synopsis || '|' || synopsis_stale || '|' || outline_notes || '|' || scene_type || '|' || tags "
                    "FROM scenes WHERE id = '" + scene + "'"),
              "Arrival at dusk|0|keep|dialogue|[\"x\"]");
}

TEST_F(ProseTools, EditedProseMarksOnlyWhatTheModelWrote) {
    // _original_content holds the model's text and content the text after an edit. What both share
    // stays marked; walked became ran, so ran stands outside the spans while the spaces around it
    // stay inside them.
    tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                                   {"content", "She ran to the old mill at dawn."},
                                   {"_original_content", "She walked to the old mill at dawn."}});
    EXPECT_EQ(file_of(scene), std::string("<p>") + std::string(kAi) + "She </span>ran" + std::string(kAi) +
                                  " to the old mill at dawn.</span></p>");
    // Any other kind of value counts as absent: all of it is marked.
    tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "Mine."},
                                   {"_original_content", Json{{"a", 1}}}});
    EXPECT_EQ(file_of(scene), std::string("<p>") + std::string(kAi) + "Mine.</span></p>");
}

TEST_F(ProseTools, ReplaceFailuresInStepOrder) {
    struct Case {
        Json arguments;
        std::string message;
    };
    // The cases follow the order of the checks: argument types, chapter, scene. The first would
    // also fail on its scene, since the chapter has only one, yet the type check answers first:
    // 2.0 is no integer and a quoted 1 is no number, and both count as missing.
    const Case cases[] = {
        {{{"chapter_name", "Arrival"}, {"scene_number", 2.0}, {"content", "x"}},
         "Missing required fields: chapter_name, scene_number, content"},
        {{{"chapter_name", "Arrival"}, {"scene_number", "1"}, {"content", "x"}},
         "Missing required fields: chapter_name, scene_number, content"},
        {{{"chapter_name", "Nowhere"}, {"scene_number", 1}, {"content", "x"}}, "Chapter 'Nowhere' not found"},
        {{{"chapter_name", "Arrival"}, {"scene_number", 3}, {"content", "x"}}, "Scene 3 not found in 'Arrival' (has 1 scenes)"},
    };
    for (const Case& test : cases) {
        Json result = tool("replace_scene_content", test.arguments);
        EXPECT_FALSE(result["success"].get<bool>());
        EXPECT_EQ(result["message"], test.message) << test.arguments.dump();
    }
    // The scene had no file to begin with, so its absence shows that none of the refused calls
    // wrote one.
    EXPECT_FALSE(file_exists("manuscripts/" + scene + ".md"));
}

TEST_F(ProseTools, InsertGoesAfterTheBlockInWhichTheAnchorEnds) {
    // The anchor differs in letter case and ends in the first paragraph, so the new one goes
    // between the two and the old text keeps its bytes.
    write_file(scene, "<p>The door opened.</p><p>She waited.</p>");
    Json result = tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                                             {"insert_after", "THE DOOR"}, {"content", "Rain fell."}});
    EXPECT_EQ(result["message"], "Inserted 10 characters into scene 1 of 'Arrival' (marked as ai_updated)");
    EXPECT_EQ(result["data"].dump(), R"({"chapter_name":"Arrival","scene_number":1,"manuscript_path":"manuscripts/)" +
                                         scene + R"(.md","status":"ai_updated"})");
    EXPECT_EQ(file_of(scene), "<p>The door opened.</p><p>" + std::string(kAi) + "Rain fell.</span></p><p>She waited.</p>");
    EXPECT_EQ(column("status", scene) + column("synopsis_stale", scene), "ai_updated1");
    // The count covers the whole file: 3 words in the first paragraph, 2 inserted and 2 in the
    // last.
    EXPECT_EQ(column("word_count", scene), "7");

    // The model quoting prose that the tools escaped.
    tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                                   {"content", "\"Come here,\" she said.\n\nRain fell."}});
    // The file holds the quotation marks as entities while the anchor has them plain, and the
    // search has to bridge that.
    tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                               {"insert_after", "\"Come here,\" she said."}, {"content", "He came."}});
    EXPECT_EQ(file_of(scene), "<p>" + std::string(kAi) + "&quot;Come here,&quot; she said.</span></p><p>" + std::string(kAi) +
                                  "He came.</span></p><p>" + std::string(kAi) + "Rain fell.</span></p>");
    write_file(scene, "<p>The door opened.</p><p>" + std::string(kAi) + "Rain fell.</span></p><p>She waited.</p>");

    // Over two paragraphs and a line break: the visible-text search.
    tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                               {"insert_after", "rain FELL.\n she"}, {"content", "End."}});
    // The match starts in one paragraph and ends in the next, and its end decides, so the new
    // paragraph comes last.
    EXPECT_EQ(file_of(scene), "<p>The door opened.</p><p>" + std::string(kAi) + "Rain fell.</span></p><p>She waited.</p><p>" +
                                  std::string(kAi) + "End.</span></p>");

    // 70 characters not found: the first 60 bytes are quoted.
    std::string anchor(70, 'z');
    result = tool("insert_into_scene",
                  {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", anchor}, {"content", "x"}});
    EXPECT_EQ(result["message"], "Could not find anchor text in scene. Tried: \"" + std::string(60, 'z') + "...\"");
    // The accented letter takes bytes 60 and 61, so a cut after 60 would split it. The quoted part
    // stops at 59 to stay valid UTF-8.
    std::string accented = std::string(59, 'a') + "\xC3\xA9" + std::string(9, 'b');
    result = tool("insert_into_scene",
                  {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", accented}, {"content", "x"}});
    EXPECT_EQ(result["message"], "Could not find anchor text in scene. Tried: \"" + std::string(59, 'a') + "...\"");
}

TEST_F(ProseTools, InsertNeedsExistingProse) {
    Json arguments{{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", "x"}, {"content", "y"}};
    EXPECT_EQ(tool("insert_into_scene", arguments)["message"], "Scene has no existing content to insert into");
    write_file(scene, "");
    EXPECT_EQ(tool("insert_into_scene", arguments)["message"], "Scene has no existing content to insert into");
    // A replace creates the file and its folder.
    fs::remove_all(root / "manuscripts");
    EXPECT_TRUE(tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "x"}})["success"]);
    EXPECT_TRUE(file_exists("manuscripts/" + scene + ".md"));
}

TEST_F(ProseTools, WriteSceneAddsTheSceneLastWithItsNamesResolved) {
    // The rows are made up front because names are matched against them; the call below spells the
    // item and the location in another letter case than the rows do.
    std::string mara = insert_character_row(*db, "Mara", "protagonist").id;
    std::string tom = insert_character_row(*db, "Tom", "supporting").id;
    std::string mill = insert_location_row(*db, "The Mill").id;
    std::string key = insert_item_row(*db, "Key").id;
    insert_scene_row(*db, chapter);

    Json result = tool("write_scene", {{"chapter_name", "Arrival"}, {"content", "Dawn \xE2\x80\x94 rain."},
                                       {"characters", {"Mara", "mara", "Nobody", 5}}, {"pov_character", "Tom"},
                                       {"items", {"key"}}, {"location", "the mill"}, {"synopsis", "Morning"},
                                       {"scene_type", "action"}, {"position", 1}});
    ASSERT_TRUE(result["success"].get<bool>()) << result.dump();
    std::string added = result["entity_id"];
    EXPECT_EQ(result["message"], "Created new scene in 'Arrival' with 14 characters of prose (marked as ai_updated)");
    EXPECT_EQ(result["data"].dump(), R"({"chapter_name":"Arrival","manuscript_path":"manuscripts/)" + added +
                                         R"(.md","status":"ai_updated"})");
    EXPECT_EQ(column("sort_order", added), "2");
    EXPECT_EQ(column("character_ids", added), "[\"" + mara + "\",\"" + tom + "\"]");
    EXPECT_EQ(column("pov_character_id", added), tom);
    EXPECT_EQ(column("item_ids", added), "[\"" + key + "\"]");
    EXPECT_EQ(column("location_id", added), mill);
    // Joined into one string, where a NULL in any column would make all of it NULL. So
    // outline_notes, the gap between the last two bars, is shown to be an empty string.
    EXPECT_EQ(value("SELECT synopsis || '|' || synopsis_stale || '|' || status || '|' || scene_type || '|' || "
                    "event_position || '|' || tags || '|' || outline_notes || '|' || word_count FROM scenes WHERE id = '" +
                    added + "'"),
              "Morning|0|ai_updated|action|during|[]||3");
    EXPECT_EQ(file_of(added), "<p>" + std::string(kAi) + "Dawn \xE2\x80\x94 rain.</span></p>");
}

TEST_F(ProseTools, WriteSceneFindsItsChapter) {
    // Without chapter_name: the chapter of the author's scene.
    Json result = tool("write_scene", {{"content", "x"}}, scene);
    EXPECT_EQ(result["data"]["chapter_name"], "Arrival");
    EXPECT_EQ(value("SELECT scene_type || '|' || character_ids FROM scenes WHERE id = '" + result["entity_id"].get<std::string>() + "'"),
              "none|[]");
    // A name that resolves to nothing never falls back to it; no current chapter fails alike.
    const std::string message = "Could not determine which chapter to add the scene to. Specify a chapter_name.";
    EXPECT_EQ(tool("write_scene", {{"chapter_name", "Nowhere"}, {"content", "x"}}, scene)["message"], message);
    EXPECT_EQ(tool("write_scene", {{"content", "x"}})["message"], message);
    EXPECT_EQ(tool("write_scene", {{"chapter_name", "Arrival"}})["message"], "Missing required field: content");
    // Only spaces: passes the test and writes an empty file.
    result = tool("write_scene", {{"chapter_name", "Arrival"}, {"content", "   "}});
    ASSERT_TRUE(result["success"].get<bool>());
    EXPECT_EQ(file_of(result["entity_id"]), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + chapter + "'"), 3);
}

TEST_F(ProseTools, FinishedBooksAreLockedWhateverTheCurrentBook) {
    BookWithContents done = insert_book_row(*db, "Done");
    std::string done_chapter = value("SELECT id FROM chapters WHERE book_id = '" + done.book.id + "' AND chapter_type = 'regular'");
    std::string done_scene = value("SELECT id FROM scenes WHERE chapter_id = '" + done_chapter + "'");
    db->exec("UPDATE chapters SET name = 'Finale' WHERE id = '" + done_chapter + "'");
    db->exec("UPDATE books SET status = 'final' WHERE id = '" + done.book.id + "'");
    write_file(done_scene, "<p>Old.</p>");
    const std::string locked = "Book is locked (status: final). Change the status to edit.";

    // The current book is the draft "Saga"; the targets are in "Done".
    EXPECT_EQ(tool("write_scene", {{"chapter_name", "Finale"}, {"content", "x"}})["message"], locked);
    EXPECT_EQ(tool("write_scene", {{"content", "x"}}, done_scene)["message"], locked);
    EXPECT_EQ(tool("replace_scene_content", {{"chapter_name", "Finale"}, {"scene_number", 1}, {"content", "x"}})["message"], locked);
    EXPECT_EQ(tool("insert_into_scene", {{"chapter_name", "Finale"}, {"scene_number", 1}, {"insert_after", "Old"},
                                         {"content", "x"}})["message"],
              locked);
    // The book was inserted with one scene; a locked write_scene must not have added a row before
    // it was refused.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenes WHERE chapter_id = '" + done_chapter + "'"), 1);
    EXPECT_EQ(file_of(done_scene), "<p>Old.</p>");
    EXPECT_EQ(column("status", done_scene), "draft");
}

TEST_F(ProseTools, StoredPathsOutsideTheManuscriptsFolderAreRefused) {
    // The row itself carries the bad path while the arguments are ordinary, so the check has to
    // happen where the stored path is used.
    db->exec("UPDATE scenes SET manuscript_path = '../../x.md' WHERE id = '" + scene + "'");
    Json result = tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "x"}});
    EXPECT_FALSE(result["success"].get<bool>());
    EXPECT_EQ(result["message"], "Failed to write: Manuscript path is not a file of the manuscripts folder: ../../x.md");
    EXPECT_EQ(tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", "x"},
                                         {"content", "y"}})["message"],
              "Scene has no existing content to insert into");
    EXPECT_FALSE(fs::exists(root / "../../x.md"));
    EXPECT_FALSE(fs::exists(data_dir / "x.md"));
    EXPECT_EQ(column("status", scene), "draft");  // the failed call was rolled back
}

TEST_F(ProseTools, NoWorkingDirectory) {
    // The context has the book but two empty optionals, and the tool is called without the
    // command, so no directory can be filled in on the way.
    tools::ToolContext context{book, std::nullopt, std::nullopt};
    for (const char* name : {"write_scene", "replace_scene_content", "insert_into_scene"}) {
        JsonValue arguments{{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", "a"}, {"content", "b"}};
        EXPECT_EQ(tools::run_manuscript_tool(*db, name, arguments, context)->message, "No working directory available") << name;
    }
}

// Expected values are byte offsets into the HTML just behind a closing tag, where a new block can
// go. The searches run from strict to loose, and the end of the match decides which block counts.
TEST(FindAnchorPosition, ExactThenLetterCaseThenVisibleText) {
    const std::string html = "<p>The door opened.</p><p>She waited &amp; listened.</p><blockquote><p>Quiet</p></blockquote>";
    struct Case {
        const char* anchor;
        std::optional<std::size_t> position;
    };
    // Each 4 is the length of a closing p tag; the three offsets come to 23, 56 and 80.
    const std::size_t first = html.find("</p>") + 4;
    const std::size_t second = html.find("</p>", first) + 4;
    // This offset lies inside the blockquote, before its own closing tag, so text inserted after
    // Quiet stays within the quotation.
    const std::size_t quoted = html.find("</p>", second) + 4;
    const Case cases[] = {
        {"door", first},                         // exact, mid-paragraph
        {"  The door opened.  ", first},         // trimmed
        {"DOOR OPENED", first},                  // letter case
        {"opened. she", second},                 // visible text across paragraphs
        {"opened.\n\n  She   waited", second},   // white space collapsed
        {"waited &amp; listened", second},       // entities compared as written
        {"WAITED & listened", second},           // and text the tools escaped, as the model wrote it
        {"waited &amp;amp; listened", std::nullopt},
        {"quiet", quoted},                       // the first closing tag decides
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"elsewhere", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(tools::find_anchor_position(html, test.anchor), test.position) << test.anchor;
    }
    // Found exactly with no closing tag after it: not found, and no later search is tried.
    EXPECT_EQ(tools::find_anchor_position("plain text <p>plain</p>", "text"), std::optional<std::size_t>(23));
    EXPECT_EQ(tools::find_anchor_position("<p>x</p> tail words", "tail"), std::nullopt);
}

TEST(FindAnchorPosition, LowerCasingKeepsHtmlPositions) {
    // Each "İ" lowers to three bytes: positions in the lowered text run ten bytes ahead of the HTML.
    std::string dotted;
    for (int index = 0; index < 10; ++index) dotted += "\xC4\xB0";
    const std::string html = "<p>" + dotted + "</p><p>ab</p><p>cd</p>";
    // In the HTML ab starts at 30, in the lowered text at 40. Used unmapped, 40 would fall in the
    // cd paragraph, past the closing tag at 32; the right answer is 32 + 4 = 36.
    EXPECT_EQ(tools::find_anchor_position(html, "AB"), html.find("</p><p>cd") + 4);
    EXPECT_EQ(tools::find_anchor_position(html, dotted + " ab"), html.find("</p><p>cd") + 4);  // visible text
}

TEST(CollapseWhitespace, RunsBecomeOneSpace) {
    // The no-break space and the em space count as white space like the ASCII ones. The literal is
    // split before c because c is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(tools::collapse_whitespace("  a \t\n b\xC2\xA0\xE2\x80\x83" "c  "), "a b c");
    EXPECT_EQ(tools::collapse_whitespace(" \n "), "");
    // Not only paragraphs end a block: the heading takes 4 + 1 + 5 bytes, so 10 lies between it
    // and the list item.
    EXPECT_EQ(tools::block_end_after("<h2>x</h2><li>y</li>", 0), std::optional<std::size_t>(10));
    EXPECT_EQ(tools::block_end_after("<p>x</P>", 0), std::nullopt);
}

}  // namespace
}  // namespace pagora::workspace::testing

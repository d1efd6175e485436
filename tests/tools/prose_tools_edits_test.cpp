/*
 * Runs the replace and insert tools through the command and checks three things after each: the
 * answer, the HTML in the scene's file and the columns of its row. Model text is escaped, split
 * into blocks and wrapped in a span that marks it as AI-written, and insertion finds its place by
 * searching the existing HTML. The tests build on the one scene of the fixture, and within a test
 * later steps depend on the prose left by earlier ones.
 */
#include <gtest/gtest.h>

#include "support/command_calls.h"
#include "workspace/manuscript_fixture.h"
#include "tools/prose_tools_fixture.h"

namespace pagora::workspace::testing {
namespace {

namespace fs = std::filesystem;
using json::Json;

TEST_F(ProseTools, ReplaceWritesMarkedParagraphsAndMarksTheScene) {
    // The 11 characters in the message are the raw content, "Hello", a newline and "World",
    // counted before any markup is added. The single newline is enough to start a new paragraph.
    Json result = tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "Hello\nWorld"}});
    EXPECT_EQ(result.dump(),
              R"j({"tool_name":"replace_scene_content","success":true,)j"
              R"j("message":"Replaced scene 1 in 'Arrival' (11 characters, marked as ai_updated)","entity_type":"scene",)j"
              R"j("entity_id":")j" + scene + R"j(","entity_name":null,"data":{"chapter_name":"Arrival","scene_number":1,)j"
              R"j("manuscript_path":"manuscripts/)j" + scene + R"j(.md","status":"ai_updated"}})j");
    EXPECT_EQ(file_of(scene), "<p><span data-ai-authored=\"true\">Hello</span></p><p><span data-ai-authored=\"true\">World</span></p>");
    EXPECT_EQ(column("status", scene), "ai_updated");
    // No synopsis came with the new prose, so the stored one no longer matches and is flagged.
    EXPECT_EQ(column("synopsis_stale", scene), "1");
    EXPECT_EQ(column("word_count", scene), "2");  // stored by the scene-file writer

    // A synopsis replaces only the synopsis and clears the stale flag.
    db->exec("UPDATE scenes SET outline_notes = 'keep', scene_type = 'dialogue', tags = '[\"x\"]' WHERE id = '" + scene + "'");
    // The chapter is addressed as "1" here and still resolves to Arrival.
    tool("replace_scene_content",
         {{"chapter_name", "1"}, {"scene_number", 1}, {"content", "Tom & Jerry <b>\n\n# Title\n\n***\n\n#### Not"},
          {"synopsis", "Arrival at dusk"}});
    // Markup typed by the model is escaped and stays text. One # gives a heading, but four stay in
    // a plain paragraph, and the scene break carries no AI mark because it holds no prose.
    EXPECT_EQ(file_of(scene), std::string("<p>") + std::string(kAi) + "Tom &amp; Jerry &lt;b&gt;</span></p><h1>" +
                                  std::string(kAi) + "Title</span></h1><p class=\"scene-break\">***</p><p>" +
                                  std::string(kAi) + "#### Not</span></p>");
    // In SQLite || gives NULL if any part is NULL, so this one comparison also shows that none of
    // the five columns was emptied.
    EXPECT_EQ(value("SELECT synopsis || '|' || synopsis_stale || '|' || outline_notes || '|' || scene_type || '|' || tags "
                    "FROM scenes WHERE id = '" + scene + "'"),
              "Arrival at dusk|0|keep|dialogue|[\"x\"]");
}

TEST_F(ProseTools, EditedProseMarksOnlyWhatTheModelWrote) {
    // _original_content is the model's text before the user edited it. Words found in both keep
    // the mark, while "ran", which replaced "walked", is left outside the spans.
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
    // Arguments are checked first, then the chapter, then the scene. The number 2.0 and the string
    // "1" are not integers and count as missing, so the first case never gets as far as reporting
    // that scene 2 doesn't exist.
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
    // No refused replace may leave a file behind.
    EXPECT_FALSE(file_exists("manuscripts/" + scene + ".md"));
}

TEST_F(ProseTools, InsertGoesAfterTheBlockInWhichTheAnchorEnds) {
    write_file(scene, "<p>The door opened.</p><p>She waited.</p>");
    Json result = tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                                             {"insert_after", "THE DOOR"}, {"content", "Rain fell."}});
    EXPECT_EQ(result["message"], "Inserted 10 characters into scene 1 of 'Arrival' (marked as ai_updated)");
    EXPECT_EQ(result["data"].dump(), R"({"chapter_name":"Arrival","scene_number":1,"manuscript_path":"manuscripts/)" +
                                         scene + R"(.md","status":"ai_updated"})");
    // "THE DOOR" matches in spite of its letter case and ends inside the first paragraph, so the
    // new one goes after that paragraph's closing tag, not in mid-sentence.
    EXPECT_EQ(file_of(scene), "<p>The door opened.</p><p>" + std::string(kAi) + "Rain fell.</span></p><p>She waited.</p>");
    EXPECT_EQ(column("status", scene) + column("synopsis_stale", scene), "ai_updated1");
    // Three words, then two, then two: the count covers the whole scene without its tags, not just
    // the insert.
    EXPECT_EQ(column("word_count", scene), "7");

    // The model quoting prose that the tools escaped.
    tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                                   {"content", "\"Come here,\" she said.\n\nRain fell."}});
    tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                               {"insert_after", "\"Come here,\" she said."}, {"content", "He came."}});
    EXPECT_EQ(file_of(scene), "<p>" + std::string(kAi) + "&quot;Come here,&quot; she said.</span></p><p>" + std::string(kAi) +
                                  "He came.</span></p><p>" + std::string(kAi) + "Rain fell.</span></p>");
    // Restores the earlier three paragraphs directly on disk, since the quoted-speech step
    // replaced them.
    write_file(scene, "<p>The door opened.</p><p>" + std::string(kAi) + "Rain fell.</span></p><p>She waited.</p>");

    // Over two paragraphs and a line break: the visible-text search.
    tool("insert_into_scene", {{"chapter_name", "Arrival"}, {"scene_number", 1},
                               {"insert_after", "rain FELL.\n she"}, {"content", "End."}});
    // The anchor starts in the second paragraph but ends in the third, and the end decides, so the
    // new text comes last.
    EXPECT_EQ(file_of(scene), "<p>The door opened.</p><p>" + std::string(kAi) + "Rain fell.</span></p><p>She waited.</p><p>" +
                                  std::string(kAi) + "End.</span></p>");

    // 70 characters not found: the first 60 bytes are quoted.
    std::string anchor(70, 'z');
    result = tool("insert_into_scene",
                  {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", anchor}, {"content", "x"}});
    EXPECT_EQ(result["message"], "Could not find anchor text in scene. Tried: \"" + std::string(60, 'z') + "...\"");
    // The accented letter takes bytes 60 and 61. A cut at 60 would split it, so the quote stops at
    // 59 bytes and stays valid UTF-8.
    std::string accented = std::string(59, 'a') + "\xC3\xA9" + std::string(9, 'b');
    result = tool("insert_into_scene",
                  {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", accented}, {"content", "x"}});
    EXPECT_EQ(result["message"], "Could not find anchor text in scene. Tried: \"" + std::string(59, 'a') + "...\"");
}

TEST_F(ProseTools, InsertNeedsExistingProse) {
    Json arguments{{"chapter_name", "Arrival"}, {"scene_number", 1}, {"insert_after", "x"}, {"content", "y"}};
    // The scene has no file at this point; the empty file written next must get the same answer.
    EXPECT_EQ(tool("insert_into_scene", arguments)["message"], "Scene has no existing content to insert into");
    write_file(scene, "");
    EXPECT_EQ(tool("insert_into_scene", arguments)["message"], "Scene has no existing content to insert into");
    // A replace creates the file and its folder.
    fs::remove_all(root / "manuscripts");
    EXPECT_TRUE(tool("replace_scene_content", {{"chapter_name", "Arrival"}, {"scene_number", 1}, {"content", "x"}})["success"]);
    EXPECT_TRUE(file_exists("manuscripts/" + scene + ".md"));
}

}  // namespace
}  // namespace pagora::workspace::testing

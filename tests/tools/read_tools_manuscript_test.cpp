/*
 * Seeds book, chapter and scene rows, writes prose files under working_dir, and checks the text
 * that read_manuscript sends back. The rows give scene order and stored paths while the files give
 * the prose, so both must exist before the first read. Two limits are pinned: a whole-chapter read
 * shares 12,000 bytes of prose among its scenes, and a single-scene read returns a window of at
 * most 12,000 bytes that the caller moves with offset.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "bible/bible_fixture.h"
#include "tools/read_tools_fixture.h"

namespace pagora::testing {
namespace {

// Chapter c1 holds more prose than one reply carries, and c2 has one scene that takes three
// windows to read. Scene numbers in calls and replies start at 1, while sort_order starts at 0.
TEST_F(ReadTools, ManuscriptWindowsAndTheChapterBudget) {
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES ('c1', 'b1', 'Arrival', 0, 'regular'),"
         " ('c2', 'b1', 'Long', 1, 'regular'), ('c3', 'b1', 'Empty', 2, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES"
         " ('s1', 'c1', 0, 'manuscripts/s1.md', ''), ('s2', 'c1', 1, 'manuscripts/s2.md', 'The dock'),"
         " ('s3', 'c1', 2, 'manuscripts/s3.md', ''), ('l1', 'c2', 0, 'manuscripts/l1.md', ''),"
         " ('e1', 'c3', 0, '../../x.md', '');");
    // An ofstream does not create folders, so without this the writes below would fail quietly and
    // the scenes would have no files.
    std::filesystem::create_directories(working_dir / "manuscripts");
    // Binary mode keeps the byte counts exact. The temporary stream closes at the end of the
    // statement, so the text is on disk before a tool reads it.
    auto write = [&](const std::string& relative, const std::string& text) {
        std::ofstream(working_dir / relative, std::ios::binary) << text;
    };
    write("manuscripts/s1.md", std::string(11000, 'a'));
    write("manuscripts/s2.md", std::string(2000, 'b'));
    write("manuscripts/s3.md", "<p>third</p>");
    // 30,000 bytes with a two-byte character across byte 12,000.
    write("manuscripts/l1.md", std::string(11999, 'x') + "\xC3\xA9" + std::string(17999, 'y'));
    write("x.md", "<p>outside</p>");

    tools::ToolResult whole = run("read_manuscript", {{"chapter_name", "Arrival"}});
    EXPECT_TRUE(whole.success);
    EXPECT_EQ(whole.entity_type, std::optional<std::string>("chapter"));
    EXPECT_EQ(whole.entity_id, std::optional<std::string>("c1"));
    // Scene 1 uses 11,000 of the 12,000 bytes, so scene 2 is cut to 1,000 and its notice names
    // that offset. Scene 3 gets no text and is only listed. Headings and notices do not count
    // against the budget.
    EXPECT_EQ(whole.message, "## Arrival\n\n### Scene 1\n" + std::string(11000, 'a') + "\n\n### Scene 2\n" +
                                 std::string(1000, 'b') +
                                 "...\n\n[Scene 2 truncated at character 1000 of 2000. Use read_manuscript with "
                                 "chapter_name=\"Arrival\", scene_number=2, offset=1000 to continue.]\n\n"
                                 "[CONTENT CONTINUES: Scenes 3-3 not included due to length. To read them, call "
                                 "read_manuscript with chapter_name=\"Arrival\" and scene_number for each.\n\n"
                                 "Unread scene summaries:\n- Scene 3: No synopsis]");

    const std::string truncation = "to continue reading.)*";
    tools::ToolResult first = run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}});
    // The two-byte character fills bytes 11,999 and 12,000, so a full window would split it. The
    // cut moves back to 11,999, and the notice gives that same offset to continue from.
    EXPECT_EQ(first.message, "## Long — Scene 1\n\n" + std::string(11999, 'x') +
                                 "\n\n*(Content truncated at character 11999 of 30000. Use read_manuscript with "
                                 "chapter_name: \"Long\", scene_number: 1, offset: 11999 to continue reading.)*");
    EXPECT_EQ(first.entity_type, std::optional<std::string>("scene"));
    tools::ToolResult second = run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}, {"offset", 12000}});
    // Offset 12,000 lands on the second byte of the character, so the start moves back to 11,999
    // and the heading shows the moved value.
    EXPECT_TRUE(second.message.starts_with("## Long — Scene 1 (continued from offset 11999)\n\n\xC3\xA9y")) << second.message.substr(0, 60);
    EXPECT_TRUE(second.message.ends_with(truncation));
    tools::ToolResult third = run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}, {"offset", 24000}});
    EXPECT_TRUE(third.message.starts_with("## Long — Scene 1 (continued from offset 24000)\n\n"));
    EXPECT_FALSE(third.message.ends_with(truncation));
    // From 24,000 there are 6,000 bytes left, less than a window, so the scene ends without a
    // notice.
    EXPECT_EQ(third.message.size(), std::string("## Long — Scene 1 (continued from offset 24000)\n\n").size() + 6000);
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Long"}, {"scene_number", 1}, {"offset", 30000}}).message,
              "Offset 30000 is past the end of the scene (30000 characters total)");

    // A stored path outside the manuscripts folder reads as a missing file.
    tools::ToolResult outside = run("read_manuscript", {{"chapter_name", "Empty"}, {"scene_number", 1}});
    EXPECT_TRUE(outside.success);
    EXPECT_EQ(outside.message, "## Empty — Scene 1\n\n*This scene exists but has no content yet. Use write_scene or "
                               "replace_scene_content to add prose.*");
    EXPECT_FALSE(outside.entity_type);
    // The file holds "<p>third</p>", and the tags are gone from the reply.
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Arrival"}, {"scene_number", 3}}).message, "## Arrival — Scene 3\n\nthird");
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Arrival"}, {"scene_number", 4}}).message,
              "Scene 4 not found in 'Arrival' (has 3 scenes)");
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "Nowhere"}}).message, "Chapter 'Nowhere' not found");
    EXPECT_EQ(run("read_manuscript", nullptr).message, "Missing required field: chapter_name");
}

// Scene 1 leaves 100 bytes of the budget. That is too little for a cut piece of scene 2, so the
// scene is listed with its synopsis instead.
TEST_F(ReadTools, ManuscriptBudgetLeavesOutASceneWithoutRoom) {
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES ('c1', 'b1', 'Arrival', 0, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES"
         " ('s1', 'c1', 0, 'manuscripts/s1.md', ''), ('s2', 'c1', 1, 'manuscripts/s2.md', 'The dock');");
    std::filesystem::create_directories(working_dir / "manuscripts");
    std::ofstream(working_dir / "manuscripts/s1.md", std::ios::binary) << std::string(11900, 'a');
    std::ofstream(working_dir / "manuscripts/s2.md", std::ios::binary) << std::string(500, 'b');
    EXPECT_EQ(run("read_manuscript", {{"chapter_name", "1"}}).message,
              "## Arrival\n\n### Scene 1\n" + std::string(11900, 'a') +
                  "\n\n[CONTENT CONTINUES: Scenes 2-2 not included due to length. To read them, call read_manuscript "
                  "with chapter_name=\"Arrival\" and scene_number for each.\n\nUnread scene summaries:\n- Scene 2: The dock]");
}

}  // namespace
}  // namespace pagora::testing

/*
 * Renders the story bible as text from a seeded project and compares it byte for byte with stored
 * golden files. Each render opens its own connection, so it reads what the test has written by SQL
 * up to then. Besides the golden comparison, the tests fix when there is no text at all, which
 * blank lines skipped sections leave in the full text, and how long descriptions are clipped.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bible/bible_fixture.h"
#include "bible/story_bible_text.h"

using pagora::bible::clip_for_story_bible;
using pagora::bible::render_story_bible;

namespace pagora::testing {
namespace {

namespace fs = std::filesystem;

/// Compares with tests/fixtures/bible/<name> byte for byte; PAGORA_REGENERATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& name, const std::optional<std::string>& text) {
    // A failed ASSERT returns from this helper alone, so the caller goes on to the next section
    // and one run reports each mismatch.
    ASSERT_TRUE(text) << name << ": no text";
    fs::path path = fs::path(PAGORA_TEST_FIXTURES) / "bible" / name;
    // The variable needs only to be set; its value is not looked at, so 0 turns rewriting on as
    // well. The new file is then read back and compared with the text it was written from, so a
    // rewriting run says nothing about the output.
    if (std::getenv("PAGORA_REGENERATE_GOLDEN")) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << *text;
    }
    // Binary mode on both writing and reading keeps line endings untouched, which a byte
    // comparison needs.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(*text, golden.str()) << name;
}

class StoryBibleText : public BibleTest {
protected:
    std::optional<std::string> render(std::string_view section, std::optional<std::string_view> filter = {}) {
        SQLite::Database connection = open_db();
        return render_story_bible(connection, section, filter);
    }

    /// Two books: front matter and two chapters in the first, one chapter in the second; characters with
    /// relationships and phases, items in every state of resolution, two timelines and knowledge entries.
    void seed() {
        // Foreign keys are off because some rows point at nothing on purpose: r-ghost names a
        // missing character and k5 a missing event. Several rows are inserted against their sort
        // order, such as b2 before b1 and p-m2 before p-m1, so insertion order cannot pass for
        // sorting. The scene s-gone is marked deleted, yet i-key is resolved in it. Changing any
        // row here can change the golden files.
        exec(R"SQL(
PRAGMA foreign_keys = OFF;
INSERT INTO books (id, name, sort_order) VALUES ('b2', 'Second', 1), ('b1', 'First', 0);
INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES
  ('c-fm', 'b1', 'Book Pages', 0, 'front_matter'),
  ('c-one', 'b1', 'Arrival', 1, 'regular'),
  ('c-two', 'b1', 'Storm', 2, 'regular'),
  ('c-three', 'b2', 'Return', 0, 'regular');
INSERT INTO characters (id, name, role, description) VALUES
  ('ch-anna', 'Anna', 'protagonist', '  Keeper of the lighthouse.
Second line is never shown.'),
  ('ch-bert', 'Bert', 'antagonist', ''),
  ('ch-cara', 'cara', 'minor', 'A long description that runs on and on about the harbour town, its tides, its gulls, its fishing boats, its narrow streets and the old market square where the merchants gather every morning before dawn.');
INSERT INTO timelines (id, name, sort_order) VALUES ('t-side', 'Dream', 1), ('t-main', 'Main', 0), ('t-empty', 'Unused', 2);
INSERT INTO events (id, timeline_id, name, description, sort_order) VALUES
  ('e-start', 't-main', 'Arrival', 'Anna comes to town.', 0),
  ('e-storm', 't-main', 'The storm', 'Waves break the pier.
The lamp goes out.', 1),
  ('e-end', 't-main', 'Calm', '', 2),
  ('e-dream', 't-side', 'Vision', '', 0);
INSERT INTO scenes (id, chapter_id, sort_order, pov_character_id, event_id, character_ids, item_ids, deleted_at) VALUES
  ('s-fm1', 'c-fm', 0, NULL, NULL, '[]', '[]', NULL),
  ('s-fm2', 'c-fm', 1, NULL, NULL, '["ch-cara"]', '[]', NULL),
  ('s-one1', 'c-one', 0, 'ch-anna', 'e-start', '["ch-bert"]', '["i-lantern"]', NULL),
  ('s-one3', 'c-one', 2, 'ch-bert', 'e-start', '[]', '["i-lantern","i-key"]', NULL),
  ('s-gone', 'c-one', 1, 'ch-anna', 'e-storm', '["ch-cara"]', '["i-key"]', '2024-01-01T00:00:00.000Z'),
  ('s-two1', 'c-two', 0, NULL, 'e-storm', '["ch-anna","ch-cara"]', '[]', NULL),
  ('s-three1', 'c-three', 0, 'ch-cara', NULL, '[]', '["i-amulet"]', NULL);
INSERT INTO relationships (id, character_a_id, character_b_id, type, label, bidirectional) VALUES
  ('r-rival', 'ch-anna', 'ch-bert', 'rival', 'old feud', 1),
  ('r-mentor', 'ch-anna', 'ch-cara', 'mentor', '', 0),
  ('r-ghost', 'ch-bert', 'ch-missing', 'enemy', '', 0);
INSERT INTO relationship_phases (id, relationship_id, type, label, start_event_id, end_event_id, sort_order) VALUES
  ('p-rival', 'r-rival', 'friend', 'never shown', NULL, NULL, 0),
  ('p-m2', 'r-mentor', 'ally', 'equals', 'e-storm', NULL, 1),
  ('p-m1', 'r-mentor', 'mentor', '', NULL, 'e-storm', 0);
INSERT INTO items (id, name, item_type, description, significance, requires_resolution, introduced_in_scene_id, resolved_in_scene_id) VALUES
  ('i-lantern', 'Lantern', 'tool', 'A brass storm lantern.', 'Its light guides the boats.
Not this line.', 1, 's-one1', NULL),
  ('i-key', 'Key', '', '', '', 1, 's-one3', 's-gone'),
  ('i-amulet', 'amulet', 'jewel', '', '', 0, NULL, 's-three1');
INSERT INTO knowledge_entries (id, entity_type, entity_id, event_id, content) VALUES
  ('k1', 'character', 'ch-anna', 'e-storm', 'Knows the pier is broken.
And that Bert was there.'),
  ('k2', 'character', 'ch-anna', 'e-start', 'Knows nobody.'),
  ('k3', 'character', 'ch-cara', 'e-dream', 'Sees the lamp.'),
  ('k4', 'item', 'i-lantern', 'e-storm', 'Goes out.'),
  ('k5', 'item', 'i-key', 'e-missing', 'Lost.');
)SQL");
    }
};

TEST_F(StoryBibleText, EverySectionMatchesItsGoldenText) {
    seed();
    for (const char* section : {"full", "characters", "items", "timeline", "knowledge"}) {
        expect_golden(std::string("story_bible_") + section + ".md", render(section));
    }
    // "ANN" is an upper-case part of the name Anna, so this golden file covers a partial filter in
    // another letter case. The next one applies a filter to the full text.
    expect_golden("story_bible_knowledge_filtered.md", render("knowledge", "ANN"));
    expect_golden("story_bible_full_filtered.md", render("full", "c"));
}

TEST_F(StoryBibleText, EmptyProjectsAndUnknownSectionsGiveNoText) {
    // An empty project gives no text even for valid sections, not an empty string.
    for (const char* section : {"full", "characters", "items", "timeline", "knowledge", "Full", ""}) {
        EXPECT_FALSE(render(section)) << section;
    }
    seed();
    // Asked again with data present, because on the empty project "Full" would give nothing even
    // if it were a known section. Section names are matched by exact case.
    EXPECT_FALSE(render("Full"));
    // A filter that matches nothing also gives no text, although entries exist.
    EXPECT_FALSE(render("knowledge", "nobody"));
}

TEST_F(StoryBibleText, SectionsAfterAWrittenOneLeaveTheirBlankLinePairs) {
    exec("INSERT INTO characters (id, name, role) VALUES ('c1', 'Solo', 'minor')");
    // The first newline ends the character's line. The six after it are three pairs, left by the
    // sections that had nothing to write.
    EXPECT_EQ(render("full"), "## Characters (1)\n- **Solo** (minor)\n\n\n\n\n\n\n");
    // A timeline without events writes no timeline section.
    exec("INSERT INTO timelines (id, name) VALUES ('t1', 'Main')");
    EXPECT_FALSE(render("timeline"));
}

TEST_F(StoryBibleText, ClipsToTheFirstLineAndTwoHundredBytes) {
    std::string no_spaces(300, 'x');
    std::string words;
    while (words.size() < 300) words += "word ";
    // The é takes two bytes in UTF-8, at offsets 199 and 200. A cut at 200 bytes would keep half
    // of it, so the whole letter is dropped and 199 bytes remain.
    std::string accented = std::string(199, 'a') + "é" + "rest";  // é spans bytes 199 and 200
    // The 200th byte of the repeated words is a space, and the clipped text ends before it, at
    // 199. In a line short enough not to be cut, the trailing space stays, as in "short ". Leading
    // blanks go, including the wide space U+3000. Only \n ends the first line, so a \r before it
    // is kept.
    const std::pair<std::string, std::string> cases[] = {
        {no_spaces, std::string(200, 'x')},
        {words, words.substr(0, 199)},
        {accented, std::string(199, 'a')},
        {" \t\u3000 short \n second", "short "},
        {"carriage\r\nreturn", "carriage\r"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(clip_for_story_bible(input), expected) << input;
}

}  // namespace
}  // namespace pagora::testing

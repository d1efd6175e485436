#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <filesystem>
#include <iterator>

#include "text/utf8_text.h"
#include "json/record.h"
#include "workspace/manuscript_fixture.h"
#include "workspace/html_text.h"
#include "workspace/manuscript_search.h"
#include "workspace/scene_files.h"
#include "workspace/workspace_commands.h"

using pagora::text::to_lower_unicode;

namespace pagora::workspace::testing {
namespace {

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int index = 0; index < times; ++index) out += text;
    return out;
}

class ManuscriptSearch : public ManuscriptTest {
protected:
    void SetUp() override {
        ManuscriptTest::SetUp();
        book = add_book(*db, root, "Saga");
        chapter = book.chapters[1].id;
    }
    /// A new live scene of the chapter holding `html`.
    Scene scene_with(const std::string& html) {
        Scene made = add_scene(*db, root, chapter);
        std::ofstream(root / made.manuscript_path, std::ios::binary) << html;
        return made;
    }
    std::vector<ManuscriptSearchHit> search(const std::string& query) { return search_manuscripts(project_id, query); }
    BookWithContents book;
    std::string chapter;
};

TEST_F(ManuscriptSearch, BlankQueriesAnswerNothingWithoutOpeningTheProject) {
    // An id that names no project would fail any look-up.
    for (const char* query : {"", "   ", "\t\n", "\xE3\x80\x80"}) {
        EXPECT_TRUE(search_manuscripts("not-a-project", query).empty()) << query;
    }
    EXPECT_NE(failure_of([&] { search_manuscripts("not-a-project", "word"); }), "");
}

TEST_F(ManuscriptSearch, FindsLiveScenesIgnoringCaseAndShowsTheProseAsWritten) {
    Scene lantern = scene_with("<p>The <strong>Lantern</strong> swung over the harbour.</p>");
    Scene deleted = scene_with("<p>a lantern in a deleted scene</p>");
    db->exec("UPDATE scenes SET deleted_at = '2024-01-01T00:00:00.000Z' WHERE id = '" + deleted.id + "'");
    scene_with("<p>lan<em>tern</em> split by a mark</p>");
    scene_with("<p>nothing here</p>");

    auto hits = search("LANTERN");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].scene_id, lantern.id);
    EXPECT_EQ(hits[0].chapter_id, chapter);
    EXPECT_EQ(hits[0].manuscript_path, lantern.manuscript_path);
    EXPECT_EQ(hits[0].snippet, " The Lantern  swung over the harbour. ");
    EXPECT_EQ(json::dump(json::to_json(hits[0])).rfind("{\"scene_id\":", 0), 0u);

    // The needle keeps its spaces: a leading space needs white space (or a tag) before the word.
    EXPECT_EQ(search(" lantern").size(), 1u);
    EXPECT_EQ(search(" antern").size(), 0u);
}

// An ASCII query skips scenes an ASCII search without case rules out, except where a character outside
// ASCII lower-cases into ASCII (the Kelvin sign, "İ"): those still match as the whole lowering would.
TEST_F(ManuscriptSearch, AsciiQueriesMatchWhatTheUnicodeLoweringMatches) {
    scene_with("<p>The ZePhYr rose.</p>");
    scene_with("<p>Twenty \xE2\x84\xAA" "elvin of frost.</p>");
    scene_with("<p>\xC4\xB0zmir at dusk.</p>");
    struct Case {
        const char* query;
        std::size_t hits;
    };
    const Case cases[] = {{"zephyr", 1}, {"ZEPHYR ROSE", 1}, {"zephyrs", 0}, {"kelvin", 1}, {"KELVIN OF", 1},
                          {"izmir", 0}, {"zmir", 1}, {"i", 2}, {"e z", 1}, {"he z", 1}, {"x", 0}, {"r", 3}};
    for (const Case& entry : cases) EXPECT_EQ(search(entry.query).size(), entry.hits) << entry.query;
}

TEST_F(ManuscriptSearch, SnippetsAreCutEightyBytesAroundTheFirstMatch) {
    const std::string before(100, 'b');
    const std::string after(100, 'a');
    struct Case {
        std::string prose;
        std::string snippet;
    };
    const Case cases[] = {
        {"start match" + after, "start match" + std::string(80, 'a') + "\u2026"},
        {before + "match end", "\u2026" + std::string(80, 'b') + "match end"},
        {before + "match" + after, "\u2026" + std::string(80, 'b') + "match" + std::string(80, 'a') + "\u2026"},
        {"match once, match twice", "match once, match twice"},
        // Cuts that fall inside a two-byte character widen the snippet to whole characters.
        {"x" + repeat("\xC3\xA9", 40) + "ymatch" + std::string(79, 'a') + "\xC3\xA9zz",
         "\u2026" + repeat("\xC3\xA9", 40) + "ymatch" + std::string(79, 'a') + "\xC3\xA9\u2026"},
    };
    for (const Case& item : cases) {
        std::size_t match = lower_case(item.prose).find("match");
        EXPECT_EQ(cut_snippet(item.prose, match, 5), item.snippet) << item.prose;
    }
}

TEST_F(ManuscriptSearch, LowerCasingThatChangesByteLengthsKeepsSnippetsWhole) {
    // "İ" (2 bytes) lower-cases to "i̇" (3 bytes): offsets of the lower-cased copy shift by one per İ.
    EXPECT_EQ(lower_case("\xC4\xB0"), "i\xCC\x87");
    std::string prose = repeat("\xC4\xB0", 60) + " Istanbul \xC4\xB0zmir" + repeat("\xC4\xB0", 60);
    Scene scene = scene_with("<p>" + prose + "</p>");
    auto hits = search("\xC4\xB0ZMIR");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].scene_id, scene.id);
    // The match sits at byte 191 of the lower-cased copy but at 131 of the prose: the window, taken at
    // the copy's offsets, starts 80 bytes before 191 and runs to the end.
    EXPECT_EQ(hits[0].snippet, "\u2026" + repeat("\xC4\xB0", 5) + " Istanbul \xC4\xB0zmir" + repeat("\xC4\xB0", 60) + " ");
}

TEST_F(ManuscriptSearch, LongScenesFindMatchesAcrossTheirWholeLengthAsAWholeLowerCasingWould) {
    // Long prose is lower-cased a piece at a time; a match across a piece's end, or after many
    // length-changing letters, lands where lower-casing the whole prose at once puts it.
    struct Case {
        const char* name;
        std::string filler;  // repeated before the needle
        std::size_t before;  // bytes of filler wanted ahead of the needle
    };
    const Case cases[] = {
        {"words, match across the first piece", "word ", 65536 - 3},
        {"no white space at all", "x", 65536 - 2},
        {"length-changing letters", "\xC4\xB0 ", 200000},
        {"far into the scene", "lorem ipsum ", 1 << 20},
    };
    for (const Case& c : cases) {
        std::string prose;
        while (prose.size() < c.before) prose += c.filler;
        prose += "NeedleHere and after" + repeat(c.filler, 40);
        Scene scene = scene_with("<p>" + prose + "</p>");
        auto hits = search("needlehere");
        ASSERT_EQ(hits.size(), 1u) << c.name;
        std::string stripped = strip_html_tags("<p>" + prose + "</p>");
        EXPECT_EQ(hits[0].snippet, cut_snippet(stripped, lower_case(stripped).find("needlehere"), 10)) << c.name;
        db->exec("UPDATE scenes SET deleted_at = '2024-01-01T00:00:00.000Z' WHERE id = '" + scene.id + "'");
    }
}

TEST(ManuscriptSearchLowering, GivesTheUnicodeMappingOfTheWholeText) {
    // Words of ASCII take a table, the others the full mapping; a final sigma looks only within its word.
    const char* texts[] = {
        "Plain ASCII Words, Digits 123 and [Marks]!",
        "\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3\xCE\xA3\xCE\x95\xCE\xA5\xCE\xA3 AND \xCE\xA3 ALONE, A\xCE\xA3 A\xCE\xA3" "B",
        "\xC4\xB0stanbul \xC4\xB0ZM\xC4\xB0R Stra\xC3\x9F" "e \xE1\xBA\x9E \xE2\x84\xAA" "elvin",
        "\xE2\x80\x9CQuoted,\xE2\x80\x9D she said\xE2\x80\x94" "DON\xE2\x80\x99T\tTab\nLine\r\nEnd",
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\x96\x87 MIXED\xE6\x96\x87\xE5\xAD\x97 \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
        "E\xCC\x81TE\xCC\x81 \xC7\x85 \xE1\xBE\x88 \xF0\x90\x90\x80\xF0\x9D\x90\x80 ",
        // Punctuation beside letters without case, and beside a sigma that is final before it.
        "\xE2\x80\x98OK\xE2\x80\x99 \xE2\x80\xA6\xE2\x80\xA6 \xCE\x9F\xCE\xA3\xE2\x80\x9D A\xE2\x80\x94\xCE\xA3",
        // Runs longer than eight bytes, with the marks on either side of the letters' ranges.
        "@AZ[`az{@AZ[`az{@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~ 0123456789abcXYZ\xE2\x80\x94",
        "",
    };
    for (const char* text : texts) EXPECT_EQ(lower_case(text), to_lower_unicode(text)) << text;
}

TEST_F(ManuscriptSearch, ASearchStartsNoThreadInAFreshProcess) {
    // A process of its own, as `pagora call` is: nothing linked into it may start threads at load
    // (a BLAS library's workers) and the search itself runs on the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    scene_with("<p>The harbour at dusk.</p>");
    auto threads = [] {
        auto tasks = std::filesystem::directory_iterator("/proc/self/task");
        return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
    };
    EXPECT_EXIT(
        {
            bool found = search("harbour").size() == 1;
            std::_Exit(found && threads() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ManuscriptSearch, HitsComeInSceneOrderUpToFifty) {
    std::vector<Scene> scenes;
    for (int index = 0; index < 55; ++index) scenes.push_back(scene_with("<p>needle " + std::to_string(index) + "</p>"));
    // The chapter's first scene is empty and skipped; a scene without a path names no file.
    db->exec("UPDATE scenes SET manuscript_path = '' WHERE id = '" + scenes[0].id + "'");
    auto hits = search("needle");
    ASSERT_EQ(hits.size(), max_search_hits);
    for (std::size_t index = 0; index < hits.size(); ++index) EXPECT_EQ(hits[index].scene_id, scenes[index + 1].id);
}

// Only a regular file of valid UTF-8 is read: a link (even to a scene of the project), a pipe (which
// must not hold the search), a folder and invalid bytes under a scene's name are passed over.
TEST_F(ManuscriptSearch, OnlyRegularSceneFilesAreRead) {
    Scene plain = scene_with("<p>needle in a file</p>");
    const std::function<void(const std::filesystem::path&)> replacements[] = {
        [&](const std::filesystem::path& path) { std::filesystem::create_symlink(root / plain.manuscript_path, path); },
        [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
        [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
        [](const std::filesystem::path& path) { std::ofstream(path, std::ios::binary) << "<p>needle \xFF</p>"; },
    };
    for (const auto& replace : replacements) {
        Scene other = scene_with("");
        std::filesystem::remove(root / other.manuscript_path);
        replace(root / other.manuscript_path);
    }
    auto hits = search("needle");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].scene_id, plain.id);
}

}  // namespace
}  // namespace pagora::workspace::testing

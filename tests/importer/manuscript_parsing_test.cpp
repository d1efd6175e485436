/*
 * Checks how a manuscript file is read and how explicit [chapter] and [scene] lines divide it.
 * Failures go through parse_manuscript on real files in a scratch directory and are compared as
 * the JSON a caller would receive. Marker behaviour is tested one level lower, on strings, through
 * find_markers and split_by_markers. The last test joins both levels and shows that a file without
 * a chapter marker goes to the heading splitter instead.
 */
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "importer/import_files.h"
#include "importer/manuscript_parsing.h"
#include "json/record.h"

namespace pagora::importer {
namespace {

using testing::ScratchDataDir;

// Catches AppError alone, so an exception of another type escapes and fails the test. "no failure"
// cannot be mistaken for an error's JSON.
std::string parse_failure(const std::string& path) {
    try {
        parse_manuscript(path);
    } catch (const AppError& error) {
        return error.to_json().dump();
    }
    return "no failure";
}

TEST(ManuscriptParsing, Failures) {
    ScratchDataDir dir;
    testing::write_file(dir.path() / "story.doc", "x");
    // White space alone counts as an empty file.
    testing::write_file(dir.path() / "blank.txt", " \n\t\n");
    EXPECT_EQ(parse_failure((dir.path() / "story.doc").string()),
              R"({"type":"invalid","message":"Invalid project: Parse error: Unsupported file type: .doc"})");
    EXPECT_EQ(parse_failure((dir.path() / "blank.txt").string()),
              R"({"type":"invalid","message":"Invalid project: Parse error: File is empty or no text could be extracted"})");
}

TEST(ManuscriptParsing, AFileInAnOlderEncodingIsRefusedWithWhatToDo) {
    ScratchDataDir dir;
    // \xE9, \x91 and \x92 are single-byte characters of an older encoding and are invalid as UTF-8
    // here. The refusal is of type "io" and names the file, without the "Invalid project" prefix
    // that parse errors carry.
    testing::write_file(dir.path() / "notepad.txt", "Chapter 1\n\nThe caf\xE9 was \x91open\x92.\n");
    std::string failure = parse_failure((dir.path() / "notepad.txt").string());
    EXPECT_TRUE(failure.starts_with("{\"type\":\"io\",\"message\":\"IO error: \u201cnotepad.txt\u201d is not saved as UTF-8"))
        << failure;
    EXPECT_EQ(failure.find("Invalid project"), std::string::npos);
}

std::string scenes_of(const ParsedChapter& chapter) {
    std::string out;
    for (const ParsedScene& scene : chapter.scenes) out += "(" + scene.title + "|" + scene.content + ")";
    return out;
}

TEST(ManuscriptParsing, RefusalsOfUnreadableInputReadAsParseErrors) {
    ScratchDataDir dir;
    // /dev/zero has no end, so the file type must be checked, through the link, before reading
    // starts; a plain read would not finish.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.txt");
    EXPECT_EQ(parse_failure((dir.path() / "zero.txt").string()),
              R"x({"type":"invalid","message":"Invalid project: Parse error: Failed to read file: not a regular file )x"
              R"x((a device, pipe or folder cannot be imported)"})x");
    std::filesystem::path big = dir.path() / "big.rtf";
    testing::write_file(big, "{");
    // 65 × 2^20 bytes is one megabyte above the limit. The content is a lone "{", so the message
    // shows the size being judged rather than the RTF.
    std::filesystem::resize_file(big, 65u << 20);
    EXPECT_EQ(parse_failure(big.string()),
              R"({"type":"invalid","message":"Invalid project: Parse error: Failed to read RTF file: the file is 65 MB, )"
              R"(more than the 64 MB this format may have"})");
}

// Unnamed markers are numbered by position, so the second chapter is "Chapter 2" even after a
// named one. Text ahead of the first scene marker forms an untitled scene that also takes a
// number, which makes the next one "Scene 2". Chapter word counts include the scene marker lines:
// Intro, [scene], A, [scene:, B], B, text and [scene] make 8. Words after a marker on its line are
// dropped, and a scene marker above the first chapter stays in the front matter.
TEST(ManuscriptParsing, ExplicitMarkers) {
    struct Row {
        std::string text;
        std::string expected;  ///< per chapter: title {scenes} word count, chapters joined by " / "
        std::string front_matter;
    } rows[] = {
        {"[chapter: Prologue]\nA\n[chapter]\nB\n[CHAPTER]\nC", "Prologue{(|A)}1 / Chapter 2{(|B)}1 / Chapter 3{(|C)}1", ""},
        {"[chapter]\nIntro\n[scene]\nA\n[scene: B]\nB text\n[scene]\n",
         "Chapter 1{(|Intro)(Scene 2|A)(B|B text)(Scene 4|)}8", ""},
        {"Title line\nBy me\n   [CHAPTER: One] dropped words\nBody", "One{(|Body)}1", "Title line\nBy me"},
        {"[chapter 5]\n[chapter:]\nText.", "", ""},  // neither is a marker: the heading splitter
        {"[chapter: ]\nA", "Chapter 1{(|A)}1", ""},
        {"Intro\n[chapter]", "Chapter 1{}0", "Intro"},
        {"[chapter]\n[chapter]\n\n\n[chapter]\nEnd", "Chapter 1{}0 / Chapter 2{}0 / Chapter 3{(|End)}1", ""},
        {"[scene: Early]\nFront\n[chapter]\nBody", "Chapter 1{(|Body)}1", "[scene: Early]\nFront"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Without a chapter marker the text is not one for split_by_markers, so such a row must
        // expect an empty shape and ends here.
        if (find_markers(row.text, "chapter").empty()) {
            EXPECT_EQ(row.expected, "");
            continue;
        }
        ParsedManuscript result = split_by_markers(row.text, "/x/Book.txt");
        std::string shape;
        for (const ParsedChapter& chapter : result.chapters) {
            if (!shape.empty()) shape += " / ";
            shape += chapter.title + "{" + scenes_of(chapter) + "}" + std::to_string(chapter.word_count);
        }
        EXPECT_EQ(shape, row.expected);
        EXPECT_EQ(result.front_matter, row.front_matter);
        EXPECT_TRUE(result.markers_detected);
        EXPECT_EQ(result.title, "Book");
    }
}

TEST(ManuscriptParsing, MarkerStartsCoverTheBlankLinesAbove) {
    std::string text = "a\n\n \n[chapter]\nb\n";
    std::vector<MarkerMatch> matches = find_markers(text, "chapter");
    ASSERT_EQ(matches.size(), 1u);
    // Offset 2 is the first blank line after "a\n". The marker itself starts at 5 and is nine
    // characters long, so `end` is 14, the offset of its own line break, which is not included.
    EXPECT_EQ(matches[0].start, 2u);
    EXPECT_EQ(matches[0].end, 14u);
    // Long runs of blank lines stay linear.
    std::string many(200000, '\n');
    EXPECT_TRUE(find_markers(many + "[scene]", "scene").size() == 1);
}

TEST(ManuscriptParsing, FilesWithAndWithoutMarkers) {
    ScratchDataDir dir;
    testing::write_file(dir.path() / "marked.txt", "[chapter: One]\none two three four five six seven eight nine ten");
    // A [scene] line on its own does not turn on marker mode; it takes a [chapter] line. This file
    // is therefore split by its "Chapter 1" heading.
    testing::write_file(dir.path() / "plain.md", "Chapter 1\n\nSome words.\n\n[scene]\nMore words.");
    ParsedManuscript marked = parse_manuscript((dir.path() / "marked.txt").string());
    EXPECT_EQ(marked.word_count, 10u);
    // 10 words × 1.3 = 13. The marker line is not counted.
    EXPECT_EQ(marked.estimated_tokens, 13u);
    EXPECT_TRUE(marked.markers_detected);
    ParsedManuscript plain = parse_manuscript((dir.path() / "plain.md").string());
    EXPECT_FALSE(plain.markers_detected);
    ASSERT_EQ(plain.chapters.size(), 1u);
    EXPECT_EQ(plain.chapters[0].title, "Chapter 1");
    EXPECT_EQ(plain.title, "plain");
}

}  // namespace
}  // namespace pagora::importer

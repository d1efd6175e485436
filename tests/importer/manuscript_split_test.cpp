/*
 * Tests the splitter that finds front matter, chapters and scenes in a manuscript from its
 * headings, numbering and break lines. Most cases are table rows: split_manuscript runs on the
 * text, join_titles flattens the result for comparison, and expect_no_lost_prose compares the
 * lines that went in with those that came out. The small builders above each table produce
 * repetitive manuscripts. Later tests cover heading marks from document readers, size limits, a
 * whole novel, word and token counts, and the helper functions on their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/app_error.h"
#include "importer/import_files.h"
#include "importer/manuscript_split.h"
#include "json/record.h"
#include "text/utf8_text.h"
#include "workspace/word_count.h"

using pagora::text::trim_unicode_white_space;
using pagora::workspace::count_words;

namespace pagora::importer {
namespace {

// Returns a copy, because the results serve as map keys that must not depend on the viewed text.
std::string trimmed(std::string_view text) { return std::string(trim_unicode_white_space(text)); }

/// Lower-cased runs of letters and digits.
std::set<std::string> words_of(std::string_view text) {
    std::set<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise not be stored. The casts to
    // unsigned char are needed because isalnum and tolower are undefined for negative values. In
    // the default C locale, bytes outside ASCII separate words, so "Capítulo" gives "cap" and
    // "tulo", in titles and in lines alike.
    for (char c : std::string(text) + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

/// No prose is lost: each input line reappears exactly as often in the front matter and the scenes
/// (every chapter's lines in its scenes), except structure lines (headings, subtitles, scene and
/// break lines), whose words all stand in some title, or that hold no words at all.
void expect_no_lost_prose(std::string_view text, const ParsedManuscript& result) {
    std::map<std::string, int> input, output;
    for (std::string_view line : split_text_lines(text)) {
        if (!trimmed(line).empty()) ++input[trimmed(line)];
    }
    // Words that a heading line may hold although the resulting title drops or rewrites them:
    // "Chapter 3" above "The Long Night" leaves just the subtitle, and "ACT ONE" becomes "Act 1".
    // "b" and "i" come from {{b}} and {{i}} tags. A new heading word that titles drop has to be
    // added here, or its lines are reported as lost prose.
    std::set<std::string> title_words = {"scene", "act",   "chapter", "part", "book", "stave", "episode", "b",
                                         "i",     "one",   "two",     "three", "four", "five", "six",    "seven",
                                         "eight", "nine",  "ten"};
    auto count_lines = [&](std::string_view block, std::map<std::string, int>& into) {
        for (std::string_view line : split_text_lines(block)) {
            if (!trimmed(line).empty()) ++into[trimmed(line)];
        }
    };
    // The output total is built from front matter and scenes. Chapter content repeats the scene
    // text, so adding it too would count those lines twice.
    count_lines(result.front_matter, output);
    for (const ParsedChapter& chapter : result.chapters) {
        title_words.merge(words_of(chapter.title));
        std::map<std::string, int> in_chapter, in_scenes;
        count_lines(chapter.content, in_chapter);
        for (const ParsedScene& scene : chapter.scenes) {
            title_words.merge(words_of(scene.title));
            count_lines(scene.content, in_scenes);
        }
        for (const auto& [line, count] : in_scenes) {
            // operator[] gives 0 for a line the chapter lacks, so a scene line from elsewhere
            // fails here as well as one repeated too often.
            EXPECT_LE(count, in_chapter[line]) << "scene line outside its chapter: " << line;
            output[line] += count;
        }
    }
    // Runs after the titles of all chapters are collected, so a line may be explained by any of
    // them. More copies than the input had is an error at once; fewer is allowed just for
    // structure lines.
    for (const auto& [line, count] : input) {
        EXPECT_LE(output[line], count) << "line repeated: " << line;
        if (output[line] == count) continue;
        std::set<std::string> words = words_of(line);
        // all_of is true for an empty set, which lets break lines such as "* * *" pass. Words that
        // begin with a digit pass too, as in "Scene 2" or "12.".
        bool structure = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return title_words.contains(word) || std::isdigit(static_cast<unsigned char>(word[0]));
        });
        EXPECT_TRUE(structure) << "prose line lost: " << line;
    }
}

// One case of the tables below. `path` supplies the title when the text has none, and its
// extension can change how "#" lines are read. An empty `expected_scenes` fits a single chapter
// whose one scene has no title; two such chapters give " | ".
struct Row {
    std::string name;
    std::string text;
    std::string path;
    std::string expected_chapters;  ///< chapter titles joined by " | "
    std::string expected_scenes;    ///< per chapter its scene titles joined by ",", chapters by " | "
    std::string expected_front_matter;
    std::string expected_title;
};

// An untitled scene adds nothing between the separators, so a chapter with an untitled scene
// followed by "Scene 1 - Dawn" reads ",Scene 1 - Dawn".
std::string join_titles(const ParsedManuscript& result, bool scenes) {
    std::string out;
    for (std::size_t index = 0; index < result.chapters.size(); ++index) {
        if (index > 0) out += " | ";
        if (!scenes) {
            out += result.chapters[index].title;
            continue;
        }
        for (std::size_t scene = 0; scene < result.chapters[index].scenes.size(); ++scene) {
            if (scene > 0) out += ",";
            out += result.chapters[index].scenes[scene].title;
        }
    }
    return out;
}

std::string numbered_chapters(int count, const std::string& body) {
    std::string text;
    for (int number = 1; number <= count; ++number) text += "Chapter " + std::to_string(number) + "\n\n" + body + "\n\n";
    return text;
}

// Headings on consecutive lines with no text between them, the shape of a printed contents list.
// The final empty line separates it from what follows.
std::string contents_lines(int count) {
    std::string text = "Contents\n";
    for (int number = 1; number <= count; ++number) text += "Chapter " + std::to_string(number) + "\n";
    return text + "\n";
}

// Covers the ways to divide a text and the point at which each gives up. Scene lines need at least
// two of them: with acts they become scenes, without acts chapters. Roman numerals on their own
// line divide when they form a sequence, while a single "I" does not, and neither do malformed
// ones such as "IIII" or "IC". A lone level-one Markdown heading, or the first of three, is the
// book title; two alone divide nothing. When no rule applies, the whole text is one chapter named
// after the file.
TEST(ManuscriptSplit, Strategies) {
    std::string twenty;
    for (int number = 1; number <= 20; ++number) twenty += (number > 1 ? " | " : "") + ("Chapter " + std::to_string(number));
    std::string twenty_scenes;
    // Twenty chapters need nineteen separators, hence the strict comparison.
    for (int number = 1; number < 20; ++number) twenty_scenes += " | ";
    std::string contents_twenty = contents_lines(20);
    // Front matter comes back trimmed, so the two line breaks that end the contents list have to
    // go from the expected text.
    contents_twenty.pop_back();
    contents_twenty.pop_back();
    // Headings that follow each other directly are taken for a contents list. In "Chapter 1,
    // Chapter 2, Chapter 1, text, Chapter 2, text" the first two stay in the front matter and the
    // later pair become the chapters. Part and chapter numbers are kept apart, so "Part 1" and
    // "Chapter 1" do not count as repeats. A subtitle under a heading replaces the numbered title,
    // unless it reads like a sentence: "It was raining." remains prose.
    const Row rows[] = {
        {"contents list then chapters", contents_lines(20) + numbered_chapters(20, "Prose here."), "Book.txt",
         twenty, twenty_scenes, contents_twenty, "Book"},
        {"only close headings: one chapter", "Chapter 1\nChapter 2\nChapter 3\n\nSome prose.", "Notes.txt", "Notes",
         "", "", "Notes"},
        {"number words are headings", "Chapter One\n\nText.\n\nChapter Two\n\nMore.", "Notes.txt",
         "Chapter One | Chapter Two", " | ", "", "Notes"},
        {"subtitle line", "Chapter 3\nThe Long Night\n\nIt was dark.", "a.txt", "The Long Night", "", "",
         "a"},
        {"bare heading", "Chapter 3\n\nIt was dark.", "a.txt", "Chapter 3", "", "", "a"},
        {"a sentence is no subtitle", "Chapter 3\nIt was raining.\nThen it stopped.", "a.txt", "Chapter 3", "", "",
         "a"},
        {"heading with dash title", "Chapter 12 - The Fall\n\nText.\n\nPART II\n\nMore.", "a.txt",
         "The Fall | Part II", " | ", "", "a"},
        {"markdown number heading", "Intro\n\n## 3\n\nText.", "a.txt", "Chapter 3", "", "Intro", "a"},
        {"numbered line after a blank", "\n7. Homecoming\n\nText.\n\n8. Away\n\nMore.", "a.txt",
         "Homecoming | Away", " | ", "", "a"},
        {"numbered line inside a paragraph", "We counted:\n12. The Fall of it\ncontinued.", "a.txt", "a", "", "", "a"},
        {"lower-case roman is prose", "Book did it\n\nAnd more.\n\nPart mix of things\n\nText.", "a.txt", "a", "", "",
         "a"},
        {"markdown word is prose", "# Mild Day\n\nText.", "a.txt", "a", "", "", "a"},
        {"capital roman heading", "CHAPTER IV\n\nText.\n\nCHAPTER IIII\n\nMore.", "a.txt", "Chapter IV", "", "", "a"},
        {"parts and chapters keep apart", "Part 1\n\nIntro.\n\nChapter 1\n\nText one.\n\nChapter 2\n\nText two.",
         "a.txt", "Part 1 | Chapter 1 | Chapter 2", " |  | ", "", "a"},
        {"repeated keys keep the last", "Chapter 1\nChapter 2\nChapter 1\n\nText.\n\nChapter 2\n\nMore.", "a.txt",
         "Chapter 1 | Chapter 2", " | ", "Chapter 1\nChapter 2", "a"},
        {"roman lines", "I\n\nFirst.\n\nII\n\nSecond.\n\nIII\n\nThird.", "a.txt", "Chapter I | Chapter II | Chapter III",
         " |  | ", "", "a"},
        {"a single roman line", "I\n\nFirst.", "a.txt", "a", "", "", "a"},
        {"invalid roman lines", "IIII\n\nFirst.\n\nIC\n\nSecond.", "a.txt", "a", "", "", "a"},
        {"acts and scenes",
         "ACT ONE\nScene 1 - Arrival\nThey arrive.\nScene 2\nThey talk.\nACT TWO\nScene 3\nThey leave.", "a.txt",
         "Act 1 | Act 2", "Scene 1 - Arrival,Scene 2 | Scene 3", "", "a"},
        {"marked-up act lines", "{{b}}ACT ONE{{/b}}\nOpening.\n{{b}}Scene 1: {{i}}Dawn{{/i}}{{/b}}\nText.\nACT 02\n"
         "Scene two\nMore.", "a.txt", "Act 1 | Act 2", ",Scene 1 - Dawn | Scene 2", "", "a"},
        {"one scene line ignores acts", "ACT ONE\nScene 1\nText.", "a.txt", "a", "", "", "a"},
        {"scenes without acts", "Cast list\nScene 1\nA.\nScene 2\nB.", "a.txt", "Scene 1 | Scene 2", " | ",
         "Cast list", "a"},
        {"scenes before the first act", "Scene 1\nPrologue text.\nACT ONE\nScene 2\nText two.", "a.txt",
         "Scene 1 | Act 1", " | Scene 2", "", "a"},
        {"markdown level two", "# My Novel\n\n## Beginning\n\nText a.\n\n## End\n\nText b.", "a.txt",
         "Beginning | End", " | ", "# My Novel", "My Novel"},
        {"markdown level one", "# My Novel\n\n# One\n\nA.\n\n# Two\n\nB.", "a.txt", "One | Two", " | ", "# My Novel",
         "My Novel"},
        {"two level-one headings", "# One\n\nA.\n\n# Two\n\nB.", "Draft.md", "Draft", "", "", "Draft"},
        {"scene breaks", "Chapter 1\n\nPassage one.\n\n* * *\n\nPassage two.", "a.txt", "Chapter 1", "Scene 1,Scene 2",
         "", "a"},
        {"scene lines name scenes", "Chapter 1\n\nOpen.\n\nScene 4: The Duel\nSwords.\nScene 5\nAfter.", "a.txt",
         "Chapter 1", "Scene 1,The Duel,Scene 5", "", "a"},
        {"scenery is prose", "Chapter 1\n\nOpen.\n\nScenery: hills\nGreen.", "a.txt", "Chapter 1", "", "", "a"},
        {"no structure", "Just some words.\nAnd more.", "/home/me/Notes.txt", "Notes", "", "", "Notes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParsedManuscript result = split_manuscript(row.text, row.path);
        EXPECT_EQ(join_titles(result, false), row.expected_chapters);
        EXPECT_EQ(join_titles(result, true), row.expected_scenes);
        EXPECT_EQ(result.front_matter, row.expected_front_matter);
        EXPECT_EQ(result.title, row.expected_title);
        EXPECT_FALSE(result.markers_detected);
        expect_no_lost_prose(row.text, result);
        std::string crlf;
        // Repeats each row with Windows line endings. Comparing the full JSON also covers
        // contents, word counts and front matter, so no "\r" may survive in them.
        for (char c : row.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(json::to_json(split_manuscript(crlf, row.path)).dump(), json::to_json(result).dump());
    }
}

// Chapter numbers restart in each volume, so "CHAPTER I" occurs three times, and a fourth time in
// the contents list. The splitter has to treat the restarts as real chapters and the list as front
// matter, although both repeat the same headings.
std::string volumes_text(bool with_contents) {
    std::string text = "PRIDE AND PREJUDICE\n\nBy Jane Austen\n\n";
    if (with_contents) text += "CONTENTS\n\nCHAPTER I\n\nCHAPTER II\n\nCHAPTER III\n\n";
    for (const char* volume : {"I", "II", "III"}) {
        text += std::string("VOLUME ") + volume + "\n\n";
        for (const char* chapter : {"I", "II", "III"}) {
            text += std::string("CHAPTER ") + chapter + "\n\nIt is a truth universally acknowledged in volume " + volume +
                    ".\n\n";
        }
    }
    return text;
}

TEST(ManuscriptSplit, DivisionsNumberWordsMarkupAndBreaks) {
    std::string volumes = "Volume I | Chapter I | Chapter II | Chapter III | Volume II | Chapter I | Chapter II | "
                          "Chapter III | Volume III | Chapter I | Chapter II | Chapter III";
    std::string volume_scenes;
    // Three volumes with a heading and three chapters each make 12 entries, so 11 separators. A
    // volume heading stays an entry of its own although no text stands between it and its first
    // chapter.
    for (int separator = 0; separator < 11; ++separator) volume_scenes += " | ";
    // A number word makes a heading when the line ends there or a title follows: "Part one of the
    // plan was simple." is prose. Bold and italic tags and a closing full stop do not hide a
    // heading, so the marked-up "CHAPTER II." becomes "Chapter II". The book title comes from a
    // first line followed by a by line, from a "Title:" field or from a leading Markdown heading,
    // ahead of the file name. The last row has seven different break lines and so eight scenes.
    const Row rows[] = {
        {"restarting volumes", volumes_text(false), "P.txt", volumes, volume_scenes,
         "PRIDE AND PREJUDICE\n\nBy Jane Austen", "PRIDE AND PREJUDICE"},
        {"restarting volumes after a contents list", volumes_text(true), "P.txt", volumes, volume_scenes,
         "PRIDE AND PREJUDICE\n\nBy Jane Austen\n\nCONTENTS\n\nCHAPTER I\n\nCHAPTER II\n\nCHAPTER III",
         "PRIDE AND PREJUDICE"},
        {"number words to one hundred", "Part Two\n\nChapter Twenty-One\n\nText.\n\nCHAPTER FIFTY-ONE\n\nMore.\n\n"
         "chapter one hundred\n\nLast.", "a.txt", "Part Two | Chapter Twenty-One | Chapter FIFTY-ONE | Chapter one hundred",
         " |  |  | ", "", "a"},
        {"a number word begins prose", "Part one of the plan was simple.\n\nBook two more.", "a.txt", "a", "", "", "a"},
        {"headings in bold markup", "{{b}}Chapter{{/b}} {{b}}One{{/b}}\n\nText {{i}}here{{/i}}.\n\n"
         "{{b}}{{i}}CHAPTER II.{{/i}}{{/b}}\n\nMore.", "a.pdf", "Chapter One | Chapter II", " | ", "", "a"},
        {"a chapter's name after its number", "Chapter 1: The Storm\n\nRain.\n\n## Chapter Two \u2014 Calm\n\nSun.",
         "a.docx", "The Storm | Calm", " | ", "", "a"},
        {"title line in the front matter", "# The Long Road\n\nBy Me\n\n# Part One\n\n## Chapter One\n\nText.",
         "draft.docx", "Part One | Chapter One", " | ", "# The Long Road\n\nBy Me", "The Long Road"},
        {"a title field", "Title: Emma\nAuthor: J.\n\nChapter 1\n\nText.", "x.txt", "Chapter 1", "",
         "Title: Emma\nAuthor: J.", "Emma"},
        {"common scene breaks",
         "Chapter 1\n\na\n\n* * * * *\n\nb\n\n#\n\nc\n\n~\n\nd\n\n\u2042\n\ne\n\n\u00a7\n\nf\n\n"
         "\u2766 \u2766 \u2766\n\ng\n\n*****\n\nh",
         "a.txt", "Chapter 1", "Scene 1,Scene 2,Scene 3,Scene 4,Scene 5,Scene 6,Scene 7,Scene 8", "", "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParsedManuscript result = split_manuscript(row.text, row.path);
        EXPECT_EQ(join_titles(result, false), row.expected_chapters);
        EXPECT_EQ(join_titles(result, true), row.expected_scenes);
        EXPECT_EQ(result.front_matter, row.expected_front_matter);
        EXPECT_EQ(result.title, row.expected_title);
        // In the row with a contents list, "CHAPTER I" goes in four times and comes out once, in
        // the front matter. The other three pass as structure, because "chapter" and "i" both
        // stand in titles.
        expect_no_lost_prose(row.text, result);
    }
}

// Puts a blank line and a sentence under each heading, so none of them looks like a contents
// entry. The sentence repeats the heading, which ties each text to its place.
std::string chapters_headed(const std::vector<std::string>& headings) {
    std::string text;
    for (const std::string& heading : headings) text += heading + "\n\nThe words under " + heading + ".\n\n";
    return text;
}

// Prologue, epilogue and similar words become chapters beside numbered ones but divide nothing by
// themselves, and a preface stays in the front matter. Bare numbers need a run of three: "1." and
// "2." alone are prose. A number that does not continue the run, like 17 between 3 and 4, stays in
// the text, whereas a fresh 1, 2, 3 starts the numbering again. In other languages the heading
// word is kept and its capitals are evened out, also outside ASCII.
TEST(ManuscriptSplit, HeadingWordsBareNumbersAndOtherLanguages) {
    const std::string four = "Prologue | Chapter 1 | Chapter 2 | Epilogue";
    const Row rows[] = {
        {"prologue and epilogue", chapters_headed({"Prologue", "Chapter 1", "Chapter 2", "Epilogue"}), "a.txt", four,
         " |  |  | ", "", "a"},
        {"a preface stays front matter", chapters_headed({"Preface", "Prologue", "Chapter 1", "Chapter 2", "Epilogue"}),
         "a.txt", four, " |  |  | ", "Preface\n\nThe words under Preface.", "a"},
        {"heading words with titles and markers",
         chapters_headed({"## Chapter 1", "## Interlude: The Sea", "## Chapter 2", "## Afterword \u2014 Notes"}), "a.md",
         "Chapter 1 | Interlude: The Sea | Chapter 2 | Afterword: Notes", " |  |  | ", "", "a"},
        {"heading words alone divide nothing", chapters_headed({"Introduction", "Epilogue"}), "a.txt", "a", "", "", "a"},
        {"bare numbers in a run", chapters_headed({"1.", "2.", "3."}), "a.txt", "Chapter 1 | Chapter 2 | Chapter 3",
         " |  | ", "", "a"},
        {"bare roman numerals with stops", chapters_headed({"I.", "II.", "III.", "IV."}), "a.txt",
         "Chapter I | Chapter II | Chapter III | Chapter IV", " |  |  | ", "", "a"},
        {"two numbers are no run", chapters_headed({"1.", "2."}), "a.txt", "a", "", "", "a"},
        {"a stray number inside the run is prose", chapters_headed({"1", "2", "3", "17", "4"}), "a.txt",
         "Chapter 1 | Chapter 2 | Chapter 3 | Chapter 4", " |  |  | ", "", "a"},
        {"a numbering that starts again", chapters_headed({"1", "2", "3", "1", "2", "3"}), "a.txt",
         "Chapter 1 | Chapter 2 | Chapter 3 | Chapter 1 | Chapter 2 | Chapter 3", " |  |  |  |  | ", "", "a"},
        {"a prologue before bare numbers", chapters_headed({"Prologue", "1.", "2.", "3.", "Epilogue"}), "a.txt",
         "Prologue | Chapter 1 | Chapter 2 | Chapter 3 | Epilogue", " |  |  |  | ", "", "a"},
        {"French", chapters_headed({"Chapitre 1", "Chapitre 2", "CHAPITRE 3"}), "a.txt",
         "Chapitre 1 | Chapitre 2 | Chapitre 3", " |  | ", "", "a"},
        {"German and Dutch", chapters_headed({"Kapitel 1", "Kapitel 2", "Hoofdstuk 3"}), "a.txt",
         "Kapitel 1 | Kapitel 2 | Hoofdstuk 3", " |  | ", "", "a"},
        {"Spanish, Italian and Portuguese", chapters_headed({"Cap\u00edtulo 1: La casa", "CAPITOLO II", "Cap\u00edtulo 3"}),
         "a.txt", "La casa | Capitolo II | Cap\u00edtulo 3", " |  | ", "", "a"},
        {"Russian", chapters_headed({"\u0413\u043b\u0430\u0432\u0430 1", "\u0413\u041b\u0410\u0412\u0410 2"}), "a.txt",
         "\u0413\u043b\u0430\u0432\u0430 1 | \u0413\u043b\u0430\u0432\u0430 2", " | ", "", "a"},
        {"CJK", chapters_headed({"\u7b2c\u4e00\u7ae0", "\u7b2c2\u7ae0 \u51fa\u767a", "\u7b2c\u4e09\u56de"}), "a.txt",
         "\u7b2c\u4e00\u7ae0 | \u51fa\u767a | \u7b2c\u4e09\u56de", " |  | ", "", "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParsedManuscript result = split_manuscript(row.text, row.path);
        EXPECT_EQ(join_titles(result, false), row.expected_chapters);
        EXPECT_EQ(join_titles(result, true), row.expected_scenes);
        EXPECT_EQ(result.front_matter, row.expected_front_matter);
        EXPECT_EQ(result.title, row.expected_title);
        // Russian and CJK headings pass the structure test because their letters form no ASCII
        // words: what remains is a digit or nothing at all.
        expect_no_lost_prose(row.text, result);
    }
}

TEST(ManuscriptSplit, HeadingsAreLinesAndBreaksTakeEveryForm) {
    // Three paragraphs that open with a book or chapter number but run on as prose on the same
    // line. Taking any of them for a heading would cut Chapter 1 apart or clash with the real
    // Chapter 2, so they must stay inside its text.
    const std::string whale =
        "Chapter 1\n\nThe first words.\n\n"
        "BOOK I. (Folio), CHAPTER I. (Sperm Whale).--This whale, among the English of old vaguely known as the Trumpa "
        "whale, and the Physeter whale, and the Anvil Headed whale, is the present Cachalot of the French.\n\n"
        "Book I. (Folio) is the largest of the three books.\n\n"
        "Chapter II. (Right Whale).--In one respect this is the most venerable of the leviathans.\n\n"
        "Chapter 2\n\nThe last words.";
    // Break detection depends on form and on contrast. Eight ornaments, each alone on its line,
    // give nine scenes. Three blank lines form a break where the other gaps have one, but when all
    // gaps have two blank lines they are just the spacing of the text. A contents list may be
    // followed by a dedication and still belongs to the front matter. Spaced dots before a page
    // number mark a contents entry, while the three dots of "And Then..." belong to the title.
    const Row rows[] = {
        {"paragraphs that begin like headings", whale, "a.txt", "Chapter 1 | Chapter 2", " | ", "", "a"},
        {"a short title keeps its full stop", "Chapter 4. Mr. Darcy Arrives\n\nText.\n\nChapter 5\n\nMore.", "a.txt",
         "Mr. Darcy Arrives | Chapter 5", " | ", "", "a"},
        {"a long Markdown heading is prose",
         "# Novel\n\n## Beginning\n\nA.\n\n## End\n\nB.\n\n## So this marker opens a paragraph that an author wrote "
         "as the prose of the end\n\nC.",
         "a.txt", "Beginning | End", " | ", "# Novel", "Novel"},
        {"a lone asterisk, ornaments and bullets",
         "Chapter 1\n\na\n\n*\n\nb\n\n\u2766\n\nc\n\n\u2767\n\nd\n\n\u2619\n\ne\n\n\u273b\n\nf\n\n\u273d\n\ng\n\n"
         "\u2756\n\nh\n\n\u2022\n\ni",
         "a.txt", "Chapter 1", "Scene 1,Scene 2,Scene 3,Scene 4,Scene 5,Scene 6,Scene 7,Scene 8,Scene 9", "", "a"},
        {"a run of blank lines", "Chapter 1\n\na\n\nb\n\nc\n\nd\n\n\n\ne\n\nf\n\ng", "a.txt", "Chapter 1",
         "Scene 1,Scene 2", "", "a"},
        {"blank runs everywhere are no breaks", "Chapter 1\n\n\na\n\n\nb\n\n\nc\n\n\nd\n\n\ne", "a.txt", "Chapter 1",
         "", "", "a"},
        {"a contents list before a dedication",
         "Persuasion\n\nBy Jane Austen\n\nContents\n\nChapter 1\nChapter 2\nChapter 3\n\n"
         "For my mother, who read every page of every draft and never once complained.\n\n" +
             numbered_chapters(3, "Prose here."),
         "a.txt", "Chapter 1 | Chapter 2 | Chapter 3", " |  | ",
         "Persuasion\n\nBy Jane Austen\n\nContents\n\nChapter 1\nChapter 2\nChapter 3\n\n"
         "For my mother, who read every page of every draft and never once complained.",
         "Persuasion"},
        {"contents entries with dot leaders",
         "Contents\n\nChapter 1 . . . . . 5\n\nChapter 2 . . . . . 9\n\n" + numbered_chapters(2, "Prose here."), "a.txt",
         "Chapter 1 | Chapter 2", " | ", "Contents\n\nChapter 1 . . . . . 5\n\nChapter 2 . . . . . 9", "a"},
        {"an ellipsis is no dot leader", "Chapter 1: And Then...\n\nText.\n\nChapter 2: Wait\u2026\n\nMore.", "a.txt",
         "And Then... | Wait\u2026", " | ", "", "a"},
        {"a title line without a by line is no title", "Contents\n\nMore front.\n\nChapter 1\n\nText.", "x.txt",
         "Chapter 1", "", "Contents\n\nMore front.", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParsedManuscript result = split_manuscript(row.text, row.path);
        EXPECT_EQ(join_titles(result, false), row.expected_chapters);
        EXPECT_EQ(join_titles(result, true), row.expected_scenes);
        EXPECT_EQ(result.front_matter, row.expected_front_matter);
        EXPECT_EQ(result.title, row.expected_title);
        expect_no_lost_prose(row.text, result);
        // A paragraph taken for a heading would show up as a long title, so this limit applies to
        // the rows as a whole, whatever titles they expect.
        for (const ParsedChapter& chapter : result.chapters) EXPECT_LE(count_words(chapter.title), 12u) << chapter.title;
    }
}

TEST(ManuscriptSplit, ReaderHeadingMarksLeaveNoMarkerInScenes) {
    // With a .docx path, "#" lines are heading marks rather than the author's text. A lower
    // heading at the top of a chapter, or right after a break, names the scene that follows.
    ParsedManuscript result = split_manuscript(
        "# Chapter 1\n\n## The Beginning\n\nText one.\n\n## Later\n\nMore.\n\n# Chapter 2\n\nText two.\n\n* * *\n\n"
        "## After the break\n\nThree.",
        "draft.docx");
    ASSERT_EQ(result.chapters.size(), 2u);
    EXPECT_EQ(join_titles(result, true), "The Beginning | Scene 1,After the break");
    // A lower heading in the middle of a scene neither starts a new one nor disappears: it stays
    // as a bold line. The single scene keeps its title because it came from a heading mark.
    EXPECT_EQ(result.chapters[0].scenes[0].content, "Text one.\n\n{{b}}Later{{/b}}\n\nMore.");
    for (const ParsedChapter& chapter : result.chapters) {
        for (const ParsedScene& scene : chapter.scenes) EXPECT_EQ(scene.content.find('#'), std::string::npos) << scene.content;
    }
    // In plain text a "#" is the author's own.
    EXPECT_EQ(split_manuscript("Chapter 1\n\n# hash\n\nText.", "a.txt").chapters[0].scenes[0].content, "# hash\n\nText.");
}

TEST(ManuscriptSplit, ChaptersAndScenesAreBounded) {
    // Returns the message of the refusal. The fallback text contains none of the phrases searched
    // for below, so a split that succeeds fails the check.
    auto refusal = [](const std::string& text, const std::string& path) {
        try {
            split_manuscript(text, path);
        } catch (const AppError& error) {
            return error.message();
        }
        return std::string("no refusal");
    };
    // One above the limit is refused, while exactly 5,000 chapters are accepted two lines further
    // down.
    std::string chapters = numbered_chapters(5001, "Prose.");
    EXPECT_NE(refusal(chapters, "a.txt").find("more than 5,000 chapter headings"), std::string::npos);
    EXPECT_EQ(split_manuscript(numbered_chapters(5000, "Prose."), "a.txt").chapters.size(), 5000u);
    std::string markdown;
    // These headings follow each other without any text, yet they count toward the limit just as
    // real chapters do.
    for (int index = 0; index < 20000; ++index) markdown += "# H\n";
    EXPECT_NE(refusal(markdown, "a.md").find("more than 5,000 chapter headings"), std::string::npos);
    std::string scenes = "Chapter 1\n\n";
    // The limit is reached inside a single chapter: 20,001 passages with a break after each, one
    // more than allowed.
    for (int index = 0; index < 20001; ++index) scenes += "x\n\n* * *\n\n";
    EXPECT_NE(refusal(scenes, "a.txt").find("more than 20,000 scenes"), std::string::npos);
}

TEST(ManuscriptSplit, FixtureNovelLosesNoProse) {
    // Runs the line check on a complete book, where headings, dialogue and repeated short lines
    // occur together. The 61 chapters also show that no line of the prose was mistaken for a
    // heading.
    std::string text = testing::read_file(testing::fixture_path("pride-and-prejudice.txt"));
    ParsedManuscript result = split_manuscript(text, "pride-and-prejudice.txt");
    EXPECT_EQ(result.chapters.size(), 61u);
    EXPECT_EQ(result.front_matter, "PRIDE AND PREJUDICE\n\nBy Jane Austen");
    expect_no_lost_prose(text, result);
}

TEST(ManuscriptSplit, ContentsWordCountsAndTokens) {
    ParsedManuscript result = split_manuscript(
        "Front words\n\nChapter 1\nThe Start\n\nOne two three.\n\n***\n\nFour five.\n\nChapter 2\n\nSix seven eight nine ten.",
        "x.txt");
    ASSERT_EQ(result.chapters.size(), 2u);
    EXPECT_EQ(result.front_matter, "Front words");
    const ParsedChapter& first = result.chapters[0];
    EXPECT_EQ(first.title, "The Start");
    // Chapter content starts below the subtitle and keeps the break line, while the scenes hold
    // the text on either side of it.
    EXPECT_EQ(first.content, "One two three.\n\n***\n\nFour five.");
    EXPECT_EQ(first.word_count, 5u);  // the break line is no word
    ASSERT_EQ(first.scenes.size(), 2u);
    EXPECT_EQ(first.scenes[1].content, "Four five.");
    EXPECT_EQ(first.scenes[1].word_count, 2u);
    // The total is 5 + 5 from the two chapters; the two words of front matter are not included.
    EXPECT_EQ(result.word_count, 10u);
    EXPECT_EQ(result.estimated_tokens, 13u);  // 10 × 1.3
    EXPECT_EQ(json::to_json(result.chapters[1]).dump(),
              R"({"title":"Chapter 2","content":"Six seven eight nine ten.","scenes":[{"title":"","content":)"
              R"("Six seven eight nine ten.","word_count":5}],"word_count":5})");
    EXPECT_EQ(estimated_tokens_for(10), 13u);
    // The product is cut, not rounded: 3 × 1.3 = 3.9 gives 3.
    EXPECT_EQ(estimated_tokens_for(3), 3u);
    // 4,000,000,000 × 1.3 = 5,200,000,000 exceeds 32 bits, so the result stops at the maximum
    // instead of wrapping to a small number.
    EXPECT_EQ(estimated_tokens_for(4'000'000'000ull), UINT32_MAX);
}

TEST(ManuscriptSplit, SceneSplitting) {
    // Calls the scene splitter on ready-made lines, without chapter detection, and shows each
    // scene as [title|content].
    auto titles = [](std::vector<std::string_view> lines) {
        std::string out;
        for (const ParsedScene& scene : split_chapter_scenes(lines)) out += "[" + scene.title + "|" + scene.content + "]";
        return out;
    };
    EXPECT_EQ(titles({"a", "---", "b", "~~~", "c"}), "[Scene 1|a][Scene 2|b][Scene 3|c]");
    EXPECT_EQ(titles({"Scene 1: Named", "text"}), "[|text]");  // one scene loses its title
    // "Scene 1: Named" has no text before the break, so that scene is dropped together with its
    // title. Numbering counts the scenes that are kept, which makes the unnamed text after "# # #"
    // the second one.
    EXPECT_EQ(titles({"Scene 1: Named", "---", "Scene 2 - Next", "b", "# # #", "c"}), "[Next|b][Scene 2|c]");
    // A scene line starts a new scene without a break line. A title after the colon replaces the
    // whole line, whereas "Scene Two" serves as the title itself.
    EXPECT_EQ(titles({"Scene: Lone", "a", "Scene Two", "b"}), "[Lone|a][Scene Two|b]");
    // Blank lines alone produce no scene at all, not one empty scene.
    EXPECT_EQ(titles({"", "  "}), "");
}

TEST(ManuscriptSplit, NamesAndNumberWords) {
    // Just the last extension is removed, so a dot within the name survives. A path that ends in a
    // slash has no file name, and a name that is not valid UTF-8 cannot be used as a title; both
    // fall back to "Untitled".
    EXPECT_EQ(title_from_file_name("/books/My Novel.final.docx"), "My Novel.final");
    EXPECT_EQ(title_from_file_name("Notes"), "Notes");
    EXPECT_EQ(title_from_file_name("/books/"), "Untitled");
    EXPECT_EQ(title_from_file_name("bad\xff.txt"), "Untitled");
    // Case does not matter. Ten is still known and eleven is not, so callers must handle an empty
    // result.
    EXPECT_EQ(number_word_value("Three"), 3u);
    EXPECT_EQ(number_word_value("TEN"), 10u);
    EXPECT_EQ(number_word_value("eleven"), std::nullopt);
}

}  // namespace
}  // namespace pagora::importer

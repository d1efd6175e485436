// The fixture novel as text, DOCX, RTF and PDF (made once by tests/fixtures/import/make_fixtures.py)
// reads back to the same paragraphs and splits into the same chapters.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "importer/document_text.h"
#include "importer/import_files.h"
#include "importer/manuscript_split.h"
#include "text/utf8_text.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::importer {
namespace {

/// The paragraphs of a text (blocks between blank lines), white space inside each made single spaces
/// and DOCX heading markers dropped.
std::vector<std::string> paragraphs_of(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) paragraphs.push_back(current);
        current.clear();
    };
    for (std::string_view line : split_text_lines(text)) {
        std::string_view trimmed = trim_unicode_white_space(line);
        if (trimmed.empty()) {
            flush();
            continue;
        }
        if (current.empty()) {
            while (trimmed.starts_with('#')) trimmed.remove_prefix(1);
        }
        std::string word;
        for (char c : std::string(trimmed) + " ") {
            if (c == ' ' || c == '\t') {
                if (!word.empty()) current += (current.empty() ? "" : " ") + word;
                word.clear();
            } else {
                word += c;
            }
        }
    }
    flush();
    return paragraphs;
}

std::string read(const std::string& name) {
    DocumentText document = extract_document_text(testing::fixture_path(name).string());
    EXPECT_EQ(document.failure, "") << name;
    return document.text;
}

struct Shape {
    std::vector<std::string> titles;
    std::vector<std::uint32_t> word_counts;
    std::vector<std::string> squeezed_contents;  ///< without white space and hyphens
};

Shape shape_of(const std::string& text, const std::string& name) {
    ParsedManuscript result = split_manuscript(text, testing::fixture_path(name).string());
    EXPECT_EQ(result.title, "PRIDE AND PREJUDICE");  // the front matter's title line, above "By Jane Austen"
    Shape shape;
    for (const ParsedChapter& chapter : result.chapters) {
        shape.titles.push_back(chapter.title);
        shape.word_counts.push_back(chapter.word_count);
        std::string squeezed = chapter.content;
        std::erase_if(squeezed, [](char c) { return c == ' ' || c == '\n' || c == '-'; });
        shape.squeezed_contents.push_back(std::move(squeezed));
    }
    return shape;
}

TEST(ImportFixture, FormatsAgreeOnParagraphsAndChapters) {
    std::string text = read("pride-and-prejudice.txt");
    std::vector<std::string> expected = paragraphs_of(text);
    ASSERT_GT(expected.size(), 2000u);
    EXPECT_EQ(paragraphs_of(read("pride-and-prejudice.docx")), expected);
    EXPECT_EQ(paragraphs_of(read("pride-and-prejudice.rtf")), expected);

    // Pages break paragraphs, so a PDF paragraph may be a piece of one: consecutive pieces make up
    // each paragraph exactly, and the footer page numbers are gone. A word hyphenated at a line end
    // keeps its line break, and loses its hyphen where the book has the word without one ("good-will"
    // beside "goodwill"), so white space and hyphens are left out of this comparison.
    auto squeezed = [](std::string text) {
        std::erase(text, ' ');
        std::erase(text, '-');
        return text;
    };
    std::string pdf = read("pride-and-prejudice.pdf");
    std::vector<std::string> pieces = paragraphs_of(pdf);
    std::size_t piece = 0;
    for (const std::string& paragraph : expected) {
        ASSERT_LT(piece, pieces.size()) << paragraph;
        std::string whole = squeezed(paragraph), joined = squeezed(pieces[piece++]);
        while (joined.size() < whole.size() && piece < pieces.size()) joined += squeezed(pieces[piece++]);
        ASSERT_EQ(joined, whole);
    }
    EXPECT_EQ(piece, pieces.size());

    Shape shape = shape_of(text, "pride-and-prejudice.txt");
    ASSERT_EQ(shape.titles.size(), 61u);
    EXPECT_EQ(shape.titles.front(), "Chapter 1");
    EXPECT_EQ(shape.titles.back(), "Chapter 61");
    for (const std::string& name : {"pride-and-prejudice.docx", "pride-and-prejudice.rtf", "pride-and-prejudice.pdf"}) {
        Shape other = shape_of(read(name), name);
        EXPECT_EQ(other.titles, shape.titles) << name;
        EXPECT_EQ(other.squeezed_contents, shape.squeezed_contents) << name;
        // In the PDF a word hyphenated at a line end counts as two.
        if (!name.ends_with(".pdf")) EXPECT_EQ(other.word_counts, shape.word_counts) << name;
    }
}

// Short PDFs from LibreOffice's export and Chromium's print (tests/fixtures/import/make_pdf_fixtures.py)
// read to exactly the text they read to when they were made: words, spaces, lines, paragraphs and the
// emphasis the font names tell.
TEST(ImportFixture, PdfTextOfEachProducerStaysTheSame) {
    for (std::string name : {"excerpt-lo.pdf", "excerpt-chromium.pdf"}) {
        std::ifstream file(testing::fixture_path(name + ".expected"), std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(read(name), expected) << name;
    }
}

// A password to open the document refuses it; a password only for changing it does not.
TEST(ImportFixture, EncryptedPdfs) {
    EXPECT_EQ(extract_document_text(testing::fixture_path("locked.pdf").string()).failure,
              "Failed to open PDF: the document is encrypted");
    EXPECT_EQ(read("owner-password.pdf"), "It is a truth universally acknowledged.");
}

}  // namespace
}  // namespace pagora::importer

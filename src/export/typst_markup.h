/// Typst markup of a book: page rules, title page, contents and the body built from the export items.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/export_records.h"
#include "export/font_coverage.h"

namespace pagora::exporting {

/// One entry of a book's body in reading order: a front or back matter page, or a chapter.
struct ExportItem {
    enum class Kind { matter_page, chapter };
    Kind kind;
    const ExportScene* scene = nullptr;      ///< for a matter page
    const ExportChapter* chapter = nullptr;  ///< for a chapter
};

/// Where a part of the book starts in its markup: a chapter or matter page, and a scene of it (empty
/// for the chapter's heading).
struct MarkupPlace {
    std::size_t offset = 0;
    std::string chapter;
    std::string scene;
};

/// The markup of a book with the places of its chapters and scenes, in order of their offsets.
struct BookMarkup {
    std::string text;
    std::vector<MarkupPlace> places;
};

/// The whole "main.typ" of a book; the same inputs always give the same text.
std::string generate_typst_markup(const ExportBookContent& content, const ExportSettings& settings);
/// The same markup with its places.
BookMarkup generate_book_markup(const ExportBookContent& content, const ExportSettings& settings);
/// The place that holds the markup's byte `offset`, or nothing before the first chapter.
const MarkupPlace* place_at(const std::vector<MarkupPlace>& places, std::size_t offset);

/// The global rules: page, text, paragraphs, page numbers, hyphenation, headings and the drop-cap import.
/// The font lists end with the faces of `scripts`.
std::string typst_page_setup(const ExportSettings& settings, ScriptSet scripts = 0);
/// The title page; empty unless asked for.
std::string typst_title_page(std::string_view book_name, const ExportSettings& settings, ScriptSet scripts = 0);
/// The `font:` value for a family: the family, then the broad face and the faces of `scripts`, in
/// their fixed order, that it does not repeat.
std::string typst_font_list(std::string_view family, ScriptSet scripts);
/// Whether the page numbers are printed (the folio rules and page markers are written only then).
bool prints_folios(const ExportSettings& settings);
/// The contents page; empty unless asked for.
std::string typst_contents(const ExportSettings& settings);

/// Front matter pages, then the body chapters, then the back matter pages.
std::vector<ExportItem> build_export_items(const std::vector<ExportChapter>& chapters);
bool is_back_matter_kind(std::string_view scene_type);
/// The heading of a matter page, or nothing for a page without a kind.
std::optional<std::string> matter_title(std::string_view scene_type);

/// "One" … "Ninety-nine", then decimal digits.
std::string number_to_words(unsigned number);
std::string to_roman_numeral(unsigned number);

/// Text that the engine prints as written: every markup character and line-start marker escaped.
std::string escape_typst(std::string_view text);
/// Text placed inside a Typst string literal.
std::string typst_string(std::string_view text);
/// One scene's manuscript HTML as Typst markup; with `drop_cap` its first paragraph takes the initial.
std::string scene_html_to_typst(std::string_view html, bool drop_cap);

}  // namespace pagora::exporting

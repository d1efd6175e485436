/// Typst markup of a book: page rules, title page, contents and the body built from the export items.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/export_records.h"

namespace pagora::exporting {

/// One entry of a book's body in reading order: a front or back matter page, or a chapter.
struct ExportItem {
    enum class Kind { matter_page, chapter };
    Kind kind;
    const ExportScene* scene = nullptr;      ///< for a matter page
    const ExportChapter* chapter = nullptr;  ///< for a chapter
};

/// The whole "main.typ" of a book; the same inputs always give the same text.
std::string generate_typst_markup(const ExportBookContent& content, const ExportSettings& settings);

/// The global rules: page, text, paragraphs, page numbers, hyphenation and the drop-cap import. With
/// `cjk` the font lists end with the CJK face.
std::string typst_page_setup(const ExportSettings& settings, bool cjk = false);
/// The title page; empty unless asked for.
std::string typst_title_page(std::string_view book_name, const ExportSettings& settings, bool cjk = false);
/// The `font:` value for a family: the family, then the fallback families it does not repeat.
std::string typst_font_list(std::string_view family, bool cjk);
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

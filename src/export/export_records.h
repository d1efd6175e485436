/// The records that carry a book and its layout through export, and their strict JSON form.
#pragma once

#include <string>
#include <vector>

#include "json/record_fwd.h"
#include "settings/setting_rows.h"

namespace pagora::exporting {

/// One scene of a book in reading order, with its manuscript HTML as the file holds it.
struct ExportScene {
    std::string name;
    std::string html;
    std::string scene_type;
};

/// One chapter of a book, the front matter chapter included.
struct ExportChapter {
    std::string name;
    std::string chapter_type;
    std::vector<ExportScene> scenes;
};

/// The text of one book in reading order.
struct ExportBookContent {
    std::string book_name;
    std::vector<ExportChapter> chapters;
};

/// The page and type layout of an export; lengths in inches, the font size in points.
struct ExportSettings {
    double pageWidth{};
    double pageHeight{};
    double marginTop{};
    double marginBottom{};
    double marginInside{};
    double marginOutside{};
    bool mirrorMargins{};
    std::string fontFamily;
    double fontSize{};
    double lineSpacing{};
    double firstLineIndent{};
    std::string paragraphStyle;
    std::string chapterAlignment;
    std::string chapterStartOn;
    std::string sceneBreakText;
    std::string sceneBreakSpacing;
    bool includeTitlePage{};
    std::string authorName;
    std::string pageNumbers;
    bool includeToc{};
    std::string titlePageAlignment;
    bool hyphenation{};
    bool dropCaps{};
    std::string chapterNumberFormat;
    double paragraphSpacing{};
    std::string headingFontFamily;
};

using ExportSettingsRow = settings::SettingRow<ExportSettings, std::string, double, bool>;
using settings::Absent;

/// The keys in order, with the export dialog's labels. The first are required; those after
/// `authorName` came later, and a stored override without them reads their initial values.
inline constexpr ExportSettingsRow export_settings_rows[] = {
    {.key = "pageWidth", .member = &ExportSettings::pageWidth, .absent = Absent::refused, .label = "Width (in)"},
    {.key = "pageHeight", .member = &ExportSettings::pageHeight, .absent = Absent::refused, .label = "Height (in)"},
    {.key = "marginTop", .member = &ExportSettings::marginTop, .absent = Absent::refused, .label = "Top"},
    {.key = "marginBottom", .member = &ExportSettings::marginBottom, .absent = Absent::refused, .label = "Bottom"},
    {.key = "marginInside", .member = &ExportSettings::marginInside, .absent = Absent::refused,
     .label = "Inside (gutter)"},
    {.key = "marginOutside", .member = &ExportSettings::marginOutside, .absent = Absent::refused, .label = "Outside"},
    {.key = "mirrorMargins", .member = &ExportSettings::mirrorMargins, .absent = Absent::refused,
     .label = "Mirror Margins"},
    {.key = "fontFamily", .member = &ExportSettings::fontFamily, .absent = Absent::refused, .label = "Font Family"},
    {.key = "fontSize", .member = &ExportSettings::fontSize, .absent = Absent::refused, .label = "Font Size"},
    {.key = "lineSpacing", .member = &ExportSettings::lineSpacing, .absent = Absent::refused, .label = "Line Spacing"},
    {.key = "firstLineIndent", .member = &ExportSettings::firstLineIndent, .absent = Absent::refused,
     .label = "First-line Indent"},
    {.key = "paragraphStyle", .member = &ExportSettings::paragraphStyle, .absent = Absent::refused,
     .label = "Paragraph Style"},
    {.key = "chapterAlignment", .member = &ExportSettings::chapterAlignment, .absent = Absent::refused,
     .label = "Chapter Heading Alignment"},
    {.key = "chapterStartOn", .member = &ExportSettings::chapterStartOn, .absent = Absent::refused,
     .label = "Chapter Start"},
    {.key = "sceneBreakText", .member = &ExportSettings::sceneBreakText, .absent = Absent::refused,
     .label = "Scene Break Text"},
    {.key = "sceneBreakSpacing", .member = &ExportSettings::sceneBreakSpacing, .absent = Absent::refused,
     .label = "Scene Break Spacing"},
    {.key = "includeTitlePage", .member = &ExportSettings::includeTitlePage, .absent = Absent::refused,
     .label = "Include Title Page"},
    {.key = "authorName", .member = &ExportSettings::authorName, .absent = Absent::refused, .label = "Author Name"},
    {.key = "pageNumbers", .member = &ExportSettings::pageNumbers, .label = "Page Numbers"},
    {.key = "includeToc", .member = &ExportSettings::includeToc, .label = "Include Table of Contents"},
    {.key = "titlePageAlignment", .member = &ExportSettings::titlePageAlignment, .initial = "center",
     .label = "Title Page Alignment"},
    {.key = "hyphenation", .member = &ExportSettings::hyphenation, .label = "Hyphenation"},
    {.key = "dropCaps", .member = &ExportSettings::dropCaps, .label = "Drop Caps"},
    {.key = "chapterNumberFormat", .member = &ExportSettings::chapterNumberFormat, .initial = "none",
     .label = "Chapter Number Format"},
    {.key = "paragraphSpacing", .member = &ExportSettings::paragraphSpacing, .label = "Paragraph Spacing"},
    {.key = "headingFontFamily", .member = &ExportSettings::headingFontFamily, .label = "Heading Font"},
};

const json::Record<ExportScene>& json_record(const ExportScene*);
const json::Record<ExportChapter>& json_record(const ExportChapter*);
const json::Record<ExportBookContent>& json_record(const ExportBookContent*);
const json::Record<ExportSettings>& json_record(const ExportSettings*);

/// The layout with every field at its initial value, as a reader fills the absent ones.
ExportSettings export_settings_default();

}  // namespace pagora::exporting

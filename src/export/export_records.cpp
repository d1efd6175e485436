/*
 * Describes how the export data maps to JSON: a book with its chapters and their scenes, and the
 * export settings. The content records list their fields by hand, while the settings come from one
 * table of rows that serves both the JSON record and the default values. Each description is a
 * function-local static, built at the first call and shared by reference afterwards. A settings
 * key is therefore added or changed in the table alone, together with its struct member.
 */
#include "export/export_records.h"

#include "json/record.h"
#include "settings/setting_codec.h"
#include "settings/setting_rows.h"

namespace pagora::exporting {

namespace {

using ExportSettingsRow = settings::SettingRow<ExportSettings, std::string, double, bool>;
using settings::Absent;

/// The keys in order, with the export dialog's labels. The first are required; those after
/// `authorName` came later, and a stored override without them reads their initial values.
constexpr ExportSettingsRow export_settings_rows[] = {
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

}  // namespace

// The pointer argument is never read; its type alone picks the overload, so a null pointer of the
// right type is enough. The `scene_type` text decides in build_export_items whether the scene is
// printed before or after the chapters.
const json::Record<ExportScene>& json_record(const ExportScene*) {
    // Being static, the record outlives every caller, which makes the returned reference valid for
    // the rest of the run.
    static const json::Record<ExportScene> record{"ExportScene", {
        json::field("name", &ExportScene::name),
        json::field("html", &ExportScene::html),
        json::field("scene_type", &ExportScene::scene_type),
    }};
    return record;
}

// The value "front_matter" in `chapter_type` turns a chapter into the source of matter pages;
// build_export_items treats any other text as an ordinary chapter, so a misspelt type is printed
// as one and not refused.
const json::Record<ExportChapter>& json_record(const ExportChapter*) {
    // These quoted names are the keys in the JSON and have to match what the other side sends;
    // renaming a C++ member does not change them.
    static const json::Record<ExportChapter> record{"ExportChapter", {
        json::field("name", &ExportChapter::name),
        json::field("chapter_type", &ExportChapter::chapter_type),
        json::field("scenes", &ExportChapter::scenes),
    }};
    return record;
}

// The outermost content record, holding the book's name and its list of chapters. The order of
// that list matters, because build_export_items keeps it for the printed chapters.
const json::Record<ExportBookContent>& json_record(const ExportBookContent*) {
    static const json::Record<ExportBookContent> record{"ExportBookContent", {
        json::field("book_name", &ExportBookContent::book_name),
        json::field("chapters", &ExportBookContent::chapters),
    }};
    return record;
}

// Built from the rows and not field by field, so each key's rule for absence comes along: a
// settings object without "pageWidth" is refused, while one without "titlePageAlignment" reads
// "center". Giving a new key Absent::refused would make the overrides already stored without it
// unreadable.
const json::Record<ExportSettings>& json_record(const ExportSettings*) {
    static const json::Record<ExportSettings> record =
        settings::record_from_rows<ExportSettings>("ExportSettings", export_settings_rows);
    return record;
}

// Uses the same rows as the JSON record, so a fresh value and an older override lacking a later
// key agree, for example on "none" for `chapterNumberFormat`. The required rows name no initial
// value, so page size, margins and fonts still have to be filled in by the caller before the
// result describes a usable page.
ExportSettings export_settings_default() { return settings::fresh_record<ExportSettings>(export_settings_rows); }

}  // namespace pagora::exporting

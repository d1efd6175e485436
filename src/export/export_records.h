/// The records that carry a book and its layout through export, and their strict JSON form.
#pragma once

#include <string>
#include <vector>

#include "json/record_fwd.h"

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

const json::Record<ExportScene>& json_record(const ExportScene*);
const json::Record<ExportChapter>& json_record(const ExportChapter*);
const json::Record<ExportBookContent>& json_record(const ExportBookContent*);
const json::Record<ExportSettings>& json_record(const ExportSettings*);

/// The layout with every field at its initial value, as a reader fills the absent ones.
ExportSettings export_settings_default();

}  // namespace pagora::exporting

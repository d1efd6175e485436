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
    double pageWidth = 0;
    double pageHeight = 0;
    double marginTop = 0;
    double marginBottom = 0;
    double marginInside = 0;
    double marginOutside = 0;
    bool mirrorMargins = false;
    std::string fontFamily;
    double fontSize = 0;
    double lineSpacing = 0;
    double firstLineIndent = 0;
    std::string paragraphStyle;
    std::string chapterAlignment;
    std::string chapterStartOn;
    std::string sceneBreakText;
    std::string sceneBreakSpacing;
    bool includeTitlePage = false;
    std::string authorName;
    // Absent keys below take these values.
    std::string pageNumbers;
    bool includeToc = false;
    std::string titlePageAlignment = "center";
    bool hyphenation = false;
    bool dropCaps = false;
    std::string chapterNumberFormat = "none";
    double paragraphSpacing = 0;
    std::string headingFontFamily;
};

const json::Record<ExportScene>& json_record(const ExportScene*);
const json::Record<ExportChapter>& json_record(const ExportChapter*);
const json::Record<ExportBookContent>& json_record(const ExportBookContent*);
const json::Record<ExportSettings>& json_record(const ExportSettings*);

}  // namespace pagora::exporting

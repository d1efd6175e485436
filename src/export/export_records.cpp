#include "export/export_records.h"

#include "json/record.h"

namespace pagora::exporting {

const json::Record<ExportScene>& json_record(const ExportScene*) {
    static const json::Record<ExportScene> record{"ExportScene", {
        json::field("name", &ExportScene::name),
        json::field("html", &ExportScene::html),
        json::field("scene_type", &ExportScene::scene_type),
    }};
    return record;
}

const json::Record<ExportChapter>& json_record(const ExportChapter*) {
    static const json::Record<ExportChapter> record{"ExportChapter", {
        json::field("name", &ExportChapter::name),
        json::field("chapter_type", &ExportChapter::chapter_type),
        json::field("scenes", &ExportChapter::scenes),
    }};
    return record;
}

const json::Record<ExportBookContent>& json_record(const ExportBookContent*) {
    static const json::Record<ExportBookContent> record{"ExportBookContent", {
        json::field("book_name", &ExportBookContent::book_name),
        json::field("chapters", &ExportBookContent::chapters),
    }};
    return record;
}

const json::Record<ExportSettings>& json_record(const ExportSettings*) {
    using S = ExportSettings;
    static const json::Record<S> record{"ExportSettings", {
        json::field("pageWidth", &S::pageWidth),
        json::field("pageHeight", &S::pageHeight),
        json::field("marginTop", &S::marginTop),
        json::field("marginBottom", &S::marginBottom),
        json::field("marginInside", &S::marginInside),
        json::field("marginOutside", &S::marginOutside),
        json::field("mirrorMargins", &S::mirrorMargins),
        json::field("fontFamily", &S::fontFamily),
        json::field("fontSize", &S::fontSize),
        json::field("lineSpacing", &S::lineSpacing),
        json::field("firstLineIndent", &S::firstLineIndent),
        json::field("paragraphStyle", &S::paragraphStyle),
        json::field("chapterAlignment", &S::chapterAlignment),
        json::field("chapterStartOn", &S::chapterStartOn),
        json::field("sceneBreakText", &S::sceneBreakText),
        json::field("sceneBreakSpacing", &S::sceneBreakSpacing),
        json::field("includeTitlePage", &S::includeTitlePage),
        json::field("authorName", &S::authorName),
        json::field("pageNumbers", &S::pageNumbers).defaulted(),
        json::field("includeToc", &S::includeToc).defaulted(),
        json::field("titlePageAlignment", &S::titlePageAlignment).defaulted(),
        json::field("hyphenation", &S::hyphenation).defaulted(),
        json::field("dropCaps", &S::dropCaps).defaulted(),
        json::field("chapterNumberFormat", &S::chapterNumberFormat).defaulted(),
        json::field("paragraphSpacing", &S::paragraphSpacing).defaulted(),
        json::field("headingFontFamily", &S::headingFontFamily).defaulted(),
    }};
    return record;
}

}  // namespace pagora::exporting

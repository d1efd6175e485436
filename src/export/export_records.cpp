#include "export/export_records.h"

#include "json/record.h"
#include "settings/setting_codec.h"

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
    static const json::Record<ExportSettings> record =
        settings::record_from_rows<ExportSettings>("ExportSettings", export_settings_rows);
    return record;
}

ExportSettings export_settings_default() { return settings::fresh_record<ExportSettings>(export_settings_rows); }

}  // namespace pagora::exporting

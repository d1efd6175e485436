/// A new project from an imported manuscript's approved chapters and scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/record_fwd.h"
#include "project/workspace_manifest.h"

namespace pagora::importer {

struct ImportScene {
    std::string title;
    std::string content;  ///< plain text with the inline markers
};

struct ImportChapter {
    std::string title;
    std::vector<ImportScene> scenes;
};

struct ImportProjectResult {
    project::ProjectInfo project_info;
    std::string book_id;
    std::uint32_t chapter_count = 0;
    std::uint32_t scene_count = 0;
};

const json::Record<ImportScene>& json_record(const ImportScene*);
const json::Record<ImportChapter>& json_record(const ImportChapter*);
const json::Record<ImportProjectResult>& json_record(const ImportProjectResult*);

/// Creates the working directory, its database (a main timeline, one book with a Front Matter chapter
/// and the chapters in order), one HTML file per scene, the version history and the recent entry. The
/// rows go in one transaction and the files atomically; on any failure the new directory is removed
/// and no recent entry written. `front_matter`, the text before the first chapter, fills the Front
/// Matter chapter's scene.
ImportProjectResult create_project_from_import(const std::string& name, const std::string& book_title,
                                               const std::vector<ImportChapter>& chapters,
                                               const std::string& front_matter = {});

}  // namespace pagora::importer

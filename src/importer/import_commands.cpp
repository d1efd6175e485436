#include "importer/import_commands.h"

#include "importer/extraction_run.h"
#include "importer/import_finalise.h"
#include "importer/import_project.h"
#include "importer/manuscript_parsing.h"
#include "ipc/command.h"

namespace pagora::importer {

void register_import_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("parse_manuscript", RunMode::within_call, {"filePath"},
                              [](const std::string& file_path) { return parse_manuscript(file_path); }));
    registry.add(ipc::command("create_project_from_import", RunMode::within_call,
                              {"name", "bookTitle", "chapters", "frontMatter"},
                              [](const std::string& name, const std::string& book_title,
                                 const std::vector<ImportChapter>& chapters,
                                 const std::optional<std::string>& front_matter) {
                                  return create_project_from_import(name, book_title, chapters,
                                                                    front_matter.value_or(std::string()));
                              }));
    registry.add(ipc::command(
        "finalise_import", RunMode::within_call,
        {"projectId", "characters", "locations", "items", "events", "relationships", "chapterEntities"},
        [](const std::string& project_id, const std::vector<FinaliseCharacter>& characters,
           const std::vector<FinaliseLocation>& locations, const std::vector<FinaliseItem>& items,
           const std::vector<FinaliseEvent>& events, const std::vector<FinaliseRelationship>& relationships,
           const std::optional<std::vector<FinaliseChapterEntities>>& chapter_entities) {
            return write_finalised_entities(project_id, characters, locations, items, events, relationships,
                                            chapter_entities);
        }));
    register_extraction_commands(registry);
}

}  // namespace pagora::importer

#include "importer/import_commands.h"

#include "importer/extraction_run.h"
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
    register_finalise_import_command(registry);
    register_extraction_commands(registry);
}

}  // namespace pagora::importer

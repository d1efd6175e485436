#include "templates/template_commands.h"

#include <string>

#include <SQLiteCpp/Database.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "ipc/command.h"
#include "json/document.h"
#include "project/project_lifecycle.h"
#include "templates/template_instantiation.h"
#include "templates/template_records.h"

namespace pagora::templates {
namespace {

/// Reads the template text first, so a refused text creates nothing.
Template read_template(std::string text, std::string_view failure_prefix) {
    try {
        return parse_template(std::move(text));
    } catch (const json::Error& error) {
        throw AppError::invalid(std::string(failure_prefix) + error.message());
    }
}

ProjectInfo create_from(const std::string& name, const Template& document, const std::string& described_as) {
    return create_project_with(name, [&](SQLite::Database& connection, const std::filesystem::path& working_directory) {
        instantiate_template(connection, working_directory, document);
        logging::target("app_lib::commands_template")
            ->info("Created project from {}: {} books, {} chapters, {} scenes, {} characters", described_as,
                   document.books.size(), document.chapters.size(), document.scenes.size(),
                   document.characters.size());
    });
}

}  // namespace

void register_template_commands(ipc::Registry& registry) {
    registry.add(ipc::command("create_project_from_json", ipc::RunMode::within_call, {"name", "templateJson"},
                              [](const std::string& name, const std::string& text) {
                                  Template document = read_template(text, "Failed to parse template JSON: ");
                                  return create_from(name, document, "AI-generated template");
                              }));
}

}  // namespace pagora::templates

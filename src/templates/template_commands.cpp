/*
 * Registers three commands: one lists the built-in templates, and two create a project, from an
 * embedded template or from JSON text given by the caller. Both creating commands parse their text
 * into a Template first and then share create_from, which fills the new project inside the
 * callback of create_project_with. JSON errors leave as AppError::invalid, with a prefix that
 * tells which text was refused.
 */
#include "templates/template_commands.h"

#include <array>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "ipc/command.h"
#include "json/document.h"
#include "json/record.h"
#include "project/project_lifecycle.h"
#include "templates/template_instantiation.h"
#include "templates/template_records.h"
#include "templates/template_texts.h"

using pagora::project::ProjectInfo;
using pagora::project::create_project_with;

namespace pagora::templates {
namespace {

/// The seven built-in templates; the index offers five of them.
constexpr std::array<std::string_view, 7> builtin_ids{"blank",          "three-act-structure", "heros-journey",
                                                     "murder-mystery", "fractured-time",      "trilogy-arc",
                                                     "blackthorn-affair"};

// Asset names start with a slash, so "index.json" is looked up as "/index.json". The text is
// copied by its stored size and needs no terminator.
std::string embedded_text(std::string_view file) {
    const texts::Asset* asset = texts::find_asset("/" + std::string(file));
    if (!asset) throw AppError::invalid("Missing built-in template file: " + std::string(file));
    return std::string(reinterpret_cast<const char*>(asset->data), asset->size);
}

/// Reads the template text first, so a refused text creates nothing.
Template read_template(std::string text, std::string_view failure_prefix) {
    try {
        return parse_template(std::move(text));
    } catch (const json::Error& error) {
        throw AppError::invalid(std::string(failure_prefix) + error.message());
    }
}

// `described_as` goes into the log line only. The callback captures by reference, so it must run
// before this function returns.
ProjectInfo create_from(const std::string& name, const Template& document, const std::string& described_as) {
    return create_project_with(name, [&](SQLite::Database& connection, const std::filesystem::path& working_directory) {
        instantiate_template(connection, working_directory, document);
        logging::target("app_lib::commands_template")
            ->info("Created project from {}: {} books, {} chapters, {} scenes, {} characters", described_as,
                   document.books.size(), document.chapters.size(), document.scenes.size(),
                   document.characters.size());
    });
}

// The index is parsed into typed records and written out again, so a malformed index becomes an
// error instead of reaching the interface.
json::Json list_templates() {
    try {
        return json::to_json(parse_template_index(embedded_text("index.json")));
    } catch (const json::Error& error) {
        throw AppError::invalid("Failed to parse template index: " + error.message());
    }
}

ProjectInfo create_project_from_template(const std::string& name, const std::string& template_id) {
    bool known = false;
    for (std::string_view id : builtin_ids) known = known || id == template_id;
    // The id becomes part of an asset name, so it is checked before any lookup. Without this,
    // "index" would pick up index.json, which is no template.
    if (!known) throw AppError::invalid("Unknown template: " + template_id);
    Template document = read_template(embedded_text(template_id + ".json"), "Failed to parse template: ");
    return create_from(name, document, "template '" + template_id + "'");
}

}  // namespace

void register_template_commands(ipc::Registry& registry) {
    registry.add(ipc::command("list_templates", ipc::RunMode::within_call, {}, [] { return list_templates(); }));
    registry.add(ipc::command("create_project_from_template", ipc::RunMode::within_call, {"name", "templateId"},
                              [](const std::string& name, const std::string& template_id) {
                                  return create_project_from_template(name, template_id);
                              }));
    registry.add(ipc::command("create_project_from_json", ipc::RunMode::within_call, {"name", "templateJson"},
                              [](const std::string& name, const std::string& text) {
                                  // The text comes from the caller, so there is no id to check;
                                  // parsing alone decides whether a project is started.
                                  Template document = read_template(text, "Failed to parse template JSON: ");
                                  return create_from(name, document, "AI-generated template");
                              }));
}

}  // namespace pagora::templates

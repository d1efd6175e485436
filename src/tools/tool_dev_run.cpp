/*
 * Runs one tool call by name outside a chat turn and answers with the serialised result. The
 * tool's row picks the path: a search goes to the installed runner, a read to the read executor
 * and everything else to the write executor.
 */
#include "tools/tool_dev_commands.h"

#include <filesystem>
#include <optional>
#include <string>

#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"
#include "json/nlohmann_json.h"
#include "tools/proposal_commands.h"
#include "tools/read_tools.h"
#include "tools/tool_tables.h"

using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;
using pagora::providers::ProviderToolCall;

namespace pagora::tools {

namespace {

ManuscriptSearchRunner& manuscript_search_runner() {
    // Built empty at first use, so the setter can be called at any point of start-up.
    static ManuscriptSearchRunner runner;
    return runner;
}

}  // namespace

void set_manuscript_search_runner(ManuscriptSearchRunner runner) { manuscript_search_runner() = std::move(runner); }

void register_dev_run_tool(ipc::Registry& registry) {
    using Optional = std::optional<std::string>;
    registry.add(ipc::command(
        "dev_run_tool", ipc::RunMode::within_call, {"projectId", "toolName", "arguments", "bookId", "sceneId"},
        [](const std::string& project_id, const std::string& tool_name, const json::Json& arguments,
           Optional book_id, Optional scene_id) {
            const ToolRow* tool = find_tool_row(tool_name);
            // An empty runner tests false, and the search call then goes on to the write executor
            // below. When a runner is set, it gets the project id and this command opens no
            // database.
            if (tool && tool->use.step == ChatStep::search && manuscript_search_runner()) {
                return serialize_tool_result(manuscript_search_runner()(project_id, json::parse_sorted(arguments.dump())));
            }
            SQLite::Database db = open_existing_project_database(project_id);
            ToolContext context = tool_context_for(db, project_id, book_id, scene_id);
            ProviderToolCall call{new_uuid(), tool_name, json::parse_sorted(arguments.dump())};
            // An unknown name leaves `tool` null and `read` false, so the write executor answers
            // it with "Unknown tool". A tool whose step is `propose` runs at once here, without
            // being queued.
            bool read = tool && tool->use.step == ChatStep::read;
            return serialize_tool_result(
                read ? execute_read_tool(db, context.working_dir.value_or(std::filesystem::path()), call, book_id)
                     : execute_write_tool(db, call, context));
        }));
}

}  // namespace pagora::tools

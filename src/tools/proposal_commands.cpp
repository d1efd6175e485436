/*
 * Offers the running of accepted tool proposals as two IPC commands, one for a single call and one
 * for a batch. Both open the project's database, build a tool context from the optional book and
 * scene, run the work, and then announce the parts of the project that changed before handing the
 * serialised results back. The announcement is worked out from the results themselves, so a failed
 * call adds nothing to it.
 */
#include "tools/proposal_commands.h"

#include <optional>

#include "database/connection.h"
#include "ipc/command.h"
#include "json/nlohmann_json.h"
#include "tools/project_changes.h"

using pagora::db::open_existing_project_database;

namespace pagora::tools {
namespace {

/// The parts changed by the successful ones among serialised results.
ProjectParts parts_changed(const json::Json& results) {
    ProjectParts parts = 0;
    for (const json::Json& result : results) {
        // An entry without a success flag counts as failed, because value() then answers the
        // default given here.
        if (!result.is_object() || !result.value("success", false)) continue;
        if (auto name = result.find("tool_name"); name != result.end() && name->is_string()) {
            // The parts are OR-ed together, so a part touched by several results is still reported
            // once.
            parts |= parts_changed_by(name->get<std::string>());
        }
    }
    return parts;
}

}  // namespace

void register_proposal_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    using Optional = std::optional<std::string>;
    registry.add(ipc::command(
        "execute_tool_call", RunMode::within_call, {"projectId", "toolName", "arguments", "bookId", "sceneId"},
        [](Text project_id, Text tool_name, const json::Json& arguments, Optional book_id, Optional scene_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            ToolContext context = tool_context_for(db, project_id, book_id, scene_id);
            json::Json result =
                serialize_tool_result(run_isolated(db, tool_call(tool_name, arguments), context, execute_write_tool));
            // parts_changed walks a list, so the single result is wrapped in an array of one.
            tell_project_changed(project_id, parts_changed(json::Json::array({result})));
            return result;
        }));
    registry.add(ipc::command(
        "execute_batch", RunMode::within_call, {"projectId", "proposals", "bookId", "sceneId"},
        [](Text project_id, const std::vector<json::Json>& proposals, Optional book_id, Optional scene_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            ToolContext context = tool_context_for(db, project_id, book_id, scene_id);
            json::Json results = execute_batch(db, json::Json(proposals), context);
            tell_project_changed(project_id, parts_changed(results));
            return results;
        }));
}

}  // namespace pagora::tools

/*
 * Registers the tool catalogue, tool run and activity label commands on the registry it is given.
 * The catalogue is built afresh from the four builders at each call, so it shows what they return
 * at that moment.
 */
#include "tools/tool_dev_commands.h"

#include <string>
#include <vector>

#include "ipc/command.h"
#include "json/nlohmann_json.h"
#include "tools/tool_activity.h"
#include "tools/tool_definitions.h"

using pagora::providers::ToolDefinition;

namespace pagora::tools {

namespace {

/// One line per tool, each followed by a line feed, in the order the chat pipeline offers the groups.
std::string catalogue_lines() {
    std::string lines;
    // The braced list owns the four vectors until the loop ends, so the references `group` and
    // `tool` stay valid throughout.
    for (const auto& group : {build_read_tool_definitions(), build_write_tool_definitions(),
                              build_prose_tool_definitions(), build_outline_tool_definition()}) {
        for (const ToolDefinition& tool : group) {
            lines += serialise_tool_definition(tool);
            lines += '\n';
        }
    }
    return lines;
}

}  // namespace

void register_tool_dev_commands(ipc::Registry& registry) {
    registry.add(ipc::command("dev_tool_catalogue", ipc::RunMode::within_call, {},
                              []() { return json::Json(catalogue_lines()); }));
    register_dev_run_tool(registry);
    registry.add(ipc::command("dev_tool_label", ipc::RunMode::within_call, {"toolName", "arguments"},
                              [](const std::string& tool_name, const json::Json& arguments) {
                                  // The command receives a `json::Json`; going through its text
                                  // gives the form that `parse_sorted` returns, which the label
                                  // code reads.
                                  return json::Json(describe_tool_activity(tool_name, json::parse_sorted(arguments.dump())));
                              }));
}

}  // namespace pagora::tools

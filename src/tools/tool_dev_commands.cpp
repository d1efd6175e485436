#include "tools/tool_dev_commands.h"

#include <string>
#include <vector>

#include "ipc/command.h"
#include "tools/tool_definitions.h"

namespace pagora::tools {

namespace {

/// One line per tool, each followed by a line feed, in the order the chat pipeline offers the groups.
std::string catalogue_lines() {
    std::string lines;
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
}

}  // namespace pagora::tools

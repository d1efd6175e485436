#include "app/dev_commands.h"

#include "chat/chat_dev_commands.h"
#include "export/export_registration.h"
#include "importer/import_dev_commands.h"
#include "index/builtin/builtin_dev_commands.h"
#include "index/index_dev_commands.h"
#include "ipc/command.h"
#include "providers/provider_dev_commands.h"
#include "tools/tool_dev_commands.h"

using pagora::providers::register_provider_dev_commands;

namespace pagora::app {

void register_dev_commands([[maybe_unused]] ipc::Registry& registry) {
    // One line per subsystem that has test seams.
    register_provider_dev_commands(registry);
    tools::register_tool_dev_commands(registry);
    chat::register_chat_dev_commands(registry);
    importer::register_import_dev_commands(registry);
    index::register_index_dev_commands(registry);
    index::builtin::register_builtin_model_dev_commands(registry);
    exporting::register_export_dev_commands(registry);
    // `dev_command_rows`: every row of the table, as the page's command wrappers are checked against it.
    registry.add(ipc::command("dev_command_rows", ipc::RunMode::within_call, {},
                              [&registry]() { return json::Json(registry.describe()); }));
}

}  // namespace pagora::app

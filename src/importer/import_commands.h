/// The import's commands.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::importer {

/// `parse_manuscript`, `create_project_from_import` and `finalise_import`, run on the command thread.
void register_import_commands(ipc::Registry& registry);

}  // namespace pagora::importer

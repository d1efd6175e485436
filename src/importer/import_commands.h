/// The import's commands.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::importer {

/// `parse_manuscript`, `create_project_from_import` and `finalise_import`, run on the command thread,
/// and the extraction's `extract_entities` and `cancel_extraction`, run as tasks.
void register_import_commands(ipc::Registry& registry);

/// `finalise_import` alone; part of the above.
void register_finalise_import_command(ipc::Registry& registry);

}  // namespace pagora::importer

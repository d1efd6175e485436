/// The settings family of commands: settings, provider status, model pull, the latest release and the update installer.
#pragma once

namespace pagora {
namespace ipc {
class Registry;
}

void register_settings_commands(ipc::Registry& registry);

}  // namespace pagora

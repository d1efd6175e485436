/// The settings commands: reading and saving the settings, the latest release, and the update installer.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::settings {

void register_settings_commands(ipc::Registry& registry);

}  // namespace pagora::settings

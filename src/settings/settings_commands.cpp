/*
 * Registers the commands through which the page reads and saves settings, asks for the latest
 * release and starts an update. The settings commands run within the call, while the two update
 * commands run as tasks.
 */
#include "settings/settings_commands.h"

#include "ipc/command.h"
#include "settings/latest_release.h"
#include "settings/settings_file.h"
#include "settings/update_installer.h"

namespace pagora::settings {

void register_settings_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("get_settings", RunMode::within_call, {}, [] { return load_ai_settings(); }));
    registry.add_initial("Settings", json::to_json(settings_default()));
    // Sealed credentials are opened before saving because settings_file_text passes each non-empty
    // credential to seal_value, and the answer then holds them in plain form. Blanks are not
    // filled here: an empty ollama_base_url is saved and returned empty, and becomes the default
    // address at the next get_settings.
    registry.add(ipc::command("update_settings", RunMode::within_call, {"settings"}, [](Settings settings) {
        open_sealed_credentials(settings);
        save_settings(settings);
        return settings;
    }));
    registry.add(ipc::command("get_latest_release", RunMode::task, {}, [] { return latest_published_version(); }));
    // The installer answers its failures as plain text, as the shell's own argument errors travel.
    registry.add(ipc::command("install_windows_update", RunMode::task, {"url", "signature"},
                              [](const std::string& url, const std::string& signature) {
                                  // Only UpdateFailure is translated; other exceptions pass
                                  // through unchanged.
                                  try {
                                      install_windows_update(url, signature);
                                  } catch (const UpdateFailure& failure) {
                                      throw ipc::ArgumentError(failure.what());
                                  }
                              }));
}

}  // namespace pagora::settings

/*
 * Reads the environment on each call and caches nothing, so the derived paths follow a changed
 * variable and also pass on the exception from app_data_dir().
 */
#include "files/app_paths.h"

#include <cstdlib>

#include "base/app_error.h"

namespace pagora::files {

namespace {

// A variable set to an empty string counts as unset; otherwise an empty XDG_DATA_HOME would give
// the relative path "Pagora".
std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path app_data_dir() {
    // The override is used as it stands: /tmp/x stays /tmp/x, while XDG_DATA_HOME=/tmp/x gives
    // /tmp/x/Pagora.
    if (auto overridden = env_path("PAGORA_DATA_DIR"); !overridden.empty()) return overridden;
    if (auto xdg = env_path("XDG_DATA_HOME"); !xdg.empty()) return xdg / "Pagora";
    if (auto home = env_path("HOME"); !home.empty()) return home / ".local" / "share" / "Pagora";
    throw AppError::io("Could not determine Application Support directory");
}

std::filesystem::path projects_base_dir() { return app_data_dir() / "projects"; }

std::filesystem::path settings_file_path() { return app_data_dir() / "settings.json"; }

std::filesystem::path credential_key_path() { return app_data_dir() / "credentials.key"; }

std::vector<std::filesystem::path> app_owned_folders() {
    std::filesystem::path data = app_data_dir();
    return {projects_base_dir(), data / "export_temp", data / "webview"};
}

}  // namespace pagora::files

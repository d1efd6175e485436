#include "settings/app_paths.h"

#include <cstdlib>

namespace pagora {

namespace {

std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path app_data_dir() {
    if (auto overridden = env_path("PAGORA_DATA_DIR"); !overridden.empty()) return overridden;
    if (auto xdg = env_path("XDG_DATA_HOME"); !xdg.empty()) return xdg / "Pagora";
    return env_path("HOME") / ".local" / "share" / "Pagora";
}

}  // namespace pagora

/*
 * Works out the application-data folder from the environment and builds the two API clients. The
 * paths are derived anew on each call and nothing is cached, so a changed variable shows at the
 * next call.
 */
#include "settings/app_paths.h"

#include <cstdlib>

#include "app/app_error.h"

namespace pagora {

namespace {

// A variable set to an empty string counts as unset, so the caller falls through to its next
// choice.
std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path app_data_dir() {
    // The override is used as given, with no "Pagora" folder appended.
    if (auto overridden = env_path("PAGORA_DATA_DIR"); !overridden.empty()) return overridden;
    if (auto xdg = env_path("XDG_DATA_HOME"); !xdg.empty()) return xdg / "Pagora";
    if (auto home = env_path("HOME"); !home.empty()) return home / ".local" / "share" / "Pagora";
    throw AppError::io("Could not determine Application Support directory");
}

std::filesystem::path projects_base_dir() { return app_data_dir() / "projects"; }

std::filesystem::path settings_file_path() { return app_data_dir() / "settings.json"; }

}  // namespace pagora

#include "settings/service_addresses.h"

namespace pagora {

std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

OllamaClient new_ollama_client(std::string base_url) {
    using namespace std::chrono_literals;
    return OllamaClient{without_trailing_slashes(std::move(base_url)), HttpClient(HttpLimits{10s, std::nullopt})};
}

OpenAiClient new_openai_client(std::string api_key) {
    using namespace std::chrono_literals;
    return OpenAiClient{openai_base_url(), std::move(api_key), HttpClient(HttpLimits{std::nullopt, 300s})};
}

}  // namespace pagora

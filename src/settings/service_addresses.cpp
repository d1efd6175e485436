/*
 * Supplies the base addresses of the services and builds the update manifest URL. Each call
 * consults one environment variable, and an accepted value replaces all three addresses at once.
 */
#include "settings/service_addresses.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "net/http_client.h"

using pagora::net::without_trailing_slashes;

namespace pagora::settings {

namespace {

std::optional<std::string> test_override() {
    const char* value = std::getenv(test_service_url_variable);
    if (!value) return std::nullopt;
    std::string url = without_trailing_slashes(value);
    for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
        if (!url.starts_with(prefix)) continue;
        std::string_view port = std::string_view(url).substr(prefix.size());
        if (port.empty() || port.size() > 5) return std::nullopt;
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        return url;
    }
    return std::nullopt;
}

std::string address_or_override(const char* fixed) { return test_override().value_or(fixed); }

}  // namespace

std::string openai_base_url() { return address_or_override("https://api.openai.com"); }
std::string anthropic_base_url() { return address_or_override("https://api.anthropic.com"); }
std::string maker_service_base_url() { return address_or_override("https://pagora.app"); }

// The parts are joined as given, with no escaping, so they must already be fit for a URL path.
std::string update_manifest_url(const std::string& target, const std::string& arch, const std::string& current_version) {
    return maker_service_base_url() + "/api/updates/" + target + "/" + arch + "/" + current_version;
}

}  // namespace pagora::settings

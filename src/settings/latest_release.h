/// The latest release as the maker's web service names it, for the interface's fallback update check.
#pragma once

#include <optional>
#include <string>

namespace pagora::settings {

/// GET "/api/latest-release" of the maker's web service: the "version" text of its JSON answer. Any
/// failure (no connection, another status, a malformed or empty answer) means nothing is known: nullopt.
std::optional<std::string> latest_published_version();

}  // namespace pagora::settings

/// The fixed outside addresses: the OpenAI and Anthropic APIs and the maker's web service.
#pragma once

#include <string>

namespace pagora::settings {

/// Environment variable that points all three fixed addresses at one local test server. It is
/// honoured only for a plain-http loopback address (http://127.0.0.1:PORT or http://localhost:PORT),
/// so it can never send a credential to another machine.
inline constexpr const char* test_service_url_variable = "PAGORA_TEST_SERVICE_URL";

/// The OpenAI API's public origin (no path, no trailing "/").
std::string openai_base_url();
/// The Anthropic API's public origin.
std::string anthropic_base_url();
/// The maker's web service: updates, the latest release, the subscription provider and pages.
std::string maker_service_base_url();

/// The release manifest's address on the maker's service for one platform, architecture and running
/// version: "/api/updates/{target}/{arch}/{current_version}".
std::string update_manifest_url(const std::string& target, const std::string& arch, const std::string& current_version);

}  // namespace pagora::settings

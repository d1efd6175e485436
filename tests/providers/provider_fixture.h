/// A loopback server that answers the four chat endpoints, and clients of every provider pointed at it.
#pragma once

#include <optional>
#include <string>

#include "json/record.h"
#include "providers/provider_chat.h"
#include "providers/provider_dev_commands.h"
#include "support/loopback_server.h"

namespace pagora::testing {

inline constexpr const char* test_key = "sk-secret-test-key";

struct ProviderServer {
    LoopbackServer server;
    /// What each endpoint answers next: status, body and content type.
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string base;

    ProviderServer();

    void answer(int next_status, std::string next_body);

    std::optional<providers::ProviderClient> client(const std::string& provider, const std::string& key = test_key);

    /// The exact bytes of the last request that reached the server.
    RawRequest last_request();
};

providers::ChatArgs user_says(std::string text, float temperature = 0.1f);

/// The response as JSON text, every 36-character version-4 UUID id written "<uuid>".
std::string normalised(const providers::ProviderResponse& response);

/// The call's response as normalised JSON, or its error as {"kind", "display", "debug", "friendly"}.
std::string outcome(const std::optional<providers::ProviderClient>& client, providers::ChatArgs args);

}  // namespace pagora::testing

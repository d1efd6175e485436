/// The streaming chat calls: the request, the status check, and one detached reader per stream.
#pragma once

#include <optional>

#include "providers/provider_client.h"
#include "providers/provider_error.h"
#include "providers/provider_types.h"
#include "providers/streams/stream_events.h"

namespace pagora::providers {

/// The result of a streaming call with tools: events as they come (Ollama only) and the whole answer.
struct StreamHandle {
    std::optional<StreamEventReceiver> events;
    ResponseOneshotReceiver response;
};

/// Sends one streamed chat request and returns once its status is known and its reader has started;
/// throws ProviderError for every failure before that (texts as the one-shot call's). Blocks the
/// calling thread until the status arrives: run it on a worker.
StreamEventReceiver stream_chat(const ProviderClient* client, ChatArgs args);
StreamEventReceiver stream_chat(const std::optional<ProviderClient>& client, ChatArgs args);

/// With Ollama a stream that offers the tools, whose whole answer arrives on the one-shot; with any
/// other back-end the one-shot call, its answer already on the one-shot and no events.
StreamHandle stream_chat_with_tools(const ProviderClient* client, ChatArgs args);
StreamHandle stream_chat_with_tools(const std::optional<ProviderClient>& client, ChatArgs args);

}  // namespace pagora::providers

/*
 * Runs one streaming chat for a command and reports what came through. The call yields an event
 * receiver and, with tools, a second receiver for the whole response; the events are drained and
 * relayed first, then the response is awaited. The optional arguments shape the reader: it can
 * start late, stay silent, or walk away part-way. The answer holds the start error, the response
 * and the counts of events and token bytes.
 */
#include "providers/provider_dev_commands.h"

#include <chrono>
#include <thread>

#include "ipc/channel.h"
#include "ipc/command.h"
#include "json/record.h"
#include "providers/provider_chat.h"
#include "providers/streams/provider_stream.h"
#include "settings/settings_file.h"

using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::providers {

namespace {

/// Runs one streaming call with the stored settings and relays its events; after `stop_after` events it
/// drops its receivers, as a cancelling caller does, and holds `hold_ms` before answering.
json::Json dev_provider_stream(ChatArgs request, std::optional<bool> with_tools, std::optional<std::uint64_t> stop_after,
                               std::optional<std::uint64_t> hold_ms, std::optional<std::uint64_t> pause_ms,
                               std::optional<bool> quiet, ipc::Channel on_event) {
    Settings settings = load_ai_settings();
    std::optional<ProviderClient> client = build_provider_client(settings);
    json::Json answer = json::Json::object();
    std::optional<StreamEventReceiver> events;
    std::optional<ResponseOneshotReceiver> response;
    try {
        if (with_tools.value_or(false)) {
            StreamHandle handle = stream_chat_with_tools(client, std::move(request));
            events = std::move(handle.events);
            response = std::move(handle.response);
        } else {
            events = stream_chat(client, std::move(request));
        }
        // "error" tells only whether starting the stream threw. A failure reported later by the
        // stream is relayed as an event of type "error" and leaves this null.
        answer["error"] = nullptr;
    } catch (const ProviderError& error) {
        answer["error"] = provider_error_json(error);
    }
    // Sleeps before the first receive, so a started stream runs for that time with nobody reading
    // it.
    if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(*pause_ms));
    std::uint64_t count = 0;
    std::uint64_t text_bytes = 0;
    bool dropped = false;
    if (events) {
        // The limit is tested before receiving: with stop_after 3, three events are taken and a
        // fourth is not asked for; with 0, none is taken. A stream that ends earlier leaves
        // through the break and does not count as dropped.
        while (!(stop_after && count >= *stop_after)) {
            std::optional<ProviderStreamEvent> event = recv_stream_event(*events);
            if (!event) break;
            ++count;
            // Counts bytes, not characters, and only of token events; thinking text is left out.
            if (event->kind == ProviderStreamEvent::Kind::token) text_bytes += event->text.size();
            // Quiet mode stops the relaying but not the counting; the "dropped" notice below is
            // still sent.
            if (!quiet.value_or(false)) on_event.send(stream_event_json(*event));
        }
        if (stop_after && count >= *stop_after) {
            // The time is taken and sent before the receivers go, so at_ms is not later than the
            // drop itself. It is wall-clock time, which another process can compare with its own.
            auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            on_event.send_event("dropped", {{"at_ms", now.count()}});
            events.reset();
            response.reset();
            dropped = true;
        }
    }
    answer["response"] = nullptr;
    // Waits only after the event loop has ended; waiting earlier would hold back the relayed
    // events until the response was there. If no response comes, the null set above stays.
    if (response && !dropped) {
        if (std::optional<ProviderResponse> whole = response->wait()) answer["response"] = json::to_json(*whole);
    }
    // Delays the answer only after a drop, keeping the command open while the receivers are
    // already gone.
    if (dropped && hold_ms) std::this_thread::sleep_for(std::chrono::milliseconds(*hold_ms));
    answer["events"] = count;
    answer["text_bytes"] = text_bytes;
    return answer;
}

}  // namespace

void register_provider_dev_stream_command(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("dev_provider_stream", RunMode::task,
                              {"request", "withTools", "stopAfter", "holdMs", "pauseMs", "quiet", "onEvent"},
                              dev_provider_stream));
}

}  // namespace pagora::providers

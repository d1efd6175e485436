/// The events of a chat turn and their writer: {"type": tag, "data": payload} on the turn's channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/channel.h"
#include "json/record_fwd.h"

namespace pagora::chat_turn {

/// One chat event. Object payloads of tool_activity, memory_saved, context_usage and done keep their
/// members in the listed order; route, trace, outline_preview and proposals are sorted-key values.
struct ChatStreamEvent {
    std::string type;
    json::Json data;

    static ChatStreamEvent status(std::string text) { return {"status", std::move(text)}; }
    static ChatStreamEvent route(const nlohmann::json& decision) { return {"route", sorted(decision)}; }
    static ChatStreamEvent trace(const nlohmann::json& trace) { return {"trace", sorted(trace)}; }
    static ChatStreamEvent token(std::string text) { return {"token", std::move(text)}; }
    static ChatStreamEvent thinking(std::string text) { return {"thinking", std::move(text)}; }
    static ChatStreamEvent tool_proposals(const json::Json& proposals) {
        return {"tool_proposals", proposals};
    }
    /// {tool_name, label, status, kind}: the kind ("read", "write", "prose") comes from the tool's row.
    static ChatStreamEvent tool_activity(std::string tool_name, std::string label, std::string status);
    static ChatStreamEvent memory_saved(std::string content, std::string category);
    static ChatStreamEvent context_usage(std::uint64_t used_chars, std::uint64_t budget_chars,
                                         std::uint64_t message_count);
    static ChatStreamEvent outline_preview(const json::Json& preview) {
        return {"outline_preview", preview};
    }
    static ChatStreamEvent done(std::string content, std::optional<std::string> message_id);
    static ChatStreamEvent error(std::string text) { return {"error", std::move(text)}; }

    /// A generic value with its object members in ascending byte order of their keys.
    static json::Json sorted(const nlohmann::json& value);
};

/// Writes the event on the channel. A channel that is gone drops it; the turn never fails for it.
/// Answers false when the event could not be delivered.
bool send_chat_event(const ipc::Channel& channel, const ChatStreamEvent& event);

}  // namespace pagora::chat_turn

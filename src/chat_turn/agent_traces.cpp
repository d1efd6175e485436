// The traces of the agent loop's iterations: the messages each added and the size of each call.
#include "chat_turn/agent_loop_steps.h"

#include "tools/tool_definitions.h"

using pagora::providers::ProviderMessage;
using pagora::providers::ProviderToolCall;
using pagora::providers::ToolDefinition;
using pagora::providers::role_text;

namespace pagora::chat_turn {

namespace {

// The limit counts bytes. Text of exactly 200 bytes passes whole with a limit of 200; longer text
// is cut where floor_boundary puts the limit, and the three dots are added after the cut, on top
// of what was kept.
std::string clipped(const std::string& content, std::size_t limit) {
    if (content.size() <= limit) return content;
    return content.substr(0, floor_boundary(content, limit)) + "...";
}

}  // namespace

// Only messages from index initial on are listed, so the caller passes the list's size from before
// the iteration. With nothing added the result is an empty array, not null.
nlohmann::json new_messages_trace(const std::vector<ProviderMessage>& messages, std::size_t initial) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t index = initial; index < messages.size(); ++index) {
        const ProviderMessage& message = messages[index];
        nlohmann::json entry = {{"role", role_text(message.role)}, {"content", clipped(message.content, 200)}};
        // The tool_calls and tool_call_id keys exist only on messages that carry them. Of a call
        // only id and name are kept; its arguments stay out of the trace.
        if (message.tool_calls) {
            nlohmann::json calls = nlohmann::json::array();
            for (const ProviderToolCall& call : *message.tool_calls) calls.push_back({{"id", call.id}, {"name", call.name}});
            entry["tool_calls"] = std::move(calls);
        }
        if (message.tool_call_id) entry["tool_call_id"] = *message.tool_call_id;
        out.push_back(std::move(entry));
    }
    return out;
}

nlohmann::json call_statistics(const AgentLoopState& loop, const std::vector<ToolDefinition>& tools) {
    std::size_t message_chars = 0;
    for (const ProviderMessage& message : loop.loop_messages) message_chars += message.content.size();
    std::size_t schema_chars = 0;
    for (const ToolDefinition& tool : tools) {
        schema_chars += tool.name.size() + tool.description.size() + tool.parameters.dump().size();
    }
    // The estimate takes four bytes as one token and rounds down: 1000 bytes of messages and 603
    // of schemas give 1603 / 4 = 400.
    return {{"est_input_tokens", (message_chars + schema_chars) / 4},
            {"message_chars", message_chars},
            {"tool_schema_chars", schema_chars},
            {"num_tools", tools.size()},
            {"num_messages", loop.loop_messages.size()}};
}

}  // namespace pagora::chat_turn

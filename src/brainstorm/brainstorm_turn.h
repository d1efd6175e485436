/// One brainstorm turn: the system prompt, the requests with the two tools, the events and Stop.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chat_turn/chat_generation_state.h"
#include "ipc/channel.h"
#include "json/record_fwd.h"
#include "providers/provider_types.h"

namespace pagora::brainstorm {

/// The cancel flag of the running brainstorm turn, if any; each turn puts in its own.
struct BrainstormGenerationState {
    std::mutex mutex;
    chat_turn::CancelFlag flag;
};

}  // namespace pagora::brainstorm

namespace pagora::brainstorm {

/// One message of the conversation as the page sends it.
struct BrainstormMessageInput {
    std::string role;
    std::string content;
};
const json::Record<BrainstormMessageInput>& json_record(const BrainstormMessageInput*);

/// The most requests of one turn; the last offers no tools.
inline constexpr int max_requests = 4;

/// The fixed part of the system prompt: 71 lines, each ending in a line feed.
std::string_view base_system_text();

/// The base text, the gathered concept (or the no-information text) and the closing reminder.
std::string build_system_prompt(const providers::JsonValue& extracted_data);

/// The system message, then the conversation (or the greeting request when it is empty).
std::vector<providers::ProviderMessage> build_turn_messages(const std::string& system_prompt,
                                                 const std::vector<BrainstormMessageInput>& messages);

/// The text that answers the model's call of a tool by that name.
std::string_view tool_result_text(std::string_view tool_name);

/// Adds one response's text to the reply, dropping blank texts and repeats.
void add_response_text(std::string& reply, const std::string& text, bool with_tool_calls);

/// One whole turn, its events sent on `events`; answers once done was sent. Throws AppError
/// ("Settings error: …") before any event when the settings cannot be loaded.
void run_brainstorm_turn(const std::vector<BrainstormMessageInput>& messages, const providers::JsonValue& extracted_data,
                         const ipc::Channel& events, BrainstormGenerationState& state);

/// Sets the running turn's flag; nothing without a turn.
void cancel_brainstorm(BrainstormGenerationState& state);

}  // namespace pagora::brainstorm

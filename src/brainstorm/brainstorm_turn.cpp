/*
 * Runs one turn of the conversation from start to finish inside a single call. Requests go out in
 * a loop: a response with tool calls has those calls forwarded as events and answered with canned
 * texts in the conversation, and the next request then carries them. The loop ends at a response
 * without tool calls, at a failure, at Stop or at the request limit; the gathered reply is then
 * sent in pieces, followed by done. The turn and cancel_brainstorm share one atomic flag, whose
 * pointer sits in the state behind its mutex.
 */
#include "brainstorm/brainstorm_turn.h"

#include <optional>
#include <utility>

#include "base/app_error.h"
#include "base/logging.h"
#include "brainstorm/brainstorm_tools.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "providers/provider_client.h"
#include "settings/settings_file.h"
#include "text/utf8_text.h"

using pagora::chat_turn::CancelFlag;
using pagora::providers::ChatArgs;
using pagora::providers::JsonValue;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderToolCall;
using pagora::providers::ToolDefinition;
using pagora::providers::build_provider_client;
using pagora::providers::friendly_provider_error;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::load_settings_for_command;
using pagora::text::reply_pieces;

namespace pagora::brainstorm {

namespace {

auto log() { return logging::target("app_lib::commands_brainstorm"); }

constexpr float turn_temperature = 0.7f;
constexpr std::uint32_t turn_context_window = 8192;

bool is_set(const CancelFlag& flag) { return flag->load(std::memory_order_relaxed); }

/// Empties the state when the turn ends, however it ends.
class StateReset {
public:
    explicit StateReset(BrainstormGenerationState& state) : state_(state) {}
    // The mutex is taken because cancel_brainstorm may be reading the pointer at the same moment;
    // once it is empty, a late Stop does nothing.
    ~StateReset() {
        std::lock_guard lock(state_.mutex);
        state_.flag.reset();
    }
    StateReset(const StateReset&) = delete;
    StateReset& operator=(const StateReset&) = delete;

private:
    BrainstormGenerationState& state_;
};

void send_tool_call(const ipc::Channel& events, const ProviderToolCall& call) {
    json::Json data = json::Json::object();
    data["name"] = call.name;
    data["arguments"] = json::Json(call.arguments);
    events.send_event("tool_call", std::move(data));
}

}  // namespace

void run_brainstorm_turn(const std::vector<BrainstormMessageInput>& messages, const JsonValue& extracted_data,
                         const ipc::Channel& events, BrainstormGenerationState& state) {
    // Loaded before the flag is put into the state, so a throw here leaves the state untouched.
    Settings settings = load_settings_for_command();
    const std::optional<ProviderClient> client = build_provider_client(settings);
    // A new flag for each turn keeps an earlier Stop from ending this one. The local pointer keeps
    // the flag alive for the loop whatever happens to the state's copy.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(state.mutex);
        state.flag = flag;
    }
    // Declared after the locked block has closed, since its destructor locks the same mutex. From
    // here on, an exception also empties the state.
    StateReset reset(state);

    const std::string system_prompt = build_system_prompt(extracted_data);
    const std::vector<ToolDefinition> tools = build_brainstorm_tools();
    std::vector<ProviderMessage> conversation = build_turn_messages(system_prompt, messages);
    std::optional<std::string> keep_alive;
    if (settings.provider_type == ProviderType::ollama) keep_alive = settings.ollama_keep_alive;

    std::string reply;
    // With max_requests at 4, requests 1 to 3 offer the tools and request 4 does not, which steers
    // the model to finish in text.
    for (int request = 1; request <= max_requests; ++request) {
        if (is_set(flag)) break;
        ChatArgs args;
        // Copied, not moved, because the conversation grows and is sent again with the next
        // request.
        args.messages = conversation;
        args.model = settings.generation_model;
        if (request < max_requests) args.tools = tools;
        args.keep_alive = keep_alive;
        args.num_ctx = turn_context_window;
        args.temperature = turn_temperature;
        args.think = false;
        args.cancel = flag;
        ProviderResponse response;
        try {
            response = provider_chat(client, std::move(args));
        } catch (const ProviderError& error) {
            // Stop abandons the request under way: it forwards nothing and reports no failure.
            if (!is_set(flag)) {
                log()->error("Brainstorm request {} failed: {}", request, error.display());
                events.send_event("error", friendly_provider_error(error));
            }
            // Leaves the loop, not the function: text gathered from earlier requests is still
            // sent, and done still follows the error event.
            break;
        } catch (const std::exception& error) {
            if (!is_set(flag)) {
                log()->error("Brainstorm request {} failed: {}", request, error.what());
                // Other exceptions are wrapped as a provider error, so the page gets the same kind
                // of error event for both.
                events.send_event("error", friendly_provider_error(ProviderError::http(error.what())));
            }
            break;
        }
        // Stop may have come while the request was running; its response is then dropped whole,
        // tool calls and text included.
        if (is_set(flag)) break;
        if (response.tool_calls.empty()) {
            add_response_text(reply, response.content, false);
            break;
        }
        for (const ProviderToolCall& call : response.tool_calls) send_tool_call(events, call);
        add_response_text(reply, response.content, true);
        ProviderMessage assistant = new_provider_message(ProviderRole::assistant, response.content);
        assistant.tool_calls = response.tool_calls;
        // The assistant message with its calls must stand before their results, and each result
        // names the id of its call, so that the provider can pair them.
        conversation.push_back(std::move(assistant));
        for (const ProviderToolCall& call : response.tool_calls) {
            // The result depends on the tool's name alone; the arguments travel to the page in the
            // tool_call event and are not examined here.
            ProviderMessage result = new_provider_message(ProviderRole::tool, std::string(tool_result_text(call.name)));
            result.tool_call_id = call.id;
            conversation.push_back(std::move(result));
        }
    }

    // The pieces are cut from the finished reply after the last request, so no token event
    // precedes a tool_call event.
    for (const std::string& piece : reply_pieces(reply)) {
        if (is_set(flag)) break;
        events.send_event("token", piece);
    }
    json::Json done = json::Json::object();
    // Carries the full reply even if Stop cut the pieces short, so the page may receive more text
    // here than in the token events.
    done["content"] = reply;
    events.send_event("done", std::move(done));
}

void cancel_brainstorm(BrainstormGenerationState& state) {
    std::lock_guard lock(state.mutex);
    // The lock protects the pointer, not the flag's value. Relaxed order is enough because the
    // flag publishes no other data.
    if (state.flag) state.flag->store(true, std::memory_order_relaxed);
}

}  // namespace pagora::brainstorm

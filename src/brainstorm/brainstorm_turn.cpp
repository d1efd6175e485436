#include "brainstorm/brainstorm_turn.h"

#include <optional>
#include <utility>

#include "base/app_error.h"
#include "base/logging.h"
#include "brainstorm/brainstorm_resources.h"
#include "brainstorm/brainstorm_tools.h"
#include "json/record.h"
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
using pagora::text::trim_unicode_white_space;

namespace pagora::brainstorm {

const json::Record<BrainstormMessageInput>& json_record(const BrainstormMessageInput*) {
    static const json::Record<BrainstormMessageInput> record{"BrainstormMessageInput", {
        json::field("role", &BrainstormMessageInput::role),
        json::field("content", &BrainstormMessageInput::content),
    }};
    return record;
}

namespace {

auto log() { return logging::target("app_lib::commands_brainstorm"); }

constexpr const char* no_information_text =
    "No information gathered yet. The user just arrived. Give a brief, warm greeting and ask what they'd like to "
    "write about. Keep it short — one or two sentences, ending with a question. Example: \"I'd love to help you plan "
    "your book! What kind of story are you thinking about?\"";

constexpr const char* reminder_text =
    "REMINDER — your response MUST end with a question mark (?) unless you are calling ready_to_create. No "
    "exceptions. Check your response before finishing — does it end with a question?";

constexpr const char* greeting_request_text =
    "[The user just opened the new book brainstorm. They haven't said anything yet. Greet them warmly and ask what "
    "kind of book they'd like to write.]";

constexpr float turn_temperature = 0.7f;
constexpr std::uint32_t turn_context_window = 8192;

bool is_set(const CancelFlag& flag) { return flag->load(std::memory_order_relaxed); }

/// Empties the state when the turn ends, however it ends.
class StateReset {
public:
    explicit StateReset(BrainstormGenerationState& state) : state_(state) {}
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

std::string_view base_system_text() {
    const resources::Asset* asset = resources::find_asset("/system_prompt.txt");
    if (!asset) return {};
    return {reinterpret_cast<const char*>(asset->data), asset->size};
}

std::string build_system_prompt(const JsonValue& extracted_data) {
    std::string prompt(base_system_text());
    if (extracted_data.is_object() && !extracted_data.empty()) {
        prompt += "\nCurrent book concept gathered so far:\n";
        prompt += extracted_data.dump(2, ' ', false, JsonValue::error_handler_t::replace);
        prompt += "\n\nDo not ask for information already captured above. Focus on what's missing or ask if they'd "
                  "like to add anything else.";
    } else {
        prompt += '\n';
        prompt += no_information_text;
    }
    prompt += "\n\n";
    prompt += reminder_text;
    return prompt;
}

std::vector<ProviderMessage> build_turn_messages(const std::string& system_prompt,
                                                 const std::vector<BrainstormMessageInput>& messages) {
    std::vector<ProviderMessage> out;
    out.push_back(new_provider_message(ProviderRole::system, system_prompt));
    for (const BrainstormMessageInput& message : messages) {
        ProviderRole role = message.role == "system"      ? ProviderRole::system
                            : message.role == "assistant" ? ProviderRole::assistant
                                                          : ProviderRole::user;
        out.push_back(new_provider_message(role, message.content));
    }
    if (messages.empty()) out.push_back(new_provider_message(ProviderRole::user, greeting_request_text));
    return out;
}

std::string_view tool_result_text(std::string_view tool_name) {
    if (tool_name == "ready_to_create") {
        return "Ready to create — the summary and outline are now displayed to the user in a confirmation panel. Do "
               "NOT repeat the summary or synopsis. Just write 1 short, warm sentence to wrap up (e.g. 'This is going "
               "to be a great story — take a look and let me know if you're ready to go!').";
    }
    if (tool_name == "update_book_concept") {
        return "Book concept updated. Check if you now have everything needed (genre, 2+ named characters, conflict, "
               "chapter count confirmed by user). If yes, call ready_to_create now. If not, ask the user about what's "
               "missing.";
    }
    return "Tool executed.";
}

void add_response_text(std::string& reply, const std::string& text, bool with_tool_calls) {
    std::string_view text_trimmed = trim_unicode_white_space(text);
    if (reply.empty()) {
        // The last response's text is taken as it came, even blank; a blank one beside tool calls is dropped.
        if (!with_tool_calls || !text_trimmed.empty()) reply = text;
        return;
    }
    if (text_trimmed.empty()) return;
    std::string_view reply_trimmed = trim_unicode_white_space(reply);
    if (reply_trimmed.size() >= text_trimmed.size() &&
        reply_trimmed.substr(reply_trimmed.size() - text_trimmed.size()) == text_trimmed) {
        return;
    }
    reply += "\n\n";
    reply += text;
}

void run_brainstorm_turn(const std::vector<BrainstormMessageInput>& messages, const JsonValue& extracted_data,
                         const ipc::Channel& events, BrainstormGenerationState& state) {
    Settings settings = load_settings_for_command();
    const std::optional<ProviderClient> client = build_provider_client(settings);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(state.mutex);
        state.flag = flag;
    }
    StateReset reset(state);

    const std::string system_prompt = build_system_prompt(extracted_data);
    const std::vector<ToolDefinition> tools = build_brainstorm_tools();
    std::vector<ProviderMessage> conversation = build_turn_messages(system_prompt, messages);
    std::optional<std::string> keep_alive;
    if (settings.provider_type == ProviderType::ollama) keep_alive = settings.ollama_keep_alive;

    std::string reply;
    for (int request = 1; request <= max_requests; ++request) {
        if (is_set(flag)) break;
        ChatArgs args;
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
            break;
        } catch (const std::exception& error) {
            if (!is_set(flag)) {
                log()->error("Brainstorm request {} failed: {}", request, error.what());
                events.send_event("error", friendly_provider_error(ProviderError::http(error.what())));
            }
            break;
        }
        if (is_set(flag)) break;
        if (response.tool_calls.empty()) {
            add_response_text(reply, response.content, false);
            break;
        }
        for (const ProviderToolCall& call : response.tool_calls) send_tool_call(events, call);
        add_response_text(reply, response.content, true);
        ProviderMessage assistant = new_provider_message(ProviderRole::assistant, response.content);
        assistant.tool_calls = response.tool_calls;
        conversation.push_back(std::move(assistant));
        for (const ProviderToolCall& call : response.tool_calls) {
            ProviderMessage result = new_provider_message(ProviderRole::tool, std::string(tool_result_text(call.name)));
            result.tool_call_id = call.id;
            conversation.push_back(std::move(result));
        }
    }

    for (const std::string& piece : reply_pieces(reply)) {
        if (is_set(flag)) break;
        events.send_event("token", piece);
    }
    json::Json done = json::Json::object();
    done["content"] = reply;
    events.send_event("done", std::move(done));
}

void cancel_brainstorm(BrainstormGenerationState& state) {
    std::lock_guard lock(state.mutex);
    if (state.flag) state.flag->store(true, std::memory_order_relaxed);
}

}  // namespace pagora::brainstorm

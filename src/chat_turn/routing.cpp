/*
 * Asks the router model to classify one message and turns whatever comes back into a
 * RouterDecision. A short message can first be given context by router_context_for, whose result
 * the caller passes to route_message. That function builds the request, calls the provider, reads
 * a tool call or else plain text, and then applies the router rules. A provider error leads to the
 * default decision, which goes through the same rules. Each stage leaves a trace step.
 */
#include "chat_turn/routing.h"

#include <algorithm>

#include "chat_turn/intent_rules.h"
#include "chat_turn/router_prompt.h"
#include "providers/provider_chat.h"
#include "text/utf8_text.h"

using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderToolCall;
using pagora::providers::nearest_float;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::settings::Settings;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

// Both limits count bytes, not characters, so accented or non-Latin text reaches them sooner.
constexpr std::size_t router_context_message_limit = 80;
constexpr std::size_t raw_response_limit = 500;

}  // namespace

nlohmann::json decision_json(const RouterDecision& decision) {
    try {
        return serialize_router_decision(decision);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A message such as "Yes, do that" means little alone, so the previous reply is supplied with it.
// At 79 bytes a message still gets context; at 80 it does not. The history is checked for
// emptiness before its last assistant message is asked for.
std::optional<std::string> router_context_for(const std::string& message, const std::vector<MessageInput>& history) {
    if (message.size() >= router_context_message_limit || history.empty()) return std::nullopt;
    std::optional<std::string> condensed = condense_previous_reply(last_assistant_message(history));
    return non_empty_text(std::move(condensed));
}

RouterDecision route_message(const std::string& message, const std::optional<std::string>& router_context,
                             const std::optional<ProviderClient>& client, const Settings& settings, Tracer& tracer,
                             const std::vector<std::string>& mentions, RouterDecision* as_read,
                             std::shared_ptr<const std::atomic<bool>> cancel) {
    record_trace_step(tracer, "router",
                      {{"status", "Classifying intent and planning retrieval..."},
                       {"has_context", router_context.has_value()}});
    ProviderRequest request;
    request.messages.push_back(new_provider_message(ProviderRole::system, std::string(router_prompt_text)));
    // Placed between the system prompt and the user message, so the model sees the author's short
    // message as an answer to this reply.
    if (router_context) request.messages.push_back(new_provider_message(ProviderRole::assistant, *router_context));
    request.messages.push_back(new_provider_message(ProviderRole::user, message));
    request.model = settings.router_model;
    request.tools = build_router_tool_schema();
    request.keep_alive.emplace("0");
    request.max_tokens = 2048;
    request.num_ctx = 4096;
    request.temperature = nearest_float(settings.router_temperature);
    request.think = false;
    request.cancel = std::move(cancel);

    RouterDecision decision;
    try {
        // The request is moved into the call and must not be used afterwards.
        ProviderResponse response = provider_chat(client, std::move(request));
        nlohmann::json names = nlohmann::json::array();
        for (const ProviderToolCall& call : response.tool_calls) names.push_back(call.name);
        // Recorded before the reply is interpreted, so the trace shows what the model sent even
        // when little of it can be read.
        record_trace_step(tracer, "router_raw_response",
                          {{"content", response.content.substr(0, floor_boundary(response.content, raw_response_limit))},
                           {"tool_calls_count", response.tool_calls.size()},
                           {"tool_call_names", std::move(names)}});
        // The first matching call decides; other calls appear in the trace's count and names but
        // are otherwise ignored.
        auto classification = std::find_if(response.tool_calls.begin(), response.tool_calls.end(),
                                           [](const ProviderToolCall& call) { return call.name == "classify_intent"; });
        if (classification != response.tool_calls.end()) {
            record_trace_step(tracer, "router_tool_call", classification->arguments);
            decision = parse_router_tool_call(classification->arguments);
            // Marks which reader was used, not how much it read: arguments that are not an object
            // still give true here with every other field at its default.
            decision.from_tool_call = true;
        } else {
            std::string raw(trim_unicode_white_space(response.content));
            record_trace_step(tracer, "router_text_fallback", {{"raw", raw}});
            decision = parse_router_text_fallback(raw);
        }
        record_trace_step(tracer, "router_decision", decision_json(decision));
    } catch (const ProviderError& error) {
        record_trace_step(tracer, "router_error", {{"error", error.display()}});
        // Starts again from the defaults, so nothing read before the error remains.
        decision = RouterDecision{};
    }
    // Copied before apply_router_rules receives the decision for changing; the caller needs the
    // untouched reading to tell what the model itself supplied.
    if (as_read) *as_read = decision;
    apply_router_rules(decision, message, mentions);
    return decision;
}

}  // namespace pagora::chat_turn

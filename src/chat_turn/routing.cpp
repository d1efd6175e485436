#include "chat_turn/routing.h"

#include <algorithm>

#include "base/logging.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/intent_rules.h"
#include "chat_turn/router_prompt.h"
#include "database/connection.h"
#include "providers/provider_chat.h"
#include "text/utf8_text.h"

using pagora::db::ChatMessage;
using pagora::db::open_existing_project_database;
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

constexpr std::size_t router_context_message_limit = 80;
constexpr std::size_t raw_response_limit = 500;

nlohmann::json refs_json(const std::vector<StructuralRef>& refs) {
    nlohmann::json out = nlohmann::json::array();
    for (const StructuralRef& ref : refs) out.push_back({{"level", ref.level}, {"identifier", ref.identifier}});
    return out;
}

nlohmann::json decision_json(const RouterDecision& decision) {
    try {
        return serialize_router_decision(decision);
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// The group's stored user and assistant messages before the current one; the interface may already
/// have stored the author's new message, which is left out.
std::optional<std::vector<MessageInput>> stored_conversation(const ChatTurnArgs& args) {
    if (args.project_id.empty() || args.group_id.empty()) return std::nullopt;
    try {
        SQLite::Database connection = open_existing_project_database(args.project_id);
        std::vector<MessageInput> messages;
        for (ChatMessage& row : chat::load_chat_history(connection, args.group_id)) {
            if (row.role == "user" || row.role == "assistant") messages.push_back({row.role, std::move(row.content)});
        }
        if (!messages.empty() && messages.back().role == "user" && messages.back().content == args.message) {
            messages.pop_back();
        }
        return messages;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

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
        ProviderResponse response = provider_chat(client, std::move(request));
        nlohmann::json names = nlohmann::json::array();
        for (const ProviderToolCall& call : response.tool_calls) names.push_back(call.name);
        record_trace_step(tracer, "router_raw_response",
                          {{"content", response.content.substr(0, floor_boundary(response.content, raw_response_limit))},
                           {"tool_calls_count", response.tool_calls.size()},
                           {"tool_call_names", std::move(names)}});
        auto classification = std::find_if(response.tool_calls.begin(), response.tool_calls.end(),
                                           [](const ProviderToolCall& call) { return call.name == "classify_intent"; });
        if (classification != response.tool_calls.end()) {
            record_trace_step(tracer, "router_tool_call", classification->arguments);
            decision = parse_router_tool_call(classification->arguments);
            decision.from_tool_call = true;
        } else {
            std::string raw(trim_unicode_white_space(response.content));
            record_trace_step(tracer, "router_text_fallback", {{"raw", raw}});
            decision = parse_router_text_fallback(raw);
        }
        record_trace_step(tracer, "router_decision", decision_json(decision));
    } catch (const ProviderError& error) {
        record_trace_step(tracer, "router_error", {{"error", error.display()}});
        decision = RouterDecision{};
    }
    if (as_read) *as_read = decision;
    apply_router_rules(decision, message, mentions);
    return decision;
}

RouteResult route_phase(const TurnSetup& setup, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    RouteResult route;
    if (args.mentions) route.mentions = *args.mentions;
    route.marker_history = stored_conversation(args).value_or(args.history);
    route.router_context = router_context_for(args.message, args.history);
    RouterDecision as_read;
    route.decision = route_message(args.message, route.router_context, setup.client, setup.settings, tracer,
                                   route.mentions, &as_read, setup.cancel);
    apply_turn_rules(route.decision, args.message, args.history, route.marker_history, route.mentions);
    if (as_read.search_queries.empty() || as_read.structural_refs.empty() || !as_read.title) {
        const RouterDecision& final_decision = route.decision;
        record_trace_step(tracer, "fallback_enrichment",
                          {{"queries_from", as_read.search_queries.empty() ? "fallback" : "router"},
                           {"structural_refs_from", as_read.structural_refs.empty() ? "fallback" : "router"},
                           {"title_from", as_read.title ? "router" : "fallback"},
                           {"enriched_queries", final_decision.search_queries},
                           {"enriched_refs", refs_json(final_decision.structural_refs)},
                           {"enriched_title", final_decision.title ? nlohmann::json(*final_decision.title)
                                                                   : nlohmann::json(nullptr)}});
    }
    send_chat_event(setup.events, ChatStreamEvent::route(decision_json(route.decision)));
    return route;
}

}  // namespace pagora::chat_turn

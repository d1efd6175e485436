/*
 * Runs the routing step of a turn: it gathers the conversation, has route_message classify the
 * message, applies the turn-level rules and sends the final decision as an event. Two histories
 * are in play: the one passed in with the turn, and the one stored in the project database, which
 * becomes marker_history when it can be read. The model's own reading is kept beside the ruled
 * decision so that the trace can tell router values from fallback ones.
 */
#include <exception>

#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/intent_rules.h"
#include "chat_turn/routing.h"
#include "database/connection.h"

using pagora::db::ChatMessage;
using pagora::db::open_existing_project_database;

namespace pagora::chat_turn {

namespace {

nlohmann::json refs_json(const std::vector<StructuralRef>& refs) {
    nlohmann::json out = nlohmann::json::array();
    for (const StructuralRef& ref : refs) out.push_back({{"level", ref.level}, {"identifier", ref.identifier}});
    return out;
}

/// The group's stored user and assistant messages before the current one; the interface may already
/// have stored the author's new message, which is left out.
std::optional<std::vector<MessageInput>> stored_conversation(const ChatTurnArgs& args) {
    // nullopt means the store could not be consulted, and route_phase then uses args.history. An
    // empty vector is a real answer, a conversation without earlier messages, and is not replaced.
    if (args.project_id.empty() || args.group_id.empty()) return std::nullopt;
    try {
        SQLite::Database connection = open_existing_project_database(args.project_id);
        std::vector<MessageInput> messages;
        // Rows with other roles are skipped, so the last element below is the last user or
        // assistant message, not necessarily the last row.
        for (ChatMessage& row : chat::load_chat_history(connection, args.group_id)) {
            if (row.role == "user" || row.role == "assistant") messages.push_back({row.role, std::move(row.content)});
        }
        // Only the final message is compared, and its text must match exactly. An earlier "Go on"
        // stays in the history when the author sends "Go on" again.
        if (!messages.empty() && messages.back().role == "user" && messages.back().content == args.message) {
            messages.pop_back();
        }
        return messages;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

RouteResult route_phase(const TurnSetup& setup, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    RouteResult route;
    if (args.mentions) route.mentions = *args.mentions;
    // Only marker_history comes from the store; the router context below is built from the history
    // passed in with the turn.
    route.marker_history = stored_conversation(args).value_or(args.history);
    route.router_context = router_context_for(args.message, args.history);
    RouterDecision as_read;
    route.decision = route_message(args.message, route.router_context, setup.client, setup.settings, tracer,
                                   route.mentions, &as_read, setup.cancel);
    // Runs after the router-stage rules inside route_message and changes route.decision only,
    // leaving as_read as the model gave it.
    apply_turn_rules(route.decision, args.message, args.history, route.marker_history, route.mentions);
    // One missing part is enough for a trace. With queries and a title but no references, it
    // records "router", "fallback", "router" in the order queries, references, title. The enriched
    // values are those after all rules.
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
    // Sent last, so the interface receives the decision with both sets of rules applied.
    send_chat_event(setup.events, ChatStreamEvent::route(decision_json(route.decision)));
    return route;
}

}  // namespace pagora::chat_turn

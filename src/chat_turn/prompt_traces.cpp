// The traces of an assembled prompt.
#include "chat_turn/prompt_traces.h"

using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRole;
using pagora::providers::role_text;
using pagora::settings::Settings;

namespace pagora::chat_turn {

namespace {

// Counted in bytes; the dots that mark a cut come on top of it.
constexpr std::size_t trace_content_limit = 150;

std::string_view role_name(ProviderRole role) { return role_text(role); }

// Content of exactly 150 bytes is returned unchanged, and only longer content gets the dots. The
// cut position comes from floor_boundary, as in the history's own cut.
std::string trace_content(const std::string& content) {
    if (content.size() <= trace_content_limit) return content;
    return content.substr(0, floor_boundary(content, trace_content_limit)) + "...";
}

}  // namespace

// Records sizes and flags rather than the passages or messages themselves. The number of history
// messages is taken as the caller gives it.
void trace_generation_prepared(Tracer& tracer, const Settings& settings, const RouterDecision& decision,
                               const RetrievalResult& retrieval, std::size_t history_messages,
                               const CanonResult& canon, bool has_tools) {
    record_trace_step(tracer, "generation_prepared",
                      {{"tone", tone_text(decision.tone)},
                       {"model", settings.generation_model},
                       {"context_chunks", retrieval.chunks.size()},
                       {"history_messages", history_messages},
                       {"canon_injected", canon.canon_context.has_value()},
                       {"tools_injected", has_tools}});
}

// Only the history is shortened here; the system prompt and the user content go into the trace
// whole. The total is the caller's number and is not checked against the history.
void trace_final_prompt(Tracer& tracer, const std::string& system_prompt, const std::vector<ProviderMessage>& history,
                        const std::string& user_content, std::size_t total_messages) {
    // Made an array explicitly, so that an empty history is traced as [] and not as null.
    nlohmann::json history_trace = nlohmann::json::array();
    for (const ProviderMessage& message : history) {
        // The two pairs form one JSON object for each message, in the order of the history.
        history_trace.push_back({{"role", role_name(message.role)}, {"content", trace_content(message.content)}});
    }
    record_trace_step(tracer, "final_prompt",
                      {{"system_prompt", system_prompt},
                       {"conversation_history", std::move(history_trace)},
                       {"user_block", user_content},
                       {"total_messages", total_messages}});
}

}  // namespace pagora::chat_turn

/*
 * Runs one chat turn as repeated model calls, feeding tool results back until the model answers
 * without calling a tool. Each pass checks the budgets, sends the messages gathered so far, runs
 * the requested tools and appends their results for the next pass. All progress lives in
 * AgentLoopState, which the step functions share and the caller reads afterwards. The loop also
 * ends on cancellation, on a failed call, on an outline preview, or through wrap_up once a budget
 * is spent.
 */
#include <fmt/format.h>

#include "base/logging.h"
#include "chat_turn/agent_loop_steps.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/request_dump.h"
#include "chat_turn/turn_completion.h"
#include "text/utf8_text.h"
#include "tools/tool_definitions.h"

using pagora::providers::OllamaClient;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ToolDefinition;
using pagora::providers::new_provider_message;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

void set_budgets(AgentLoopState& loop, const Settings& settings) {
    switch (settings.provider_type) {
    case ProviderType::ollama:
        loop.max_read_turns = settings.ollama_max_read_turns;
        loop.max_write_turns = settings.ollama_max_write_turns;
        break;
    case ProviderType::anthropic:
        loop.max_read_turns = settings.anthropic_max_read_turns;
        loop.max_write_turns = settings.anthropic_max_write_turns;
        break;
    // Every provider without a case of its own uses the OpenAI limits.
    default:
        loop.max_read_turns = settings.openai_max_read_turns;
        loop.max_write_turns = settings.openai_max_write_turns;
        break;
    }
    loop.hard_ceiling = loop.max_read_turns + loop.max_write_turns;
}

}  // namespace

void run_agent_loop(const TurnSetup& setup, const RetrievalScope& scope, const PromptResult& prompt, Tracer& tracer,
                    AgentLoopState& loop) {
    set_budgets(loop, setup.settings);
    loop.loop_messages = prompt.messages;
    // Messages from this index on were added by the loop; the traces and dumps use it to leave out
    // the prompt.
    const std::size_t initial_count = loop.loop_messages.size();
    const bool streamed = setup.client && std::holds_alternative<OllamaClient>(*setup.client);
    // tools below is a reference, so the empty fallback needs a named object that lives as long as
    // the loop.
    const std::vector<ToolDefinition> no_tools;
    const std::vector<ToolDefinition>& tools = prompt.tools ? *prompt.tools : no_tools;

    while (!setup.cancelled()) {
        // The pass is counted before the check, so wrap_up subtracts one. Either counter alone
        // ends the loop: a spent read budget stops it even when writes remain.
        ++loop.iterations;
        if (loop.read_turns >= loop.max_read_turns || loop.write_turns >= loop.max_write_turns ||
            loop.iterations > loop.hard_ceiling) {
            wrap_up(setup, prompt, tracer, loop);
            return;
        }
        if (loop.iterations >= 2) {
            record_trace_step(tracer, fmt::format("agent_iteration_{}", loop.iterations),
                              {{"total_messages", loop.loop_messages.size()},
                               {"new_messages", new_messages_trace(loop.loop_messages, initial_count)}});
        }
        record_trace_step(tracer, fmt::format("agent_call_{}", loop.iterations), call_statistics(loop, tools));
        ProviderRequest request = iteration_request(setup, prompt, loop);
        std::optional<ProviderResponse> response =
            streamed ? streamed_response(setup, loop, std::move(request)) : whole_response(setup, request);
        // The step has already sent an error, or the turn was cancelled, so nothing more is
        // reported here.
        if (!response) return;

        loop.agent_iterations = loop.iterations;
        // The usage is replaced, not summed, so it ends up describing the latest call.
        loop.token_usage = response->usage;
        if (response->thinking && !trim_unicode_white_space(*response->thinking).empty()) {
            if (!loop.thinking_text.empty()) loop.thinking_text += '\n';
            loop.thinking_text += *response->thinking;
        }
        if (prompt.dump_folder) {
            append_loop_dump(*prompt.dump_folder, loop.iterations, loop.loop_messages, initial_count, *response);
        }
        if (response->tool_calls.empty()) {
            handle_final_answer(loop, tracer, *response);
            return;
        }
        // These two describe a single round. Results left from an earlier round would be appended
        // to the messages a second time under their old call ids.
        loop.iteration_results.clear();
        loop.iteration_had_write = false;
        run_tool_call_step(setup, scope, tracer, loop, response->tool_calls);
        // A response costs one turn however many tools it calls, and a single write among them
        // makes it a write turn.
        if (loop.iteration_had_write) {
            record_trace_step(tracer, "agent_loop_proposals_queued",
                              {{"iteration", loop.iterations}, {"proposals_so_far", loop.proposals.size()}});
            ++loop.write_turns;
        } else {
            ++loop.read_turns;
        }
        // The preview ends the turn with the text that came alongside the tool call; this round's
        // results are not added to the messages.
        if (loop.outline_preview_emitted) {
            log()->info("Outline preview emitted — breaking agent loop at iteration {}", loop.iterations);
            loop.final_content = response->content;
            return;
        }
        // The assistant message with its tool calls must precede the results, since each result
        // refers to one of those calls by id. A round without results adds nothing but has still
        // used up a turn, so it cannot repeat forever.
        if (!loop.iteration_results.empty()) {
            ProviderMessage assistant = new_provider_message(ProviderRole::assistant, response->content);
            assistant.tool_calls = response->tool_calls;
            loop.loop_messages.push_back(std::move(assistant));
            for (auto& [call_id, content] : loop.iteration_results) {
                ProviderMessage tool = new_provider_message(ProviderRole::tool, content);
                tool.tool_call_id = call_id;
                loop.loop_messages.push_back(std::move(tool));
            }
            send_chat_event(setup.events, ChatStreamEvent::status("Generating response..."));
        }
    }
}

}  // namespace pagora::chat_turn

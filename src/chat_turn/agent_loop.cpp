#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/progress_status.h"
#include "chat_turn/request_dump.h"
#include "chat_turn/turn_completion.h"
#include "providers/friendly_errors.h"
#include "providers/provider_chat.h"
#include "providers/streams/provider_stream.h"
#include "text/utf8_text.h"
#include "tools/tool_definitions.h"

using pagora::providers::OllamaClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::ProviderToolCall;
using pagora::providers::StreamHandle;
using pagora::providers::ToolDefinition;
using pagora::providers::friendly_provider_error;
using pagora::providers::friendly_stream_error;
using pagora::providers::nearest_float;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::providers::role_text;
using pagora::providers::stream_chat_with_tools;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

constexpr const char* wrap_up_text =
    "[System: You have used all available tool calls for this turn. Please provide a brief summary of what you have "
    "done so far and, if there is anything you were unable to finish, mention what you would still like to do next.]";
constexpr int rate_limit_retries = 3;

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
    default:
        loop.max_read_turns = settings.openai_max_read_turns;
        loop.max_write_turns = settings.openai_max_write_turns;
        break;
    }
    loop.hard_ceiling = loop.max_read_turns + loop.max_write_turns;
}

std::string clipped(const std::string& content, std::size_t limit) {
    if (content.size() <= limit) return content;
    return content.substr(0, floor_boundary(content, limit)) + "...";
}

nlohmann::json new_messages_trace(const std::vector<ProviderMessage>& messages, std::size_t initial) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t index = initial; index < messages.size(); ++index) {
        const ProviderMessage& message = messages[index];
        nlohmann::json entry = {{"role", role_text(message.role)}, {"content", clipped(message.content, 200)}};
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
    return {{"est_input_tokens", (message_chars + schema_chars) / 4},
            {"message_chars", message_chars},
            {"tool_schema_chars", schema_chars},
            {"num_tools", tools.size()},
            {"num_messages", loop.loop_messages.size()}};
}

ProviderRequest iteration_request(const TurnSetup& setup, const PromptResult& prompt, const AgentLoopState& loop) {
    ProviderRequest request;
    request.messages = loop.loop_messages;
    request.model = setup.settings.generation_model;
    request.temperature = nearest_float(setup.settings.generation_temperature);
    request.tools = prompt.tools;
    if (setup.settings.provider_type == ProviderType::ollama) {
        request.num_ctx = setup.settings.ollama_num_ctx;
        request.keep_alive = setup.settings.ollama_keep_alive;
    }
    request.cancel = setup.cancel;
    return request;
}

/// Sleeps for the delay; false when the turn was cancelled meanwhile.
bool pause_unless_cancelled(const TurnSetup& setup, std::chrono::seconds delay) {
    auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        if (setup.cancelled()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !setup.cancelled();
}

bool is_quota_error(const ProviderError& error) {
    std::string lowered = to_lower_unicode(error.text());
    for (const char* word : {"quota", "insufficient", "billing", "exceeded"}) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    return false;
}

/// An open period of thinking while a stream runs; closing it adds its whole seconds.
struct ThinkingPeriod {
    bool running = false;
    std::chrono::steady_clock::time_point started{};

    void open() {
        if (running) return;
        running = true;
        started = std::chrono::steady_clock::now();
    }
    void close(std::uint64_t& seconds) {
        if (!running) return;
        running = false;
        seconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    }
};

/// One streamed Ollama iteration; nothing when the loop must end (error sent, or cancelled).
std::optional<ProviderResponse> streamed_response(const TurnSetup& setup, AgentLoopState& loop,
                                                  ProviderRequest request) {
    std::optional<StreamHandle> handle;
    // The progress task runs until the first item arrives, so a model that is still loading keeps the
    // panel informed.
    std::optional<ProgressStatusTask> progress;
    progress.emplace(setup.events, setup.cancel, true);
    try {
        handle.emplace(stream_chat_with_tools(setup.client, std::move(request)));
    } catch (const ProviderError& error) {
        progress.reset();
        if (!setup.cancelled()) send_chat_event(setup.events, ChatStreamEvent::error(friendly_provider_error(error)));
        return std::nullopt;
    }
    ThinkingPeriod thinking;
    bool stream_error = false;
    if (handle->events) {
        while (std::optional<ProviderStreamEvent> event = handle->events->receive()) {
            progress.reset();
            if (setup.cancelled()) break;
            if (event->kind == ProviderStreamEvent::Kind::token) {
                thinking.close(loop.thinking_secs);
                send_chat_event(setup.events, ChatStreamEvent::token(event->text));
            } else if (event->kind == ProviderStreamEvent::Kind::thinking) {
                thinking.open();
                send_chat_event(setup.events, ChatStreamEvent::thinking(event->text));
            } else if (event->kind == ProviderStreamEvent::Kind::error) {
                send_chat_event(setup.events, ChatStreamEvent::error(friendly_stream_error(event->text)));
                stream_error = true;
                break;
            } else {
                // The end, or a cut at a limit of the stream, whose truncated answer then stands.
                if (event->cut) log()->warn("Answer stream cut: {}", event->text);
                thinking.close(loop.thinking_secs);
                break;
            }
        }
        handle->events.reset();
    }
    progress.reset();
    // A cancelled stream is left at once: its final response, and any tool call in it, is never used.
    if (setup.cancelled() || stream_error) return std::nullopt;
    std::optional<ProviderResponse> response = handle->response.wait();
    if (!response) {
        send_chat_event(setup.events, ChatStreamEvent::error("Response channel closed unexpectedly"));
        return std::nullopt;
    }
    loop.streamed_reply_seen = true;
    return response;
}

/// One non-streamed iteration with the retries of a rate limit; nothing when the loop must end.
std::optional<ProviderResponse> whole_response(const TurnSetup& setup, const ProviderRequest& request) {
    ProgressStatusTask progress(setup.events, setup.cancel, false);
    int attempt = 0;
    while (true) {
        try {
            ProviderResponse response = provider_chat(setup.client, request);
            progress.abort();
            if (setup.cancelled()) return std::nullopt;
            return response;
        } catch (const ProviderError& error) {
            if (setup.cancelled()) return std::nullopt;
            bool rate_limited = error.kind() == ProviderError::Kind::api_error && error.status() == 429;
            bool retry = rate_limited && attempt < rate_limit_retries && (attempt > 0 || !is_quota_error(error));
            if (!retry) {
                progress.abort();
                send_chat_event(setup.events, ChatStreamEvent::error(friendly_provider_error(error)));
                return std::nullopt;
            }
            ++attempt;
            auto delay = std::chrono::seconds(1 << attempt);
            send_chat_event(setup.events,
                            ChatStreamEvent::status(fmt::format("Rate limited — retrying in {}s (attempt {}/3)...",
                                                                delay.count(), attempt)));
            if (!pause_unless_cancelled(setup, delay)) return std::nullopt;
        }
    }
}

void wrap_up(const TurnSetup& setup, const PromptResult& prompt, Tracer& tracer, AgentLoopState& loop) {
    log()->warn("Agentic loop budget exhausted (reads: {}/{}, writes: {}/{}, total: {}/{})", loop.read_turns,
                loop.max_read_turns, loop.write_turns, loop.max_write_turns, loop.iterations - 1, loop.hard_ceiling);
    record_trace_step(tracer, "agent_loop_budget_exhausted",
                      {{"read_turns", loop.read_turns},
                       {"max_read_turns", loop.max_read_turns},
                       {"write_turns", loop.write_turns},
                       {"max_write_turns", loop.max_write_turns},
                       {"total_iterations", loop.iterations - 1},
                       {"hard_ceiling", loop.hard_ceiling}});
    loop.loop_messages.push_back(new_provider_message(ProviderRole::user, wrap_up_text));
    ProviderRequest request = iteration_request(setup, prompt, loop);
    request.tools.reset();
    request.max_tokens = 300;
    request.think = false;
    try {
        ProviderResponse reply = provider_chat(setup.client, std::move(request));
        loop.token_usage = reply.usage;
        if (!trim_unicode_white_space(reply.content).empty()) loop.final_content = reply.content;
    } catch (const ProviderError&) {
        // The wrap-up fails silently; the turn completes with what it has.
    }
}

}  // namespace

void run_agent_loop(const TurnSetup& setup, const RetrievalScope& scope, const PromptResult& prompt, Tracer& tracer,
                    AgentLoopState& loop) {
    set_budgets(loop, setup.settings);
    loop.loop_messages = prompt.messages;
    const std::size_t initial_count = loop.loop_messages.size();
    const bool streamed = setup.client && std::holds_alternative<OllamaClient>(*setup.client);
    const std::vector<ToolDefinition> no_tools;
    const std::vector<ToolDefinition>& tools = prompt.tools ? *prompt.tools : no_tools;

    while (!setup.cancelled()) {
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
        if (!response) return;

        loop.agent_iterations = loop.iterations;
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
        loop.iteration_results.clear();
        loop.iteration_had_write = false;
        run_tool_call_step(setup, scope, tracer, loop, response->tool_calls);
        if (loop.iteration_had_write) {
            record_trace_step(tracer, "agent_loop_proposals_queued",
                              {{"iteration", loop.iterations}, {"proposals_so_far", loop.proposals.size()}});
            ++loop.write_turns;
        } else {
            ++loop.read_turns;
        }
        if (loop.outline_preview_emitted) {
            log()->info("Outline preview emitted — breaking agent loop at iteration {}", loop.iterations);
            loop.final_content = response->content;
            return;
        }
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

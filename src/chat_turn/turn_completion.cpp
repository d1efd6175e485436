#include "chat_turn/turn_completion.h"
#include "json/record_fwd.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "base/logging.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/request_dump.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "text/utf8_text.h"
#include "tools/tool_tables.h"

using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderToolCall;
using pagora::text::reply_pieces;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& byte : out) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    }
    return out;
}

/// Of two queued calls with one key, only the later is kept: the tool's name and its row's key.
std::optional<std::string> dedup_key(const json::Json& proposal) {
    std::string name;
    if (proposal.contains("tool_name") && proposal["tool_name"].is_string()) name = proposal["tool_name"].get<std::string>();
    const tools::ToolRow* tool = tools::find_tool_row(name);
    if (!tool || !tool->use.review_key) return std::nullopt;
    nlohmann::json arguments = proposal.contains("arguments") ? nlohmann::json(proposal["arguments"]) : nlohmann::json();
    std::optional<std::string> key = tool->use.review_key(arguments);
    if (!key) return std::nullopt;
    return fmt::format("{}:{}", name, *key);
}

std::string optional_debug(const std::optional<std::string>& value) {
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

}  // namespace

std::string marker_json(const json::Json& value) {
    std::string text = value.dump(-1, ' ', false, json::Json::error_handler_t::replace);
    // ">" occurs only inside strings in JSON text.
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        if (byte == '>') {
            out += "\\u003e";
        } else {
            out += byte;
        }
    }
    return out;
}

void handle_final_answer(AgentLoopState& loop, Tracer& tracer, const ProviderResponse& response) {
    loop.final_content = response.content;
    if (is_blank(loop.final_content) && response.thinking && !is_blank(*response.thinking)) {
        log()->warn("Model produced thinking but no content — using thinking as fallback");
        loop.final_content = *response.thinking;
    }
    if (response.truncated) {
        log()->warn("Response truncated at max_tokens — output may be incomplete");
        loop.final_content += truncation_note;
    }
    record_trace_step(tracer, "agent_loop_complete",
                      {{"iterations", loop.iterations},
                       {"final_content_len", loop.final_content.size()},
                       {"truncated", response.truncated}});
}

void deduplicate_proposals(AgentLoopState& loop, Tracer& tracer) {
    if (loop.proposals.size() < 2) return;
    std::map<std::string, std::size_t> last_index;
    std::vector<std::size_t> removed;
    for (std::size_t index = 0; index < loop.proposals.size(); ++index) {
        std::optional<std::string> key = dedup_key(loop.proposals[index]);
        if (!key) continue;
        auto [entry, inserted] = last_index.try_emplace(*key, index);
        if (!inserted) {
            removed.push_back(entry->second);
            entry->second = index;
        }
    }
    if (removed.empty()) return;
    std::sort(removed.rbegin(), removed.rend());
    for (std::size_t index : removed) {
        loop.proposals.erase(loop.proposals.begin() + static_cast<std::ptrdiff_t>(index));
        if (index < loop.pending_write_calls.size()) {
            loop.pending_write_calls.erase(loop.pending_write_calls.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    record_trace_step(tracer, "proposals_deduplicated",
                      {{"removed", removed.size()}, {"remaining", loop.proposals.size()}});
}

std::optional<std::string> describe_tool_operation(const ProviderToolCall& call) {
    const tools::ToolRow* tool = tools::find_tool_row(call.name);
    if (!tool || !tool->use.proposal) return std::nullopt;
    return tool->use.proposal(call.arguments);
}

std::string proposals_reply(const std::vector<ProviderToolCall>& calls) {
    std::vector<std::string> descriptions;
    for (const ProviderToolCall& call : calls) {
        if (auto description = describe_tool_operation(call)) descriptions.push_back(std::move(*description));
    }
    if (descriptions.empty()) return {};
    if (descriptions.size() == 1) {
        return fmt::format("I'd like to {}. Review the details below and click **Accept** when you're ready.",
                           descriptions.front());
    }
    std::string lines;
    for (const std::string& description : descriptions) {
        if (!lines.empty()) lines += '\n';
        lines += "- " + description;
    }
    return fmt::format(
        "I'd like to make the following changes:\n{}\n\nReview the details below and click **Accept** when you're "
        "ready.",
        lines);
}

std::string build_saved_text(const AgentLoopState& loop, const std::vector<std::string>& mentions,
                             std::string_view reply) {
    std::string markers;
    auto list = [](const std::vector<json::Json>& items) {
        json::Json array = json::Json::array();
        for (const auto& item : items) array.push_back(item);
        return array;
    };
    if (!loop.tool_results.empty()) markers += "<!--tool_results:" + marker_json(list(loop.tool_results)) + "-->";
    if (!loop.proposals.empty()) markers += "<!--tool_proposals:" + marker_json(list(loop.proposals)) + "-->";
    std::vector<std::string> entities = loop.tool_entities;
    for (const std::string& mention : mentions) {
        std::string lowered = ascii_lower(mention);
        bool present = std::any_of(entities.begin(), entities.end(),
                                   [&](const std::string& entity) { return ascii_lower(entity) == lowered; });
        if (!present) entities.push_back(mention);
    }
    if (!entities.empty()) markers += "<!--tool_entities:" + marker_json(json::Json(entities)) + "-->";
    if (!loop.tool_call_log.empty()) markers += "<!--tool_calls:" + marker_json(list(loop.tool_call_log)) + "-->";
    if (!loop.thinking_text.empty()) {
        markers += "<!--thinking:" + marker_json(json::Json(loop.thinking_text)) + "-->";
        markers += fmt::format("<!--thinking_duration:{}-->", loop.thinking_secs);
    }
    if (markers.empty()) return std::string(reply);
    return markers + "\n" + std::string(reply);
}

std::vector<std::string> pseudo_stream_tokens(const std::vector<std::string>& pieces) {
    std::vector<std::string> tokens;
    for (std::size_t index = 0; index < pieces.size(); index += 8) {
        std::string token;
        for (std::size_t piece = index; piece < std::min(index + 8, pieces.size()); ++piece) token += pieces[piece];
        tokens.push_back(std::move(token));
    }
    return tokens;
}

TurnReply complete_chat_turn(const TurnSetup& setup, const RouteResult& route, AgentLoopState& loop, Tracer& tracer) {
    deduplicate_proposals(loop, tracer);
    if (!loop.proposals.empty()) {
        nlohmann::json tools = nlohmann::json::array();
        json::Json proposals = json::Json::array();
        for (const auto& proposal : loop.proposals) {
            tools.push_back(proposal.contains("tool_name") && proposal["tool_name"].is_string()
                                ? proposal["tool_name"].get<std::string>()
                                : std::string("?"));
            proposals.push_back(proposal);
        }
        record_trace_step(tracer, "tool_proposals", {{"count", loop.proposals.size()}, {"tools", tools}});
        send_chat_event(setup.events, ChatStreamEvent::tool_proposals(proposals));
    }
    std::string reply = !loop.pending_write_calls.empty() && loop.final_content.empty()
                            ? proposals_reply(loop.pending_write_calls)
                            : loop.final_content;
    TurnReply done{build_saved_text(loop, route.mentions, reply), loop.agent_iterations, loop.token_usage};
    if (!loop.streamed_reply_seen) {
        std::vector<std::string> pieces = reply_pieces(reply);
        bool paced = pieces.size() > 100;
        for (std::string& token : pseudo_stream_tokens(pieces)) {
            if (!send_chat_event(setup.events, ChatStreamEvent::token(std::move(token)))) break;
            if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (setup.settings.show_trace) send_chat_event(setup.events, ChatStreamEvent::trace(trace_to_json(tracer)));
    return done;
}

void complete_common_tail(const TurnSetup& setup, const std::optional<std::filesystem::path>& dump_folder,
                          std::chrono::steady_clock::time_point answer_started_at, const TurnReply& reply) {
    const ChatTurnArgs& args = setup.args;
    if (dump_folder) {
        write_response_dump(*dump_folder, elapsed_ms_since(answer_started_at), reply.agent_iterations,
                            reply.token_usage, reply.saved_text);
    }
    std::optional<std::string> message_id;
    if (!reply.saved_text.empty() && !args.project_id.empty() && !args.group_id.empty()) {
        std::string id = new_uuid();
        try {
            SQLite::Database connection = open_existing_project_database(args.project_id);
            chat::insert_chat_message(connection, id, args.group_id, "assistant", reply.saved_text, std::nullopt);
            message_id = std::move(id);
        } catch (const std::exception& error) {
            // The reply is still shown; "done" names no message that was never stored.
            log()->warn("Failed to save assistant message: {}", error.what());
        }
    }
    log()->info("Sending Done event (content length: {}, message_id: {})", reply.saved_text.size(),
                optional_debug(message_id));
    send_chat_event(setup.events, ChatStreamEvent::done(reply.saved_text, message_id));
    if (setup.generation) clear_cancel_flag(*setup.generation);
}

}  // namespace pagora::chat_turn

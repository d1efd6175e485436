#include "chat_turn/turn_completion.h"
#include "json/record_fwd.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/logging.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/request_dump.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "text/utf8_text.h"

using pagora::db::new_uuid;
using pagora::db::open_existing_project_database;
using pagora::providers::ProviderResponse;
using pagora::text::reply_pieces;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

// Unicode white space counts as blank, so an answer of only line breaks or non-breaking spaces is
// treated as no answer.
bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::string optional_debug(const std::optional<std::string>& value) {
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

}  // namespace

std::string_view cut_note(std::optional<providers::CutCause> cause) {
    using providers::CutCause;
    static constexpr std::string_view stopped_sending =
        "\n\n---\n*This response was cut short because the model stopped sending. You can ask me to continue, or "
        "to focus on a specific part.*";
    static constexpr std::string_view time_limit =
        "\n\n---\n*This response was cut short because it reached the request's time limit. You can ask me to "
        "continue, or to focus on a specific part.*";
    static constexpr std::string_view page_closed =
        "\n\n---\n*This response was cut short because the page that asked for it was closed. You can ask me to "
        "continue, or to focus on a specific part.*";
    // No cause means the answer was cut without the stream reader giving a reason, and it shares
    // its note with the size limit.
    if (!cause) return truncation_note;
    switch (*cause) {
    case CutCause::size: return truncation_note;
    case CutCause::quiet: return stopped_sending;
    case CutCause::time_limit: return time_limit;
    case CutCause::let_go: return page_closed;
    }
    // Reached only by a value outside the enumerators above. The switch has no default, so a
    // compiler can warn when a new cause is added without a note.
    return truncation_note;
}

void handle_final_answer(AgentLoopState& loop, Tracer& tracer, const ProviderResponse& response) {
    loop.final_content = response.content;
    // This must run before the note is appended: with the note in place the content would no
    // longer be blank and the thinking would never stand in.
    if (is_blank(loop.final_content) && response.thinking && !is_blank(*response.thinking)) {
        log()->warn("Model produced thinking but no content — using thinking as fallback");
        loop.final_content = *response.thinking;
    }
    if (response.truncated) {
        log()->warn("Response truncated at max_tokens — output may be incomplete");
        // The note also follows thinking that stood in for the answer. It becomes part of the
        // final content, so it counts in the traced length, which is in bytes.
        loop.final_content += cut_note(response.cut);
    }
    record_trace_step(tracer, "agent_loop_complete",
                      {{"iterations", loop.iterations},
                       {"final_content_len", loop.final_content.size()},
                       {"truncated", response.truncated}});
}

TurnReply complete_chat_turn(const TurnSetup& setup, const RouteResult& route, AgentLoopState& loop, Tracer& tracer) {
    // Runs first so that the trace, the event and the saved text below all see only the surviving
    // proposals.
    deduplicate_proposals(loop, tracer);
    if (!loop.proposals.empty()) {
        nlohmann::json tools = nlohmann::json::array();
        json::Json proposals = json::Json::array();
        for (const auto& proposal : loop.proposals) {
            // A proposal without a string "tool_name" is traced as "?", which keeps the tools list
            // as long as the count.
            tools.push_back(proposal.contains("tool_name") && proposal["tool_name"].is_string()
                                ? proposal["tool_name"].get<std::string>()
                                : std::string("?"));
            proposals.push_back(proposal);
        }
        record_trace_step(tracer, "tool_proposals", {{"count", loop.proposals.size()}, {"tools", tools}});
        send_chat_event(setup.events, ChatStreamEvent::tool_proposals(proposals));
    }
    // The generated text for pending writes is used only when the final content has no bytes at
    // all. Content of mere white space is kept as it is.
    std::string reply = !loop.pending_write_calls.empty() && loop.final_content.empty()
                            ? proposals_reply(loop.pending_write_calls)
                            : loop.final_content;
    TurnReply done{build_saved_text(loop, route.mentions, reply), loop.agent_iterations, loop.token_usage};
    // Tokens that already reached the page during the loop must not be sent twice.
    if (!loop.streamed_reply_seen) {
        std::vector<std::string> pieces = reply_pieces(reply);
        // Only long replies are paced. With eight pieces to a token, 101 pieces make 13 tokens and
        // about 65 ms of waiting, while 100 pieces go out at once.
        bool paced = pieces.size() > 100;
        for (std::string& token : pseudo_stream_tokens(pieces)) {
            // A failed send ends the token loop early, but the finished reply is still returned,
            // so the caller can store it.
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
    // A message needs both a project database and a group to belong to, and an empty reply leaves
    // no row.
    if (!reply.saved_text.empty() && !args.project_id.empty() && !args.group_id.empty()) {
        std::string id = new_uuid();
        try {
            SQLite::Database connection = open_existing_project_database(args.project_id);
            chat::insert_chat_message(connection, id, args.group_id, "assistant", reply.saved_text, std::nullopt);
            // The id is handed over only after the insert succeeded, so a set id always names a
            // stored row.
            message_id = std::move(id);
        } catch (const std::exception& error) {
            // The reply is still shown; "done" names no message that was never stored.
            log()->warn("Failed to save assistant message: {}", error.what());
        }
    }
    log()->info("Sending Done event (content length: {}, message_id: {})", reply.saved_text.size(),
                optional_debug(message_id));
    send_chat_event(setup.events, ChatStreamEvent::done(reply.saved_text, message_id));
    // Comes after "done", so the flag stays registered until the turn has reported its end.
    if (setup.generation) clear_cancel_flag(*setup.generation);
}

}  // namespace pagora::chat_turn

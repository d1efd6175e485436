#include "chat_turn/turn_completion.h"

#include <algorithm>
#include <chrono>
#include <limits>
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

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::string text_argument(const JsonValue& arguments, const char* key, std::string_view fallback) {
    if (arguments.is_object()) {
        auto found = arguments.find(key);
        if (found != arguments.end() && found->is_string()) return found->get<std::string>();
    }
    return std::string(fallback);
}

bool has_text_argument(const JsonValue& arguments, const char* key) {
    return arguments.is_object() && arguments.contains(key) && arguments[key].is_string();
}

/// A signed 64-bit integer argument; 0 when missing, not an integer or out of range.
std::int64_t integer_argument(const JsonValue& arguments, const char* key) {
    if (!arguments.is_object()) return 0;
    auto found = arguments.find(key);
    if (found == arguments.end()) return 0;
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return 0;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& byte : out) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    }
    return out;
}

std::optional<std::string> dedup_key(const nlohmann::ordered_json& proposal) {
    std::string tool;
    if (proposal.contains("tool_name") && proposal["tool_name"].is_string()) tool = proposal["tool_name"].get<std::string>();
    nlohmann::json arguments = proposal.contains("arguments") ? nlohmann::json(proposal["arguments"]) : nlohmann::json();
    if (tool == "replace_scene_content") {
        std::string chapter = has_text_argument(arguments, "chapter_name")
                                  ? to_lower_unicode(arguments["chapter_name"].get<std::string>())
                                  : std::string();
        return fmt::format("{}:{}:{}", tool, chapter, integer_argument(arguments, "scene_number"));
    }
    if (tool == "update_character" || tool == "update_item" || tool == "update_location") {
        if (!has_text_argument(arguments, "name")) return std::nullopt;
        std::string name = arguments["name"].get<std::string>();
        if (name.empty()) return std::nullopt;
        return fmt::format("{}:{}", tool, to_lower_unicode(name));
    }
    return std::nullopt;
}

std::string optional_debug(const std::optional<std::string>& value) {
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

}  // namespace

std::string marker_json(const nlohmann::ordered_json& value) {
    std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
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
    const JsonValue& args = call.arguments;
    const std::string& name = call.name;
    auto text = [&](const char* key, std::string_view fallback) { return text_argument(args, key, fallback); };
    auto number = [&](const char* key) { return integer_argument(args, key); };
    if (name == "write_scene") return fmt::format("Write a new scene in **{}**", text("chapter_name", "the chapter"));
    if (name == "create_item") return fmt::format("Create an item named **{}**", text("name", "unnamed"));
    if (name == "create_location") return fmt::format("Create a location named **{}**", text("name", "unnamed"));
    if (name == "create_character") {
        if (has_text_argument(args, "role")) {
            return fmt::format("Create a **{}** character named **{}**", text("role", ""), text("name", "unnamed"));
        }
        return fmt::format("Create a character named **{}**", text("name", "unnamed"));
    }
    if (name == "create_timeline_event") return fmt::format("Create a timeline event **{}**", text("name", "unnamed"));
    if (name == "create_world_entry") {
        return fmt::format("Create world entry **{}** ({})", text("name", "?"), text("category", "world"));
    }
    if (name == "update_character") return fmt::format("Update character **{}**", text("name", "?"));
    if (name == "update_world_entry") return fmt::format("Update world entry **{}**", text("name", "?"));
    if (name == "update_timeline_event") return fmt::format("Update timeline event **{}**", text("name", "?"));
    if (name == "delete_scene") {
        return fmt::format("Delete scene {} from **{}**", number("scene_number"), text("chapter_name", "?"));
    }
    if (name == "reorder_scene") {
        return fmt::format("Move scene {} in **{}** to position {}", number("scene_number"), text("chapter_name", "?"),
                           number("target_position"));
    }
    if (name == "insert_into_scene") {
        return fmt::format("Insert new content into scene {} of **{}**", number("scene_number"),
                           text("chapter_name", "?"));
    }
    if (name == "replace_scene_content") {
        return fmt::format("Replace scene {} in **{}**", number("scene_number"), text("chapter_name", "?"));
    }
    if (name == "link_entities_to_scene") {
        return fmt::format("Link entities to scene {} in **{}**", number("scene_number"), text("chapter_name", "?"));
    }
    if (name == "manage_outline") {
        std::size_t count = args.is_object() && args.contains("operations") && args["operations"].is_array()
                                ? args["operations"].size()
                                : 0;
        return fmt::format("Update the outline ({} operation{})", count, count == 1 ? "" : "s");
    }
    if (name == "create_relationship") {
        return fmt::format("Create a relationship between **{}** and **{}**", text("character_a", "?"),
                           text("character_b", "?"));
    }
    if (name == "update_relationship") {
        if (has_text_argument(args, "type")) {
            return fmt::format("Update relationship between **{}** and **{}** to **{}**", text("character_a", "?"),
                               text("character_b", "?"), text("type", "?"));
        }
        return fmt::format("Update relationship between **{}** and **{}**", text("character_a", "?"),
                           text("character_b", "?"));
    }
    if (name == "delete_relationship") {
        return fmt::format("Delete relationship between **{}** and **{}**", text("character_a", "?"),
                           text("character_b", "?"));
    }
    if (name == "add_knowledge_entry") {
        return fmt::format("Add knowledge for **{}** at event **{}**", text("entity_name", "?"), text("event_name", "?"));
    }
    if (name == "add_relationship_phase") {
        if (has_text_argument(args, "start_event")) {
            return fmt::format("Add a **{}** phase to **{}** ↔ **{}** (from **{}**)", text("type", "?"),
                               text("character_a", "?"), text("character_b", "?"), text("start_event", "?"));
        }
        return fmt::format("Add a **{}** phase to **{}** ↔ **{}**", text("type", "?"), text("character_a", "?"),
                           text("character_b", "?"));
    }
    return std::nullopt;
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
    auto list = [](const std::vector<nlohmann::ordered_json>& items) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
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
    if (!entities.empty()) markers += "<!--tool_entities:" + marker_json(nlohmann::ordered_json(entities)) + "-->";
    if (!loop.tool_call_log.empty()) markers += "<!--tool_calls:" + marker_json(list(loop.tool_call_log)) + "-->";
    if (!loop.thinking_text.empty()) {
        markers += "<!--thinking:" + marker_json(nlohmann::ordered_json(loop.thinking_text)) + "-->";
        markers += fmt::format("<!--thinking_duration:{}-->", loop.thinking_secs);
    }
    if (markers.empty()) return std::string(reply);
    return markers + "\n" + std::string(reply);
}

std::vector<std::string> reply_pieces(std::string_view reply) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < reply.size()) {
        std::size_t space = reply.find(' ', start);
        std::size_t end = space == std::string_view::npos ? reply.size() : space + 1;
        pieces.emplace_back(reply.substr(start, end - start));
        start = end;
    }
    return pieces;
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

void complete_chat_turn(ChatTurn& turn) {
    AgentLoopState& loop = turn.loop;
    deduplicate_proposals(loop, turn.tracer);
    if (!loop.proposals.empty()) {
        nlohmann::json tools = nlohmann::json::array();
        nlohmann::ordered_json proposals = nlohmann::ordered_json::array();
        for (const auto& proposal : loop.proposals) {
            tools.push_back(proposal.contains("tool_name") && proposal["tool_name"].is_string()
                                ? proposal["tool_name"].get<std::string>()
                                : std::string("?"));
            proposals.push_back(proposal);
        }
        record_trace_step(turn.tracer, "tool_proposals", {{"count", loop.proposals.size()}, {"tools", tools}});
        send_chat_event(turn.events, ChatStreamEvent::tool_proposals(proposals));
    }
    std::string reply = !loop.pending_write_calls.empty() && loop.final_content.empty()
                            ? proposals_reply(loop.pending_write_calls)
                            : loop.final_content;
    turn.saved_text = build_saved_text(loop, turn.mentions, reply);
    if (!loop.streamed_reply_seen) {
        std::vector<std::string> pieces = reply_pieces(reply);
        bool paced = pieces.size() > 100;
        for (std::string& token : pseudo_stream_tokens(pieces)) {
            if (!send_chat_event(turn.events, ChatStreamEvent::token(std::move(token)))) break;
            if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (turn.settings.show_trace) send_chat_event(turn.events, ChatStreamEvent::trace(trace_to_json(turn.tracer)));
    complete_common_tail(turn);
}

void complete_common_tail(ChatTurn& turn) {
    if (turn.dump_folder) {
        write_response_dump(*turn.dump_folder, elapsed_ms_since(turn.loop_started_at), turn.loop.agent_iterations,
                            turn.loop.token_usage, turn.saved_text);
    }
    std::optional<std::string> message_id;
    if (!turn.saved_text.empty() && !turn.args.project_id.empty() && !turn.args.group_id.empty()) {
        std::string id = new_uuid();
        try {
            SQLite::Database connection = open_existing_project_database(turn.args.project_id);
            chat::insert_chat_message(connection, id, turn.args.group_id, "assistant", turn.saved_text, std::nullopt);
            message_id = std::move(id);
        } catch (const std::exception& error) {
            // The reply is still shown; "done" names no message that was never stored.
            log()->warn("Failed to save assistant message: {}", error.what());
        }
    }
    log()->info("Sending Done event (content length: {}, message_id: {})", turn.saved_text.size(),
                optional_debug(message_id));
    send_chat_event(turn.events, ChatStreamEvent::done(turn.saved_text, message_id));
    if (turn.generation) clear_cancel_flag(*turn.generation);
    turn.cancel.reset();
}

}  // namespace pagora::chat_turn

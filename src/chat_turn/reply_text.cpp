// The saved text of a reply: its hidden markers, the text of its proposals and its pseudo-stream tokens.
#include "chat_turn/turn_completion.h"

#include <algorithm>

#include <fmt/format.h>

#include "tools/tool_tables.h"

using pagora::providers::ProviderToolCall;

namespace pagora::chat_turn {

namespace {

// Changes only the bytes A to Z, whatever the locale. Bytes of other scripts stay as they are, so
// "É" and "é" still differ.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& byte : out) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string marker_json(const json::Json& value) {
    // The replace handler puts a replacement character in place of invalid UTF-8, where the
    // default handler would throw.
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
    // The number of descriptions decides the form, not the number of calls: three calls of which
    // one can be described give the single sentence.
    if (descriptions.size() == 1) {
        return fmt::format("I'd like to {}. Review the details below and click **Accept** when you're ready.",
                           descriptions.front());
    }
    std::string lines;
    for (const std::string& description : descriptions) {
        // The break goes before every line but the first, so the list has no trailing break and
        // the format text sets the spacing after it.
        if (!lines.empty()) lines += '\n';
        lines += "- " + description;
    }
    return fmt::format(
        "I'd like to make the following changes:\n{}\n\nReview the details below and click **Accept** when you're "
        "ready.",
        lines);
}

// Puts the markers in front of the reply, each written only when it has content, and always in the
// same order.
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
    // Each mention is compared with the tool entities and the mentions added so far, ignoring
    // ASCII case. Entities "Anna" with mentions "anna", "Ben" and "BEN" give "Anna" and "Ben": the
    // first spelling stays.
    for (const std::string& mention : mentions) {
        std::string lowered = ascii_lower(mention);
        bool present = std::any_of(entities.begin(), entities.end(),
                                   [&](const std::string& entity) { return ascii_lower(entity) == lowered; });
        if (!present) entities.push_back(mention);
    }
    if (!entities.empty()) markers += "<!--tool_entities:" + marker_json(json::Json(entities)) + "-->";
    if (!loop.tool_call_log.empty()) markers += "<!--tool_calls:" + marker_json(list(loop.tool_call_log)) + "-->";
    // The duration is written only along with a thinking text, never alone.
    if (!loop.thinking_text.empty()) {
        markers += "<!--thinking:" + marker_json(json::Json(loop.thinking_text)) + "-->";
        markers += fmt::format("<!--thinking_duration:{}-->", loop.thinking_secs);
    }
    // Without markers the reply is saved unchanged, with no line break in front.
    if (markers.empty()) return std::string(reply);
    return markers + "\n" + std::string(reply);
}

// Joins the pieces in groups of eight, the last group taking what is left: 20 pieces give tokens
// of 8, 8 and 4 pieces. Nothing is lost or reordered, and no pieces give no tokens.
std::vector<std::string> pseudo_stream_tokens(const std::vector<std::string>& pieces) {
    std::vector<std::string> tokens;
    for (std::size_t index = 0; index < pieces.size(); index += 8) {
        std::string token;
        for (std::size_t piece = index; piece < std::min(index + 8, pieces.size()); ++piece) token += pieces[piece];
        tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace pagora::chat_turn

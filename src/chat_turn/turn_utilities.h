/// Small operations on the conversation history and the texts of a chat turn.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::chat_turn {

/// One history item as the interface sends it: an object {role, content} or an array [role, content].
struct MessageInput {
    std::string role;
    std::string content;

    bool operator==(const MessageInput&) const = default;
};

const json::Record<MessageInput>& json_record(const MessageInput*);

/// The openings of the hidden markers at the head of a stored assistant message.
inline constexpr std::string_view hidden_marker_openings[] = {
    "<!--tool_proposals:", "<!--tool_results:", "<!--tool_entities:",
    "<!--tool_calls:",     "<!--thinking:",     "<!--thinking_duration:",
};

/// The largest character boundary at or below `position` (the text's length when beyond it).
std::size_t floor_boundary(std::string_view text, std::size_t position);
/// The smallest character boundary at or above `position`.
std::size_t ceil_boundary(std::string_view text, std::size_t position);

/// Leading white space and every hidden marker standing at the start (white space after each) removed;
/// a marker without its closing "-->" ends the stripping.
std::string strip_leading_markers(std::string_view text);

/// The leading markers removed and the text trimmed; longer than 600 bytes, its head (within the first
/// 300 bytes, cut at the last blank line) and tail (within the last 400, after the first blank line)
/// joined by "\n\n[…]\n\n".
std::string condense_for_router(std::string_view text);
std::optional<std::string> condense_previous_reply(const MessageInput* message);

/// The newest item whose role is exactly "assistant".
const MessageInput* last_assistant_message(const std::vector<MessageInput>& history);
/// Whether the content holds "<!--tool_proposals:" or "<!--tool_entities:" anywhere.
bool has_hidden_markers(const MessageInput* message);
/// The "user" items among the newest `count` items, newest first.
std::vector<const MessageInput*> recent_user_messages(const std::vector<MessageInput>& history, std::size_t count);
bool is_listed_phrase(const std::vector<std::string_view>& phrases, std::string_view text);
std::optional<std::string> non_empty_text(std::optional<std::string> text);
/// Each text as the line "- {}".
std::vector<std::string> collect_formatted_lines(const std::vector<std::string>& texts);

}  // namespace pagora::chat_turn

/*
 * Prepares earlier messages and short texts for use in a chat turn. Condensing a reply first
 * strips the hidden markers at its head, then keeps a beginning and an end, cut at character
 * boundaries and, where possible, at blank lines. The lookups walk the history from its newest
 * item and return pointers into the caller's vector, which are valid only while that vector is
 * unchanged.
 */
#include "chat_turn/turn_utilities.h"

#include "json/record.h"
#include "text/utf8_text.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

// The pointer is never read; its type alone selects this overload. The record is built on the
// first call and shared afterwards.
const json::Record<MessageInput>& json_record(const MessageInput*) {
    static const json::Record<MessageInput> record{"MessageInput", {
        json::field("role", &MessageInput::role),
        json::field("content", &MessageInput::content),
    }};
    return record;
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. In "é", bytes C3 A9, the second gives A9 & C0 =
// 80 and so cannot start a character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string_view without_leading_space(std::string_view text) {
    std::string_view inner = trim_unicode_white_space(text);
    // An all-blank text returns here, so the pointer subtraction below is done only on a view that
    // lies inside the text.
    if (inner.empty()) return {};
    return text.substr(static_cast<std::size_t>(inner.data() - text.data()));
}

}  // namespace

std::size_t floor_boundary(std::string_view text, std::size_t position) {
    // Keeps the index below in range. In "aé", three bytes long, position 2 falls inside "é" and
    // moves back to 1, while ceil_boundary moves it on to 3.
    if (position >= text.size()) return text.size();
    while (position > 0 && is_continuation(text[position])) --position;
    return position;
}

std::size_t ceil_boundary(std::string_view text, std::size_t position) {
    if (position >= text.size()) return text.size();
    while (position < text.size() && is_continuation(text[position])) ++position;
    return position;
}

std::string strip_leading_markers(std::string_view text) {
    std::string_view rest = without_leading_space(text);
    // Each round removes one marker and starts over with all openings, so markers may come in any
    // order or repeat: "<!--thinking:x--> <!--tool_calls:y-->Hi" leaves "Hi".
    while (true) {
        bool stripped = false;
        for (std::string_view opening : hidden_marker_openings) {
            if (!rest.starts_with(opening)) continue;
            std::size_t close = rest.find("-->", opening.size());
            // An unclosed marker is kept with all that follows, since its end is unknown.
            if (close == std::string_view::npos) return std::string(rest);
            rest = without_leading_space(rest.substr(close + 3));
            stripped = true;
            break;
        }
        if (!stripped) return std::string(rest);
    }
}

std::string condense_for_router(std::string_view text) {
    std::string stripped = strip_leading_markers(text);
    std::string_view whole = trim_unicode_white_space(stripped);
    // Sizes are in bytes, so text outside ASCII reaches the limit with fewer characters.
    if (whole.size() <= 600) return std::string(whole);
    std::size_t head_end = floor_boundary(whole, 300);
    std::string_view head = whole.substr(0, head_end);
    if (std::size_t blank = head.rfind("\n\n"); blank != std::string_view::npos) head = head.substr(0, blank);
    head = trim_unicode_white_space(head);
    // The size is above 600 here, so the subtraction cannot wrap. For 1000 bytes the head comes
    // from the first 300 and the tail starts at byte 600 or just after it.
    std::string_view tail = whole.substr(ceil_boundary(whole, whole.size() - 400));
    if (std::size_t blank = tail.find("\n\n"); blank != std::string_view::npos) tail = tail.substr(blank + 2);
    tail = trim_unicode_white_space(tail);
    if (tail.empty()) return std::string(head) + "…";
    return std::string(head) + "\n\n[…]\n\n" + std::string(tail);
}

std::optional<std::string> condense_previous_reply(const MessageInput* message) {
    if (!message) return std::nullopt;
    return condense_for_router(message->content);
}

const MessageInput* last_assistant_message(const std::vector<MessageInput>& history) {
    for (auto item = history.rbegin(); item != history.rend(); ++item) {
        if (item->role == "assistant") return &*item;
    }
    return nullptr;
}

bool has_hidden_markers(const MessageInput* message) {
    if (!message) return false;
    return message->content.find("<!--tool_proposals:") != std::string::npos ||
           message->content.find("<!--tool_entities:") != std::string::npos;
}

std::vector<const MessageInput*> recent_user_messages(const std::vector<MessageInput>& history, std::size_t count) {
    std::vector<const MessageInput*> out;
    std::size_t seen = 0;
    // Every item counts towards the limit, not just those of the user: with a count of 4 and
    // strictly alternating roles, two messages are returned.
    for (auto item = history.rbegin(); item != history.rend() && seen < count; ++item, ++seen) {
        if (item->role == "user") out.push_back(&*item);
    }
    return out;
}

bool is_listed_phrase(const std::vector<std::string_view>& phrases, std::string_view text) {
    for (std::string_view phrase : phrases) {
        if (phrase == text) return true;
    }
    return false;
}

// Folds an empty string into "no value", so callers need to test only one case.
std::optional<std::string> non_empty_text(std::optional<std::string> text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

std::vector<std::string> collect_formatted_lines(const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    lines.reserve(texts.size());
    for (const std::string& text : texts) lines.push_back("- " + text);
    return lines;
}

}  // namespace pagora::chat_turn

/*
 * Reads the model's free-form reply text into typed records. A reply passes through four steps:
 * the code fence is stripped, the stretch between the outer brackets is cut out, that stretch is
 * parsed as JSON, and entries without a name are dropped. A reply that cannot be read gives a
 * warning and no value, which callers can tell apart from a valid but empty list.
 */
#include "importer/extraction_records.h"

#include <algorithm>

#include "base/logging.h"
#include "json/record.h"
#include "providers/friendly_errors.h"
#include "text/utf8_text.h"

using pagora::text::clip_to_bytes;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

namespace {

constexpr std::string_view fence = "```";
constexpr std::size_t logged_prefix = 200;

// A name of white space counts as blank. The test trims a view of it and leaves the stored name as
// it was.
bool blank(const std::string& name) { return trim_unicode_white_space(name).empty(); }

void warn_unreadable(const char* what, std::string_view reply) {
    logging::target("app_lib::engine::extractor")
        ->warn("Failed to parse JSON {} from LLM response: {}", what, clip_to_bytes(reply, logged_prefix));
}

/// The text from the first `open` to the last `close`, both included; nothing when they are not in order.
std::optional<std::string> bracketed(std::string_view text, char open, char close) {
    std::size_t first = text.find(open);
    std::size_t last = text.rfind(close);
    // In "Here: [1] ok" the brackets stand at 6 and 8, giving three characters, "[1]". In "] ["
    // the first "[" comes after the last "]", so there is nothing to cut.
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last) return std::nullopt;
    return std::string(text.substr(first, last - first + 1));
}

template <class T>
std::optional<T> read_bracketed(std::string_view reply, char open, char close) {
    // The stripped text is a temporary, so bracketed returns its own string and not a view into
    // it.
    std::optional<std::string> text = bracketed(strip_code_fence(reply), open, close);
    if (!text) return std::nullopt;
    try {
        return json::from_text<T>(std::move(*text));
    } catch (const json::Error&) {
        // One parse error gives up the whole reply; no part of it is kept.
        return std::nullopt;
    }
}

template <class T, class Blank>
void drop_nameless(std::vector<T>& records, Blank is_blank) {
    // The records that remain keep their order.
    records.erase(std::remove_if(records.begin(), records.end(), is_blank), records.end());
}

}  // namespace

std::string strip_code_fence(std::string_view reply) {
    std::string_view text = trim_unicode_white_space(reply);
    if (!text.starts_with(fence)) return std::string(text);
    text.remove_prefix(fence.size());
    // "```json", a line with [] and a closing "```" come down to "[]". The closing fence is
    // optional, so a reply cut off before it still loses its opening one.
    if (text.starts_with("json")) text.remove_prefix(4);
    if (text.ends_with(fence)) text.remove_suffix(fence.size());
    return std::string(trim_unicode_white_space(text));
}

// The unnamed pointer only selects the overload. A reply of "[]" gives an empty list without a
// warning.
std::optional<std::vector<ExtractedCharacter>> parse_reply_array(std::string_view reply, const ExtractedCharacter*) {
    auto out = read_bracketed<std::vector<ExtractedCharacter>>(reply, '[', ']');
    if (!out) {
        warn_unreadable("array", reply);
        return std::nullopt;
    }
    drop_nameless(*out, [](const ExtractedCharacter& character) { return blank(character.name); });
    return out;
}

std::optional<std::vector<ExtractedRelationship>> parse_reply_array(std::string_view reply,
                                                                    const ExtractedRelationship*) {
    auto out = read_bracketed<std::vector<ExtractedRelationship>>(reply, '[', ']');
    if (!out) {
        warn_unreadable("array", reply);
        return std::nullopt;
    }
    drop_nameless(*out, [](const ExtractedRelationship& relationship) {
        return blank(relationship.character_a) || blank(relationship.character_b);
    });
    return out;
}

std::optional<ExtractedWorld> parse_reply_object(std::string_view reply) {
    auto out = read_bracketed<ExtractedWorld>(reply, '{', '}');
    if (!out) {
        // Logs the reply as it came, before any stripping.
        warn_unreadable("object", reply);
        return std::nullopt;
    }
    drop_nameless(out->locations, [](const ExtractedLocation& location) { return blank(location.name); });
    drop_nameless(out->items, [](const ExtractedItem& item) { return blank(item.name); });
    drop_nameless(out->events, [](const ExtractedEvent& event) { return blank(event.name); });
    return out;
}

}  // namespace pagora::importer

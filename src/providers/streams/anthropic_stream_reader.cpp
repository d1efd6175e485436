/*
 * Turns Anthropic's server-sent events into the stream events shared by all providers. The base
 * class cuts the body at blank lines and passes each block to handle_unit, which picks out the
 * event name and data and acts on the name. Content deltas are sent on as text or thinking, while
 * message_delta and error each end the stream. Blocks with other event names are passed over.
 */
#include "providers/streams/stream_readers.h"

#include <optional>

#include "base/best_effort.h"
#include "json/nlohmann_json.h"
#include "json/record.h"
#include "providers/chat_formats/anthropic_chat.h"
#include "providers/streams/framed_reader.h"
#include "providers/streams/stream_units.h"
#include "text/utf8_text.h"

using pagora::base::best_effort;
using pagora::text::trim_unicode_white_space;

namespace pagora::providers {

namespace {

using json::field;

// ---- wire records of the streamed replies ----

struct AnthropicDeltaContent {
    // Decides which of the two optional texts below is used.
    std::string type;
    std::optional<std::string> text;
    std::optional<std::string> thinking;
};
struct AnthropicDeltaEvent {
    AnthropicDeltaContent delta;
};
struct AnthropicMessageDelta {
    // May be absent; the stream then still ends normally, with no token counts.
    std::optional<AnthropicUsage> usage;
};

const json::Record<AnthropicDeltaContent>& json_record(const AnthropicDeltaContent*) {
    static const json::Record<AnthropicDeltaContent> record{"AnthropicDeltaContent", {
        field("type", &AnthropicDeltaContent::type),
        field("text", &AnthropicDeltaContent::text),
        field("thinking", &AnthropicDeltaContent::thinking),
    }};
    return record;
}
const json::Record<AnthropicDeltaEvent>& json_record(const AnthropicDeltaEvent*) {
    static const json::Record<AnthropicDeltaEvent> record{"AnthropicDeltaEvent", {field("delta", &AnthropicDeltaEvent::delta)}};
    return record;
}
const json::Record<AnthropicMessageDelta>& json_record(const AnthropicMessageDelta*) {
    static const json::Record<AnthropicMessageDelta> record{"AnthropicMessageDelta", {
        field("usage", &AnthropicMessageDelta::usage)}};
    return record;
}
class AnthropicReader : public FramedReader {
public:
    // The base class stores the separator as a view, which is sound here because a string literal
    // lives as long as the program.
    explicit AnthropicReader(StreamEventSender events) : FramedReader(std::move(events), "\n\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        // `event` and `data` are views into this string, so it must stay alive and unchanged until
        // the block has been handled.
        std::string block = decoded(unit);
        std::string_view event;
        std::string_view data;
        for_each_block_line(block, false, [&](std::string_view line) {
            if (starts_with(line, "event: ")) {
                // 7 is the length of "event: ", and 6 below that of "data: ". The line "event:
                // error" therefore leaves "error".
                event = trim_unicode_white_space(line.substr(7));
            } else if (starts_with(line, "data: ")) {
                data = line.substr(6);
            }
            return true;
        });
        // A block without data has nothing to act on.
        if (data.empty()) return;
        if (event == "content_block_delta") {
            std::optional<AnthropicDeltaEvent> delta = read_record<AnthropicDeltaEvent>(data);
            // An unreadable delta does not end the stream. The base class remembers it and reports
            // it if nothing readable arrives.
            if (!delta) return unreadable(data);
            const AnthropicDeltaContent& content = delta->delta;
            // The type and its matching text must both be there. Empty texts are dropped, so they
            // do not count as progress and do not restart the quiet-time clock.
            if (content.type == "text_delta" && content.text && !content.text->empty()) {
                send(ProviderStreamEvent::token(*content.text));
            } else if (content.type == "thinking_delta" && content.thinking && !content.thinking->empty()) {
                send(ProviderStreamEvent::thinking(*content.thinking));
            }
        } else if (event == "message_delta") {
            std::optional<AnthropicMessageDelta> delta = read_record<AnthropicMessageDelta>(data);
            if (!delta) return unreadable(data);
            // Must come before the final event: if every delta was unreadable, the stream ends
            // with that error and not as an empty but successful answer.
            if (only_unreadable()) return report_unreadable();
            std::optional<TokenUsage> usage;
            if (delta->usage) usage = anthropic_usage(*delta->usage);
            // Ends the reader at message_delta, without waiting for a later block; feed refuses
            // further chunks from then on.
            send_last(ProviderStreamEvent::done(usage));
        } else if (event == "error") {
            // Stands when the data does not hold a string at error.message, so the receiver still
            // gets an error event.
            std::string message = "Unknown Anthropic error";
            best_effort<JsonValue::exception>("read the error event's message", [&] {
                // Each level is checked before it is read, as operator[] on this non-const value
                // would insert a missing key.
                JsonValue value = json::parse_sorted(data);
                if (value.is_object() && value.contains("error") && value["error"].is_object() &&
                    value["error"].contains("message") && value["error"]["message"].is_string()) {
                    message = value["error"]["message"].get<std::string>();
                }
            });
            send_last(ProviderStreamEvent::error(message));
        }
    }
};

}  // namespace

std::unique_ptr<StreamReader> new_anthropic_stream_reader(StreamEventSender events) {
    return std::make_unique<AnthropicReader>(std::move(events));
}

}  // namespace pagora::providers

/*
 * Turns the event streams of OpenAI and the subscription service into provider events. Each
 * factory builds a reader on FramedReader, giving it the blank line as block separator;
 * handle_unit then decodes a block, walks its lines and reads the payload after "data: " into the
 * wire records. The line callback steers the loop: true asks for the next line, false leaves the
 * rest of the block unread after a last event or a failed send. The json_record overloads tie
 * struct members to JSON keys, so a struct and its overload must change together.
 */
#include "providers/streams/stream_readers.h"

#include <optional>
#include <vector>

#include "json/record.h"
#include "providers/chat_formats/subscription_chat.h"
#include "providers/streams/framed_reader.h"
#include "providers/streams/stream_units.h"
#include "text/utf8_text.h"

using pagora::text::is_valid_utf8;
using pagora::text::lossy_utf8;
using pagora::text::trim_unicode_white_space;

namespace pagora::providers {

// Valid text is copied unchanged; only a damaged unit takes the lossy route. Pass whole units,
// since a character cut at a chunk border would count as invalid here.
std::string decoded(std::string_view unit) { return is_valid_utf8(unit) ? std::string(unit) : lossy_utf8(unit); }

namespace {

using json::field;

// ---- wire records of the streamed replies ----

struct OpenAiDelta {
    // Absent when the delta carries no text; the reader skips that case just as it skips an empty
    // string.
    std::optional<std::string> content;
};
struct OpenAiStreamChoice {
    std::optional<OpenAiDelta> delta;
    std::optional<std::string> finish_reason;
};
struct OpenAiStreamChunk {
    std::vector<OpenAiStreamChoice> choices;
};
struct OpenAiStreamErrorBody {
    std::string message;
};
struct OpenAiStreamError {
    OpenAiStreamErrorBody error;
};

struct ProxyStreamEvent {
    std::string type;
    std::optional<std::string> content;
    std::optional<ProxyUsage> usage;
};

// The unnamed pointer is never read: its type alone selects the overload. The static record is
// built on the first call and shared by later ones, so the returned reference stays valid.
const json::Record<OpenAiDelta>& json_record(const OpenAiDelta*) {
    static const json::Record<OpenAiDelta> record{"OpenAiDelta", {field("content", &OpenAiDelta::content)}};
    return record;
}
const json::Record<OpenAiStreamChoice>& json_record(const OpenAiStreamChoice*) {
    static const json::Record<OpenAiStreamChoice> record{"OpenAiStreamChoice", {
        field("delta", &OpenAiStreamChoice::delta),
        field("finish_reason", &OpenAiStreamChoice::finish_reason),
    }};
    return record;
}
const json::Record<OpenAiStreamChunk>& json_record(const OpenAiStreamChunk*) {
    static const json::Record<OpenAiStreamChunk> record{"OpenAiStreamChunk", {field("choices", &OpenAiStreamChunk::choices)}};
    return record;
}
const json::Record<OpenAiStreamErrorBody>& json_record(const OpenAiStreamErrorBody*) {
    static const json::Record<OpenAiStreamErrorBody> record{"OpenAiStreamErrorBody", {
        field("message", &OpenAiStreamErrorBody::message)}};
    return record;
}
const json::Record<OpenAiStreamError>& json_record(const OpenAiStreamError*) {
    static const json::Record<OpenAiStreamError> record{"OpenAiStreamError", {field("error", &OpenAiStreamError::error)}};
    return record;
}
const json::Record<ProxyStreamEvent>& json_record(const ProxyStreamEvent*) {
    static const json::Record<ProxyStreamEvent> record{"ProxyStreamEvent", {
        field("type", &ProxyStreamEvent::type),
        field("content", &ProxyStreamEvent::content),
        field("usage", &ProxyStreamEvent::usage),
    }};
    return record;
}

// ---- OpenAI ----

class OpenAiReader : public FramedReader {
public:
    explicit OpenAiReader(StreamEventSender events) : FramedReader(std::move(events), "\n\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        // The lines and payloads below are views into this string, so it has to outlive the loop.
        std::string block = decoded(unit);
        for_each_block_line(block, false, [&](std::string_view line) {
            if (!starts_with(line, "data: ")) return true;
            // Six is the length of "data: ". The block's last line keeps its carriage return here,
            // so the trim is also what lets "[DONE]" compare equal.
            std::string_view payload = trim_unicode_white_space(line.substr(6));
            if (payload == "[DONE]") {
                // An end marker after nothing but unreadable payloads becomes an error; a plain
                // done would pass off an empty answer as a success.
                if (only_unreadable()) report_unreadable();
                else send_last(ProviderStreamEvent::done(std::nullopt));
                return false;
            }
            if (std::optional<OpenAiStreamChunk> chunk = read_record<OpenAiStreamChunk>(payload)) {
                // An empty list is skipped before front(), which is undefined on an empty vector.
                if (chunk->choices.empty()) return true;
                const OpenAiStreamChoice& choice = chunk->choices.front();
                if (!choice.delta || !choice.delta->content || choice.delta->content->empty()) return true;
                // A false from send leaves the loop, so later lines of the block are not handled.
                return send(ProviderStreamEvent::token(*choice.delta->content));
            }
            // Reached only when the payload did not read as a chunk, so the chunk shape takes
            // precedence over the error shape.
            if (std::optional<OpenAiStreamError> error = read_record<OpenAiStreamError>(payload)) {
                send_last(ProviderStreamEvent::error(error->error.message));
                return false;
            }
            // One unreadable payload does not end the stream: it is noted and the next line is
            // tried.
            unreadable(payload);
            return true;
        });
    }
};

// ---- subscription service ----

class ProxyReader : public FramedReader {
public:
    explicit ProxyReader(StreamEventSender events) : FramedReader(std::move(events), "\n\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        std::string block = decoded(unit);
        for_each_block_line(block, true, [&](std::string_view line) {
            if (!starts_with(line, "data: ")) return true;
            std::string_view payload = trim_unicode_white_space(line.substr(6));
            if (payload.empty()) return true;
            std::optional<ProxyStreamEvent> event = read_record<ProxyStreamEvent>(payload);
            if (!event) {
                unreadable(payload);
                return true;
            }
            // Both kinds carry their text in content and differ only in the event sent; missing or
            // empty text sends nothing.
            if (event->type == "token" || event->type == "thinking") {
                if (!event->content || event->content->empty()) return true;
                return send(event->type == "token" ? ProviderStreamEvent::token(*event->content)
                                                   : ProviderStreamEvent::thinking(*event->content));
            }
            if (event->type == "done") {
                if (only_unreadable()) {
                    report_unreadable();
                    return false;
                }
                std::optional<TokenUsage> usage;
                if (event->usage) {
                    usage.emplace();
                    usage->prompt_tokens = event->usage->prompt_tokens;
                    usage->completion_tokens = event->usage->completion_tokens;
                    // A missing count adds 0 to the total: 120 prompt tokens with 30 completion
                    // tokens give 150, and 120 with none given give 120. Without a usage object,
                    // done carries no usage at all.
                    usage->total_tokens =
                        event->usage->prompt_tokens.value_or(0) + event->usage->completion_tokens.value_or(0);
                }
                send_last(ProviderStreamEvent::done(usage));
                return false;
            }
            if (event->type == "error") {
                // The fallback text covers an absent content only; an empty string is passed on as
                // it is.
                send_last(ProviderStreamEvent::error(event->content.value_or("Stream error")));
                return false;
            }
            // An event of another type is ignored without being noted as unreadable.
            return true;
        });
    }
};

}  // namespace

std::unique_ptr<StreamReader> new_openai_stream_reader(StreamEventSender events) {
    return std::make_unique<OpenAiReader>(std::move(events));
}
std::unique_ptr<StreamReader> new_proxy_stream_reader(StreamEventSender events) {
    return std::make_unique<ProxyReader>(std::move(events));
}

}  // namespace pagora::providers

#include "providers/streams/stream_readers.h"
#include "base/best_effort.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "json/nlohmann_json.h"
#include "json/record.h"
#include "providers/chat_formats/anthropic_chat.h"
#include "providers/chat_formats/ollama_chat.h"
#include "providers/chat_formats/subscription_chat.h"
#include "providers/streams/framed_reader.h"
#include "text/utf8_text.h"

using pagora::base::best_effort;
using pagora::text::is_valid_utf8;
using pagora::text::lossy_utf8;
using pagora::text::trim_unicode_white_space;

namespace pagora::providers {

namespace {

using json::field;

// ---- wire records of the streamed replies ----

struct OpenAiDelta {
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

struct AnthropicDeltaContent {
    std::string type;
    std::optional<std::string> text;
    std::optional<std::string> thinking;
};
struct AnthropicDeltaEvent {
    AnthropicDeltaContent delta;
};
struct AnthropicMessageDelta {
    std::optional<AnthropicUsage> usage;
};

struct ProxyStreamEvent {
    std::string type;
    std::optional<std::string> content;
    std::optional<ProxyUsage> usage;
};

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
const json::Record<ProxyStreamEvent>& json_record(const ProxyStreamEvent*) {
    static const json::Record<ProxyStreamEvent> record{"ProxyStreamEvent", {
        field("type", &ProxyStreamEvent::type),
        field("content", &ProxyStreamEvent::content),
        field("usage", &ProxyStreamEvent::usage),
    }};
    return record;
}

template <json::Readable T>
std::optional<T> read_record(std::string_view text) {
    try {
        return json::from_text<T>(std::string(text));
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

/// The unit as text; bytes that are not UTF-8 become U+FFFD.
std::string decoded(std::string_view unit) { return is_valid_utf8(unit) ? std::string(unit) : lossy_utf8(unit); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// ---- framing ----

/// The lines of a server-sent event block; a carriage return before a cut line feed goes too, and
/// with `strip_last` also one that ends the block's last line.
template <class OnLine>
void for_each_block_line(std::string_view block, bool strip_last, OnLine on_line) {
    while (true) {
        std::size_t at = block.find('\n');
        std::string_view line = block.substr(0, at);
        if ((at != std::string_view::npos || strip_last) && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!on_line(line)) return;
        if (at == std::string_view::npos) return;
        block.remove_prefix(at + 1);
    }
}

// ---- Ollama ----

class OllamaReader : public FramedReader {
public:
    explicit OllamaReader(StreamEventSender events) : FramedReader(std::move(events), "\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        std::string text = decoded(unit);
        std::string_view line = trim_unicode_white_space(text);
        if (line.empty()) return;
        std::optional<OllamaChatResp> parsed = read_record<OllamaChatResp>(line);
        if (!parsed) return unreadable(line);
        handle_line(*parsed);
    }

    virtual void handle_line(OllamaChatResp& line) {
        if (line.error) return send_last(ProviderStreamEvent::error(*line.error));
        if (line.message) {
            if (line.message->thinking && !line.message->thinking->empty() &&
                !send(ProviderStreamEvent::thinking(*line.message->thinking))) {
                return;
            }
            if (line.message->content && !line.message->content->empty() &&
                !send(ProviderStreamEvent::token(*line.message->content))) {
                return;
            }
        }
        if (line.done) {
            if (only_unreadable()) return report_unreadable();
            send_last(ProviderStreamEvent::done(usage_of(line)));
        }
    }

    static TokenUsage usage_of(const OllamaChatResp& line) {
        TokenUsage usage;
        usage.prompt_tokens = line.prompt_eval_count;
        usage.completion_tokens = line.eval_count;
        return usage;
    }
};

class OllamaToolReader : public OllamaReader {
public:
    OllamaToolReader(StreamEventSender events, ResponseOneshotSender response)
        : OllamaReader(std::move(events)), response_(std::move(response)) {}

protected:
    void handle_line(OllamaChatResp& line) override {
        if (line.error) {
            send_last(ProviderStreamEvent::error(*line.error));
            response_.close();
            return;
        }
        if (line.message) {
            if (line.message->thinking && !line.message->thinking->empty()) {
                thinking_ += *line.message->thinking;
                if (!send(ProviderStreamEvent::thinking(*line.message->thinking))) return response_.close();
            }
            if (line.message->content && !line.message->content->empty()) {
                content_ += *line.message->content;
                if (!send(ProviderStreamEvent::token(*line.message->content))) return response_.close();
            }
            if (line.message->tool_calls) {
                for (const OllamaToolCall& call : *line.message->tool_calls) tool_calls_.push_back(ollama_tool_call(call));
                if (!line.message->tool_calls->empty()) progressed();
            }
        }
        if (line.done) {
            if (only_unreadable()) return report_unreadable();
            TokenUsage usage = usage_of(line);
            send_last(ProviderStreamEvent::done(usage));
            ProviderResponse response;
            response.content = std::move(content_);
            if (!thinking_.empty()) response.thinking = std::move(thinking_);
            response.tool_calls = std::move(tool_calls_);
            response.usage = usage;
            send_response_oneshot(std::move(response_), std::move(response));
        }
    }

    void cut_off() override {
        OllamaReader::cut_off();
        response_.close();
    }
    void failed() override { response_.close(); }
    /// The text so far stands as a truncated answer; a tool call of a cut answer is not run.
    void cut(const std::string& reason) override {
        OllamaReader::cut(reason);
        ProviderResponse response;
        response.content = std::move(content_);
        if (!thinking_.empty()) response.thinking = std::move(thinking_);
        response.truncated = true;
        send_response_oneshot(std::move(response_), std::move(response));
    }

private:
    ResponseOneshotSender response_;
    std::string content_;
    std::string thinking_;
    std::vector<ProviderToolCall> tool_calls_;
};

// ---- OpenAI ----

class OpenAiReader : public FramedReader {
public:
    explicit OpenAiReader(StreamEventSender events) : FramedReader(std::move(events), "\n\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        std::string block = decoded(unit);
        for_each_block_line(block, false, [&](std::string_view line) {
            if (!starts_with(line, "data: ")) return true;
            std::string_view payload = trim_unicode_white_space(line.substr(6));
            if (payload == "[DONE]") {
                if (only_unreadable()) report_unreadable();
                else send_last(ProviderStreamEvent::done(std::nullopt));
                return false;
            }
            if (std::optional<OpenAiStreamChunk> chunk = read_record<OpenAiStreamChunk>(payload)) {
                if (chunk->choices.empty()) return true;
                const OpenAiStreamChoice& choice = chunk->choices.front();
                if (!choice.delta || !choice.delta->content || choice.delta->content->empty()) return true;
                return send(ProviderStreamEvent::token(*choice.delta->content));
            }
            if (std::optional<OpenAiStreamError> error = read_record<OpenAiStreamError>(payload)) {
                send_last(ProviderStreamEvent::error(error->error.message));
                return false;
            }
            unreadable(payload);
            return true;
        });
    }
};

// ---- Anthropic ----

class AnthropicReader : public FramedReader {
public:
    explicit AnthropicReader(StreamEventSender events) : FramedReader(std::move(events), "\n\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        std::string block = decoded(unit);
        std::string_view event;
        std::string_view data;
        for_each_block_line(block, false, [&](std::string_view line) {
            if (starts_with(line, "event: ")) {
                event = trim_unicode_white_space(line.substr(7));
            } else if (starts_with(line, "data: ")) {
                data = line.substr(6);
            }
            return true;
        });
        if (data.empty()) return;
        if (event == "content_block_delta") {
            std::optional<AnthropicDeltaEvent> delta = read_record<AnthropicDeltaEvent>(data);
            if (!delta) return unreadable(data);
            const AnthropicDeltaContent& content = delta->delta;
            if (content.type == "text_delta" && content.text && !content.text->empty()) {
                send(ProviderStreamEvent::token(*content.text));
            } else if (content.type == "thinking_delta" && content.thinking && !content.thinking->empty()) {
                send(ProviderStreamEvent::thinking(*content.thinking));
            }
        } else if (event == "message_delta") {
            std::optional<AnthropicMessageDelta> delta = read_record<AnthropicMessageDelta>(data);
            if (!delta) return unreadable(data);
            if (only_unreadable()) return report_unreadable();
            std::optional<TokenUsage> usage;
            if (delta->usage) usage = anthropic_usage(*delta->usage);
            send_last(ProviderStreamEvent::done(usage));
        } else if (event == "error") {
            std::string message = "Unknown Anthropic error";
            best_effort<JsonValue::exception>("read the error event's message", [&] {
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
                    usage->total_tokens =
                        event->usage->prompt_tokens.value_or(0) + event->usage->completion_tokens.value_or(0);
                }
                send_last(ProviderStreamEvent::done(usage));
                return false;
            }
            if (event->type == "error") {
                send_last(ProviderStreamEvent::error(event->content.value_or("Stream error")));
                return false;
            }
            return true;
        });
    }
};

}  // namespace

std::unique_ptr<StreamReader> new_ollama_stream_reader(StreamEventSender events) {
    return std::make_unique<OllamaReader>(std::move(events));
}
std::unique_ptr<StreamReader> new_ollama_tool_stream_reader(StreamEventSender events, ResponseOneshotSender response) {
    return std::make_unique<OllamaToolReader>(std::move(events), std::move(response));
}
std::unique_ptr<StreamReader> new_openai_stream_reader(StreamEventSender events) {
    return std::make_unique<OpenAiReader>(std::move(events));
}
std::unique_ptr<StreamReader> new_anthropic_stream_reader(StreamEventSender events) {
    return std::make_unique<AnthropicReader>(std::move(events));
}
std::unique_ptr<StreamReader> new_proxy_stream_reader(StreamEventSender events) {
    return std::make_unique<ProxyReader>(std::move(events));
}

}  // namespace pagora::providers

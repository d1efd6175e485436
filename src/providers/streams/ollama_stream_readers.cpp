/*
 * Turns the lines of an Ollama chat stream into provider events, and for a stream with tools also
 * gathers them into one whole response. The base reader delivers a unit, which is decoded, trimmed
 * and parsed as one record, then handed to the virtual handle_line(), where the tool reader does
 * its own work. Events go out through the sender while the tool reader keeps text, thinking and
 * tool calls until a done record or a cut. Its one-shot is then filled, or closed empty on an
 * error, so that a waiter is released.
 */
#include "providers/streams/stream_readers.h"

#include <optional>
#include <vector>

#include "providers/chat_formats/ollama_chat.h"
#include "providers/streams/framed_reader.h"
#include "providers/streams/stream_units.h"
#include "text/utf8_text.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::providers {

namespace {

class OllamaReader : public FramedReader {
public:
    explicit OllamaReader(StreamEventSender events) : FramedReader(std::move(events), "\n") {}

protected:
    void handle_unit(std::string_view unit) override {
        std::string text = decoded(unit);
        std::string_view line = trim_unicode_white_space(text);
        // Blank lines are skipped before parsing, so they are not taken for unreadable records.
        if (line.empty()) return;
        std::optional<OllamaChatResp> parsed = read_record<OllamaChatResp>(line);
        if (!parsed) return unreadable(line);
        handle_line(*parsed);
    }

    virtual void handle_line(OllamaChatResp& line) {
        // An error outranks the rest of the record: its message and done flag are not looked at.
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
        // Checked after the message, since a done record may carry text too, which has to go out
        // before the done event.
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
    // Text is added to the buffers before it is sent: content "Hel" then "lo" gives two token
    // events and one response content of "Hello". A refused send closes the one-shot, so wait()
    // answers none instead of a partial response.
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
                // Tool calls send no event of their own, so progress is noted here; an empty list
                // does not count.
                if (!line.message->tool_calls->empty()) progressed();
            }
        }
        if (line.done) {
            if (only_unreadable()) return report_unreadable();
            TokenUsage usage = usage_of(line);
            // The done event goes out before the response. Moving response_ away below empties it,
            // so a later close() does nothing.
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
    void cut(const std::string& reason, CutCause cause) override {
        OllamaReader::cut(reason, cause);
        // Built without the gathered tool calls and without usage, unlike the response of a done
        // record.
        ProviderResponse response;
        response.content = std::move(content_);
        if (!thinking_.empty()) response.thinking = std::move(thinking_);
        response.truncated = true;
        response.cut = cause;
        send_response_oneshot(std::move(response_), std::move(response));
    }

private:
    ResponseOneshotSender response_;
    std::string content_;
    std::string thinking_;
    std::vector<ProviderToolCall> tool_calls_;
};

}  // namespace

std::unique_ptr<StreamReader> new_ollama_stream_reader(StreamEventSender events) {
    return std::make_unique<OllamaReader>(std::move(events));
}
std::unique_ptr<StreamReader> new_ollama_tool_stream_reader(StreamEventSender events, ResponseOneshotSender response) {
    return std::make_unique<OllamaToolReader>(std::move(events), std::move(response));
}

}  // namespace pagora::providers

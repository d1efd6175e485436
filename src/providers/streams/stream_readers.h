/// The readers that turn a provider's streamed reply, fed as raw byte chunks, into stream events.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "providers/streams/stream_events.h"

namespace pagora::providers {

/// The error of a stream that ended before its provider's end marker.
inline constexpr const char* stream_cut_off_text = "The answer stream ended before it was complete.";

/// The text of an error for a stream that ended with nothing but units no reader could read.
inline constexpr const char* stream_unreadable_text = "The model's answer could not be read.";

/// Bounds on one streamed reply. Past one the reader stops reading and ends the stream with a done
/// that is marked as cut, so what arrived before is kept.
struct StreamLimits {
    std::size_t max_bytes = std::size_t{8} << 20;  ///< the whole body
    std::size_t max_unit = std::size_t{1} << 20;   ///< one line or event block
    /// The longest time without a readable item (text, thinking, a tool call or the end).
    std::chrono::milliseconds max_quiet = std::chrono::minutes(5);
};

/// One streamed reply's reader. Chunks are cut into lines or blocks on their bytes and each is decoded
/// only when whole, so a character split between chunks arrives intact. Nothing is read after the
/// reader has ended (end marker, error, or a send that found the receiver gone).
class StreamReader {
public:
    virtual ~StreamReader() = default;
    /// Handles one chunk of the body; false once the reader has ended and wants no more.
    virtual bool feed(std::string_view chunk) = 0;
    /// The body ended: an unterminated last line or block is handled, then a stream that never
    /// reached its end marker ends with the cut-off error.
    virtual void finish() = 0;
    /// Reading the body failed with the HTTP client's text.
    virtual void fail(const std::string& text) = 0;
    /// Called while the body is read, also when nothing arrives; false once the reader has ended,
    /// which it does when the stream has gone too long without a readable item.
    virtual bool tick() = 0;
    virtual bool ended() const = 0;
    /// Ends the answer as cut for `cause`: what arrived stands. Nothing once the reader has ended.
    virtual void interrupt(CutCause cause, const std::string& reason) = 0;
    /// Replaces the default limits; before the first chunk.
    virtual void limit(const StreamLimits& limits) = 0;
};

/// Newline-delimited JSON of Ollama's "/api/chat".
std::unique_ptr<StreamReader> new_ollama_stream_reader(StreamEventSender events);
/// The same, gathering the whole answer, tool calls included, for the one-shot. The one-shot gets a
/// value only when a "done" line came.
/// A cut answer gives a truncated response with the text so far and no tool calls.
std::unique_ptr<StreamReader> new_ollama_tool_stream_reader(StreamEventSender events, ResponseOneshotSender response);
/// Server-sent events of OpenAI's chat completions.
std::unique_ptr<StreamReader> new_openai_stream_reader(StreamEventSender events);
/// Server-sent events of Anthropic's messages API.
std::unique_ptr<StreamReader> new_anthropic_stream_reader(StreamEventSender events);
/// Server-sent events of the subscription service's "/api/tester/stream".
std::unique_ptr<StreamReader> new_proxy_stream_reader(StreamEventSender events);

}  // namespace pagora::providers

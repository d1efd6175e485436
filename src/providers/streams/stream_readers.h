/// The readers that turn a provider's streamed reply, fed as raw byte chunks, into stream events.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "providers/streams/stream_events.h"

namespace pagora {

/// The error of a stream that ended before its provider's end marker.
inline constexpr const char* stream_cut_off_text = "The answer stream ended before it was complete.";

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
    virtual bool ended() const = 0;
};

/// Newline-delimited JSON of Ollama's "/api/chat".
std::unique_ptr<StreamReader> new_ollama_stream_reader(StreamEventSender events);
/// The same, gathering the whole answer, tool calls included, for the one-shot. The one-shot gets a
/// value only when a "done" line came.
std::unique_ptr<StreamReader> new_ollama_tool_stream_reader(StreamEventSender events, ResponseOneshotSender response);
/// Server-sent events of OpenAI's chat completions.
std::unique_ptr<StreamReader> new_openai_stream_reader(StreamEventSender events);
/// Server-sent events of Anthropic's messages API.
std::unique_ptr<StreamReader> new_anthropic_stream_reader(StreamEventSender events);
/// Server-sent events of the subscription service's "/api/tester/stream".
std::unique_ptr<StreamReader> new_proxy_stream_reader(StreamEventSender events);

}  // namespace pagora

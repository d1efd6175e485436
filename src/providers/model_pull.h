/// Pulling one model onto an Ollama server, with its progress passed on as channel events.
#pragma once

#include <string>
#include <string_view>

#include "ipc/channel.h"
#include "json/record_fwd.h"

namespace pagora::providers {

/// Turns the pull reply's bytes into events: lines are split at line feeds however the bytes arrive,
/// so a line or a character cut across chunks is read whole once its end arrives.
class PullStreamReader {
public:
    enum class State { reading, complete, failed };

    PullStreamReader(std::string model, ipc::Channel events);

    /// Reads the lines this chunk completes. Once the state is not `reading`, nothing more is read.
    State feed(std::string_view chunk);
    /// The reply has ended: reads a last line without a line feed; a reply that never said
    /// "success" is a failure.
    State finish();
    /// The failure's message, once the state is `failed`.
    const std::string& failure() const { return failure_; }

private:
    void read_line(std::string_view bytes);
    void fail(std::string message);
    void send(const char* type, json::Json data);

    std::string model_;
    ipc::Channel events_;
    std::string buffer_;
    State state_ = State::reading;
    std::string failure_;
};

/// Pulls `model` from the server at `base_url` (trailing "/" ignored). Throws AppError (kind "invalid")
/// with the failure's message; only failures the server reported are also sent as an "error" event.
void pull_ollama_model(const std::string& model, const std::string& base_url, const ipc::Channel& events);

}  // namespace pagora::providers

/// One call of a command as the dispatcher receives it from a transport.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ipc/channel.h"
#include "json/document.h"
#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

namespace pagora::ipc {

/// The call's one-time answer.
struct Reply {
    std::function<void(const json::Json&)> resolve;
    std::function<void(const json::Json&)> reject;
    /// Takes an answer that the command wrote as JSON text, to send as it is; without it, `resolve` takes the
    /// text read back into a value.
    std::function<void(std::string&&)> resolve_text;
};

/// Turns the JSON value of a channel argument into a Channel. `value` is null when the key is absent;
/// the transport either supplies a channel of its own or answers false.
using ChannelFactory = std::function<bool(const json::Node* value, Channel& out)>;

struct Call {
    std::string command;
    /// The parsed arguments; the root is normally an object. Shared so a task can own it.
    std::shared_ptr<const json::Document> arguments;
    /// True when the transport delivered raw bytes rather than a JSON object.
    bool bytes_payload = false;
    Reply reply;
    ChannelFactory channels;
    /// The label of the calling window, when a window made the call.
    std::string window_label;
};

}  // namespace pagora::ipc

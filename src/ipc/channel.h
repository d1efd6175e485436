/// A channel argument: events that a long command sends to the caller while it runs.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

namespace pagora::ipc {

/// One channel that the interface created before the call. Each transport supplies the sink;
/// sending after the caller went away is silently dropped by the transport.
class Channel {
public:
    using Sink = std::function<void(const json::Json&)>;
    /// Whether the caller still takes what is sent.
    using Listening = std::function<bool()>;

    Channel() = default;
    explicit Channel(Sink sink, Listening listening = {})
        : sink_(std::make_shared<Sink>(std::move(sink))), listening_(std::move(listening)) {}

    /// False once the transport knows the caller is gone (a served page that was let go).
    bool listening() const { return !listening_ || listening_(); }

    void send(const json::Json& event) const {
        if (sink_ && *sink_) (*sink_)(event);
    }
    /// Sends {"type": type, "data": data}.
    void send_event(const char* type, json::Json data) const {
        json::Json event = json::Json::object();
        event["type"] = type;
        event["data"] = std::move(data);
        send(event);
    }

private:
    std::shared_ptr<Sink> sink_;
    Listening listening_;
};

}  // namespace pagora::ipc

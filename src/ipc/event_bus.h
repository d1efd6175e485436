/// Application-wide events: every subscriber (every window, every server-sent-event stream) gets each.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

namespace pagora::ipc {

class EventBus {
public:
    using Listener = std::function<void(const std::string& name, const json::Json& payload)>;

    int subscribe(Listener listener) {
        std::lock_guard lock(mutex_);
        int id = next_id_++;
        listeners_.emplace(id, std::move(listener));
        return id;
    }
    void unsubscribe(int id) {
        std::lock_guard lock(mutex_);
        listeners_.erase(id);
    }
    /// Delivers to every subscriber, the sender's own window included.
    void emit(const std::string& name, const json::Json& payload) {
        std::map<int, Listener> copy;
        {
            std::lock_guard lock(mutex_);
            copy = listeners_;
        }
        for (auto& [id, listener] : copy) listener(name, payload);
    }

private:
    std::mutex mutex_;
    std::map<int, Listener> listeners_;
    int next_id_ = 1;
};

}  // namespace pagora::ipc

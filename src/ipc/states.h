/// The registry of managed states: process-wide singletons that commands receive by type.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace pagora::ipc {

/// Holds one instance per state type. A state is registered once and never replaced.
class StateRegistry {
public:
    template <class T>
    void manage(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        states_.try_emplace(std::type_index(typeid(T)), std::move(state));
    }

    /// The registered state, or null when start-up did not register it.
    template <class T>
    T* find() const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

/// Declares the field name that the "state not managed" message names for a state type:
/// `template <> constexpr const char* state_field<OpenedFiles> = "state";`
template <class T>
constexpr const char* state_field = "state";

}  // namespace pagora::ipc

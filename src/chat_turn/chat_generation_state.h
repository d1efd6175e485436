/// The cancel flag of the running chat turn, and the managed state that holds it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace pagora::chat_turn {

/// Set once the author asked the turn to stop; shared by the turn, its progress task and its requests.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

/// At most one cancel flag, of the turn that installed it last.
struct ChatGenerationState {
    std::mutex mutex;
    CancelFlag flag;
};

/// A fresh flag (false) put into the state in place of whatever it held.
CancelFlag install_cancel_flag(ChatGenerationState& state);
/// Sets the held flag, when there is one.
void cancel_generation(ChatGenerationState& state);
/// Leaves the state without a flag.
void clear_cancel_flag(ChatGenerationState& state);

inline bool is_cancelled(const CancelFlag& flag) { return flag && flag->load(std::memory_order_relaxed); }

}  // namespace pagora::chat_turn

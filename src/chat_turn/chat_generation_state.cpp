/*
 * Installs, sets and drops the shared cancel flag. The mutex guards the pointer in the state; the
 * flag itself is atomic, so a turn polls its own copy without the lock.
 */
#include "chat_turn/chat_generation_state.h"

namespace pagora::chat_turn {

CancelFlag install_cancel_flag(ChatGenerationState& state) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(state.mutex);
    state.flag = flag;
    return flag;
}

void cancel_generation(ChatGenerationState& state) {
    std::lock_guard lock(state.mutex);
    if (state.flag) state.flag->store(true, std::memory_order_relaxed);
}

void clear_cancel_flag(ChatGenerationState& state) {
    std::lock_guard lock(state.mutex);
    state.flag.reset();
}

}  // namespace pagora::chat_turn

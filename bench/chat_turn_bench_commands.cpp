/*
 * Registers the chat turn commands and managed states, then looks up the row that `run` later
 * calls.
 */
#include "app/managed_states.h"
#include "chat_turn/chat_turn_commands.h"

#include "chat_turn_bench_commands.h"

namespace turn_bench {

ChatTurns::ChatTurns() : commands_(std::make_unique<Commands>()) {
    pagora::chat_turn::register_chat_turn_commands(commands_->registry);
    pagora::app::register_managed_states(commands_->states);
    commands_->row = commands_->registry.find("chat_send_message");
}

// `unique_ptr` needs `Commands` complete here to delete it.
ChatTurns::~ChatTurns() = default;

}  // namespace turn_bench

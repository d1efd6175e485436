/// The chat turn's commands: chat_send_message and chat_cancel_generation.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::chat_turn {

void register_chat_turn_commands(ipc::Registry& registry);

}  // namespace pagora::chat_turn

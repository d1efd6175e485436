// The chat turn bench's command registry and managed states, shared by the units that set them up and run them.
#pragma once

#include "chat_turn_bench.h"
#include "ipc/command.h"
#include "ipc/states.h"

namespace turn_bench {

struct ChatTurns::Commands {
    pagora::ipc::Registry registry;
    pagora::ipc::StateRegistry states;
    const pagora::ipc::CommandRow* row = nullptr;
};

}  // namespace turn_bench

/// The assembled back end that every transport drives: the command table, the states and the events.
#pragma once

#include <memory>

#include "ipc/dispatcher.h"
#include "ipc/event_bus.h"

namespace pagora::ipc {

struct Application {
    ipc::Registry registry;
    ipc::StateRegistry states;
    ipc::EventBus events;
    std::unique_ptr<ipc::Dispatcher> dispatcher;
};

}  // namespace pagora::ipc

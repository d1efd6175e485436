/// The assembled back end that every transport drives: the command table, the states and the events.
#pragma once

#include <memory>

#include "ipc/dispatcher.h"
#include "ipc/event_bus.h"

namespace pagora {

struct Application {
    ipc::Registry registry;
    ipc::StateRegistry states;
    ipc::EventBus events;
    std::unique_ptr<ipc::Dispatcher> dispatcher;
};

/// Builds the table and registers the managed states; within-call commands run on the command thread,
/// or on the caller's thread when `inline_within_call` is set (the one-shot command line).
std::unique_ptr<Application> build_application(bool inline_within_call);

}  // namespace pagora

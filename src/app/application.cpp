#include "app/application.h"

#include "app/command_table.h"
#include "app/managed_states.h"
#include "app/subsystem_hooks.h"

namespace pagora {

std::unique_ptr<Application> build_application(bool inline_within_call) {
    install_subsystem_hooks();
    auto app = std::make_unique<Application>();
    register_managed_states(app->states);
    register_all_commands(app->registry);
    app->dispatcher = std::make_unique<ipc::Dispatcher>(app->registry, app->states, inline_within_call);
    return app;
}

}  // namespace pagora

#include "app/application.h"

#include "app/command_table.h"
#include "app/managed_states.h"
#include "app/subsystem_hooks.h"
#include "export/typst_engine.h"

using pagora::ipc::Application;

namespace pagora::app {

std::unique_ptr<Application> build_application(bool inline_within_call) {
    install_subsystem_hooks();
    // What typesetting runs of killed processes left in the temp folder goes at the next start.
    exporting::remove_stale_engine_folders();
    auto app = std::make_unique<Application>();
    register_managed_states(app->states);
    register_all_commands(app->registry);
    app->dispatcher = std::make_unique<ipc::Dispatcher>(app->registry, app->states, inline_within_call);
    return app;
}

}  // namespace pagora::app

// Every test runs with the hooks between subsystems that the application installs at start-up.
#include "app/subsystem_hooks.h"

namespace {

const bool hooks_installed = (pagora::app::install_subsystem_hooks(), true);

}  // namespace

/// The hooks through which lower subsystems reach higher ones, installed once at start-up.
#pragma once

namespace pagora::app {

/// Project opening and creation drive the version history and the scene reconciliation.
void install_subsystem_hooks();

}  // namespace pagora::app

/// The provider commands: the status check and pulling an Ollama model.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::providers {

/// check_provider_status, pull_ollama_model.
void register_provider_commands(ipc::Registry& registry);

}  // namespace pagora::providers

/*
 * Binds two command names to the provider functions that do the work, both with RunMode::task. The
 * argument names of the pull command stand in the same order as its lambda's parameters, so change
 * both together.
 */
#include "providers/provider_commands.h"

#include "ipc/command.h"
#include "providers/model_pull.h"
#include "providers/provider_status.h"

namespace pagora::providers {

void register_provider_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    registry.add(ipc::command("check_provider_status", RunMode::task, {}, [] { return check_provider_status(); }));
    registry.add(ipc::command("pull_ollama_model", RunMode::task, {"model", "baseUrl", "onEvent"},
                              [](const std::string& model, const std::string& base_url, ipc::Channel events) {
                                  pull_ollama_model(model, base_url, events);
                              }));
}

}  // namespace pagora::providers

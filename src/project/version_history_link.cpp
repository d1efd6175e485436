/*
 * Defines the three version-history calls with empty bodies, so calling them changes nothing.
 */
#include "project/version_history_link.h"

namespace pagora {

void start_version_history(const std::filesystem::path&) {}
void repair_version_history(const std::filesystem::path&) {}
void remove_stale_version_history_locks(const std::filesystem::path&) {}

}  // namespace pagora

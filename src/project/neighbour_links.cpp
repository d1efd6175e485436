#include "project/neighbour_links.h"

namespace pagora {

void start_version_history(const std::filesystem::path&) {}
void repair_version_history(const std::filesystem::path&) {}
void remove_stale_version_history_locks(const std::filesystem::path&) {}

// The manuscript workspace owns the reconciliation; until it lands an opening leaves rows and files as found.
void reconcile_scenes_after_open(SQLite::Database&, const std::filesystem::path&) {}

}  // namespace pagora

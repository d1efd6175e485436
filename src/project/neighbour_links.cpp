#include "project/neighbour_links.h"

#include "vcs/snapshot_repository.h"

namespace pagora {

void start_version_history(const std::filesystem::path& working_directory) {
    vcs::init_repository(working_directory);
}

void repair_version_history(const std::filesystem::path& working_directory) {
    vcs::purge_repository_v012(working_directory);
}

// A lock file met outside an opening may belong to a commit that is still running, so only the
// opening (repair_version_history) removes them, and only when no other process holds the project.
void remove_stale_version_history_locks(const std::filesystem::path&) {}

// The manuscript workspace owns the reconciliation; until it lands an opening leaves rows and files as found.
void reconcile_scenes_after_open(SQLite::Database&, const std::filesystem::path&) {}

}  // namespace pagora

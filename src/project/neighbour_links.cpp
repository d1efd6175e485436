/*
 * Passes three project lifecycle calls on to the version control and workspace code, one call
 * each, and catches nothing, so an exception from there reaches the lifecycle code.
 */
#include "project/neighbour_links.h"

#include "vcs/snapshot_repository.h"
#include "workspace/scene_reconciliation.h"

namespace pagora {

void start_version_history(const std::filesystem::path& working_directory) {
    vcs::init_repository(working_directory);
}

void repair_version_history(const std::filesystem::path& working_directory) {
    vcs::purge_repository_v012(working_directory);
}

void reconcile_scenes_after_open(SQLite::Database& connection, const std::filesystem::path& working_directory) {
    workspace::reconcile_scenes_on_open(connection, working_directory);
}

}  // namespace pagora

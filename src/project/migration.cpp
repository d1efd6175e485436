/*
 * Brings a working directory up to the current project version by following the step table from
 * the version in its manifest. The database is backed up first, and the manifest is written after
 * the last step.
 */
#include "project/migration.h"

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "project/backups.h"

using pagora::db::ProjectLayout;
using pagora::db::project_layout;

namespace pagora::project {

bool migrate_project(WorkspaceManifest& manifest, const std::filesystem::path& working_directory) {
    std::uint32_t found = manifest.schema_version;
    if (found == current_project_version) return false;
    // Refused before the backup or a step can touch a directory from a newer release.
    if (found > current_project_version) throw AppError::newer_schema(found, current_project_version);

    ProjectLayout layout = project_layout(working_directory);
    if (path_exists(layout.database)) {
        try {
            create_database_backup(layout.database, layout.backups, fmt::format("pre-migration-v{}", found));
        } catch (const AppError& error) {
            // A failed backup is only logged, and the migration goes on without it.
            logging::target("app_lib::project")->warn("Failed to create pre-migration backup: {}", error.message());
        }
    }
    for (std::uint32_t version = found; version <= current_project_version - 1;) {
        const ProjectMigrationStep* step = nullptr;
        for (const ProjectMigrationStep& candidate : project_migration_steps()) {
            if (candidate.from == version) step = &candidate;
        }
        if (!step) {
            throw AppError::migration_failed(version, version + 1,
                                             fmt::format("No migration path from v{} to v{}", version, version + 1));
        }
        logging::target("app_lib::project")->info("Running migration v{} \u2192 v{}", step->from, step->to);
        step->run(working_directory);
        // The step decides the next version, so its `to` must be above its `from` or the loop
        // would not end.
        version = step->to;
    }
    // Set only after the last step, so a step that throws does not get the directory marked as
    // current here.
    manifest.schema_version = current_project_version;
    write_workspace_manifest(manifest, layout.workspace_json);
    logging::target("app_lib::project")->info("Migrations complete: v{} \u2192 v{}", found, current_project_version);
    return true;
}

}  // namespace pagora::project

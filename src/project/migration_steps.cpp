/*
 * Holds the table that migrate_project searches by starting version to find the next step.
 */
#include "project/migration.h"

#include "database/project_steps.h"

using pagora::db::migrate_project_v1_to_v2;
using pagora::db::migrate_project_v2_to_v3;
using pagora::db::migrate_project_v3_to_v4;
using pagora::db::migrate_project_v4_to_v5;
using pagora::db::migrate_project_v5_to_v6;
using pagora::db::migrate_project_v6_to_v7;

namespace pagora::project {

const std::vector<ProjectMigrationStep>& project_migration_steps() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each `to` must match the next `from`.
    static const std::vector<ProjectMigrationStep> steps{
        {1, 2, migrate_project_v1_to_v2}, {2, 3, migrate_project_v2_to_v3}, {3, 4, migrate_project_v3_to_v4},
        {4, 5, migrate_project_v4_to_v5}, {5, 6, migrate_project_v5_to_v6}, {6, 7, migrate_project_v6_to_v7},
    };
    return steps;
}

}  // namespace pagora::project

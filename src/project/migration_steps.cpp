#include "project/migration.h"

namespace pagora {

const std::vector<ProjectMigrationStep>& project_migration_steps() {
    static const std::vector<ProjectMigrationStep> steps{};
    return steps;
}

}  // namespace pagora

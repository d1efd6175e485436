#include <gtest/gtest.h>

#include "app/app_error.h"
#include "project/migration.h"
#include "scratch_home.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;

class ProjectMigration : public testing::ScratchHome {
protected:
    WorkspaceManifest manifest_at(std::uint32_t version) {
        WorkspaceManifest manifest = new_workspace_manifest("Old");
        manifest.schema_version = version;
        fs::create_directories(root / "wd");
        write_workspace_manifest(manifest, root / "wd" / "workspace.json");
        write(root / "wd" / "database.sqlite", "");
        return manifest;
    }
};

TEST_F(ProjectMigration, CurrentNewerAndPathlessVersions) {
    WorkspaceManifest current = manifest_at(7);
    std::string before = read(root / "wd" / "workspace.json");
    EXPECT_FALSE(migrate_project(current, root / "wd"));
    EXPECT_EQ(read(root / "wd" / "workspace.json"), before);
    EXPECT_FALSE(fs::exists(root / "wd" / "backups"));

    WorkspaceManifest newer = manifest_at(9);
    try {
        migrate_project(newer, root / "wd");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Schema version 9 is newer than app version 7");
    }

    WorkspaceManifest zero = manifest_at(0);
    try {
        migrate_project(zero, root / "wd");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::migration_failed);
        EXPECT_EQ(error.message(), "Migration failed from v0 to v1: No migration path from v0 to v1");
    }
    EXPECT_EQ(read_workspace_manifest(root / "wd" / "workspace.json").schema_version, 0u);
}

}  // namespace
}  // namespace pagora

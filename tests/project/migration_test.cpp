/*
 * Exercises the migration of project layouts, from a single call on a working directory to the
 * opening of whole project files written in older layouts. The first group checks the versions
 * that have nothing to migrate or cannot be migrated. The second builds a project file for each
 * older layout by running the early migration steps on a first-release database, then opens it and
 * checks the manifest, the database, the manuscripts and the backups made on the way. The manifest
 * and the database carry separate version numbers, and both have to arrive.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <fstream>

#include "base/app_error.h"
#include "database/connection.h"
#include "database/db_fixtures.h"
#include "database/migrations.h"
#include "database/project_steps.h"
#include "project/archive.h"
#include "project/migration.h"
#include "project/project_lifecycle.h"
#include "scratch_home.h"

using pagora::db::init_or_migrate_database;
using pagora::db::migrate_project_step;
using pagora::db::read_schema_version;
using pagora::project::ProjectInfo;
using pagora::project::WorkspaceManifest;
using pagora::project::mark_project_open;
using pagora::project::migrate_project;
using pagora::project::new_workspace_manifest;
using pagora::project::open_project;
using pagora::project::pack_project_archive;
using pagora::project::read_workspace_manifest;
using pagora::project::write_workspace_manifest;

namespace pagora {
namespace {

namespace fs = std::filesystem;

class ProjectMigration : public testing::ScratchHome {
protected:
    // Writes a working directory whose manifest claims the given version, beside an empty database
    // file, and returns the same manifest for the call under test. Repeated calls overwrite the
    // directory, so one test can go through several versions.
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
    // Compared as text, so even a rewrite with equal contents but another layout would be noticed.
    std::string before = read(root / "wd" / "workspace.json");
    EXPECT_FALSE(migrate_project(current, root / "wd"));
    EXPECT_EQ(read(root / "wd" / "workspace.json"), before);
    // With nothing to migrate, no pre-migration backup is taken either.
    EXPECT_FALSE(fs::exists(root / "wd" / "backups"));

    WorkspaceManifest newer = manifest_at(9);
    try {
        migrate_project(newer, root / "wd");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Schema version 9 is newer than app version 7");
    }

    // Steps start at version 1, so version 0 is older than the app yet has no step leading out of
    // it.
    WorkspaceManifest zero = manifest_at(0);
    try {
        migrate_project(zero, root / "wd");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::migration_failed);
        EXPECT_EQ(error.message(), "Migration failed from v0 to v1: No migration path from v0 to v1");
    }
    // Read from disk: a failed migration must not leave a manifest that claims a higher version.
    EXPECT_EQ(read_workspace_manifest(root / "wd" / "workspace.json").schema_version, 0u);
}

}  // namespace
}  // namespace pagora

namespace pagora {
namespace {

std::string db_text(const std::filesystem::path& database, const std::string& sql) {
    SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    return query.executeStep() ? query.getColumn(0).getString() : "<none>";
}

/// A project file as a release of layout `version` wrote it: its database is a first-release one
/// brought forward by the steps below `version`.
std::filesystem::path make_old_project_file(const std::filesystem::path& scratch, std::uint32_t version) {
    namespace fs = std::filesystem;
    fs::path wd = scratch / fmt::format("old-v{}", version);
    fs::create_directories(wd / "manuscripts");
    testing::make_v1_database(wd / "database.sqlite");
    // Step n leads from layout n to n + 1. For version 3 the steps 1 and 2 run; for version 1 none
    // does.
    for (std::uint32_t step = 1; step < version; ++step) migrate_project_step(wd, step);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // directory is packed.
    std::ofstream(wd / "manuscripts/s1.md") << "<p>Chapter one text</p>";
    std::ofstream(wd / "manuscripts/s2.md") << "<p>Chapter two text</p>";
    WorkspaceManifest manifest = new_workspace_manifest(fmt::format("Written at v{}", version));
    // The manifest has to name the layout that the steps above stopped at, since the opening
    // chooses its migration by this number.
    manifest.schema_version = version;
    write_workspace_manifest(manifest, wd / "workspace.json");
    fs::path file = scratch / fmt::format("old-v{}.pagora", version);
    pack_project_archive(wd, file);
    return file;
}

class OldProjectFiles : public testing::ScratchHome {};

TEST_F(OldProjectFiles, EveryOlderLayoutOpensAndReachesTheCurrentVersions) {
    namespace fs = std::filesystem;
    for (std::uint32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        fs::path file = make_old_project_file(root, version);
        // Read before the opening, to prove that the backup beside the file, such as
        // "old-v3.pagora.backup-v3", is the file as it was.
        std::string original = read(file);
        ProjectInfo info = open_project(file.string());
        EXPECT_EQ(info.schema_version, 7u);
        EXPECT_EQ(read(fs::path(file.string() + fmt::format(".backup-v{}", version))), original);
        fs::path wd = info.working_directory;
        EXPECT_EQ(read_workspace_manifest(wd / "workspace.json").schema_version, 7u);
        {
            // The block closes this connection before the queries below open their own.
            SQLite::Database db = init_or_migrate_database(wd / "database.sqlite");
            EXPECT_EQ(read_schema_version(db), pagora::db::current_schema_version());
        }
        // The inner query sorts the rows before group_concat joins them, which fixes the order of
        // the names.
        EXPECT_EQ(db_text(wd / "database.sqlite", "SELECT group_concat(name) FROM (SELECT name FROM books ORDER BY sort_order)"),
                  "First,Second");
        EXPECT_EQ(db_text(wd / "database.sqlite", "SELECT name FROM characters WHERE id = 'ch1'"), "Ann");
        EXPECT_EQ(read(wd / "manuscripts/s1.md"), "<p>Chapter one text</p>");
        bool pre_migration = false;
        for (const auto& entry : fs::directory_iterator(wd / "backups")) {
            // The name carries the version migrated from. The hyphen after it keeps "v1" from
            // matching a longer number.
            pre_migration = pre_migration ||
                            entry.path().filename().string().starts_with(fmt::format("pre-migration-v{}-", version));
        }
        EXPECT_TRUE(pre_migration);
    }
}

TEST_F(OldProjectFiles, ASessionRestoreMigratesTheWorkingDirectoryInPlace) {
    namespace fs = std::filesystem;
    fs::path file = make_old_project_file(root, 3);
    ProjectInfo info = open_project(file.string());
    fs::path wd = info.working_directory;
    WorkspaceManifest manifest = read_workspace_manifest(wd / "workspace.json");
    // The directory is already at layout 7, and setting the number back makes the step from 6 due
    // again. That step therefore runs over data it has seen before and has to bear it.
    manifest.schema_version = 6;
    write_workspace_manifest(manifest, wd / "workspace.json");
    mark_project_open(info.project_id);
    EXPECT_EQ(read_workspace_manifest(wd / "workspace.json").schema_version, 7u);
}

}  // namespace
}  // namespace pagora

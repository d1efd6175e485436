/// Project migration: the chain of layout steps that brings a working directory to version 7.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "project/workspace_manifest.h"

namespace pagora::project {

struct ProjectMigrationStep {
    std::uint32_t from;
    std::uint32_t to;
    void (*run)(const std::filesystem::path& working_directory);
};

/// The steps 1→2 … 6→7, in order.
const std::vector<ProjectMigrationStep>& project_migration_steps();

/// Brings the working directory and its manifest to version 7: false at 7, "newer_schema" above it,
/// otherwise a pre-migration backup of the database, the steps, and the manifest written with 7.
bool migrate_project(WorkspaceManifest& manifest, const std::filesystem::path& working_directory);

}  // namespace pagora::project

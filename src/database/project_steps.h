/// The project layout steps 1 to 7: the database part of bringing an old project's working
/// directory to layout version 7.
#pragma once

#include <cstdint>
#include <filesystem>

namespace pagora::db {

/// Each step opens the working directory's database (which runs the database migrations first),
/// changes its tables and records its target version. Failures are the migration_failed AppError
/// (from, to, reason); a failed opening is that opening's own error. Every step is safe to run again
/// on a database that already has its change.
void migrate_project_v1_to_v2(const std::filesystem::path& working_dir);
void migrate_project_v2_to_v3(const std::filesystem::path& working_dir);
void migrate_project_v3_to_v4(const std::filesystem::path& working_dir);
void migrate_project_v4_to_v5(const std::filesystem::path& working_dir);
void migrate_project_v5_to_v6(const std::filesystem::path& working_dir);
void migrate_project_v6_to_v7(const std::filesystem::path& working_dir);

/// The step from `from` to from + 1 (1 to 6); other values do nothing.
void migrate_project_step(const std::filesystem::path& working_dir, std::uint32_t from);

}  // namespace pagora::db

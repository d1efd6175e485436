/// Where a project's working directory is and the fixed paths inside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pagora {

struct ProjectLayout {
    std::filesystem::path root;
    std::filesystem::path workspace_json;
    std::filesystem::path database;
    std::filesystem::path manuscripts;
    std::filesystem::path vectors;
    std::filesystem::path backups;
    std::filesystem::path assets;
    std::filesystem::path git;
};

/// Whether a text is a UUID in canonical form (8-4-4-4-12 hexadecimal digits), the only ids that
/// may become folder names.
bool is_canonical_uuid(std::string_view text);

/// A new random (version 4) UUID in lower-case canonical form.
std::string new_uuid();

/// projects_base_dir() / id. An id that is not a canonical UUID is refused with the "invalid"
/// AppError before any path is built.
std::filesystem::path project_dir(std::string_view project_id);

/// The fixed paths below a working directory; touches nothing.
ProjectLayout project_layout(const std::filesystem::path& root);

}  // namespace pagora

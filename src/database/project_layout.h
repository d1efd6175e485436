/// Where a project's working directory is and the fixed paths inside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pagora::db {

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

/// The id in its canonical lower-case form (ASCII letters lowered; anything else unchanged).
std::string canonical_project_id(std::string_view project_id);
/// Whether two ids name the same project: equal in their canonical forms.
bool same_project_id(std::string_view a, std::string_view b);

/// A new random (version 4) UUID in lower-case canonical form.
std::string new_uuid();

/// projects_base_dir() / the id's canonical form. An id that is not a canonical UUID is refused with
/// the "invalid" AppError before any path is built.
std::filesystem::path project_dir(std::string_view project_id);

/// project_dir of an id whose working directory exists; "not_found" with the id otherwise, so that no
/// command creates files for a project that is not there.
std::filesystem::path existing_project_dir(std::string_view project_id);

/// The fixed paths below a working directory; touches nothing.
ProjectLayout project_layout(const std::filesystem::path& root);

}  // namespace pagora::db

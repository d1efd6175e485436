/// Featured images of characters, locations, items and world entries, kept under "assets/entities/".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace pagora::bible {

/// The image folder relative to a working directory.
inline constexpr const char* entity_image_folder = "assets/entities";

/// Whether a stored image path is empty or names a plain file directly inside "assets/entities/".
bool is_entity_image_path(std::string_view path);

/// Writes an entity's `featured_image`; the entity type is "character", "location", "item" or
/// "world_entry". Any other type fails with "Unknown entity type: {}".
void set_featured_image(SQLite::Database& db, const std::string& entity_type, const std::string& entity_id,
                        const std::string& path);

/// The absolute path of a project's working directory (it need not exist).
std::string get_project_base_dir(const std::string& project_id);

/// Copies an image file in as the entity's only image and answers its stored relative path.
std::string upload_entity_image(const std::string& project_id, const std::string& entity_type,
                                const std::string& entity_id, const std::string& source_path);

/// Clears the entity's image path and removes its image files.
void delete_entity_image(const std::string& project_id, const std::string& entity_type,
                         const std::string& entity_id);

}  // namespace pagora::bible

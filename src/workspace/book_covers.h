/// Book covers: one image per book, copied to "assets/covers/{book id}.{ext}" and named in the book row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace pagora::ipc {
class Registry;
}

namespace pagora::workspace {

/// The largest cover accepted, in bytes (5 MiB).
inline constexpr std::uintmax_t max_cover_bytes = 5'242'880;

/// The file a stored `cover_image` names, or nothing unless it is "assets/covers/" followed by one
/// plain file name ("/" and "\" both separate).
std::optional<std::filesystem::path> resolve_cover_path(const std::filesystem::path& root, std::string_view stored);

/// Stores the cover value of a book row (an unknown id changes nothing).
void set_book_cover_image(SQLite::Database& conn, const std::string& book_id, const std::string& value);

/// Copies the image as the book's only cover and answers the stored value "assets/covers/{name}".
std::string upload_book_cover(const std::string& project_id, const std::string& book_id,
                              const std::string& source_path);
/// Removes the book's cover files and clears its value.
void delete_book_cover(const std::string& project_id, const std::string& book_id);
/// The cover's absolute path, or "" when the book, its value or its file is missing.
std::string get_book_cover_path(const std::string& project_id, const std::string& book_id);

void register_cover_commands(ipc::Registry& registry);

}  // namespace pagora::workspace

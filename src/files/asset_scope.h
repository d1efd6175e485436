/// Which files on disk the interface may load: only those below the application-data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pagora {

/// The file, resolved (links followed), when `path` is absolute and names a regular file inside the
/// application-data folder, except the credentials key file; nullopt otherwise.
std::optional<std::filesystem::path> asset_in_scope(const std::string& path);

/// The media type of an image or font by its extension (letter case ignored); else
/// "application/octet-stream".
const char* asset_mime_type(const std::filesystem::path& file);

}  // namespace pagora

/// Which files on disk the interface may load: only those below the application-data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pagora::files {

/// The file, resolved (links followed), when `path` is absolute and names a regular file inside the
/// application-data folder, except the credentials key file; nullopt otherwise.
std::optional<std::filesystem::path> asset_in_scope(const std::string& path);

/// As `asset_in_scope`, and only inside the "assets" folder of a project's working directory
/// (projects/<project>/assets/…): what the loopback server's asset route serves, so settings,
/// app-state.json, logs, databases and the unpacking area never reach a page.
std::optional<std::filesystem::path> project_asset_in_scope(const std::string& path);

/// The media type of an image or font by its extension (letter case ignored); else
/// "application/octet-stream".
const char* asset_mime_type(const std::filesystem::path& file);

}  // namespace pagora::files

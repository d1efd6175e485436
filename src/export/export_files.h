/// Writing export files where the author chose, and opening them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.h"

namespace pagora::exporting {

/// Replaces the file at `path` whole with `bytes` (a temporary file beside it, renamed into place),
/// making missing folders first and removing what an interrupted earlier write left beside it. Only
/// absolute paths that are new or regular files, and none of the application's own files, are
/// written; anything else, and any failure, is the "io" AppError with the earlier file unchanged.
void write_export_bytes(const std::filesystem::path& path, std::string_view bytes);

/// Starts the default application for a folder, or for a file an export wrote in this run, and
/// returns without waiting for it. The path is one argument, never a command line.
void open_path_in_system(const std::string& path);

/// The "export_temp" folder of the application-data folder, made when missing.
std::string get_export_temp_dir();

void register_export_file_commands(ipc::Registry& registry);

}  // namespace pagora::exporting

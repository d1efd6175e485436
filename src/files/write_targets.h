/// Which paths a file the author chose may be written onto: new paths and regular files outside the
/// application's own files.
#pragma once

#include <filesystem>
#include <string_view>

namespace pagora::files {

/// Refuses, with the "io" AppError, a target that exists and is not a regular file (a device, a FIFO,
/// a folder, a socket) or that is a symbolic link; `what` names the write in the text ("Export").
void check_regular_file_target(const std::filesystem::path& target, std::string_view what);

/// Whether `target` is one of the files the program owns, links resolved: anything in the log folder,
/// any file directly in the application-data folder but a project archive ("*.pagora", a name the
/// program never makes there), and anything in the folders the program makes in it (app_owned_folders).
/// Folders the author made in the data folder are the author's.
bool is_application_file(const std::filesystem::path& target);

}  // namespace pagora::files

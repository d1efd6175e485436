/// Which paths a file the author chose may be written onto: new paths and regular files outside the
/// application's own files.
#pragma once

#include <filesystem>
#include <string_view>

namespace pagora {

/// Refuses, with the "io" AppError, a target that exists and is not a regular file (a device, a FIFO,
/// a folder, a socket) or that is a symbolic link; `what` names the write in the text ("Export").
void check_regular_file_target(const std::filesystem::path& target, std::string_view what);

/// Whether `target` is one of the files the program owns: anything inside the application-data folder
/// or the log folder, links resolved, except a project archive ("*.pagora") directly in the data
/// folder, a name the program never makes there and the author may choose.
bool is_application_file(const std::filesystem::path& target);

}  // namespace pagora

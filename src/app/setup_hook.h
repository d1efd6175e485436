/// Start-up work that runs once the window exists: logging, command-line project files, the built-in
/// model's folder and the native menu.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/managed_states.h"
#include "base/builtin_model_dir.h"

namespace pagora::ipc {
struct Application;
}

namespace pagora::app {

/// Whether a command-line argument names a project file to open: it does not begin with "-", the
/// extension of its last component is exactly "pagora", and the path exists.
bool is_project_file_argument(const std::string& argument);
/// Appends, in order, every argument after the first (the program) that names a project file.
void collect_opened_files(const std::vector<std::string>& arguments, OpenedFiles& opened);

/// The folder of the program's resources (the executable's folder), when it can be determined.
std::optional<std::filesystem::path> resource_dir();
/// "models/all-minilm-l6-v2" in `resources`, or "resources/models/all-minilm-l6-v2" without one.
std::filesystem::path resolve_builtin_model_dir(const std::optional<std::filesystem::path>& resources);
/// Sets the built-in model's folder from the resource folder, as start-up does (first value stays).
void fix_builtin_model_dir();

/// The application event sent when an opening moved a working directory that held unsaved changes
/// aside: {"project_id": id, "kept_directory": where it now is}.
inline constexpr const char* kept_aside_event = "project-kept-aside";

/// Runs the four start-up steps in order: logging to the log file (records mirrored to every window
/// as the event "log://log"), the project files among `arguments`, the model folder, then
/// `install_menu`, which registers `ProjectMenuItems`. A failure throws and ends the start-up.
void run_setup_hook(ipc::Application& app, const std::vector<std::string>& arguments,
                    const std::function<void()>& install_menu);

}  // namespace pagora::app

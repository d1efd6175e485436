/// The per-user application-data folder and the paths inside it.
#pragma once

#include <filesystem>
#include <vector>

namespace pagora::files {

/// $PAGORA_DATA_DIR when set, else $XDG_DATA_HOME/Pagora (default ~/.local/share/Pagora).
/// Fails with the "io" AppError "Could not determine Application Support directory" when neither
/// the override, XDG_DATA_HOME nor HOME is set. Creates nothing.
std::filesystem::path app_data_dir();
/// app_data_dir() / "projects"
std::filesystem::path projects_base_dir();
/// app_data_dir() / "settings.json"
std::filesystem::path settings_file_path();
/// The per-user key file (mode 0600) beside settings.json: app_data_dir() / "credentials.key"
std::filesystem::path credential_key_path();
/// The folders the program makes and fills inside the data folder: the projects (working directories and
/// the unpacking area), the export's temporary files and the web view's storage.
std::vector<std::filesystem::path> app_owned_folders();

}  // namespace pagora::files

/// The folder the save dialogs propose.
#pragma once

#include <filesystem>

namespace pagora::files {

/// The folder a save dialog proposes: the user's documents folder as XDG_DOCUMENTS_DIR names it in
/// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config, and $HOME/Documents when the file names none),
/// when it is a folder; else $HOME. Empty when HOME is not set.
std::filesystem::path documents_folder();

}  // namespace pagora::files

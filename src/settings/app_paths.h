/// The per-user application-data folder and the paths inside it.
#pragma once

#include <filesystem>

namespace pagora {

/// $PAGORA_DATA_DIR when set, else $XDG_DATA_HOME/Pagora (default ~/.local/share/Pagora).
std::filesystem::path app_data_dir();

}  // namespace pagora

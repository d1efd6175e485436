/// The folder of the built-in embedding model: set once at start-up, read from any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace pagora::base {

/// Sets the built-in model's folder unless it was set before; the first value stays.
void set_builtin_model_dir(const std::filesystem::path& folder);
/// The built-in model's folder, or nullopt before start-up fixed it. Takes no lock.
std::optional<std::filesystem::path> builtin_model_dir();

}  // namespace pagora::base

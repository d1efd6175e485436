/// The port `pagora serve` uses for one data folder: the same on every run, so the page's own stored
/// preferences (tied to its address) survive a restart.
#pragma once

#include <filesystem>

namespace pagora::app {

/// The port remembered in `data_dir` ("serve.json"); when none is, one derived from the folder's path
/// (in 20000–32767, below the system's range for outgoing connections).
int preferred_serve_port(const std::filesystem::path& data_dir);

/// Remembers `port` for `data_dir` unless a port is remembered already. Failures are dropped: the
/// derived port still applies next time.
void remember_serve_port(const std::filesystem::path& data_dir, int port);

}  // namespace pagora::app

/// Loggers named by their module-path target, such as "app_lib::project::backup".
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace pagora {

/// The logger of a target: the default logger's sinks under the target's name.
std::shared_ptr<spdlog::logger> target_logger(const std::string& target);

inline spdlog::logger& backup_log() { static auto logger = target_logger("app_lib::project::backup"); return *logger; }
inline spdlog::logger& commands_log() { static auto logger = target_logger("app_lib::commands"); return *logger; }
inline spdlog::logger& project_log() { static auto logger = target_logger("app_lib::project"); return *logger; }

}  // namespace pagora

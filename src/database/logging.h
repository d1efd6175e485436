/// Loggers named by module target ("app_lib::database"), sharing the default logger's sinks.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace pagora::db {

inline std::shared_ptr<spdlog::logger> log_target(const std::string& target) {
    return spdlog::default_logger()->clone(target);
}

}  // namespace pagora::db

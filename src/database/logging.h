/// The loggers of the database code, by module target ("app_lib::database").
#pragma once

#include <memory>
#include <string>

#include "app/logging.h"

namespace pagora::db {

inline std::shared_ptr<spdlog::logger> log_target(const std::string& target) { return logging::target(target); }

}  // namespace pagora::db

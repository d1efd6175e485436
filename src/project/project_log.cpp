/*
 * Forwards the target name to logging::target and returns its logger.
 */
#include "project/project_log.h"

#include "app/logging.h"

namespace pagora {

std::shared_ptr<spdlog::logger> target_logger(const std::string& target) { return logging::target(target); }

}  // namespace pagora

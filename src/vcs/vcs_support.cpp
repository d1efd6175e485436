/*
 * Looks the logger up on first use and keeps it afterwards.
 */
#include "vcs/vcs_support.h"

#include "app/logging.h"

namespace pagora::vcs {

spdlog::logger& vcs_log() {
    static const std::shared_ptr<spdlog::logger> logger = logging::target("app_lib::vcs");
    return *logger;
}

}  // namespace pagora::vcs

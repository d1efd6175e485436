#include "base/best_effort.h"

#include "base/logging.h"

namespace pagora::base {

void log_skipped_step(std::string_view what, std::string_view failure) noexcept {
    try {
        logging::target("app_lib::best_effort")->debug("{} skipped: {}", what, failure);
    } catch (...) {
        // A log that cannot be written has nowhere to report that.
    }
}

}  // namespace pagora::base

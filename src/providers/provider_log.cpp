/*
 * Writes provider records to the log and copies them into the innermost capture living on this
 * thread. Captures form a stack through outer_, so they must end in reverse order on the thread
 * that made them.
 */
#include "providers/provider_log.h"

#include <chrono>

#include "base/logging.h"

namespace pagora::providers {

namespace {
thread_local ProviderLogCapture* active_capture = nullptr;
}  // namespace

ProviderLogCapture::ProviderLogCapture() : outer_(active_capture) { active_capture = this; }

ProviderLogCapture::~ProviderLogCapture() { active_capture = outer_; }

void log_provider(const std::string& target, spdlog::level::level_enum level, const std::string& message) {
    logging::target(target)->log(level, message);
    // Trace and debug records go to the logger alone.
    if (active_capture && level >= spdlog::level::info) {
        active_capture->records_.push_back(
            logging::format_record(std::chrono::system_clock::now(), target, level, message));
    }
}

}  // namespace pagora::providers

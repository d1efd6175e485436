#include "project/project_log.h"

namespace pagora {

std::shared_ptr<spdlog::logger> target_logger(const std::string& target) {
    if (auto found = spdlog::get(target)) return found;
    auto made = spdlog::default_logger()->clone(target);
    try {
        spdlog::register_logger(made);
    } catch (const spdlog::spdlog_ex&) {
        if (auto found = spdlog::get(target)) return found;
    }
    return made;
}

}  // namespace pagora

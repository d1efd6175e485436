#include "base/builtin_model_dir.h"

#include <atomic>
#include <mutex>

namespace pagora::base {

namespace {

/// Published once with release order; the value is never freed, so readers need no lock.
std::atomic<const std::filesystem::path*> folder_slot{nullptr};
std::once_flag folder_once;

}  // namespace

void set_builtin_model_dir(const std::filesystem::path& folder) {
    std::call_once(folder_once, [&folder] {
        folder_slot.store(new std::filesystem::path(folder), std::memory_order_release);
    });
}

std::optional<std::filesystem::path> builtin_model_dir() {
    const std::filesystem::path* folder = folder_slot.load(std::memory_order_acquire);
    if (!folder) return std::nullopt;
    return *folder;
}

}  // namespace pagora::base

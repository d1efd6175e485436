/// Log records of the provider layer, which a caller on the same thread can also collect.
#pragma once

#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace pagora::providers {

/// Logs `message` under `target` (a module path below "app_lib::providers"). Never carries a key.
void log_provider(const std::string& target, spdlog::level::level_enum level, const std::string& message);

/// While it lives, the provider records logged on this thread are also kept, formatted as the log
/// file writes them.
class ProviderLogCapture {
public:
    ProviderLogCapture();
    ~ProviderLogCapture();
    ProviderLogCapture(const ProviderLogCapture&) = delete;
    ProviderLogCapture& operator=(const ProviderLogCapture&) = delete;

    const std::vector<std::string>& records() const { return records_; }

private:
    friend void log_provider(const std::string&, spdlog::level::level_enum, const std::string&);
    std::vector<std::string> records_;
    ProviderLogCapture* outer_;
};

}  // namespace pagora::providers

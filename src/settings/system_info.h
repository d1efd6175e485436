/// What the machine is: total memory (measured) and the platform the program was built for.
#pragma once

#include <cstdint>
#include <string>

#include "json/record_fwd.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::settings {

struct SystemInfo {
    std::uint64_t total_memory_bytes = 0;
    std::string arch;
    std::string os;
    bool is_apple_silicon = false;
};
const json::Record<SystemInfo>& json_record(const SystemInfo*);

/// The machine's total physical memory in bytes, asked afresh; 0 when the query fails.
std::uint64_t total_memory_bytes();
SystemInfo system_info();

void register_system_info_commands(ipc::Registry& registry);

}  // namespace pagora::settings

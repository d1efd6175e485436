/*
 * Answers the get_system_info command with the machine's memory, measured at each call, and
 * platform facts fixed when the program is built.
 */
#include "settings/system_info.h"

#include <sys/sysinfo.h>

#include "ipc/command.h"
#include "json/record.h"

namespace pagora::settings {

namespace {

// Names the build's target, not the processor: a 32-bit x86 build on a 64-bit machine still
// answers "x86". A 32-bit RISC-V build falls through to "unknown".
constexpr const char* build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

}  // namespace

const json::Record<SystemInfo>& json_record(const SystemInfo*) {
    static const json::Record<SystemInfo> record{"SystemInfo", {
        json::field("total_memory_bytes", &SystemInfo::total_memory_bytes),
        json::field("arch", &SystemInfo::arch),
        json::field("os", &SystemInfo::os),
        json::field("is_apple_silicon", &SystemInfo::is_apple_silicon),
    }};
    return record;
}

std::uint64_t total_memory_bytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // The kernel counts memory in units of mem_unit bytes. Widening before the multiplication
    // keeps large totals intact where unsigned long has 32 bits: 2097152 units of 4096 bytes make
    // 8589934592.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

SystemInfo system_info() { return {total_memory_bytes(), build_arch(), "linux", false}; }

void register_system_info_commands(ipc::Registry& registry) {
    registry.add(ipc::command("get_system_info", ipc::RunMode::within_call, {}, [] { return system_info(); }));
}

}  // namespace pagora::settings

/*
 * Runs the get_system_info command through the application's dispatcher and compares its JSON
 * answer with what the test itself reads from the kernel and from the compiler's target macros.
 * The reply callbacks hand the answer back through a promise, so a refusal ends the wait too.
 */
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/application.h"
#include "json/record.h"
#include "settings/system_info.h"

using pagora::app::build_application;
using pagora::settings::SystemInfo;

namespace pagora {
namespace {

std::uint64_t meminfo_total_bytes() {
    // The first line reads like "MemTotal: 16384 kB". Extraction splits at whitespace, giving the
    // key with its colon and then the number, so 16384 becomes 16777216 bytes.
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    in >> key >> kib;
    EXPECT_EQ(key, "MemTotal:");
    return kib * 1024;
}

TEST(SystemInfo, AnswersTheInstalledMemoryAndTheBuildPlatformInTheirKeyOrder) {
    auto app = build_application(true);
    // Both callbacks hold this one promise, which stays alive for whichever of them answers.
    auto promise = std::make_shared<std::promise<json::Json>>();
    ipc::Call request;
    request.command = "get_system_info";
    request.arguments = std::make_shared<const json::Document>(json::parse("{}"));
    request.reply.resolve = [promise](const json::Json& value) { promise->set_value(value); };
    request.reply.reject = [promise](const json::Json& value) { promise->set_value({{"failed", value}}); };
    auto future = promise->get_future();
    app->dispatcher->dispatch_or_reject(std::move(request));
    json::Json info = future.get();

    std::uint64_t expected = meminfo_total_bytes();
    ASSERT_TRUE(info["total_memory_bytes"].is_number_unsigned()) << info.dump();
    std::uint64_t measured = info["total_memory_bytes"].get<std::uint64_t>();
    // Both come from the kernel's count of RAM pages; only page rounding may differ.
    EXPECT_LE(measured > expected ? measured - expected : expected - measured, std::uint64_t(1) << 20);
#if defined(__x86_64__)
    const char* arch = "x86_64";
#elif defined(__aarch64__)
    const char* arch = "aarch64";
#endif
    // The dumped text is compared, not parsed values, so a changed key order fails too.
    EXPECT_EQ(json::dump(info), "{\"total_memory_bytes\":" + std::to_string(measured) + ",\"arch\":\"" + arch +
                                    "\",\"os\":\"linux\",\"is_apple_silicon\":false}");
}

}  // namespace
}  // namespace pagora

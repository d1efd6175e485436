/*
 * Times the same indexing call twice in a row on a steady clock. The project must not be indexed
 * before the first call nor changed between the two, or the figures no longer compare a full run
 * with an unchanged one.
 */
#include <chrono>

#include "index/index_commands.h"
#include "json/record.h"

#include "index_bench.h"

namespace index_bench {

IndexRuns index_twice(const std::string& project_id) {
    using Clock = std::chrono::steady_clock;
    auto seconds_since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    IndexRuns runs;
    auto started = Clock::now();
    pagora::json::Json first = pagora::index::index_project(project_id, false, pagora::ipc::Channel());
    runs.first_run = seconds_since(started);
    started = Clock::now();
    pagora::json::Json second = pagora::index::index_project(project_id, false, pagora::ipc::Channel());
    runs.unchanged_run = seconds_since(started);
    // The counts are turned into text only after both timings are taken.
    runs.indexed = pagora::json::dump(first["total_indexed"]);
    runs.failed = pagora::json::dump(first["total_failed"]);
    runs.unchanged = pagora::json::dump(second["total_unchanged"]);
    return runs;
}

}  // namespace index_bench

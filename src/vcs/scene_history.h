/// The snapshots that touched one file, newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/record_fwd.h"

namespace pagora::vcs {

/// One snapshot in a scene's history.
struct CommitInfo {
    std::string oid;
    std::string message;
    std::int64_t timestamp = 0;  // seconds since the Unix epoch
};

const json::Record<CommitInfo>& json_record(const CommitInfo*);

/// Whether a snapshot's message is a name the author gave it, not one of the program's own messages
/// ("Auto-snapshot…", "Manual save", "Accepted AI…", "Status changed…", "Restored from…", "Outline:…",
/// "Initial project").
bool is_named_snapshot(std::string_view message);

/// Walks HEAD's history by commit time and keeps, up to `max_count`, the commits whose change from
/// their first parent has a new-file path equal to `path`, and the named snapshots whose tree holds
/// `path`; the first commit is always kept.
std::vector<CommitInfo> scene_history(const std::filesystem::path& working_dir, std::string_view path,
                                      std::size_t max_count);

}  // namespace pagora::vcs

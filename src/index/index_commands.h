/// The index commands: one scene, one book, the whole project with progress, and the index status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/channel.h"
#include "ipc/command.h"
#include "json/record_fwd.h"

namespace pagora::index {

/// {"scene_id", "result"}.
json::Json index_scene(const std::string& project_id, const std::string& scene_id);
/// The BookIndexResult.
json::Json index_book(const std::string& project_id, const std::string& book_id);
/// The ProjectIndexResult; "progress" and "done" messages on the channel. Also removes the rows of
/// documents that no live scene names.
json::Json index_project(const std::string& project_id, bool force, const ipc::Channel& progress);
/// {"stats", "stale_files"}.
json::Json get_index_status(const std::string& project_id);

/// Drops the chunks and status rows of deleted scenes' manuscript paths from the working directory's
/// store, when there is one; failures are logged.
void forget_deleted_scenes(const std::filesystem::path& root, const std::vector<std::string>& manuscript_paths);

void register_index_commands(ipc::Registry& registry);

}  // namespace pagora::index

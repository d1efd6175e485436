/// The tools with which the model reads the open project; they never write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "providers/provider_types.h"
#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// Runs the read tool the call names (exact match); any other name fails with "Unknown read tool: {}".
/// Never throws; the message of a success is Markdown for the model.
ToolResult execute_read_tool(SQLite::Database& connection, const std::filesystem::path& working_dir,
                             const providers::ProviderToolCall& call, const std::optional<std::string>& book_id);

}  // namespace pagora::tools

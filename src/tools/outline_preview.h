/// The outline preview: what a `manage_outline` call would change, computed in a savepoint that is
/// rolled back; and accepting a preview: its operations applied for real, files made, a snapshot taken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "json/record_fwd.h"
#include "providers/provider_types.h"
#include "tools/outline_operations.h"
#include "tools/write_tool_executor.h"
#include "workspace/manuscript_records.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::tools {

/// The book a loose reference means: its name (any letter case), "Book 2", "2", or a part of its name.
std::optional<std::string> resolve_book_id(SQLite::Database& connection, std::string_view name);

/// The book a `manage_outline` call works on: the one its `book_name` means, else the current book
/// (unchecked), else the first book; nothing when there is none.
std::optional<std::string> outline_book_id(SQLite::Database& connection, const providers::JsonValue& arguments,
                                           const std::optional<std::string>& book_id);

/// The book's chapters by position; empty when they cannot be read.
std::vector<workspace::Chapter> list_book_chapters(SQLite::Database& connection, const std::string& book_id);
/// The live scenes of the book's chapters, by chapter id (as bytes), then position; empty when they
/// cannot be read.
std::vector<workspace::Scene> list_book_scenes(SQLite::Database& connection, const std::string& book_id);

using OutlineRunner = std::function<OutlineOperationsOutcome(SQLite::Database&, const std::string& book_id,
                                                             const std::vector<json::Json>& operations)>;

/// Runs the call's `operations` on the book (`book_name`, else the current book, else the first)
/// inside the savepoint "outline_preview", compares the outline before and after, rolls back, and
/// answers an "outline_preview" result whose data is the OutlinePreview. Changes nothing; a rollback
/// that fails rolls back the whole transaction and answers a failed result.
ToolResult preview_outline_operations(SQLite::Database& connection, const providers::JsonValue& arguments,
                                      const std::optional<std::string>& book_id,
                                      const OutlineRunner& run = apply_outline_operation);

struct OutlineApplyResult {
    std::string summary;
    workspace::WorkspaceData workspace;
};

const json::Record<OutlineApplyResult>& json_record(const OutlineApplyResult*);

/// "Outline: " and the summary's first line (without its line end), or "Outline: update".
std::string outline_commit_message(const std::string& summary);

/// Applies the operations to the book; fails only when the database does not open, the operations
/// are not an array, or the tree cannot be read afterwards.
OutlineApplyResult apply_outline_preview(const std::string& project_id, const std::string& book_id,
                                         const json::Json& operations);

/// apply_outline_preview and dismiss_outline_preview.
void register_outline_preview_commands(ipc::Registry& registry);

}  // namespace pagora::tools

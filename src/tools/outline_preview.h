/// Accepting an outline preview: its operations applied for real, files made, a snapshot taken.
#pragma once

#include <string>

#include "json/record_fwd.h"
#include "workspace/manuscript_records.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::tools {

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

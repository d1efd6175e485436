/// A book's chapters and live scenes in reading order, with their manuscript HTML, for the exporters.
#pragma once

#include <string>
#include <string_view>

#include "export/export_records.h"
#include "ipc/command.h"

namespace pagora::exporting {

/// The display name of a scene of kind `scene_type` at 1-based position `position` in its chapter.
std::string scene_display_name(std::string_view scene_type, std::size_t position);

/// The book `book_id` of an existing project; "not_found" with the book id when no book has it.
ExportBookContent export_book_content(const std::string& project_id, const std::string& book_id);

void register_book_content_commands(ipc::Registry& registry);

}  // namespace pagora::exporting

/// A project's saved export choices: each preset's last exported settings, the last selection and the author.
#pragma once

#include <string>
#include <vector>

#include "ipc/command.h"

namespace pagora::exporting {

/// One stored override: the preset, the format of its last export and the settings' JSON text.
struct ExportOverride {
    std::string preset_id;
    std::string format;
    std::string settings;
};

std::vector<ExportOverride> get_export_overrides(const std::string& project_id);
/// Inserts the preset's row or replaces its format, settings and time; the texts are stored unread.
void save_export_override(const std::string& project_id, const std::string& preset_id, const std::string& format,
                          const std::string& settings);
void delete_export_override(const std::string& project_id, const std::string& preset_id);
/// [preset id, format]; each falls back to "print-book-trade" and "pdf" when it cannot be read.
std::vector<std::string> get_export_last_selection(const std::string& project_id);
/// Writes both keys in one transaction.
void save_export_last_selection(const std::string& project_id, const std::string& preset_id,
                                const std::string& format);
/// The stored author name; the empty text when it cannot be read.
std::string get_project_author(const std::string& project_id);
void set_project_author(const std::string& project_id, const std::string& author_name);

void register_export_choice_commands(ipc::Registry& registry);

}  // namespace pagora::exporting

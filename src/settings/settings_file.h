/// The settings file: loading it afresh at every use and replacing it whole.
#pragma once

#include <string>

#include "settings/settings.h"

namespace pagora::settings {

/// The settings file's text for a record: two-blank indent, fixed key order, no final newline, and
/// every non-empty credential sealed.
std::string settings_file_text(const Settings& settings);

/// Writes the record to settings.json (atomically; writers of this process one at a time).
/// Throws AppError (kind "io") when the folder or the file cannot be written.
void save_settings(const Settings& settings);

/// The settings every user of them starts from, read from the file at each call and never cached.
/// No file: the defaults, written to a new file. A file that is not a readable record: the defaults,
/// the file left as it is. An empty `ollama_base_url` reads as the default address. Throws AppError
/// (kind "io") when the folder is unknown, the file cannot be read, or the first file cannot be written.
Settings load_ai_settings();

/// `load_ai_settings` for a command that talks to a model: any failure becomes AppError "invalid"
/// with the text "Settings error: " followed by the failure's one-line text.
Settings load_settings_for_command();

}  // namespace pagora::settings

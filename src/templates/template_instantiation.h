/// Writing a parsed template into a new project's database and manuscript files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "templates/template_records.h"

namespace pagora::templates {

/// Writes every record of the template with fresh ids, resolving "$ref" references, and each scene's
/// manuscript file under the working directory. Throws AppError: invalid for an unresolved reference or
/// a refused row, io for a file. The caller runs it inside a transaction.
void instantiate_template(SQLite::Database& connection, const std::filesystem::path& working_directory,
                          const Template& document);

/// A template manuscript as the editor's HTML: paragraphs at blank lines, line breaks as <br>, text
/// escaped except the inline elements em, strong, i, b, u, s and br without attributes.
std::string manuscript_to_html(std::string_view manuscript);

}  // namespace pagora::templates

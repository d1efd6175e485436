/// A book in four scripts, and the glyphs and characters of what it prints.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "export/export_records.h"

namespace pagora::exporting {

/// Lines of four scripts; the Greek and Cyrillic letters have shapes of their own (none is drawn like a
/// Latin letter), so every distinct character needs a distinct glyph.
extern const std::vector<std::string> script_lines;

ExportBookContent book_of_scripts();

/// The glyph symbols an SVG page defines.
std::set<std::string> distinct_glyphs(const std::string& svg);

/// The characters other than spaces in `texts`, counted once each.
std::size_t distinct_characters(const std::vector<std::string>& texts);

}  // namespace pagora::exporting

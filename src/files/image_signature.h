/// Whether an image file's first bytes are those of the format its extension names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pagora::files {

/// True when `file` is a regular file that starts as a JPEG ("jpg", "jpeg"), PNG, GIF or WebP file does,
/// as `extension` (lower case, without the dot) names it; false for any other extension.
bool has_image_signature(const std::filesystem::path& file, std::string_view extension);

/// The refusal of an image whose bytes are not of its extension's format.
std::string image_signature_refusal(std::string_view extension);

}  // namespace pagora::files

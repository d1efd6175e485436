/// Credentials sealed for the settings file with a per-user key file in the application-data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pagora::settings {

/// The prefix that marks a sealed value; anything else is a plain credential.
inline constexpr std::string_view sealed_value_prefix = "enc:v1:";

bool is_sealed_value(std::string_view text);

/// Seals a non-empty credential for the settings file, creating the key file when there is none.
/// The same credential under the same name and key always seals to the same text, so rewriting
/// unchanged settings gives the same bytes. `name` binds the value to its key in the file.
/// Throws AppError (kind "io") when the key file cannot be made or read.
std::string seal_value(std::string_view name, std::string_view plain);

/// The plain text of a sealed value, or nothing when it does not open with this user's key.
std::optional<std::string> open_sealed_value(std::string_view name, std::string_view sealed);

}  // namespace pagora::settings

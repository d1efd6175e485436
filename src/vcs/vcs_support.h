/// Small helpers of the version history: its log target, UTF-8 checks and atomic file writes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace pagora::vcs {

/// The logger with the target "app_lib::vcs" (made from the default logger's sinks on first use).
spdlog::logger& vcs_log();

/// Why `text` is not valid UTF-8 ("invalid utf-8 sequence of {n} bytes from index {i}" or
/// "incomplete utf-8 byte sequence from index {i}"), or nothing when it is.
std::optional<std::string> utf8_error(std::string_view text);

/// Replaces `path` with `content` through a flushed temporary file in the same folder, so a crash
/// leaves the old or the new file. Fails with kind "io".
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace pagora::vcs

/// The log file: one size-limited file of "[date][time][target][LEVEL] message" lines, mirrored to windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace pagora::logging {

/// The log file is begun afresh rather than grow past this many bytes.
constexpr std::size_t log_size_limit = 40000;

/// $PAGORA_DATA_DIR/logs when set, else $XDG_DATA_HOME/app.pagora/logs (default
/// ~/.local/share/app.pagora/logs). Throws the "io" AppError when no folder can be determined.
std::filesystem::path log_dir();
/// log_dir() / "pagora.log"
std::filesystem::path log_file_path();

/// One record as the file holds it, without the line end: "[2026-03-03][14:05:09][app_lib][INFO] text",
/// date and time in UTC.
std::string format_record(std::chrono::system_clock::time_point time, std::string_view target,
                          spdlog::level::level_enum level, std::string_view message);
/// The record's level as the windows receive it: trace 1, debug 2, info 3, warn 4, error 5.
int level_number(spdlog::level::level_enum level);

/// Receives each written record (its formatted text and level number), e.g. to send it to the windows.
using Mirror = std::function<void(const std::string& message, int level)>;

/// Sends info and above of every target to `file` (created with its folder if needed) and to `mirror`.
/// A file already over the limit is replaced by an empty one; a record that would take it past the
/// limit replaces it first, so only one file ever exists. Throws the "io" AppError when the file
/// cannot be opened.
void start_logging(const std::filesystem::path& file, Mirror mirror = {});
/// Drops every record (the one-shot command line keeps stdout and stderr for its answer).
void silence();

/// Credential values shorter than this are not masked (they would mask ordinary words).
constexpr std::size_t min_secret_length = 8;
/// What a masked credential reads as.
constexpr std::string_view secret_mask = "********";
/// Adds configured credential values that must never be shown: every log record, and every message
/// passed through mask_secrets, shows them as secret_mask. Values are kept for the process's life.
void add_secrets(const std::vector<std::string>& values);
/// The text with every known credential value masked.
std::string mask_secrets(std::string_view text);

/// The logger of one module path, such as "app_lib::commands"; the default logger is "app_lib".
/// All of them share the outputs of start_logging.
std::shared_ptr<spdlog::logger> target(const std::string& module_path);

}  // namespace pagora::logging

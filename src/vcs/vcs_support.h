/// Small helpers of the version history: its log target and the UTF-8 check of old file versions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "database/statement.h"

namespace pagora::vcs {

/// The logger with the target "app_lib::vcs".
spdlog::logger& vcs_log();

/// Why a text is not valid UTF-8 ("invalid utf-8 sequence of {n} bytes from index {i}" or
/// "incomplete utf-8 byte sequence from index {i}"), or nothing when it is.
using db::utf8_error;

}  // namespace pagora::vcs

/// The project memory tool: adds, rewords and removes the short facts every conversation sees.
#pragma once

#include <string>
#include <string_view>

#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// At most 200 bytes of `content`: up to the last ". " (keeping the full stop) or else before the last
/// ";" within them, otherwise cut back to a character start. Shorter texts come back unchanged.
std::string cut_memory_text(std::string_view content);


}  // namespace pagora::tools

/// The one-line label the chat panel shows while a tool call runs.
#pragma once

#include <string>
#include <string_view>

#include "providers/provider_types.h"

namespace pagora::tools {

/// "Reading character profiles", "Creating item \"Key\"", …; "Using tool: {}" for names without a label
/// of their own. Pure; never fails.
std::string describe_tool_activity(std::string_view tool_name, const providers::JsonValue& arguments);

}  // namespace pagora::tools

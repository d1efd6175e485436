/// The router model's system prompt.
#pragma once

#include <string_view>

namespace pagora::chat_turn {

extern const std::string_view router_prompt_text;

}  // namespace pagora::chat_turn

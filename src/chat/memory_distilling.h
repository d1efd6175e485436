/// Distilling one conversation into a Markdown record of its decisions, definitions and open questions.
#pragma once

#include <string>
#include <vector>

#include "database/records/chat_records.h"
#include "providers/provider_types.h"

namespace pagora::ipc {
class Registry;
}

namespace pagora::chat {

/// True for the roles a transcript keeps: exactly "user" or "assistant".
bool is_conversation_role(const db::ChatMessage& message);

/// The one-shot request that distils the messages with the summarise model.
providers::ChatArgs distill_request(const std::vector<db::ChatMessage>& messages, const std::string& model);

/// generate_memory_from_chat.
void register_memory_distilling_command(ipc::Registry& registry);

}  // namespace pagora::chat

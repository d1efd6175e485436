/// Test seams of the chat store: the summariser parser, memory similarity and mention profiles.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::chat {

/// `dev_parse_summariser_output`, `dev_memory_word_set`, `dev_find_similar_memory`, `dev_resolve_mentions`.
void register_chat_dev_commands(ipc::Registry& registry);

}  // namespace pagora::chat

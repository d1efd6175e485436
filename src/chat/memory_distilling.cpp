#include "chat/memory_distilling.h"

#include <cstdint>
#include <string_view>

#include "base/app_error.h"
#include "chat/chat_store.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/command.h"
#include "providers/provider_chat.h"
#include "providers/provider_client.h"
#include "settings/settings_file.h"
#include "text/utf8_text.h"

using pagora::db::ChatMessage;
using pagora::db::open_existing_project_database;
using pagora::providers::ChatArgs;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::build_provider_client;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::settings::Settings;
using pagora::settings::load_settings_for_command;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat {
namespace {

constexpr std::string_view distilling_prompt =
    "You are distilling a conversation between an author and their writing assistant into structured project "
    "memory.\n\nRead the ENTIRE conversation carefully, from first message to last. Extract ONLY what was actually "
    "decided, defined, or rejected. Do not invent or infer beyond what was discussed.\n\nIMPORTANT: Make sure you "
    "cover the full conversation — including the final messages. Key decisions often come late in a discussion."
    "\n\nUse this structure (omit any section that has no entries):\n\n## Decisions\n- Bullet points of things that "
    "were settled or agreed upon\n\n## Definitions\n- Key terms or concepts that were clarified or defined\n\n"
    "## Rejected Ideas\n- Ideas that were explicitly considered and dismissed, with brief reason\n\n## Open "
    "Questions\n- Unresolved threads worth revisiting\n\n## Session Notes\n- Any other important context (e.g. the "
    "author's stated intent, structural choices, plot details, character arcs)\n\nBe thorough and factual. Use the "
    "author's language where possible. Do not editorialize.";

constexpr std::uint32_t default_context = 8192;
constexpr std::uint32_t context_step = 1024;

}  // namespace

bool is_conversation_role(const ChatMessage& message) {
    return message.role == "user" || message.role == "assistant";
}

ChatArgs distill_request(const std::vector<ChatMessage>& messages, const std::string& model) {
    std::string transcript;
    for (const ChatMessage& message : messages) {
        if (!is_conversation_role(message)) continue;
        if (!transcript.empty()) transcript += "\n\n";
        transcript += message.role == "user" ? "Author" : "Assistant";
        transcript += ": ";
        transcript += message.content;
    }
    ChatArgs args;
    args.messages = {new_provider_message(ProviderRole::system, std::string(distilling_prompt)),
                     new_provider_message(ProviderRole::user, "CONVERSATION TO DISTIL:\n" + transcript)};
    args.model = model;
    args.max_tokens = 2048;
    args.temperature = 0.1F;
    args.keep_alive = std::string(1, '0');
    args.think = false;
    // A local model reads the whole conversation: past 8192 tokens (about four bytes each) the context
    // grows to the next multiple of 1024 that holds it.
    std::uint64_t bytes = 0;
    for (const ProviderMessage& message : args.messages) bytes += message.content.size();
    std::uint64_t tokens = (bytes + 3) / 4;
    std::uint64_t context = default_context;
    if (tokens > default_context) context = (tokens + context_step - 1) / context_step * context_step;
    args.num_ctx = static_cast<std::uint32_t>(std::min<std::uint64_t>(context, UINT32_MAX));
    return args;
}

void register_memory_distilling_command(ipc::Registry& registry) {
    registry.add(ipc::command(
        "generate_memory_from_chat", ipc::RunMode::task, {"projectId", "groupId"},
        [](const std::string& project_id, const std::string& group_id) {
            Settings settings = load_settings_for_command();
            std::optional<ProviderClient> client = build_provider_client(settings);
            std::vector<ChatMessage> messages;
            {
                SQLite::Database db = open_existing_project_database(project_id);
                messages = db::with_error_text("Failed to load messages: {}",
                                               [&] { return load_chat_history(db, group_id); });
            }
            if (messages.empty()) return std::string();
            try {
                ProviderResponse reply = provider_chat(client, distill_request(messages, settings.summarise_model));
                return std::string(trim_unicode_white_space(reply.content));
            } catch (const ProviderError& error) {
                throw AppError::invalid("Memory generation failed: " + error.display());
            }
        }));
}

}  // namespace pagora::chat

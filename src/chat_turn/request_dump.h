/// The Markdown dumps of a turn's requests: request.md, loop.md and response.md in the dump folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider_types.h"
#include "settings/settings.h"

namespace pagora::chat_turn {

/// "None", "Ollama", "OpenAi", "Anthropic" or "Subscription".
std::string_view provider_label(settings::ProviderType type);

/// Letters and digits of any script, spaces, "-" and "_" kept, every other character "_", then trimmed.
std::string dump_folder_name_part(std::string_view conversation_name);

/// The messages numbered from 1: heading, tool calls, tool call id, content (fenced when longer than
/// 200 bytes or holding a line break) and a "---" line each. Messages and tool definitions only:
/// nothing of a request's credentials ever reaches a dump.
std::string format_messages_markdown(const std::vector<providers::ProviderMessage>& messages);
inline std::string render_dump_messages(const std::vector<providers::ProviderMessage>& messages) {
    return format_messages_markdown(messages);
}

/// The token-usage table, or "No usage data returned by provider.\n".
std::string format_token_usage(const std::optional<providers::TokenUsage>& usage);

/// The text of request.md for the request at the given local time.
std::string request_dump_text(const providers::ProviderRequest& request, std::string_view provider, std::string_view timestamp);

/// Makes debug/chat_{date}/{time}_{name}/ under the working directory and writes request.md there;
/// answers the folder, or nothing when no directory was given or the folder could not be made.
std::optional<std::filesystem::path> write_request_dump(const std::optional<std::filesystem::path>& project_folder,
                                                        std::string_view conversation_name,
                                                        std::string_view provider, const providers::ProviderRequest& request);

/// One loop.md section for a response of the agent loop, appended to the file (started with its
/// heading when new). Write failures are ignored.
void append_loop_dump(const std::filesystem::path& folder, std::uint64_t iteration,
                      const std::vector<providers::ProviderMessage>& sent, std::size_t initial_count,
                      const providers::ProviderResponse& response);

/// response.md, written over any earlier one. Write failures are ignored.
void write_response_dump(const std::filesystem::path& folder, std::uint64_t elapsed_ms, std::uint64_t agent_iterations,
                         const std::optional<providers::TokenUsage>& usage, std::string_view saved_text);

}  // namespace pagora::chat_turn

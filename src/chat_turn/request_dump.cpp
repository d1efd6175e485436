/*
 * Writes what a chat turn sends to the model and receives from it as Markdown files in one folder.
 * write_request_dump makes that folder, writes the first request and returns the path, which
 * append_loop_dump and write_response_dump then take as their target. Each text is built in memory
 * from shared helpers for messages, token usage and fenced blocks, and then written whole. A
 * failed write is not reported, so a dump can be missing without the turn noticing; only a folder
 * that cannot be made shows, as an empty result.
 */
#include "chat_turn/request_dump.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "text/utf8_text.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRequest;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::ProviderToolCall;
using pagora::providers::TokenUsage;
using pagora::providers::ToolDefinition;
using pagora::settings::ProviderType;
using pagora::text::is_unicode_alphanumeric;
using pagora::text::lossy_utf8;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

// Four backticks keep the block open when the text inside has three-backtick blocks of its own.
constexpr std::string_view markdown_fence_open = "````markdown\n";
constexpr std::string_view markdown_fence_close = "````";
constexpr std::string_view json_fence_open = "```json\n";
// Starts with a line break because dumped JSON does not end in one. The Markdown fence has none,
// since append_fenced_markdown sees to the break itself.
constexpr std::string_view json_fence_close = "\n```";

// Indents by two spaces and replaces invalid UTF-8, so that a bad byte in the arguments does not
// make the dump throw.
std::string pretty(const JsonValue& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string role_heading(ProviderRole role) {
    switch (role) {
    case ProviderRole::system: return "SYSTEM";
    case ProviderRole::user: return "USER";
    case ProviderRole::assistant: return "ASSISTANT";
    case ProviderRole::tool: return "TOOL";
    }
    return "USER";
}

// The closing fence must stand on a line of its own, so a break is added unless the text already
// ends in one. No break follows the fence; the callers add their own.
void append_fenced_markdown(std::string& out, std::string_view text) {
    out += markdown_fence_open;
    out += text;
    if (!text.ends_with('\n')) out += '\n';
    out += markdown_fence_close;
}

std::string shortest_float(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// localtime_r fills the local struct rather than a shared one. A result that does not fit the 64
// bytes makes strftime return 0, which gives an empty string.
std::string local_time(const char* format, std::time_t now) {
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[64];
    std::size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, length);
}

/// Decodes one code point of valid UTF-8 at `position`, advancing it.
char32_t next_code_point(std::string_view text, std::size_t& position) {
    auto byte = static_cast<unsigned char>(text[position++]);
    if (byte < 0x80) return byte;
    // The lead byte tells how many bytes follow: 0xC3 has one, 0xE2 two and 0xF0 three.
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // The shifted mask keeps just the payload bits of the lead byte. For "é", bytes C3 A9, 0xC3 &
    // 0x1F is 3, and the loop makes (3 << 6) | 0x29, which is 0xE9.
    char32_t code_point = byte & (0x3F >> extra);
    for (int index = 0; index < extra && position < text.size(); ++index) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(text[position++]) & 0x3F);
    }
    return code_point;
}

// Replaces the whole file. Binary mode keeps line breaks as they are, and a stream that fails to
// open drops the text without throwing.
void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

std::string_view provider_label(ProviderType type) {
    switch (type) {
    case ProviderType::none: return "None";
    case ProviderType::ollama: return "Ollama";
    case ProviderType::open_ai: return "OpenAi";
    case ProviderType::anthropic: return "Anthropic";
    case ProviderType::subscription: return "Subscription";
    }
    return "None";
}

// Turns a conversation name into part of a single folder name. Path separators become "_", so the
// name adds no folder level: "Part 1/2" gives "Part 1_2".
std::string dump_folder_name_part(std::string_view conversation_name) {
    // next_code_point expects valid UTF-8, so invalid bytes have to be dealt with before the loop.
    std::string valid = lossy_utf8(conversation_name);
    std::string out;
    std::size_t position = 0;
    while (position < valid.size()) {
        std::size_t start = position;
        char32_t code_point = next_code_point(valid, position);
        if (code_point == U' ' || code_point == U'-' || code_point == U'_' || is_unicode_alphanumeric(code_point)) {
            // Copies the original bytes between start and the advanced position, so the character
            // needs no encoding again.
            out.append(valid, start, position - start);
        } else {
            // One "_" stands for a whole code point, however many bytes it has.
            out += '_';
        }
    }
    // The result can be empty, for instance for a name of spaces only; the folder name is then the
    // time and "_".
    return std::string(trim_unicode_white_space(out));
}

std::string format_messages_markdown(const std::vector<ProviderMessage>& messages) {
    std::string out;
    std::size_t number = 0;
    for (const ProviderMessage& message : messages) {
        out += fmt::format("### Message {} — {}\n\n", ++number, role_heading(message.role));
        if (message.tool_calls) {
            for (const ProviderToolCall& call : *message.tool_calls) {
                out += fmt::format("**Tool call:** `{}` (id: `{}`)\n", call.name, call.id);
                out += json_fence_open;
                out += pretty(call.arguments);
                out += json_fence_close;
                out += "\n\n";
            }
        }
        if (message.tool_call_id) out += fmt::format("**Tool call id:** `{}`\n\n", *message.tool_call_id);
        // Content of exactly 200 bytes on one line is still written plain, and so is empty
        // content, which leaves just a blank gap.
        if (message.content.size() <= 200 && message.content.find('\n') == std::string::npos) {
            out += message.content;
            out += "\n\n";
        } else {
            append_fenced_markdown(out, message.content);
            out += "\n\n";
        }
        out += "---\n\n";
    }
    return out;
}

std::string format_token_usage(const std::optional<TokenUsage>& usage) {
    if (!usage) return "No usage data returned by provider.\n";
    // A dash marks a count the provider did not give, which keeps it apart from a reported 0.
    auto count = [](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string("—");
    };
    std::string out = "| Metric | Count |\n|--------|-------|\n";
    out += fmt::format("| Prompt tokens | {} |\n", count(usage->prompt_tokens));
    out += fmt::format("| Completion tokens | {} |\n", count(usage->completion_tokens));
    out += fmt::format("| Total tokens | {} |\n", count(usage->total_tokens));
    // The cache rows appear only when their value is present, unlike the three rows above, which
    // are always there.
    if (usage->cache_read_tokens) out += fmt::format("| Cache read tokens | {} |\n", *usage->cache_read_tokens);
    if (usage->cache_creation_tokens) {
        out += fmt::format("| Cache creation tokens | {} |\n", *usage->cache_creation_tokens);
    }
    return out;
}

// The time comes in as text, so the result depends on the arguments alone.
std::string request_dump_text(const ProviderRequest& request, std::string_view provider, std::string_view timestamp) {
    std::string out = "# AI Request Dump\n\n## Metadata\n\n| Key | Value |\n|-----|-------|\n";
    out += fmt::format("| Timestamp | {} |\n", timestamp);
    out += fmt::format("| Provider | {} |\n", provider);
    out += fmt::format("| Model | {} |\n", request.model);
    out += fmt::format("| Temperature | {} |\n", shortest_float(request.temperature));
    out += fmt::format("| Max tokens | {} |\n",
                       request.max_tokens ? std::to_string(*request.max_tokens) : std::string("default"));
    // A request without a tool list counts as 0, the same as one with an empty list; only the
    // latter still gets the heading for tool definitions below.
    out += fmt::format("| Tools | {} |\n", request.tools ? request.tools->size() : 0);
    out += fmt::format("| Messages | {} |\n\n", request.messages.size());
    out += "## Messages\n\n";
    out += format_messages_markdown(request.messages);
    if (request.tools) {
        out += "## Tool Definitions\n\n";
        for (const ToolDefinition& tool : *request.tools) {
            out += fmt::format("### `{}`\n\n", tool.name);
            out += tool.description;
            out += "\n\n**Parameters:**\n";
            out += json_fence_open;
            out += pretty(tool.parameters);
            out += json_fence_close;
            out += "\n\n";
        }
    }
    return out;
}

std::optional<std::filesystem::path> write_request_dump(const std::optional<std::filesystem::path>& project_folder,
                                                        std::string_view conversation_name,
                                                        std::string_view provider, const ProviderRequest& request) {
    if (!project_folder) return std::nullopt;
    // The clock is read once, so the date folder, the time folder and the timestamp in the file
    // agree even around midnight.
    std::time_t now = std::time(nullptr);
    std::filesystem::path folder = *project_folder / "debug" / local_time("chat_%Y-%m-%d", now) /
                                   (local_time("%H-%M-%S", now) + "_" + dump_folder_name_part(conversation_name));
    std::error_code error;
    // The error_code form reports a failure without throwing. A folder that already exists is no
    // error and is used again.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
    write_text(folder / "request.md", request_dump_text(request, provider, local_time("%Y-%m-%d %H:%M:%S", now)));
    // The folder is returned even if request.md could not be written, because write_text reports
    // nothing.
    return folder;
}

void append_loop_dump(const std::filesystem::path& folder, std::uint64_t iteration,
                      const std::vector<ProviderMessage>& sent, std::size_t initial_count,
                      const ProviderResponse& response) {
    std::filesystem::path path = folder / "loop.md";
    std::string out;
    std::error_code error;
    // A failed check also counts as no file, and the text then starts with the heading.
    if (!std::filesystem::exists(path, error)) {
        out = "# Agent Loop Iterations\n\n";
    } else {
        std::ifstream in(path, std::ios::binary);
        // An existing file that cannot be read counts as empty.
        if (in) out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    out += fmt::format("## Iteration {}\n\n", iteration);
    // The comparison guards the unsigned subtraction: 7 sent with 4 at first gives 3 new, while 2
    // with 4 gives 0 instead of wrapping.
    std::size_t added = sent.size() > initial_count ? sent.size() - initial_count : 0;
    out += fmt::format("*Total messages: {} ({} new since initial request)*\n\n", sent.size(), added);
    // The first iteration lists everything that was sent. Later ones list all messages added since
    // the initial request, so those of earlier iterations appear again.
    if (iteration <= 1) {
        out += "### Request messages\n\n";
        out += format_messages_markdown(sent);
    } else {
        out += "### New messages since initial request\n\n";
        // Starts at size less added: with 7 sent and 3 new, the copy begins at index 4. With none
        // added it is empty.
        std::vector<ProviderMessage> newer(sent.begin() + static_cast<std::ptrdiff_t>(sent.size() - added), sent.end());
        out += format_messages_markdown(newer);
    }
    out += "### Response\n\n";
    if (!response.content.empty()) {
        out += "**Content:**\n\n";
        append_fenced_markdown(out, response.content);
        out += "\n\n";
    }
    if (!response.tool_calls.empty()) {
        out += "**Tool calls:**\n\n";
        for (const ProviderToolCall& call : response.tool_calls) {
            out += fmt::format("- `{}` (id: `{}`)\n", call.name, call.id);
            // The two spaces keep the fenced block inside its list item.
            out += "  ```json\n  ";
            std::string arguments = pretty(call.arguments);
            for (char byte : arguments) {
                out += byte;
                // Each further line of the JSON needs the same indent; the first line got its own
                // from the opening text above.
                if (byte == '\n') out += "  ";
            }
            out += "\n  ```\n";
        }
        out += "\n";
    }
    if (response.truncated) out += "**⚠ Response was truncated (hit max_tokens limit)**\n\n";
    out += "### Token usage\n\n";
    out += format_token_usage(response.usage);
    out += "\n---\n\n";
    // Writes the earlier text and the new section together, because write_text empties the file
    // first.
    write_text(path, out);
}

void write_response_dump(const std::filesystem::path& folder, std::uint64_t elapsed_ms, std::uint64_t agent_iterations,
                         const std::optional<TokenUsage>& usage, std::string_view saved_text) {
    std::string out = "# AI Response\n\n## Metadata\n\n| Key | Value |\n|-----|-------|\n";
    out += fmt::format("| Elapsed | {}ms |\n", elapsed_ms);
    out += fmt::format("| Agent iterations | {} |\n\n", agent_iterations);
    out += "## Token Usage\n\n";
    out += format_token_usage(usage);
    // The usage text ends in a line break, so this leading one makes the blank line before the
    // heading.
    out += "\n## Full Response\n\n";
    append_fenced_markdown(out, saved_text);
    out += "\n";
    write_text(folder / "response.md", out);
}

}  // namespace pagora::chat_turn

// The parts of the prompt before its text: the history as the model receives it and the offered tools.
#include "chat_turn/prompt_parts.h"

#include <algorithm>

#include "text/utf8_text.h"
#include "tools/tool_definitions.h"
#include "tools/tool_tables.h"

using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRole;
using pagora::providers::ToolDefinition;
using pagora::providers::new_provider_message;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

// Both limits count bytes, because they are compared with the size() of the text and not with a
// number of characters.
constexpr std::size_t recent_reply_limit = 4000;
constexpr std::size_t older_reply_limit = 1600;

// Shortens text to a natural end within the limit: the last paragraph break, else the last
// sentence end, else the plain cut. With "One. Two. Thr" left after the first cut, the last ". "
// is at 8, so the result is "One. Two.…". The ellipsis is added after the cut and may take the
// result a few bytes past the limit.
std::string cut_with_marker(std::string_view text, std::size_t limit) {
    std::string_view part = text.substr(0, floor_boundary(text, limit));
    // A paragraph break wins over a later sentence end, so the whole last paragraph goes, even
    // when it holds finished sentences.
    if (std::size_t blank = part.rfind("\n\n"); blank != std::string_view::npos) {
        part = part.substr(0, blank);
    } else if (std::size_t stop = part.rfind(". "); stop != std::string_view::npos) {
        // The + 1 keeps the full stop and drops only the space after it.
        part = part.substr(0, stop + 1);
    }
    return std::string(part) + "…";
}

/// Which tools the provider's switches allow: (read, write).
std::pair<bool, bool> tool_switches(const Settings& settings) {
    switch (settings.provider_type) {
    case ProviderType::none: return {false, false};
    case ProviderType::ollama: return {settings.ollama_read_tools, settings.ollama_write_tools};
    case ProviderType::open_ai: return {settings.openai_read_tools, settings.openai_write_tools};
    case ProviderType::anthropic: return {settings.anthropic_read_tools, settings.anthropic_write_tools};
    // This type has no switches in the settings, so both groups are on.
    case ProviderType::subscription: return {true, true};
    }
    return {false, false};
}

/// Takes out every offered tool whose row `leave_out` picks.
template <class Pick>
void remove_tools(std::vector<ToolDefinition>& tools, Pick leave_out) {
    // A tool without a row makes the test false and stays in the list. The tools left keep their
    // order.
    std::erase_if(tools, [&](const ToolDefinition& tool) {
        const tools::ToolRow* row = tools::find_tool_row(tool.name);
        return row && leave_out(row->use);
    });
}

}  // namespace

// The limit applies to assistant text only; text of any other role comes back whole, however long.
// Markers and outer white space go before the size is measured, so they use up none of the limit.
std::string strip_history_markers(std::string_view text, std::string_view role, std::size_t limit) {
    if (role != "assistant") return std::string(text);
    std::string stripped = strip_leading_markers(text);
    // The trimmed body is a view into stripped, which must therefore live until the return has
    // copied the text.
    std::string_view body = trim_unicode_white_space(stripped);
    if (body.size() <= limit) return std::string(body);
    return cut_with_marker(body, limit);
}

std::vector<ProviderMessage> prepare_history(const std::vector<MessageInput>& history, std::size_t window,
                                             bool has_summary, Tracer& tracer) {
    // The trimming works on a copy, so the caller's history stays as it was.
    std::vector<MessageInput> kept = history;
    if (kept.size() > window) {
        // The step is recorded before the erase, because its counts read the untrimmed size: 25
        // items with a window of 20 give 5 dropped.
        record_trace_step(tracer, "history_trimmed",
                          {{"original_messages", kept.size()},
                           {"window", window},
                           {"trimmed_to", window},
                           {"dropped", kept.size() - window},
                           {"has_summary", has_summary}});
        // The size check above keeps this iterator inside the vector. A window of 0 empties the
        // history.
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(window));
    }
    // Counting after the trim means that the two newest replies are picked from what the model
    // will receive.
    std::size_t assistant_count = std::count_if(kept.begin(), kept.end(), [](const MessageInput& item) {
        return item.role == "assistant";
    });
    std::vector<ProviderMessage> prepared_history;
    std::size_t assistant_number = 0;
    for (const MessageInput& item : kept) {
        if (item.role == "assistant") {
            ++assistant_number;
            // With five replies, numbers 1 to 3 get the older limit and 4 and 5 the recent one.
            // The test for more than 2 must come first: the counts are unsigned, so 1 - 2 would
            // wrap to a huge number and give a lone reply the older limit.
            std::size_t limit =
                assistant_count > 2 && assistant_number <= assistant_count - 2 ? older_reply_limit : recent_reply_limit;
            prepared_history.push_back(new_provider_message(
                ProviderRole::assistant, strip_history_markers(item.content, item.role, limit)));
        } else if (item.role == "system") {
            prepared_history.push_back(new_provider_message(ProviderRole::system, item.content));
        } else {
            // Every role text other than "assistant" and "system" is sent as a user message, an
            // unknown one included.
            prepared_history.push_back(new_provider_message(ProviderRole::user, item.content));
        }
    }
    return prepared_history;
}

std::vector<ToolDefinition> offered_tools(const Settings& settings, bool has_structure) {
    std::vector<ToolDefinition> tools;
    auto [reads, writes] = tool_switches(settings);
    // Converts each definition of the tools module to the provider's type of the same name,
    // appending in group order.
    auto offer = [&](const std::vector<tools::ToolDefinition>& group) {
        for (const tools::ToolDefinition& tool : group) tools.push_back({tool.name, tool.description, tool.parameters});
    };
    if (reads) offer(tools::build_read_tool_definitions());
    if (writes) {
        offer(tools::build_write_tool_definitions());
        offer(tools::build_prose_tool_definitions());
        offer(tools::build_outline_tool_definition());
    }
    // The filter runs after all groups are in, so it covers read and write tools alike.
    if (!has_structure) remove_tools(tools, [](const tools::ToolUse& use) { return use.needs_outline; });
    return tools;
}

// Works on a list that is already built, such as the one from offered_tools, and changes it in
// place.
void remove_prose_tools(std::vector<ToolDefinition>& tools) {
    remove_tools(tools, [](const tools::ToolUse& use) { return use.kind == tools::ToolKind::prose; });
}

}  // namespace pagora::chat_turn

/*
 * Prepares the texts a brainstorm turn exchanges with the model. build_system_prompt joins the
 * embedded base text with the book concept gathered so far, and build_turn_messages puts the
 * result in front of the chat history. When the model answers, tool_result_text supplies the reply
 * to a tool call and add_response_text merges the texts of successive responses into one. Nothing
 * is kept between calls; the reply being built belongs to the caller.
 */
#include "brainstorm/brainstorm_turn.h"

#include "brainstorm/brainstorm_resources.h"
#include "json/record.h"
#include "text/utf8_text.h"

using pagora::providers::JsonValue;
using pagora::providers::ProviderMessage;
using pagora::providers::ProviderRole;
using pagora::providers::new_provider_message;
using pagora::text::trim_unicode_white_space;

namespace pagora::brainstorm {

const json::Record<BrainstormMessageInput>& json_record(const BrainstormMessageInput*) {
    static const json::Record<BrainstormMessageInput> record{"BrainstormMessageInput", {
        json::field("role", &BrainstormMessageInput::role),
        json::field("content", &BrainstormMessageInput::content),
    }};
    return record;
}

namespace {

constexpr const char* no_information_text =
    "No information gathered yet. The user just arrived. Give a brief, warm greeting and ask what they'd like to "
    "write about. Keep it short — one or two sentences, ending with a question. Example: \"I'd love to help you plan "
    "your book! What kind of story are you thinking about?\"";

constexpr const char* reminder_text =
    "REMINDER — your response MUST end with a question mark (?) unless you are calling ready_to_create. No "
    "exceptions. Check your response before finishing — does it end with a question?";

constexpr const char* greeting_request_text =
    "[The user just opened the new book brainstorm. They haven't said anything yet. Greet them warmly and ask what "
    "kind of book they'd like to write.]";

}  // namespace

// The view points into the embedded asset, so nothing is copied. Without the asset it is empty,
// and the prompt then consists of the added parts alone.
std::string_view base_system_text() {
    const resources::Asset* asset = resources::find_asset("/system_prompt.txt");
    if (!asset) return {};
    return {reinterpret_cast<const char*>(asset->data), asset->size};
}

// The reminder goes last in both cases, after the concept or the greeting instruction.
std::string build_system_prompt(const JsonValue& extracted_data) {
    std::string prompt(base_system_text());
    // Null, an array or an empty object all count as nothing gathered yet and lead to the greeting
    // instruction.
    if (extracted_data.is_object() && !extracted_data.empty()) {
        prompt += "\nCurrent book concept gathered so far:\n";
        // Invalid UTF-8 is replaced while dumping; the default handling would throw and end the
        // turn over one bad byte.
        prompt += extracted_data.dump(2, ' ', false, JsonValue::error_handler_t::replace);
        prompt += "\n\nDo not ask for information already captured above. Focus on what's missing or ask if they'd "
                  "like to add anything else.";
    } else {
        prompt += '\n';
        prompt += no_information_text;
    }
    prompt += "\n\n";
    prompt += reminder_text;
    return prompt;
}

std::vector<ProviderMessage> build_turn_messages(const std::string& system_prompt,
                                                 const std::vector<BrainstormMessageInput>& messages) {
    std::vector<ProviderMessage> out;
    out.push_back(new_provider_message(ProviderRole::system, system_prompt));
    for (const BrainstormMessageInput& message : messages) {
        // Any role other than the two named ones, also an unknown or empty one, is sent as the
        // user's.
        ProviderRole role = message.role == "system"      ? ProviderRole::system
                            : message.role == "assistant" ? ProviderRole::assistant
                                                          : ProviderRole::user;
        out.push_back(new_provider_message(role, message.content));
    }
    // Without history the system message would stand alone, so a request for a greeting takes the
    // user's turn.
    if (messages.empty()) out.push_back(new_provider_message(ProviderRole::user, greeting_request_text));
    return out;
}

// The names must match those in brainstorm_tools.cpp; a tool renamed only there would get the
// general answer.
std::string_view tool_result_text(std::string_view tool_name) {
    if (tool_name == "ready_to_create") {
        return "Ready to create — the summary and outline are now displayed to the user in a confirmation panel. Do "
               "NOT repeat the summary or synopsis. Just write 1 short, warm sentence to wrap up (e.g. 'This is going "
               "to be a great story — take a look and let me know if you're ready to go!').";
    }
    if (tool_name == "update_book_concept") {
        return "Book concept updated. Check if you now have everything needed (genre, 2+ named characters, conflict, "
               "chapter count confirmed by user). If yes, call ready_to_create now. If not, ask the user about what's "
               "missing.";
    }
    return "Tool executed.";
}

void add_response_text(std::string& reply, const std::string& text, bool with_tool_calls) {
    std::string_view text_trimmed = trim_unicode_white_space(text);
    if (reply.empty()) {
        // The last response's text is taken as it came, even blank; a blank one beside tool calls is dropped.
        if (!with_tool_calls || !text_trimmed.empty()) reply = text;
        return;
    }
    // A blank text after a non-empty reply would add only line feeds.
    if (text_trimmed.empty()) return;
    std::string_view reply_trimmed = trim_unicode_white_space(reply);
    // Drops a text the reply already ends with: after "Nice. What genre?" a further "What genre?"
    // adds nothing. The same words earlier in the reply do not count, and blanks around either
    // text are ignored.
    if (reply_trimmed.size() >= text_trimmed.size() &&
        reply_trimmed.substr(reply_trimmed.size() - text_trimmed.size()) == text_trimmed) {
        return;
    }
    reply += "\n\n";
    reply += text;
}

}  // namespace pagora::brainstorm

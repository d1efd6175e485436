/// Streamed answers as each provider's server writes them, for the chat turn tests.
#pragma once

#include <string>
#include <vector>

#include "json/record.h"
#include "settings/settings.h"

namespace pagora::testing {

// Builds one line of Ollama's newline-delimited JSON. Going through the JSON library escapes
// quotes and line breaks in the content, so the object cannot break across lines.
inline std::string ollama_line(const std::string& content, bool done = false) {
    json::Json line = json::Json::object();
    line["model"] = "m";
    line["message"] = {{"role", "assistant"}, {"content", content}};
    line["done"] = done;
    return json::dump(line) + "\n";
}

/// The recorded stream of "Hel", "lo" by each provider, in the pieces its server wrote.
inline std::vector<std::string> hello_stream(settings::ProviderType provider) {
    switch (provider) {
    // The closing object carries no text, just done and the token counts: 12 for the prompt and 2
    // for the answer.
    case settings::ProviderType::ollama:
        return {ollama_line("Hel"), ollama_line("lo"),
                "{\"model\":\"m\",\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":true,"
                "\"prompt_eval_count\":12,\"eval_count\":2}\n"};
    // Server-sent events end with a blank line. The last one, [DONE], is not JSON, so a reader
    // must recognise it before parsing.
    case settings::ProviderType::open_ai:
        return {"data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n",
                "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"}}]}\n\n", "data: [DONE]\n\n"};
    // These events also have an event line that repeats the type. The output token count arrives
    // last, apart from the text.
    case settings::ProviderType::anthropic:
        return {"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hel\"}}\n\n",
                "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"lo\"}}\n\n",
                "event: message_delta\ndata: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":2}}\n\n"};
    // Any other provider type gets this token and done form.
    default:
        return {"data: {\"type\":\"token\",\"content\":\"Hel\"}\n\n", "data: {\"type\":\"token\",\"content\":\"lo\"}\n\n",
                "data: {\"type\":\"done\"}\n\n"};
    }
}

}  // namespace pagora::testing

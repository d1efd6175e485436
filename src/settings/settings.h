/// The user's settings record, its defaults and its JSON readers.
#pragma once

#include <cstdint>
#include <string>

#include "json/record_fwd.h"

namespace pagora::settings {

/// Which model provider serves the AI features; `none` switches them off.
enum class ProviderType : std::uint8_t { none, ollama, open_ai, anthropic, subscription };

/// Where scene embeddings come from.
enum class EmbeddingProvider : std::uint8_t { built_in, ollama, open_ai };

const json::Enum<ProviderType>& json_enum(const ProviderType*);
const json::Enum<EmbeddingProvider>& json_enum(const EmbeddingProvider*);

/// Every setting of the user, in the order of the settings file; `settings_rows` (settings/settings_table.h)
/// gives each its key, its fresh value, what a reader gives it when absent and its labels on the page.
struct Settings {
    ProviderType provider_type{};
    std::string generation_model;
    double generation_temperature{};
    std::string router_model;
    double router_temperature{};
    std::string summarise_model;
    std::string ollama_base_url;
    std::string openai_api_key;
    std::string anthropic_api_key;
    std::string subscription_token;
    std::uint32_t retrieval_k{};
    std::uint32_t principles_k{};
    bool setup_completed{};
    bool walkthrough_completed{};
    bool ollama_read_tools{};
    bool ollama_write_tools{};
    bool openai_read_tools{};
    bool openai_write_tools{};
    bool anthropic_read_tools{};
    bool anthropic_write_tools{};
    std::uint32_t ollama_max_read_turns{};
    std::uint32_t ollama_max_write_turns{};
    std::uint32_t openai_max_read_turns{};
    std::uint32_t openai_max_write_turns{};
    std::uint32_t anthropic_max_read_turns{};
    std::uint32_t anthropic_max_write_turns{};
    bool ollama_inject_story_bible{};
    bool openai_inject_story_bible{};
    bool anthropic_inject_story_bible{};
    std::uint32_t ollama_num_ctx{};
    std::string ollama_keep_alive;
    std::uint32_t agent_max_read_turns{};
    std::uint32_t agent_max_write_turns{};
    bool show_trace{};
    bool debug_dump_requests{};
    EmbeddingProvider embedding_provider{};
    bool auto_index{};
    std::uint32_t auto_index_debounce_secs{};
    std::string embedding_model;
    std::uint32_t chunk_size{};
    std::uint32_t chunk_overlap{};
    std::uint32_t conversation_window{};
    std::uint32_t summarise_after{};

    bool operator==(const Settings&) const = default;
};

const json::Record<Settings>& json_record(const Settings*);

/// The record as a fresh install writes it: every field at its initial value.
Settings settings_default();

/// Reads the whole text of a settings file: one object, then only white space. Credentials may be
/// sealed or plain; sealed ones are opened. Throws json::Error with the reader's message.
Settings read_settings_json(std::string text);
/// The same rules for an already parsed value, such as a command argument.
Settings settings_from_value(const json::Node& value);

/// Opens the `sealed` rows' credentials that hold a sealed value (readers accept sealed and plain forms alike).
void open_sealed_credentials(Settings& settings);

}  // namespace pagora::settings

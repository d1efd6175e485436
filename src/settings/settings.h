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

/// Ollama's standard local address; also what an empty `ollama_base_url` falls back to on load.
inline constexpr const char* default_ollama_base_url = "http://localhost:11434";

/// Every setting of the user, in the order of the settings file. The member initialisers are the
/// values a reader gives a key that is absent (`principles_k` is the one that differs from the default).
struct Settings {
    ProviderType provider_type = ProviderType::ollama;
    std::string generation_model;
    double generation_temperature = 0;
    std::string router_model;
    double router_temperature = 0;
    std::string summarise_model;
    std::string ollama_base_url;
    std::string openai_api_key;
    std::string anthropic_api_key;
    std::string subscription_token;
    std::uint32_t retrieval_k = 0;
    std::uint32_t principles_k = 0;
    bool setup_completed = false;
    bool walkthrough_completed = false;
    bool ollama_read_tools = true;
    bool ollama_write_tools = true;
    bool openai_read_tools = true;
    bool openai_write_tools = true;
    bool anthropic_read_tools = true;
    bool anthropic_write_tools = true;
    std::uint32_t ollama_max_read_turns = 8;
    std::uint32_t ollama_max_write_turns = 8;
    std::uint32_t openai_max_read_turns = 15;
    std::uint32_t openai_max_write_turns = 12;
    std::uint32_t anthropic_max_read_turns = 15;
    std::uint32_t anthropic_max_write_turns = 12;
    bool ollama_inject_story_bible = true;
    bool openai_inject_story_bible = false;
    bool anthropic_inject_story_bible = false;
    std::uint32_t ollama_num_ctx = 16384;
    std::string ollama_keep_alive = "30m";
    std::uint32_t agent_max_read_turns = 15;
    std::uint32_t agent_max_write_turns = 12;
    bool show_trace = false;
    bool debug_dump_requests = false;
    EmbeddingProvider embedding_provider = EmbeddingProvider::built_in;
    bool auto_index = true;
    std::uint32_t auto_index_debounce_secs = 5;
    std::string embedding_model;
    std::uint32_t chunk_size = 0;
    std::uint32_t chunk_overlap = 0;
    std::uint32_t conversation_window = 0;
    std::uint32_t summarise_after = 0;

    bool operator==(const Settings&) const = default;
};

const json::Record<Settings>& json_record(const Settings*);

/// The record with every member at its default.
Settings settings_default();

/// Reads the whole text of a settings file: one object, then only white space. Credentials may be
/// sealed or plain; sealed ones are opened. Throws json::Error with the reader's message.
Settings read_settings_json(std::string text);
/// The same rules for an already parsed value, such as a command argument.
Settings settings_from_value(const json::Node& value);

/// A credential member and its key in the file (also the name its sealed value is bound to).
struct Credential {
    const char* key;
    std::string Settings::*member;
};
/// The three credentials, sealed in the file and plain in memory.
inline constexpr Credential sealed_credentials[] = {
    {"openai_api_key", &Settings::openai_api_key},
    {"anthropic_api_key", &Settings::anthropic_api_key},
    {"subscription_token", &Settings::subscription_token},
};

/// Opens credentials that hold a sealed value (readers accept sealed and plain forms alike).
void open_sealed_credentials(Settings& settings);

}  // namespace pagora::settings

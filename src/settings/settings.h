/// The user's settings record, its defaults and its JSON readers.
#pragma once

#include <cstdint>
#include <string>

#include "json/record_fwd.h"
#include "settings/setting_rows.h"

namespace pagora::settings {

/// Which model provider serves the AI features; `none` switches them off.
enum class ProviderType : std::uint8_t { none, ollama, open_ai, anthropic, subscription };

/// Where scene embeddings come from.
enum class EmbeddingProvider : std::uint8_t { built_in, ollama, open_ai };

const json::Enum<ProviderType>& json_enum(const ProviderType*);
const json::Enum<EmbeddingProvider>& json_enum(const EmbeddingProvider*);

/// Every setting of the user, in the order of the settings file; `settings_rows` gives each its key,
/// its fresh value, what a reader gives it when absent and its labels on the page.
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

using SettingsRow = SettingRow<Settings, std::string, double, std::uint32_t, bool, ProviderType, EmbeddingProvider>;

/// The page's labels that every provider's row of the same setting shows.
namespace label {
inline constexpr const char* read_tools = "Read Tools";
inline constexpr const char* write_tools = "Write Tools";
inline constexpr const char* max_read_turns = "Max Read Turns";
inline constexpr const char* max_write_turns = "Max Write Turns";
inline constexpr const char* inject_story_bible = "Auto-inject Story Bible";
}  // namespace label

/// The settings file's keys in order, with the settings page's labels (and the setup wizard's and the AI
/// settings dialog's where they differ). Credentials are sealed in the file and plain in memory (each sealed
/// value is bound to its key).
inline constexpr SettingsRow settings_rows[] = {
    {.key = "provider_type", .member = &Settings::provider_type, .initial = "ollama"},
    {.key = "generation_model", .member = &Settings::generation_model, .initial = "gemma3:12b",
     .absent = Absent::refused, .label = "Chat Model"},
    {.key = "generation_temperature", .member = &Settings::generation_temperature, .initial = 0.4,
     .absent = Absent::refused, .label = "Chat Temperature"},
    {.key = "router_model", .member = &Settings::router_model, .initial = "qwen3.5:4b", .absent = Absent::refused,
     .label = "Router Model"},
    {.key = "router_temperature", .member = &Settings::router_temperature, .absent = Absent::refused,
     .label = "Router Temperature"},
    {.key = "summarise_model", .member = &Settings::summarise_model, .initial = "qwen3.5:4b",
     .absent = Absent::refused, .label = "Summarisation Model", .short_label = "Summarise Model"},
    {.key = "ollama_base_url", .member = &Settings::ollama_base_url, .initial = "http://localhost:11434",
     .absent = Absent::refused, .label = "Ollama URL", .blank_is_initial = true},
    {.key = "openai_api_key", .member = &Settings::openai_api_key, .label = "OpenAI API Key", .sealed = true},
    {.key = "anthropic_api_key", .member = &Settings::anthropic_api_key, .label = "Anthropic API Key",
     .sealed = true},
    {.key = "subscription_token", .member = &Settings::subscription_token, .label = "Subscription Token",
     .sealed = true},
    {.key = "retrieval_k", .member = &Settings::retrieval_k, .initial = 5, .absent = Absent::refused,
     .label = "Context Chunks"},
    {.key = "principles_k", .member = &Settings::principles_k, .initial = 3, .absent = Absent::zero},
    {.key = "setup_completed", .member = &Settings::setup_completed},
    {.key = "walkthrough_completed", .member = &Settings::walkthrough_completed},
    {.key = "ollama_read_tools", .member = &Settings::ollama_read_tools, .initial = true, .label = label::read_tools},
    {.key = "ollama_write_tools", .member = &Settings::ollama_write_tools, .initial = true,
     .label = label::write_tools},
    {.key = "openai_read_tools", .member = &Settings::openai_read_tools, .initial = true, .label = label::read_tools},
    {.key = "openai_write_tools", .member = &Settings::openai_write_tools, .initial = true,
     .label = label::write_tools},
    {.key = "anthropic_read_tools", .member = &Settings::anthropic_read_tools, .initial = true,
     .label = label::read_tools},
    {.key = "anthropic_write_tools", .member = &Settings::anthropic_write_tools, .initial = true,
     .label = label::write_tools},
    {.key = "ollama_max_read_turns", .member = &Settings::ollama_max_read_turns, .initial = 8,
     .label = label::max_read_turns},
    {.key = "ollama_max_write_turns", .member = &Settings::ollama_max_write_turns, .initial = 8,
     .label = label::max_write_turns},
    {.key = "openai_max_read_turns", .member = &Settings::openai_max_read_turns, .initial = 15,
     .label = label::max_read_turns},
    {.key = "openai_max_write_turns", .member = &Settings::openai_max_write_turns, .initial = 12,
     .label = label::max_write_turns},
    {.key = "anthropic_max_read_turns", .member = &Settings::anthropic_max_read_turns, .initial = 15,
     .label = label::max_read_turns},
    {.key = "anthropic_max_write_turns", .member = &Settings::anthropic_max_write_turns, .initial = 12,
     .label = label::max_write_turns},
    {.key = "ollama_inject_story_bible", .member = &Settings::ollama_inject_story_bible, .initial = true,
     .label = label::inject_story_bible},
    {.key = "openai_inject_story_bible", .member = &Settings::openai_inject_story_bible,
     .label = label::inject_story_bible},
    {.key = "anthropic_inject_story_bible", .member = &Settings::anthropic_inject_story_bible,
     .label = label::inject_story_bible},
    {.key = "ollama_num_ctx", .member = &Settings::ollama_num_ctx, .initial = 16384, .label = "Context Window Size"},
    {.key = "ollama_keep_alive", .member = &Settings::ollama_keep_alive, .initial = "30m", .label = "Model Keep Alive"},
    {.key = "agent_max_read_turns", .member = &Settings::agent_max_read_turns, .initial = 15},
    {.key = "agent_max_write_turns", .member = &Settings::agent_max_write_turns, .initial = 12},
    {.key = "show_trace", .member = &Settings::show_trace},
    {.key = "debug_dump_requests", .member = &Settings::debug_dump_requests},
    {.key = "embedding_provider", .member = &Settings::embedding_provider, .initial = "built_in",
     .label = "Embedding Provider"},
    {.key = "auto_index", .member = &Settings::auto_index, .initial = true,
     .label = "Keep index up to date automatically"},
    {.key = "auto_index_debounce_secs", .member = &Settings::auto_index_debounce_secs, .initial = 5},
    {.key = "embedding_model", .member = &Settings::embedding_model, .initial = "all-MiniLM-L6-v2",
     .absent = Absent::refused, .label = "Embedding Model"},
    {.key = "chunk_size", .member = &Settings::chunk_size, .initial = 1500, .absent = Absent::refused},
    {.key = "chunk_overlap", .member = &Settings::chunk_overlap, .initial = 200, .absent = Absent::refused},
    {.key = "conversation_window", .member = &Settings::conversation_window, .initial = 16, .absent = Absent::refused},
    {.key = "summarise_after", .member = &Settings::summarise_after, .initial = 18, .absent = Absent::refused},
};
static_assert(rows_are_sound(settings_rows));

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

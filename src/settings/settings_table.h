/// The settings file's rows: each setting's key, fresh value, absent rule and label. Only the units that
/// make the codec or walk the rows include it, so the rest do not evaluate the table.
#pragma once

#include <cstdint>
#include <string>

#include "settings/setting_rows.h"
#include "settings/settings.h"

namespace pagora::settings {

using SettingsRow = SettingRow<Settings, std::string, double, std::uint32_t, bool, ProviderType, EmbeddingProvider>;

/// The page's labels that every provider's row of the same setting shows.
namespace label {
// The ollama, openai and anthropic rows share this text, so one edit here rewords all three. It is
// page wording only: the file is keyed by each row's key, so changing a label leaves saved
// settings readable. The order number a labelled field gets counts unlabelled rows too:
// ollama_read_tools has 14 rows before it and therefore gets 15.
inline constexpr const char* read_tools = "Read Tools";
// The three rows that show this label start as true and keep the default absent rule, so a file
// without, say, openai_write_tools reads as true, while a stored false stays false.
inline constexpr const char* write_tools = "Write Tools";
// Shared by the three provider rows, whose fresh values still differ: 8 for ollama, 15 for openai
// and for anthropic. The agent_max_read_turns row has no label, so record_from_rows gives that
// field neither a label nor an order number, though it is still read and written like the others.
inline constexpr const char* max_read_turns = "Max Read Turns";
// As with the read limit, only the wording is shared. A fresh record holds 8 for ollama and 12 for
// openai and for anthropic, so a change to one provider's limit belongs in its own row.
inline constexpr const char* max_write_turns = "Max Write Turns";
// Only the ollama row starts as true. The openai and anthropic rows name no initial value, which
// means the type's empty value, so both are false in a fresh record and when their key is absent.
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
// Code that walks the sealed rows, such as open_sealed_credentials, uses text_member() without a
// null check, so a sealed number or flag has to stop the build here. A blank_is_initial row also
// needs an initial value, since fill_blanks would otherwise have nothing to put in;
// ollama_base_url passes because it is a text with a default address. The check does not compare
// the table with the struct: a new member of Settings needs its own row, or it is neither saved
// nor read. Nor does it match an initial value to its member's type; that shows only when the
// member's codec reads it.
static_assert(rows_are_sound(settings_rows));

}  // namespace pagora::settings

#include "settings/settings.h"

#include <spdlog/spdlog.h>

#include "base/logging.h"
#include "json/record.h"
#include "settings/credential_seal.h"

namespace pagora::settings {

const json::Enum<ProviderType>& json_enum(const ProviderType*) {
    static const json::Enum<ProviderType> table{"ProviderType",
                                                {{ProviderType::none, "none"},
                                                 {ProviderType::ollama, "ollama"},
                                                 {ProviderType::open_ai, "open_ai"},
                                                 {ProviderType::anthropic, "anthropic"},
                                                 {ProviderType::subscription, "subscription"}}};
    return table;
}

const json::Enum<EmbeddingProvider>& json_enum(const EmbeddingProvider*) {
    static const json::Enum<EmbeddingProvider> table{"EmbeddingProvider",
                                                     {{EmbeddingProvider::built_in, "built_in"},
                                                      {EmbeddingProvider::ollama, "ollama"},
                                                      {EmbeddingProvider::open_ai, "open_ai"}}};
    return table;
}

const json::Record<Settings>& json_record(const Settings*) {
    using json::field;
    using S = Settings;
    // `defaults` is the default-constructed record: the values of keys that are absent.
    static const json::Record<Settings> record{"Settings", {
        field("provider_type", &S::provider_type).defaulted(),
        field("generation_model", &S::generation_model),
        field("generation_temperature", &S::generation_temperature),
        field("router_model", &S::router_model),
        field("router_temperature", &S::router_temperature),
        field("summarise_model", &S::summarise_model),
        field("ollama_base_url", &S::ollama_base_url),
        field("openai_api_key", &S::openai_api_key).defaulted(),
        field("anthropic_api_key", &S::anthropic_api_key).defaulted(),
        field("subscription_token", &S::subscription_token).defaulted(),
        field("retrieval_k", &S::retrieval_k),
        field("principles_k", &S::principles_k).defaulted(),
        field("setup_completed", &S::setup_completed).defaulted(),
        field("walkthrough_completed", &S::walkthrough_completed).defaulted(),
        field("ollama_read_tools", &S::ollama_read_tools).defaulted(),
        field("ollama_write_tools", &S::ollama_write_tools).defaulted(),
        field("openai_read_tools", &S::openai_read_tools).defaulted(),
        field("openai_write_tools", &S::openai_write_tools).defaulted(),
        field("anthropic_read_tools", &S::anthropic_read_tools).defaulted(),
        field("anthropic_write_tools", &S::anthropic_write_tools).defaulted(),
        field("ollama_max_read_turns", &S::ollama_max_read_turns).defaulted(),
        field("ollama_max_write_turns", &S::ollama_max_write_turns).defaulted(),
        field("openai_max_read_turns", &S::openai_max_read_turns).defaulted(),
        field("openai_max_write_turns", &S::openai_max_write_turns).defaulted(),
        field("anthropic_max_read_turns", &S::anthropic_max_read_turns).defaulted(),
        field("anthropic_max_write_turns", &S::anthropic_max_write_turns).defaulted(),
        field("ollama_inject_story_bible", &S::ollama_inject_story_bible).defaulted(),
        field("openai_inject_story_bible", &S::openai_inject_story_bible).defaulted(),
        field("anthropic_inject_story_bible", &S::anthropic_inject_story_bible).defaulted(),
        field("ollama_num_ctx", &S::ollama_num_ctx).defaulted(),
        field("ollama_keep_alive", &S::ollama_keep_alive).defaulted(),
        field("agent_max_read_turns", &S::agent_max_read_turns).defaulted(),
        field("agent_max_write_turns", &S::agent_max_write_turns).defaulted(),
        field("show_trace", &S::show_trace).defaulted(),
        field("debug_dump_requests", &S::debug_dump_requests).defaulted(),
        field("embedding_provider", &S::embedding_provider).defaulted(),
        field("auto_index", &S::auto_index).defaulted(),
        field("auto_index_debounce_secs", &S::auto_index_debounce_secs).defaulted(),
        field("embedding_model", &S::embedding_model),
        field("chunk_size", &S::chunk_size),
        field("chunk_overlap", &S::chunk_overlap),
        field("conversation_window", &S::conversation_window),
        field("summarise_after", &S::summarise_after),
    }};
    return record;
}

Settings settings_default() {
    Settings settings;
    settings.generation_model = "gemma3:12b";
    settings.generation_temperature = 0.4;
    settings.router_model = "qwen3.5:4b";
    settings.router_temperature = 0.0;
    settings.summarise_model = "qwen3.5:4b";
    settings.ollama_base_url = default_ollama_base_url;
    settings.retrieval_k = 5;
    settings.principles_k = 3;
    settings.embedding_model = "all-MiniLM-L6-v2";
    settings.chunk_size = 1500;
    settings.chunk_overlap = 200;
    settings.conversation_window = 16;
    settings.summarise_after = 18;
    return settings;
}

void open_sealed_credentials(Settings& settings) {
    // However the values are read, none of them may reach a log line or a message afterwards.
    struct Register {
        Settings& settings;
        ~Register() {
            std::vector<std::string> values;
            for (const Credential& credential : sealed_credentials) values.push_back(settings.*credential.member);
            logging::add_secrets(values);
        }
    } register_values{settings};
    for (const Credential& credential : sealed_credentials) {
        std::string& value = settings.*credential.member;
        if (!is_sealed_value(value)) continue;
        if (auto opened = open_sealed_value(credential.key, value)) {
            value = std::move(*opened);
        } else {
            // Sealed with another key file (or damaged): the credential is lost, never used as text.
            spdlog::warn("the stored {} could not be opened with this user's key file; it is treated as empty",
                         credential.key);
            value.clear();
        }
    }
}

Settings read_settings_json(std::string text) {
    Settings settings = json::from_text<Settings>(std::move(text));
    open_sealed_credentials(settings);
    return settings;
}

Settings settings_from_value(const json::Node& value) {
    Settings settings = json::from_node<Settings>(value);
    open_sealed_credentials(settings);
    return settings;
}

}  // namespace pagora::settings

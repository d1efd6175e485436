/*
 * Turns JSON into a settings record with its credentials in plain form, and supplies the name
 * tables and field table that the JSON codec works from. Text and already parsed values take the
 * same path: the codec built from settings_rows fills the record, then open_sealed_credentials
 * replaces sealed credentials by their plain text and registers them with the logger. The tables
 * and the fresh record are built once, at their first use.
 */
#include "settings/settings.h"

#include <spdlog/spdlog.h>

#include "base/logging.h"
#include "json/record.h"
#include "settings/credential_seal.h"
#include "settings/setting_codec.h"
#include "settings/settings_table.h"

namespace pagora::settings {

// The pointer only selects the overload for this type and is never read. The table's names are
// also what the provider_type row's initial value "ollama" is read through, so a renamed entry
// must be renamed there too.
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

// The rows decide what a missing key does: without chunk_size the record is refused, without
// principles_k the field reads as 0 although a fresh record holds 3, and without ollama_num_ctx it
// reads as 16384.
const json::Record<Settings>& json_record(const Settings*) {
    static const json::Record<Settings> record = record_from_rows<Settings>("Settings", settings_rows);
    return record;
}

Settings settings_default() {
    static const Settings fresh = fresh_record<Settings>(settings_rows);
    return fresh;
}

void open_sealed_credentials(Settings& settings) {
    // However the values are read, none of them may reach a log line or a message afterwards.
    struct Register {
        Settings& settings;
        // Running in the destructor collects the values after the loop below has opened them, and
        // still does so when opening one throws.
        ~Register() {
            std::vector<std::string> values;
            for (const SettingsRow& row : settings_rows) {
                if (row.sealed) values.push_back(settings.*row.text_member());
            }
            logging::add_secrets(values);
        }
    } register_values{settings};
    for (const SettingsRow& row : settings_rows) {
        if (!row.sealed) continue;
        std::string& value = settings.*row.text_member();
        // A credential stored as plain text stays as it is; the next save seals it.
        if (!is_sealed_value(value)) continue;
        // The key goes along because each sealed value is bound to the key it was sealed under.
        if (auto opened = open_sealed_value(row.key, value)) {
            value = std::move(*opened);
        } else {
            // Sealed with another key file (or damaged): the credential is lost, never used as text.
            spdlog::warn("the stored {} could not be opened with this user's key file; it is treated as empty",
                         row.key);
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

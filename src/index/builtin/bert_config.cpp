/*
 * Turns JSON text into a BertConfig, one key at a time. parse_bert_config() starts from the
 * struct's defaults, and the read() overload chosen by each field's type replaces a default only
 * when the key is present with the right JSON type. The first bad key in reading order ends the
 * parse with a ConfigError. Values are checked one by one, not against each other.
 */
#include "index/builtin/bert_config.h"

#include <fmt/format.h>

#include "json/nlohmann_json.h"

namespace pagora::index::builtin {

namespace {

using Json = nlohmann::json;

// The pointer refers into `object` and is null only for an absent key; a key whose value is JSON
// null still gives a pointer.
const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

void read(const Json& object, const char* key, std::size_t& out) {
    if (const Json* value = member(object, key)) {
        // The JSON library marks a parsed integer as unsigned only when it has no minus sign, so
        // 12 passes while -1, 12.0 and null are refused instead of converted.
        if (!value->is_number_unsigned()) {
            throw ConfigError(fmt::format("\"{}\" must be a non-negative integer, not {}", key, value->dump()));
        }
        out = value->get<std::size_t>();
    }
}

void read(const Json& object, const char* key, double& out) {
    if (const Json* value = member(object, key)) {
        // Integers count as numbers too, so a plain 0 is accepted here.
        if (!value->is_number()) throw ConfigError(fmt::format("\"{}\" must be a number, not {}", key, value->dump()));
        out = value->get<double>();
    }
}

void read(const Json& object, const char* key, bool& out) {
    if (const Json* value = member(object, key)) {
        if (!value->is_boolean()) throw ConfigError(fmt::format("\"{}\" must be true or false, not {}", key, value->dump()));
        out = value->get<bool>();
    }
}

void read(const Json& object, const char* key, std::string& out) {
    if (const Json* value = member(object, key)) {
        if (!value->is_string()) throw ConfigError(fmt::format("\"{}\" must be a string, not {}", key, value->dump()));
        out = value->get<std::string>();
    }
}

// An explicit null counts as absent here, whereas read() would throw on it. The value goes through
// a temporary, so `out` is engaged only after the type check has passed.
template <typename T>
void read_optional(const Json& object, const char* key, std::optional<T>& out) {
    const Json* value = member(object, key);
    if (!value || value->is_null()) return;
    T read_value{};
    read(object, key, read_value);
    out = read_value;
}

}  // namespace

BertConfig parse_bert_config(const std::string& text) {
    Json object;
    try {
        object = pagora::json::parse_sorted(text);
    } catch (const Json::exception& error) {
        throw ConfigError(error.what());
    }
    // find() on an array or a number reports nothing found, so without this check the text "[]"
    // would quietly yield the defaults.
    if (!object.is_object()) throw ConfigError("the configuration is not a JSON object");
    BertConfig config;
    read(object, "vocab_size", config.vocab_size);
    read(object, "hidden_size", config.hidden_size);
    read(object, "num_hidden_layers", config.num_hidden_layers);
    read(object, "num_attention_heads", config.num_attention_heads);
    read(object, "intermediate_size", config.intermediate_size);
    // Must agree with the struct's default, because the chain below assigns hidden_act even when
    // the key is absent.
    std::string act = "gelu";
    read(object, "hidden_act", act);
    if (act == "gelu") {
        config.hidden_act = HiddenAct::gelu;
    } else if (act == "gelu_approximate") {
        config.hidden_act = HiddenAct::gelu_approximate;
    } else if (act == "relu") {
        config.hidden_act = HiddenAct::relu;
    } else {
        throw ConfigError(fmt::format("unknown \"hidden_act\" {}, expected gelu, gelu_approximate or relu", act));
    }
    read(object, "hidden_dropout_prob", config.hidden_dropout_prob);
    read(object, "max_position_embeddings", config.max_position_embeddings);
    read(object, "type_vocab_size", config.type_vocab_size);
    read(object, "initializer_range", config.initializer_range);
    read(object, "layer_norm_eps", config.layer_norm_eps);
    read(object, "pad_token_id", config.pad_token_id);
    read(object, "position_embedding_type", config.position_embedding_type);
    // The default passes this test, so an absent key is accepted and only another explicit value
    // throws.
    if (config.position_embedding_type != "absolute") {
        throw ConfigError(
            fmt::format("unknown \"position_embedding_type\" {}, expected absolute", config.position_embedding_type));
    }
    read(object, "use_cache", config.use_cache);
    read_optional(object, "classifier_dropout", config.classifier_dropout);
    read_optional(object, "model_type", config.model_type);
    return config;
}

}  // namespace pagora::index::builtin

/// The BERT configuration of config.json: the shape of the encoder.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace pagora::index::builtin {

enum class HiddenAct { gelu, gelu_approximate, relu };

/// The keys of the published BERT configuration format; a key that config.json omits keeps the
/// format's default, and keys the reader does not know are ignored.
struct BertConfig {
    std::size_t vocab_size = 30522;
    std::size_t hidden_size = 768;
    std::size_t num_hidden_layers = 12;
    std::size_t num_attention_heads = 12;
    std::size_t intermediate_size = 3072;
    HiddenAct hidden_act = HiddenAct::gelu;
    double hidden_dropout_prob = 0.1;
    std::size_t max_position_embeddings = 512;
    std::size_t type_vocab_size = 2;
    double initializer_range = 0.02;
    double layer_norm_eps = 1e-12;
    std::size_t pad_token_id = 0;
    std::string position_embedding_type = "absolute";
    bool use_cache = true;
    std::optional<double> classifier_dropout;
    std::optional<std::string> model_type;
};

/// A config.json that is not JSON or whose values have the wrong type.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses config.json's text. Throws ConfigError with the reader's error text.
BertConfig parse_bert_config(const std::string& text);

}  // namespace pagora::index::builtin

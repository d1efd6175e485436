/// The encoder's weights: the checkpoint's tensors by name, checked against the configuration.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "index/builtin/bert_config.h"
#include "index/builtin/bert_encoder.h"
#include "index/builtin/safetensors.h"

namespace pagora::index::builtin {

namespace bert {

struct Linear {
    FloatTensor weight;  ///< out × in
    FloatTensor bias;    ///< out
    std::size_t out = 0;
    std::size_t in = 0;
};

struct Norm {
    FloatTensor gamma;
    FloatTensor beta;
};

struct Layer {
    Linear query, key, value, attention_output, intermediate, output;
    Norm attention_norm, output_norm;
};

/// Why the BLAS library cannot be used, or empty; loads it on the first call.
const std::string& blas_failure();

}  // namespace bert

struct BertEncoder::Weights {
    BertConfig config;
    std::shared_ptr<SafetensorsFile> file;
    std::string prefix;
    FloatTensor word, position, token_type;
    bert::Norm embedding_norm;
    std::vector<bert::Layer> layers;
    std::size_t hidden = 0;
    std::size_t heads = 0;
    std::size_t head_size = 0;
    std::size_t intermediate = 0;
    float epsilon = 0;

    /// The tensor `name` (after the prefix), which must have `shape`. Throws ModelBuildError.
    FloatTensor tensor(const std::string& name, const std::vector<std::size_t>& shape) const;
    bert::Linear linear(const std::string& name, std::size_t out, std::size_t in) const;
    /// A LayerNorm's scale and shift.
    bert::Norm norm(const std::string& name) const;
};

}  // namespace pagora::index::builtin

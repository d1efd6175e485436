/// The BERT encoder on the CPU: embeddings, the attention and feed-forward layers, over mapped weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "index/builtin/bert_config.h"
#include "index/builtin/safetensors.h"

namespace pagora::index::builtin {

/// Weights that are missing or misshapen for the configuration.
class ModelBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Input the encoder cannot run on (an id outside its tables).
class ForwardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BertEncoder {
public:
    /// Takes the tensors by the names of the published BERT checkpoints, with or without the model
    /// type's prefix ("bert."). Throws ModelBuildError.
    BertEncoder(const BertConfig& config, std::shared_ptr<SafetensorsFile> weights);
    ~BertEncoder();
    BertEncoder(BertEncoder&&) noexcept;

    /// The token states of a batch, batch × sequence × hidden, from ids, token-type ids and the
    /// attention mask (each batch × sequence). Tokens whose mask is 0 attend nowhere and are
    /// attended by none; their states are zero. Spreads the work over `threads` threads.
    /// Throws ForwardError.
    std::vector<float> forward(const std::int32_t* ids, const std::int32_t* type_ids, const float* mask,
                               std::size_t batch, std::size_t sequence, int threads) const;

    std::size_t hidden_size() const;

private:
    struct Weights;
    std::unique_ptr<Weights> weights_;
};

}  // namespace pagora::index::builtin

/*
 * Builds the encoder's weights from a safetensors file, failing with ModelBuildError when the file
 * does not fit the configuration. The constructor settles the file, the sizes and the name prefix
 * first, because the lookups that follow read them. Each tensor then passes through tensor(),
 * which linear() and norm() also use, so its shape is known to match the configuration once
 * construction succeeds.
 */
#include "index/builtin/bert_weights.h"

#include <fmt/format.h>

namespace pagora::index::builtin {

namespace {

std::string shape_text(const std::vector<std::size_t>& shape) { return fmt::format("[{}]", fmt::join(shape, ", ")); }

}  // namespace

FloatTensor BertEncoder::Weights::tensor(const std::string& name, const std::vector<std::size_t>& shape) const {
    std::string full = prefix + name;
    if (!file->contains(full)) throw ModelBuildError(fmt::format("no tensor named {}", full));
    FloatTensor found;
    try {
        found = file->floats(full);
    } catch (const SafetensorsError& error) {
        throw ModelBuildError(error.what());
    }
    // The match is exact, rank included: [1, 384] does not pass for [384].
    if (found.shape != shape) {
        throw ModelBuildError(fmt::format("tensor {} has shape {}, expected {}", full, shape_text(found.shape),
                                          shape_text(shape)));
    }
    return found;
}

bert::Linear BertEncoder::Weights::linear(const std::string& name, std::size_t out, std::size_t in) const {
    return bert::Linear{tensor(name + ".weight", {out, in}), tensor(name + ".bias", {out}), out, in};
}

// The older names are used only if the newer weight is absent and gamma is present; with neither,
// the error names the ".weight" tensor.
bert::Norm BertEncoder::Weights::norm(const std::string& name) const {
    // Older checkpoints name the LayerNorm's scale and shift gamma and beta.
    if (!file->contains(prefix + name + ".weight") && file->contains(prefix + name + ".gamma")) {
        return bert::Norm{tensor(name + ".gamma", {hidden}), tensor(name + ".beta", {hidden})};
    }
    return bert::Norm{tensor(name + ".weight", {hidden}), tensor(name + ".bias", {hidden})};
}

BertEncoder::BertEncoder(const BertConfig& config, std::shared_ptr<SafetensorsFile> file)
    : weights_(std::make_unique<Weights>()) {
    if (!bert::blas_failure().empty()) throw ModelBuildError(bert::blas_failure());

    Weights& w = *weights_;
    w.config = config;
    w.file = std::move(file);
    // The zero tests come first so that the remainder never divides by zero. 384 with 12 heads
    // passes and gives a head size of 32; 384 with 10 leaves 4 and is refused.
    if (config.hidden_size == 0 || config.num_attention_heads == 0 ||
        config.hidden_size % config.num_attention_heads != 0) {
        throw ModelBuildError(fmt::format("hidden_size {} is not a multiple of num_attention_heads {}",
                                          config.hidden_size, config.num_attention_heads));
    }
    w.hidden = config.hidden_size;
    w.heads = config.num_attention_heads;
    w.head_size = w.hidden / w.heads;
    w.intermediate = config.intermediate_size;
    w.epsilon = static_cast<float>(config.layer_norm_eps);
    const std::string word_name = "embeddings.word_embeddings.weight";
    if (!w.file->contains(word_name)) {
        // Tried only when the bare name is absent. If no candidate matches, the prefix stays empty
        // and the lookup of the word embeddings below throws.
        for (std::string prefix : {std::string("bert."), config.model_type.value_or("bert") + "."}) {
            if (w.file->contains(prefix + word_name)) {
                w.prefix = prefix;
                break;
            }
        }
    }
    w.word = w.tensor(word_name, {config.vocab_size, w.hidden});
    w.position = w.tensor("embeddings.position_embeddings.weight", {config.max_position_embeddings, w.hidden});
    w.token_type = w.tensor("embeddings.token_type_embeddings.weight", {config.type_vocab_size, w.hidden});
    w.embedding_norm = w.norm("embeddings.LayerNorm");
    // The configuration decides the depth: a layer missing from the file throws, and layers beyond
    // num_hidden_layers are never looked up.
    for (std::size_t index = 0; index < config.num_hidden_layers; ++index) {
        std::string base = fmt::format("encoder.layer.{}.", index);
        bert::Layer layer;
        layer.query = w.linear(base + "attention.self.query", w.hidden, w.hidden);
        layer.key = w.linear(base + "attention.self.key", w.hidden, w.hidden);
        layer.value = w.linear(base + "attention.self.value", w.hidden, w.hidden);
        layer.attention_output = w.linear(base + "attention.output.dense", w.hidden, w.hidden);
        layer.attention_norm = w.norm(base + "attention.output.LayerNorm");
        // Sizes are passed as out, then in. With hidden 384 and intermediate 1536 this weight is
        // [1536, 384], and the output weight below is [384, 1536].
        layer.intermediate = w.linear(base + "intermediate.dense", w.intermediate, w.hidden);
        layer.output = w.linear(base + "output.dense", w.hidden, w.intermediate);
        layer.output_norm = w.norm(base + "output.LayerNorm");
        w.layers.push_back(std::move(layer));
    }
}

// Defaulted here because the unique_ptr needs the complete Weights type to delete it.
BertEncoder::~BertEncoder() = default;
BertEncoder::BertEncoder(BertEncoder&&) noexcept = default;

std::size_t BertEncoder::hidden_size() const { return weights_->hidden; }

}  // namespace pagora::index::builtin

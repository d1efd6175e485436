/*
 * Loads an embedding model on first use and turns texts into unit-length vectors. Both embed() and
 * tokenize() get the model from instance(), which builds it under init_mutex_ and publishes it
 * through the atomic slot_. For embed(), each batch is tokenized under the tokenizer's mutex,
 * flattened into batch × sequence arrays, run through the encoder outside that lock, then averaged
 * and normalised. The two locks treat poisoning differently: a poisoned load refuses further
 * loading, while a poisoned tokenizer is used again after a warning.
 */
#include "index/builtin/builtin_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <sched.h>

#include "base/app_error.h"
#include "base/builtin_model_dir.h"
#include "base/logging.h"
#include "index/builtin/bert_config.h"
#include "index/builtin/bert_encoder.h"
#include "index/builtin/builtin_embedder.h"
#include "index/builtin/safetensors.h"
#include "index/builtin/wordpiece.h"

using pagora::base::builtin_model_dir;

namespace pagora::index::builtin {

// Once published, only the tokenizer and its flag change, which is why they are mutable behind a
// mutex while the encoder is shared without one. instance() fills the members by position, so
// their order matters.
struct LoadedEmbedder {
    BertEncoder model;
    const char* device = "Cpu";
    int threads = 1;
    mutable std::mutex tokenizer_mutex;
    mutable bool tokenizer_poisoned = false;  // guarded by tokenizer_mutex
    mutable BertTokenizer tokenizer;          // guarded by tokenizer_mutex
};

namespace {

std::shared_ptr<spdlog::logger> logger() { return logging::target(log_target); }

/// The whole file, or the system's error text.
std::optional<std::string> read_text(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Copied at once, before the calls that build the message can change errno.
        int code = errno;
        error = fmt::format("{} (os error {})", std::strerror(code), code);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        int code = errno;
        error = fmt::format("{} (os error {})", std::strerror(code), code);
        return std::nullopt;
    }
    return text.str();
}

[[noreturn]] void fail(const std::string& message) { throw AppError::invalid(message); }

/// Holds a lock and marks it poisoned when an exception other than an AppError leaves its scope.
class PoisonOnEscape {
public:
    // Remembers how many exceptions were already in flight, so the destructor reacts only to one
    // raised inside this scope: entered at 0 and left at 1 poisons, entered and left at 1 does
    // not. Declare it after the lock_guard, so that it is destroyed first and writes the flag
    // while the mutex is still held.
    explicit PoisonOnEscape(bool& poisoned) : poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnEscape() {
        if (std::uncaught_exceptions() > exceptions_ && !expected_) poisoned_ = true;
    }
    /// The failure on its way out is one of the listed messages, not an abnormal end.
    void expected() { expected_ = true; }

private:
    bool& poisoned_;
    int exceptions_;
    bool expected_ = false;
};

}  // namespace

int embed_threads_from_environment() {
    if (const char* text = std::getenv("PAGORA_EMBED_THREADS"); text && *text) {
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        // The whole text must be a number from 1 to 1024. "8" gives 8, while "8x", "0" and "2000"
        // fall through to the core count.
        if (end && *end == '\0' && value > 0 && value <= 1024) return static_cast<int>(value);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

BuiltinEmbeddings::BuiltinEmbeddings(std::function<std::optional<std::filesystem::path>()> folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)) {}

BuiltinEmbeddings::~BuiltinEmbeddings() = default;

const LoadedEmbedder& BuiltinEmbeddings::instance() {
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished model, and takes no lock.
    if (const LoadedEmbedder* loaded = slot_.load(std::memory_order_acquire)) return *loaded;
    std::lock_guard lock(init_mutex_);
    if (init_poisoned_) fail("Embedder init lock poisoned");
    // Another thread may have finished loading while this one waited for the lock.
    if (const LoadedEmbedder* loaded = slot_.load(std::memory_order_acquire)) return *loaded;
    {
        PoisonOnEscape guard(init_poisoned_);
        try {
            if (options_.while_loading) options_.while_loading();
            std::optional<std::filesystem::path> folder = folder_();
            if (!folder) fail("Built-in model directory not configured");
            std::filesystem::path config_path = *folder / "config.json";
            std::filesystem::path tokenizer_path = *folder / "tokenizer.json";
            std::filesystem::path weights_path = *folder / "model.safetensors";
            std::error_code status_error;
            // The error_code form does not throw for a missing file; a filesystem_error here would
            // not be an AppError and would poison the lock.
            std::filesystem::file_status status = std::filesystem::status(weights_path, status_error);
            if (status_error || !std::filesystem::exists(status)) {
                fail(fmt::format("Built-in embedding model not found at {}", weights_path.string()));
            }
            logger()->info("Built-in embedder using device: {}", "Cpu");

            std::string error;
            std::optional<std::string> config_text = read_text(config_path, error);
            if (!config_text) fail("Failed to read model config: " + error);
            BertConfig config;
            try {
                config = parse_bert_config(*config_text);
            } catch (const ConfigError& parse_error) {
                fail(std::string("Failed to parse model config: ") + parse_error.what());
            }
            std::shared_ptr<SafetensorsFile> weights;
            try {
                weights = SafetensorsFile::open(weights_path);
            } catch (const SafetensorsError& load_error) {
                fail(std::string("Failed to load model weights: ") + load_error.what());
            }
            // Optional, because the encoder has no default constructor and must outlive the try
            // block.
            std::optional<BertEncoder> model;
            try {
                model.emplace(config, std::move(weights));
            } catch (const ModelBuildError& build_error) {
                fail(std::string("Failed to build BERT model: ") + build_error.what());
            }
            std::optional<std::string> tokenizer_text = read_text(tokenizer_path, error);
            if (!tokenizer_text) fail("Failed to load tokenizer: " + error);
            std::optional<BertTokenizer> tokenizer;
            try {
                tokenizer.emplace(BertTokenizer::from_json(*tokenizer_text));
            } catch (const TokenizerError& tokenizer_error) {
                fail(std::string("Failed to load tokenizer: ") + tokenizer_error.what());
            }
            auto loaded = std::unique_ptr<LoadedEmbedder>(new LoadedEmbedder{std::move(*model), "Cpu", 1, {}, false,
                                                                              std::move(*tokenizer)});
            loaded->threads = options_.threads > 0 ? options_.threads : embed_threads_from_environment();
            // Ownership is settled before the pointer is published, and owned_ is not replaced
            // afterwards, so references handed out stay valid as long as this object.
            owned_ = std::move(loaded);
            slot_.store(owned_.get(), std::memory_order_release);
        } catch (const AppError&) {
            // A listed failure leaves the flag clear and the slot empty, so the next call tries
            // the load again, for example once the folder is configured.
            guard.expected();
            throw;
        }
    }
    return *owned_;
}

std::vector<std::vector<float>> BuiltinEmbeddings::embed_batch(const LoadedEmbedder& model,
                                                               const std::vector<std::string>& texts) {
    std::vector<Encoding> encodings;
    {
        // Held for tokenizing only; the slower encoder pass does not keep other threads from the
        // tokenizer.
        std::lock_guard lock(model.tokenizer_mutex);
        if (model.tokenizer_poisoned) logger()->warn("Tokenizer lock was poisoned, recovering");
        PoisonOnEscape guard(model.tokenizer_poisoned);
        // Set again for each batch, because tokenize() turns padding off on the same tokenizer.
        // Padding gives the encodings the common length that the stacking below requires.
        model.tokenizer.set_padding(PaddingParams{"[PAD]", 0, 0});
        model.tokenizer.set_truncation(TruncationParams{max_tokens});
        if (options_.while_tokenizing) options_.while_tokenizing();
        try {
            encodings = model.tokenizer.encode_batch(texts, true);
        } catch (const TokenizerError& error) {
            guard.expected();
            fail(std::string("Tokenization failed: ") + error.what());
        }
    }
    const std::size_t batch = encodings.size();
    const std::size_t sequence = batch ? encodings.front().ids.size() : 0;
    std::vector<std::int32_t> ids(batch * sequence);
    // All zero, since each text is a single segment.
    std::vector<std::int32_t> type_ids(batch * sequence, 0);
    std::vector<float> mask(batch * sequence);
    for (std::size_t b = 0; b < batch; ++b) {
        const Encoding& encoding = encodings[b];
        if (encoding.ids.size() != sequence || encoding.attention_mask.size() != sequence) {
            fail(fmt::format("Token stacking failed: encoding {} holds {} tokens, the first holds {}", b,
                             encoding.ids.size(), sequence));
        }
        // Row b starts at b × sequence: with 8 tokens per row, token 3 of row 2 lands at 2 × 8 + 3
        // = 19.
        std::copy(encoding.ids.begin(), encoding.ids.end(), ids.begin() + static_cast<std::ptrdiff_t>(b * sequence));
        for (std::size_t t = 0; t < sequence; ++t) mask[b * sequence + t] = encoding.attention_mask[t];
    }

    std::vector<float> states;
    try {
        states = model.model.forward(ids.data(), type_ids.data(), mask.data(), batch, sequence, model.threads);
    } catch (const ForwardError& error) {
        fail(std::string("Model forward pass failed: ") + error.what());
    }

    // Mean of the real tokens' states, scaled to unit length.
    const std::size_t hidden = model.model.hidden_size();
    std::vector<std::vector<float>> vectors;
    vectors.reserve(batch);
    for (std::size_t b = 0; b < batch; ++b) {
        // Padding has mask 0 and adds nothing to the sum or the count. Two real tokens with states
        // (3, 0) and (3, 8) average to (3, 4), whose length is 5, giving (0.6, 0.8).
        float real_tokens = 0;
        for (std::size_t t = 0; t < sequence; ++t) real_tokens += mask[b * sequence + t];
        std::vector<float> sum(hidden, 0.0f);
        for (std::size_t t = 0; t < sequence; ++t) {
            float weight = mask[b * sequence + t];
            const float* state = states.data() + (b * sequence + t) * hidden;
            for (std::size_t h = 0; h < hidden; ++h) sum[h] += state[h] * weight;
        }
        float squares = 0;
        for (float& value : sum) {
            value /= real_tokens;
            squares += value * value;
        }
        float length = std::sqrt(squares);
        for (float& value : sum) value /= length;
        vectors.push_back(std::move(sum));
    }
    return vectors;
}

std::vector<std::vector<float>> BuiltinEmbeddings::embed(std::vector<std::string> texts) {
    // Returns before instance(), so an empty request neither loads the model nor fails for want of
    // one.
    if (texts.empty()) return {};
    const LoadedEmbedder& model = instance();
    std::vector<std::vector<float>> result;
    result.reserve(texts.size());
    // 70 texts run as batches of 32, 32 and 6. Batches keep input order, and a failure in one
    // discards the whole call's results.
    for (std::size_t first = 0; first < texts.size(); first += batch_size) {
        std::size_t count = std::min(batch_size, texts.size() - first);
        std::vector<std::string> batch(texts.begin() + static_cast<std::ptrdiff_t>(first),
                                       texts.begin() + static_cast<std::ptrdiff_t>(first + count));
        if (options_.on_batch) options_.on_batch(count);
        std::vector<std::vector<float>> vectors = embed_batch(model, batch);
        for (auto& vector : vectors) result.push_back(std::move(vector));
    }
    return result;
}

// Unlike embed(), this loads the model even for an empty list, and it holds the tokenizer's lock
// until it returns.
std::vector<std::vector<std::int32_t>> BuiltinEmbeddings::tokenize(const std::vector<std::string>& texts) {
    const LoadedEmbedder& model = instance();
    std::lock_guard lock(model.tokenizer_mutex);
    if (model.tokenizer_poisoned) logger()->warn("Tokenizer lock was poisoned, recovering");
    PoisonOnEscape guard(model.tokenizer_poisoned);
    // Clears the padding a previous embed_batch() may have left, so each list ends at its text's
    // own last token.
    model.tokenizer.set_padding(std::nullopt);
    model.tokenizer.set_truncation(TruncationParams{max_tokens});
    std::vector<Encoding> encodings;
    try {
        encodings = model.tokenizer.encode_batch(texts, true);
    } catch (const TokenizerError& error) {
        guard.expected();
        fail(std::string("Tokenization failed: ") + error.what());
    }
    std::vector<std::vector<std::int32_t>> ids;
    for (Encoding& encoding : encodings) ids.push_back(std::move(encoding.ids));
    return ids;
}

BuiltinEmbeddings& process_embeddings() {
    // Never destroyed: blocking tasks may still embed while the process exits.
    static auto* embeddings = new BuiltinEmbeddings([] { return builtin_model_dir(); });
    return *embeddings;
}

std::vector<std::vector<float>> embed_with_builtin_model(std::vector<std::string> texts) {
    return process_embeddings().embed(std::move(texts));
}

}  // namespace pagora::index::builtin

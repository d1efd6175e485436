/// The loaded built-in model and the once-set slot that holds it, with its locks and failures.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pagora::index::builtin {

/// The log target of the built-in model.
inline constexpr const char* log_target = "app_lib::engine::builtin_embeddings";
/// Texts per pass of the encoder.
inline constexpr std::size_t batch_size = 32;
/// Tokens per text, special tokens included.
inline constexpr std::size_t max_tokens = 512;

struct LoadedEmbedder;

/// Encoder threads from PAGORA_EMBED_THREADS (a positive number), else every core this process may use.
int embed_threads_from_environment();

/// Loads the model from a folder on first use and embeds texts with it. The process has one
/// (`process_embeddings`); tests make their own over other folders.
class BuiltinEmbeddings {
public:
    struct Options {
        /// Encoder threads; 0 takes embed_threads_from_environment() when the model loads.
        int threads = 0;
        /// Called with each batch's size before it is encoded.
        std::function<void(std::size_t)> on_batch;
        /// Called while loading holds the initialisation lock, and while a batch holds the
        /// tokenizer's lock; an exception other than an AppError escaping either leaves that lock
        /// marked as poisoned, as a thread that ended abnormally there would.
        std::function<void()> while_loading;
        std::function<void()> while_tokenizing;
    };

    /// `folder` answers the model folder, or nullopt while it is not configured.
    explicit BuiltinEmbeddings(std::function<std::optional<std::filesystem::path>()> folder, Options options);
    explicit BuiltinEmbeddings(std::function<std::optional<std::filesystem::path>()> folder)
        : BuiltinEmbeddings(std::move(folder), Options{}) {}
    ~BuiltinEmbeddings();
    BuiltinEmbeddings(const BuiltinEmbeddings&) = delete;
    BuiltinEmbeddings& operator=(const BuiltinEmbeddings&) = delete;

    /// One unit-length vector per text, in input order, 32 texts per batch. Throws AppError (invalid).
    std::vector<std::vector<float>> embed(std::vector<std::string> texts);
    /// Each text's token ids with the special tokens, cut at 512 tokens, unpadded. Loads the model.
    std::vector<std::vector<std::int32_t>> tokenize(const std::vector<std::string>& texts);

private:
    const LoadedEmbedder& instance();
    std::vector<std::vector<float>> embed_batch(const LoadedEmbedder& model, const std::vector<std::string>& texts);

    std::function<std::optional<std::filesystem::path>()> folder_;
    Options options_;
    std::atomic<const LoadedEmbedder*> slot_{nullptr};
    std::unique_ptr<LoadedEmbedder> owned_;
    std::mutex init_mutex_;
    bool init_poisoned_ = false;
};

/// The process's model, over the folder that start-up fixed.
BuiltinEmbeddings& process_embeddings();

}  // namespace pagora::index::builtin

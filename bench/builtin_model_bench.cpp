// Times the built-in model on a file of texts (a JSON list): sentences per second at a thread count.
// Usage: pagora_builtin_model_bench MODEL_DIR TEXTS.json THREADS [ROUNDS]
// Prints one JSON line: {"threads": …, "texts": …, "seconds": …, "sentences_per_second": …}.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/builtin/builtin_embedder.h"

#include "builtin_model_bench.h"

int main(int argc, char** argv) {
    using namespace pagora::index::builtin;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MODEL_DIR TEXTS.json THREADS [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::vector<std::string> texts = builtin_model_bench::read_texts(argv[2]);
    BuiltinEmbeddings::Options options;
    options.threads = std::atoi(argv[3]);
    int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
    BuiltinEmbeddings model([folder] { return std::optional<std::filesystem::path>(folder); }, options);
    // Loading and a first batch are not timed.
    model.embed(std::vector<std::string>(texts.begin(), texts.begin() + std::min<std::size_t>(32, texts.size())));
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<float>> vectors = model.embed(texts);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (vectors.size() != texts.size()) return 1;
        best = std::min(best, seconds);
    }
    std::printf("{\"threads\": %d, \"texts\": %zu, \"seconds\": %.4f, \"sentences_per_second\": %.2f}\n",
                options.threads, texts.size(), best, static_cast<double>(texts.size()) / best);
    return 0;
}

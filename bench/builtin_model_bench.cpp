// Times the built-in model on a file of texts (a JSON list): sentences per second at a thread count.
// Usage: pagora_builtin_model_bench MODEL_DIR TEXTS.json THREADS [ROUNDS]
// Prints one JSON line: {"threads": …, "texts": …, "seconds": […], "sentences_per_second": …}, the seconds of
// each round and the rate of their median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "index/builtin/builtin_embedder.h"
#include "json/document.h"

namespace {

/// The texts of a file holding a JSON list of strings.
std::vector<std::string> read_texts(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const pagora::json::Document list = pagora::json::parse_strict(text.str());
    if (!list.root.is_array()) throw std::runtime_error("the texts are not a JSON list");
    std::vector<std::string> texts;
    for (const pagora::json::Node& item : list.root.items) {
        if (!item.is_string()) throw std::runtime_error("a text is not a JSON string");
        texts.push_back(item.text);
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pagora::index::builtin;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MODEL_DIR TEXTS.json THREADS [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::vector<std::string> texts = read_texts(argv[2]);
    BuiltinEmbeddings::Options options;
    options.threads = std::atoi(argv[3]);
    int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
    BuiltinEmbeddings model([folder] { return std::optional<std::filesystem::path>(folder); }, options);
    // Loading and a first batch are not timed.
    model.embed(std::vector<std::string>(texts.begin(), texts.begin() + std::min<std::size_t>(32, texts.size())));
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<float>> vectors = model.embed(texts);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (vectors.size() != texts.size()) return 1;
        times.push_back(seconds);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted.empty() ? 0.0
                    : sorted.size() % 2 ? sorted[sorted.size() / 2]
                                        : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::string listed;
    for (double seconds : times) listed += (listed.empty() ? "" : ", ") + std::to_string(seconds);
    std::printf("{\"threads\": %d, \"texts\": %zu, \"seconds\": [%s], \"sentences_per_second\": %.2f}\n",
                options.threads, texts.size(), listed.c_str(), median > 0 ? static_cast<double>(texts.size()) / median : 0.0);
    return 0;
}

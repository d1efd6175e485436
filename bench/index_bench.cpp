// The index on a generated 150,000-word project: `index_project` against a stub embedding server that
// answers fixed vectors at once, so that nearly all of its time is the work outside `embed_texts`; the
// same chunks' embedding round trips through that stub and through the built-in model (the reference) are
// timed apart in the same run, and a second, all-unchanged run follows. Each round does all of it in turn,
// on a project of its own.
//
// usage: cmake --build build --target pagora_index_bench && build/pagora_index_bench [words] [model folder] [rounds]
// Prints the chunk count and, median (min-max) over the rounds (3 by default), the run times, the time
// outside embedding, the built-in model's time for the same chunks (when its files are there) and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "app/setup_hook.h"
#include "base/app_error.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "index/embedding_client.h"
#include "index/index_text.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#include "index_bench.h"

using pagora::base::set_builtin_model_dir;
using pagora::db::new_uuid;
using pagora::db::project_dir;
using pagora::settings::EmbeddingProvider;
using pagora::settings::Settings;
using pagora::settings::save_settings;
using pagora::settings::settings_default;

namespace {

using namespace pagora;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using bench::median;

/// "median (min-max)" of the seconds.
std::string span(const std::vector<double>& values) { return bench::span(values, 3); }

}  // namespace

int main(int argc, char** argv) {
    const std::size_t total_words = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 150000;
    const std::filesystem::path model_dir = argc > 2 ? argv[2] : "resources/models/all-minilm-l6-v2";
    const std::size_t rounds = std::max<std::size_t>(1, argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 3);
    const std::size_t scenes_per_chapter = 5, words_per_scene = 1000;
    const std::size_t scene_count = std::max<std::size_t>(1, total_words / words_per_scene);

    std::filesystem::path data = std::filesystem::temp_directory_path() / ("pagora-index-bench-" + new_uuid());
    setenv("PAGORA_DATA_DIR", data.c_str(), 1);
    set_builtin_model_dir(std::filesystem::absolute(model_dir));

    // The stub embedder: fixed 384-float vectors, one per input, answered at once.
    index_bench::StubEmbedder stub;
    const int port = stub.port();

    Settings settings = settings_default();
    settings.embedding_provider = EmbeddingProvider::ollama;
    settings.ollama_base_url = "http://127.0.0.1:" + std::to_string(port);
    settings.embedding_model = "stub";
    save_settings(settings);
    index::EmbeddingClient stub_client = index::embedding_client_from_settings(settings);
    index::EmbeddingClient builtin = index::BuiltInEmbedder{};

    std::vector<std::vector<std::string>> chunk_lists;
    std::size_t chunk_count = 0;
    index_bench::IndexRuns runs;
    std::vector<double> first_runs, unchanged_runs, stub_times, outside_times, builtin_times, shares;
    std::string builtin_missing;
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::string project_id = new_uuid();
        const std::filesystem::path root = project_dir(project_id);
        std::filesystem::create_directories(root / "manuscripts");
        const std::vector<std::string> scene_texts =
            index_bench::write_project(root, scene_count, scenes_per_chapter, words_per_scene);
        if (round == 0) {
            // The chunks each scene gives, as the indexer makes them.
            for (const std::string& html : scene_texts) {
                std::vector<std::string> texts;
                for (auto& chunk :
                     index::chunk_text(index::html_to_index_text(html), settings.chunk_size, settings.chunk_overlap)) {
                    texts.push_back(std::move(chunk.content));
                }
                chunk_count += texts.size();
                chunk_lists.push_back(std::move(texts));
            }
        }

        runs = index_bench::index_twice(project_id);
        first_runs.push_back(runs.first_run);
        unchanged_runs.push_back(runs.unchanged_run);

        // The same calls of embed_texts through the stub, so that the run's time outside embedding is known.
        auto started = Clock::now();
        for (const auto& texts : chunk_lists) index::embed_texts(stub_client, texts, "stub");
        stub_times.push_back(seconds_since(started));
        const double outside = std::max(0.0, runs.first_run - stub_times.back());
        outside_times.push_back(outside);

        if (builtin_missing.empty()) {
            try {
                started = Clock::now();
                for (const auto& texts : chunk_lists) index::embed_texts(builtin, texts, "");
                builtin_times.push_back(seconds_since(started));
                shares.push_back(100.0 * outside / builtin_times.back());
            } catch (const AppError& error) {
                builtin_missing = error.message();
            }
        }
    }

    std::printf("scenes %zu, words %zu, chunks %zu; %zu rounds in turn, median (min-max)\n", scene_count,
                scene_count * words_per_scene, chunk_count, rounds);
    std::printf("first run: %s s (indexed %s, failed %s); all-unchanged run: %s s (unchanged %s)\n",
                span(first_runs).c_str(), runs.indexed.c_str(), runs.failed.c_str(), span(unchanged_runs).c_str(),
                runs.unchanged.c_str());
    std::printf("embed_texts through the stub: %s s; outside embedding: %s s (%.2f ms per scene)\n",
                span(stub_times).c_str(), span(outside_times).c_str(),
                median(outside_times) * 1000.0 / static_cast<double>(scene_count));
    if (builtin_times.empty()) {
        std::printf("built-in model not measured: %s\n", builtin_missing.c_str());
    } else {
        std::printf("built-in model for the same chunks: %s s; outside embedding is %.1f %% (%.1f-%.1f) of it "
                    "(aim: under 10 %%)\n",
                    span(builtin_times).c_str(), median(shares), *std::min_element(shares.begin(), shares.end()),
                    *std::max_element(shares.begin(), shares.end()));
    }

    stub.stop();
    std::filesystem::remove_all(data);
    return 0;
}

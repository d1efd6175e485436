// One chat turn's own work on a 150,000-word project: a loopback Ollama server answers the router, the
// embeddings and the answer at once, and the bench measures the time from the call to the arrival of the
// generation request, and where the time goes by the turn's trace steps. The turn routes, retrieves over
// an index of every scene, plans the summary of a 40-message conversation (whose summary is current, so
// no summariser call) and resolves a mention.
//
// Turns alternate: a first turn follows a change to the project (a character's description and one
// chunk of the index), so nothing of the turn before can be reused; a follow-up comes with nothing
// changed but the conversation's own messages.
//
// usage: cmake --build build --target pagora_chat_turn_bench && build/pagora_chat_turn_bench [turns]
// Prints the median, fastest and slowest time to the first generation request of both kinds side by
// side, per trace step the median time since the step before it, and each phase's share of the turn.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_figures.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#include "chat_turn_bench.h"

using pagora::db::init_or_migrate_database;
using pagora::db::new_uuid;
using pagora::db::open_project_database;
using pagora::settings::EmbeddingProvider;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::save_settings;
using pagora::settings::settings_default;

namespace {

using namespace pagora;
using turn_bench::Clock;

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

/// The phase a trace step belongs to.
std::string phase_of(const std::string& label) {
    auto starts = [&](const char* prefix) { return label.rfind(prefix, 0) == 0; };
    if (starts("router") || label == "fallback_enrichment") return "routing";
    if (starts("project_context") || starts("story_bible")) return "project context";
    if (label == "structural_refs_resolved" || label == "implicit_editor_scope") return "scope";
    if (starts("retriev") || starts("vector_db") || starts("semantic_retrieval") || starts("metadata_")) {
        return "retrieval";
    }
    if (starts("summarisation")) return "summarisation";
    // Planning a summary that is not due records nothing; its time falls to the mentions' first step.
    if (starts("mentions") || label == "editor_location") return "summary planning, mentions";
    // The answer's own steps come after the generation request.
    if (starts("agent") || starts("tool") || starts("proposals")) return "";
    return "prompt";
}

using bench::median;

double fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double slowest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
    int turns = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string scratch = (std::filesystem::temp_directory_path() / "pagora-turn-bench-XXXXXX").string();
    std::filesystem::path data_dir = ::mkdtemp(scratch.data());
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);

    turn_bench::LoopbackOllama server;
    const int port = server.port();

    std::string project_id = new_uuid();
    std::filesystem::path working_dir = data_dir / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    init_or_migrate_database(working_dir / "database.sqlite");
    turn_bench::fill_project(project_id, working_dir);
    turn_bench::fill_index(project_id, working_dir);
    std::string group_id = new_uuid();
    {
        SQLite::Database db = open_project_database(project_id);
        db.exec("INSERT INTO chat_groups (id, name) VALUES ('" + group_id + "', 'Bench')");
    }
    turn_bench::fill_conversation(project_id, group_id);
    Settings settings = settings_default();
    settings.provider_type = ProviderType::ollama;
    settings.ollama_base_url = "http://127.0.0.1:" + std::to_string(port);
    settings.generation_model = "m";
    settings.router_model = "r";
    settings.summarise_model = "s";
    settings.embedding_provider = EmbeddingProvider::ollama;
    settings.embedding_model = "e";
    settings.show_trace = true;
    save_settings(settings);

    turn_bench::ChatTurns chat_turns;

    // Index 0: first turns, after a change; 1: follow-ups, nothing changed.
    std::vector<double> first_request[2];
    std::map<std::string, std::vector<double>> step_times[2];
    std::vector<std::string> step_order;
    std::map<std::string, std::vector<double>> phase_times[2];
    std::vector<std::string> phase_order;
    std::set<std::string> reported_errors;
    for (int turn = 0; turn < 2 * turns; ++turn) {
        const int kind = turn % 2;
        if (kind == 0) turn_bench::change_project(project_id, working_dir, turn);
        const turn_bench::TurnRun run = chat_turns.run(project_id, group_id);
        first_request[kind].push_back(ms(server.arrived() - run.started));
        double previous = 0;
        std::map<std::string, double> phases;
        for (const turn_bench::TraceStep& step : run.steps) {
            const std::string& label = step.label;
            const double at = step.elapsed_ms;
            if (!step_times[0].contains(label) && !step_times[1].contains(label)) step_order.push_back(label);
            step_times[kind][label].push_back(at - previous);
            if (label.ends_with("_error") && reported_errors.insert(label).second) {
                std::fprintf(stderr, "%s: %s\n", label.c_str(), step.error_data.c_str());
            }
            std::string phase = phase_of(label);
            if (phase.empty()) continue;
            if (!phase_times[0].contains(phase) && !phase_times[1].contains(phase) && !phases.contains(phase)) {
                phase_order.push_back(phase);
            }
            phases[phase] += at - previous;
            previous = at;
        }
        for (const auto& [phase, time] : phases) phase_times[kind][phase].push_back(time);
    }
    std::printf("turns: %d of each kind, project: 2 books, 60 chapters, 600 scenes, 150000 words\n", turns);
    std::printf("first generation request after the call, ms: %-10s %8s %8s %8s\n", "", "median", "fastest", "slowest");
    const char* kinds[] = {"first turn (after a change)", "follow-up (nothing changed)"};
    for (int kind = 0; kind < 2; ++kind) {
        std::printf("  %-40s %8.1f %8.1f %8.1f\n", kinds[kind], median(first_request[kind]), fastest(first_request[kind]),
                    slowest(first_request[kind]));
    }
    const double first = median(first_request[0]), follow_up = median(first_request[1]);
    std::printf("follow-up / first turn, medians: %.2f (aim: a follow-up under 50 ms)\n", first > 0 ? follow_up / first : 0);
    std::printf("%-24s %12s %12s\n", "trace step, median ms", "first turn", "follow-up");
    for (const std::string& label : step_order) {
        std::printf("%-24s %12.1f %12.1f\n", label.c_str(), median(step_times[0][label]), median(step_times[1][label]));
    }
    std::printf("%-24s %12s %12s\n", "phase, median ms (share)", "first turn", "follow-up");
    for (const std::string& phase : phase_order) {
        double a = median(phase_times[0][phase]), b = median(phase_times[1][phase]);
        std::printf("%-24s %6.1f (%2.0f%%) %6.1f (%2.0f%%)\n", phase.c_str(), a, first > 0 ? 100 * a / first : 0, b,
                    follow_up > 0 ? 100 * b / follow_up : 0);
    }

    server.stop();
    std::filesystem::remove_all(data_dir);
    return 0;
}

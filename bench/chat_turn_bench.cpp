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
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <unistd.h>

#include <SQLiteCpp/Transaction.h>

#include "app/managed_states.h"
#include "chat_turn/chat_turn_commands.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "chat/summaries.h"
#include "index/vector_store.h"
#include "ipc/command.h"
#include "ipc/dispatcher.h"
#include "json/document.h"
#include "json/record.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

using pagora::app::register_managed_states;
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
using Clock = std::chrono::steady_clock;

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

constexpr int embedding_size = 384;

/// A fixed vector per text: its bytes spread over the dimensions.
std::vector<float> vector_of(const std::string& text) {
    std::vector<float> vector(embedding_size, 0.01f);
    for (std::size_t index = 0; index < text.size(); ++index) {
        vector[(index * 31 + static_cast<unsigned char>(text[index])) % embedding_size] += 1.0f;
    }
    return vector;
}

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double slowest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

/// What a first turn follows: a changed character and a changed chunk of the index.
void change_project(const std::string& project_id, const std::filesystem::path& working_dir, int turn) {
    SQLite::Database db = open_project_database(project_id);
    db.exec("UPDATE characters SET description = 'A sailor, changed before turn " + std::to_string(turn) +
            ".' WHERE name = 'Person 3'");
    SQLite::Database vectors(working_dir / "vectors" / "embeddings.sqlite", SQLite::OPEN_READWRITE);
    vectors.exec("UPDATE chunks SET content = content || ' ' WHERE rowid = 1");
}

/// Two books of 30 chapters of 10 scenes of 250 words, a cast, memories and notes.
void fill_project(const std::string& project_id, const std::filesystem::path& working_dir) {
    SQLite::Database db = open_project_database(project_id);
    SQLite::Transaction transaction(db);
    std::string words;
    for (int index = 0; index < 250; ++index) words += index % 12 == 11 ? "tide. " : "harbour ";
    std::filesystem::create_directories(working_dir / "manuscripts");
    for (int book = 0; book < 2; ++book) {
        std::string book_id = new_uuid();
        db.exec("INSERT INTO books (id, name, sort_order, concept) VALUES ('" + book_id + "', 'Book " +
                std::to_string(book + 1) + "', " + std::to_string(book) + ", 'A harbour town and its tides.')");
        for (int chapter = 0; chapter < 30; ++chapter) {
            std::string chapter_id = new_uuid();
            db.exec("INSERT INTO chapters (id, book_id, name, sort_order, summary) VALUES ('" + chapter_id + "', '" +
                    book_id + "', 'Chapter name " + std::to_string(chapter) + "', " + std::to_string(chapter) +
                    ", 'The tide turns. Mira waits at the quay for news.')");
            for (int scene = 0; scene < 10; ++scene) {
                std::string scene_id = new_uuid();
                std::string path = "manuscripts/" + scene_id + ".md";
                std::ofstream(working_dir / path) << "<p>" << words << "</p>";
                db.exec("INSERT INTO scenes (id, chapter_id, sort_order, synopsis, word_count, manuscript_path) VALUES ('" +
                        scene_id + "', '" + chapter_id + "', " + std::to_string(scene) +
                        ", 'Mira meets the harbour master.', 250, '" + path + "')");
            }
        }
    }
    for (int index = 0; index < 40; ++index) {
        db.exec("INSERT INTO characters (id, name, description) VALUES ('" + new_uuid() + "', 'Person " +
                std::to_string(index) + "', 'A sailor of the harbour town who knows the tides.')");
    }
    for (int index = 0; index < 20; ++index) {
        db.exec("INSERT INTO project_memories (id, category, content) VALUES ('" + new_uuid() + "', '" +
                (index % 2 ? "decision" : "note") + "', 'Memory number " + std::to_string(index) + "')");
    }
    transaction.commit();
}

/// One chunk per scene, embedded as the bench server embeds.
void fill_index(const std::string& project_id, const std::filesystem::path& working_dir) {
    SQLite::Database db = open_project_database(project_id);
    index::VectorStore store = index::open_vector_store(working_dir / "vectors");
    SQLite::Transaction transaction(store.connection());
    SQLite::Statement scenes(db,
                             "SELECT s.id, s.sort_order, c.id, c.name, c.sort_order, b.sort_order FROM scenes s "
                             "JOIN chapters c ON c.id = s.chapter_id JOIN books b ON b.id = c.book_id");
    while (scenes.executeStep()) {
        std::string text = "Mira waits at the quay; the tide turns in scene " + scenes.getColumn(0).getString();
        nlohmann::json metadata = {{"scene_id", scenes.getColumn(0).getString()},
                                   {"scene_sort_order", scenes.getColumn(1).getInt()},
                                   {"chapter_id", scenes.getColumn(2).getString()},
                                   {"chapter_name", scenes.getColumn(3).getString()},
                                   {"chapter_index", scenes.getColumn(4).getInt() + 1},
                                   {"book_index", scenes.getColumn(5).getInt() + 1}};
        db::Statement insert(store.connection(),
                             "INSERT INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, "
                             "embedding, dimensions) VALUES (?1, 'book', ?2, 0, ?3, ?4, ?5, ?6)");
        insert.bind(1, new_uuid());
        insert.bind(2, "manuscripts/" + scenes.getColumn(0).getString() + ".md");
        insert.bind(3, text);
        insert.bind(4, metadata.dump());
        insert.bind_blob(5, index::encode_embedding(vector_of(text)));
        insert.bind(6, static_cast<std::int64_t>(embedding_size));
        insert.execute();
    }
    transaction.commit();
}

/// 40 stored messages whose older part the current summary already holds.
void fill_conversation(const std::string& project_id, const std::string& group_id) {
    SQLite::Database db = open_project_database(project_id);
    std::string through;
    for (int index = 0; index < 40; ++index) {
        std::string id = new_uuid();
        SQLite::Statement insert(db,
                                 "INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES "
                                 "(?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, id);
        insert.bind(2, group_id);
        insert.bind(3, index % 2 ? "assistant" : "user");
        insert.bind(4, "Message " + std::to_string(index) + " about the tide and the harbour master.");
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2026-01-01T00:00:%02d.000Z", index);
        insert.bind(5, stamp);
        insert.exec();
        if (index == 40 - 16 - 1) through = id;
    }
    chat::save_chat_summary(db, new_uuid(), group_id, "The author discussed the tides.");
    chat::save_summarised_through(db, group_id, through);
}

}  // namespace

int main(int argc, char** argv) {
    int turns = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string scratch = (std::filesystem::temp_directory_path() / "pagora-turn-bench-XXXXXX").string();
    std::filesystem::path data_dir = ::mkdtemp(scratch.data());
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);

    std::mutex mutex;
    Clock::time_point arrived;
    httplib::Server server;
    server.Post("/api/chat", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.body.find("You are summarising a conversation") != std::string::npos) {
            response.set_content(R"({"message":{"role":"assistant","content":"The author discussed the tides."},"done":true})",
                                 "application/json");
            return;
        }
        if (request.body.find("classify_intent") != std::string::npos) {
            response.set_content(
                R"({"message":{"role":"assistant","content":"","tool_calls":[{"function":{"name":"classify_intent",)"
                R"("arguments":{"task_type":"question","tone":"conversational","retrieval_mode":"semantic",)"
                R"("search_queries":["tide","harbour master"],"structural_refs":[],"write_action":false,)"
                R"("title":"The Tide"}}}]},"done":true})",
                "application/json");
            return;
        }
        {
            std::lock_guard lock(mutex);
            arrived = Clock::now();
        }
        response.set_content("{\"message\":{\"role\":\"assistant\",\"content\":\"Fine.\"},\"done\":true}\n",
                             "application/x-ndjson");
    });
    server.Post("/api/embed", [&](const httplib::Request& request, httplib::Response& response) {
        nlohmann::json vectors = nlohmann::json::array();
        const nlohmann::json body = nlohmann::json::parse(request.body);
        for (const nlohmann::json& input : body["input"]) {
            vectors.push_back(vector_of(input.get<std::string>()));
        }
        response.set_content(nlohmann::json{{"embeddings", vectors}}.dump(), "application/json");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    std::string project_id = new_uuid();
    std::filesystem::path working_dir = data_dir / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    init_or_migrate_database(working_dir / "database.sqlite");
    fill_project(project_id, working_dir);
    fill_index(project_id, working_dir);
    std::string group_id = new_uuid();
    {
        SQLite::Database db = open_project_database(project_id);
        db.exec("INSERT INTO chat_groups (id, name) VALUES ('" + group_id + "', 'Bench')");
    }
    fill_conversation(project_id, group_id);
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

    ipc::Registry registry;
    ipc::StateRegistry states;
    chat_turn::register_chat_turn_commands(registry);
    register_managed_states(states);
    const ipc::CommandRow* row = registry.find("chat_send_message");

    // Index 0: first turns, after a change; 1: follow-ups, nothing changed.
    std::vector<double> first_request[2];
    std::map<std::string, std::vector<double>> step_times[2];
    std::vector<std::string> step_order;
    std::map<std::string, std::vector<double>> phase_times[2];
    std::vector<std::string> phase_order;
    std::set<std::string> reported_errors;
    for (int turn = 0; turn < 2 * turns; ++turn) {
        const int kind = turn % 2;
        if (kind == 0) change_project(project_id, working_dir, turn);
        json::Json args = {{"projectId", project_id}, {"groupId", group_id}, {"message", "How does @[Character:Person 3] feel when the tide turns?"},
                           {"history", json::Json::array()}, {"mentions", json::Json::array({"Person 3"})},
                           {"onEvent", 1}};
        json::Json trace;
        ipc::Call call;
        call.command = row->name;
        call.arguments = std::make_shared<const json::Document>(json::parse(json::dump(args)));
        call.reply.resolve = [](const json::Json&) {};
        call.reply.reject = [](const json::Json& error) { std::fprintf(stderr, "%s\n", json::dump(error).c_str()); };
        call.channels = [&](const json::Node*, ipc::Channel& out) {
            out = ipc::Channel([&](const json::Json& event) {
                if (event["type"] == "trace") trace = event["data"];
            });
            return true;
        };
        Clock::time_point started = Clock::now();
        ipc::Dispatcher::run_now(*row, call, states);
        {
            // The conversation stays as built, so every turn plans its summary the same way.
            SQLite::Database db = open_project_database(project_id);
            db.exec("DELETE FROM chat_messages WHERE created_at > '2026-01-02'");
        }
        {
            std::lock_guard lock(mutex);
            first_request[kind].push_back(ms(arrived - started));
        }
        double previous = 0;
        std::map<std::string, double> phases;
        for (const json::Json& step : trace["steps"]) {
            std::string label = step["label"];
            double at = step["elapsed_ms"].get<double>();
            if (!step_times[0].contains(label) && !step_times[1].contains(label)) step_order.push_back(label);
            step_times[kind][label].push_back(at - previous);
            if (label.ends_with("_error") && reported_errors.insert(label).second) {
                std::fprintf(stderr, "%s: %s\n", label.c_str(), json::dump(step["data"]).c_str());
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
    listener.join();
    std::filesystem::remove_all(data_dir);
    return 0;
}

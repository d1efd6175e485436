// One chat turn's own work on a 150,000-word project: a loopback Ollama server answers at once, and the
// bench measures the time from the call to the arrival of the generation request, and where the time
// goes by the turn's trace steps.
//
// usage: cmake --build build --target pagora_chat_turn_bench && build/pagora_chat_turn_bench [turns]
// Prints the median and the slowest time to the first generation request, and per trace step the
// median time since the step before it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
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
#include "ipc/command.h"
#include "ipc/dispatcher.h"
#include "json/document.h"
#include "json/record.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace {

using namespace pagora;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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

}  // namespace

int main(int argc, char** argv) {
    int turns = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string scratch = (std::filesystem::temp_directory_path() / "pagora-turn-bench-XXXXXX").string();
    std::filesystem::path data_dir = ::mkdtemp(scratch.data());
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);

    std::mutex mutex;
    Clock::time_point arrived;
    httplib::Server server;
    server.Post("/api/chat", [&](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            arrived = Clock::now();
        }
        response.set_content("{\"message\":{\"role\":\"assistant\",\"content\":\"Fine.\"},\"done\":true}\n",
                             "application/x-ndjson");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    std::string project_id = new_uuid();
    std::filesystem::path working_dir = data_dir / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    init_or_migrate_database(working_dir / "database.sqlite");
    fill_project(project_id, working_dir);
    std::string group_id = new_uuid();
    {
        SQLite::Database db = open_project_database(project_id);
        db.exec("INSERT INTO chat_groups (id, name) VALUES ('" + group_id + "', 'Bench')");
    }
    Settings settings = settings_default();
    settings.provider_type = ProviderType::ollama;
    settings.ollama_base_url = "http://127.0.0.1:" + std::to_string(port);
    settings.generation_model = "m";
    settings.show_trace = true;
    save_settings(settings);

    ipc::Registry registry;
    ipc::StateRegistry states;
    chat_turn::register_chat_turn_commands(registry);
    register_managed_states(states);
    const ipc::CommandRow* row = registry.find("chat_send_message");

    std::vector<double> first_request;
    std::map<std::string, std::vector<double>> step_times;
    std::vector<std::string> step_order;
    for (int turn = 0; turn < turns; ++turn) {
        json::Json args = {{"projectId", project_id}, {"groupId", group_id}, {"message", "How does the tide turn?"},
                           {"history", json::Json::array()}, {"onEvent", 1}};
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
            std::lock_guard lock(mutex);
            first_request.push_back(ms(arrived - started));
        }
        double previous = 0;
        for (const json::Json& step : trace["steps"]) {
            std::string label = step["label"];
            double at = step["elapsed_ms"].get<double>();
            if (!step_times.contains(label)) step_order.push_back(label);
            step_times[label].push_back(at - previous);
            previous = at;
        }
    }
    std::printf("turns: %d, project: 2 books, 60 chapters, 600 scenes, 150000 words\n", turns);
    std::printf("first generation request after the call: median %.1f ms, slowest %.1f ms (aim: under 50 ms)\n",
                median(first_request), *std::max_element(first_request.begin(), first_request.end()));
    std::printf("%-24s %s\n", "trace step", "median ms since the step before");
    for (const std::string& label : step_order) std::printf("%-24s %.0f\n", label.c_str(), median(step_times[label]));

    server.stop();
    listener.join();
    std::filesystem::remove_all(data_dir);
    return 0;
}

/// A scratch data folder, a scripted loopback model server that keeps every request and can hold its
/// reply, and a runner of the brainstorm and summary commands that keeps every event they send.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/managed_states.h"
#include "brainstorm/brainstorm_commands.h"
#include "ipc/dispatcher.h"
#include "json/document.h"
#include "json/record.h"
#include "settings/service_addresses.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/command_calls.h"
#include "support/loopback_server.h"
#include "support/scratch_data_dir.h"

namespace pagora::testing {

/// Answers the Ollama and OpenAI chat endpoints from a script of the request's number (from 1). A
/// reply of status 0 is held until the server is released or goes away.
struct BrainstormModelServer {
    struct Reply {
        int status = 200;
        std::string body;
    };
    using Script = std::function<Reply(int request)>;

    LoopbackServer server;
    std::mutex mutex;
    std::condition_variable changed;
    Script script = [](int) { return Reply{500, "{\"error\":\"no script\"}"}; };
    std::vector<std::string> bodies;
    bool released = false;
    std::string base;

    BrainstormModelServer() {
        for (const char* path : {"/api/chat", "/v1/chat/completions"}) {
            server.post(path, [this](const httplib::Request& request, httplib::Response& response) {
                int number = 0;
                Script current;
                {
                    std::lock_guard lock(mutex);
                    bodies.push_back(request.body);
                    number = static_cast<int>(bodies.size());
                    current = script;
                }
                changed.notify_all();
                Reply reply = current(number);
                if (reply.status == 0) {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [this] { return released; });
                    reply = {500, "{\"error\":\"held\"}"};
                }
                response.status = reply.status;
                response.set_content(reply.body, "application/json");
            });
        }
        base = server.start();
    }

    ~BrainstormModelServer() { release(); }

    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    /// Waits until `count` requests have arrived; false after 20 seconds.
    bool wait_for_requests(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return bodies.size() >= count; });
    }

    std::vector<std::string> seen_bodies() {
        std::lock_guard lock(mutex);
        return bodies;
    }
    nlohmann::json body(std::size_t index) { return nlohmann::json::parse(seen_bodies().at(index)); }
};

/// Ollama's whole answer: the text and tool calls {"function": {"name", "arguments"}}.
inline std::string ollama_reply(const std::string& content, nlohmann::json calls = nlohmann::json::array()) {
    nlohmann::json message = {{"role", "assistant"}, {"content", content}};
    if (!calls.empty()) message["tool_calls"] = std::move(calls);
    return nlohmann::json{{"model", "m"}, {"message", std::move(message)}, {"done", true}}.dump();
}

inline nlohmann::json ollama_call(const std::string& name, nlohmann::json arguments) {
    return {{"function", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

/// The settings file, the commands and their states, and the events of each call.
class BrainstormTest : public ::testing::Test {
protected:
    struct Outcome {
        bool ok = false;
        json::Json answer;
    };

    void SetUp() override {
        brainstorm::register_brainstorm_commands(registry);
        app::register_managed_states(states);
        settings = settings::settings_default();
        settings.provider_type = settings::ProviderType::ollama;
        settings.generation_model = "gen";
        settings.summarise_model = "sum";
        settings.ollama_base_url = model.base;
        settings.ollama_keep_alive = "17m";
        setenv(settings::test_service_url_variable, model.base.c_str(), 1);
        write_settings();
    }
    void TearDown() override { unsetenv(settings::test_service_url_variable); }

    void write_settings() { settings::save_settings(settings); }

    /// Runs a command on this thread, as a task worker would, keeping its channel's events.
    Outcome call(const std::string& name, const json::Json& args) {
        testing::Answer answer = testing::run_command(registry, states, name, args, [this](const json::Json& event) {
            {
                std::lock_guard lock(events_mutex);
                events.push_back(nlohmann::json::parse(json::dump(event)));
            }
            events_changed.notify_all();
        });
        return {answer.ok, answer.value};
    }

    Outcome send(const nlohmann::json& messages, const nlohmann::json& extracted_data) {
        json::Json args = json::Json::parse(nlohmann::json{{"messages", messages}, {"extractedData", extracted_data},
                                                           {"onEvent", 1}}.dump());
        return call("brainstorm_send_message", args);
    }

    std::vector<nlohmann::json> seen_events() {
        std::lock_guard lock(events_mutex);
        return events;
    }
    std::vector<std::string> event_types() {
        std::vector<std::string> types;
        for (const nlohmann::json& event : seen_events()) types.push_back(event["type"]);
        return types;
    }

    ScratchDataDir data;
    BrainstormModelServer model;
    settings::Settings settings;
    ipc::Registry registry;
    ipc::StateRegistry states;
    std::mutex events_mutex;
    std::condition_variable events_changed;
    std::vector<nlohmann::json> events;
};

}  // namespace pagora::testing

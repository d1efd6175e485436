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
    /// By default a 500 {"error": "no script"}.
    Script script;
    std::vector<std::string> bodies;
    bool released = false;
    std::string base;

    BrainstormModelServer();
    ~BrainstormModelServer();

    void release();
    /// Waits until `count` requests have arrived; false after 20 seconds.
    bool wait_for_requests(std::size_t count);

    std::vector<std::string> seen_bodies();
    nlohmann::json body(std::size_t index);
};

/// Ollama's whole answer: the text and tool calls {"function": {"name", "arguments"}}.
std::string ollama_reply(const std::string& content, nlohmann::json calls = nlohmann::json::array());

nlohmann::json ollama_call(const std::string& name, nlohmann::json arguments);

/// The messages of a request body.
inline nlohmann::json messages_of(const nlohmann::json& body) { return body["messages"]; }

/// The settings file, the commands and their states, and the events of each call.
class BrainstormTest : public ::testing::Test {
protected:
    struct Outcome {
        bool ok = false;
        json::Json answer;
    };

    void SetUp() override;
    void TearDown() override;

    void write_settings();

    /// Runs a command on this thread, as a task worker would, keeping its channel's events.
    Outcome call(const std::string& name, const json::Json& args);

    Outcome send(const nlohmann::json& messages, const nlohmann::json& extracted_data);

    std::vector<nlohmann::json> seen_events();
    std::vector<std::string> event_types();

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

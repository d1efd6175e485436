/// A scratch project, a scripted loopback model server and a runner of chat turns that keeps every
/// event the turn sends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/managed_states.h"
#include "chat/chat_store.h"
#include "chat_turn/chat_turn_commands.h"
#include "database/connection.h"
#include "database/project_layout.h"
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

/// Answers the chat endpoints from scripts: a status, and for 200 a body sent in the given pieces,
/// one write each. Router requests (those offering "classify_intent") and summariser requests have
/// their own scripts; an unscripted router or summariser request gets a 500. "/api/embed" answers each
/// input with `embed` of it. Requests are kept as their exact bytes.
struct ScriptedModelServer {
    struct Reply {
        int status = 200;
        std::vector<std::string> pieces;
    };
    enum class Kind { answer, router, summariser };

    LoopbackServer server;
    std::mutex mutex;
    std::deque<Reply> replies;
    std::deque<Reply> router_replies;
    std::deque<Reply> summariser_replies;
    /// By default {length of the text, 1, 0}.
    std::function<std::vector<float>(const std::string&)> embed;
    std::string base;

    ScriptedModelServer();

    static Kind kind_of(std::string_view body);

    void script(Reply reply);
    void script_router(Reply reply);
    void script_summariser(Reply reply);

    void answer(Kind kind, httplib::Response& response);

    /// The requests of one kind, in arrival order; by default those of the answering model.
    std::vector<RawRequest> requests(Kind kind = Kind::answer);
};

/// One TCP peer on 127.0.0.1 that answers nothing, or a status line and some chunks, and then waits
/// for the client to close; it notes when that happened.
class HoldingServer {
public:
    explicit HoldingServer(std::vector<std::string> chunks = {});
    ~HoldingServer();
    const std::string& base() const { return base_; }

    /// Waits until the request arrived; false after `limit`.
    bool wait_for_request(std::chrono::milliseconds limit = std::chrono::seconds(20));
    /// The instant the client closed the connection, once it has.
    std::optional<std::chrono::steady_clock::time_point> wait_for_close(std::chrono::milliseconds limit);

private:
    /// Reads the head and a body of Content-Length bytes.
    static std::string read_request(int client);

    void serve();

    std::vector<std::string> chunks_;
    int listen_fd_ = -1;
    std::string base_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool received_ = false;
    std::optional<std::chrono::steady_clock::time_point> closed_at_;
};

/// A project with a database and a conversation, the chat turn's commands, and the settings file.
class ChatTurnTest : public ::testing::Test {
protected:
    struct Outcome {
        bool ok = false;
        json::Json answer;
    };

    void SetUp() override;
    void TearDown() override;

    std::string working_dir() const;

    std::string add_group(const std::string& name);

    void write_settings();

    json::Json turn_args(const std::string& message, json::Json history = json::Json::array());

    /// Runs a command on this thread, as a task worker would, keeping its channel's events.
    Outcome call(const std::string& name, const json::Json& args);

    std::vector<json::Json> seen_events();
    /// Waits until an event of that type arrived; false after 20 seconds.
    bool wait_for_event(const std::string& type);
    std::vector<json::Json> events_of(const std::string& type);

    std::int64_t stored_replies();

    ScratchDataDir data;
    ScriptedModelServer model;
    std::string project_id;
    std::string group_id;
    settings::Settings settings;
    ipc::Registry registry;
    ipc::StateRegistry states;
    std::mutex events_mutex;
    std::condition_variable events_changed;
    std::vector<json::Json> events;
};

}  // namespace pagora::testing

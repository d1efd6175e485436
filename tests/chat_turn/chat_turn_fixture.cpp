/*
 * Provides the two local servers and the project that chat turn tests run against. One server
 * plays back queued replies chosen by the content of the request; the other holds a single
 * answering request open and records when the client hangs up. Test setup builds a project
 * database and points the settings at the first server, but a test has to queue its replies and
 * save the settings before it runs a turn. Server threads and event callbacks share state with the
 * test thread, so queues, flags and events are guarded by mutexes.
 */
#include "chat_turn/chat_turn_fixture.h"

#include <cstdio>
#include <memory>

namespace pagora::testing {

ScriptedModelServer::ScriptedModelServer()
    : embed([](const std::string& text) { return std::vector<float>{static_cast<float>(text.size()), 1.0f, 0.0f}; }) {
    // All chat paths draw from the same queues, so a test can switch provider without scripting
    // differently. The handlers capture this, so the object must stay where it was built.
    for (const char* path : {"/api/chat", "/v1/chat/completions", "/v1/messages", "/api/tester/stream",
                             "/api/tester/chat"}) {
        server.post(path, [this](const httplib::Request& request, httplib::Response& response) {
            answer(kind_of(request.body), response);
        });
    }
    server.post("/api/embed", [this](const httplib::Request& request, httplib::Response& response) {
        json::Json body = json::Json::parse(request.body);
        json::Json vectors = json::Json::array();
        // One vector is returned per input, in the same order. With the default embed, the input
        // "Hi" gives {2, 1, 0}.
        for (const json::Json& input : body["input"]) vectors.push_back(embed(input.get<std::string>()));
        response.set_content(json::dump(json::Json{{"embeddings", vectors}}), "application/json");
    });
    // Started last, so that no request can arrive before its route exists.
    base = server.start();
}

// Searches the raw body, and the router's marker wins if both are present. A test message that
// contains either marker would therefore be taken for that kind of request.
ScriptedModelServer::Kind ScriptedModelServer::kind_of(std::string_view body) {
    if (body.find("classify_intent") != std::string_view::npos) return Kind::router;
    if (body.find("You are summarising a conversation") != std::string_view::npos) return Kind::summariser;
    return Kind::answer;
}

// Replies are used in the order they were queued. The lock is needed because server threads take
// them out while a test may still be adding.
void ScriptedModelServer::script(Reply reply) {
    std::lock_guard lock(mutex);
    replies.push_back(std::move(reply));
}
void ScriptedModelServer::script_router(Reply reply) {
    std::lock_guard lock(mutex);
    router_replies.push_back(std::move(reply));
}
void ScriptedModelServer::script_summariser(Reply reply) {
    std::lock_guard lock(mutex);
    summariser_replies.push_back(std::move(reply));
}

// Takes the next reply of the given kind and sends it. An empty queue gives a 500 with an empty
// body, for answering requests too.
void ScriptedModelServer::answer(Kind kind, httplib::Response& response) {
    Reply reply;
    {
        // The lock covers only the removal from the queue, so a slow client does not hold up other
        // requests.
        std::lock_guard lock(mutex);
        std::deque<Reply>& queue =
            kind == Kind::router ? router_replies : kind == Kind::summariser ? summariser_replies : replies;
        if (!queue.empty()) {
            reply = std::move(queue.front());
            queue.pop_front();
        } else {
            reply.status = 500;
        }
    }
    response.status = reply.status;
    // A failure is sent as one complete body; only a 200 is streamed piece by piece.
    if (reply.status != 200) {
        std::string body;
        for (const std::string& piece : reply.pieces) body += piece;
        response.set_content(body, "application/json");
        return;
    }
    // The content provider runs after this function has returned, so the pieces need an owner that
    // outlives it. The lambda shares that ownership.
    auto pieces = std::make_shared<std::vector<std::string>>(std::move(reply.pieces));
    response.set_chunked_content_provider("text/event-stream", [pieces](std::size_t, httplib::DataSink& sink) {
        for (const std::string& piece : *pieces) {
            // A failed write means the client has gone, and returning false ends the response.
            if (!sink.write(piece.data(), piece.size())) return false;
        }
        sink.done();
        return true;
    });
}

std::vector<RawRequest> ScriptedModelServer::requests(Kind kind) {
    std::vector<RawRequest> out;
    for (RawRequest& request : server.raw_requests()) {
        // Embedding requests reach the same server, and kind_of would usually count them as
        // answering requests.
        if (request.request_line.find("/api/embed") != std::string::npos) continue;
        if (kind_of(request.body) == kind) out.push_back(std::move(request));
    }
    return out;
}

HoldingServer::HoldingServer(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {
    LoopbackListener listener = listen_on_loopback(4);
    listen_fd_ = listener.fd;
    base_ = "http://127.0.0.1:" + std::to_string(listener.port);
    // The thread reads the descriptor and the chunks, so it starts once they are set.
    thread_ = std::thread([this] { serve(); });
}

HoldingServer::~HoldingServer() {
    // The flag ends the polling loop, and the shutdown wakes a thread still blocked in accept. The
    // descriptor is closed only after the join, so the thread cannot use a number that has been
    // given to something else.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
}

bool HoldingServer::wait_for_request(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so a request that arrived earlier is not missed.
    return changed_.wait_for(lock, limit, [&] { return received_; });
}

std::optional<std::chrono::steady_clock::time_point> HoldingServer::wait_for_close(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // On a timeout closed_at_ is still empty, and that is what the caller gets.
    changed_.wait_for(lock, limit, [&] { return closed_at_.has_value(); });
    return closed_at_;
}

std::string HoldingServer::read_request(int client) {
    std::string bytes;
    char buffer[8192];
    while (true) {
        // One recv may return only part of a request, so bytes are collected until it is complete.
        // If the client closes early, what has arrived is returned.
        ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        std::size_t head_end = bytes.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        RawRequest request = parse_raw_request(bytes);
        std::size_t length = std::stoul(request.header("Content-Length").empty() ? "0" : request.header("Content-Length"));
        // The 4 is the blank line that ends the head. With head_end at 96 and a Content-Length of
        // 20, the request is complete at 120 bytes. A missing length counts as 0.
        if (bytes.size() >= head_end + 4 + length) break;
    }
    return bytes;
}

void HoldingServer::serve() {
    int client = -1;
    // The router's classification and embeddings are refused at once; the answering request is held.
    while (true) {
        client = ::accept(listen_fd_, nullptr, nullptr);
        // This is the way out when the server is destroyed before an answering request came.
        if (client < 0) return;
        std::string bytes = read_request(client);
        if (bytes.find("classify_intent") == std::string::npos && !bytes.starts_with("POST /api/embed")) break;
        // "Connection: close" makes the client open a new connection for its next request, which
        // the loop then accepts.
        const std::string refusal = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(client, refusal.data(), refusal.size(), MSG_NOSIGNAL);
        ::close(client);
    }
    char buffer[8192];
    {
        std::lock_guard lock(mutex_);
        received_ = true;
    }
    changed_.notify_all();
    if (!chunks_.empty()) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        for (const std::string& chunk : chunks_) {
            char size[32];
            // Chunked encoding puts the size in hexadecimal before the data, so 26 bytes are
            // announced as "1a". The final zero-size chunk is never sent, which keeps the response
            // unfinished for the client.
            int size_length = std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            std::string framed = std::string(size, static_cast<std::size_t>(size_length)) + chunk + "\r\n";
            ::send(client, framed.data(), framed.size(), MSG_NOSIGNAL);
        }
    }
    while (!stopping_) {
        pollfd fd{client, POLLIN, 0};
        // The 10 millisecond limit lets the loop notice stopping_ even when the client stays
        // silent.
        if (::poll(&fd, 1, 10) > 0) {
            ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative count is an error such as a reset; both are
            // recorded as the close. Further bytes from the client are read and dropped.
            if (count <= 0) {
                std::lock_guard lock(mutex_);
                closed_at_ = std::chrono::steady_clock::now();
                break;
            }
        }
    }
    changed_.notify_all();
    ::close(client);
}

void ChatTurnTest::SetUp() {
    project_id = db::new_uuid();
    std::filesystem::path working_dir = data.path() / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    // The tables must exist before add_group inserts into them.
    db::init_or_migrate_database(working_dir / "database.sqlite");
    group_id = add_group("Conversation");
    chat_turn::register_chat_turn_commands(registry);
    app::register_managed_states(states);
    // These settings exist only in memory until a test calls write_settings, so each test can
    // adjust them first.
    settings = settings::settings_default();
    settings.generation_model = "m";
    settings.generation_temperature = 0.7;
    settings.ollama_base_url = model.base;
    settings.router_model = "router";
    settings.summarise_model = "summariser";
    // Embeddings come from the scripted server, never from the built-in model.
    settings.embedding_provider = settings::EmbeddingProvider::ollama;
    settings.embedding_model = "embedder";
    // One streamed answer unless a test offers tools.
    settings.ollama_read_tools = settings.ollama_write_tools = false;
    settings.openai_read_tools = settings.openai_write_tools = false;
    settings.anthropic_read_tools = settings.anthropic_write_tools = false;
    setenv(settings::test_service_url_variable, model.base.c_str(), 1);
}

// The environment belongs to the whole process, so a later test would otherwise inherit the
// address of a server that is gone.
void ChatTurnTest::TearDown() { unsetenv(settings::test_service_url_variable); }

std::string ChatTurnTest::working_dir() const { return (data.path() / "projects" / project_id).string(); }

std::string ChatTurnTest::add_group(const std::string& name) {
    std::string id = db::new_uuid();
    SQLite::Database connection = db::open_project_database(project_id);
    SQLite::Statement insert(connection, "INSERT INTO chat_groups (id, name) VALUES (?1, ?2)");
    insert.bind(1, id);
    insert.bind(2, name);
    insert.exec();
    return id;
}

void ChatTurnTest::write_settings() { settings::save_settings(settings); }

// Uses the current project_id and group_id, so a test that changes either must do so before
// building the arguments.
json::Json ChatTurnTest::turn_args(const std::string& message, json::Json history) {
    json::Json args = json::Json::object();
    args["projectId"] = project_id;
    args["groupId"] = group_id;
    args["message"] = message;
    args["history"] = std::move(history);
    args["onEvent"] = 1;
    return args;
}

ChatTurnTest::Outcome ChatTurnTest::call(const std::string& name, const json::Json& args) {
    testing::Answer answer = testing::run_command(registry, states, name, args, [this](const json::Json& event) {
        {
            // A test may read the events from another thread while the turn is still sending them.
            std::lock_guard lock(events_mutex);
            events.push_back(event);
        }
        events_changed.notify_all();
    });
    return {answer.ok, answer.value};
}

std::vector<json::Json> ChatTurnTest::seen_events() {
    std::lock_guard lock(events_mutex);
    // Returns a copy made under the lock, so callers can walk through it while more events arrive.
    return events;
}

bool ChatTurnTest::wait_for_event(const std::string& type) {
    std::unique_lock lock(events_mutex);
    return events_changed.wait_for(lock, std::chrono::seconds(20), [&] {
        // Earlier events count as well, so a test that runs several turns clears the list between
        // them.
        for (const json::Json& event : events) {
            if (event["type"] == type) return true;
        }
        return false;
    });
}

std::vector<json::Json> ChatTurnTest::events_of(const std::string& type) {
    std::vector<json::Json> out;
    for (const json::Json& event : seen_events()) {
        if (event["type"] == type) out.push_back(event);
    }
    return out;
}

std::int64_t ChatTurnTest::stored_replies() {
    SQLite::Database connection = db::open_project_database(project_id);
    // Counts assistant messages in all groups of the project and leaves the user's own messages
    // out.
    return connection.execAndGet("SELECT COUNT(*) FROM chat_messages WHERE role = 'assistant'").getInt64();
}

}  // namespace pagora::testing

#include "ipc/http_transport.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include "files/asset_scope.h"
#include "ipc/application.h"
#include "ipc/ui_assets.h"
#include "json/record.h"

namespace pagora::ipc {

namespace {

constexpr const char* token_header = "X-Pagora-Token";
constexpr const char* token_cookie = "pagora_token";

std::string random_token() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool same_secret(const std::string& given, const std::string& token) {
    return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string cookie_value(const httplib::Request& request, const std::string& name) {
    std::string cookies = request.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < cookies.size()) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos) end = cookies.size();
        std::string pair = cookies.substr(pos, end - pos);
        std::size_t start = pair.find_first_not_of(' ');
        if (start != std::string::npos) pair = pair.substr(start);
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

/// The messages waiting for one page's event stream.
struct ClientQueue {
    std::mutex mutex;
    std::deque<std::string> messages;
    std::chrono::steady_clock::time_point last_poll = std::chrono::steady_clock::now();
};

class Server {
public:
    Server(Application& app, const ServeOptions& options) : app_(app), options_(options), token_(random_token()) {}

    int run() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            return guard(request, response);
        });
        server_.Get("/ipc/poll", [this](const httplib::Request& request, httplib::Response& response) {
            poll(request, response);
        });
        server_.Post("/ipc/invoke", [this](const httplib::Request& request, httplib::Response& response) {
            invoke(request, response);
        });
        server_.Post("/ipc/emit", [this](const httplib::Request& request, httplib::Response& response) {
            emit(request, response);
        });
        server_.Get("/asset", [](const httplib::Request& request, httplib::Response& response) {
            serve_data_file(request, response);
        });
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            serve_asset(request, response);
        });
        port_ = options_.port > 0 ? (server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1)
                                  : server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            std::fprintf(stderr, "pagora serve: cannot listen on 127.0.0.1:%d\n", options_.port);
            return 1;
        }
        app_.events.subscribe([this](const std::string& name, const json::Json& payload) {
            json::Json message = json::Json::object();
            message["kind"] = "event";
            message["event"] = name;
            message["payload"] = payload;
            broadcast(json::dump(message));
        });
        if (options_.on_listening) options_.on_listening(fmt::format("http://127.0.0.1:{}/?token={}", port_, token_));
        server_.listen_after_bind();
        return 0;
    }

private:
    Application& app_;
    const ServeOptions& options_;
    std::string token_;
    int port_ = 0;
    httplib::Server server_;
    std::mutex clients_mutex_;
    std::map<std::string, std::shared_ptr<ClientQueue>> clients_;

    bool origin_allowed(const httplib::Request& request) const {
        std::string host = request.get_header_value("Host");
        std::string own_ip = fmt::format("127.0.0.1:{}", port_);
        std::string own_name = fmt::format("localhost:{}", port_);
        if (host != own_ip && host != own_name) return false;
        if (!request.has_header("Origin")) return true;
        std::string origin = request.get_header_value("Origin");
        return origin == "http://" + own_ip || origin == "http://" + own_name;
    }

    bool has_token(const httplib::Request& request) const {
        if (request.has_header(token_header) && same_secret(request.get_header_value(token_header), token_)) return true;
        if (request.has_param("token") && same_secret(request.get_param_value("token"), token_)) return true;
        return same_secret(cookie_value(request, token_cookie), token_);
    }

    httplib::Server::HandlerResponse guard(const httplib::Request& request, httplib::Response& response) {
        bool is_command = request.path.rfind("/ipc/", 0) == 0;
        bool allowed = origin_allowed(request);
        if (allowed) {
            // Commands need the header (or, for the event stream, the query token); pages may use the cookie.
            if (request.path == "/ipc/invoke" || request.path == "/ipc/emit") {
                allowed = request.has_header(token_header) && same_secret(request.get_header_value(token_header), token_);
            } else if (is_command) {
                allowed = request.has_param("token") && same_secret(request.get_param_value("token"), token_);
            } else {
                allowed = has_token(request);
            }
        }
        if (allowed) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("Pagora: open the address that `pagora serve` printed.", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }

    void serve_asset(const httplib::Request& request, httplib::Response& response) {
        std::string path = request.path == "/" ? "/index.html" : request.path;
        const ui::Asset* asset = ui::find_asset(path);
        if (!asset && path.find('.') == std::string::npos) asset = ui::find_asset("/index.html");
        if (!asset) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        if (request.has_param("token")) {
            response.set_header("Set-Cookie",
                                fmt::format("{}={}; HttpOnly; SameSite=Strict; Path=/", token_cookie, token_));
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, std::string(asset->mime));
    }

    /// "/asset?path=<absolute path>": a file of the application-data folder (covers, images).
    static void serve_data_file(const httplib::Request& request, httplib::Response& response) {
        auto file = asset_in_scope(request.get_param_value("path"));
        std::ifstream in(file ? *file : std::filesystem::path(), std::ios::binary);
        if (!file || !in) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_content(body, asset_mime_type(*file));
    }

    std::shared_ptr<ClientQueue> client(const std::string& id) {
        std::lock_guard lock(clients_mutex_);
        auto& slot = clients_[id];
        if (!slot) slot = std::make_shared<ClientQueue>();
        return slot;
    }

    void push(const std::shared_ptr<ClientQueue>& queue, std::string message) {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back(std::move(message));
    }

    void broadcast(const std::string& message) {
        std::vector<std::shared_ptr<ClientQueue>> queues;
        {
            std::lock_guard lock(clients_mutex_);
            for (auto& [id, queue] : clients_) queues.push_back(queue);
        }
        for (auto& queue : queues) push(queue, message);
    }

    /// Answers at once with every message waiting for the page (a JSON array, possibly empty). The page
    /// polls again at once after messages and after a short pause otherwise, so it never holds a
    /// request open and a loaded page goes idle.
    void poll(const httplib::Request& request, httplib::Response& response) {
        auto queue = client(request.get_param_value("client"));
        std::deque<std::string> ready;
        {
            std::lock_guard lock(queue->mutex);
            ready.swap(queue->messages);
            queue->last_poll = std::chrono::steady_clock::now();
        }
        std::string body = "[";
        for (std::size_t index = 0; index < ready.size(); ++index) {
            if (index) body += ',';
            body += ready[index];
        }
        body += ']';
        response.set_header("Cache-Control", "no-store");
        response.set_content(body, "application/json");
        forget_idle_clients();
    }

    /// Drops the queues of pages that stopped polling (closed tabs).
    void forget_idle_clients() {
        auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(clients_mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            std::lock_guard queue_lock(it->second->mutex);
            if (now - it->second->last_poll > std::chrono::minutes(2)) it = clients_.erase(it);
            else ++it;
        }
    }

    void invoke(const httplib::Request& request, httplib::Response& response) {
        json::Document body = json::parse(request.body);
        if (body.syntax_error || !body.root.is_object() || !body.root.find("cmd") || !body.root.find("cmd")->is_string()) {
            response.status = 400;
            response.set_content("expected {\"cmd\": …, \"args\": {…}}", "text/plain");
            return;
        }
        Call call;
        call.command = body.root.find("cmd")->text;
        const json::Node* client_node = body.root.find("client");
        std::string client_id = client_node && client_node->is_string() ? client_node->text : "";
        const json::Node* window_node = body.root.find("window");
        if (window_node && window_node->is_string()) call.window_label = window_node->text;
        auto arguments = std::make_shared<json::Document>();
        if (const json::Node* args = body.root.find("args")) arguments->root = *args;
        else arguments->root.type = json::Node::Type::object;
        call.arguments = std::move(arguments);
        auto answer = std::make_shared<std::promise<std::pair<bool, json::Json>>>();
        call.reply.resolve = [answer](const json::Json& value) { answer->set_value({true, value}); };
        call.reply.reject = [answer](const json::Json& value) { answer->set_value({false, value}); };
        call.channels = [this, client_id](const json::Node* value, Channel& out) {
            static const std::string prefix = "__CHANNEL__:";
            if (!value || !value->is_string() || value->text.rfind(prefix, 0) != 0 || client_id.empty()) return false;
            std::string channel_id = value->text.substr(prefix.size());
            auto queue = client(client_id);
            out = Channel([this, queue, channel_id](const json::Json& message) {
                json::Json envelope = json::Json::object();
                envelope["kind"] = "channel";
                envelope["id"] = channel_id;
                envelope["message"] = message;
                push(queue, json::dump(envelope));
            });
            return true;
        };
        auto future = answer->get_future();
        app_.dispatcher->dispatch_or_reject(std::move(call));
        auto [ok, value] = future.get();
        json::Json reply = json::Json::object();
        reply["ok"] = ok;
        reply["value"] = value;
        response.set_header("Cache-Control", "no-store");
        response.set_content(json::dump(reply), "application/json");
    }

    void emit(const httplib::Request& request, httplib::Response& response) {
        json::Document body = json::parse(request.body);
        const json::Node* name = body.syntax_error ? nullptr : body.root.find("event");
        if (!name || !name->is_string()) {
            response.status = 400;
            return;
        }
        const json::Node* payload = body.root.find("payload");
        app_.events.emit(name->text, payload ? json::to_json_value(*payload) : json::Json());
        response.set_content("null", "application/json");
    }
};

}  // namespace

int run_http_server(Application& app, const ServeOptions& options) {
    if (sodium_init() < 0) {
        std::fprintf(stderr, "pagora serve: cannot initialise the random source\n");
        return 1;
    }
    Server server(app, options);
    return server.run();
}

}  // namespace pagora::ipc

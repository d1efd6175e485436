/*
 * Runs the HTTP server over real loopback sockets and checks what pages and strangers get from it:
 * refusals, bounds on slow or large requests, the exact text of answers, latency and the choice of
 * port. Each test makes a `Served`, which builds an application over a fresh data folder and
 * serves it until the object ends. Requests go through httplib clients or through the raw socket
 * helpers, which can leave a head or body unfinished and keep one connection for many calls.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/application.h"
#include "database/access.h"
#include "database/connection.h"
#include "ipc/cli_transport.h"
#include "ipc/http_transport.h"
#include "json/record.h"
#include "support/loopback_server.h"
#include "workspace/workspace_commands.h"

using pagora::app::build_application;

namespace pagora::ipc {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A server of a fresh data folder, serving on its own thread for one test.
class Served {
public:
    explicit Served(ServeOptions options = {}) {
        // The process id keeps parallel test runs apart, and the counter keeps apart the servers
        // within one run.
        data_ = fs::temp_directory_path() / ("pagora-serve-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        fs::remove_all(data_);
        fs::create_directories(data_);
        // The environment belongs to the whole process, so the old value is kept for the
        // destructor. Servers that overlap must end in reverse order of their making, or a stale
        // folder would be put back.
        const char* saved = std::getenv("PAGORA_DATA_DIR");
        if (saved) saved_ = saved;
        ::setenv("PAGORA_DATA_DIR", data_.c_str(), 1);
        // The variable is set by now, so whatever the build reads from it already names the fresh
        // folder.
        app_ = build_application(false);
        server_ = std::make_unique<HttpServer>(*app_, std::move(options));
        bound_ = server_->bind();
        if (bound_) thread_ = std::thread([this] { server_->serve(); });
    }
    // The order matters: `stop` lets `serve` return, the join waits for that, and only then is the
    // server destroyed. The folder goes after the server, so no request can be at work in it. The
    // server refers to the application, which as a member outlives this body.
    ~Served() {
        if (bound_) server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        if (saved_) ::setenv("PAGORA_DATA_DIR", saved_->c_str(), 1);
        else ::unsetenv("PAGORA_DATA_DIR");
        fs::remove_all(data_);
    }

    bool bound() const { return bound_; }
    int port() const { return server_->port(); }
    std::string token() const {
        std::string address = server_->address();
        return address.substr(address.find("token=") + 6);
    }
    const fs::path& data() const { return data_; }
    Application& app() const { return *app_; }

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port());
        client.set_connection_timeout(std::chrono::seconds(10));
        // The limits turn a server that hangs into a failed request instead of a test that never
        // ends.
        client.set_read_timeout(std::chrono::seconds(10));
        return client;
    }

    /// get_app_version with the token, as the page calls it; answers whether it was answered.
    bool authenticated_call() const {
        // Each use makes a new client and so a new connection, which means that the call also
        // proves the server still accepts newcomers.
        auto answer = client().Post("/ipc/invoke", {{"X-Pagora-Token", token()}}, R"({"cmd":"get_app_version"})",
                                    "application/json");
        return answer && answer->status == 200 && answer->body.find("\"1.0.1\"") != std::string::npos;
    }

private:
    static inline int next_ = 0;
    fs::path data_;
    std::optional<std::string> saved_;
    std::unique_ptr<Application> app_;
    std::unique_ptr<HttpServer> server_;
    bool bound_ = false;
    std::thread thread_;
};

// Returns a blocking socket that the caller must close, or -1 when the connection is refused; in
// that case the descriptor is already closed.
int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The slow-connection tests write to sockets the server may have closed. The flags keep such a
// write from raising SIGPIPE and a full buffer from blocking, and the result is dropped because a
// failure is expected there.
void send_text(int fd, const std::string& text) {
    [[maybe_unused]] ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

/// Whether the server has closed the connection (an end of stream or a reset, after any answer).
bool closed_by_server(int fd) {
    char buffer[512];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Bytes already received are read away first, since an answer such as a 408 may stand
        // before the end of the stream. After that, 0 means closed, EAGAIN means open with nothing
        // to read, and other errors count as closed.
        if (got > 0) continue;
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// One way of holding connections: `opening` builds the first text from the port, which is not
// known until the server is bound, and `drip` keeps the connection from falling silent.
struct SlowCase {
    const char* name;
    int connections;
    std::string (*opening)(int port);  ///< sent at once
    const char* drip;                  ///< sent on every connection twice a second
};

TEST(HttpServer, AnswersTheTokenWhileSlowStrangersHoldConnections) {
    // The first two cases never send the blank line that ends a head, and the second uses 300
    // connections to go past the gate's cap. The third ends its head but sends no token and
    // promises 100000 body bytes, of which one arrives per drip.
    const SlowCase cases[] = {
        {"a head that never ends", 100,
         [](int port) { return "GET /ipc/poll?client=x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n"; },
         "X-Slow: 1\r\n"},
        {"more heads than the gate keeps", 300,
         [](int port) { return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n"; }, "X-Slow: 1\r\n"},
        {"a head without the token, then a slow body", 100,
         [](int port) {
             return "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
         },
         "{"},
    };
    for (const SlowCase& slow : cases) {
        SCOPED_TRACE(slow.name);
        Served served;
        ASSERT_TRUE(served.bound());
        std::vector<int> sockets;
        auto connecting = Clock::now();
        for (int index = 0; index < slow.connections; ++index) {
            int fd = connect_to(served.port());
            ASSERT_GE(fd, 0);
            send_text(fd, slow.opening(served.port()));
            sockets.push_back(fd);
        }
        std::atomic<bool> dripping{true};
        // The thread reads `sockets` by reference without a lock, which holds because the list is
        // complete before the thread starts and unchanged until it is joined.
        std::thread drip([&] {
            while (dripping) {
                for (int fd : sockets) send_text(fd, slow.drip);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });

        // Calls keep being answered until the server has let go of every slow connection.
        auto started = Clock::now();
        std::printf("[ %s ] %d connections made in %.2f s\n", slow.name, slow.connections,
                    std::chrono::duration<double>(started - connecting).count());
        double slowest = 0;
        int calls = 0;
        std::size_t held_at_first_answer = 0;
        std::vector<bool> gone(sockets.size(), false);
        std::size_t closed = 0;
        // The loop ends when all slow connections are gone, or after 30 seconds, when the check on
        // `closed` below fails.
        while (closed < sockets.size() && Clock::now() - started < std::chrono::seconds(30)) {
            auto before = Clock::now();
            ASSERT_TRUE(served.authenticated_call()) << "call " << calls;
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - before).count());
            for (std::size_t index = 0; index < sockets.size(); ++index) {
                // A connection once found closed is not asked again, so `closed` counts each
                // socket once and can be compared with their number.
                if (!gone[index] && closed_by_server(sockets[index])) {
                    gone[index] = true;
                    ++closed;
                }
            }
            // Taken after the first sweep, so it shows how many slow connections were still open
            // when the first call had been answered. It is printed, not checked.
            if (calls++ == 0) held_at_first_answer = sockets.size() - closed;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a page's pace, not a flood
        }
        dripping = false;
        // The drip must have ended before the sockets are closed: a freed descriptor number can be
        // reused, and a late drip would then write into some other connection.
        drip.join();
        for (int fd : sockets) ::close(fd);
        std::printf("[ %s ] %d calls, slowest answer %.3f s, %zu of %d slow connections open at the first answer, "
                    "all let go after %.1f s\n",
                    slow.name, calls, slowest, held_at_first_answer, slow.connections,
                    std::chrono::duration<double>(Clock::now() - started).count());
        EXPECT_EQ(closed, sockets.size()) << "slow connections the server still holds after 30 s";
        // An answer may take longer than usual on a loaded machine, but 5 seconds is still well
        // within the clients' 10 second limit, so a slow answer is seen as such and not as a lost
        // one.
        EXPECT_LT(slowest, 5.0);
    }
}

TEST(HttpServer, GuardsEveryRoute) {
    Served served;
    ASSERT_TRUE(served.bound());
    // Two real files are laid out, a cover under a project's assets and `app-state.json` at the
    // top of the data folder. Since the second exists, its 404 below shows a refusal by place and
    // not a missing file.
    fs::path assets = served.data() / "projects" / "p" / "assets" / "covers";
    fs::create_directories(assets);
    std::ofstream(assets / "c.png") << "png";
    std::ofstream(served.data() / "app-state.json") << "{}";
    std::string token = served.token();
    std::string own = "127.0.0.1:" + std::to_string(served.port());
    std::string asset_query = "/asset?token=" + token + "&path=";

    struct Row {
        const char* name;
        const char* method;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    // The statuses follow the gate's rules over a live connection, and a row with a fault in the
    // token, host or origin must give 403. The asset rows pass the gate with the query token, so
    // their 200 and 404 come from the route behind it.
    const Row rows[] = {
        {"the page without the token", "GET", "/", {}, 403},
        {"the page with the printed address", "GET", "/?token=" + token, {}, 200},
        {"the page with the cookie", "GET", "/", {{"Cookie", "pagora_token=" + token}}, 200},
        {"a command with the token in the query only", "POST", "/ipc/invoke?token=" + token, {}, 403},
        {"a command with the header", "POST", "/ipc/invoke", {{"X-Pagora-Token", token}}, 200},
        {"a command with a wrong token", "POST", "/ipc/invoke", {{"X-Pagora-Token", token + "0"}}, 403},
        {"a command under another host name", "POST", "/ipc/invoke",
         {{"X-Pagora-Token", token}, {"Host", "pagora.example:" + std::to_string(served.port())}}, 403},
        {"a command from another origin", "POST", "/ipc/invoke",
         {{"X-Pagora-Token", token}, {"Origin", "http://pagora.example"}}, 403},
        {"a command from our own origin", "POST", "/ipc/invoke", {{"X-Pagora-Token", token}, {"Origin", "http://" + own}}, 200},
        {"the event queue with the query token", "GET", "/ipc/poll?client=a&token=" + token, {}, 200},
        {"the event queue with the header only", "GET", "/ipc/poll?client=a", {{"X-Pagora-Token", token}}, 403},
        {"a project's cover", "GET", asset_query + (assets / "c.png").string(), {}, 200},
        {"the recent-projects file", "GET", asset_query + (served.data() / "app-state.json").string(), {}, 404},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto client = served.client();
        // Every POST row sends the same valid command, so a status other than 200 can come from
        // the head alone.
        auto answer = std::string(row.method) == "GET"
                          ? client.Get(row.path.c_str(), row.headers)
                          : client.Post(row.path.c_str(), row.headers, R"({"cmd":"get_app_version"})", "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        // The policy is expected on every row, refusals and the 404 included, not just on pages.
        EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), content_security_policy());
    }
}

TEST(HttpServer, AnswersUncompressed) {
    Served served;
    ASSERT_TRUE(served.bound());
    auto client = served.client();
    // Without this the client could unpack a compressed body by itself, and the search for the
    // plain text below would pass all the same.
    client.set_decompress(false);
    auto answer = client.Post("/ipc/invoke", {{"X-Pagora-Token", served.token()}, {"Accept-Encoding", "br, gzip, deflate"}},
                              R"({"cmd":"get_app_version"})", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_FALSE(answer->has_header("Content-Encoding"));
    EXPECT_NE(answer->body.find("\"1.0.1\""), std::string::npos);
}

TEST(HttpServer, AWrittenAnswerIsTheTreesTextOnEveryPath) {
    Served served;
    ASSERT_TRUE(served.bound());
    // Answers the body whatever the status, or a fixed text when there was no answer, so a failure
    // shows up in the comparisons that follow.
    auto invoke = [&](const std::string& body) {
        auto answer = served.client().Post("/ipc/invoke", {{"X-Pagora-Token", served.token()}}, body, "application/json");
        return answer ? answer->body : std::string("no answer");
    };
    json::Json made = json::read_written(invoke(R"({"cmd":"create_project","args":{"name":"Awkward"}})"));
    ASSERT_TRUE(made["ok"].get<bool>()) << json::dump(made);
    std::string project = made["value"]["project_id"].get<std::string>();
    {
        // Texts the outline carries as they are stored (the rows' reader refuses what is no UTF-8): escapes,
        // characters outside the BMP, a tag list kept as its text, and counts at the ends of their range.
        SQLite::Database conn = db::open_existing_project_database(project);
        std::string controls;
        // Collects the characters 1 to 31. Zero is left out here and goes into the blurb instead,
        // where it is added as a single char because a literal would end at it.
        for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
        db::execute(conn, "UPDATE books SET synopsis = ?1, blurb = ?2, word_count = 2147483647",
                    "\"q\" \\ \x7f " + controls, std::string("\U0001F600 \u2028 nul") + '\0' + "end");
        db::execute(conn, "UPDATE chapters SET summary = ?1, word_count = -2147483648", "\U0010FFFF \U0001D11E");
        // No double can hold `1e400`, so the tags come through unchanged only if they are handled
        // as text and never parsed into numbers.
        db::execute(conn, "UPDATE scenes SET outline_notes = ?1, tags = ?2, pov_character_id = NULL",
                    "line\nnext\ttab", R"(["a\"b", 1e400])");
    }
    std::string expected;
    {
        SQLite::Database conn = db::open_existing_project_database(project);
        // The reference is made the long way, through a JSON tree and its dump; the server's
        // answer has to match it byte for byte.
        expected = json::dump(json::to_json(workspace::get_workspace_data(conn)));
    }
    std::string call = R"({"projectId":")" + project + R"("})";
    // Makes sure the awkward texts really reached the outline; otherwise the comparisons below
    // could agree on harmless data.
    ASSERT_NE(expected.find("\\u0001"), std::string::npos);

    // Over HTTP the value sits inside an envelope with `ok`; the command line below prints the
    // bare value and a line end.
    EXPECT_EQ(invoke(R"({"cmd":"get_workspace_data","args":)" + call + "}"), R"({"ok":true,"value":)" + expected + "}");
    ::testing::internal::CaptureStdout();
    int status = run_cli_call(served.app(), "get_workspace_data", call);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected + "\n");
    EXPECT_EQ(status, 0);
}

/// Median of the timings in seconds.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Reads one HTTP answer from the socket (head and a Content-Length body); empty when it failed.
std::string read_answer(int fd) {
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos, length = 0;
    while (true) {
        if (head_end == std::string::npos) {
            head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                std::size_t at = data.find("Content-Length: ");
                if (at == std::string::npos || at > head_end) return {};
                // The 16 skips `Content-Length: `, and `stoul` stops by itself at the line end
                // after the digits.
                length = std::stoul(data.substr(at + 16));
            }
        }
        if (head_end != std::string::npos && data.size() >= head_end + 4 + length) return data;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

// Builds the head alone, blank line included. The caller appends the body, and may announce a
// length it does not send, which is how the tests below make bodies that are too large or
// unfinished.
std::string invoke_request(int port, const std::string& token, std::size_t length) {
    return "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nX-Pagora-Token: " + token +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(HttpServer, BoundsWhatAPageSends) {
    ServeOptions options;
    // A bound of 1048576 bytes and half a second for a body keep the test short; both are far from
    // what the small command needs.
    options.max_request_body = std::size_t{1} << 20;
    options.body_deadline = std::chrono::milliseconds(500);
    Served served(options);
    ASSERT_TRUE(served.bound());
    const std::string call = R"({"cmd":"get_app_version"})";

    // A body past the bound is refused from its head, before a byte of it is sent.
    int large = connect_to(served.port());
    // The announced length is 1048577, one byte past the bound, and no body follows, so a server
    // that waited for it could not answer 413.
    send_text(large, invoke_request(served.port(), served.token(), (std::size_t{1} << 20) + 1));
    // Twelve characters cover `HTTP/1.1` and the status. A failed read gives an empty text, which
    // fails the comparison too.
    EXPECT_EQ(read_answer(large).substr(0, 12), "HTTP/1.1 413");
    ::close(large);

    // Bodies that arrive a byte at a time hold no worker, and go once their time is up.
    std::vector<int> slow;
    for (int index = 0; index < 100; ++index) {
        slow.push_back(connect_to(served.port()));
        // Each connection sends the first of the 25 bytes its head promises and then nothing more.
        send_text(slow.back(), invoke_request(served.port(), served.token(), call.size()) + "{");
    }
    auto before = Clock::now();
    // This call is made while the 100 bodies may still be pending; it must be answered without
    // waiting for them one after another.
    EXPECT_TRUE(served.authenticated_call());
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 5.0);
    for (int fd : slow) {
        // The read blocks until the server answers, so the test needs no sleep to get past the
        // deadline.
        EXPECT_EQ(read_answer(fd).substr(0, 12), "HTTP/1.1 408");
        ::close(fd);
    }

    // Kept-alive connections that carried the token outlast a crowd of strangers past the gate's cap.
    std::vector<int> pages;
    for (int index = 0; index < 8; ++index) {
        pages.push_back(connect_to(served.port()));
        send_text(pages.back(), invoke_request(served.port(), served.token(), call.size()) + call);
        // Reading the whole answer matters: it shows the token was accepted on this connection,
        // and leaves no bytes that the next read would mistake for the second answer.
        EXPECT_EQ(read_answer(pages.back()).substr(0, 12), "HTTP/1.1 200");
    }
    std::vector<int> strangers;
    // The strangers connect and send nothing, so none of them ever shows a token.
    for (int index = 0; index < 300; ++index) strangers.push_back(connect_to(served.port()));
    EXPECT_TRUE(served.authenticated_call());
    for (int fd : pages) {
        // The same sockets are used again after the crowd has arrived; had the server dropped them
        // to make room, the read would come back empty.
        send_text(fd, invoke_request(served.port(), served.token(), call.size()) + call);
        EXPECT_EQ(read_answer(fd).substr(0, 12), "HTTP/1.1 200");
        ::close(fd);
    }
    for (int fd : strangers) ::close(fd);
}

// Compares the median time of a small call on one kept connection with that of a bare echo on the
// same machine. Measuring a reference first lets the limit scale with the machine's speed instead
// of being a fixed time.
TEST(HttpServer, SmallCallsOnOneConnectionGoWithoutTheAcknowledgementStall) {
    // The reference: a raw loopback round trip of a small message through an echoing socket.
    testing::LoopbackListener loopback = testing::listen_on_loopback(1);
    ASSERT_GE(loopback.fd, 0);
    int listener = loopback.fd;
    constexpr int rounds = 200;
    std::thread echo([listener] {
        int peer = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        for (int round = 0; round < rounds; ++round) {
            ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            // The echo also ends when the other side closes, so the join below does not depend on
            // all 200 rounds having run.
            if (got <= 0) break;
            [[maybe_unused]] ssize_t sent = ::send(peer, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
        }
        ::close(peer);
    });
    int raw = connect_to(loopback.port);
    ASSERT_GE(raw, 0);
    std::vector<double> raw_trips;
    const std::string ping(100, 'p');
    for (int round = 0; round < rounds; ++round) {
        auto before = Clock::now();
        ASSERT_EQ(::send(raw, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
        std::size_t received = 0;
        char buffer[256];
        // TCP may deliver the 100 bytes in pieces, so the round trip is over only when all of them
        // are back.
        while (received < ping.size()) {
            ssize_t got = ::recv(raw, buffer, sizeof buffer, 0);
            ASSERT_GT(got, 0);
            received += static_cast<std::size_t>(got);
        }
        raw_trips.push_back(std::chrono::duration<double>(Clock::now() - before).count());
    }
    ::close(raw);
    echo.join();
    ::close(listener);

    Served served;
    ASSERT_TRUE(served.bound());
    // One connection serves all 200 calls, because the stall being looked for arises between
    // messages on a connection that stays open.
    int fd = connect_to(served.port());
    ASSERT_GE(fd, 0);
    std::string body = R"({"cmd":"get_app_version"})";
    std::string request = "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) +
                          "\r\nX-Pagora-Token: " + served.token() +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    std::vector<double> calls;
    for (int call = 0; call < rounds; ++call) {
        auto before = Clock::now();
        // Head and body leave in one send, so any waiting between small writes would have to come
        // from the server's side.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        std::string answer = read_answer(fd);
        calls.push_back(std::chrono::duration<double>(Clock::now() - before).count());
        ASSERT_NE(answer.find("\"1.0.1\""), std::string::npos) << "call " << call << " on the one connection";
    }
    ::close(fd);
    // The median is used so that a few rounds delayed by the scheduler do not decide the result.
    // With a raw median of 20 us the limit below is 5 ms, clear of the 40 ms stall.
    double raw_median = median_of(raw_trips), call_median = median_of(calls);
    std::printf("raw loopback round trip median %.1f us; served call median %.1f us (%.0f times)\n", raw_median * 1e6,
                call_median * 1e6, call_median / raw_median);
    // The stall costs about 40 ms a call, some thousand raw round trips; a call's own work is far less.
    EXPECT_LT(call_median, 250 * raw_median);
}

TEST(HttpServer, PortChoice) {
    Served busy;  // another server of ours, listening
    ASSERT_TRUE(busy.bound());
    int taken = busy.port();

    struct Row {
        const char* name;
        ServeOptions options;
        bool binds;
    };
    ServeOptions exact;
    // `port` is a demand and `preferred_port` a wish: on the same busy port, the first must make
    // the bind fail and the second must move on to another port.
    exact.port = taken;
    ServeOptions preferred;
    preferred.preferred_port = taken;
    const Row rows[] = {
        {"--port on a busy port fails", exact, false},
        {"a busy preferred port falls back to a free one", preferred, true},
        {"no wish takes a free port", ServeOptions{}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // This server overlaps with `busy` and ends first in each round, which keeps the data
        // folder variable properly nested.
        Served served(row.options);
        EXPECT_EQ(served.bound(), row.binds);
        if (served.bound()) {
            // The port in use must not be shared; a bind that succeeded on it would let two
            // servers compete for the same connections.
            EXPECT_NE(served.port(), taken);
            EXPECT_TRUE(served.authenticated_call());
        }
    }
    // The first server must still answer after the others have come and gone.
    EXPECT_TRUE(busy.authenticated_call());
}

}  // namespace
}  // namespace pagora::ipc

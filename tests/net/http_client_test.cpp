#include <gtest/gtest.h>

#include "net/http_client.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;
using pagora::net::status_text;

namespace pagora {
namespace {

TEST(HttpClient, StatusTexts) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(418), "418 I'm a teapot");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace pagora

#include <atomic>
#include <thread>

#include "support/loopback_server.h"

namespace pagora {
namespace {

/// A route that sends its headers, then one byte once `release` is set, then holds until `finish`.
struct HeldServer {
    testing::LoopbackServer server;
    std::atomic<bool> release = false;
    std::atomic<bool> finish = false;
    std::string base;
    HeldServer() {
        server.get("/held", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
                while (!release && !finish) std::this_thread::yield();
                if (!sink.write("a", 1)) return false;
                while (!finish) {
                    if (!sink.is_writable()) return false;
                    std::this_thread::yield();
                }
                sink.done();
                return true;
            });
        });
        base = server.start();
    }
    ~HeldServer() { finish = true; }
};

TEST(HttpClientStream, TellsTheStatusBeforeTheFirstChunk) {
    HeldServer peer;
    std::atomic<long> status = 0;
    std::atomic<int> chunks = 0;
    std::atomic<int> chunks_at_status = -1;
    HttpRequest request;
    request.url = peer.base + "/held";
    std::thread transfer([&] {
        HttpClient().stream(
            request, [&](std::string_view) { return ++chunks, true; },
            [&](long told) {
                chunks_at_status = chunks.load();
                status = told;
            });
    });
    while (status == 0) std::this_thread::yield();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(chunks_at_status, 0);
    peer.release = true;
    while (chunks == 0) std::this_thread::yield();
    peer.finish = true;
    transfer.join();
}

TEST(HttpClientStream, TheTimeLimitCoversTheBody) {
    HeldServer peer;
    peer.release = true;
    HttpRequest request;
    request.url = peer.base + "/held";
    request.timeout = std::chrono::milliseconds(300);
    std::atomic<int> chunks = 0;
    try {
        HttpClient().stream(request, [&](std::string_view) { return ++chunks, true; }, [](long) {});
        ADD_FAILURE() << "no time-out";
    } catch (const HttpError& error) {
        EXPECT_TRUE(error.timed_out());
        EXPECT_TRUE(error.during_body());
    }
    EXPECT_EQ(chunks, 1);
}

TEST(HttpClientStream, AHandlerAnsweringFalseStopsWithoutError) {
    HeldServer peer;
    peer.release = true;
    HttpRequest request;
    request.url = peer.base + "/held";
    int chunks = 0;
    HttpResponse response = HttpClient().stream(request, [&](std::string_view) { return ++chunks, false; }, [](long) {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(chunks, 1);
}

}  // namespace
}  // namespace pagora

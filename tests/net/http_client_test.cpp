/*
 * Runs HttpClient against servers inside the test process to fix when a streamed reply tells its
 * status, what ends a transfer, and which flags the resulting HttpError carries. The server
 * fixtures share atomics with the tests: route handlers poll or update them while the test body
 * sets or reads them, so a test decides how far a reply gets. A limit that is passed throws,
 * whereas a chunk handler answering false ends the transfer with a normal response. The fixtures'
 * destructors raise `finish` before the server member goes, so a waiting handler lets go.
 */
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
    // A number without a known reason phrase still gives text: the number itself, then a fixed
    // placeholder.
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace pagora

#include <atomic>
#include <chrono>
#include <thread>

#include "support/loopback_server.h"

namespace pagora {
namespace {

/// A route that sends its headers, then one byte once `release` is set, then holds until `finish`.
struct HeldServer {
    testing::LoopbackServer server;
    std::atomic<bool> release = false;
    std::atomic<bool> finish = false;
    // The result of start(); tests append a route's path to it to form the URL.
    std::string base;
    HeldServer() {
        server.get("/held", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
                while (!release && !finish) std::this_thread::yield();
                // The wait above also ends on `finish`, so a test that gives up before setting
                // `release` leaves no handler spinning.
                if (!sink.write("a", 1)) return false;
                while (!finish) {
                    // Once the client has gone, for instance after its time-out, there is nobody
                    // to hold the body open for, so the handler ends without waiting for `finish`.
                    if (!sink.is_writable()) return false;
                    std::this_thread::yield();
                }
                // Marks the chunked body as complete, so the client sees a regular end and not a
                // broken transfer.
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
    // Zero is no HTTP status, so it can mean "not told yet" for the waiting loop below.
    std::atomic<long> status = 0;
    std::atomic<int> chunks = 0;
    // Starts at -1 so that a status callback that never ran can't pass for one that ran before the
    // first chunk.
    std::atomic<int> chunks_at_status = -1;
    HttpRequest request;
    request.url = peer.base + "/held";
    std::thread transfer([&] {
        HttpClient().stream(
            request, [&](std::string_view) { return ++chunks, true; },
            [&](long told) {
                // Stored before `status`, because the test thread waits for `status` and then
                // reads this value; the other way round it could still read -1.
                chunks_at_status = chunks.load();
                status = told;
            });
    });
    while (status == 0) std::this_thread::yield();
    // These checks don't end the test on failure, which matters while the thread is running:
    // returning early would destroy a joinable std::thread and terminate the process.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(chunks_at_status, 0);
    // Set only after the checks, so the zero chunks seen above are forced by the server and not a
    // matter of timing.
    peer.release = true;
    while (chunks == 0) std::this_thread::yield();
    // Has to come before join(): the server holds the body open until then, and the transfer would
    // not end.
    peer.finish = true;
    transfer.join();
}

TEST(HttpClientStream, TheTimeLimitCoversTheBody) {
    HeldServer peer;
    // Headers and the one byte go out at once and then the body hangs, so the 300 ms can only run
    // out during the body. A limit on the wait for headers alone would not end this transfer.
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
    // The byte that came before the time-out was still handed to the handler.
    EXPECT_EQ(chunks, 1);
}

TEST(HttpClientStream, AHandlerAnsweringFalseStopsWithoutError) {
    HeldServer peer;
    peer.release = true;
    HttpRequest request;
    request.url = peer.base + "/held";
    int chunks = 0;
    // `finish` is not set while this runs, so the handler's false is what ends the transfer. The
    // caller still gets a response with its status.
    HttpResponse response = HttpClient().stream(request, [&](std::string_view) { return ++chunks, false; }, [](long) {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(chunks, 1);
}

/// Routes whose bodies never end ("/endless" at 200, "/endless-error" at 500) or go quiet after a
/// first piece ("/quiet"), until the test is over.
struct HostilePeer {
    testing::LoopbackServer server;
    std::atomic<bool> finish = false;
    // Bytes the endless routes have handed over, which shows how long the client went on reading.
    std::atomic<std::size_t> sent = 0;
    std::string base;
    HostilePeer() {
        auto endless = [this](int status) {
            // `status` is captured by value, because the returned handler outlives this call and
            // the constructor.
            return [this, status](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                response.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
                    static const std::string block(64 * 1024, 'a');
                    // Returning false ends the body, either at the end of the test or once the
                    // client has closed its side; a block that failed to go out is not counted in
                    // `sent`.
                    if (finish || !sink.write(block.data(), block.size())) return false;
                    sent += block.size();
                    return true;
                });
            };
        };
        server.get("/endless", endless(200));
        server.get("/endless-error", endless(500));
        server.get("/quiet", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/json", [this](std::size_t offset, httplib::DataSink& sink) {
                // The offset is the number of body bytes sent so far, so it is 0 on the first call
                // only. Later calls send nothing and just keep the connection open.
                if (offset == 0) return sink.write("{\"a\":", 5);
                while (!finish && sink.is_writable()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return false;
            });
        });
        base = server.start();
    }
    ~HostilePeer() { finish = true; }
};

TEST(HttpClientBounds, AWholeBodyEndsAtItsBoundOrItsQuietTime) {
    struct Case {
        const char* path;
        long status;
        bool too_large;
        bool timed_out;
        const char* text;
    };
    // The bound of 1 << 20 is 1048576 bytes, or sixteen of the server's 64 KiB blocks. The two
    // endless rows differ in status alone: a failing reply is bounded like a good one and still
    // reports its own status.
    const Case cases[] = {
        {"/endless", 200, true, false, "the reply passed its 1 MB bound"},
        {"/endless-error", 500, true, false, "the reply passed its 1 MB bound"},
        {"/quiet", 200, false, true, "the reply sent nothing for 300 ms"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        // A new peer for each row, so that `sent` starts at 0.
        HostilePeer peer;
        HttpRequest request;
        request.url = peer.base + row.path;
        request.max_body = std::size_t{1} << 20;
        request.max_quiet = std::chrono::milliseconds(300);
        try {
            HttpClient().send(request);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.status(), row.status);
            EXPECT_TRUE(error.during_body());
            EXPECT_EQ(error.too_large(), row.too_large);
            EXPECT_EQ(error.timed_out(), row.timed_out);
            EXPECT_EQ(std::string(error.what()), row.text);
        }
        // The client stopped reading at the bound; the peer got no further than the sockets' buffers.
        EXPECT_LT(peer.sent.load(), std::size_t{16} << 20);
    }
}

TEST(HttpClientBounds, AStreamedFailingReplyIsBoundedToo) {
    HostilePeer peer;
    HttpRequest request;
    request.url = peer.base + "/endless-error";
    request.max_body = std::size_t{1} << 20;
    int chunks = 0;
    try {
        // The body of a 500 reply never reaches the chunk handler, so the client must bound it
        // itself; the count of 0 below confirms which side consumed it.
        HttpClient().stream(request, [&](std::string_view) { return ++chunks, true; });
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_TRUE(error.too_large());
        EXPECT_EQ(error.status(), 500);
    }
    EXPECT_EQ(chunks, 0);
}

}  // namespace
}  // namespace pagora

/*
 * Follows a model pull from raw bytes to the events a listener receives. The reader tests feed
 * PullStreamReader by hand to cover chunk borders and endings, and the later tests run
 * pull_ollama_model against a loopback server to cover the request, HTTP errors and broken
 * connections. Events are collected as compact JSON text, so their order, number and key order are
 * all checked.
 */
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "json/record.h"
#include "providers/model_pull.h"
#include "support/loopback_server.h"

using pagora::providers::PullStreamReader;
using pagora::providers::pull_ollama_model;

namespace pagora {
namespace {

using testing::LoopbackServer;

// The channel keeps a pointer to this object, so a Recorded must stay in place and outlive
// whatever holds its channel. The tests declare it before the reader for that reason.
struct Recorded {
    std::vector<std::string> events;  // compact JSON of each event
    ipc::Channel channel() {
        return ipc::Channel([this](const json::Json& event) { events.push_back(json::dump(event)); });
    }
};

// Eleven lines that yield six events. Blank lines, text that is not JSON and a negative total are
// passed over without ending the pull, "{}" still counts as progress, and nothing after success is
// reported. The literal is split before "chargement" because its c is a hex digit and would be
// taken into the \xA9 escape.
const std::string progress_stream =
    "{\"status\":\"pulling manifest\"}\n"
    "\n"
    "   \t\n"
    "{\"status\":\"pulling 6a0746a1ec1a\",\"total\":4661211808,\"completed\":1048576,\"digest\":\"sha256:6a07\"}\n"
    "not json\n"
    "{\"total\":-1}\n"
    "{\"status\":\"t\xC3\xA9l\xC3\xA9" "chargement \xF0\x9F\x93\xA6\"}\r\n"
    "{\"total\":12}\n"
    "{}\n"
    "{\"status\":\"success\"}\n"
    "{\"status\":\"never read\"}\n";

// The digest is not passed on, a missing status becomes an empty string and missing counts become
// null.
const std::vector<std::string> progress_events = {
    R"({"type":"progress","data":{"model":"m","status":"pulling manifest","total":null,"completed":null}})",
    R"({"type":"progress","data":{"model":"m","status":"pulling 6a0746a1ec1a","total":4661211808,"completed":1048576}})",
    "{\"type\":\"progress\",\"data\":{\"model\":\"m\",\"status\":\"t\xC3\xA9l\xC3\xA9" "chargement \xF0\x9F\x93\xA6\",\"total\":null,\"completed\":null}}",
    R"({"type":"progress","data":{"model":"m","status":"","total":12,"completed":null}})",
    R"({"type":"progress","data":{"model":"m","status":"","total":null,"completed":null}})",
    R"({"type":"complete","data":{"model":"m"}})",
};

// The result must not depend on how the network splits the bytes. Cuts at 0, at the end and at
// equal positions also feed empty chunks. The steps of 3 and 7 keep the number of runs down while
// still moving the cuts through lines and characters.
TEST(PullStreamReader, EveryChunkingGivesTheSameEvents) {
    // Two cuts anywhere in the stream: in lines, in characters, at line ends.
    for (std::size_t first = 0; first <= progress_stream.size(); first += 3) {
        for (std::size_t second = first; second <= progress_stream.size(); second += 7) {
            Recorded recorded;
            // A new reader for each pair of cuts, since it carries an unfinished line from one
            // feed to the next.
            PullStreamReader reader("m", recorded.channel());
            reader.feed(std::string_view(progress_stream).substr(0, first));
            reader.feed(std::string_view(progress_stream).substr(first, second - first));
            reader.feed(std::string_view(progress_stream).substr(second));
            // ASSERT stops at the first bad pair of cuts; EXPECT could report the same fault for a
            // great many of them.
            ASSERT_EQ(reader.finish(), PullStreamReader::State::complete);
            ASSERT_EQ(recorded.events, progress_events) << first << "/" << second;
        }
    }
}

// The first stream has no final newline, so its success counts only once finish handles the
// remaining text. The second never reports success and fails for that reason. In the third the
// error settles the result, and the success after it changes nothing.
TEST(PullStreamReader, EndingsAndInStreamErrors) {
    const struct {
        std::string stream;
        PullStreamReader::State state;
        // Only the last element is compared with the last recorded event.
        std::vector<std::string> last_events;
    } cases[] = {
        {"{\"status\":\"a\"}\n{\"status\":\"success\"}", PullStreamReader::State::complete,
         {R"({"type":"complete","data":{"model":"m"}})"}},
        {"{\"status\":\"a\"}\n", PullStreamReader::State::failed,
         {R"({"type":"error","data":{"model":"m","message":"Ollama pull ended before the model was complete"}})"}},
        {"{\"status\":\"a\"}\n{\"error\":\"pull model manifest: file does not exist\"}\n{\"status\":\"success\"}\n",
         PullStreamReader::State::failed,
         {R"({"type":"error","data":{"model":"m","message":"Ollama pull failed: pull model manifest: file does not exist"}})"}},
    };
    for (const auto& expected : cases) {
        Recorded recorded;
        PullStreamReader reader("m", recorded.channel());
        reader.feed(expected.stream);
        EXPECT_EQ(reader.finish(), expected.state) << expected.stream;
        // Calling back() on an empty vector is undefined, so the test has to stop here when
        // nothing was recorded.
        ASSERT_FALSE(recorded.events.empty());
        EXPECT_EQ(recorded.events.back(), expected.last_events.back());
        std::size_t closing = 0;
        for (const std::string& event : recorded.events) {
            // Adds 1 for an event that closes the pull and 0 for the rest. A listener must get
            // exactly one closing event, never both an error and a completion.
            closing += event.starts_with("{\"type\":\"complete\"") || event.starts_with("{\"type\":\"error\"");
        }
        EXPECT_EQ(closing, 1u) << expected.stream;
    }
}

/// A pull server that writes the stream in the given pieces, each flushed on its own.
void serve_pieces(LoopbackServer& server, std::vector<std::string> pieces, int status = 200) {
    // The pieces are captured by value because the handler runs after this function has returned.
    server.post("/api/pull", [pieces, status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        // Any other status sends the first piece alone as a plain body, so the list must not be
        // empty.
        if (status != 200) {
            response.set_content(pieces.front(), "text/plain");
            return;
        }
        // Copied once more, as the provider is called after the handler itself has returned.
        response.set_chunked_content_provider("application/x-ndjson", [pieces](std::size_t, httplib::DataSink& sink) {
            for (const std::string& piece : pieces) {
                sink.write(piece.data(), piece.size());
                // The pause makes it likely that the pieces arrive as separate reads; written back
                // to back they could be merged into one.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            sink.done();
            return true;
        });
    });
}

// Only AppError is caught. The fallback text matches none of the expected messages, so a pull that
// wrongly succeeds fails the comparison.
std::string pull_failure(const std::string& base, Recorded& recorded) {
    try {
        pull_ollama_model("m", base, recorded.channel());
    } catch (const AppError& error) {
        return error.message();
    }
    return "no failure";
}

TEST(PullOllamaModel, StreamsFromALoopbackServer) {
    LoopbackServer server;
    // Cut inside a line and inside the four-byte character.
    std::size_t in_character = progress_stream.find("\xF0\x9F") + 2;
    serve_pieces(server, {progress_stream.substr(0, 10), progress_stream.substr(10, in_character - 10),
                          progress_stream.substr(in_character)});
    std::string base = server.start();
    Recorded recorded;
    // The extra slashes must be removed before the path is added; the server has to see exactly
    // "/api/pull".
    pull_ollama_model("m", base + "///", recorded.channel());
    EXPECT_EQ(recorded.events, progress_events);
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].path, "/api/pull");
    EXPECT_EQ(server.seen()[0].body, R"({"model":"m","stream":true})");
}

TEST(PullOllamaModel, FailuresAreFailedCommands) {
    {
        LoopbackServer server;
        serve_pieces(server, {"{\"status\":\"pulling\"}\n{\"error\":\"disk full\"}\n"});
        Recorded recorded;
        // The thrown error carries the "Invalid project: " prefix, while the event holds the bare
        // message.
        EXPECT_EQ(pull_failure(server.start(), recorded), "Invalid project: Ollama pull failed: disk full");
        EXPECT_EQ(recorded.events.back(), R"({"type":"error","data":{"model":"m","message":"Ollama pull failed: disk full"}})");
    }
    {
        LoopbackServer server;
        // This body would be a valid stream line, but with a 404 it is quoted whole in the message
        // instead of being read as a pull error.
        serve_pieces(server, {"{\"error\":\"model \\\"m\\\" not found\"}"}, 404);
        Recorded recorded;
        std::string message = "Ollama returned 404 Not Found \u2014 {\"error\":\"model \\\"m\\\" not found\"}";
        EXPECT_EQ(pull_failure(server.start(), recorded), "Invalid project: " + message);
        EXPECT_EQ(recorded.events, std::vector<std::string>{json::dump(
                                       json::Json{{"type", "error"}, {"data", {{"model", "m"}, {"message", message}}}})});
    }
    {
        // The server drops the connection in the middle of the reply.
        LoopbackServer server;
        server.post("/api/pull", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/x-ndjson", [](std::size_t, httplib::DataSink& sink) {
                // The 19 bytes hold one complete line of 15 and the start of another.
                sink.write("{\"status\":\"a\"}\n{\"sta", 19);
                // Returning false makes the server close the connection without ending the chunked
                // body, so the client sees a read error and not a normal end of stream.
                return false;
            });
        });
        Recorded recorded;
        // Only the start is compared, because the rest comes from the network layer.
        EXPECT_TRUE(pull_failure(server.start(), recorded).starts_with("Invalid project: Stream read error: "));
        // The one event is the progress of the complete line. The broken line yields none, and on
        // this path the failure is thrown without an error event.
        EXPECT_EQ(recorded.events.size(), 1u);
    }
    {
        Recorded recorded;
        // With nothing listening there is no reply at all, and the failure is only thrown; the 404
        // above also sent an event.
        EXPECT_TRUE(pull_failure(testing::dead_base_url(), recorded).starts_with("Invalid project: Ollama pull request failed: "));
        EXPECT_TRUE(recorded.events.empty());
    }
}

}  // namespace
}  // namespace pagora

/*
 * Tests the gate that judges a request by its head alone, before any body is read, and the answers
 * it sends when it refuses. The first test feeds received text with a fixed port and token to
 * `judge_head` and compares verdicts; the second checks the text `gate_answer` makes from a
 * verdict. No socket is opened in either.
 */
#include <string>

#include <gtest/gtest.h>

#include "ipc/http_gate.h"
#include "ipc/http_request_head.h"

namespace pagora::ipc {
namespace {

// The rows spell this port out in their Host and Origin lines, so a change here must be made there
// too.
constexpr int port = 4321;
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";

// Each header passed in brings its own line end, so the last one added here forms the blank line
// that ends a head. With no headers, the request line is followed directly by that blank line.
std::string head(const std::string& request_line, const std::string& headers) {
    return request_line + "\r\n" + headers + "\r\n";
}

TEST(HttpGate, JudgesRequestHeads) {
    const std::string own = "Host: 127.0.0.1:4321\r\n";
    struct Row {
        const char* name;
        std::string received;
        GateVerdict verdict;
    };
    // The token counts in a different place for each kind of route: query or cookie for the page,
    // the header for posted commands, the query for the event queue. `%74oken` decodes to `token`
    // and must be accepted. `/ipc%2Fpoll` decodes to the event queue, where a cookie is not
    // enough; judged undecoded it could pass as a page, for which the cookie suffices. The wrong
    // token is the right one with a `0` added, so a comparison of the beginning alone would fail
    // this row.
    const Row rows[] = {
        {"a head still arriving", "GET / HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n", GateVerdict::wait},
        {"a head past the limit without its end", "GET / HTTP/1.1\r\nX: " + std::string(head_limit, 'a'),
         GateVerdict::too_large},
        {"a request line without a version", head("GET /", own), GateVerdict::bad_request},
        {"the page with the printed address", head("GET /?token=" + token + " HTTP/1.1", own), GateVerdict::admit},
        {"the page with a percent-encoded token", head("GET /?x=1&%74oken=" + token + " HTTP/1.1", own),
         GateVerdict::admit},
        {"the page with the cookie", head("GET /editor HTTP/1.1", own + "Cookie: a=b; pagora_token=" + token + "\r\n"),
         GateVerdict::admit},
        {"the page without the token", head("GET / HTTP/1.1", own), GateVerdict::forbidden},
        {"the page under localhost", head("GET /?token=" + token + " HTTP/1.1", "Host: localhost:4321\r\n"),
         GateVerdict::admit},
        {"another port", head("GET /?token=" + token + " HTTP/1.1", "Host: 127.0.0.1:4322\r\n"), GateVerdict::forbidden},
        {"no host", head("GET /?token=" + token + " HTTP/1.1", ""), GateVerdict::forbidden},
        {"a second host is ignored", head("GET /?token=" + token + " HTTP/1.1", own + "Host: evil.example\r\n"),
         GateVerdict::admit},
        {"a command with the header, any case",
         head("POST /ipc/invoke HTTP/1.1", own + "x-pagora-token: " + token + "\r\n"), GateVerdict::admit},
        {"a command with the token in the query only", head("POST /ipc/invoke?token=" + token + " HTTP/1.1", own),
         GateVerdict::forbidden},
        {"a command with the cookie only",
         head("POST /ipc/invoke HTTP/1.1", own + "Cookie: pagora_token=" + token + "\r\n"), GateVerdict::forbidden},
        {"a command with a wrong token",
         head("POST /ipc/invoke HTTP/1.1", own + "X-Pagora-Token: " + token + "0\r\n"), GateVerdict::forbidden},
        {"a command from another origin",
         head("POST /ipc/invoke HTTP/1.1", own + "Origin: http://pagora.example\r\nX-Pagora-Token: " + token + "\r\n"),
         GateVerdict::forbidden},
        {"a command from our own origin",
         head("POST /ipc/emit HTTP/1.1", own + "Origin: http://127.0.0.1:4321\r\nX-Pagora-Token: " + token + "\r\n"),
         GateVerdict::admit},
        {"a project claim with the header",
         head("POST /ipc/project-claim HTTP/1.1", own + "X-Pagora-Token: " + token + "\r\n"), GateVerdict::admit},
        {"a project claim with the token in the query only",
         head("POST /ipc/project-claim?token=" + token + " HTTP/1.1", own), GateVerdict::forbidden},
        {"the end's answer with the cookie only",
         head("POST /ipc/closed HTTP/1.1", own + "Cookie: pagora_token=" + token + "\r\n"), GateVerdict::forbidden},
        {"the event queue with the query token", head("GET /ipc/poll?client=a&token=" + token + " HTTP/1.1", own),
         GateVerdict::admit},
        {"the event queue with the header only",
         head("GET /ipc/poll?client=a HTTP/1.1", own + "X-Pagora-Token: " + token + "\r\n"), GateVerdict::forbidden},
        {"an encoded path is judged decoded", head("GET /ipc%2Fpoll?client=a HTTP/1.1", own + "Cookie: pagora_token=" + token + "\r\n"),
         GateVerdict::forbidden},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(judge_head(row.received, port, token), row.verdict);
    }
}

TEST(HttpGate, AnswersRefusalsAndClosesTheConnection) {
    struct Row {
        GateVerdict verdict;
        const char* status_line;
    };
    const Row rows[] = {
        {GateVerdict::too_large, "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {GateVerdict::bad_request, "HTTP/1.1 400 Bad Request\r\n"},
        {GateVerdict::forbidden, "HTTP/1.1 403 Forbidden\r\n"},
        {GateVerdict::late, "HTTP/1.1 408 Request Timeout\r\n"},
    };
    for (const Row& row : rows) {
        // The second argument is the policy text, which must come back unchanged in its own
        // header.
        std::string answer = gate_answer(row.verdict, "default-src 'self'");
        // A position of 0 is required: the status line has to open the answer, not merely occur in
        // it.
        EXPECT_EQ(answer.rfind(row.status_line, 0), 0u) << answer;
        // The leading line end in the searched text makes sure a whole header line is matched, not
        // the tail of another.
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
        EXPECT_NE(answer.find("\r\nContent-Security-Policy: default-src 'self'\r\n"), std::string::npos);
    }
    // Admission is no refusal, so there is nothing to send and the text is empty.
    EXPECT_TRUE(gate_answer(GateVerdict::admit, "").empty());
}

}  // namespace
}  // namespace pagora::ipc

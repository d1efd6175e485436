// The four stream readers against the raw transfer: a 10 MB recorded stream of each kind from a
// loopback server, through HttpClient::stream with an empty handler (the reference) and through its
// reader and the event channel to a receiving thread, the two in turn, five rounds of each.
//
// usage: cmake --build build --target pagora_stream_bench && build/pagora_stream_bench [megabytes] [rounds]
// Prints, per kind, the raw and the reader's rate, median (min-max) over the rounds, the events per second
// and the ratio of the median rates.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bench_figures.h"
#include "net/http_client.h"
#include "providers/streams/stream_readers.h"

using pagora::net::HttpClient;
using pagora::net::HttpRequest;
using pagora::providers::StreamEventSender;
using pagora::providers::StreamReader;
using pagora::providers::new_anthropic_stream_reader;
using pagora::providers::new_ollama_stream_reader;
using pagora::providers::new_openai_stream_reader;
using pagora::providers::new_proxy_stream_reader;
using pagora::providers::new_stream_event_channel;
using pagora::providers::recv_stream_event;

namespace {

using namespace pagora;
using Clock = std::chrono::steady_clock;

// One wire format under test: what the server sends and which reader parses it.
struct Kind {
    const char* name;
    // Makes a fresh reader for each round and hands it the sending end of that round's channel.
    std::function<std::unique_ptr<StreamReader>(StreamEventSender)> reader;
    std::string event;  // one token event as the wire carries it
    // Closes the recording once, after the last token event.
    std::string end;
};

// Repeats whole events until the size is reached, so the body overshoots by less than one event.
// The 75-byte ollama event fits 139811 times into 10 MB, rounded up; a size of 0 leaves the end
// alone.
std::string recorded(const Kind& kind, std::size_t bytes) {
    std::string body;
    body.reserve(bytes + kind.end.size());
    while (body.size() < bytes) body += kind.event;
    return body + kind.end;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using bench::median;

/// "median (min-max)" of the rates.
std::string span(const std::vector<double>& values) { return bench::span(values, 1); }

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0, which leaves a body of just the end event.
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    // At least one round, since the medians need a value.
    const std::size_t rounds = std::max<std::size_t>(1, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5);
    // 16 bytes for 13 characters: the two- and three-byte ones let a chunk boundary fall inside a
    // character. The text is pasted into the JSON unescaped, so it must hold no quote, backslash
    // or control character.
    const std::string text = "Caf\xC3\xA9 \xE2\x80\x94 words ";
    const Kind kinds[] = {
        {"ollama", new_ollama_stream_reader, "{\"message\":{\"role\":\"assistant\",\"content\":\"" + text + "\"},\"done\":false}\n",
         "{\"done\":true,\"eval_count\":1}\n"},
        {"openai", new_openai_stream_reader, "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text + "\"}}]}\n\n",
         "data: [DONE]\n\n"},
        {"anthropic", new_anthropic_stream_reader,
         "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
             text + "\"}}\n\n",
         "event: message_delta\ndata: {\"usage\":{\"output_tokens\":1}}\n\n"},
        {"subscription", new_proxy_stream_reader, "data: {\"type\":\"token\",\"content\":\"" + text + "\"}\n\n",
         "data: {\"type\":\"done\"}\n\n"},
    };
    // The route reads this by reference, so one server serves each kind in turn; it is replaced
    // only between the kinds' rounds.
    std::string body;
    httplib::Server server;
    server.Get("/stream", [&](const httplib::Request&, httplib::Response& response) {
        // One call of the provider sends the whole body and ends with done(), so the offset is not
        // needed to resume.
        response.set_chunked_content_provider("text/event-stream", [&](std::size_t offset, httplib::DataSink& sink) {
            for (std::size_t at = 0; at < body.size(); at += 16384) {
                // A failed write means the client is gone, and false ends the transfer. The last
                // piece is shorter than 16384 bytes unless the body divides evenly.
                if (!sink.write(body.data() + at, std::min<std::size_t>(16384, body.size() - at))) return false;
            }
            (void)offset;
            sink.done();
            return true;
        });
    });
    // Bound before the listener starts, because the request's address needs the port.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/stream";
    HttpClient client;
    std::printf("%zu rounds in turn, rates median (min-max)\n", rounds);
    std::printf("%-13s %8s %24s %24s %14s %7s\n", "stream", "MB", "raw MB/s", "reader MB/s", "events/s", "ratio");
    for (const Kind& kind : kinds) {
        body = recorded(kind, megabytes << 20);
        // Taken from the real body, overshoot and end event included, so both rates divide the
        // bytes actually sent.
        double mb = static_cast<double>(body.size()) / (1 << 20);
        std::vector<double> raw_rates, reader_rates, event_rates;
        for (std::size_t round = 0; round < rounds; ++round) {
            Clock::time_point start = Clock::now();
            // Accepts every chunk unread, which leaves the cost of the transfer alone. Alternating
            // it with the reader lets a slow spell of the machine touch both figures.
            client.stream(request, [](std::string_view) { return true; }, [](long) {});
            raw_rates.push_back(mb / seconds_since(start));

            auto [sender, receiver] = new_stream_event_channel();
            std::unique_ptr<StreamReader> reader = kind.reader(std::move(sender));
            std::size_t events = 0;
            // The channel and the reader are built before the clock starts; starting the consumer
            // thread is timed.
            start = Clock::now();
            // The receiver moves into the thread, while the count stays outside and is read only
            // after the join.
            std::thread consumer([&, receiver = std::move(receiver)]() mutable {
                while (recv_stream_event(receiver)) ++events;
            });
            client.stream(request, [&](std::string_view chunk) { return reader->feed(chunk); }, [](long) {});
            // The reader outlives the join below, so the consumer's loop has to end through what
            // the reader has done by here, not through its destruction.
            reader->finish();
            consumer.join();
            // Stops once the consumer has taken the last event, so the time covers parsing and
            // delivery as well as the transfer.
            const double read = seconds_since(start);
            reader_rates.push_back(mb / read);
            event_rates.push_back(static_cast<double>(events) / read);
        }
        // A ratio of 0.75 means the reader reached three quarters of the raw rate, for example 600
        // against 800 MB/s.
        std::printf("%-13s %8.1f %24s %24s %14.0f %7.2f\n", kind.name, mb, span(raw_rates).c_str(),
                    span(reader_rates).c_str(), median(event_rates), median(reader_rates) / median(raw_rates));
    }
    // Stopping first makes the listening call return; joining first would wait forever.
    server.stop();
    listener.join();
    return 0;
}

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "providers/streams/stream_readers.h"

using pagora::providers::CutCause;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderStreamEvent;
using pagora::providers::StreamEventSender;
using pagora::providers::StreamLimits;
using pagora::providers::StreamReader;
using pagora::providers::TokenUsage;
using pagora::providers::new_anthropic_stream_reader;
using pagora::providers::new_ollama_stream_reader;
using pagora::providers::new_ollama_tool_stream_reader;
using pagora::providers::new_openai_stream_reader;
using pagora::providers::new_proxy_stream_reader;
using pagora::providers::new_response_oneshot;
using pagora::providers::new_stream_event_channel;
using pagora::providers::recv_stream_event;
using pagora::providers::stream_cut_off_text;
using pagora::providers::stream_unreadable_text;

namespace pagora {
namespace {

using Event = ProviderStreamEvent;
using ReaderFactory = std::function<std::unique_ptr<StreamReader>(StreamEventSender)>;

const std::string ollama_stream =
    "{\"message\":{\"role\":\"assistant\",\"content\":\"\",\"thinking\":\"hmm \xC3\xA9\"},\"done\":false}\n"
    "\r\n"
    "   \n"
    "{\"message\":{\"content\":\"Caf\"},\"done\":false}\r\n"
    "{\"message\":{\"content\":\"\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82\"},\"done\":false}\n"
    "not json\n"
    "{\"message\":{\"content\":\"no done key\"}}\n";
const std::string ollama_end =
    "{\"message\":{\"content\":\"!\"},\"done\":true,\"prompt_eval_count\":3,\"eval_count\":4}\n"
    "{\"message\":{\"content\":\"after\"},\"done\":false}\n";

const std::string openai_stream =
    ": comment\n\n"
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"Caf\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82\"}}]}\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"!\"}},{\"delta\":{\"content\":\"second\"}}]}\n\n"
    "data: not json\n\n"
    "data:{\"choices\":[{\"delta\":{\"content\":\"no space\"}}]}\n\n"
    "data: {\"choices\":[],\"usage\":{\"total_tokens\":5}}\n\n";
const std::string openai_end = "data:  [DONE] \n\ndata: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n\n";

const std::string anthropic_stream =
    "event: message_start\ndata: {\"type\":\"message_start\"}\n\n"
    "event: content_block_delta\ndata: {\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"hmm \xC3\xA9\"}}\n\n"
    "event: content_block_delta  \r\ndata: {\"delta\":{\"type\":\"text_delta\",\"text\":\"Caf\"}}\n\n"
    "event: content_block_delta\ndata: {\"delta\":{\"type\":\"text_delta\",\"text\":\"\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82\"}}\n\n"
    "event: content_block_delta\ndata: not json\n\n"
    "event:content_block_delta\ndata: {\"delta\":{\"type\":\"text_delta\",\"text\":\"no space\"}}\n\n"
    "event: content_block_delta\ndata: {\"delta\":{\"type\":\"text_delta\",\"text\":\"\"}}\n\n"
    "event: ping\ndata: {}\n\n";
const std::string anthropic_end =
    "event: message_delta\ndata: {\"usage\":{\"output_tokens\":42}}\n\n"
    "event: content_block_delta\ndata: {\"delta\":{\"type\":\"text_delta\",\"text\":\"after\"}}\n\n";

const std::string proxy_stream =
    "data: {\"type\":\"thinking\",\"content\":\"hmm \xC3\xA9\"}\n\n"
    "data: {\"type\":\"token\",\"content\":\"Caf\"}\r\n\n"
    "data: {\"type\":\"token\",\"content\":\"\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82\"}\n\n"
    "data: {\"type\":\"tool_call\",\"content\":\"x\"}\n\n"
    "data: garbage\n\n"
    "data: {\"content\":\"no type\"}\n\n"
    "data: {\"type\":\"token\",\"content\":\"\"}\n\n";
const std::string proxy_end =
    "data: {\"type\":\"done\",\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":30}}\n\n"
    "data: {\"type\":\"token\",\"content\":\"after\"}\n\n";

const Event thinking_e = Event::thinking("hmm \xC3\xA9");
const Event caf = Event::token("Caf");
const Event accents = Event::token("\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82");
const Event bang = Event::token("!");
const Event cut_off = Event::error(stream_cut_off_text);

TokenUsage usage(std::optional<std::uint64_t> prompt, std::optional<std::uint64_t> completion,
                 std::optional<std::uint64_t> total) {
    return TokenUsage{prompt, completion, total, std::nullopt, std::nullopt};
}

struct Row {
    const char* name;
    ReaderFactory reader;
    std::string stream;
    std::vector<Event> events;
};

std::vector<Row> rows() {
    ReaderFactory ollama = new_ollama_stream_reader;
    ReaderFactory openai = new_openai_stream_reader;
    ReaderFactory anthropic = new_anthropic_stream_reader;
    ReaderFactory proxy = new_proxy_stream_reader;
    std::string last_ollama_line = "{\"message\":{\"content\":\"!\"},\"done\":true}";
    return {
        {"ollama", ollama, ollama_stream + ollama_end, {thinking_e, caf, accents, bang, Event::done(usage(3, 4, {}))}},
        {"ollama done line without its line feed", ollama, ollama_stream + last_ollama_line,
         {thinking_e, caf, accents, bang, Event::done(usage({}, {}, {}))}},
        {"ollama cut off", ollama, ollama_stream, {thinking_e, caf, accents, cut_off}},
        {"ollama error line", ollama, ollama_stream + "{\"error\":\"boom\",\"message\":{\"content\":\"x\"},\"done\":false}\n" + ollama_end,
         {thinking_e, caf, accents, Event::error("boom")}},
        {"openai", openai, openai_stream + openai_end, {caf, accents, bang, Event::done(std::nullopt)}},
        {"openai end mark without its blank line", openai, openai_stream + "data: [DONE]\n",
         {caf, accents, bang, Event::done(std::nullopt)}},
        {"openai cut off", openai, openai_stream, {caf, accents, bang, cut_off}},
        {"openai error inside the stream", openai,
         openai_stream + "data: {\"error\":{\"message\":\"Rate limit reached\",\"type\":\"x\"}}\n\n" + openai_end,
         {caf, accents, bang, Event::error("Rate limit reached")}},
        {"openai blocks cut by carriage returns are one last block", openai,
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\ndata: [DONE]\r\n\r\n",
         {Event::token("a"), Event::done(std::nullopt)}},
        {"anthropic", anthropic, anthropic_stream + anthropic_end,
         {thinking_e, caf, accents, Event::done(usage(0, 42, 42))}},
        {"anthropic cut off", anthropic, anthropic_stream, {thinking_e, caf, accents, cut_off}},
        {"anthropic error event", anthropic, anthropic_stream + "event: error\ndata: not json\n\n" + anthropic_end,
         {thinking_e, caf, accents, Event::error("Unknown Anthropic error")}},
        {"subscription", proxy, proxy_stream + proxy_end, {thinking_e, caf, accents, Event::done(usage(12, 30, 42))}},
        {"subscription cut off", proxy, proxy_stream, {thinking_e, caf, accents, cut_off}},
        {"subscription error event", proxy, proxy_stream + "data: {\"type\":\"error\"}\n\n" + proxy_end,
         {thinking_e, caf, accents, Event::error("Stream error")}},
    };
}

/// Feeds the chunks, ends the body, and answers every event the reader sent.
std::vector<Event> run(const ReaderFactory& factory, const std::vector<std::string_view>& chunks) {
    auto [sender, receiver] = new_stream_event_channel(1024);
    std::unique_ptr<StreamReader> reader = factory(std::move(sender));
    for (std::string_view chunk : chunks) {
        if (!reader->feed(chunk)) break;
    }
    reader->finish();
    std::vector<Event> events;
    while (std::optional<Event> event = recv_stream_event(receiver)) events.push_back(std::move(*event));
    return events;
}

std::vector<std::string_view> cut_at(std::string_view stream, std::vector<std::size_t> cuts) {
    std::vector<std::string_view> chunks;
    std::size_t start = 0;
    for (std::size_t cut : cuts) {
        chunks.push_back(stream.substr(start, cut - start));
        start = cut;
    }
    chunks.push_back(stream.substr(start));
    return chunks;
}

TEST(StreamReaders, EverySplitGivesTheEventsOfTheWholeStream) {
    std::mt19937 random(19);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        std::string_view stream = row.stream;
        ASSERT_EQ(run(row.reader, {stream}), row.events);

        std::vector<std::size_t> every_byte;
        for (std::size_t at = 1; at < stream.size(); ++at) every_byte.push_back(at);
        EXPECT_EQ(run(row.reader, cut_at(stream, every_byte)), row.events) << "1-byte chunks";

        for (std::size_t at = 1; at < stream.size(); ++at) {
            ASSERT_EQ(run(row.reader, cut_at(stream, {at})), row.events) << "split at " << at;
        }
        for (int round = 0; round < 200; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = 1; at < stream.size(); ++at) {
                if (random() % 7 == 0) cuts.push_back(at);
            }
            ASSERT_EQ(run(row.reader, cut_at(stream, cuts)), row.events) << "random round " << round;
        }
    }
}

TEST(StreamReaders, AReadFailureEndsWithTheClientsText) {
    for (const ReaderFactory& factory :
         {ReaderFactory(new_ollama_stream_reader), ReaderFactory(new_openai_stream_reader),
          ReaderFactory(new_anthropic_stream_reader), ReaderFactory(new_proxy_stream_reader)}) {
        auto [sender, receiver] = new_stream_event_channel();
        std::unique_ptr<StreamReader> reader = factory(std::move(sender));
        reader->fail("Timeout was reached");
        reader->finish();
        EXPECT_EQ(recv_stream_event(receiver), Event::error("Timeout was reached"));
        EXPECT_EQ(recv_stream_event(receiver), std::nullopt);
    }
}

struct ToolRun {
    std::vector<Event> events;
    std::optional<ProviderResponse> response;
};

ToolRun run_tool_reader(std::string_view stream) {
    auto [sender, receiver] = new_stream_event_channel(1024);
    auto [response_sender, response_receiver] = new_response_oneshot();
    std::unique_ptr<StreamReader> reader = new_ollama_tool_stream_reader(std::move(sender), std::move(response_sender));
    reader->feed(stream);
    reader->finish();
    ToolRun out;
    while (std::optional<Event> event = recv_stream_event(receiver)) out.events.push_back(std::move(*event));
    out.response = response_receiver.wait();
    return out;
}

TEST(OllamaToolStream, GathersTheAnswerAndDeliversItOnlyAfterDone) {
    const std::string calls =
        "{\"message\":{\"content\":\"Let me look.\",\"thinking\":\"plan\"},\"done\":false}\n"
        "{\"message\":{\"tool_calls\":[{\"function\":{\"name\":\"a\",\"arguments\":{\"x\":1}}}]},\"done\":false}\n"
        "{\"message\":{\"tool_calls\":[{\"function\":{\"name\":\"b\",\"arguments\":{}}}]},\"done\":false}\n";
    ToolRun done = run_tool_reader(calls + "{\"done\":true,\"eval_count\":7}\n");
    EXPECT_EQ(done.events, (std::vector<Event>{Event::thinking("plan"), Event::token("Let me look."),
                                               Event::done(usage({}, 7, {}))}));
    ASSERT_TRUE(done.response);
    EXPECT_EQ(done.response->content, "Let me look.");
    EXPECT_EQ(done.response->thinking, "plan");
    EXPECT_EQ(done.response->usage, usage({}, 7, {}));
    ASSERT_EQ(done.response->tool_calls.size(), 2u);
    EXPECT_EQ(done.response->tool_calls[0].name, "a");
    EXPECT_EQ(done.response->tool_calls[1].name, "b");
    EXPECT_EQ(done.response->tool_calls[0].id.size(), 36u);
    EXPECT_EQ(done.response->tool_calls[1].id.size(), 36u);
    EXPECT_NE(done.response->tool_calls[0].id, done.response->tool_calls[1].id);

    ToolRun cut = run_tool_reader(calls);
    EXPECT_EQ(cut.events.back(), cut_off);
    EXPECT_EQ(cut.response, std::nullopt);

    ToolRun failed = run_tool_reader(calls + "{\"error\":\"out of memory\",\"done\":false}\n");
    EXPECT_EQ(failed.events.back(), Event::error("out of memory"));
    EXPECT_EQ(failed.response, std::nullopt);
}

/// Feeds the stream with the limits in chunks of at most 4 KB, as the HTTP client hands them on.
std::vector<Event> run_within(const ReaderFactory& factory, const StreamLimits& limits, std::string_view stream,
                              bool* stopped = nullptr) {
    auto [sender, receiver] = new_stream_event_channel(1 << 16);
    std::unique_ptr<StreamReader> reader = factory(std::move(sender));
    reader->limit(limits);
    bool reading = true;
    for (std::size_t at = 0; reading && at < stream.size(); at += 4096) reading = reader->feed(stream.substr(at, 4096));
    if (stopped) *stopped = !reading;
    reader->finish();
    std::vector<Event> events;
    while (std::optional<Event> event = recv_stream_event(receiver)) events.push_back(std::move(*event));
    return events;
}

TEST(StreamReaders, AnAnswerPastALimitStopsAsCutWithItsTextKept) {
    StreamLimits small;
    small.max_bytes = 3 << 20;
    small.max_unit = 1 << 20;
    // Long tokens, so the events of a few MB fit the channel that the test drains only at the end.
    const std::string word(500, 'w');
    std::string token_line = "{\"message\":{\"content\":\"" + word + "\"},\"done\":false}\n";
    std::string endless;
    while (endless.size() < (5u << 20)) endless += token_line;
    std::string long_line = "{\"message\":{\"content\":\"" + std::string(2 << 20, 'a') + "\"},\"done\":false}\n";
    std::string sse_block = "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(2 << 20, 'b') + "\"}}]}\n\n";
    struct Case {
        const char* name;
        ReaderFactory reader;
        std::string stream;
        std::string reason;
    };
    const Case cases[] = {
        {"an endless answer", new_ollama_stream_reader, endless, "the answer passed 3 MB"},
        {"one endless line", new_ollama_stream_reader, token_line + long_line, "one line of the answer passed 1 MB"},
        {"one endless event block", new_openai_stream_reader,
         "data: {\"choices\":[{\"delta\":{\"content\":\"" + word + "\"}}]}\n\n" + sse_block,
         "one line of the answer passed 1 MB"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        bool stopped = false;
        std::vector<Event> events = run_within(row.reader, small, row.stream, &stopped);
        EXPECT_TRUE(stopped);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front(), Event::token(word));
        EXPECT_EQ(events.back(), Event::cut_off(row.reason));
        EXPECT_TRUE(events.back().cut);
        std::size_t text = 0;
        for (const Event& event : events) text += event.kind == Event::Kind::token ? event.text.size() : 0;
        EXPECT_LE(text, small.max_bytes);
    }
}

TEST(StreamReaders, AQuietStreamIsCutAtTheNextTick) {
    StreamLimits impatient;
    impatient.max_quiet = std::chrono::milliseconds(0);
    auto [sender, receiver] = new_stream_event_channel();
    std::unique_ptr<StreamReader> reader = new_ollama_stream_reader(std::move(sender));
    reader->limit(impatient);
    EXPECT_TRUE(reader->tick()) << "the first tick starts the clock";
    EXPECT_FALSE(reader->tick());
    EXPECT_FALSE(reader->feed("{\"message\":{\"content\":\"late\"},\"done\":false}\n"));
    reader->finish();
    EXPECT_EQ(recv_stream_event(receiver), Event::cut_off("no readable item for 0 s", CutCause::quiet));
    EXPECT_EQ(recv_stream_event(receiver), std::nullopt);

    auto [patient_sender, patient_receiver] = new_stream_event_channel();
    std::unique_ptr<StreamReader> patient = new_ollama_stream_reader(std::move(patient_sender));
    EXPECT_TRUE(patient->tick());
}

TEST(StreamReaders, NothingButUnreadableUnitsEndsInAnError) {
    const Event unreadable = Event::error(stream_unreadable_text);
    struct Case {
        const char* name;
        ReaderFactory reader;
        std::string stream;
        Event last;
    };
    const Case cases[] = {
        {"ollama garbage, then done", new_ollama_stream_reader, "garbage\n{nope\n{\"done\":true}\n", unreadable},
        {"ollama garbage without an end", new_ollama_stream_reader, "garbage\nmore garbage\n", unreadable},
        {"ollama error line without its done key, then done", new_ollama_stream_reader,
         "{\"error\":\"model crashed\"}\n{\"done\":true}\n", Event::error("model crashed")},
        {"openai garbage, then done", new_openai_stream_reader, "data: garbage\n\ndata: [DONE]\n\n", unreadable},
        {"openai error object of another shape, then done", new_openai_stream_reader,
         "data: {\"error\":\"quota\"}\n\ndata: [DONE]\n\n", Event::error("quota")},
        {"anthropic garbage, then the end", new_anthropic_stream_reader,
         "event: content_block_delta\ndata: garbage\n\nevent: message_delta\ndata: {}\n\n", unreadable},
        {"subscription garbage, then done", new_proxy_stream_reader,
         "data: garbage\n\ndata: {\"type\":\"done\"}\n\n", unreadable},
        {"text with garbage is an answer", new_ollama_stream_reader,
         "garbage\n{\"message\":{\"content\":\"hi\"},\"done\":true}\n", Event::done(usage({}, {}, {}))},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<Event> events = run(row.reader, {row.stream});
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), row.last);
    }
    ToolRun tools = run_tool_reader("garbage\n{\"done\":true}\n");
    EXPECT_EQ(tools.events, std::vector<Event>{unreadable});
    EXPECT_EQ(tools.response, std::nullopt);
}

TEST(OllamaToolStream, ACutAnswerIsATruncatedAnswerWithoutItsToolCalls) {
    auto [sender, receiver] = new_stream_event_channel(1024);
    auto [response_sender, response_receiver] = new_response_oneshot();
    std::unique_ptr<StreamReader> reader = new_ollama_tool_stream_reader(std::move(sender), std::move(response_sender));
    StreamLimits small;
    small.max_bytes = 200;
    reader->limit(small);
    std::string stream =
        "{\"message\":{\"content\":\"Part one.\"},\"done\":false}\n"
        "{\"message\":{\"tool_calls\":[{\"function\":{\"name\":\"a\",\"arguments\":{}}}]},\"done\":false}\n";
    EXPECT_TRUE(reader->feed(stream));
    EXPECT_FALSE(reader->feed(std::string(300, ' ')));
    reader->finish();
    std::optional<ProviderResponse> response = response_receiver.wait();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->content, "Part one.");
    EXPECT_TRUE(response->truncated);
    EXPECT_TRUE(response->tool_calls.empty());
    std::optional<Event> first = recv_stream_event(receiver);
    EXPECT_EQ(first, Event::token("Part one."));
    EXPECT_EQ(recv_stream_event(receiver), Event::cut_off("the answer passed 0 MB"));
}

}  // namespace
}  // namespace pagora

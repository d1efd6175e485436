/*
 * Runs whole extractions against a scripted model server and checks what goes out and what comes
 * back. Chapters are cut into overlapping chunks, each chunk is sent once for characters, once for
 * the world and once for relationships, and the replies are merged into the data of a final "done"
 * event. The fixture records request bodies and events, so a test sets model.script first, calls
 * run() and then reads them. The last test goes through the registered commands instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_instances.h"
#include "importer/extraction_run.h"
#include "ipc/command.h"
#include "ipc/dispatcher.h"
#include "json/record_fwd.h"
#include "extraction_run_fixture.h"
#include "importer/model_server.h"

namespace pagora::importer {
namespace {

using testing::ModelServer;
using testing::words;
using Json = nlohmann::json;

using testing::ExtractionRunTest;

TEST_F(ExtractionRunTest, TwoChaptersGiveThreeChunksOfThreeRequestsEach) {
    model.gather_three = true;
    // The script gets the pass (0 characters, 1 world, 2 relationships) and how many calls that
    // pass has had before, counted from zero.
    model.script = [](int pass, int call) -> ModelServer::Answer {
        if (pass == 0) return {200, "```json\n[{\"name\":\"Anna\"}]\n```"};
        if (pass == 1) return {200, R"({"events":[{"name":"Fire","chapter_index":7}]})"};
        return {200, call == 0 ? "[]" : R"([{"character_a":"Anna","character_b":"Boris","relationship_type":"ally"}])"};
    };
    // The outer blanks are there on purpose: a chapter that fits in one chunk must be sent with
    // its text unchanged.
    std::string first = "  " + words(500) + "\n\n";
    run({{"One", first}, {"Two", words(2000)}});

    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/3", "progress 2/3", "progress 3/3", "done"}));
    EXPECT_EQ(model.total_calls(), 9);
    EXPECT_EQ(model.most_in_flight, 3);

    std::vector<std::string> expected_chunks{"[Chapter: One]\n\n" + first, "[Chapter: Two]\n\n" + words(1200),
                                             "[Chapter: Two]\n\n" + words(2000, 1051)};
    ASSERT_EQ(model.bodies.size(), 9U);
    std::vector<int> per_chunk(3, 0);
    // Three requests run at once, so bodies can arrive in any order. Each is matched to its chunk
    // by text and counted, not looked up by position.
    for (const Json& body : model.bodies) {
        int pass = testing::pass_of(body["messages"][0]["content"]);
        ASSERT_GE(pass, 0);
        EXPECT_EQ(body["messages"][0]["role"], "system");
        EXPECT_EQ(body["messages"][1]["role"], "user");
        std::string user = body["messages"][1]["content"];
        ASSERT_TRUE(user.starts_with("/no_think\n")) << user.substr(0, 40);
        // "/no_think" and its line break are 10 characters; what follows must be exactly a chunk's
        // text.
        auto chunk = std::find(expected_chunks.begin(), expected_chunks.end(), user.substr(10));
        ASSERT_NE(chunk, expected_chunks.end()) << user.substr(0, 60);
        ++per_chunk[chunk - expected_chunks.begin()];
        EXPECT_EQ(body["model"], "extractor");
        EXPECT_EQ(body["stream"], false);
        EXPECT_EQ(body["keep_alive"], "0");
        EXPECT_EQ(body["think"], false);
        // The world pass may answer with 3072 tokens, twice the 1536 of the others. Comparing
        // dumped text also tells 4096 from 4096.0, which the library's own comparison treats as
        // equal.
        EXPECT_EQ(body["options"].dump(),
                  Json({{"num_ctx", 4096}, {"num_predict", pass == 1 ? 3072 : 1536}, {"temperature", 0.1}}).dump());
    }
    EXPECT_EQ(per_chunk, (std::vector<int>{3, 3, 3}));
    // The lengths pin the prompts, so an edit that makes one longer or shorter has to change its
    // number here.
    EXPECT_EQ(pass_prompt(ExtractionPass::characters).size(), 819U);
    EXPECT_EQ(pass_prompt(ExtractionPass::world).size(), 1515U);
    EXPECT_EQ(pass_prompt(ExtractionPass::relationships).size(), 661U);

    // The expected key order is not alphabetical, so this needs json::Json; the Json alias above
    // sorts its keys.
    json::Json done = last_event();
    std::vector<std::string> keys;
    for (const auto& item : done["data"].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"characters", "locations", "items", "events", "relationships",
                                              "chapter_entities", "failed_passes"}));
    // Anna was named once in each of the three chunks, hence 3 mentions.
    EXPECT_EQ(done["data"]["characters"].dump(),
              R"([{"name":"Anna","aliases":[],"role":"","description":"","personality":"","appearance":"","mentions":3}])");
    // The reply said chapter 7, but the event carries the chapter of the chunk where it was first
    // found.
    EXPECT_EQ(done["data"]["events"].dump(), R"([{"name":"Fire","description":"","chapter_index":0}])");
    EXPECT_EQ(done["data"]["relationships"].size(), 1U);
    // Chapter Two has two chunks that both name Anna, yet lists her once.
    EXPECT_EQ(done["data"]["chapter_entities"].dump(),
              R"([{"chapter_index":0,"character_names":["Anna"],"location_names":[],"item_names":[]},)"
              R"({"chapter_index":1,"character_names":["Anna"],"location_names":[],"item_names":[]}])");
    EXPECT_EQ(done["data"]["failed_passes"], 0);
}

// Up to 1350 words a chapter stays whole. Beyond that, windows of 1200 words start 1050 apart and
// so share 150: for 3000 words they cover 1 to 1200, 1051 to 2250 and 2101 to 3000. At 2250 words
// the second window ends exactly at the chapter's end and no third follows.
TEST(ExtractionChunks, FollowChapterLengths) {
    struct Case {
        std::vector<ChapterText> chapters;
        std::vector<std::string> texts;
        std::vector<std::uint64_t> chapter_indices;
    } cases[] = {
        {{{"A", words(1350)}}, {"[Chapter: A]\n\n" + words(1350)}, {0}},
        {{{"A", words(1351)}}, {"[Chapter: A]\n\n" + words(1200), "[Chapter: A]\n\n" + words(1351, 1051)}, {0, 0}},
        {{{"A", words(3000)}},
         {"[Chapter: A]\n\n" + words(1200), "[Chapter: A]\n\n" + words(2250, 1051),
          "[Chapter: A]\n\n" + words(3000, 2101)},
         {0, 0, 0}},
        {{{"A", words(2250)}}, {"[Chapter: A]\n\n" + words(1200), "[Chapter: A]\n\n" + words(2250, 1051)}, {0, 0}},
        {{{"Blank", " \u00a0\n\t\u3000 "}, {"B", "one\u2003two"}}, {"[Chapter: B]\n\none\u2003two"}, {1}},
        {{}, {}, {}},
    };
    for (const Case& row : cases) {
        std::vector<ExtractionChunk> chunks = chunk_chapters(row.chapters);
        ASSERT_EQ(chunks.size(), row.texts.size());
        for (std::size_t index = 0; index < chunks.size(); ++index) {
            EXPECT_EQ(chunks[index].text, row.texts[index]);
            // chunk_index counts chunks across all chapters, while chapter_index is the place in
            // the input. A blank chapter gives no chunk but keeps its place, so "B" after it has
            // index 1.
            EXPECT_EQ(chunks[index].chunk_index, index);
            EXPECT_EQ(chunks[index].chapter_index, row.chapter_indices[index]);
        }
    }
    std::vector<ExtractionChunk> windows = chunk_chapters({{"A", words(3000)}});
    // Words 2101 to 3000 make 900. The count leaves out the "[Chapter: A]" heading, as the
    // two-word chapter below shows.
    EXPECT_EQ(windows[2].word_count, 900U);
    EXPECT_EQ(chunk_chapters({{"B", "one\u2003two"}})[0].word_count, 2U);
}

TEST_F(ExtractionRunTest, NoChunksEndsDoneWithEmptyLists) {
    run({{"Blank", "   "}});
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"done"}));
    EXPECT_EQ(last_event()["data"].dump(),
              R"({"characters":[],"locations":[],"items":[],"events":[],"relationships":[],"chapter_entities":[],)"
              R"("failed_passes":0})");
}

// Four calls are refused and the fifth succeeds, with three announced waits between them: 60 + 90
// + 120 = 270 seconds. One of the four retries therefore comes without an event.
TEST_F(ExtractionRunTest, RateLimitsAreWaitedOutThenTheFifthReplyCounts) {
    model.script = [](int pass, int call) -> ModelServer::Answer {
        if (pass == 0 && call < 4) return {429, "Too Many Requests"};
        if (pass == 0) return {200, R"([{"name":"Fifth"}])"};
        return {200, pass == 1 ? "{}" : "[]"};
    };
    int seconds = 0;
    // The callback runs once per second waited, so the test can add up the waits.
    run({{"A", "Anna ran."}}, {[&] { ++seconds; }});
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/1", "rate_limited 60", "rate_limited 90",
                                                       "rate_limited 120", "done"}));
    EXPECT_EQ(seconds, 270);
    EXPECT_EQ(model.calls[0], 5);
    EXPECT_EQ(last_event()["data"]["characters"][0]["name"], "Fifth");
}

TEST_F(ExtractionRunTest, CommandsReadTheirArgumentsAndTheSettings) {
    ipc::Registry registry;
    register_extraction_commands(registry);
    ipc::StateRegistry states;
    auto shared = std::make_shared<ExtractionState>();
    states.manage(shared);
    auto call = [&](const std::string& name, const std::string& arguments) {
        // Starts as false with empty text, which differs from a real answer. The reply callbacks
        // write to this local, so the command must answer before run_now returns.
        std::pair<bool, std::string> answer;
        ipc::Call request;
        request.command = name;
        request.arguments = std::make_shared<const json::Document>(json::parse(arguments));
        // A missing onEvent arrives as a null node and yields no channel.
        request.channels = [this](const json::Node* node, ipc::Channel& out) {
            if (!node) return false;
            out = channel();
            return true;
        };
        request.reply.resolve = [&](const json::Json& value) { answer = {true, value.dump()}; };
        request.reply.reject = [&](const json::Json& value) { answer = {false, value.dump()}; };
        ipc::Dispatcher::run_now(*registry.find(name), request, states);
        return answer;
    };
    EXPECT_EQ(call("cancel_extraction", "{}"), (std::pair<bool, std::string>{true, "null"}));
    // Missing chapters, or a chapter without content, reject the call before any event is sent.
    // Extra keys, as in the call further down, are ignored.
    EXPECT_FALSE(call("extract_entities", R"({"onEvent":1})").first);
    EXPECT_FALSE(call("extract_entities", R"({"chapters":[{"title":"A"}],"onEvent":1})").first);
    EXPECT_TRUE(events.empty());

    model.script = [](int, int) -> ModelServer::Answer { return {200, "[]"}; };
    EXPECT_EQ(call("extract_entities", R"({"chapters":[{"title":"A","content":"x","extra":1}],"onEvent":1})"),
              (std::pair<bool, std::string>{true, "null"}));
    EXPECT_EQ(event_lines(), (std::vector<std::string>{"progress 1/1", "done"}));
    ASSERT_NE(shared->cancel_flag, nullptr);

    events.clear();
    std::filesystem::remove(data.settings_file());
    // A directory in place of the settings file makes reading it fail. The call is then rejected
    // with no event sent, even though there are no chapters to work on.
    std::filesystem::create_directory(data.settings_file());
    auto failed = call("extract_entities", R"({"chapters":[],"onEvent":1})");
    EXPECT_FALSE(failed.first);
    EXPECT_NE(failed.second.find("Invalid project: Settings error: "), std::string::npos) << failed.second;
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace pagora::importer

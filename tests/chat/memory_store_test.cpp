#include "chat/chat_fixture.h"
#include "chat/memory_store.h"

using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

class MemoryStore : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        chat::register_memory_commands(registry);
    }

    /// Stores memories oldest first, one second apart, so the last is the newest.
    std::vector<std::string> store(const std::vector<std::string>& contents) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            std::string id = new_uuid();
            SQLite::Database connection = open_db();
            SQLite::Statement insert(connection,
                                     "INSERT INTO project_memories (id, content, created_at) VALUES (?1, ?2, ?3)");
            insert.bind(1, id);
            insert.bind(2, contents[i]);
            insert.bind(3, "2020-01-01T00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".000Z");
            insert.exec();
            ids.push_back(id);
        }
        return ids;
    }

    std::optional<std::string> similar(const std::string& text) {
        SQLite::Database connection = open_db();
        return chat::find_similar_memory(connection, text);
    }
};

/// "w0 w1 … w{n-1}" with words long enough to count, offset so two texts can share a chosen number.
std::string words(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += (out.empty() ? "" : " ") + std::string("word") + std::to_string(i);
    return out;
}

TEST(MemoryWordSet, SplitsStripsAndLowerCases) {
    using Set = std::set<std::string>;
    const std::pair<const char*, Set> cases[] = {
        {"The Dragon's hoard, and 'its' keeper!", {"dragon's", "hoard", "keeper"}},
        {"'quoted' words''", {"quoted", "words"}},
        {"an ox is to be at it", {}},
        {"İSTANBUL ΟΔΥΣΣΕΥΣ", {"i̇stanbul", "οδυσσευς"}},
        {"naïve café—Zürich 2024", {"naïve", "café", "zürich", "2024"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(chat::memory_word_set(text), expected) << text;
}

TEST_F(MemoryStore, FindSimilar) {
    struct Case {
        const char* name;
        std::vector<std::string> memories;  // oldest first
        std::string text;
        int expected;  // index into memories, -1 for none
    };
    const Case cases[] = {
        {"no memories", {}, "anything", -1},
        {"7 shared of 20 distinct matches", {words(0, 12)}, words(5, 20), 0},
        {"6 shared of 18 distinct does not", {words(0, 12)}, words(6, 18), -1},
        {"containment beats a higher score",
         {"Mira fears water", "mira fears deep water near the mill"}, "We know MIRA FEARS WATER now", 0},
        {"text contained in a memory", {"The king is dead and the queen rules"}, "the QUEEN rules", 0},
        {"differences in stop words, case and end apostrophes only",
         {"'Dragons' guard the northern pass"}, "dragons guard northern pass!", 0},
        {"full lower-casing", {"Ὀδυσσεύς sails from İzmir"}, "ὀδυσσεύς sails from i̇zmir at dawn", 0},
        {"equal scores keep the newer", {"alpha beta gamma", "alpha beta delta"}, "beta alpha", 1},
        {"blank text matches nothing", {"alpha", "beta"}, "  \n", -1},
        {"blank memory is skipped", {"alpha beta gamma", " "}, "unrelated words entirely", -1},
        {"only stop words on both sides score 1", {"it is what it is"}, "to be or not", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM project_memories");
        std::vector<std::string> ids = store(c.memories);
        std::optional<std::string> found = similar(c.text);
        if (c.expected < 0) EXPECT_EQ(found, std::nullopt);
        else EXPECT_EQ(found, std::optional<std::string>(ids[c.expected]));
    }
}

TEST_F(MemoryStore, CommandsKeepOrderAndRefuseBadCategories) {
    EXPECT_EQ(ok("list_project_memories"), Json::array());
    Answer refused = call("add_project_memory", {{"category", "idea"}, {"content", "x"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message().rfind("Invalid project: Database error: CHECK constraint failed", 0), 0u)
        << refused.message();
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_memories"), 0);

    std::vector<std::string> ids = store({"older", "newer"});
    Json added = ok("add_project_memory", {{"category", "note"}, {"content", "fresh"}, {"sourceGroupId", nullptr}});
    EXPECT_EQ(added.dump(), Json({{"id", added["id"]},
                                  {"category", "note"},
                                  {"content", "fresh"},
                                  {"source_group_id", nullptr},
                                  {"created_at", added["created_at"]}})
                                .dump());
    EXPECT_EQ(ok("update_project_memory", {{"id", ids[0]}, {"category", "constraint"}, {"content", "older, edited"}}),
              nullptr);
    EXPECT_EQ(ok("update_project_memory", {{"id", new_uuid()}, {"category", "note"}, {"content", "x"}}), nullptr);
    EXPECT_EQ(ok("delete_project_memory", {{"id", new_uuid()}}), nullptr);
    std::vector<std::string> listed;
    for (const Json& memory : ok("list_project_memories")) listed.push_back(memory["content"]);
    EXPECT_EQ(listed, (std::vector<std::string>{"fresh", "newer", "older, edited"}));
    ok("delete_project_memory", {{"id", ids[1]}});
    SQLite::Database connection = open_db();
    EXPECT_EQ(chat::count_project_memories(connection), 2u);
}

}  // namespace
}  // namespace pagora::testing

#include "chat/chat_fixture.h"
#include "chat/summaries.h"

using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using chat::ExtractedMemory;
using Memories = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

Memories pairs(const std::vector<ExtractedMemory>& memories) {
    Memories out;
    for (const ExtractedMemory& memory : memories) out.emplace_back(memory.category, memory.content);
    return out;
}

TEST(SummariserOutput, ParsesTheThreeSections) {
    struct Case {
        const char* name;
        std::string reply;
        std::string summary;
        Lines thread;
        Memories memories;
    };
    const Case cases[] = {
        {"all three sections",
         "## SUMMARY\nMira left the mill.\n\n## THREAD_CONTEXT\n- Mira is injured\nNONE\n"
         "## PROJECT_MEMORIES\n- [Decision] Mira survives book one\n",
         "Mira left the mill.", {"Mira is injured"}, {{"decision", "Mira survives book one"}}},
        {"no header at all", "  Just a plain reply.\r\nSecond line.  \n", "Just a plain reply.\nSecond line.", {}, {}},
        {"empty summary with a fact", "## SUMMARY\n\n## THREAD_CONTEXT\n- a fact\n", "", {"a fact"}, {}},
        {"memory categories",
         "## PROJECT_MEMORIES\n- [idea] one\n- [ CONSTRAINT ] two\n- plain three\n- [] four\n- [note]\n- [open five\n",
         "", {}, {{"note", "one"}, {"constraint", "two"}, {"note", "plain three"}, {"note", "four"}}},
        {"none in any case, but not as a prefix",
         "## THREAD_CONTEXT\nnOnE\n- None\n- NONE. Really\n## PROJECT_MEMORIES\n- none\n- None yet\n",
         "", {"NONE. Really"}, {{"note", "None yet"}}},
        {"headers that are not headers",
         "# SUMMARY\n## summary text\n## THREAD_CONTEXT\n## Summary\n- fact\nSUMMARY extra\n",
         "# SUMMARY\n## summary text", {"fact"}, {}},
        {"only list items count",
         "THREAD_CONTEXT\n* star\n-dash\n   - indented\n", "", {"indented"}, {}},
        {"summary keeps inner blank lines and indentation",
         "SUMMARY\n\n\n  first\n\n    second\n\n", "first\n\n    second", {}, {}},
        {"headers and NONE only", "## THREAD_CONTEXT\nNONE\n## PROJECT_MEMORIES\nNONE",
         "## THREAD_CONTEXT\nNONE\n## PROJECT_MEMORIES\nNONE", {}, {}},
        {"header with trailing words, repeated section",
         "## SUMMARY (rolling)\nA\n## THREAD_CONTEXT:\n- one\n## SUMMARY\nB\n", "A\nB", {"one"}, {}},
        {"empty reply", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chat::SummariserOutput out = chat::parse_summariser_output(c.reply);
        EXPECT_EQ(out.summary, c.summary);
        EXPECT_EQ(out.thread_context, c.thread);
        EXPECT_EQ(pairs(out.memories), c.memories);
    }
}

class Summaries : public ChatTest {};

TEST_F(Summaries, TrimKeepsTheNewestTen) {
    for (int total : {7, 13}) {
        SCOPED_TRACE(total);
        std::string group = add_group("g");
        for (int i = 0; i < total; ++i) {
            exec("INSERT INTO chat_pinned_context (id, group_id, content, created_at) VALUES ('" + new_uuid() + "', '" +
                 group + "', 'line" + std::to_string(i) + "', '2020-01-01T00:00:" + (i < 10 ? "0" : "") +
                 std::to_string(i) + ".000Z')");
        }
        SQLite::Database connection = open_db();
        chat::trim_pinned_context(connection, group);
        std::int64_t kept = total < 10 ? total : 10;
        EXPECT_EQ(count("SELECT COUNT(*) FROM chat_pinned_context WHERE group_id = '" + group + "'"), kept);
        EXPECT_EQ(count("SELECT COUNT(*) FROM chat_pinned_context WHERE group_id = '" + group +
                        "' AND content IN ('line0', 'line1', 'line2')"),
                  total < 10 ? 3 : 0);
    }
}

TEST_F(Summaries, LatestSummaryQueries) {
    std::string group = add_group("g");
    SQLite::Database connection = open_db();
    EXPECT_EQ(chat::query_latest_chat_summary(connection, group), std::nullopt);
    EXPECT_EQ(chat::query_latest_summary_time(connection, group), std::nullopt);

    chat::save_chat_summary(connection, "s1", group, "older text");
    connection.exec("UPDATE chat_memories SET created_at = '2020-01-01T00:00:00.000Z'");
    EXPECT_EQ(chat::load_latest_chat_summary(connection, group), std::optional<std::string>("older text"));

    chat::save_chat_summary(connection, "s2", group, "");
    connection.exec("UPDATE chat_memories SET created_at = '2021-01-01T00:00:00.000Z' WHERE id = 's2'");
    EXPECT_EQ(chat::query_latest_chat_summary(connection, group), std::nullopt);
    EXPECT_EQ(chat::query_latest_summary_time(connection, group),
              std::optional<std::string>("2021-01-01T00:00:00.000Z"));

    EXPECT_THROW(chat::save_chat_summary(connection, "s3", new_uuid(), "x"), std::exception);
    connection.exec("DROP TABLE chat_memories");
    try {
        chat::load_latest_chat_summary(connection, group);
        ADD_FAILURE() << "expected a failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Invalid project: Failed to load summary: no such table: chat_memories");
    }
}

}  // namespace
}  // namespace pagora::testing

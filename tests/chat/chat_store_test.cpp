#include <algorithm>

#include "support/library_instances.h"
#include "chat/chat_fixture.h"

using pagora::db::new_uuid;

namespace pagora::testing {
namespace {

using Json = json::Json;

class ChatStore : public ChatTest {
protected:
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const Json& group : ok("list_chat_groups")) names.push_back(group["name"]);
        return names;
    }
    std::vector<std::string> message_contents(const std::string& group) {
        std::vector<std::string> out;
        for (const Json& message : ok("get_chat_messages", {{"groupId", group}})) out.push_back(message["content"]);
        return out;
    }
};

TEST_F(ChatStore, CreateAnswersTheStoredRecordInKeyOrder) {
    Json group = ok("create_chat_group", {{"name", "New conversation"}, {"category", "brainstorm"}});
    EXPECT_EQ(group.dump(), Json({{"id", group["id"]},
                                  {"name", "New conversation"},
                                  {"category", "brainstorm"},
                                  {"system_prompt", ""},
                                  {"created_at", group["created_at"]},
                                  {"updated_at", group["created_at"]}})
                                .dump());
    Answer refused = call("create_chat_group", {{"name", "x"}, {"category", "gossip"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message().rfind("Invalid project: Failed to create chat group: CHECK constraint failed", 0), 0u)
        << refused.message();
}

TEST_F(ChatStore, AddedMessagesTouchTheirConversationButRewritesDoNot) {
    std::string older = add_group("older", "2020-01-01T00:00:00.000Z");
    add_group("newer", "2021-01-01T00:00:00.000Z");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"newer", "older"}));

    Json plain = ok("add_chat_message", {{"groupId", older}, {"role", "user"}, {"content", "hi"}});
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"older", "newer"}));
    EXPECT_EQ(plain.dump(), Json({{"id", plain["id"]},
                                  {"group_id", older},
                                  {"role", "user"},
                                  {"content", "hi"},
                                  {"token_count", nullptr},
                                  {"created_at", plain["created_at"]}})
                                .dump());
    Json zero = ok("add_chat_message", {{"groupId", older}, {"role", "assistant"}, {"content", "yo"}, {"tokenCount", 0}});
    EXPECT_EQ(zero["token_count"], 0);

    exec("UPDATE chat_groups SET updated_at = '2000-01-01T00:00:00.000Z' WHERE id = '" + older + "'");
    ok("update_chat_message_content", {{"messageId", plain["id"]}, {"content", "hello"}});
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(message_contents(older), (std::vector<std::string>{"hello", "yo"}));
}

TEST_F(ChatStore, FailedAddLeavesNoMessage) {
    Answer missing = call("add_chat_message", {{"groupId", new_uuid()}, {"role", "user"}, {"content", "x"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message(), "Invalid project: Failed to add chat message: FOREIGN KEY constraint failed");

    // A touch that fails after the insert must take the insert back with it.
    std::string group = add_group("g");
    exec("CREATE TRIGGER no_touch BEFORE UPDATE ON chat_groups BEGIN SELECT RAISE(ABORT, 'touch refused'); END");
    Answer touched = call("add_chat_message", {{"groupId", group}, {"role", "user"}, {"content", "x"}});
    EXPECT_FALSE(touched.ok);
    EXPECT_EQ(touched.message(), "Invalid project: Failed to add chat message: touch refused");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_messages"), 0);
}

TEST_F(ChatStore, UnknownIdsChangeNothing) {
    std::string group = add_group("kept");
    add_message(group, "2020-01-01T00:00:01.000Z", "a");
    EXPECT_EQ(ok("get_chat_messages", {{"groupId", new_uuid()}}), Json::array());
    EXPECT_EQ(ok("update_chat_group", {{"id", new_uuid()}, {"name", "x"}}), nullptr);
    EXPECT_EQ(ok("delete_chat_group", {{"id", new_uuid()}}), nullptr);
    EXPECT_EQ(ok("update_chat_message_content", {{"messageId", new_uuid()}, {"content", "x"}}), nullptr);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(message_contents(group), (std::vector<std::string>{"a"}));
}

TEST_F(ChatStore, CutBack) {
    struct Case {
        const char* name;
        std::vector<std::string> stamps;  // of group's messages, in insertion order
        int from;                         // index of the chosen message; -1 another conversation's, -2 unknown
        bool in_unknown_group;
        std::int64_t answer;              // -1: the command fails
        std::vector<std::string> left;
    };
    const std::string t1 = "2020-01-01T00:00:01.000Z", t2 = "2020-01-01T00:00:02.000Z",
                      t3 = "2020-01-01T00:00:03.000Z";
    const Case cases[] = {
        {"first message empties", {t1, t2, t3}, 0, false, 3, {}},
        {"middle message", {t1, t2, t3}, 1, false, 2, {"0"}},
        {"same millisecond keeps earlier insert", {t1, t2, t2, t3}, 2, false, 2, {"0", "1"}},
        {"same millisecond takes later insert", {t1, t2, t2, t3}, 1, false, 3, {"0"}},
        {"other conversation's message", {t1, t2}, -1, false, -1, {"0", "1"}},
        {"unknown message", {t1, t2}, -2, false, -1, {"0", "1"}},
        {"unknown conversation", {t1, t2}, 0, true, -1, {"0", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM chat_groups");
        std::string group = add_group("g", "2000-01-01T00:00:00.000Z");
        std::string other = add_group("other", "2000-01-01T00:00:00.000Z");
        std::string foreign = add_message(other, t1, "foreign");
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.stamps.size(); ++i) ids.push_back(add_message(group, c.stamps[i], std::to_string(i)));
        std::string from = c.from >= 0 ? ids[c.from] : c.from == -1 ? foreign : new_uuid();
        Answer answer = call("delete_messages_from", {{"groupId", c.in_unknown_group ? new_uuid() : group},
                                                      {"fromMessageId", from}});
        if (c.answer < 0) {
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.message(), "Invalid project: Failed to delete messages: Query returned no rows");
            EXPECT_EQ(count("SELECT COUNT(*) FROM chat_groups WHERE updated_at = '2000-01-01T00:00:00.000Z'"), 2);
        } else {
            ASSERT_TRUE(answer.ok) << answer.value.dump();
            EXPECT_EQ(answer.value, c.answer);
            EXPECT_EQ(listed_names(), (std::vector<std::string>{"g", "other"}));  // touched, still there
        }
        std::vector<std::string> left = message_contents(group);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(message_contents(other), (std::vector<std::string>{"foreign"}));
    }
}

TEST_F(ChatStore, DeletingAConversationTakesWhatHangsOnItButKeepsMemories) {
    std::string group = add_group("g");
    std::string kept = add_group("kept");
    std::string message = add_message(group, "2020-01-01T00:00:01.000Z");
    add_message(kept, "2020-01-01T00:00:01.000Z");
    exec("INSERT INTO message_feedback (id, message_id, rating) VALUES ('f1', '" + message + "', 'up');"
         "INSERT INTO chat_memories (id, group_id, summary) VALUES ('s1', '" + group + "', 'sum');"
         "INSERT INTO chat_pinned_context (id, group_id, content) VALUES ('p1', '" + group + "', 'pin');"
         "INSERT INTO project_memories (id, content, source_group_id) VALUES ('m1', 'fact', '" + group + "')");
    ok("delete_chat_group", {{"id", group}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_messages"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_feedback"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_memories"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_pinned_context"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_memories WHERE source_group_id IS NULL"), 1);
}

TEST_F(ChatStore, GroupNameSwallowsEveryFailure) {
    std::string group = add_group("Plot talk");
    auto open = [&] { return open_db(); };
    EXPECT_EQ(chat::get_chat_group_name(open, group), std::optional<std::string>("Plot talk"));
    EXPECT_EQ(chat::get_chat_group_name(open, new_uuid()), std::nullopt);
    auto failing = []() -> SQLite::Database {
        throw AppError::invalid("no database");
        return SQLite::Database(":memory:");
    };
    EXPECT_EQ(chat::get_chat_group_name(failing, group), std::nullopt);
    SQLite::Database connection = open_db();
    EXPECT_THROW(chat::execute_with_id(connection, "DELETE FROM chat_groups WHERE id = ?1 OR name = ?2", group),
                 std::exception);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_groups"), 1);
}

}  // namespace
}  // namespace pagora::testing

// The update commands read a record through its JSON field table, one flat key per field.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bible/bible_fixture.h"
#include "database/records/story_records.h"
#include "database/row_writes_fixture.h"
#include "ipc/command.h"
#include "json/record.h"

using pagora::db::Character;
namespace pagora {
namespace {

using testing::Note;

TEST(RowWrites, AFlatParameterReadsOneKeyPerFieldOfTheTable) {
    std::optional<Note> received;
    ipc::Registry registry;
    ipc::StateRegistry states;
    registry.add(ipc::command("update_note", ipc::RunMode::within_call, {"projectId", ipc::flat_fields({"length"})},
                              [&](const std::string&, const ipc::Flat<Note>& note) { received = note.record; }));
    const ipc::CommandRow& row = *registry.find("update_note");
    EXPECT_EQ(row.keys, (std::vector<std::string>{"projectId", "id", "title", "body", "rank", "image"}));
    EXPECT_EQ(row.key_types, (std::vector<std::string>{"string", "string", "string", "string", "number?", "string"}));

    const json::Json full = {{"projectId", "p"}, {"id", "n1"}, {"title", "T"}, {"body", "B"}, {"rank", 3},
                             {"image", "i.png"}, {"length", 99}};
    struct Case {
        const char* change;  // a key to drop (-key) or a key=JSON value to set
        std::optional<std::int64_t> rank;
        const char* refusal;
    };
    const Case cases[] = {
        {"", 3, nullptr},
        {"-rank", std::nullopt, nullptr},
        {"rank=null", std::nullopt, nullptr},
        {"-title", 0, "invalid args `title` for command `update_note`: command update_note missing required key title"},
        {"body=5", 0, "invalid args `body` for command `update_note`: invalid type: integer `5`, expected a string"},
        {"rank=\"x\"", 0, "invalid args `rank` for command `update_note`: invalid type: string \"x\", expected i64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        json::Json args = full;
        std::string change = c.change;
        if (change.starts_with("-")) args.erase(change.substr(1));
        else if (auto eq = change.find('='); eq != std::string::npos) {
            args[change.substr(0, eq)] = json::Json::parse(change.substr(eq + 1));
        }
        received.reset();
        testing::Answer answer = testing::run_command(registry, states, "update_note", args);
        if (c.refusal) {
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.message(), c.refusal);
            EXPECT_FALSE(received.has_value());  // the body never ran
            continue;
        }
        ASSERT_TRUE(answer.ok) << answer.value.dump();
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->title, "T");
        EXPECT_EQ(received->image, "i.png");
        EXPECT_EQ(received->rank, c.rank);
        EXPECT_EQ(received->length, 0);  // left out: the record's default, whatever the call sent
    }

    auto handler = [](const std::string&, const ipc::Flat<Note>&) {};
    EXPECT_THROW(ipc::command("x", ipc::RunMode::within_call, {"projectId", ipc::flat_fields({"colour"})}, handler),
                 std::logic_error);
    EXPECT_THROW(ipc::command("x", ipc::RunMode::within_call, {"projectId", "note"}, handler), std::logic_error);
    EXPECT_THROW(ipc::command("x", ipc::RunMode::within_call, {ipc::flat_fields()}, [](const std::string&) {}),
                 std::logic_error);
}

class RowWritesThroughCommands : public testing::BibleTest {};

// A field added to a story record's column table and its JSON field table reaches the update command, the
// UPDATE and the answer with no line of the command's own: the call here is made from the field table.
TEST_F(RowWritesThroughCommands, AnUpdateCommandTakesEveryFieldOfTheRecordsTable) {
    std::string id = ok("add_character", {{"name", "Mara"}, {"role", "supporting"}})["id"];
    json::Json args = json::Json::object();
    std::vector<std::string> expected_keys{"projectId"};
    for (const json::Field<Character>& field : json_record(static_cast<const Character*>(nullptr)).fields) {
        if (std::string(field.key) == "featured_image") continue;  // set by the image command
        expected_keys.push_back(ipc::camel_key(field.key));
        args[ipc::camel_key(field.key)] = std::string(field.key) + " text";
    }
    args["id"] = id;
    args["role"] = "antagonist";
    EXPECT_EQ(registry.find("update_character")->keys, expected_keys);
    ok("update_character", args);

    json::Json stored = ok("get_all_characters")[0];
    for (const json::Field<Character>& field : json_record(static_cast<const Character*>(nullptr)).fields) {
        if (std::string(field.key) == "featured_image") continue;
        EXPECT_EQ(stored[field.key], args[ipc::camel_key(field.key)]) << field.key;
    }
}

}  // namespace
}  // namespace pagora

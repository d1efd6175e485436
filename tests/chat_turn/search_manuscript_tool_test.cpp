// The manuscript search tool: through the tool runner over an index, and its checks of the query and the index.
#include "support/library_instances.h"
#include "chat_turn/chat_turn.h"
#include "index/vector_store.h"
#include "json/record.h"
#include "tools/tool_dev_commands.h"
#include "turn_context_fixture.h"

using pagora::db::new_uuid;
using pagora::providers::JsonValue;
using pagora::settings::EmbeddingProvider;
using pagora::settings::settings_default;

namespace pagora {
namespace {

using testing::TurnContextTest;

// Runs the tool through the dev_run_tool command, first without any chunks and then over ten of
// them.
TEST_F(TurnContextTest, TheManuscriptSearchTool) {
    tools::register_tool_dev_commands(registry);
    write_settings();
    // The command succeeds even when the tool fails: the tool's own result is in the answer's
    // success and message fields, so outcome.ok says nothing about it.
    auto run_tool = [&](json::Json arguments) {
        json::Json args = {{"projectId", project_id}, {"toolName", "search_manuscript"}, {"arguments", arguments}};
        Outcome outcome = call("dev_run_tool", args);
        EXPECT_TRUE(outcome.ok) << outcome.answer.dump();
        return outcome.answer;
    };
    // A query of the wrong kind is reported just like an empty one.
    json::Json missing = run_tool({{"query", 5}});
    EXPECT_EQ(missing["success"], false);
    EXPECT_EQ(missing["message"], "Missing required field: query");
    EXPECT_EQ(run_tool({{"query", ""}})["message"], "Missing required field: query");
    // Finding nothing counts as success, so the model gets a usable answer rather than an error.
    json::Json empty = run_tool({{"query", "harbour"}});
    EXPECT_EQ(empty["success"], true);
    EXPECT_EQ(empty["message"], "No relevant passages found.");
    {
        // The inner scope closes this store before the tool opens the same directory.
        index::VectorStore store = index::open_vector_store(vectors());
        // Ten chunks, two more than the eight passages expected back, so the limit shows.
        for (int index = 0; index < 10; ++index) {
            add_chunk(store, "manuscripts/s" + std::to_string(index) + ".html", 0, "Passage " + std::to_string(index),
                      nlohmann::json::object(), {1, static_cast<float>(index), 0});
        }
    }
    json::Json found = run_tool({{"query", "harbour"}});
    EXPECT_EQ(found["success"], true);
    std::string text = found["message"].get<std::string>();
    // Passages are joined by a rule, so n passages hold n - 1 separators: the count starts at 1,
    // and seven separators make 8.
    std::size_t passages = 1;
    for (std::size_t at = text.find("\n\n---\n\n"); at != std::string::npos; at = text.find("\n\n---\n\n", at + 1)) {
        ++passages;
    }
    EXPECT_EQ(passages, 8u) << text;
    EXPECT_EQ(chat_turn::search_manuscript(JsonValue{{"query", "x"}}, std::nullopt, index::BuiltInEmbedder{}, "", nullptr)
                  .message,
              "No vector index available. Index the project first.");
}

// Takes the checks in their order: the query, then the index, then the embedding. The setup is
// changed between calls so that the next check is reached.
TEST(SearchManuscriptTool, ChecksItsQueryAndItsIndex) {
    chat_turn::TurnSetup setup;
    setup.settings = settings_default();
    setup.settings.embedding_provider = EmbeddingProvider::ollama;
    // Makes the embedding request fail, which the last call below depends on.
    setup.settings.ollama_base_url = testing::dead_base_url();
    setup.embedder = index::embedding_client_from_settings(setup.settings);
    chat_turn::Tracer tracer;
    EXPECT_EQ(chat_turn::search_manuscript_tool(setup, tracer, {{"query", 7}}).message,
              "Missing required field: query");
    EXPECT_EQ(chat_turn::search_manuscript_tool(setup, tracer, {{"query", ""}}).message,
              "Missing required field: query");
    // vectors_dir is still unset here. The message concerns the index and not the embedding, so
    // the index is checked before the provider is asked.
    EXPECT_EQ(chat_turn::search_manuscript_tool(setup, tracer, {{"query", "tide"}}).message,
              "No vector index available. Index the project first.");
    // A fresh uuid keeps the directory apart from those of other runs.
    setup.vectors_dir = std::filesystem::temp_directory_path() / ("pagora-vectors-" + new_uuid());
    tools::ToolResult failed = chat_turn::search_manuscript_tool(setup, tracer, {{"query", "tide"}});
    EXPECT_FALSE(failed.success);
    // Just the prefix is compared, as the rest depends on how the connection failed.
    EXPECT_TRUE(failed.message.starts_with("Embedding failed: ")) << failed.message;
}

}  // namespace
}  // namespace pagora

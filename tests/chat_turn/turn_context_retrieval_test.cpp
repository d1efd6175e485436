// Retrieval by the turn's chapter scope, and by search without one, through whole turns.
#include "support/library_instances.h"
#include "index/vector_store.h"
#include "json/record.h"
#include "turn_context_fixture.h"

namespace pagora {
namespace {

using testing::TurnContextTest;

// "Chapter 1" is the first chapter after the book's front-matter page, as the tools and the editor count.
TEST_F(TurnContextTest, ChapterOneIsTheFirstChapterAfterTheFrontMatter) {
    write_settings();
    // The existing chapters move up one place, which leaves sort order 0 to the page inserted
    // next. A lookup that gave chapter 1 the lowest sort order would now land on that page and
    // bring the dedication.
    exec("UPDATE chapters SET sort_order = sort_order + 1 WHERE book_id = 'b1'");
    exec("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES "
         "('fm', 'b1', 'Front Matter', 0, 'front_matter')");
    exec("INSERT INTO scenes (id, chapter_id, sort_order, synopsis) VALUES ('t1', 'fm', 0, '')");
    {
        index::VectorStore store = index::open_vector_store(vectors());
        auto metadata = [](const char* chapter, const char* name, const char* scene) {
            return nlohmann::json{{"book_index", 1},      {"chapter_id", chapter}, {"chapter_name", name},
                                  {"scene_id", scene},    {"scene_sort_order", 0}};
        };
        add_chunk(store, "manuscripts/t1.html", 0, "The dedication.", metadata("fm", "Front Matter", "t1"));
        add_chunk(store, "manuscripts/s1.html", 0, "Mara lands at the harbour.", metadata("c1", "Arrival", "s1"));
        add_chunk(store, "manuscripts/s3.html", 0, "The storm.", metadata("c2", "Storm", "s3"));
    }
    run(turn_args("What happens in chapter 1?"));
    // Three chunks are stored under three chapter ids. The total of 1 shows that the id filter
    // left only the one marked c1.
    EXPECT_EQ(json::dump(step("metadata_retrieval")), R"({"field":"chapter_id","ids":["c1"],"total_chunks":1})");
    // Retrieved text travels in the last message of the request, together with the question, so
    // the checks read that message and not the system prompt.
    std::string user = last_answer_request()["messages"].back()["content"].get<std::string>();
    EXPECT_NE(user.find("Mara lands at the harbour."), std::string::npos) << user;
    EXPECT_EQ(user.find("The dedication."), std::string::npos) << user;
    EXPECT_EQ(user.find("The storm."), std::string::npos) << user;
}

TEST_F(TurnContextTest, AChapterScopeBringsItsChunksInStoryOrder) {
    write_settings();
    {
        index::VectorStore store = index::open_vector_store(vectors());
        // The chapter's index and name are derived from its id. Wrapping "c1" in std::string
        // compares the text; two plain const char pointers would be compared by address.
        auto metadata = [](const char* chapter, const char* scene, int order) {
            return nlohmann::json{{"book_index", 1},        {"chapter_index", chapter == std::string("c1") ? 1 : 2},
                                  {"chapter_id", chapter},  {"chapter_name", chapter == std::string("c1") ? "Arrival" : "Storm"},
                                  {"scene_id", scene},      {"scene_sort_order", order}};
        };
        // Scene s2 goes in before s1, and its part two before its part one, so insertion order
        // cannot pass for story order. Sorted by scene order and chunk number, the c1 chunks run
        // (0, 0), (1, 0), (1, 1).
        add_chunk(store, "manuscripts/s2.html", 1, "Second scene, part two.", metadata("c1", "s2", 1));
        add_chunk(store, "manuscripts/s2.html", 0, "Second scene, part one.", metadata("c1", "s2", 1));
        add_chunk(store, "manuscripts/s1.html", 0, "First scene.", metadata("c1", "s1", 0));
        add_chunk(store, "manuscripts/s3.html", 0, "The storm.", metadata("c2", "s3", 0));
        // Indexed under an old chapter id, found again by the chapter's name.
        nlohmann::json stale = metadata("c2", "s3", 1);
        stale["chapter_id"] = "old";
        add_chunk(store, "manuscripts/old.html", 0, "Stale storm.", stale);
    }
    run(turn_args("What happens in chapter one?"));
    EXPECT_EQ(json::dump(step("metadata_retrieval")), R"({"field":"chapter_id","ids":["c1"],"total_chunks":3})");
    EXPECT_EQ(json::dump(step("retriever_result")), R"({"chunks":3})");
    std::string user = last_answer_request()["messages"].back()["content"].get<std::string>();
    std::size_t first = user.find("First scene.");
    std::size_t second = user.find("Second scene, part one.");
    std::size_t third = user.find("Second scene, part two.");
    EXPECT_TRUE(user.starts_with("[REFERENCE MATERIAL — retrieved from the manuscript"));
    // For a missing text find gives npos, the largest size_t. The strict ordering therefore
    // already fails when the first or second passage is missing, and only the third needs its own
    // npos check.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << user;
    EXPECT_EQ(user.find("The storm."), std::string::npos);
    EXPECT_TRUE(user.ends_with("\n\n---\n[END OF REFERENCE MATERIAL]\n\nWhat happens in chapter one?")) << user;
    EXPECT_EQ(events_of("status")[1]["data"], "Retrieving context...");

    {
        index::VectorStore store = index::open_vector_store(vectors());
        // This removes the one chunk stored under id c2. The lookup by id in the next turn then
        // finds nothing and has to go on to the chapter name.
        store.connection().exec("DELETE FROM chunks WHERE source_path = 'manuscripts/s3.html'");
    }
    run(turn_args("Look at chapter 2"));
    EXPECT_EQ(json::dump(step("metadata_name_match")), R"({"chapter_names":["Storm"],"chunks_found":1})");
    EXPECT_FALSE(step("metadata_id_miss").is_null());
    EXPECT_NE(last_answer_request()["messages"].back()["content"].get<std::string>().find("Stale storm."),
              std::string::npos);

    // No scope: the semantic search over the scripted embeddings.
    run(turn_args("Tell me about the harbour"));
    EXPECT_TRUE(step("metadata_retrieval").is_null());
    // No router reply is scripted in this test, so the query comes from the message by the
    // fallback rules; the trace still gives "router" as its source.
    EXPECT_EQ(json::dump(step("retrieval_queries")), R"({"queries":["harbour"],"source":"router"})");
    EXPECT_FALSE(step("retriever_result").is_null());
}

}  // namespace
}  // namespace pagora

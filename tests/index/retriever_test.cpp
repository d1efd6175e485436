/*
 * Checks the path from a question to the passages handed on: choosing queries, embedding them
 * through the loopback server, ranking stored chunks, resolving references such as "chapter 2" to
 * ids, and formatting passages under headings. Chunks are written straight into the vector store
 * with hand-picked vectors, so the expected ranking can be worked out by hand. The reference tests
 * fill the project database instead, and the formatting test needs neither database nor server.
 */
#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "index/embedding_client.h"
#include "index/retriever.h"
#include "index/vector_store.h"
#include "index_fixture.h"
#include "json/record_fwd.h"

using pagora::db::new_uuid;
using pagora::db::open_project_database;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::index::testing {
namespace {

// Adds direct chunk insertion and a retrieval call to the shared fixture, whose SetUp has already
// saved settings that lead to the loopback server.
class Retriever : public IndexTest {
protected:
    // Bypasses the indexer so that a test picks the vector itself. The content is the path and
    // index, such as "manuscripts/d12.md#0", which lets the assertions name chunks by content.
    void add_chunk(VectorStore& store, const std::string& path, int index, const std::vector<float>& vector,
                   const nlohmann::json& metadata) {
        db::Statement insert(store.connection(),
                             "INSERT INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, "
                             "embedding, dimensions) VALUES (?1, 'book:b', ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.bind(1, new_uuid());
        insert.bind(2, path);
        insert.bind(3, static_cast<std::int64_t>(index));
        insert.bind(4, path + "#" + std::to_string(index));
        insert.bind(5, metadata.dump());
        insert.bind_blob(6, encode_embedding(vector));
        insert.bind(7, static_cast<std::int64_t>(vector.size()));
        insert.execute();
    }
    std::vector<std::string> contents(const std::vector<RetrievedChunk>& chunks) {
        std::vector<std::string> out;
        for (const auto& chunk : chunks) out.push_back(chunk.content);
        return out;
    }
    // Reloads the saved settings on each call, so a test may change the provider between calls.
    // Trace entries are kept in the order they are reported, and dropped when no trace is given.
    std::vector<RetrievedChunk> retrieve(const std::vector<std::string>& queries, const std::string& message,
                                         std::vector<std::pair<std::string, json::Json>>* trace = nullptr) {
        Settings settings = load_ai_settings();
        EmbeddingClient client = embedding_client_from_settings(settings);
        TraceRecorder record = [&](const std::string& label, json::Json data) {
            if (trace) trace->emplace_back(label, std::move(data));
        };
        return retrieve_context(root / "vectors", client, settings, queries, message, record, std::nullopt);
    }
};

TEST_F(Retriever, KeepsTheBestDocumentsInStoryOrder) {
    {
        // The inner scope ends the store's life before the retrieval works on the same folder.
        VectorStore store = open_vector_store(root / "vectors");
        // The vectors turn from the second axis to the first as doc grows, and "aaaa" embeds along
        // the first, "bbbb" along the second. So d11 = {11, 1} scores about 0.996 for "aaaa" and
        // d1 = {1, 11} the same for "bbbb". The scene order 13 - doc runs against the document
        // number: d12 is scene 1 and d1 is scene 12.
        for (int doc = 1; doc <= 12; ++doc) {
            add_chunk(store, "manuscripts/d" + std::to_string(doc) + ".md", 0,
                      {static_cast<float>(doc), static_cast<float>(12 - doc), 0, 0},
                      {{"book_index", 1}, {"chapter_index", 1}, {"scene_sort_order", 13 - doc}});
        }
        // A second chunk of d12 that scores lower: one passage per document.
        add_chunk(store, "manuscripts/d12.md", 1, {1, 1, 0, 0}, {{"book_index", 1}});
    }
    std::vector<std::pair<std::string, json::Json>> trace;
    // The message plays no part when the router supplies queries; the trace below shows "router"
    // as the source.
    std::vector<RetrievedChunk> chunks = retrieve({"aaaa", "bbbb"}, "ignored", &trace);
    // "bbbb" favours d1..d5, "aaaa" d8..d12; the five best over both are d12, d11, d1, d10, d2 by score.
    EXPECT_EQ(contents(chunks), (std::vector<std::string>{"manuscripts/d12.md#0", "manuscripts/d11.md#0",
                                                          "manuscripts/d10.md#0", "manuscripts/d2.md#0",
                                                          "manuscripts/d1.md#0"}));
    // One entry for the list of queries, then one for each of the two queries, in their order.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].first, "retrieval_queries");
    EXPECT_EQ(trace[0].second.dump(), R"({"source":"router","queries":["aaaa","bbbb"]})");
    EXPECT_EQ(trace[1].first, "semantic_retrieval_0");
    EXPECT_EQ(trace[1].second.dump(), R"({"query":"aaaa","chunks_returned":5})");
    EXPECT_EQ(trace[2].first, "semantic_retrieval_1");
    // Both queries travel in a single embedding request.
    EXPECT_EQ(embed_requests().size(), 1u);

    trace.clear();
    // Without queries the message itself becomes the query, with the @ of the mention removed.
    retrieve({}, "What does @Anna think?", &trace);
    EXPECT_EQ(trace[0].second.dump(), R"({"source":"fallback","queries":["What does Anna think?"]})");
}

TEST_F(Retriever, FallbackQueries) {
    struct Case {
        std::string message;
        std::optional<std::vector<std::string>> mentions;
        std::string query;
    };
    // An @ goes when a known mention, a letter or an underscore follows; before "[" or a space it
    // stays. The last row shows that a non-ASCII first letter counts too. Outer blanks are
    // trimmed, but a message of blanks alone comes back unchanged.
    const Case cases[] = {
        {"What does @Anna Maria think of @Anna?", std::vector<std::string>{"Anna", "Anna Maria"},
         "What does Anna Maria think of Anna?"},
        {"Compare @[Character:Anna] with @bob_2", std::nullopt, "Compare @[Character:Anna] with bob_2"},
        {"room for @ 2 people, @_notes", std::nullopt, "room for @ 2 people, _notes"},
        {"  \t ", std::nullopt, "  \t "},
        {"  @\xC3\xA9lise ", std::nullopt, "\xC3\xA9lise"},
    };
    for (const Case& example : cases) EXPECT_EQ(build_fallback_query(example.message, example.mentions), example.query);
}

TEST_F(Retriever, StructuralReferences) {
    // The rows are chosen to tell rules apart. Book b3 opens with front matter, so its first
    // numbered chapter has sort_order 1. Scene s3 is alone in c2 yet has sort_order 1, so a
    // scene's number must come from sort_order + 1 and not from its place in the list.
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0), ('b2', 'Second Shore', 1),"
         " ('b3', 'Third', 2);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
         " ('c1', 'b1', 'Arrival', 0, 'regular'), ('c2', 'b1', 'The Garden', 1, 'regular'),"
         " ('c3', 'b1', 'Storm', 2, 'regular'), ('d1', 'b2', 'Return', 0, 'regular'), ('d2', 'b2', 'Garden Again', 1, 'regular'),"
         " ('f3', 'b3', 'Book Pages', 0, 'front_matter'), ('e1', 'b3', 'Opening', 1, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES"
         " ('s1', 'c1', 0, 'manuscripts/s1.md', 'Mara lands'), ('s2', 'c1', 1, 'manuscripts/s2.md', 'The dock'),"
         " ('s3', 'c2', 1, 'manuscripts/s3.md', 'Roses'), ('s4', 'd1', 0, 'manuscripts/s4.md', 'Home');");
    SQLite::Database conn = open_project_database(project_id);
    using Refs = std::vector<StructuralRef>;
    using Scope = ResolvedScope;
    struct Case {
        Refs refs;
        std::optional<std::string> book;
        std::string scope;
    };
    auto scope_text = [](const Scope& scope) { return scope.to_json().dump(); };
    // A number is looked up in the given book first and in all books when that book has no such
    // chapter: chapter 3 with b2 finds c3 in b1, and chapter 2 with b3 finds c2 and d2. Names
    // match on a part and without regard to case, scenes also through the synopsis. Repeated
    // references add no duplicate ids, results follow the order of the references, and an unknown
    // kind such as "part" gives an empty scope.
    const Case cases[] = {
        {{{"Chapter", " third "}}, std::nullopt, R"({"book_ids":["b1"],"chapter_ids":["c3"],"chapter_names":["Storm"],"scene_ids":[]})"},
        {{{"chapter", "2"}}, "b2", R"({"book_ids":["b2"],"chapter_ids":["d2"],"chapter_names":["Garden Again"],"scene_ids":[]})"},
        {{{"chapter", "3"}}, "b2", R"({"book_ids":["b1"],"chapter_ids":["c3"],"chapter_names":["Storm"],"scene_ids":[]})"},
        // The front matter has no number: chapter 1 is the first chapter after it.
        {{{"chapter", "1"}}, "b3", R"({"book_ids":["b3"],"chapter_ids":["e1"],"chapter_names":["Opening"],"scene_ids":[]})"},
        {{{"chapter", "2"}}, "b3", R"({"book_ids":["b1","b2"],"chapter_ids":["c2","d2"],"chapter_names":["The Garden","Garden Again"],"scene_ids":[]})"},
        {{{"chapter", "garden"}, {"chapter", "GARDEN"}}, std::nullopt,
         R"({"book_ids":["b1","b2"],"chapter_ids":["c2","d2"],"chapter_names":["The Garden","Garden Again"],"scene_ids":[]})"},
        {{{"scene", "2"}}, std::nullopt, R"({"book_ids":[],"chapter_ids":[],"chapter_names":[],"scene_ids":["s2","s3"]})"},
        {{{"scene", "dock"}}, std::nullopt, R"({"book_ids":[],"chapter_ids":[],"chapter_names":[],"scene_ids":["s2"]})"},
        {{{"book", "second"}, {"BOOK", "1"}}, std::nullopt, R"({"book_ids":["b2","b1"],"chapter_ids":[],"chapter_names":[],"scene_ids":[]})"},
        {{{"part", "1"}}, std::nullopt, R"({"book_ids":[],"chapter_ids":[],"chapter_names":[],"scene_ids":[]})"},
        {{}, std::nullopt, R"({"book_ids":[],"chapter_ids":[],"chapter_names":[],"scene_ids":[]})"},
    };
    for (const Case& example : cases) {
        EXPECT_EQ(scope_text(resolve_structural_refs(conn, example.refs, example.book)), example.scope)
            << (example.refs.empty() ? "" : example.refs[0].identifier);
    }
    // The scene decides: s3 lies in c2 of b1, so the b2 passed along with it is overruled.
    EXPECT_EQ(scope_text(find_scope_scenes(conn, std::string("b2"), std::string("s3"))),
              R"({"book_ids":["b1"],"chapter_ids":["c2"],"chapter_names":["The Garden"],"scene_ids":["s3"]})");
    EXPECT_EQ(scope_text(find_scope_scenes(conn, std::string("b2"), std::nullopt)),
              R"({"book_ids":["b2"],"chapter_ids":[],"chapter_names":[],"scene_ids":[]})");
    // A scene id with no row is kept in the scope, but no book or chapter can be added for it.
    EXPECT_EQ(scope_text(find_scope_scenes(conn, std::nullopt, std::string("gone"))),
              R"({"book_ids":[],"chapter_ids":[],"chapter_names":[],"scene_ids":["gone"]})");

    // A sign and ordinal words are accepted. 2147483648 is one past the largest 32-bit value, so
    // it yields nullopt rather than wrapping, and "3rd" is not read as 3.
    const std::pair<const char*, std::optional<std::int32_t>> numbers[] = {
        {"7", 7}, {"+3", 3}, {"-2", -2}, {"Twelfth", 12}, {"2147483648", std::nullopt}, {"3rd", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, number] : numbers) EXPECT_EQ(parse_ref_number(text), number) << text;
}

TEST(Passages, HeadingsFromMetadata) {
    auto chunk = [](std::string content, json::Json metadata, std::int32_t index = 0) {
        return RetrievedChunk{std::move(content), "p", std::move(metadata), 1.0f, index};
    };
    // Covers the ways a heading can lack data: a full set, front matter with a null chapter
    // number, no chapter, a book number that is not whole, and metadata that is null altogether.
    std::vector<RetrievedChunk> chunks{
        chunk("<p>One</p><p>Two</p>", {{"book_name", "B"}, {"book_index", 1}, {"chapter_name", "C"},
                                        {"chapter_index", 2}, {"scene_sort_order", 3}}),
        chunk("Plain <b>kept</b>", {{"book_name", "B"}, {"book_index", 1}, {"chapter_name", "Front"},
                                    {"chapter_type", "front_matter"}, {"chapter_index", nullptr}, {"scene_sort_order", 1}}),
        chunk("No heading", {{"book_name", "B"}}),
        chunk("Loose", {{"book_name", "B"}, {"book_index", 1.5}, {"chapter_name", "C"}}),
        chunk("Null", nullptr),
    };
    // The heading drops what it can't number: 1.5 gives "Book:" without a number, and a chunk
    // without a chapter has no heading at all. Paragraph markup is turned into text, while plain
    // text with an inline tag passes through as it is.
    EXPECT_EQ(format_retrieved_passages(chunks),
              "## Book 1: \"B\", Chapter 2: \"C\", Scene 3\n\nOne\n\nTwo\n\n---\n\n"
              "## Book 1: \"B\", Book Pages, Scene 1\n\nPlain <b>kept</b>\n\n---\n\n"
              "No heading\n\n---\n\n"
              "## Book: \"B\", Chapter: \"C\"\n\nLoose\n\n---\n\nNull");
    EXPECT_EQ(format_retrieved_passages({}), "");
    // For ordering, a null, absent or fractional number counts as 0, so front matter of book 1
    // sorts ahead of that book's chapter 1.
    EXPECT_EQ(narrative_order_key(chunks[1]), std::make_tuple(std::int64_t{1}, std::int64_t{0}, std::int64_t{1}, 0));
    EXPECT_EQ(narrative_order_key(chunks[3]), std::make_tuple(std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, 0));
}

}  // namespace
}  // namespace pagora::index::testing

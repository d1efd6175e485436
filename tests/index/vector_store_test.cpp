/*
 * Checks the vector store against a real SQLite file: its counts, deletions, cosine search,
 * metadata lookup and error texts. Chunks go in through plain SQL, which lets a test store rows
 * the search must cope with, such as broken JSON or text in place of an embedding. A second group
 * of checks holds search_kept_chunks, which takes the folder instead of an open store, to the same
 * answers as the direct search, even after the store changes underneath it.
 */
#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "base/app_error.h"
#include "database/project_layout.h"
#include "index/kept_chunks.h"
#include "index/vector_store.h"

using pagora::db::ChunkHit;
using pagora::db::new_uuid;

namespace pagora::index {
namespace {

class VectorStoreTest : public ::testing::Test {
protected:
    // Only the path is chosen here; the folder comes into being when a test opens the store. Its
    // parent carries the unique name, so TearDown removes the parent.
    void SetUp() override { folder = std::filesystem::temp_directory_path() / ("pagora-vectors-" + new_uuid()) / "vectors"; }
    void TearDown() override { std::filesystem::remove_all(folder.parent_path()); }

    // Metadata is taken as raw text, not as a JSON value, so that a test can store something that
    // does not parse. The content is the path and index, such as "p#1", which the assertions use
    // as the chunk's name.
    void add_chunk(VectorStore& store, const std::string& path, int index, const std::vector<float>& vector,
                   const std::string& metadata = "{}", const std::string& collection = "book:b") {
        db::Statement insert(store.connection(),
                             "INSERT INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, "
                             "embedding, dimensions) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        insert.bind(1, new_uuid());
        insert.bind(2, collection);
        insert.bind(3, path);
        insert.bind(4, static_cast<std::int64_t>(index));
        insert.bind(5, path + "#" + std::to_string(index));
        insert.bind(6, metadata);
        insert.bind_blob(7, encode_embedding(vector));
        insert.bind(8, static_cast<std::int64_t>(vector.size()));
        insert.execute();
    }
    static std::vector<std::string> contents(const std::vector<ChunkHit>& hits) {
        std::vector<std::string> out;
        for (const ChunkHit& hit : hits) out.push_back(hit.content);
        return out;
    }

    std::filesystem::path folder;
};

TEST_F(VectorStoreTest, OpensCountsAndKeepsRows) {
    {
        // A new store must report zeros and no collections rather than fail.
        VectorStore store = open_vector_store(folder);
        IndexStats empty = vector_index_stats(store);
        EXPECT_EQ(empty.total_chunks, 0);
        EXPECT_EQ(empty.total_files, 0);
        EXPECT_TRUE(empty.collections.empty());
        add_chunk(store, "manuscripts/b.md", 0, {1, 0}, "{}", "book:2");
        add_chunk(store, "manuscripts/a.md", 0, {1, 0}, "{}", "book:1");
        add_chunk(store, "manuscripts/a.md", 1, {1, 0}, "{}", "book:1");
        store.connection().exec(
            "INSERT INTO index_status VALUES ('manuscripts/none.md', 'book:1', 'h', 'm', 't', 0)");
    }
    // Opening the folder a second time must keep the rows and tables already there.
    VectorStore store = open_vector_store(folder);
    IndexStats stats = vector_index_stats(store);
    // The totals come from different tables: three chunk rows, but one file, because files are
    // counted from index_status, where only none.md has a row.
    EXPECT_EQ(stats.total_chunks, 3);
    EXPECT_EQ(stats.total_files, 1);
    ASSERT_EQ(stats.collections.size(), 2u);
    EXPECT_EQ(stats.collections[0].collection, "book:1");
    EXPECT_EQ(stats.collections[0].chunk_count, 2);
    EXPECT_EQ(stats.collections[0].file_count, 1);
    EXPECT_EQ(stats.collections[1].collection, "book:2");
    // Having chunks does not give a.md a status row; the two tables are filled separately here.
    EXPECT_FALSE(get_index_status_row(store, "manuscripts/a.md"));
    EXPECT_EQ(get_index_status_row(store, "manuscripts/none.md")->collection, "book:1");
    // The return value is the number of chunks removed, so deleting again gives 0 and is no error.
    EXPECT_EQ(delete_chunks_for_source(store, "manuscripts/a.md"), 2);
    EXPECT_EQ(delete_chunks_for_source(store, "manuscripts/a.md"), 0);
    delete_index_status_for_source(store, "manuscripts/none.md");
    // The chunk of b.md is still stored, yet the file total is 0, since the last status row is
    // gone.
    EXPECT_EQ(vector_index_stats(store).total_files, 0);
}

TEST_F(VectorStoreTest, AFailingCountIsAnError) {
    VectorStore store = open_vector_store(folder);
    // With the table gone the count can't run, and that must surface as an error instead of a
    // total of 0.
    store.connection().exec("DROP TABLE index_status");
    try {
        vector_index_stats(store);
        FAIL() << "no error";
    } catch (const AppError& error) {
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(error.message().rfind("Invalid project: Stats query failed: ", 0), 0u) << error.message();
    }
}

TEST_F(VectorStoreTest, SearchRanksByCosineInScanOrderOnTies) {
    VectorStore store = open_vector_store(folder);
    EXPECT_TRUE(vector_search_chunks(store, {1, 0}, 5).empty());
    add_chunk(store, "p", 0, {0, 1});
    add_chunk(store, "p", 1, {1, 0, 9});  // compared on the shorter length
    add_chunk(store, "p", 2, {0, 0});
    add_chunk(store, "p", 3, {2, 0});
    add_chunk(store, "p", 4, {1, 1});
    std::vector<ChunkHit> hits = vector_search_chunks(store, {1, 0}, 10);
    // Against {1, 0}, p#1 and p#3 score 1, p#4 about 0.707, p#0 and p#2 score 0. Equal scores keep
    // the order of insertion. The 9 in p#1 is ignored, as the query has two numbers; counting it
    // would drop that chunk to about 0.11.
    EXPECT_EQ(contents(hits), (std::vector<std::string>{"p#1", "p#3", "p#4", "p#0", "p#2"}));
    EXPECT_FLOAT_EQ(hits[0].score, 1.0f);
    EXPECT_FLOAT_EQ(hits[4].score, 0.0f);
    EXPECT_EQ(vector_search_chunks(store, {1, 0}, 2).size(), 2u);
    // A limit of 0 means no hits, not unlimited hits.
    EXPECT_TRUE(vector_search_chunks(store, {1, 0}, 0).empty());
}

TEST_F(VectorStoreTest, EdgeRowsOfTheSearch) {
    VectorStore store = open_vector_store(folder);
    add_chunk(store, "p", 0, {1, 0}, "not json");
    // A 10-byte BLOB is two floats; the last two bytes are ignored.
    std::string bytes = encode_embedding({1, 0}) + "xy";
    EXPECT_EQ(decode_embedding(bytes), (std::vector<float>{1, 0}));
    std::vector<ChunkHit> hits = vector_search_chunks(store, {1, 0}, 5);
    ASSERT_EQ(hits.size(), 1u);
    // Metadata that does not parse becomes null and the chunk is still found.
    EXPECT_TRUE(hits[0].metadata.is_null());

    // SQLite lets a column hold a value of another type, so this update succeeds and the fault
    // appears when the row is read. The search then fails as a whole instead of skipping the row.
    store.connection().exec("UPDATE chunks SET embedding = 'text'");
    try {
        vector_search_chunks(store, {1, 0}, 5);
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Invalid project: Row read failed: Invalid column type Text at index: 4, name: embedding");
    }
}

TEST_F(VectorStoreTest, NanScoresSortWithoutHarm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ChunkHit> hits;
    const float scores[] = {0.5f, nan, 0.9f, nan, 0.1f, 0.9f, nan, 0.7f, 0.3f, nan, 0.2f, 0.8f};
    // NaN compares false with everything, so a plain "greater than" is not a valid ordering for
    // std::sort and may corrupt memory. The twelve scores repeat over 200 hits, which puts 67 NaNs
    // among them. The check is that no hit is lost; where the NaNs land is left open.
    for (int index = 0; index < 200; ++index) {
        ChunkHit hit;
        hit.chunk_index = index;
        hit.score = scores[index % 12];
        hits.push_back(hit);
    }
    sort_by_score_descending(hits);
    EXPECT_EQ(hits.size(), 200u);
    // Without NaN the order is by score, ties in their first order.
    std::vector<ChunkHit> plain;
    for (float score : {0.2f, 0.9f, 0.2f, 0.5f}) {
        ChunkHit hit;
        hit.chunk_index = static_cast<int>(plain.size());
        hit.score = score;
        plain.push_back(hit);
    }
    sort_by_score_descending(plain);
    std::vector<int> order;
    for (const ChunkHit& hit : plain) order.push_back(hit.chunk_index);
    // The scores 0.2, 0.9, 0.2, 0.5 give 1, 3, 0, 2: the two hits with 0.2 stay in their first
    // order, 0 before 2.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
}

TEST_F(VectorStoreTest, KeptChunksAnswerAsTheStoreAndFollowItsChanges) {
    // Flattens hits to path, index, content and score for comparison. Metadata is left out and
    // checked on its own below.
    auto scored = [](const std::vector<ChunkHit>& hits) {
        std::vector<std::pair<std::string, float>> out;
        for (const ChunkHit& hit : hits) out.emplace_back(hit.source_path + "#" + std::to_string(hit.chunk_index) + " " + hit.content, hit.score);
        return out;
    };
    {
        VectorStore store = open_vector_store(folder);
        add_chunk(store, "p", 0, {0, 1}, R"({"scene_id":"s0"})");
        add_chunk(store, "p", 1, {1, 0, 9});
        add_chunk(store, "p", 2, {0, 0}, "not json");
        add_chunk(store, "p", 3, {2, 0});
        add_chunk(store, "p", 4, {1, 1});
        const std::vector<float> queries[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0, 1}};
        // Four queries with three limits make twelve comparisons. Scores are compared exactly, so
        // both searches must round alike. The rows include a longer vector, a zero vector and
        // broken metadata.
        for (const std::vector<float>& query : queries) {
            for (std::size_t limit : {10u, 2u, 0u}) {
                EXPECT_EQ(scored(search_kept_chunks(folder, query, limit)), scored(vector_search_chunks(store, query, limit)));
            }
        }
        EXPECT_EQ(search_kept_chunks(folder, {0, 1}, 1)[0].metadata, json::Json({{"scene_id", "s0"}}));
        // With the third number in the query, p#1 = {1, 0, 9} scores about 0.994. The other rows
        // have two numbers and are compared on the query's first two, which are zero, so they
        // score 0.
        EXPECT_EQ(contents(search_kept_chunks(folder, {0, 0, 1}, 1)), (std::vector<std::string>{"p#1"}));
        // A chunk another connection adds is found by the next search.
        add_chunk(store, "n", 0, {0, 0, 1});
        // The new chunk scores 1 and beats p#1 at about 0.994, so an answer from outdated chunks
        // would show.
        EXPECT_EQ(contents(search_kept_chunks(folder, {0, 0, 1}, 1)), (std::vector<std::string>{"n#0"}));
        // So is a failure of the store, with the store's own text.
        store.connection().exec("UPDATE chunks SET embedding = 'text' WHERE source_path = 'n'");
        try {
            search_kept_chunks(folder, {1, 0}, 5);
            FAIL() << "no error";
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), "Invalid project: Row read failed: Invalid column type Text at index: 4, name: embedding");
        }
        store.connection().exec("DELETE FROM chunks WHERE source_path = 'n'");
        // After the bad row is gone the search works again with the five first chunks; the failure
        // leaves nothing behind.
        EXPECT_EQ(search_kept_chunks(folder, {1, 0}, 10).size(), 5u);
    }
    // A store put in place of the folder's is read afresh.
    std::filesystem::remove_all(folder);
    // The new store has the same path as the old one, so the path alone can't tell whether kept
    // chunks are still valid.
    VectorStore replaced = open_vector_store(folder);
    add_chunk(replaced, "r", 0, {1, 0});
    EXPECT_EQ(contents(search_kept_chunks(folder, {1, 0}, 10)), (std::vector<std::string>{"r#0"}));
}

TEST_F(VectorStoreTest, MetadataSelectionMatchesTextValues) {
    VectorStore store = open_vector_store(folder);
    add_chunk(store, "manuscripts/b.md", 1, {1}, R"({"chapter_id":"X"})");
    add_chunk(store, "manuscripts/b.md", 0, {1}, R"({"chapter_id":"X"})");
    add_chunk(store, "manuscripts/a.md", 0, {1}, R"({"chapter_id":"X"})");
    add_chunk(store, "manuscripts/c.md", 0, {1}, R"({"chapter_id":"Y"})");
    add_chunk(store, "manuscripts/d.md", 0, {1}, R"({"scene_id":3})");
    // The rows went in as b#1, b#0, a#0 and come back by path and then by chunk index.
    std::vector<ChunkHit> hits = chunks_by_metadata(store, "chapter_id", "X");
    EXPECT_EQ(contents(hits),
              (std::vector<std::string>{"manuscripts/a.md#0", "manuscripts/b.md#0", "manuscripts/b.md#1"}));
    // Nothing is ranked in a metadata lookup, so the score is a fixed 1.
    for (const ChunkHit& hit : hits) EXPECT_EQ(hit.score, 1.0f);
    // The stored value is the number 3, which does not match the text "3".
    EXPECT_TRUE(chunks_by_metadata(store, "scene_id", "3").empty());
    try {
        // A key outside the supported ones is refused with an error instead of reaching the query
        // or giving an empty result.
        chunks_by_metadata(store, "scene_id') OR 1=1 --", "X");
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message().rfind("Invalid project: Metadata query failed: unsupported key", 0), 0u);
    }
}

TEST(Cosine, ZeroAndShorterVectors) {
    // An empty or all-zero vector has length 0; the result is defined as 0, where dividing would
    // give NaN.
    EXPECT_EQ(cosine_similarity({}, {1}), 0.0f);
    EXPECT_EQ(cosine_similarity({0, 0}, {1, 1}), 0.0f);
    // Only the first two numbers count: 25 / (5 * 5) = 1, whatever the third one is.
    EXPECT_FLOAT_EQ(cosine_similarity({3, 4}, {3, 4, 100}), 1.0f);
}

}  // namespace
}  // namespace pagora::index

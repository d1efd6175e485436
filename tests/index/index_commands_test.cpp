/*
 * Runs the index commands on a small project and checks their JSON replies, the requests sent to
 * an embedding server and the rows left in the vector store. Manuscript text goes from the scene's
 * file to chunks, from there to the embedding request, and the vectors are stored with metadata
 * and a content hash. Later runs use that hash and the model name to tell unchanged, modified and
 * outdated scenes apart. The tests seed the project first, then index, then change files, settings
 * or rows and index again, so the order of steps within a test matters. Failures must leave the
 * stored rows as they were.
 */
#include <set>

#include <gtest/gtest.h>

#include "support/library_instances.h"
#include "index/index_commands.h"
#include "index/scene_indexer.h"
#include "index/vector_store.h"
#include "index_fixture.h"
#include "json/record_fwd.h"
#include "workspace/workspace_commands.h"

using pagora::db::open_project_database;
using pagora::settings::EmbeddingProvider;
using pagora::settings::Settings;
using pagora::settings::save_settings;
using pagora::settings::settings_default;

namespace pagora::index::testing {
namespace {

class IndexCommands : public IndexTest {
protected:
    /// Book "Tides" (sort 0) with front matter "Book Pages" and chapters Arrival and Storm.
    void seed() {
        // The scenes are picked to differ: s1 has no synopsis, so its shown name needs a fallback,
        // and s0 belongs to front matter, which is numbered and ordered differently from regular
        // chapters.
        exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0);"
             "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
             " ('fm', 'b1', 'Book Pages', 0, 'front_matter'), ('c1', 'b1', 'Arrival', 1, 'regular'),"
             " ('c2', 'b1', 'Storm', 2, 'regular');"
             "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) VALUES"
             " ('s0', 'fm', 0, 'manuscripts/s0.md', 'Title page'), ('s1', 'c1', 0, 'manuscripts/s1.md', ''),"
             " ('s2', 'c2', 1, 'manuscripts/s2.md', 'The storm breaks');");
        write_manuscript("manuscripts/s0.md", "<h1>Tides</h1><p>A novel.</p>");
        write_manuscript("manuscripts/s1.md", "<p>Mara came ashore.</p>");
        write_manuscript("manuscripts/s2.md", "<p>The storm broke at dawn.</p>");
    }
    // Leaves out the scene id, so tests can compare the result alone.
    std::string outcome(const std::string& scene) { return index_scene(project_id, scene)["result"].dump(); }
};

TEST_F(IndexCommands, IndexSceneSkipsAnUnchangedSceneAndSendsOneRequest) {
    seed();
    // The extra slashes check that joining the address and the path still requests /api/embed.
    use_ollama(base_url + "//", "nomic-embed-text");
    EXPECT_EQ(index_scene(project_id, "s1").dump(), R"({"scene_id":"s1","result":{"type":"indexed","chunks":1}})");
    EXPECT_EQ(outcome("s1"), R"({"type":"unchanged"})");
    // One letter changes case and the length stays the same, so a check by file size would miss
    // it.
    write_manuscript("manuscripts/s1.md", "<p>Mara came ashorE.</p>");
    EXPECT_EQ(outcome("s1"), R"({"type":"indexed","chunks":1})");

    auto requests = embed_requests();
    // Three calls were made but two requests arrived: the unchanged scene is recognised before
    // anything is sent to the server.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/embed");
    // The paragraph tags are gone by the time the text is embedded.
    EXPECT_EQ(requests[0].body, R"({"model":"nomic-embed-text","input":["Mara came ashore."]})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");

    EXPECT_EQ(vector_value("SELECT embedding_model FROM index_status"), "nomic-embed-text");
    std::string indexed_at = vector_value("SELECT indexed_at FROM index_status");
    // The time is stored in UTC with a numeric offset, not with a Z.
    EXPECT_TRUE(indexed_at.ends_with("+00:00")) << indexed_at;
    EXPECT_EQ(vector_value("SELECT collection FROM chunks"), "book:b1");
    EXPECT_EQ(vector_count("SELECT dimensions FROM chunks"), 4);
}

// Numbers in the metadata start at 1 while sort orders start at 0. Front matter has no chapter
// number and does not use one up: Arrival comes second in the book and is still chapter 1.
TEST_F(IndexCommands, MetadataOfFrontMatterAndTheFirstChapter) {
    seed();
    index_scene(project_id, "s0");
    index_scene(project_id, "s1");
    // The heading comes from the h1 in the text. Scene s1 has none, so its metadata leaves the key
    // out instead of storing null.
    EXPECT_EQ(vector_value("SELECT metadata_json FROM chunks WHERE source_path = 'manuscripts/s0.md' AND chunk_index = 0"),
              R"({"book_id":"b1","book_index":1,"book_name":"Tides","chapter_id":"fm","chapter_index":null,)"
              R"("chapter_name":"Book Pages","chapter_type":"front_matter","doc_type":"manuscript","heading":"Tides",)"
              R"("scene_id":"s0","scene_sort_order":1})");
    EXPECT_EQ(vector_value("SELECT metadata_json FROM chunks WHERE source_path = 'manuscripts/s1.md'"),
              R"({"book_id":"b1","book_index":1,"book_name":"Tides","chapter_id":"c1","chapter_index":1,)"
              R"("chapter_name":"Arrival","chapter_type":"regular","doc_type":"manuscript","scene_id":"s1",)"
              R"("scene_sort_order":1})");
    // The h1 is stored as a Markdown heading, so the structure of the page survives the removal of
    // the tags.
    EXPECT_EQ(vector_value("SELECT content FROM chunks WHERE source_path = 'manuscripts/s0.md'"), "# Tides\n\nA novel.");
}

TEST_F(IndexCommands, EmbeddingFailuresCarryTheServersText) {
    seed();
    reply_status = {404};
    reply_body = R"({"error":"model \"x\" not found, try pulling it first"})";
    // The server's body is passed on word for word, so its hint about pulling the model reaches
    // the user.
    EXPECT_EQ(failure_of([&] { index_scene(project_id, "s1"); }),
              "Invalid project: Ollama embedding failed: API error (404): " + reply_body);
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM chunks"), 0);

    // With an empty key the message says where to add one, under the same "Invalid project" prefix
    // as the server's errors.
    Settings settings = settings_default();
    settings.embedding_provider = EmbeddingProvider::open_ai;
    settings.openai_api_key = "";
    save_settings(settings);
    EXPECT_EQ(failure_of([&] { index_scene(project_id, "s1"); }),
              "Invalid project: OpenAI embedding failed: Authentication failed: OpenAI API key is required. Add it in "
              "Settings → AI.");

    // A closed port: the rebuild panel recognises the refused connection by its text.
    ::pagora::testing::LoopbackServer closed;
    // Starting the server gets a port that was free a moment ago; stopping it leaves an address
    // where nobody listens, so the connection is refused at once instead of timing out.
    std::string closed_url = closed.start();
    closed.stop();
    use_ollama(closed_url, "nomic-embed-text");
    json::Json result = index_project(project_id, false, ipc::Channel());
    // A project run does not throw when scenes fail. It goes on through all three, counts them and
    // keeps the first message.
    EXPECT_EQ(result["total_failed"], 3);
    EXPECT_NE(result["first_error"].get<std::string>().find("Connection refused"), std::string::npos)
        << result["first_error"].get<std::string>();
}

TEST_F(IndexCommands, CountsThatDifferStoreNothing) {
    seed();
    // The server answers one text with two vectors. There is then no sure way to pair vectors with
    // chunks, so the whole scene is refused and neither table gets a row.
    extra_vectors = 1;
    EXPECT_EQ(failure_of([&] { index_scene(project_id, "s1"); }),
              "Invalid project: Embedding returned 2 vectors for 1 texts");
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM chunks"), 0);
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status"), 0);
}

TEST_F(IndexCommands, AFailedWriteKeepsThePreviousIndex) {
    seed();
    index_scene(project_id, "s1");
    // If the new hash were stored although the chunks were not, the next run would call the scene
    // unchanged and keep the old text for good.
    const std::string hash = vector_value("SELECT content_hash FROM index_status");
    {
        // The block closes this second connection before the index command opens the store. The
        // trigger stays in the database file and makes any insert into chunks fail.
        SQLite::Database store(root / "vectors" / "embeddings.sqlite", SQLite::OPEN_READWRITE);
        store.exec("CREATE TRIGGER refuse BEFORE INSERT ON chunks BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    write_manuscript("manuscripts/s1.md", "<p>Mara came ashore at night.</p>");
    EXPECT_EQ(failure_of([&] { index_scene(project_id, "s1"); }), "Invalid project: Insert chunk failed: disk full");
    // Replacing a scene removes its old chunks and inserts new ones. The old text is still here
    // after the failed insert, so both steps have to be undone together.
    EXPECT_EQ(vector_value("SELECT content FROM chunks"), "Mara came ashore.");
    EXPECT_EQ(vector_value("SELECT content_hash FROM index_status"), hash);
}

TEST_F(IndexCommands, EmptyUnreadableAndDeletedScenes) {
    seed();
    index_project(project_id, false, ipc::Channel());
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status"), 3);

    // An emptied scene clears its rows in every command.
    write_manuscript("manuscripts/s1.md", "<p></p>  \n");
    // Markup and white space without any text count as empty, and the reply differs from
    // "unchanged" because rows were removed.
    EXPECT_EQ(outcome("s1"), R"({"type":"cleared"})");
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM chunks WHERE source_path = 'manuscripts/s1.md'"), 0);
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status WHERE source_path = 'manuscripts/s1.md'"), 0);
    write_manuscript("manuscripts/s2.md", " ");
    // A cleared scene is in none of the counts: s1 and s2 are both empty now, which leaves s0 as
    // the one unchanged scene.
    EXPECT_EQ(index_book(project_id, "b1").dump(),
              R"({"book_id":"b1","scenes_indexed":0,"scenes_unchanged":1,"scenes_failed":0,"total_chunks":0})");
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status WHERE source_path = 'manuscripts/s2.md'"), 0);

    // Outside the manuscripts folder, or not UTF-8: a failed scene, never an empty one.
    write_manuscript("x.md", "<p>secret</p>");
    // The path climbs out of the manuscripts folder to a file that exists, so the refusal is about
    // where it lies and not about a missing file.
    exec("UPDATE scenes SET manuscript_path = '../../x.md' WHERE id = 's1'");
    // The byte FF cannot occur in UTF-8, so this file is present but does not decode.
    write_manuscript("manuscripts/s2.md", "<p>bad \xFF byte</p>");
    EXPECT_EQ(failure_of([&] { index_scene(project_id, "s1"); }), "Invalid project: Manuscript not readable: ../../x.md");
    json::Json result = index_project(project_id, false, ipc::Channel());
    // s1 and s2 fail while s0 is unchanged. The first error is that of s1, whose chapter comes
    // before the one of s2.
    EXPECT_EQ(result["total_failed"], 2);
    EXPECT_EQ(result["first_error"], "Invalid project: Manuscript not readable: ../../x.md");
    // Looks through the requests of the whole test: text from outside the folder must not reach
    // the embedding server.
    for (const auto& request : embed_requests()) EXPECT_EQ(request.body.find("secret"), std::string::npos);

    // A soft-deleted scene's rows go with the next project run.
    exec("UPDATE scenes SET deleted_at = '2026-01-01T00:00:00.000Z' WHERE id = 's0'");
    // The row of s0 is still in the project database with a deletion time. The project run treats
    // it as gone and drops its chunks and status.
    index_project(project_id, false, ipc::Channel());
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM chunks WHERE source_path = 'manuscripts/s0.md'"), 0);
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status WHERE source_path = 'manuscripts/s0.md'"), 0);
    EXPECT_EQ(failure_of([&] { index_scene(project_id, "s0"); }), "Invalid project: Scene not found: s0");
}

TEST_F(IndexCommands, DeletingASceneForgetsItsRows) {
    seed();
    // A second scene in Storm shows that deleting s2 leaves its neighbour in the same chapter
    // indexed.
    exec("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES ('s3', 'c2', 2, 'manuscripts/s3.md')");
    write_manuscript("manuscripts/s3.md", "<p>After the storm.</p>");
    index_project(project_id, false, ipc::Channel());
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status"), 4);
    {
        SQLite::Database conn = open_project_database(project_id);
        // No index run follows, so the rows must be forgotten by the deletion itself.
        workspace::delete_scene(conn, root, "s2", "c2");
    }
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM chunks WHERE source_path = 'manuscripts/s2.md'"), 0);
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status WHERE source_path = 'manuscripts/s2.md'"), 0);
    EXPECT_EQ(vector_count("SELECT COUNT(*) FROM index_status"), 3);
}

TEST_F(IndexCommands, ProjectRunReportsProgressAndStatusFollowsTheModel) {
    seed();
    std::vector<std::string> messages;
    // Collects the events as text in the order they arrive, so both their content and their
    // sequence can be compared.
    ipc::Channel channel([&](const json::Json& event) { messages.push_back(event.dump()); });
    json::Json result = index_project(project_id, false, channel);
    EXPECT_EQ(result.dump(),
              R"({"books":[{"book_id":"b1","scenes_indexed":3,"scenes_unchanged":0,"scenes_failed":0,"total_chunks":3}],)"
              R"("total_indexed":3,"total_unchanged":0,"total_failed":0,"first_error":null})");
    // Regular chapters come first and front matter last, although its sort order is lowest. A
    // scene is named by its synopsis, or "Scene 1" when that is empty. The done event comes once,
    // after the last progress event.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            R"({"type":"progress","data":{"current":1,"total":3,"scene_name":"Scene 1","book_name":"Tides"}})",
                            R"({"type":"progress","data":{"current":2,"total":3,"scene_name":"The storm breaks","book_name":"Tides"}})",
                            R"({"type":"progress","data":{"current":3,"total":3,"scene_name":"Title page","book_name":"Tides"}})",
                            R"({"type":"done","data":{"total_indexed":3,"total_unchanged":0}})"}));
    EXPECT_EQ(index_project(project_id, false, ipc::Channel())["total_unchanged"], 3);
    // The true forces the run: the three scenes that were unchanged a moment ago are embedded
    // again.
    EXPECT_EQ(index_project(project_id, true, ipc::Channel())["total_indexed"], 3);

    // No scene refers to this file, so it can only be found by looking through the folder.
    write_manuscript("manuscripts/orphan.md", "<p>nobody</p>");
    write_manuscript("manuscripts/s2.md", "<p>The storm broke at noon.</p>");
    json::Json status = get_index_status(project_id);
    // The totals describe what is stored, so the edited scene still counts and the orphan does
    // not.
    EXPECT_EQ(status["stats"].dump(),
              R"({"total_chunks":3,"total_files":3,"collections":[{"collection":"book:b1","chunk_count":3,"file_count":3}]})");
    // Keyed by path so that the order of the stale files does not matter.
    std::map<std::string, std::string> reasons;
    for (const auto& stale : status["stale_files"]) {
        reasons[stale["source_path"].get<std::string>()] = stale["reason"].get<std::string>() + " " +
                                                            stale["collection"].get<std::string>();
    }
    // The orphan belongs to no book, which leaves its collection as "book:" with no id after it.
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{"manuscripts/orphan.md", "new book:"},
                                                           {"manuscripts/s2.md", "modified book:b1"}}));

    use_ollama(base_url, "mxbai-embed-large");
    status = get_index_status(project_id);
    // The three indexed scenes and the orphan. Scene s2 is both edited and embedded with the old
    // model, and the model is the reason reported. The orphan was not indexed, so it stays out of
    // the check below.
    ASSERT_EQ(status["stale_files"].size(), 4u);
    for (const auto& stale : status["stale_files"]) {
        if (stale["source_path"] != "manuscripts/orphan.md") EXPECT_EQ(stale["reason"], "model_changed");
    }
}

TEST_F(IndexCommands, ChapterNumbersFollowSortOrder) {
    // Two and Three share sort order 1, so sorting by that column alone does not separate them.
    exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 2);"
         "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES"
         " ('c1', 'b1', 'One', 0, 'regular'), ('c2', 'b1', 'Two', 1, 'regular'), ('c3', 'b1', 'Three', 1, 'regular');"
         "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES"
         " ('s2', 'c2', 0, 'manuscripts/s2.md'), ('s3', 'c3', 4, 'manuscripts/s3.md');");
    write_manuscript("manuscripts/s2.md", "other text");
    write_manuscript("manuscripts/s3.md", "plain text");
    // Chapters that share a sort order still get numbers of their own, as in a book or project run.
    index_scene(project_id, "s2");
    index_scene(project_id, "s3");
    auto metadata_of = [&](const std::string& path) {
        return nlohmann::json::parse(vector_value("SELECT metadata_json FROM chunks WHERE source_path = '" + path + "'"));
    };
    nlohmann::json metadata = metadata_of("manuscripts/s3.md");
    // A set, because either of the tied chapters may come first. If both got the same number, it
    // would hold one value and the comparison would fail.
    std::set<int> numbers{metadata_of("manuscripts/s2.md")["chapter_index"].get<int>(), metadata["chapter_index"].get<int>()};
    EXPECT_EQ(numbers, (std::set<int>{2, 3}));
    // The book's sort order is 2, so its number is 3 even though it is the only book. Likewise the
    // scene's sort order 4 gives 5, although it is alone in its chapter.
    EXPECT_EQ(metadata["book_index"], 3);
    EXPECT_EQ(metadata["scene_sort_order"], 5);
    // A manuscript without any markup passes through unchanged.
    EXPECT_EQ(vector_value("SELECT content FROM chunks WHERE source_path = 'manuscripts/s3.md'"), "plain text");
}

}  // namespace
}  // namespace pagora::index::testing

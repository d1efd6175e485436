/*
 * Builds the generated project on disk and in its databases, and alters it between turns. The
 * scenes must be stored first, because the index is made by reading them back with their chapters
 * and books, and the change before a first turn needs both the characters and the index file.
 * Chunks are embedded with the same text-to-vector function that the loopback server uses for its
 * replies, so stored and queried vectors are comparable.
 */
#include <cstdio>
#include <fstream>

#include <SQLiteCpp/Transaction.h>

#include "chat/summaries.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "index/vector_store.h"

#include "chat_turn_bench.h"

using pagora::db::new_uuid;
using pagora::db::open_project_database;

namespace turn_bench {

using namespace pagora;

namespace {

// Sizes the vectors and fills the `dimensions` column, so the two agree.
constexpr int embedding_size = 384;

}  // namespace

// Each byte adds 1 to slot (index * 31 + byte) % 384, so equal texts give equal vectors and the
// order of bytes matters: "ab" raises slots 97 and 129. The 0.01 base keeps even an empty text's
// vector from being all zeros.
std::vector<float> vector_of(const std::string& text) {
    std::vector<float> vector(embedding_size, 0.01f);
    for (std::size_t index = 0; index < text.size(); ++index) {
        // The cast makes a byte above 127 pick the same slot whether `char` is signed or not.
        vector[(index * 31 + static_cast<unsigned char>(text[index])) % embedding_size] += 1.0f;
    }
    return vector;
}

std::string chunk_metadata(const std::string& scene_id, int scene_sort_order, const std::string& chapter_id,
                           const std::string& chapter_name, int chapter_index, int book_index) {
    // Keys in sorted order, as a JSON object writes them; the ids and names need no escapes.
    return "{\"book_index\":" + std::to_string(book_index) + ",\"chapter_id\":\"" + chapter_id +
           "\",\"chapter_index\":" + std::to_string(chapter_index) + ",\"chapter_name\":\"" + chapter_name +
           "\",\"scene_id\":\"" + scene_id + "\",\"scene_sort_order\":" + std::to_string(scene_sort_order) + "}";
}

void change_project(const std::string& project_id, const std::filesystem::path& working_dir, int turn) {
    SQLite::Database db = open_project_database(project_id);
    // The turn number makes each description differ from the last one. Person 3 is also the
    // character that the bench's message mentions.
    db.exec("UPDATE characters SET description = 'A sailor, changed before turn " + std::to_string(turn) +
            ".' WHERE name = 'Person 3'");
    // Opened without the create flag, so this throws if the index file does not exist yet.
    SQLite::Database vectors(working_dir / "vectors" / "embeddings.sqlite", SQLite::OPEN_READWRITE);
    // One more space per call changes the chunk's text but leaves its stored embedding as it was.
    vectors.exec("UPDATE chunks SET content = content || ' ' WHERE rowid = 1");
}

// The loops give 2 * 30 * 10 = 600 scenes of 250 words, 150,000 in all. All rows go in under one
// transaction, which spares a commit per row and rolls them all back if an insert throws.
void fill_project(const std::string& project_id, const std::filesystem::path& working_dir) {
    SQLite::Database db = open_project_database(project_id);
    SQLite::Transaction transaction(db);
    std::string words;
    // Every twelfth word ends a sentence: indexes 11, 23 and so on to 239 give 20 sentences, and
    // ten more words follow the last full stop.
    for (int index = 0; index < 250; ++index) words += index % 12 == 11 ? "tide. " : "harbour ";
    std::filesystem::create_directories(working_dir / "manuscripts");
    for (int book = 0; book < 2; ++book) {
        std::string book_id = new_uuid();
        db.exec("INSERT INTO books (id, name, sort_order, concept) VALUES ('" + book_id + "', 'Book " +
                std::to_string(book + 1) + "', " + std::to_string(book) + ", 'A harbour town and its tides.')");
        for (int chapter = 0; chapter < 30; ++chapter) {
            std::string chapter_id = new_uuid();
            db.exec("INSERT INTO chapters (id, book_id, name, sort_order, summary) VALUES ('" + chapter_id + "', '" +
                    book_id + "', 'Chapter name " + std::to_string(chapter) + "', " + std::to_string(chapter) +
                    ", 'The tide turns. Mira waits at the quay for news.')");
            for (int scene = 0; scene < 10; ++scene) {
                std::string scene_id = new_uuid();
                // Relative to the project folder; the index later builds the same string as the
                // chunk's `source_path`.
                std::string path = "manuscripts/" + scene_id + ".md";
                // The temporary stream closes at the end of this statement, so the file is
                // complete before its row is inserted.
                std::ofstream(working_dir / path) << "<p>" << words << "</p>";
                db.exec("INSERT INTO scenes (id, chapter_id, sort_order, synopsis, word_count, manuscript_path) VALUES ('" +
                        scene_id + "', '" + chapter_id + "', " + std::to_string(scene) +
                        ", 'Mira meets the harbour master.', 250, '" + path + "')");
            }
        }
    }
    for (int index = 0; index < 40; ++index) {
        db.exec("INSERT INTO characters (id, name, description) VALUES ('" + new_uuid() + "', 'Person " +
                std::to_string(index) + "', 'A sailor of the harbour town who knows the tides.')");
    }
    for (int index = 0; index < 20; ++index) {
        db.exec("INSERT INTO project_memories (id, category, content) VALUES ('" + new_uuid() + "', '" +
                (index % 2 ? "decision" : "note") + "', 'Memory number " + std::to_string(index) + "')");
    }
    transaction.commit();
}

// Reads from the project database while writing to the separate vector store, so the transaction
// covers the store's connection only.
void fill_index(const std::string& project_id, const std::filesystem::path& working_dir) {
    SQLite::Database db = open_project_database(project_id);
    index::VectorStore store = index::open_vector_store(working_dir / "vectors");
    SQLite::Transaction transaction(store.connection());
    SQLite::Statement scenes(db,
                             "SELECT s.id, s.sort_order, c.id, c.name, c.sort_order, b.sort_order FROM scenes s "
                             "JOIN chapters c ON c.id = s.chapter_id JOIN books b ON b.id = c.book_id");
    while (scenes.executeStep()) {
        // The scene id in the text gives each scene its own content and so its own embedding
        // input.
        std::string text = "Mira waits at the quay; the tide turns in scene " + scenes.getColumn(0).getString();
        // Chapter and book orders are stored from 0 but go into the metadata from 1: the first
        // chapter of the second book gets `chapter_index` 1 and `book_index` 2. The scene's order
        // stays counted from 0.
        const std::string metadata =
            chunk_metadata(scenes.getColumn(0).getString(), scenes.getColumn(1).getInt(), scenes.getColumn(2).getString(),
                           scenes.getColumn(3).getString(), scenes.getColumn(4).getInt() + 1,
                           scenes.getColumn(5).getInt() + 1);
        db::Statement insert(store.connection(),
                             "INSERT INTO chunks (id, collection, source_path, chunk_index, content, metadata_json, "
                             "embedding, dimensions) VALUES (?1, 'book', ?2, 0, ?3, ?4, ?5, ?6)");
        insert.bind(1, new_uuid());
        insert.bind(2, "manuscripts/" + scenes.getColumn(0).getString() + ".md");
        insert.bind(3, text);
        insert.bind(4, metadata);
        insert.bind_blob(5, index::encode_embedding(vector_of(text)));
        insert.bind(6, static_cast<std::int64_t>(embedding_size));
        insert.execute();
    }
    transaction.commit();
}

void fill_conversation(const std::string& project_id, const std::string& group_id) {
    SQLite::Database db = open_project_database(project_id);
    std::string through;
    for (int index = 0; index < 40; ++index) {
        std::string id = new_uuid();
        SQLite::Statement insert(db,
                                 "INSERT INTO chat_messages (id, group_id, role, content, created_at) VALUES "
                                 "(?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, id);
        insert.bind(2, group_id);
        // Even messages are the user's and odd ones the assistant's, so message 39 ends the
        // conversation on an assistant reply.
        insert.bind(3, index % 2 ? "assistant" : "user");
        insert.bind(4, "Message " + std::to_string(index) + " about the tide and the harbour master.");
        char stamp[40];
        // The index serves as the seconds, 00 to 39, so the stamps sort in message order and all
        // fall before the date from which `run` deletes.
        std::snprintf(stamp, sizeof stamp, "2026-01-01T00:00:%02d.000Z", index);
        insert.bind(5, stamp);
        insert.exec();
        // Index 23 is the last summarised message: 0 to 23 are covered by the summary, and the
        // latest 16, 24 to 39, are not.
        if (index == 40 - 16 - 1) through = id;
    }
    chat::save_chat_summary(db, new_uuid(), group_id, "The author discussed the tides.");
    chat::save_summarised_through(db, group_id, through);
}

}  // namespace turn_bench

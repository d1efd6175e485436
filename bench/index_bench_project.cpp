/*
 * Builds the bench's project from text that depends only on word position and scene number, so
 * equal arguments give equal content to index. write_project() calls scene_html() once per scene
 * and derives the row's id, the file's name and the place in the returned list from the same
 * index.
 */
#include <fstream>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "database/connection.h"
#include "index_bench.h"

using pagora::db::init_or_migrate_database;

namespace index_bench {

namespace {

const char* const words[] = {"the", "tide", "came", "over", "marsh", "and", "Mara", "watched", "lantern", "light",
                             "drift", "across", "black", "water", "while", "gulls", "cried", "above", "harbour", "wall"};

}  // namespace

std::string scene_html(std::size_t count, std::size_t seed) {
    std::string html = "<p>";
    for (std::size_t index = 0; index < count; ++index) {
        // Word 60 opens the second paragraph: the break replaces the space, and word 0 gets
        // neither.
        if (index > 0 && index % 60 == 0) html += ".</p><p>";
        else if (index > 0) html += ' ';
        // Steps of 7 alone would repeat after 20 words; index / 5 shifts the pattern and stretches
        // the cycle to 25. Seed 1 begins with 13 % 20, "water", then 20 % 20, "the".
        html += words[(index * 7 + seed * 13 + index / 5) % 20];
    }
    return html + ".</p>";
}

std::vector<std::string> write_project(const std::filesystem::path& root, std::size_t scene_count,
                                       std::size_t scenes_per_chapter, std::size_t words_per_scene) {
    std::vector<std::string> scene_texts;
    SQLite::Database conn = init_or_migrate_database(root / "database.sqlite");
    conn.exec("INSERT INTO books (id, name, sort_order) VALUES ('b1', 'Tides', 0)");
    // An exception before commit() rolls back the chapters and scenes, but not the book row above
    // or files already written.
    SQLite::Transaction change(conn);
    for (std::size_t index = 0; index < scene_count; ++index) {
        // With 10 scenes per chapter, scene 23 falls in c2, "Chapter 3", at position 3.
        // scenes_per_chapter must not be 0, as it divides here.
        const std::string chapter = "c" + std::to_string(index / scenes_per_chapter);
        if (index % scenes_per_chapter == 0) {
            SQLite::Statement insert(conn, "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) "
                                           "VALUES (?1, 'b1', ?2, ?3, 'regular')");
            insert.bind(1, chapter);
            insert.bind(2, "Chapter " + std::to_string(index / scenes_per_chapter + 1));
            insert.bind(3, static_cast<int>(index / scenes_per_chapter));
            insert.exec();
        }
        const std::string scene = "s" + std::to_string(index);
        SQLite::Statement insert(conn, "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path, synopsis) "
                                       "VALUES (?1, ?2, ?3, ?4, '')");
        insert.bind(1, scene);
        insert.bind(2, chapter);
        insert.bind(3, static_cast<int>(index % scenes_per_chapter));
        insert.bind(4, "manuscripts/" + scene + ".md");
        insert.exec();
        scene_texts.push_back(scene_html(words_per_scene, index));
        std::ofstream(root / "manuscripts" / (scene + ".md"), std::ios::binary) << scene_texts.back();
    }
    change.commit();
    return scene_texts;
}

}  // namespace index_bench

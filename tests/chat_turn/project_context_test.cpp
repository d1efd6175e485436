/*
 * Writes rows into a project database with plain SQL and checks the context texts that
 * build_project_context derives from them for a chat turn. The fixture's helpers insert books,
 * chapters and scenes through exec, and context() then reads the project back, so the rows must be
 * in place before it is called. Expected texts are spelled out with their line breaks, which makes
 * order, numbering and blank lines part of what is tested. Summary excerpts and history cuts are
 * pure text functions, checked by direct calls without any rows.
 */
#include "chat_turn/chat_turn.h"
#include "chat_turn/project_context.h"
#include "chat_turn_fixture.h"

using pagora::db::new_uuid;
using pagora::db::open_project_database;

namespace pagora {
namespace {

using chat_turn::ProjectContext;

// Holds no connection between calls: exec and context() both open the project database and close
// it again on return, so a write is finished before the context is read.
class ProjectContextTest : public testing::ChatTurnTest {
protected:
    void exec(const std::string& sql) {
        SQLite::Database connection = open_project_database(project_id);
        connection.exec(sql);
    }
    // A book without a concept is stored with an empty string, not NULL; the concepts text leaves
    // such a book out.
    void add_book(const std::string& id, const std::string& name, int order, const std::string& book_concept = "") {
        exec("INSERT INTO books (id, name, sort_order, concept) VALUES ('" + id + "', '" + name + "', " +
             std::to_string(order) + ", '" + book_concept + "')");
    }
    void add_chapter(const std::string& id, const std::string& book, const std::string& name, int order,
                     const std::string& type = "regular", const std::string& summary = "") {
        exec("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type, summary) VALUES ('" + id + "', '" +
             book + "', '" + name + "', " + std::to_string(order) + ", '" + type + "', '" + summary + "')");
    }
    // Positions start at 0 on every call, so a second call for the same chapter repeats sort_order
    // values. The rows stay distinct because their ids are fresh uuids.
    void add_scenes(const std::string& chapter, int count, const std::string& pov = "") {
        for (int index = 0; index < count; ++index) {
            // Without a viewpoint character the column gets a bare NULL; quoting the empty string
            // would store a character id that matches nobody.
            exec("INSERT INTO scenes (id, chapter_id, sort_order, pov_character_id) VALUES ('" + new_uuid() + "', '" +
                 chapter + "', " + std::to_string(index) + ", " + (pov.empty() ? "NULL" : "'" + pov + "'") + ")");
        }
    }
    // Leaving the book out means that no book is in focus, and then all of them are outlined in
    // full.
    ProjectContext context(const std::optional<std::string>& book = std::nullopt) {
        SQLite::Database connection = open_project_database(project_id);
        return chat_turn::build_project_context(connection, group_id, book);
    }
};

TEST_F(ProjectContextTest, AnEmptyProjectHasNoTexts) {
    ProjectContext empty = context();
    // The fields are optionals, so this asks for absent texts: one that is present but empty would
    // fail here too.
    EXPECT_FALSE(empty.concepts || empty.world || empty.structure || empty.prompt || empty.memory ||
                 empty.author_notes || empty.thread_context);
}

TEST_F(ProjectContextTest, OneBookOutlineAndThreshold) {
    add_book("b1", "Tides", 0);
    exec("INSERT INTO characters (id, name) VALUES ('p1', 'Mira')");
    // Front matter takes no chapter number, so Arrival becomes Chapter 1 although it is second in
    // order.
    add_chapter("f", "b1", "Dedication", 0, "front_matter");
    // The excerpt stops at the first full stop followed by a space, so this summary shrinks to
    // "Dr." in the outline.
    add_chapter("c1", "b1", "Arrival", 1, "regular", "Dr. Vale waits. Then rain.");
    add_chapter("c2", "b1", "", 2);
    add_scenes("c1", 1);
    add_scenes("c2", 2, "p1");
    ProjectContext small = context();
    EXPECT_FALSE(small.concepts.has_value());
    // With 3 scenes the outline is detailed: c1's single scene gets no count line, c2 shows its
    // count and viewpoint, and c2's empty name leaves nothing after the colon. The character row
    // adds the closing census.
    EXPECT_EQ(small.structure,
              "### Book Pages: Dedication\n### Chapter 1: Arrival\n  Dr.\n### Chapter 2:  (POV: Mira)\n  (2 scenes)\n"
              "\n\nSTORY BIBLE: 1 characters — use read_story_bible to see characters, relationships, items, "
              "timelines, and what each character knows at each story event.");
    // Brings the total to 1 + 2 + 47 = 50 scenes, at which the outline has switched to its short
    // form.
    add_scenes("c2", 47);
    // Both sides are cut to 120 bytes, which end right after Arrival's "(1 scene)"; text beyond
    // that point does not take part in the comparison.
    EXPECT_EQ(context().structure->substr(0, 120),
              std::string("3 chapters, 50 scenes (use read_outline for detail)\n  Front Matter: Dedication (0 scenes)\n"
                          "  Chapter 1: Arrival (1 scene)\n  Chapter 2 (49 scenes)\n")
                  .substr(0, 120));
}

TEST_F(ProjectContextTest, SeveralBooksAndTheBookInFocus) {
    add_book("b1", "First", 0);
    add_book("b2", "Second", 1, "Sea story.");
    add_chapter("c1", "b1", "Opening", 0);
    add_chapter("c2", "b2", "Return", 0);
    // The first book has no concept, so not even its heading appears.
    EXPECT_EQ(context().concepts, "## Second\nSea story.");
    // Chapter numbers restart in each book, hence two chapters numbered 1.
    EXPECT_EQ(context().structure, "## Book 1: First\n### Chapter 1: Opening\n\n## Book 2: Second\n### Chapter 1: Return\n\n\n");
    // Focus on b2 keeps its chapter headings and folds the other book into one line of chapter
    // names.
    EXPECT_EQ(context(std::string("b2")).structure,
              "## Book 1: First\n  Chapters: Chapter 1: Opening\n\n## Book 2: Second\n### Chapter 1: Return\n\n\n");
    // An id that matches no book is no error: no book is in focus, so both are folded.
    EXPECT_EQ(context(std::string("nowhere")).structure,
              "## Book 1: First\n  Chapters: Chapter 1: Opening\n\n## Book 2: Second\n  Chapters: Chapter 1: Return\n\n\n");
}

TEST_F(ProjectContextTest, SummaryExcerpts) {
    // A sentence ends at a full stop before a space, a line break or the end of the text. The
    // third and fourth texts are both 180 bytes long: the one closed by a full stop stays whole,
    // while the one without any falls back to its last space, at byte 100. Blank text gives an
    // empty excerpt.
    const std::pair<std::string, std::string> cases[] = {
        {"One. Two.", "One."},
        {"Line one.\nLine two", "Line one."},
        {std::string(179, 'a') + ".", std::string(179, 'a') + "."},
        {std::string(100, 'a') + " " + std::string(79, 'b'), std::string(100, 'a')},
        {"   ", ""},
    };
    for (const auto& [summary, excerpt] : cases) EXPECT_EQ(chat_turn::summary_excerpt(summary), excerpt) << summary;
}

TEST_F(ProjectContextTest, WorldMemoryNotesPromptAndThread) {
    // Inserted out of order on purpose of the check below: categories come out sorted, and so do
    // the names within one.
    exec("INSERT INTO world_entries (id, name, category) VALUES ('w1', 'Tide law', 'law'), ('w2', 'Gulls', 'fauna'), "
         "('w3', 'Ebb', 'law')");
    // The note is older than the constraint, yet constraints are listed first, so the category
    // decides before the time.
    exec("INSERT INTO project_memories (id, category, content, created_at) VALUES "
         "('m1', 'note', 'N1', '2020-01-01T00:00:00.000Z'), ('m2', 'constraint', 'C1', '2020-01-02T00:00:00.000Z')");
    // One byte over the 120 that are kept, so the ellipsis must appear; the empty title is shown
    // as "Untitled".
    exec("INSERT INTO book_notes (id, title, content) VALUES ('n1', '', '" + std::string(121, 'x') + "')");
    exec("UPDATE chat_groups SET system_prompt = 'Be brief.' WHERE id = '" + group_id + "'");
    exec("INSERT INTO chat_pinned_context (id, group_id, content, created_at) VALUES ('t1', '" + group_id +
         "', 'Mira is 30', '2020-01-01T00:00:00.000Z'), ('t2', '" + group_id + "', 'It rains', '2020-01-02T00:00:00.000Z')");
    ProjectContext full = context();
    EXPECT_EQ(full.world, "- **fauna**: \"Gulls\"\n- **law**: \"Ebb\", \"Tide law\"");
    EXPECT_EQ(full.memory, "### Constraints\n- C1\n### Notes\n- N1");
    EXPECT_EQ(full.author_notes, "- **Untitled**: " + std::string(120, 'x') + "…");
    EXPECT_EQ(full.prompt, "Be brief.");
    EXPECT_EQ(full.thread_context, "- Mira is 30\n- It rains");
    // World entries, memories and notes do not count towards the structure text, which stays
    // absent without books, characters or timelines.
    EXPECT_FALSE(full.structure.has_value());
}

TEST_F(ProjectContextTest, TheCensusLine) {
    exec("INSERT INTO timelines (id, name) VALUES ('t1', 'Main')");
    exec("INSERT INTO events (id, timeline_id, name) VALUES ('e1', 't1', 'Storm')");
    // With no books there is no outline, and the text starts directly with the census.
    EXPECT_EQ(context().structure,
              "STORY BIBLE: 1 timeline (Main) with 1 events — use read_story_bible to see characters, relationships, "
              "items, timelines, and what each character knows at each story event.");
}

TEST_F(ProjectContextTest, HistoryMarkersAndCuts) {
    using chat_turn::strip_history_markers;
    // Leading blanks and several markers in a row are removed together.
    EXPECT_EQ(strip_history_markers("  <!--tool_proposals:[]--><!--thinking:\"a\"-->Text", "assistant", 4000), "Text");
    // A marker after the text has begun is left alone.
    EXPECT_EQ(strip_history_markers("Text <!--tool_calls:[]-->", "assistant", 4000), "Text <!--tool_calls:[]-->");
    // The limit is not applied to the user's own messages: 5000 bytes pass a limit of 10.
    EXPECT_EQ(strip_history_markers(std::string(5000, 'u'), "user", 10), std::string(5000, 'u'));
    std::string paragraphs = std::string(1000, 'a') + "\n\n" + std::string(5000, 'b');
    // The cut prefers a paragraph break inside the limit, here at byte 1000 of 4000, and drops the
    // break itself.
    EXPECT_EQ(strip_history_markers(paragraphs, "assistant", 4000), std::string(1000, 'a') + "…");
    std::string sentences = std::string(1000, 'a') + ". " + std::string(5000, 'b');
    // Without a paragraph break it falls back to the end of a sentence and keeps the full stop.
    EXPECT_EQ(strip_history_markers(sentences, "assistant", 1600), std::string(1000, 'a') + ".…");
    // With neither, it cuts exactly at the limit; the ellipsis is added on top, so the result is
    // longer than 1600 bytes.
    EXPECT_EQ(strip_history_markers(std::string(5000, 'c'), "assistant", 1600), std::string(1600, 'c') + "…");
}

}  // namespace
}  // namespace pagora

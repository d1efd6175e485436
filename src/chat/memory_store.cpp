/*
 * Stores the project's memories and finds the one that resembles a given text. The row operations
 * are single statements on a connection the caller opened; reads share memory_select, so they
 * fetch the same columns for the same row converter. The search compares lower-cased texts for
 * containment first and falls back to the overlap of their word sets. Those sets come from
 * memory_word_set, which cuts the text into pieces and lets keep_piece decide which of them count.
 */
#include "chat/memory_store.h"

#include <algorithm>
#include <array>

#include <unicode/utf8.h>

#include "database/access.h"
#include "database/chat_rows.h"
#include "text/utf8_text.h"

using pagora::db::ProjectMemory;
using pagora::text::is_unicode_alphanumeric;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat {
namespace {

// Entries have to be lower case, because words are lower-cased before the lookup. Change the array
// size along with the list: too small does not compile, and too large leaves empty entries at the
// end.
constexpr std::array<std::string_view, 96> stop_words = {
    "the",     "a",      "an",      "is",    "are",   "was",    "were",    "be",     "been",  "being", "has",
    "have",    "had",    "do",      "does",  "did",   "will",   "would",   "could",  "should", "may",  "might",
    "shall",   "can",    "to",      "of",    "in",    "for",    "on",      "with",   "at",    "by",    "from",
    "as",      "into",   "through", "during", "before", "after", "and",    "but",    "or",    "nor",   "not",
    "so",      "yet",    "both",    "either", "neither", "each", "every",   "all",    "any",   "few",   "more",
    "most",    "other",  "some",    "such",  "no",    "only",   "own",     "same",   "than",  "too",   "very",
    "just",    "about",  "above",   "also",  "then",  "that",   "this",    "these",  "those", "it",    "its",
    "he",      "she",    "his",     "her",   "they",  "them",   "their",   "we",     "our",   "who",   "which",
    "what",    "when",   "where",   "how",   "if",    "because", "while",  "until",
};

bool is_stop_word(std::string_view word) {
    return std::find(stop_words.begin(), stop_words.end(), word) != stop_words.end();
}

void keep_piece(std::string_view piece, std::set<std::string>& words) {
    while (!piece.empty() && piece.front() == '\'') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '\'') piece.remove_suffix(1);
    std::string word = to_lower_unicode(piece);
    // The length is counted in bytes after stripping and lower-casing: "no" has 2 and is dropped,
    // while "né" has 3 and stays. Empty pieces between adjacent separators end here as well.
    if (word.size() >= 3 && !is_stop_word(word)) words.insert(std::move(word));
}

// Shared words divided by distinct words of both sets: sets of 4 and 5 words sharing 3 give 3 / (4
// + 5 - 3) = 0.5. Two empty sets are answered first, as they would divide zero by zero.
double jaccard(const std::set<std::string>& a, const std::set<std::string>& b) {
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    std::size_t shared = 0;
    for (const std::string& word : a) shared += b.count(word);
    return static_cast<double>(shared) / static_cast<double>(a.size() + b.size() - shared);
}

std::string memory_select(std::string_view tail) {
    return "SELECT " + db::project_memory_columns().list() + " FROM project_memories " + std::string(tail);
}

}  // namespace

std::uint32_t count_project_memories(SQLite::Database& connection) {
    return static_cast<std::uint32_t>(db::query_int64(connection, "SELECT COUNT(*) FROM project_memories"));
}

std::vector<ProjectMemory> list_project_memory_rows(SQLite::Database& connection) {
    // find_similar_memory relies on this order as well: among equally good matches the newest
    // memory wins.
    return db::query_list(connection, memory_select("ORDER BY created_at DESC"), db::row_to_project_memory);
}

ProjectMemory insert_project_memory(SQLite::Database& connection, std::string_view id, std::string_view category,
                                    std::string_view content, const std::optional<std::string>& source_group_id) {
    db::execute(connection,
                "INSERT INTO project_memories (id, category, content, source_group_id) VALUES (?1, ?2, ?3, ?4)", id,
                category, content, source_group_id);
    return db::query_one(connection, memory_select("WHERE id = ?1"), db::row_to_project_memory, id);
}

void update_project_memory_row(SQLite::Database& connection, std::string_view id, std::string_view category,
                               std::string_view content) {
    // The parameters are numbered, so the id is passed first although it stands last in the
    // statement. created_at is not set, so an edited memory keeps its place in the list.
    db::execute(connection, "UPDATE project_memories SET category = ?2, content = ?3 WHERE id = ?1", id, category,
                content);
}

void delete_project_memory_row(SQLite::Database& connection, std::string_view id) {
    db::execute(connection, "DELETE FROM project_memories WHERE id = ?1", id);
}

std::set<std::string> memory_word_set(std::string_view text) {
    std::set<std::string> words;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // U8_NEXT works with 32-bit signed offsets, so the text has to be shorter than 2 GiB.
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t position = 0, piece_start = 0;
    while (position < length) {
        // U8_NEXT moves position past the character, so its start is kept to end the piece before
        // it. In "plot, Ana" the comma at 4 yields "plot", the space at 5 an empty piece, and the
        // rest "Ana", which gives the words "ana" and "plot".
        std::int32_t start = position;
        UChar32 code_point;
        U8_NEXT(bytes, position, length, code_point);
        // Ill-formed UTF-8 gives a negative code point and separates words like punctuation does.
        // The apostrophe counts as part of a word, so "don't" stays whole.
        bool word_character = code_point == '\'' || (code_point >= 0 && is_unicode_alphanumeric(code_point));
        if (!word_character) {
            keep_piece(text.substr(piece_start, start - piece_start), words);
            piece_start = position;
        }
    }
    // The last piece has no separator after it. When the text ends with one, this piece is empty
    // and dropped.
    keep_piece(text.substr(piece_start), words);
    return words;
}

std::optional<std::string> find_similar_memory(SQLite::Database& connection, std::string_view text) {
    // Read before the blank check, so a database failure is thrown even for a blank text.
    std::vector<ProjectMemory> memories = list_project_memory_rows(connection);
    if (trim_unicode_white_space(text).empty()) return std::nullopt;
    const std::string lowered = to_lower_unicode(text);
    const std::set<std::string> words = memory_word_set(text);
    std::optional<std::string> best;
    double best_score = 0.0;
    for (const ProjectMemory& memory : memories) {
        // An empty content would be found inside any text and win at once.
        if (trim_unicode_white_space(memory.content).empty()) continue;
        const std::string content = to_lower_unicode(memory.content);
        // Containment ends the search at the first hit in newest-first order, even if an earlier
        // memory in the loop already had a high word score.
        if (lowered.find(content) != std::string::npos || content.find(lowered) != std::string::npos) {
            return memory.id;
        }
        double score = jaccard(words, memory_word_set(memory.content));
        // Strictly greater, so a tie keeps the newer memory and a score of 0 never becomes a
        // candidate.
        if (score > best_score) {
            best_score = score;
            best = memory.id;
        }
    }
    // Sets of 5 and 6 words sharing 3 score 3 / 8 = 0.375 and match; two sets of 4 sharing 2 score
    // 2 / 6, about 0.33, and do not.
    if (best && best_score >= 0.35) return best;
    return std::nullopt;
}

}  // namespace pagora::chat

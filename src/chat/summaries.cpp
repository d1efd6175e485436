/*
 * Parses a summariser's reply into a summary, context lines and memories, and reads and writes the
 * stored side of a conversation's memory. The parser goes line by line: header picks the current
 * section, summary lines are kept as they are, and list lines pass through list_item and, for
 * memories, memory_item. The database functions are independent single statements keyed by the
 * group id. The summaries are rows of their own, while the id of the last summarised message lives
 * inside the group's JSON column extra.
 */
#include "chat/summaries.h"

#include <array>
#include <cstdint>

#include "database/access.h"
#include "text/utf8_text.h"

using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat {
namespace {

enum class Section { summary, thread_context, project_memories };

constexpr std::uint32_t pinned_lines_kept = 10;

// The bare word must be the entire line, while after "## " it only has to come first: "## SUMMARY
// so far" is a header, "SUMMARY: so far" is ordinary text. Case matters in both forms.
std::optional<Section> header(std::string_view trimmed) {
    struct Header {
        std::string_view words;
        Section section;
    };
    constexpr std::array<Header, 3> headers = {{{"SUMMARY", Section::summary},
                                                {"THREAD_CONTEXT", Section::thread_context},
                                                {"PROJECT_MEMORIES", Section::project_memories}}};
    for (const Header& h : headers) {
        if (trimmed == h.words) return h.section;
        if (trimmed.starts_with("## ") && trimmed.substr(3).starts_with(h.words)) return h.section;
    }
    return std::nullopt;
}

// Only ASCII letters are folded and the length must be exactly 4, so "None" and "NONE" match but
// "none." does not.
bool is_none(std::string_view text) {
    if (text.size() != 4) return false;
    constexpr std::string_view none = "none";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != none[i]) return false;
    }
    return true;
}

/// The trimmed rest of a "- " list line, or nothing for lines the list sections skip.
std::optional<std::string_view> list_item(std::string_view trimmed) {
    if (is_none(trimmed) || !trimmed.starts_with("- ")) return std::nullopt;
    std::string_view rest = trim_unicode_white_space(trimmed.substr(2));
    if (rest.empty() || is_none(rest)) return std::nullopt;
    return rest;
}

// "[Decision] Use SQLite" gives category "decision" and content "Use SQLite". A line without a
// leading bracket becomes a note in full; an opened but unclosed bracket, or nothing after the
// tag, drops the line.
std::optional<ExtractedMemory> memory_item(std::string_view rest) {
    if (!rest.starts_with("[")) return ExtractedMemory{"note", std::string(rest)};
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string category = to_lower_unicode(trim_unicode_white_space(rest.substr(1, close - 1)));
    std::string_view content = trim_unicode_white_space(rest.substr(close + 1));
    if (content.empty()) return std::nullopt;
    // An unknown tag is replaced by "note" so that the category stays within the four documented
    // values; the content is kept.
    if (category != "decision" && category != "definition" && category != "constraint" && category != "note") {
        category = "note";
    }
    return ExtractedMemory{std::move(category), std::string(content)};
}

std::optional<std::string> first_text(SQLite::Database& connection, std::string_view sql, std::string_view group_id) {
    return db::first(connection, sql, [](const db::Row& row) { return row.text(0); }, group_id);
}

}  // namespace

SummariserOutput parse_summariser_output(std::string_view reply) {
    SummariserOutput out;
    std::string summary;
    // Text before the first header counts as summary.
    Section section = Section::summary;
    std::size_t start = 0;
    // The bound includes reply.size(), so an empty reply or one ending in a newline gets a last
    // empty line. After the final line start becomes size + 1, which ends the loop.
    while (start <= reply.size()) {
        std::size_t end = reply.find('\n', start);
        std::string_view line = reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        start = end == std::string_view::npos ? reply.size() + 1 : end + 1;

        std::string_view trimmed = trim_unicode_white_space(line);
        if (std::optional<Section> next = header(trimmed)) {
            section = *next;
            continue;
        }
        switch (section) {
        case Section::summary:
            // Blank lines are dropped only until the summary has text; later ones separate its
            // paragraphs. The untrimmed line is appended, which keeps indentation.
            if (trimmed.empty() && summary.empty()) break;
            summary.append(line).append("\n");
            break;
        case Section::thread_context:
            if (auto rest = list_item(trimmed)) out.thread_context.emplace_back(*rest);
            break;
        case Section::project_memories:
            if (auto rest = list_item(trimmed)) {
                if (auto memory = memory_item(*rest)) out.memories.push_back(std::move(*memory));
            }
            break;
        }
    }
    out.summary = std::string(trim_unicode_white_space(summary));
    // A reply without headers has already gone to the summary, so this catches one whose headers
    // led to nothing usable, such as "## THREAD_CONTEXT" followed by "none".
    if (out.summary.empty() && out.thread_context.empty() && out.memories.empty()) {
        out.summary = std::string(trim_unicode_white_space(reply));
    }
    return out;
}

void save_chat_summary(SQLite::Database& connection, std::string_view id, std::string_view group_id,
                       std::string_view summary) {
    // An existing row with this id is replaced. created_at is not supplied, so the row takes the
    // column's default, and the latest-summary queries sort by that column.
    db::run(connection, "INSERT OR REPLACE INTO chat_memories (id, group_id, summary) VALUES (?1, ?2, ?3)", id,
            group_id, summary);
}

void trim_pinned_context(SQLite::Database& connection, std::string_view group_id) {
    // With 13 lines the limit is 3 and the three oldest go; with 7 the difference is -3 and max
    // makes it 0. SQLite reads a negative LIMIT as no limit, so without max a short list would be
    // deleted completely. rowid settles equal times.
    db::run(connection,
            "DELETE FROM chat_pinned_context WHERE id IN (SELECT id FROM chat_pinned_context WHERE group_id = ?1 "
            "ORDER BY created_at ASC, rowid ASC LIMIT max(0, (SELECT COUNT(*) FROM chat_pinned_context "
            "WHERE group_id = ?1) - ?2))",
            group_id, pinned_lines_kept);
}

std::optional<std::string> query_latest_chat_summary(SQLite::Database& connection, std::string_view group_id) {
    std::optional<std::string> summary = first_text(
        connection, "SELECT summary FROM chat_memories WHERE group_id = ?1 ORDER BY created_at DESC LIMIT 1",
        group_id);
    if (summary && summary->empty()) return std::nullopt;
    return summary;
}

std::optional<std::string> load_latest_chat_summary(SQLite::Database& connection, std::string_view group_id) {
    return db::with_error_text("Failed to load summary: {}",
                               [&] { return query_latest_chat_summary(connection, group_id); });
}

std::optional<std::string> query_latest_summary_time(SQLite::Database& connection, std::string_view group_id) {
    return first_text(connection,
                      "SELECT created_at FROM chat_memories WHERE group_id = ?1 ORDER BY created_at DESC LIMIT 1",
                      group_id);
}

}  // namespace pagora::chat

namespace pagora::chat {

void save_summarised_through(SQLite::Database& connection, std::string_view group_id, std::string_view message_id) {
    // json_set fails on malformed JSON, so an invalid or NULL extra is replaced by an empty object
    // first. Valid content keeps its other keys. An unknown group id updates nothing.
    db::run(connection,
            "UPDATE chat_groups SET extra = json_set(CASE WHEN json_valid(extra) THEN extra ELSE '{}' END, "
            "'$.summarised_through', ?2) WHERE id = ?1",
            group_id, message_id);
}

std::optional<std::string> query_summarised_through(SQLite::Database& connection, std::string_view group_id) {
    // The json_type test lets only a JSON string through, so a missing key, a null or a number
    // yields no row instead of a wrong id.
    return first_text(connection,
                      "SELECT json_extract(extra, '$.summarised_through') FROM chat_groups WHERE id = ?1 AND "
                      "json_valid(extra) AND json_type(extra, '$.summarised_through') = 'text'",
                      group_id);
}

}  // namespace pagora::chat

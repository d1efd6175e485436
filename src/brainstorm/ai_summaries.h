/// AI summaries of a book, a chapter or a scene: the context block, the prompts and the one model call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database/records/story_records.h"
#include "workspace/manuscript_records.h"

namespace pagora::brainstorm {

/// The first record whose `id` equals `id` exactly, or null.
template <class Record>
const Record* find_record_by_id(const std::vector<Record>& records, std::string_view id) {
    for (const Record& record : records) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

/// The system prompts of the three target types.
extern const char* const book_summary_prompt;
extern const char* const chapter_summary_prompt;
extern const char* const scene_summary_prompt;

/// Scene text longer than this is cut in a book summary (on a character boundary) and "..." added.
inline constexpr std::size_t book_scene_text_limit = 3000;

/// The "CHARACTERS:", "RELATIONSHIPS:" and "LOCATION:" sections for the scenes, those with lines only,
/// two line feeds apart; empty without any line.
std::string build_summary_context(const std::vector<const workspace::Scene*>& scenes,
                                  const std::vector<db::Character>& characters,
                                  const std::vector<db::Relationship>& relationships,
                                  const std::vector<db::Location>& locations);

/// The summary of the book, chapter or scene `target_id` of the project, trimmed. Throws AppError.
/// The project database is closed before the model is asked.
std::string generate_ai_summary(const std::string& project_id, const std::string& target_type,
                                const std::string& target_id);

}  // namespace pagora::brainstorm

/// Small rules on loaded records shared by several subsystems: picking a book's chapters and a chapter's
/// scenes out of a list, and the roles that count as conversation.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "database/records/chat_records.h"

namespace pagora::project {

/// The chapters of the list whose book_id equals `book_id` exactly, in list order.
template <class Chapter>
std::vector<std::reference_wrapper<const Chapter>> chapters_of_book(const std::vector<Chapter>& chapters,
                                                                    std::string_view book_id) {
    std::vector<std::reference_wrapper<const Chapter>> out;
    for (const Chapter& chapter : chapters) {
        if (chapter.book_id == book_id) out.push_back(std::cref(chapter));
    }
    return out;
}

/// The scenes of the list whose chapter_id equals `chapter_id` exactly, in list order.
template <class Scene>
std::vector<std::reference_wrapper<const Scene>> scenes_of_chapter(const std::vector<Scene>& scenes,
                                                                   std::string_view chapter_id) {
    std::vector<std::reference_wrapper<const Scene>> out;
    for (const Scene& scene : scenes) {
        if (scene.chapter_id == chapter_id) out.push_back(std::cref(scene));
    }
    return out;
}

/// True exactly for the roles "user" and "assistant".
inline bool is_conversation_role(const db::ChatMessage& message) {
    return message.role == "user" || message.role == "assistant";
}

}  // namespace pagora::project

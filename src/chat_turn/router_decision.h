/// The router's classification of a turn and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pagora::chat_turn {

enum class TaskType : std::uint8_t { summary, expansion, critique, brainstorm, cross_link, rewrite, canon_edit, question };
enum class Tone : std::uint8_t { analytical, conversational, canonical, canon_edit };
enum class RetrievalMode : std::uint8_t { chapter, semantic };

std::string_view task_type_text(TaskType type);
std::string_view tone_text(Tone tone);
std::string_view retrieval_mode_text(RetrievalMode mode);

/// A book, chapter or scene the message refers to; `identifier` is digit text or a name.
struct StructuralRef {
    std::string level;
    std::string identifier;

    bool operator==(const StructuralRef&) const = default;
};

/// The defaults are the fallback decision of a router call that failed.
struct RouterDecision {
    TaskType task_type = TaskType::question;
    std::vector<std::string> chapters;
    Tone tone = Tone::conversational;
    RetrievalMode retrieval_mode = RetrievalMode::semantic;
    std::vector<std::string> search_queries;
    std::vector<StructuralRef> structural_refs;
    bool write_action = false;
    std::optional<std::string> title;
    bool from_tool_call = false;

    bool operator==(const RouterDecision&) const = default;
};

/// The eight keys (members in ascending key order when written); `from_tool_call` is not written.
nlohmann::json serialize_router_decision(const RouterDecision& decision);

}  // namespace pagora::chat_turn

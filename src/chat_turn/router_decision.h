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

#include "providers/provider_types.h"

namespace pagora::chat_turn {

/// The one tool the router is offered, "classify_intent".
std::vector<providers::ToolDefinition> build_router_tool_schema();

/// Trimmed and lower-cased, then compared exactly; anything unknown gives the default.
TaskType parse_task_type(std::string_view text);
Tone parse_tone(std::string_view text);
RetrievalMode parse_retrieval_mode(std::string_view text);
/// `router_text_filter` of the text; "", "none" and "null" give none.
std::vector<std::string> parse_chapter_hint(std::string_view text);
/// {level, identifier} when both are strings.
std::optional<StructuralRef> parse_structural_ref(const providers::JsonValue& value);

/// The decision from the classification tool's arguments; wrong members keep their defaults.
RouterDecision parse_router_tool_call(const providers::JsonValue& arguments);
/// The decision from "key: value" lines of a plain-text answer.
RouterDecision parse_router_text_fallback(std::string_view text);

}  // namespace pagora::chat_turn

#include "chat_turn/router_decision.h"

namespace pagora::chat_turn {

std::string_view task_type_text(TaskType type) {
    switch (type) {
    case TaskType::summary: return "summary";
    case TaskType::expansion: return "expansion";
    case TaskType::critique: return "critique";
    case TaskType::brainstorm: return "brainstorm";
    case TaskType::cross_link: return "cross-link";
    case TaskType::rewrite: return "rewrite";
    case TaskType::canon_edit: return "canon_edit";
    case TaskType::question: return "question";
    }
    return "question";
}

std::string_view tone_text(Tone tone) {
    switch (tone) {
    case Tone::analytical: return "analytical";
    case Tone::conversational: return "conversational";
    case Tone::canonical: return "canonical";
    case Tone::canon_edit: return "canon_edit";
    }
    return "conversational";
}

std::string_view retrieval_mode_text(RetrievalMode mode) {
    return mode == RetrievalMode::chapter ? "chapter" : "semantic";
}

nlohmann::json serialize_router_decision(const RouterDecision& decision) {
    nlohmann::json refs = nlohmann::json::array();
    for (const StructuralRef& ref : decision.structural_refs) {
        refs.push_back({{"level", ref.level}, {"identifier", ref.identifier}});
    }
    return {
        {"task_type", task_type_text(decision.task_type)},
        {"chapters", decision.chapters},
        {"tone", tone_text(decision.tone)},
        {"retrieval_mode", retrieval_mode_text(decision.retrieval_mode)},
        {"search_queries", decision.search_queries},
        {"structural_refs", std::move(refs)},
        {"write_action", decision.write_action},
        {"title", decision.title ? nlohmann::json(*decision.title) : nlohmann::json(nullptr)},
    };
}

}  // namespace pagora::chat_turn

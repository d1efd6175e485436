/// The rows of history summarisation: what a run folds in and what it leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/summaries.h"
#include "chat_turn/chat_turn.h"
#include "database/records/chat_records.h"

namespace pagora::chat_turn {

/// A failure of the phase, carried to its failure rule.
struct SummaryFailure {
    std::string text;
};

struct SummarisationPlan {
    std::vector<db::ChatMessage> messages;
    std::vector<std::string> existing_memories;
    std::optional<std::string> previous_summary;
    std::int64_t total = 0;
};

/// The older messages a run folds in (those after the newest the last run reached), with the previous
/// summary and the project's memories; nothing when there are too few. Throws SummaryFailure.
std::optional<SummarisationPlan> plan_summary(const TurnSetup& setup);
/// The new summary and how far it reaches, the thread context pinned and the memories stored or
/// reworded. Throws SummaryFailure.
void save_summary(const TurnSetup& setup, const chat::SummariserOutput& output, const std::string& through);
/// The group's stored summary; nothing when it cannot be read.
std::optional<std::string> stored_summary(const TurnSetup& setup);

}  // namespace pagora::chat_turn

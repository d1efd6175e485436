// Proposals: a write call queued for the author's review, and of queued proposals with one key only the
// last kept.
#include "chat_turn/turn_completion.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "chat_turn/chat_events.h"
#include "chat_turn/tool_call_steps.h"
#include "tools/tool_activity.h"
#include "tools/tool_tables.h"

namespace pagora::chat_turn {

namespace {

/// Of two queued calls with one key, only the later is kept: the tool's name and its row's key.
std::optional<std::string> dedup_key(const json::Json& proposal) {
    std::string name;
    // The presence check must come first, because reading a missing key of a const JSON object
    // with [] is undefined behaviour.
    if (proposal.contains("tool_name") && proposal["tool_name"].is_string()) name = proposal["tool_name"].get<std::string>();
    const tools::ToolRow* tool = tools::find_tool_row(name);
    // A tool without a row or without a key function takes no part in the comparison, so all its
    // proposals stay.
    if (!tool || !tool->use.review_key) return std::nullopt;
    // Missing arguments are passed to the key function as JSON null.
    nlohmann::json arguments = proposal.contains("arguments") ? nlohmann::json(proposal["arguments"]) : nlohmann::json();
    std::optional<std::string> key = tool->use.review_key(arguments);
    if (!key) return std::nullopt;
    // The tool's name is part of the key, so two tools whose rows give the same key do not
    // displace each other.
    return fmt::format("{}:{}", name, *key);
}

}  // namespace

// Carries out nothing: it announces the call, stores it for review and gives the model an answer.
void queue_proposal(const TurnSetup& setup, AgentLoopState& loop, const providers::ProviderToolCall& call) {
    loop.iteration_had_write = true;
    std::string label = tools::describe_tool_activity(call.name, call.arguments);
    send_chat_event(setup.events, ChatStreamEvent::tool_activity(call.name, label, "queued"));
    json::Json proposal = json::Json::object();
    proposal["tool_name"] = call.name;
    proposal["arguments"] = ChatStreamEvent::sorted(call.arguments);
    proposal["status"] = "proposed";
    // The proposal and its call are appended together, so one index means the same write in both
    // lists. deduplicate_proposals relies on this when it erases by index.
    loop.proposals.push_back(std::move(proposal));
    loop.pending_write_calls.push_back(call);
    // The result carries the call's id, so the model gets an answer to its call although the write
    // is still waiting for approval.
    loop.iteration_results.emplace_back(
        call.id, fmt::format("Queued for user review — {} will be presented for approval.",
                             tools::describe_tool_activity(call.name, call.arguments)));
}

void deduplicate_proposals(AgentLoopState& loop, Tracer& tracer) {
    if (loop.proposals.size() < 2) return;
    std::map<std::string, std::size_t> last_index;
    std::vector<std::size_t> removed;
    // Keys A, B, A, A put index 0 and then 2 into removed, which leaves B at 1 and the last A at
    // 3.
    for (std::size_t index = 0; index < loop.proposals.size(); ++index) {
        std::optional<std::string> key = dedup_key(loop.proposals[index]);
        if (!key) continue;
        // try_emplace leaves an existing entry alone, so entry still holds the earlier index,
        // which is noted for removal before the newer one replaces it.
        auto [entry, inserted] = last_index.try_emplace(*key, index);
        if (!inserted) {
            removed.push_back(entry->second);
            entry->second = index;
        }
    }
    if (removed.empty()) return;
    // Sorting through reverse iterators puts the highest index first. Erasing in that order leaves
    // the smaller indexes valid; from the front, each erase would shift the ones still to come.
    std::sort(removed.rbegin(), removed.rend());
    for (std::size_t index : removed) {
        loop.proposals.erase(loop.proposals.begin() + static_cast<std::ptrdiff_t>(index));
        // The list of calls may be shorter than the list of proposals, so the index is checked
        // before the erase.
        if (index < loop.pending_write_calls.size()) {
            loop.pending_write_calls.erase(loop.pending_write_calls.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    record_trace_step(tracer, "proposals_deduplicated",
                      {{"removed", removed.size()}, {"remaining", loop.proposals.size()}});
}

}  // namespace pagora::chat_turn

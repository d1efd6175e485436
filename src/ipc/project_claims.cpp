/*
 * Keeps one claim per page in `claims_` and derives from the time of the claim and the page's last
 * poll whether it still counts. A silent page's claim is skipped rather than erased, so it counts
 * again once the page polls. At the end, `report_closed` files answers in `closed_` and
 * `wait_closed` collects them. One mutex guards the three maps, and `changed_` wakes the waiter
 * after a claim or an answer changes.
 */
#include "ipc/project_claims.h"

#include <algorithm>

namespace pagora::ipc {

// Callers hold `mutex_`. The claim time covers a page that has not polled yet: with an idle bound
// of 60 s, a claim at 0 s and a poll at 50 s last until just before 110 s.
bool ProjectClaims::alive(const std::string& client, const Held& held, Clock::time_point now) const {
    Clock::time_point seen = held.claimed;
    if (std::optional<Clock::time_point> polled = queues_.last_poll(client)) seen = std::max(seen, *polled);
    return now - seen < idle_;
}

std::optional<ProjectClaim> ProjectClaims::holder(const std::string& asking_client, const std::string& project_id,
                                                  const std::string& file_path) {
    auto now = Clock::now();
    std::lock_guard lock(mutex_);
    for (const auto& [client, held] : claims_) {
        if (client == asking_client || !alive(client, held, now)) continue;
        bool by_id = !project_id.empty() && held.claim.project_id == project_id;
        bool by_file = !file_path.empty() && held.claim.file_path == file_path;
        if (by_id || by_file) return held.claim;
    }
    return std::nullopt;
}

std::optional<ProjectClaim> ProjectClaims::hold(const std::string& client, const ProjectClaim& claim,
                                                std::uint64_t sequence) {
    // Asked before the lock below is taken, because `holder` locks the same non-recursive mutex.
    std::optional<ProjectClaim> other = claim.project_id.empty() ? std::nullopt
                                                                 : holder(client, claim.project_id, claim.file_path);
    {
        std::lock_guard lock(mutex_);
        if (sequence > 0) {
            // A page's first entry starts at 0, so any numbered claim passes. After 5, a late 4 or
            // a repeated 5 is dropped; sequence 0 skips the check and leaves the latest number
            // alone.
            std::uint64_t& latest = sequences_[client];
            if (sequence <= latest) return other;
            latest = sequence;
        }
        if (claim.project_id.empty()) claims_.erase(client);
        else claims_[client] = Held{claim, Clock::now()};
    }
    changed_.notify_all();
    return other;
}

std::map<std::string, ProjectClaim> ProjectClaims::live() {
    auto now = Clock::now();
    std::map<std::string, ProjectClaim> held;
    std::lock_guard lock(mutex_);
    for (const auto& [client, claim] : claims_) {
        if (alive(client, claim, now)) held.emplace(client, claim.claim);
    }
    return held;
}

void ProjectClaims::report_closed(const std::string& client, bool ok, const std::string& failure) {
    {
        std::lock_guard lock(mutex_);
        if (ok) {
            closed_[client] = std::nullopt;
            claims_.erase(client);
        } else {
            // The claim stays, since the page still owes its writing.
            closed_[client] = failure;
        }
    }
    changed_.notify_all();
}

ProjectClaims::Closing ProjectClaims::wait_closed(const std::map<std::string, ProjectClaim>& pages,
                                                  Clock::time_point deadline, const std::function<bool()>& cut) {
    std::unique_lock lock(mutex_);
    auto settled = [&](const std::string& client) {
        if (closed_.count(client)) return true;
        auto held = claims_.find(client);
        return held == claims_.end() || !alive(client, held->second, Clock::now());
    };
    auto all_settled = [&] {
        return std::all_of(pages.begin(), pages.end(), [&](const auto& page) { return settled(page.first); });
    };
    // Woken by every answer; a page that goes silent or a cut is seen at the next short look.
    while (!all_settled() && Clock::now() < deadline && !(cut && cut())) {
        // Waiting releases the mutex, which lets `report_closed` in. `cut` runs with the mutex
        // held, so it must not call back into this object.
        changed_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
    }
    Closing closing;
    for (const auto& [client, claim] : pages) {
        auto answer = closed_.find(client);
        if (answer != closed_.end() && answer->second) closing.failures.push_back(*answer->second);
        else if (!settled(client)) closing.unanswered.emplace(client, claim);
    }
    // Emptied so that a later closing round waits for fresh answers instead of taking these.
    closed_.clear();
    return closing;
}

}  // namespace pagora::ipc

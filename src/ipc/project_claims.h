/// Which served page holds which project. A page claims the project it opens and keeps the claim while
/// it polls; a page silent for the idle bound (a tab killed without unloading) lets go, until it polls
/// again. A page about to
/// open a project asks here, so it never waits for the other pages to answer an event.
///
/// At the end of the program every page that holds a project is asked to write what it owes and to say
/// when it has (`report_closed`); `wait_closed` waits for those answers within a bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ipc/client_queues.h"

namespace pagora::ipc {

struct ProjectClaim {
    std::string project_id;
    std::string file_path;  ///< empty for a project without a file
    std::string name;
    std::string window_label;
};

class ProjectClaims {
public:
    using Clock = std::chrono::steady_clock;

    /// Claims live while their page polls `queues` (or claimed) within `idle`.
    ProjectClaims(const ClientQueues& queues, std::chrono::milliseconds idle) : queues_(queues), idle_(idle) {}

    /// The claim of another live page on the project, by id or by file (an empty text matches nothing).
    std::optional<ProjectClaim> holder(const std::string& asking_client, const std::string& project_id,
                                       const std::string& file_path);
    /// Sets what the page holds; a claim without a project id lets go. Answers the other live page's
    /// claim on the same project, if there is one (the page's claim is recorded all the same). `sequence`
    /// counts the page's claims: one that arrives after a later one of the same page (they travel on
    /// separate connections, a page's last one as it unloads) changes nothing.
    std::optional<ProjectClaim> hold(const std::string& client, const ProjectClaim& claim, std::uint64_t sequence = 0);
    /// The live claims, by page.
    std::map<std::string, ProjectClaim> live();

    /// A page's answer to the end of the program: what it owed is written (it lets go of its claim), or
    /// writing failed with `failure`.
    void report_closed(const std::string& client, bool ok, const std::string& failure);
    struct Closing {
        /// The pages that reported a failure, with its text.
        std::vector<std::string> failures;
        /// The claims of the pages that did not answer in time.
        std::map<std::string, ProjectClaim> unanswered;
    };
    /// Waits until each of `pages` has answered, lets go or goes silent, or until `deadline`; `cut`, when
    /// it turns true, ends the wait early (a second signal).
    Closing wait_closed(const std::map<std::string, ProjectClaim>& pages, Clock::time_point deadline,
                        const std::function<bool()>& cut = {});

private:
    struct Held {
        ProjectClaim claim;
        Clock::time_point claimed;
    };
    bool alive(const std::string& client, const Held& held, Clock::time_point now) const;

    const ClientQueues& queues_;
    std::chrono::milliseconds idle_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Held> claims_;
    std::map<std::string, std::uint64_t> sequences_;  ///< each page's latest claim
    std::map<std::string, std::optional<std::string>> closed_;  ///< nullopt: written; a text: the failure
};

}  // namespace pagora::ipc

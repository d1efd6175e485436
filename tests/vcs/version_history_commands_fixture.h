/// A project in a scratch application-data folder, reached through the command table.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ipc/dispatcher.h"
#include "ipc/states.h"
#include "json/record.h"
#include "vcs/vcs_fixture.h"

namespace pagora::vcs::testing {

// When ok is false, value holds the error object, with its "type" and "message", in place of a
// result.
struct Answer {
    bool ok;
    json::Json value;
};

class VersionHistoryCommands : public WorkingDirTest {
protected:
    void SetUp() override;

    Answer call(const std::string& name, const json::Json& args);

    json::Json ok(const std::string& name, const json::Json& args);

    json::Json history(const std::string& path, std::optional<int> max_count = std::nullopt);

    std::vector<std::string> messages(const json::Json& entries);

    // Returns the new commit's id, or no_changes when there was nothing to commit.
    std::string snapshot(const std::string& message);

    // The registry and states are declared before the dispatcher built from them, so the
    // dispatcher is destroyed first.
    ipc::Registry registry;
    ipc::StateRegistry states;
    std::unique_ptr<ipc::Dispatcher> dispatcher;
    std::string project_id;
};

}  // namespace pagora::vcs::testing

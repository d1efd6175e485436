/// Dialog answers read from a file instead of asked of the author, for tests that run the window.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/record_fwd.h"

namespace pagora::app {

/// The file named by $PAGORA_DIALOG_ANSWERS holds a JSON array; each dialog takes the next element
/// as its answer: true/false for a confirmation, a path, a list of paths or null (cancelled) for an
/// open or save dialog, anything for a message. When the list runs out, confirmations answer false
/// and file dialogs null. Each dialog asked is appended as one JSON line to the file + ".log".
class ScriptedDialogs {
public:
    /// The answers named by the environment, or null when the variable is unset or empty.
    static std::unique_ptr<ScriptedDialogs> from_environment();
    explicit ScriptedDialogs(std::filesystem::path file);

    /// The answer to one dialog of `kind` ("message", "confirm", "open", "save") described by `request`.
    json::Json answer(const std::string& kind, const json::Json& request);

private:
    std::mutex mutex_;
    std::filesystem::path file_;
    json::Json answers_;
    std::size_t next_ = 0;
};

}  // namespace pagora::app

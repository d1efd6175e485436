/// The shell operations a page may run: windows, native dialogs, the clipboard and opening addresses
/// and files outside.
#pragma once

#include <string>

#include "platform/shell.h"

namespace pagora::platform {

class Desktop;

/// Runs the operation `name` for the page of `caller`; answers its value. Throws std::runtime_error
/// with the text the page receives, also for an unknown operation.
json::Json run_shell_operation(Desktop& desktop, ShellWindow& caller, const std::string& name, const json::Json& args);

}  // namespace pagora::platform

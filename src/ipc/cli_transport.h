/// `pagora call COMMAND ['{json}']`: one command, its answer on stdout, channel events on stderr.
#pragma once

#include <string>

namespace pagora::ipc {

struct Application;

/// Runs one call and answers the process exit status (0 resolved, 1 rejected).
int run_cli_call(Application& app, const std::string& command, const std::string& arguments_text);

}  // namespace pagora::ipc

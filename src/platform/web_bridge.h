/// The page bridge: what a page posts to the "ipc" message handler. Commands go to the dispatcher,
/// events to the event bus and shell operations to the shell; answers and channel messages go back
/// through `window.__pagoraIpc`.
#pragma once

#include "platform/shell.h"

namespace pagora::platform {

class Desktop;

/// One message of a window's page: {kind: "invoke", id, cmd, args}, {kind: "emit", event, payload} or
/// {kind: "shell", id, op, args}. Anything else, and any page that is not the interface's, is ignored.
void on_page_message(Desktop& desktop, ShellWindow& window, WebKitJavascriptResult* result);

}  // namespace pagora::platform

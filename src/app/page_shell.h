/// What a page served without a native shell shows in its place: the menu's items, the About text and
/// the folder its save dialog proposes.
#pragma once

#include <string>

namespace pagora::app {

/// {"menu": [{"label", "items": [{"kind": "item"|"standard"|"separator", "id", "label", "shortcut",
/// "enabled_at_start"}]}], "about": "Pagora\nVersion 1.0.1", "documents_dir": "/home/…/Documents"}
std::string page_shell_json();

}  // namespace pagora::app

/// The desktop shell's entry point. The shell (GTK windows with a WebKitGTK view on the embedded
/// interface) is a module of its own beside the executable, which loads it only to open a window, so
/// that `pagora call` and `pagora serve` never load GTK or WebKitGTK. The module takes the core from
/// the executable that loads it.
#pragma once

namespace pagora::platform {

/// The module's file name, looked for in the executable's own folder.
inline constexpr const char* desktop_module_file = "libpagora_desktop.so";
/// The entry point's symbol name.
inline constexpr const char* desktop_entry_name = "pagora_desktop_main";
/// What the entry point answers when no display could be opened.
inline constexpr int desktop_no_display = -1;

/// The entry point: opens the window "main" and runs until the last window closes; answers the exit
/// status, or `desktop_no_display`.
using DesktopEntry = int (*)(int argc, char** argv);

/// The desktop program, inside the module.
int run_desktop(int argc, char** argv);

}  // namespace pagora::platform

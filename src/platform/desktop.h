/// The desktop program: GTK windows with a WebKitGTK view on the embedded interface.
#pragma once

namespace pagora::platform {

/// Whether a display can be opened (X11 or Wayland).
bool display_available();
/// Opens the window "main" and runs until the last window closes; answers the exit status.
int run_desktop(int argc, char** argv);

}  // namespace pagora::platform

#include <gtk/gtk.h>

#include "platform/desktop.h"

// The one symbol the executable looks up. Both sides are this program's C++, built together, so an
// uncaught exception still reaches the executable's handler of fatal errors.
extern "C" __attribute__((visibility("default"))) int pagora_desktop_main(int argc, char** argv) {
    // The class of every X window of ours, the display's hidden 10x10 leader window among them, which
    // exists from here on; only the main window then carries the name "Pagora", its title.
    gdk_set_program_class("pagora");
    if (!gtk_init_check(nullptr, nullptr)) return pagora::platform::desktop_no_display;
    return pagora::platform::run_desktop(argc, argv);
}

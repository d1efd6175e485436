#include <gtk/gtk.h>

#include "platform/desktop.h"

// The one symbol the executable looks up. Both sides are this program's C++, built together, so an
// uncaught exception still reaches the executable's handler of fatal errors.
extern "C" __attribute__((visibility("default"))) int pagora_desktop_main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) return pagora::platform::desktop_no_display;
    return pagora::platform::run_desktop(argc, argv);
}

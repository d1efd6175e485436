// The shell's message and confirmation dialogs on a virtual display: each shows its title whole, however
// short its text, with no window manager's frame to rely on.
#include <gtest/gtest.h>

#include "app/native_menu.h"
#include "platform/shell.h"

using pagora::platform::Dialogs;

namespace {

struct Seen {
    std::string title;  ///< the title the dialog shows, empty until it is on screen
    bool cut = true;    ///< whether that title is ellipsized or narrower than it asks to be
    bool timed_out = false;
};

void find_label(GtkWidget* widget, gpointer data) {
    auto* found = static_cast<GtkWidget**>(data);
    if (*found) return;
    if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) {
        *found = widget;
        return;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_label, data);
}

/// Looks every 50 ms for a mapped dialog and, once its title bar shows a laid-out label, reads it; then
/// closes the dialog. After 60 s closes whatever is open and says so.
void watch(Seen& seen) {
    struct Watch {
        Seen* seen;
        gint64 deadline;
    };
    auto* state = new Watch{&seen, g_get_monotonic_time() + 60 * G_USEC_PER_SEC};
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<Watch*>(data);
            GList* toplevels = gtk_window_list_toplevels();
            GtkWidget* dialog = nullptr;
            for (GList* node = toplevels; node; node = node->next) {
                if (GTK_IS_DIALOG(node->data) && gtk_widget_get_mapped(GTK_WIDGET(node->data))) dialog = GTK_WIDGET(node->data);
            }
            g_list_free(toplevels);
            if (!dialog) {
                if (g_get_monotonic_time() < state->deadline) return G_SOURCE_CONTINUE;
                state->seen->timed_out = true;
                delete state;
                return G_SOURCE_REMOVE;
            }
            // A dialog without a title bar of its own leaves its title to a window manager's frame.
            GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(dialog));
            GtkWidget* label = nullptr;
            if (bar) find_label(bar, &label);
            bool late = g_get_monotonic_time() >= state->deadline;
            if (!bar) {
                state->seen->title.clear();
            } else if (!label || gtk_widget_get_allocated_width(label) <= 1) {
                if (!late) return G_SOURCE_CONTINUE;
                state->seen->timed_out = true;
            } else {
                int natural = 0;
                gtk_widget_get_preferred_width(label, nullptr, &natural);
                state->seen->title = gtk_label_get_text(GTK_LABEL(label));
                state->seen->cut = pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))) ||
                                   gtk_widget_get_allocated_width(label) < natural;
            }
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            delete state;
            return G_SOURCE_REMOVE;
        },
        state);
}

TEST(DialogTitles, ShowTheirTitleWhole) {
    Dialogs dialogs(nullptr);
    struct Case {
        std::string title;
        std::string text;
        bool confirm;
    };
    for (const Case& c : {Case{"About Pagora", pagora::app::about_text(), false},
                          Case{"Unlock this book and let the assistant edit it again?", "Unlock?", true},
                          Case{"Error", "x", false}}) {
        Seen seen;
        watch(seen);
        if (c.confirm) dialogs.confirm(nullptr, c.title, c.text, "Unlock book", "Cancel");
        else dialogs.message(nullptr, c.title, c.text, "info");
        EXPECT_FALSE(seen.timed_out) << c.title;
        EXPECT_EQ(seen.title, c.title);
        EXPECT_FALSE(seen.cut) << c.title;
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}

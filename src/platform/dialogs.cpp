/*
 * Shows message, question and file dialogs for the windows, and opens addresses and paths in their
 * default applications. Each Dialogs method first looks at scripted_: when it is set, the request
 * goes there as JSON and no dialog appears. Otherwise a GTK dialog runs in a nested main loop and
 * the method returns once it is closed, so other handlers can run, and windows can close, in the
 * meantime. Options come as JSON whose missing or wrongly typed members fall back to defaults, and
 * a cancelled file dialog answers null.
 */
#include <stdexcept>

#include "files/documents_folder.h"
#include "platform/shell.h"

using pagora::files::documents_folder;

namespace pagora::platform {

namespace {

// A member of another type counts as missing: a "title" of 5 gives the fallback.
std::string text_member(const json::Json& options, const char* key, const std::string& fallback = "") {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a JSON true counts; 1 or "true" give false.
bool flag_member(const json::Json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Turns each object in "filters" into one choice of the file dialog: the extensions "png" and
// "jpg" become the patterns "*.png" and "*.jpg" of a single filter. Extensions are expected
// without their dot. Entries of other types are skipped.
void add_filters(GtkFileChooser* chooser, const json::Json& options) {
    auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) return;
    for (const json::Json& entry : *filters) {
        if (!entry.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_member(entry, "name").c_str());
        auto extensions = entry.find("extensions");
        if (extensions != entry.end() && extensions->is_array()) {
            for (const json::Json& extension : *extensions) {
                if (!extension.is_string()) continue;
                std::string pattern = "*." + extension.get<std::string>();
                gtk_file_filter_add_pattern(filter, pattern.c_str());
            }
        }
        // A new filter has a floating reference, which the chooser takes over, so nothing is freed
        // here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

/// Runs a file chooser and answers the chosen paths; empty when cancelled.
std::vector<std::string> run_chooser(GtkFileChooserNative* native) {
    std::vector<std::string> paths;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        // The caller owns both the strings and the list. Each GText frees its string once it is
        // copied, so afterwards only the list's nodes are freed; freeing the strings again there
        // would be a double free.
        for (GSList* node = files; node; node = node->next) paths.push_back(text_of(GText(static_cast<gchar*>(node->data))));
        g_slist_free(files);
    }
    return paths;
}

/// Opens `uri` in its default application; `shown` names it in the error.
void launch_default(const std::string& uri, const std::string& shown) {
    GError* raw = nullptr;
    bool launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
    // GLib needs a plain GError* to write to; the owner takes it right away so that the throw
    // below frees it as well. It stays null on success.
    GErrorPtr error(raw);
    if (!launched) throw std::runtime_error("Failed to open " + shown + ": " + (error ? error->message : "unknown error"));
}

/// Titles `dialog` in a header bar of its own. A message dialog is only as wide as its text, and a window
/// manager cuts a title wider than that ("A…ra"); the header bar's title asks for its whole width.
void set_whole_title(GtkWidget* dialog, const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    // Running a dialog shows the dialog itself but not a title bar given to it, so the bar is
    // shown here. Callers set the title before the dialog runs, as a title bar should be in place
    // before its window is shown.
    gtk_widget_show(bar);
    gtk_window_set_titlebar(GTK_WINDOW(dialog), bar);
}

}  // namespace

void Dialogs::message(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& kind) {
    if (scripted_) {
        scripted_->answer("message", {{"title", title}, {"message", text}, {"kind", kind}});
        return;
    }
    // Kinds other than "error" and "warning" show as information.
    GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    // The text goes in through "%s", so a percent sign in it, as in "100% done", is shown and not
    // read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
    set_whole_title(dialog, title);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

bool Dialogs::confirm(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& ok_label,
                      const std::string& cancel_label) {
    if (scripted_) {
        json::Json answer = scripted_->answer("confirm", {{"title", title}, {"message", text}});
        // A scripted answer that isn't a boolean counts as a refusal.
        return answer.is_boolean() && answer.get<bool>();
    }
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               text.c_str());
    set_whole_title(dialog, title);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL, ok_label.c_str(),
                           GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Closing the dialog with Escape or its close button gives another response than OK, so it
    // counts as a refusal too.
    bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    return confirmed;
}

// Answers null when cancelled, one path as a string, or, with "multiple", an array even if a
// single file was chosen.
json::Json Dialogs::open(GtkWindow* parent, const json::Json& options) {
    if (scripted_) return scripted_->answer("open", options);
    bool directory = flag_member(options, "directory");
    bool multiple = flag_member(options, "multiple");
    // A native chooser is not a widget owned by its parent, so the reference is held here. The
    // null labels give the default button texts.
    GObjectPtr<GtkFileChooserNative> native(gtk_file_chooser_native_new(
        text_member(options, "title", directory ? "Open Folder" : "Open File").c_str(), parent,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    std::string start = text_member(options, "defaultPath");
    if (!start.empty()) {
        // An existing folder is opened; other paths are taken as a file to select in its own
        // folder.
        if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, start.c_str());
        else gtk_file_chooser_set_filename(chooser, start.c_str());
    }
    add_filters(chooser, options);
    std::vector<std::string> paths = run_chooser(native.get());
    if (paths.empty()) return nullptr;
    if (!multiple) return paths.front();
    return paths;
}

json::Json Dialogs::save(GtkWindow* parent, const json::Json& options) {
    if (scripted_) return scripted_->answer("save", options);
    GObjectPtr<GtkFileChooserNative> native(gtk_file_chooser_native_new(
        text_member(options, "title", "Save File").c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
    // GTK asks before it accepts the name of an existing file, so the callers get a path only
    // after that question.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string proposed = text_member(options, "defaultPath");
    // A bare file name is proposed in the documents folder, never in the process's current one.
    if (proposed.empty() || !g_path_is_absolute(proposed.c_str())) {
        std::string documents = documents_folder().string();
        if (!documents.empty()) gtk_file_chooser_set_current_folder(chooser, documents.c_str());
    }
    if (!proposed.empty()) {
        GText folder(g_path_get_dirname(proposed.c_str()));
        GText name(g_path_get_basename(proposed.c_str()));
        // Only an absolute proposal sets the folder: "/data/notes.txt" opens "/data" with the name
        // "notes.txt", while "sub/notes.txt" keeps the documents folder and loses its "sub". The
        // name is set as text because the file need not exist yet.
        if (g_path_is_absolute(proposed.c_str())) gtk_file_chooser_set_current_folder(chooser, folder.get());
        gtk_file_chooser_set_current_name(chooser, name.get());
    }
    add_filters(chooser, options);
    std::vector<std::string> paths = run_chooser(native.get());
    if (paths.empty()) return nullptr;
    return paths.front();
}

void open_address(const std::string& address) {
    // An address without a scheme gives null, which text_of turns into an empty name, so it is
    // refused below.
    std::string name = text_of(GText(g_uri_parse_scheme(address.c_str())));
    // Schemes ignore case, so "HTTPS" must pass as "https". The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "http" && name != "https" && name != "mailto") {
        throw std::runtime_error("Only http, https and mailto addresses can be opened: " + address);
    }
    // The address travels as one argument to the default handler; no shell sees it.
    launch_default(address, address);
}

// Checks that the path exists first, so that a missing file gets a clear error rather than the
// launcher's.
void open_path(const std::string& path) {
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) throw std::runtime_error("No such file or folder: " + path);
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // GIO makes the file's URI and escapes it, a space becoming "%20"; the error still names the
    // path as it was given.
    launch_default(text_of(GText(g_file_get_uri(file.get()))), path);
}

}  // namespace pagora::platform

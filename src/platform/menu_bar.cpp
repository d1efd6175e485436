/*
 * Turns the table from native_menu() into one GMenu model, and reads the widgets GTK builds from
 * such a model back as JSON. The constructor gives each entry that is not a separator an action on
 * the application and a menu item naming that action, so a click and a shortcut both reach
 * on_activate, which passes the entry's id to one of two handlers. Entries of kind item are also
 * kept in actions_, the map set_enabled works on. The describe side walks a window's widgets and
 * uses neither the model nor actions_.
 */
#include <sstream>

#include "app/native_menu.h"
#include "platform/shell.h"

using pagora::app::MenuEntry;
using pagora::app::MenuEntryKind;
using pagora::app::Submenu;
using pagora::app::native_menu;

namespace pagora::platform {

namespace {

/// "CmdOrCtrl+Shift+S" → "<Primary><Shift>s"
std::string gtk_accelerator(const std::string& shortcut) {
    std::stringstream parts(shortcut);
    std::string part;
    std::string out;
    std::vector<std::string> tokens;
    while (std::getline(parts, part, '+')) tokens.push_back(part);
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const std::string& token = tokens[index];
        if (index + 1 == tokens.size()) {
            std::string key = token;
            // One-character keys are lowered, so "S" becomes "s"; GDK's longer key names, such as
            // "F5" or "Delete", are case-sensitive and stay as written. The cast is needed because
            // tolower is undefined for negative char values.
            if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
            out += key;
        } else if (token == "CmdOrCtrl" || token == "Ctrl" || token == "CommandOrControl") {
            out += "<Primary>";
        } else {
            // Other modifiers keep their own name, so the table must use ones GTK's accelerator
            // parser knows, such as Shift or Alt.
            out += "<" + token + ">";
        }
    }
    return out;
}

struct Activation {
    std::string id;
    std::function<void(const std::string&)> handler;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data) {
    auto* activation = static_cast<Activation*>(data);
    activation->handler(activation->id);
}

}  // namespace

MenuBar::MenuBar(GtkApplication* app, std::function<void(const std::string& id)> on_item,
                 std::function<void(const std::string& id)> on_standard)
    : model_(g_menu_new()) {
    for (const Submenu& submenu : native_menu()) {
        GObjectPtr<GMenu> menu(g_menu_new());
        GObjectPtr<GMenu> section(g_menu_new());
        for (const MenuEntry& entry : submenu.entries) {
            // A GMenu has no separator item; GTK draws a line between sections instead. A
            // separator closes the section filled so far and starts an empty one: Open, Save,
            // separator, Quit gives the sections [Open, Save] and [Quit].
            if (entry.kind == MenuEntryKind::separator) {
                g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
                section.reset(g_menu_new());
                continue;
            }
            // The prefix keeps a standard entry's action apart from an item with the same id. The
            // handler still receives the bare entry.id.
            std::string action_name = (entry.kind == MenuEntryKind::standard ? "std-" : "") + entry.id;
            GObjectPtr<GSimpleAction> action(g_simple_action_new(action_name.c_str(), nullptr));
            g_simple_action_set_enabled(action.get(), entry.enabled_at_start);
            auto* activation = new Activation{entry.id, entry.kind == MenuEntryKind::standard ? on_standard : on_item};
            // The connection owns the activation: the lambda deletes it when the closure is
            // released, so it stays valid for as long as the signal can fire.
            g_signal_connect_data(action.get(), "activate", G_CALLBACK(on_activate), activation,
                                  [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                                  GConnectFlags(0));
            g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
            std::string detailed = "app." + action_name;
            GObjectPtr<GMenuItem> menu_item(g_menu_item_new(entry.label.c_str(), detailed.c_str()));
            if (!entry.shortcut.empty()) {
                std::string accel = gtk_accelerator(entry.shortcut);
                if (entry.page_keeps_key) {
                    // Shown by the menu's label only; no accelerator takes the key from the page.
                    g_menu_item_set_attribute(menu_item.get(), "accel", "s", accel.c_str());
                } else {
                    const char* accels[] = {accel.c_str(), nullptr};
                    gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
                }
            }
            g_menu_append_item(section.get(), menu_item.get());
            // This has to stay the last use of action, which is empty after the move. Standard
            // entries are left out, so set_enabled answers false for their ids.
            if (entry.kind == MenuEntryKind::item) actions_[entry.id] = std::move(action);
        }
        // Separators close only the section before them, so the last one, or the only one, is
        // added here.
        g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
        g_menu_append_submenu(model_.get(), submenu.label.c_str(), G_MENU_MODEL(menu.get()));
    }
}

bool MenuBar::set_enabled(const std::string& id, bool enabled) {
    auto it = actions_.find(id);
    if (it == actions_.end()) return false;
    g_simple_action_set_enabled(it->second.get(), enabled);
    return true;
}

namespace {

json::Json describe_menu(GtkWidget* menu) {
    json::Json entries = json::Json::array();
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* node = children; node; node = node->next) {
        GtkWidget* child = GTK_WIDGET(node->data);
        if (!gtk_widget_get_visible(child)) continue;
        json::Json entry = json::Json::object();
        // Tested before the general case because a separator is itself a GtkMenuItem and would
        // otherwise be reported as an entry with a label.
        if (GTK_IS_SEPARATOR_MENU_ITEM(child)) {
            entry["separator"] = true;
        } else if (GTK_IS_MENU_ITEM(child)) {
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(child));
            entry["label"] = label ? label : "";
            entry["sensitive"] = static_cast<bool>(gtk_widget_is_sensitive(child));
            std::string accel;
            GtkWidget* inner = gtk_bin_get_child(GTK_BIN(child));
            if (inner && GTK_IS_ACCEL_LABEL(inner)) {
                guint key = 0;
                GdkModifierType mods{};
                gtk_accel_label_get_accel(GTK_ACCEL_LABEL(inner), &key, &mods);
                // A key of 0 means the label has no accelerator set; the entry then reports an
                // empty "accel".
                if (key) accel = text_of(GText(gtk_accelerator_name(key, mods)));
            }
            entry["accel"] = accel;
        } else {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    // Frees the list alone; the widgets in it still belong to the menu.
    g_list_free(children);
    return entries;
}

}  // namespace

json::Json MenuBar::describe(GtkWidget* menubar) {
    json::Json menus = json::Json::array();
    if (!menubar) return menus;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menubar));
    for (GList* node = children; node; node = node->next) {
        if (!GTK_IS_MENU_ITEM(node->data)) continue;
        GtkMenuItem* item = GTK_MENU_ITEM(node->data);
        json::Json menu = json::Json::object();
        const char* label = gtk_menu_item_get_label(item);
        menu["label"] = label ? label : "";
        GtkWidget* submenu = gtk_menu_item_get_submenu(item);
        menu["entries"] = submenu ? describe_menu(submenu) : json::Json::array();
        menus.push_back(std::move(menu));
    }
    g_list_free(children);
    return menus;
}

}  // namespace pagora::platform

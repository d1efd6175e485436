/*
 * Turns the native menu table into JSON for a page that has to draw the menu itself, and adds the
 * About text and the documents folder. It reads the same table as the native menu, so order and
 * labels cannot drift apart.
 */
#include "app/page_shell.h"
#include "json/record_fwd.h"

#include <nlohmann/json.hpp>

#include "app/native_menu.h"
#include "files/documents_folder.h"

using pagora::files::documents_folder;

namespace pagora::app {

std::string page_shell_json() {
    json::Json menu = json::Json::array();
    for (const Submenu& submenu : native_menu()) {
        json::Json items = json::Json::array();
        for (const MenuEntry& entry : submenu.entries) {
            // These words are what the page receives, so renaming one changes the format.
            const char* kind = entry.kind == MenuEntryKind::item       ? "item"
                               : entry.kind == MenuEntryKind::standard ? "standard"
                                                                       : "separator";
            json::Json item = {{"kind", kind}};
            // A separator carries its kind alone, so a reader must check the kind before it asks
            // for an id or a label.
            if (entry.kind != MenuEntryKind::separator) {
                item["id"] = entry.id;
                item["label"] = entry.label;
                item["shortcut"] = entry.shortcut;
                item["enabled_at_start"] = entry.enabled_at_start;
            }
            items.push_back(std::move(item));
        }
        menu.push_back({{"label", submenu.label}, {"items", std::move(items)}});
    }
    json::Json shell = {
        {"menu", std::move(menu)}, {"about", about_text()}, {"documents_dir", documents_folder().string()}};
    return shell.dump();
}

}  // namespace pagora::app

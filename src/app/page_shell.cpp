#include "app/page_shell.h"

#include <nlohmann/json.hpp>

#include "app/native_menu.h"
#include "files/documents_folder.h"

namespace pagora {

std::string page_shell_json() {
    nlohmann::ordered_json menu = nlohmann::ordered_json::array();
    for (const Submenu& submenu : native_menu()) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const MenuEntry& entry : submenu.entries) {
            const char* kind = entry.kind == MenuEntryKind::item       ? "item"
                               : entry.kind == MenuEntryKind::standard ? "standard"
                                                                       : "separator";
            nlohmann::ordered_json item = {{"kind", kind}};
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
    nlohmann::ordered_json shell = {
        {"menu", std::move(menu)}, {"about", about_text()}, {"documents_dir", documents_folder().string()}};
    return shell.dump();
}

}  // namespace pagora

#include "app/managed_states.h"

#include <memory>

using pagora::brainstorm::BrainstormGenerationState;
using pagora::chat_turn::ChatGenerationState;

namespace pagora::app {

void register_managed_states(ipc::StateRegistry& states) {
    states.manage(std::make_shared<ChatGenerationState>());
    states.manage(std::make_shared<BrainstormGenerationState>());
    states.manage(std::make_shared<ExtractionState>());
    states.manage(std::make_shared<PreviewState>());
    states.manage(std::make_shared<OpenedFiles>());
}

void register_headless_menu(ipc::StateRegistry& states) {
    auto menu = std::make_shared<ProjectMenuItems>();
    for (const std::string& id : project_menu_item_ids()) {
        // An empty optional means the switch succeeded, so set_project_menu_enabled passes through
        // all these items without throwing.
        menu->items.push_back({id, [](bool) { return std::optional<std::string>(); }});
    }
    states.manage(std::move(menu));
}

}  // namespace pagora::app

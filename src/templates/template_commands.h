/// The commands that make a new project from a template.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::templates {

void register_template_commands(ipc::Registry& registry);

}  // namespace pagora::templates

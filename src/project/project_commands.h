/// Registration of the project-file commands: lifecycle, opening and saving, and the recent projects.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::project {

void register_project_commands(ipc::Registry& registry);

}  // namespace pagora::project

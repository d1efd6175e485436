/// The brainstorm's and the summaries' commands: brainstorm_send_message, brainstorm_cancel and
/// generate_ai_summary, all run as tasks.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::brainstorm {

void register_brainstorm_commands(ipc::Registry& registry);

}  // namespace pagora::brainstorm

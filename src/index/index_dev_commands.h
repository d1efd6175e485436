/// Test seams of the retriever.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::index {

/// `dev_retrieve_context`: retrieve_context with the stored settings, answering the passages, their
/// rendered text and the trace steps; `dev_resolve_scope`: the scope of structural references, or of the
/// editor's book and scene when no references are given.
void register_index_dev_commands(ipc::Registry& registry);

}  // namespace pagora::index

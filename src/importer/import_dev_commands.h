/// Test seams of the import: the text of a manuscript file and its division into chapters.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::importer {

/// `dev_import_text` {"path", "split"}: {"text"}, the split manuscript, or {"error"}.
void register_import_dev_commands(ipc::Registry& registry);

}  // namespace pagora::importer

/*
 * Registers a development command that extracts a document's text and returns either that text or
 * its division into chapters, so both steps can be checked without creating a project.
 */
#include "importer/import_dev_commands.h"

#include "importer/document_text.h"
#include "importer/manuscript_split.h"
#include "ipc/command.h"
#include "json/record.h"

namespace pagora::importer {

void register_import_dev_commands(ipc::Registry& registry) {
    registry.add(ipc::command("dev_import_text", ipc::RunMode::within_call, {"path", "split"},
                              [](const std::string& path, std::optional<bool> split) {
                                  DocumentText document = extract_document_text(path);
                                  json::Json result = json::Json::object();
                                  // Failure is tested before `split`, so a document that could not
                                  // be read is never split. With `split` absent the plain text is
                                  // returned.
                                  if (!document.ok()) {
                                      result["error"] = document.failure;
                                  } else if (split.value_or(false)) {
                                      // The split result replaces the whole object instead of
                                      // becoming a field of it.
                                      result = json::to_json(split_manuscript(document.text, path));
                                  } else {
                                      result["text"] = document.text;
                                  }
                                  return result;
                              }));
}

}  // namespace pagora::importer

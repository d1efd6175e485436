/*
 * Registers the import's commands: it defines the parsing and project creation handlers here and
 * calls two other functions to add the finalising and extraction ones. Parsing shares
 * ExtractionState with the extraction, and through the cancel flag stored there a read can be
 * stopped from outside.
 */
#include "importer/import_commands.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "importer/document_text.h"
#include "importer/extraction_run.h"
#include "importer/import_project.h"
#include "importer/manuscript_parsing.h"
#include "ipc/command.h"
#include "json/record.h"

namespace pagora::importer {

void register_import_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    // The wizard's cancel (cancel_extraction) also stops a long read; "onEvent", when given, gets
    // {"type": "progress", "data": {"page", "pages"}} as a PDF's pages are read.
    registry.add(ipc::command("parse_manuscript", RunMode::task, {"filePath", "onEvent"},
                              [](const std::string& file_path, const std::optional<ipc::Channel>& events,
                                 ExtractionState& state) {
                                  ReadProgress progress;
                                  // Each read gets a fresh flag, so an earlier cancel does not
                                  // stop it. The state and the reader share ownership, so
                                  // replacing the flag in the state leaves a running read with its
                                  // own.
                                  auto cancel = std::make_shared<std::atomic<bool>>(false);
                                  {
                                      // The lock covers just the swap of the pointer; holding it
                                      // during the read would block others who need the state.
                                      std::lock_guard lock(state.mutex);
                                      state.cancel_flag = cancel;
                                  }
                                  progress.cancel = cancel;
                                  if (events) {
                                      // The callback borrows `events`, so it must not be called
                                      // after this handler returns.
                                      progress.on_pages = [&events](std::size_t done, std::size_t total) {
                                          events->send_event("progress", {{"page", done}, {"pages", total}});
                                      };
                                  }
                                  return parse_manuscript(file_path, progress);
                              }));
    registry.add(ipc::command("create_project_from_import", RunMode::within_call,
                              {"name", "bookTitle", "chapters", "frontMatter"},
                              [](const std::string& name, const std::string& book_title,
                                 const std::vector<ImportChapter>& chapters,
                                 const std::optional<std::string>& front_matter) {
                                  // Absent front matter is passed on as an empty string.
                                  return create_project_from_import(name, book_title, chapters,
                                                                    front_matter.value_or(std::string()));
                              }));
    register_finalise_import_command(registry);
    register_extraction_commands(registry);
}

}  // namespace pagora::importer

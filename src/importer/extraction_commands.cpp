// The extraction commands: a chapter's record as the interface sends it, and their registration.
#include "importer/extraction_run.h"

#include <vector>

#include "ipc/command.h"
#include "json/record.h"

namespace pagora::importer {

// The pointer is not read; its type alone picks this overload. The record is built once, on the
// first call, so the returned reference stays valid for later callers.
const json::Record<ChapterText>& json_record(const ChapterText*) {
    static const json::Record<ChapterText> record{"ChapterText",
                                                  {
                                                      json::field("title", &ChapterText::title),
                                                      json::field("content", &ChapterText::content),
                                                  }};
    return record;
}

void register_extraction_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    // The listed names go with the first two handler parameters, in order. The state has no name
    // in the list, as in cancel_extraction, whose list is empty though its handler takes the
    // state.
    registry.add(ipc::command("extract_entities", RunMode::task, {"chapters", "onEvent"},
                              [](const std::vector<ChapterText>& chapters, ipc::Channel events, ExtractionState& state) {
                                  run_entity_extraction(chapters, events, state);
                              }));
    registry.add(ipc::command("cancel_extraction", RunMode::task, {},
                              [](ExtractionState& state) { cancel_extraction(state); }));
}

}  // namespace pagora::importer

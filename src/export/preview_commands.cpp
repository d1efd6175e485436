/*
 * Connects the preview functions to the command registry and shapes their reply as JSON. The
 * commands work on one PreviewState that the registry passes in, so the content set by one call is
 * what a later generate_preview typesets.
 */
#include "export/preview.h"

#include "export/pdf_export.h"

namespace pagora::exporting {

json::Json preview_pages_json(const PreviewPages& pages) {
    json::Json out = json::Json::object();
    out["svgs"] = pages.svgs;
    // Counts the pages in this reply, not those of the whole book.
    out["totalPages"] = pages.svgs.size();
    out["requestId"] = pages.request_id;
    out["uncoveredCharacters"] = uncovered_characters_json(pages.uncovered);
    return out;
}

void register_preview_commands(ipc::Registry& registry) {
    registry.add(ipc::command("set_preview_content", ipc::RunMode::within_call, {"content"},
                              [](const ExportBookContent& content, PreviewState& state) {
                                  set_preview_content(state, content);
                              }));
    registry.add(ipc::command("clear_preview_content", ipc::RunMode::within_call, {},
                              [](PreviewState& state) { clear_preview_content(state); }));
    // Runs as a task, unlike the other two, because generate_preview blocks until its worker is
    // done.
    registry.add(ipc::command("generate_preview", ipc::RunMode::task, {"settings", "requestId"},
                              [](const ExportSettings& settings, std::uint64_t request_id, PreviewState& state) {
                                  return preview_pages_json(
                                      generate_preview(state, settings, request_id, render_preview_pages));
                              }));
}

}  // namespace pagora::exporting

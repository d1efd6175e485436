/// The live preview: the book the export dialog holds, a short extract of it typeset like the PDF,
/// and the pages of recent previews keyed by the hash of their markup.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/export_records.h"
#include "export/typst_engine.h"
#include "ipc/command.h"
#include "json/record_fwd.h"

namespace pagora::exporting {

/// The most pages a preview renders, and the most previews the cache holds.
inline constexpr std::size_t max_preview_pages = 8;
inline constexpr std::size_t max_cached_previews = 21;

/// Shared by every window and task. Locks are taken content first, then cache, and neither is held
/// while markup is made or pages are rendered. A holder that throws releases its lock (std::mutex has
/// no poisoned state), so no command reports an unusable lock.
struct PreviewState {
    std::mutex content_mutex;
    std::optional<ExportBookContent> preview_content;
    std::mutex cache_mutex;
    std::unordered_map<std::uint64_t, std::vector<std::string>> page_cache;
};

/// Turns the markup of an extract into page SVGs, its errors told by the places; runs on a worker.
using PreviewRenderer =
    std::function<std::vector<std::string>(const std::string& markup, const std::vector<MarkupPlace>& places)>;

struct PreviewPages {
    std::vector<std::string> svgs;
    std::uint64_t request_id = 0;
    /// What prints as empty boxes in the extract, by chapter.
    std::vector<UncoveredCharacters> uncovered;
};
/// {"svgs", "totalPages", "requestId", "uncoveredCharacters"} in that order.
json::Json preview_pages_json(const PreviewPages& pages);

void set_preview_content(PreviewState& state, ExportBookContent content);
void clear_preview_content(PreviewState& state);

/// The book name, the first front matter chapter whole, and the first two other chapters cut to
/// their first three scenes.
ExportBookContent preview_extract(const ExportBookContent& content);

/// The pages of the held content's extract under `settings`, from the cache or from `render` on a
/// worker. Fails with "No preview content set", "Preview task failed: …" or the renderer's AppError.
PreviewPages generate_preview(PreviewState& state, const ExportSettings& settings, std::uint64_t request_id,
                              const PreviewRenderer& render);

/// The first eight pages of the compiled markup as standalone SVG documents.
std::vector<std::string> render_preview_pages(const std::string& markup, const std::vector<MarkupPlace>& places = {});

void register_preview_commands(ipc::Registry& registry);

}  // namespace pagora::exporting

/*
 * Keeps the book to preview and produces the pages of a short extract of it. generate_preview
 * copies the extract out of the shared state, makes its markup, and looks for pages under the
 * markup's hash before it starts the renderer. Replacing or clearing the content also empties the
 * page cache, and content must be set before a preview is asked for.
 */
#include "export/preview.h"

#include <algorithm>
#include <exception>
#include <future>
#include <utility>

#include "base/app_error.h"
#include "export/typst_engine.h"
#include "export/typst_markup.h"

namespace pagora::exporting {

void set_preview_content(PreviewState& state, ExportBookContent content) {
    std::lock_guard content_lock(state.content_mutex);
    state.preview_content = std::move(content);
    // Taken while the content lock is still held, so two calls cannot mix their content change and
    // cache clearing.
    std::lock_guard cache_lock(state.cache_mutex);
    state.page_cache.clear();
}

void clear_preview_content(PreviewState& state) {
    std::lock_guard content_lock(state.content_mutex);
    state.preview_content.reset();
    std::lock_guard cache_lock(state.cache_mutex);
    state.page_cache.clear();
}

ExportBookContent preview_extract(const ExportBookContent& content) {
    constexpr std::size_t body_chapters = 2;
    constexpr std::size_t scenes_per_chapter = 3;
    ExportBookContent extract;
    extract.book_name = content.book_name;
    // The first front matter chapter goes to the front wherever it stands, and the loop below
    // skips any others.
    auto front = std::find_if(content.chapters.begin(), content.chapters.end(),
                              [](const ExportChapter& chapter) { return chapter.chapter_type == "front_matter"; });
    if (front != content.chapters.end()) extract.chapters.push_back(*front);
    std::size_t taken = 0;
    for (const ExportChapter& chapter : content.chapters) {
        if (taken == body_chapters) break;
        if (chapter.chapter_type == "front_matter") continue;
        ExportChapter cut{chapter.name, chapter.chapter_type, {}};
        // A chapter with 5 scenes gives 3 and one with 2 gives both, so the end iterator stays
        // within the scenes.
        std::size_t count = std::min(chapter.scenes.size(), scenes_per_chapter);
        cut.scenes.assign(chapter.scenes.begin(), chapter.scenes.begin() + static_cast<std::ptrdiff_t>(count));
        extract.chapters.push_back(std::move(cut));
        ++taken;
    }
    return extract;
}

PreviewPages generate_preview(PreviewState& state, const ExportSettings& settings, std::uint64_t request_id,
                              const PreviewRenderer& render) {
    ExportBookContent extract;
    {
        std::lock_guard content_lock(state.content_mutex);
        if (!state.preview_content) throw AppError::invalid("No preview content set");
        // The extract is a copy, so content set or cleared during the rendering does not change
        // this preview.
        extract = preview_extract(*state.preview_content);
    }
    BookMarkup book = generate_book_markup(extract, settings);
    // Settings reach the key only through the markup: a change that leaves the markup as it was
    // finds the same pages.
    const std::uint64_t key = std::hash<std::string>{}(book.text);

    PreviewPages reply;
    reply.request_id = request_id;
    // Worked out before the cache lookup because the cache holds pages only, so a hit carries the
    // report too.
    reply.uncovered = uncovered_characters(book, font_folders_for(book.text));
    {
        std::lock_guard cache_lock(state.cache_mutex);
        auto hit = state.page_cache.find(key);
        if (hit != state.page_cache.end()) {
            reply.svgs = hit->second;
            return reply;
        }
    }

    // The typesetting blocks for a while, so it runs on a worker of its own and this task waits.
    try {
        std::future<std::vector<std::string>> worker =
            std::async(std::launch::async, [&render, &book] { return render(book.text, book.places); });
        // Waits for the worker, which uses book and render by reference, and rethrows here what it
        // threw.
        reply.svgs = worker.get();
    } catch (const AppError&) {
        // Passes the renderer's own error on unchanged, without the prefix that other exceptions
        // get.
        throw;
    } catch (const std::exception& failure) {
        throw AppError::invalid(std::string("Preview task failed: ") + failure.what());
    } catch (...) {
        throw AppError::invalid("Preview task failed: unknown failure");
    }

    {
        std::lock_guard cache_lock(state.cache_mutex);
        // A full cache is emptied whole, so the 22nd preview starts it afresh. Failed renderings
        // never get here and are not kept.
        if (state.page_cache.size() >= max_cached_previews) state.page_cache.clear();
        state.page_cache.insert_or_assign(key, reply.svgs);
    }
    return reply;
}

std::vector<std::string> render_preview_pages(const std::string& markup, const std::vector<MarkupPlace>& places) {
    // One run of the engine lays the document out and writes the first pages; the preview needs no PDF.
    return compile_typst_svg_pages(markup, max_preview_pages, places);
}

}  // namespace pagora::exporting

/*
 * Tests the path from book content to preview pages. Content is set on a PreviewState;
 * generate_preview then makes markup from it and the settings, answers from the state's page cache
 * or calls the renderer it was given, and returns the pages under the caller's request id. The
 * Preview tests pass renderers of their own and so need no typesetting engine, while the
 * PreviewEngine test calls the engine and skips itself when it is not built.
 */
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_error.h"
#include "export/pdf_export_fixture.h"
#include "export/preview.h"
#include "export/typst_engine.h"
#include "export/typst_markup.h"

namespace pagora::exporting {
namespace {

/// The export tests' page with even margins, and no title page or author.
ExportSettings plain_settings() {
    ExportSettings s = settings_for("EB Garamond");
    s.marginInside = s.marginOutside = 0.75;
    s.includeTitlePage = false;
    s.authorName.clear();
    return s;
}

// Each scene's text holds its chapter and scene number, so no two scenes of a book are alike.
ExportBookContent book_named(const std::string& name, int chapters = 3, int scenes = 4) {
    ExportBookContent book{name, {}};
    for (int c = 1; c <= chapters; ++c) {
        ExportChapter chapter{"Chapter " + std::to_string(c), "regular", {}};
        for (int s = 1; s <= scenes; ++s) {
            chapter.scenes.push_back({"Scene " + std::to_string(s),
                                      "<p>Chapter " + std::to_string(c) + " scene " + std::to_string(s) + "</p>", "none"});
        }
        book.chapters.push_back(chapter);
    }
    return book;
}

/// A renderer that answers one page naming its markup's hash and counts its calls.
struct CountingRenderer {
    std::atomic<int> calls{0};
    // The returned function keeps a pointer to this object, which must therefore outlive every
    // preview that uses it.
    PreviewRenderer function() {
        return [this](const std::string& markup, const std::vector<MarkupPlace>&) {
            ++calls;
            return std::vector<std::string>{"<svg>" + std::to_string(std::hash<std::string>{}(markup)) + "</svg>"};
        };
    }
};

TEST(Preview, TheCacheAnswersEqualMarkupAndEmptiesOnNewContent) {
    PreviewState state;
    CountingRenderer renderer;
    set_preview_content(state, book_named("First"));
    ExportSettings settings = plain_settings();

    PreviewPages first = generate_preview(state, settings, 1, renderer.function());
    PreviewPages second = generate_preview(state, settings, 2, renderer.function());
    // The second request has the same markup, so the cached pages answer it without a render. The
    // request id is the asking request's own, not the one the pages were first rendered for.
    EXPECT_EQ(renderer.calls, 1);
    EXPECT_EQ(second.svgs, first.svgs);
    EXPECT_EQ(second.request_id, 2u);

    // Without a title page the markup has no use for the title page's alignment (the author still goes
    // into the document's information).
    ExportSettings ignored = settings;
    ignored.titlePageAlignment = "right";
    // Guards the premise of the next check: only if both settings give the same markup does an
    // unchanged call count show that the cache goes by markup and not by settings.
    ASSERT_EQ(generate_typst_markup(preview_extract(book_named("First")), ignored),
              generate_typst_markup(preview_extract(book_named("First")), settings));
    generate_preview(state, ignored, 3, renderer.function());
    EXPECT_EQ(renderer.calls, 1);

    set_preview_content(state, book_named("First"));
    generate_preview(state, settings, 4, renderer.function());
    EXPECT_EQ(renderer.calls, 2) << "new content empties the cache even when it is equal";

    // Clearing drops the pages as well as the content, so the next request, whose pages had been
    // cached, throws instead of being answered from the cache.
    clear_preview_content(state);
    EXPECT_TRUE(state.page_cache.empty());
    try {
        generate_preview(state, settings, 5, renderer.function());
        FAIL() << "answered without content";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "Invalid project: No preview content set");
    }
}

TEST(Preview, TheCacheHoldsAtMostTwentyOneEntries) {
    PreviewState state;
    CountingRenderer renderer;
    set_preview_content(state, book_named("Sizes"));
    ExportSettings settings = plain_settings();
    for (int i = 0; i < 22; ++i) {
        // Sizes run from 9 to 14.25 in quarter steps, 22 different markups in all. The cache grows
        // to 21 entries at i = 20; at i = 21 it is full and is emptied whole before the new entry
        // goes in, which leaves 1.
        settings.fontSize = 9 + 0.25 * i;
        generate_preview(state, settings, static_cast<std::uint64_t>(i), renderer.function());
        EXPECT_EQ(state.page_cache.size(), i < 21 ? static_cast<std::size_t>(i + 1) : 1u) << i;
    }
    EXPECT_EQ(renderer.calls, 22);
}

TEST(Preview, FailuresOfTheRendererAndOfItsTask) {
    PreviewState state;
    set_preview_content(state, book_named("Faults"));
    // Turns the outcome into text, so that a preview which wrongly succeeds shows up as "answered"
    // in the comparison.
    auto message_of = [&](const PreviewRenderer& render) {
        try {
            generate_preview(state, plain_settings(), 1, render);
        } catch (const AppError& error) {
            return error.message();
        }
        return std::string("answered");
    };
    // An AppError from the renderer reaches the caller unchanged, while another exception, as in
    // the next check, is wrapped in an AppError with "Preview task failed: " before its text.
    EXPECT_EQ(message_of([](const std::string&, const std::vector<MarkupPlace>&) -> std::vector<std::string> {
                  throw AppError::invalid("Typst compilation failed: boom");
              }),
              "Invalid project: Typst compilation failed: boom");
    EXPECT_EQ(message_of([](const std::string&, const std::vector<MarkupPlace>&) -> std::vector<std::string> { throw std::runtime_error("worker died"); }),
              "Invalid project: Preview task failed: worker died");
    EXPECT_TRUE(state.page_cache.empty()) << "a failing preview changes nothing";
}

TEST(Preview, TwoRequestsAtOnceBothAnswer) {
    PreviewState state;
    set_preview_content(state, book_named("Together"));
    // Each render waits until both have started, so a lock held while rendering would keep one out.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool met = false;
    PreviewRenderer render = [&](const std::string& markup, const std::vector<MarkupPlace>&) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // Waiting releases the mutex, without which the other render could not get in to count
        // itself. The predicate also covers the render that arrives second and finds the count
        // already at 2.
        met = changed.wait_for(lock, std::chrono::seconds(60), [&] { return started == 2; });
        return std::vector<std::string>{markup.substr(0, 10)};
    };
    ExportSettings small = plain_settings();
    ExportSettings large = plain_settings();
    // Another font size means other markup. With equal markup one request could be answered from
    // the cache, and the count of started renders would never reach 2.
    large.fontSize = 14;
    PreviewPages first;
    PreviewPages second;
    std::thread one([&] { first = generate_preview(state, small, 1, render); });
    std::thread two([&] { second = generate_preview(state, large, 2, render); });
    one.join();
    two.join();
    EXPECT_TRUE(met);
    EXPECT_EQ(first.request_id, 1u);
    EXPECT_EQ(second.request_id, 2u);
    EXPECT_EQ(state.page_cache.size(), 2u);
}

TEST(Preview, TheExtractIsTheFrontMatterAndTwoChaptersOfThreeScenes) {
    ExportBookContent book = book_named("Long", 12, 10);
    ExportChapter front{"Front", "front_matter", {{"Dedication", "<p>For you</p>", "dedication"},
                                                  {"Epigraph", "<p>Words</p>", "epigraph"},
                                                  {"Thanks", "<p>Thanks</p>", "acknowledgements"},
                                                  {"More", "<p>More</p>", "none"}}};
    // Puts the front matter between Chapter 5 and Chapter 6; the extract must still bring it
    // first. All four of its scenes stay, as the limit of three holds for the ordinary chapters.
    book.chapters.insert(book.chapters.begin() + 5, front);  // found wherever it stands
    ExportBookContent extract = preview_extract(book);
    EXPECT_EQ(extract.book_name, "Long");
    ASSERT_EQ(extract.chapters.size(), 3u);
    EXPECT_EQ(extract.chapters[0].chapter_type, "front_matter");
    EXPECT_EQ(extract.chapters[0].scenes.size(), 4u);
    EXPECT_EQ(extract.chapters[1].name, "Chapter 1");
    EXPECT_EQ(extract.chapters[2].name, "Chapter 2");
    for (int c : {1, 2}) {
        // An ASSERT, because the next line indexes the third scene and must not run on a shorter
        // list.
        ASSERT_EQ(extract.chapters[c].scenes.size(), 3u);
        EXPECT_EQ(extract.chapters[c].scenes[2].name, "Scene 3");
    }

    ExportBookContent one = book_named("Short", 1, 5);
    ExportBookContent small = preview_extract(one);
    ASSERT_EQ(small.chapters.size(), 1u);
    EXPECT_EQ(small.chapters[0].scenes.size(), 3u);
}

TEST(Preview, ThePagesAnswerInTheirKeyOrder) {
    // The comparison is on the dumped text, so the order of the keys counts. The total of 2 is the
    // number of SVGs, and each uncovered character prints as its code point in hex followed by the
    // character in quotes.
    json::Json reply = preview_pages_json({{"<svg/>", "<svg/>"}, 7, {{"Two", {0xE000, 0x1F9FF}}}});
    EXPECT_EQ(reply.dump(), "{\"svgs\":[\"<svg/>\",\"<svg/>\"],\"totalPages\":2,\"requestId\":7,\"uncoveredCharacters\":"
                            "[{\"chapter\":\"Two\",\"characters\":\"U+E000 '\uE000', U+1F9FF '\U0001F9FF'\"}]}");
}

TEST(PreviewEngine, AtMostEightStandalonePagesOrTheEnginesErrors) {
    if (!typst_engine_available()) GTEST_SKIP() << "the typesetting engine is not built (scripts/setup.d/30-typst)";
    std::string markup = "#set page(width: 2in, height: 2in)\n";
    // Ten numbered pages, more than the eight that may come back.
    for (int page = 1; page <= 10; ++page) markup += "Page " + std::to_string(page) + "\n#pagebreak()\n";
    std::vector<std::string> pages = render_preview_pages(markup);
    ASSERT_EQ(pages.size(), 8u);
    for (const std::string& page : pages) {
        EXPECT_TRUE(page.starts_with("<svg")) << page.substr(0, 80);
        // Each page must declare these namespaces itself, since it has to work as an SVG document
        // on its own.
        for (const char* name : {"xmlns=\"http://www.w3.org/2000/svg\"", "xmlns:xlink=\"http://www.w3.org/1999/xlink\"",
                                 "xmlns:h5=\"http://www.w3.org/1999/xhtml\""}) {
            EXPECT_NE(page.find(name), std::string::npos) << name;
        }
    }
    EXPECT_EQ(render_preview_pages("One page").size(), 1u);
    try {
        // The bracket is never closed, so compilation fails. The check reads detail(), which lacks
        // the "Invalid project: " that message() puts in front.
        render_preview_pages("#par([unclosed");
        FAIL() << "rendered";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.detail().starts_with("Typst compilation failed: ")) << error.detail();
    }
}

}  // namespace
}  // namespace pagora::exporting

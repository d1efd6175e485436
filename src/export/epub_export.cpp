/*
 * Turns a book's content and export settings into the bytes of an EPUB file and offers that as the
 * "generate_epub" command. The writer is created first, then receives the metadata, an optional
 * cover, an optional title page and the item pages, and is finished last. Page XHTML is built on
 * several threads into one slot per item, while the writer itself is touched only by the calling
 * thread, which adds the pages in reading order. Writer failures come out as AppErrors whose text
 * names the step that failed. A cover path that fails the location or signature checks yields a
 * book without a cover.
 */
#include "export/epub_export.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <system_error>
#include <thread>

#include "base/app_error.h"
#include "export/epub_writer.h"
#include "export/typst_markup.h"
#include "files/app_paths.h"
#include "importer/html_markup.h"
#include "json/byte_array.h"
#include "workspace/book_covers.h"

using pagora::files::projects_base_dir;

namespace pagora::exporting {

namespace fs = std::filesystem;
using importer::escape_html;

namespace {

// --- the cover -------------------------------------------------------------------------------------

bool begins_like_an_image(const std::vector<std::uint8_t>& bytes) {
    // Compares through unsigned bytes because plain char may be signed, in which case 0xFF in the
    // literal would not equal the byte 255. The size test comes first, so a short or empty file
    // simply does not match.
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return bytes.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                               [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    // A WebP file is a RIFF container: "RIFF" at offset 0, four bytes of length that are not
    // looked at, then "WEBP" at offset 8, so at least 12 bytes are needed.
    return starts("\xFF\xD8\xFF") || starts("\x89PNG\r\n\x1A\n") || starts("GIF87a") || starts("GIF89a") ||
           (starts("RIFF") && starts("WEBP", 8));
}

/// The lower-cased text after the last dot of the file name, or "jpg" when there is none.
std::string cover_extension(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::size_t dot = name.rfind('.');
    // A leading dot or a trailing dot counts as no extension: ".png" and "cover." both give "jpg",
    // while "My.Cover.PNG" goes on to give "png".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "jpg";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        auto byte = static_cast<unsigned char>(c);
        // Only plain letters and digits make a file name the package can name as written.
        if (!std::isalnum(byte) || byte >= 0x80) return "jpg";
        c = static_cast<char>(std::tolower(byte));
    }
    return extension;
}

// Reads the whole file into memory; the size limit that epub_cover_file applies beforehand keeps
// this small. Both a failed open and a failed read are reported as "invalid" errors rather than as
// a missing cover.
std::vector<std::uint8_t> read_cover(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AppError::invalid("Failed to read cover image: " + std::string(std::strerror(errno)));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw AppError::invalid("Failed to read cover image: read error");
    return bytes;
}

// Holds only the opening of the paragraph; generate_epub appends the escaped break text and the
// closing tag.
const std::string& scene_break_line_prefix() {
    static const std::string prefix = "<p style=\"text-align:center;margin:1.5em 0\">";
    return prefix;
}

}  // namespace

// Maps the extension as cover_extension returns it, already in lower case. Everything unlisted,
// "jpg" and "jpeg" included, is declared as JPEG.
std::string epub_cover_media_type(std::string_view extension) {
    if (extension == "webp") return "image/webp";
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    return "image/jpeg";
}

std::optional<fs::path> epub_cover_file(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    // Links and dot segments are resolved before the folder checks, so these judge where the file
    // really lies and not how the path was spelled. A file that does not exist sets the error
    // here.
    fs::path file = fs::canonical(fs::path(path), error);
    if (error || !fs::is_regular_file(file, error)) return std::nullopt;
    fs::path projects;
    try {
        projects = fs::canonical(projects_base_dir(), error);
    } catch (const AppError&) {
        return std::nullopt;  // no data folder, so no projects folder
    }
    if (error) return std::nullopt;
    fs::path covers = file.parent_path();
    fs::path assets = covers.parent_path();
    // Climbs exactly three levels from the file, so "projects/X/assets/covers/a.png" passes, but a
    // file in a subfolder of "covers" does not. The projects folder was made canonical as well,
    // because the two paths are compared as written.
    fs::path working_dir = assets.parent_path();
    if (covers.filename() != "covers" || assets.filename() != "assets" || working_dir.parent_path() != projects) {
        return std::nullopt;
    }
    // A file of exactly max_cover_bytes is still accepted. The content is not examined here;
    // generate_epub checks the first bytes after reading the file.
    std::uintmax_t size = fs::file_size(file, error);
    if (error || size > workspace::max_cover_bytes) return std::nullopt;
    return file;
}

std::vector<std::uint8_t> generate_epub(const ExportBookContent& content, const ExportSettings& settings,
                                        const std::optional<std::string>& cover_image_path) {
    // The writer sits in an optional so that construction can have its own error handling while
    // the object lives on for the later steps.
    std::optional<EpubWriter> writer;
    try {
        writer.emplace();
    } catch (const ZipInitError& failure) {
        throw AppError::invalid(std::string("Zip init failed: ") + failure.what());
    } catch (const EpubWriterError& failure) {
        throw AppError::invalid(std::string("EPUB init failed: ") + failure.what());
    }
    try {
        writer->set_title(content.book_name);
        if (!settings.authorName.empty()) writer->add_author(settings.authorName);
    } catch (const EpubWriterError& failure) {
        throw AppError::invalid(std::string("EPUB metadata failed: ") + failure.what());
    }
    writer->set_generator("Pagora");
    writer->set_version("3.0");

    if (cover_image_path) {
        if (auto file = epub_cover_file(*cover_image_path)) {
            std::vector<std::uint8_t> bytes = read_cover(*file);
            // Only an image of the kinds a book may carry is embedded; anything else counts as no cover.
            if (begins_like_an_image(bytes)) {
                std::string extension = cover_extension(*cover_image_path);
                try {
                    writer->add_cover("cover." + extension, bytes, epub_cover_media_type(extension));
                } catch (const EpubWriterError& failure) {
                    throw AppError::invalid(std::string("EPUB cover failed: ") + failure.what());
                }
            }
        }
    }

    // Used for the title page and the item pages alike, so that a failure in adding either carries
    // the same prefix.
    auto add_page = [&](const std::string& name, const std::string& xhtml, const std::optional<std::string>& title,
                        std::optional<ReferenceType> reference) {
        try {
            writer->add_page(name, xhtml, title, reference);
        } catch (const EpubWriterError& failure) {
            throw AppError::invalid(std::string("EPUB content failed: ") + failure.what());
        }
    };
    if (settings.includeTitlePage) {
        // The title page is added before any item, which makes it the first page of the reading
        // order. Having no title, it stays out of the table of contents.
        add_page("title.xhtml", build_epub_title_page(content.book_name, settings), std::nullopt,
                 ReferenceType::title_page);
    }
    // Built once, since it is the same for every chapter. The user's text loses characters XML
    // forbids and is escaped, because it goes straight into the chapter body.
    const std::string scene_break =
        scene_break_line_prefix() + escape_html(without_xml_controls(settings.sceneBreakText)) + "</p>\n";
    std::vector<ExportItem> items = build_export_items(content.chapters);
    // The pages are independent of one another, so they are built on several threads; they are added
    // in reading order afterwards.
    struct BuiltPage {
        std::string title;
        std::string xhtml;
    };
    // Sized up front and never resized while the threads run, so each thread can write its own
    // slot without a lock.
    std::vector<BuiltPage> built(items.size());
    auto build_page = [&](std::size_t index) {
        const ExportItem& item = items[index];
        if (item.kind == ExportItem::Kind::chapter) {
            std::string body;
            const auto& scenes = item.chapter->scenes;
            for (std::size_t k = 0; k < scenes.size(); ++k) {
                std::string html = trim_white_space(scenes[k].html);
                // A scene holding nothing but white space adds neither text nor a scene break.
                if (html.empty()) continue;
                if (k != 0) body += scene_break;
                body += clean_scene_html_for_epub(html);
            }
            built[index] = {item.chapter->name, build_epub_chapter_page(item.chapter->name, body, settings)};
        } else {
            std::string title = matter_title(item.scene->scene_type).value_or("Untitled");
            std::string xhtml = build_epub_chapter_page(title, clean_scene_html_for_epub(item.scene->html), settings);
            built[index] = {std::move(title), std::move(xhtml)};
        }
    };
    // Each thread claims the next unclaimed index with an atomic increment, so no page is built
    // twice and a thread that got short pages simply takes more of them.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t index = next++; index < items.size(); index = next++) build_page(index);
    };
    // The calling thread works too, hence the minus one: 4 hardware threads give 3 helpers, 16 are
    // capped at 8 and give 7. hardware_concurrency may return 0 when unknown, which the maximum
    // turns into 1 and so no helpers.
    const std::size_t helpers = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8) - 1;
    std::vector<std::future<void>> running;
    for (std::size_t i = 0; i < std::min(helpers, items.size()); ++i) running.push_back(std::async(std::launch::async, work));
    work();
    // get() waits for the helper and rethrows what it threw, so no slot is read before all of them
    // are written. If an exception leaves earlier, the destructors of these futures still wait,
    // and as "running" is declared after the data the threads use, it is destroyed before that
    // data.
    for (std::future<void>& helper : running) helper.get();

    for (std::size_t index = 0; index < items.size(); ++index) {
        // Chapters and other items share one counter, so an opening item followed by two chapters
        // gives "fm_1", "ch_2" and "ch_3".
        const std::string number = std::to_string(index + 1);
        if (items[index].kind == ExportItem::Kind::chapter) {
            std::optional<ReferenceType> reference;
            if (index == 0) reference = ReferenceType::body_start;
            add_page("ch_" + number + ".xhtml", built[index].xhtml, built[index].title, reference);
        } else {
            add_page("fm_" + number + ".xhtml", built[index].xhtml, built[index].title, std::nullopt);
        }
        // The writer holds its own copy by now, so the slot's strings are released instead of
        // keeping the whole book in memory twice.
        built[index] = {};
    }
    try {
        return writer->finish();
    } catch (const EpubWriterError& failure) {
        throw AppError::invalid(std::string("EPUB generation failed: ") + failure.what());
    }
}

void register_epub_commands(ipc::Registry& registry) {
    registry.add(ipc::command("generate_epub", ipc::RunMode::within_call, {"content", "settings", "coverImagePath"},
                              [](const ExportBookContent& content, const ExportSettings& settings,
                                 const std::optional<std::string>& cover_image_path) {
                                  return json::byte_array(generate_epub(content, settings, cover_image_path));
                              }));
}

}  // namespace pagora::exporting

/*
 * Assembles an EPUB package as a zip archive held in memory and hands back its bytes. The
 * constructor writes the fixed leading entries; the caller then sets the metadata and adds a cover
 * and pages, and finish() derives the package document and both tables of contents from what was
 * recorded. The order in which pages are added is the reading order. finish() works once, after
 * which no entry can be added. Small pugixml documents supply the XML, and text from the book
 * passes through a filter for characters XML does not allow.
 */
#include "export/epub_writer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "base/date_time.h"
#include "database/project_layout.h"

using pagora::base::UtcTime;
using pagora::base::format_rfc3339_z;
using pagora::base::utc_now;
using pagora::db::new_uuid;

namespace pagora::exporting {

namespace {

// An EPUB begins with an entry of exactly this content, stored uncompressed, so that the file type
// can be recognised from the first bytes; no line feed may be added.
constexpr const char* epub_mimetype = "application/epub+zip";

// Uses up the error: the text belongs to the error object and has to be copied before
// zip_error_fini releases it.
std::string libzip_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Copies the text of the archive's last error. It must be called while the archive is still open,
// before zip_discard frees the error with it.
std::string archive_text(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// Starts a document with its declaration, which has to stay the first child, so callers append
// their doctype or root after it. The encoding named here must match the one xml_text saves with.
pugi::xml_document xml_document() {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    return doc;
}

std::string xml_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return std::move(out).str();
}

// Only characters XML forbids are removed here; pugixml escapes ampersands and angle brackets
// itself on saving, so text must not be escaped beforehand.
void set_text(pugi::xml_node node, const std::string& text) {
    node.text().set(without_xml_controls(text).c_str());
}

std::string container_document() {
    pugi::xml_document doc = xml_document();
    pugi::xml_node container = doc.append_child("container");
    container.append_attribute("version") = "1.0";
    container.append_attribute("xmlns") = "urn:oasis:names:tc:opendocument:xmlns:container";
    pugi::xml_node rootfile = container.append_child("rootfiles").append_child("rootfile");
    // This path leads a reader to the package document, so it must equal the entry name used in
    // finish().
    rootfile.append_attribute("full-path") = "OEBPS/content.opf";
    rootfile.append_attribute("media-type") = "application/oebps-package+xml";
    return xml_text(doc);
}

// Asks reading apps that look for this file to honour the fonts named in the pages' own styles.
std::string display_options_document() {
    pugi::xml_document doc = xml_document();
    pugi::xml_node platform = doc.append_child("display_options").append_child("platform");
    platform.append_attribute("name") = "*";
    pugi::xml_node option = platform.append_child("option");
    option.append_attribute("name") = "specified-fonts";
    option.text().set("true");
    return xml_text(doc);
}

// Cut to whole seconds, because the package's modification date takes no fraction of a second.
std::string modified_now() {
    auto seconds = std::chrono::floor<std::chrono::seconds>(utc_now());
    return format_rfc3339_z(UtcTime(seconds));
}

// Every reference type but the title page counts as body matter, here and in landmark_label; a new
// type needs a case in both.
const char* landmark_type(ReferenceType type) {
    return type == ReferenceType::title_page ? "titlepage" : "bodymatter";
}

const char* landmark_label(ReferenceType type) {
    return type == ReferenceType::title_page ? "Title Page" : "Start of Content";
}

}  // namespace

// Decodes the text as UTF-8 and keeps each well-formed character that XML 1.0 allows, copying its
// bytes unchanged. Broken bytes, most control characters, surrogates, U+FFFE and U+FFFF disappear
// without a replacement. Filtering a second time changes nothing, so callers need not know whether
// it was done already.
std::string without_xml_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        // The high bits of the first byte give the sequence length; a continuation byte or an
        // invalid lead gives 0.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A stray byte or a sequence cut off by the end of the text costs only this one byte, so
        // decoding picks up again at the next character.
        if (length == 0 || index + length > text.size()) {
            ++index;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte. For C3 A9 the length is 2 and
        // the mask 0x1F, which gives 3; six bits of A9 are then added, making 0xE9.
        char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        bool whole = true;
        for (std::size_t next = 1; next < length; ++next) {
            auto byte = static_cast<unsigned char>(text[index + next]);
            if ((byte & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
        }
        // Only the lead byte is skipped, since the byte that broke the sequence may begin a valid
        // character.
        if (!whole) {
            ++index;
            continue;
        }
        // The smallest code that needs each length, indexed by length. An overlong form is
        // rejected: C1 81 decodes to 0x41, which is below 0x80 and should have taken one byte.
        static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        bool allowed = code >= shortest[length] &&
                       (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                        (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
        if (allowed) out.append(text.substr(index, length));
        index += length;
    }
    return out;
}

EpubWriter::EpubWriter() : identifier_("urn:uuid:" + new_uuid()) {
    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty buffer that libzip enlarges when the archive is written.
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer_) throw ZipInitError(libzip_text(&error));
    // The buffer outlives the archive: its bytes are read after the archive is closed.
    zip_source_keep(buffer_);
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
    if (!archive_) {
        // A failed open does not take over the source, so both references, the one from creation
        // and the one just added, are released here.
        zip_source_free(buffer_);
        zip_source_free(buffer_);
        buffer_ = nullptr;
        throw ZipInitError(libzip_text(&error));
    }
    zip_error_fini(&error);
    // The destructor does not run for a constructor that throws.
    try {
        try {
            // Must stay the first entry added and must stay uncompressed. A failure is rethrown as
            // ZipInitError, which generate_epub reports differently from a failure in the entries
            // that follow.
            add_entry("mimetype", epub_mimetype, std::strlen(epub_mimetype), false);
        } catch (const EpubWriterError& failure) {
            throw ZipInitError(failure.what());
        }
        std::string container = container_document();
        add_entry("META-INF/container.xml", container.data(), container.size(), true);
        std::string options = display_options_document();
        add_entry("META-INF/com.apple.ibooks.display-options.xml", options.data(), options.size(), true);
    } catch (...) {
        // Discarding the archive releases its reference to the buffer; the second call releases
        // the one kept by this object.
        zip_discard(archive_);
        zip_source_free(buffer_);
        throw;
    }
}

// The archive is still set only when finish() was not reached or failed before closing; its
// entries are then thrown away unwritten. The buffer goes last, as the archive may refer to it.
EpubWriter::~EpubWriter() {
    if (archive_) zip_discard(archive_);
    if (buffer_) zip_source_free(buffer_);
}

// Adds one file under its full path in the archive. libzip reads the data only when the archive is
// closed, so a private copy is made and the caller's memory may go away at once. A name that is
// already taken makes the call fail, since no overwriting is requested.
void EpubWriter::add_entry(const std::string& name, const void* data, std::size_t size, bool compress) {
    if (finished_) throw EpubWriterError("the package is already finished");
    // malloc is required because the final argument of zip_source_buffer tells libzip to release
    // the copy with free. One byte is requested for empty data, since malloc(0) may return null
    // and would look like a lack of memory.
    void* copy = std::malloc(size == 0 ? 1 : size);
    if (!copy) throw EpubWriterError("out of memory");
    if (size) std::memcpy(copy, data, size);
    zip_source_t* source = zip_source_buffer(archive_, copy, size, 1);
    if (!source) {
        std::free(copy);
        throw EpubWriterError(archive_text(archive_));
    }
    zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive owns the source only once the file has been added; until then it has to be freed
    // here, which frees the copy too.
    if (index < 0) {
        zip_source_free(source);
        throw EpubWriterError(name + ": " + archive_text(archive_));
    }
    // Level 3 makes text about a sixth larger than the default level does, in a quarter of its time.
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 3 : 0) < 0) {
        throw EpubWriterError(name + ": " + archive_text(archive_));
    }
}

void EpubWriter::set_title(const std::string& title) { title_ = title; }

void EpubWriter::add_author(const std::string& author) { authors_.push_back(author); }

void EpubWriter::add_cover(const std::string& name, const std::vector<std::uint8_t>& bytes,
                           const std::string& media_type) {
    if (cover_) throw EpubWriterError("the package already has a cover image");
    // The entry is added before the cover is recorded, so a failure leaves no cover that the
    // manifest would name without a file behind it.
    add_entry("OEBPS/" + name, bytes.data(), bytes.size(), true);
    cover_ = Cover{name, media_type};
}

void EpubWriter::add_page(const std::string& file_name, const std::string& xhtml,
                          const std::optional<std::string>& title, std::optional<ReferenceType> reference) {
    // The name without its extension, "ch_2" for "ch_2.xhtml", identifies the page in the manifest
    // and is what the spine refers to.
    std::string id = file_name.substr(0, file_name.rfind('.'));
    for (const Page& page : pages_) {
        if (page.file_name == file_name) throw EpubWriterError("a page named " + file_name + " already exists");
    }
    // Whatever a page was built from (a setting, a scene, a title), it holds only characters XML allows.
    const std::string page = without_xml_controls(xhtml);
    add_entry("OEBPS/" + file_name, page.data(), page.size(), true);
    // Recorded only after the entry was added, so the manifest, spine and contents list just the
    // pages the archive holds.
    pages_.push_back({id, file_name, title, reference});
}

// Describes the package: metadata, the manifest of its files and the spine, which is the reading
// order. Paths are relative to the OEBPS folder in which this document lies, so they leave out
// that prefix. It reads the recorded state and is therefore built after the last page is added.
std::string EpubWriter::package_document() const {
    pugi::xml_document doc = xml_document();
    pugi::xml_node package = doc.append_child("package");
    package.append_attribute("xmlns") = "http://www.idpf.org/2007/opf";
    package.append_attribute("version") = version_.c_str();
    package.append_attribute("unique-identifier") = "BookId";
    pugi::xml_node metadata = package.append_child("metadata");
    metadata.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
    pugi::xml_node identifier = metadata.append_child("dc:identifier");
    // This id is the one that the package's unique-identifier attribute names; the two must stay
    // equal.
    identifier.append_attribute("id") = "BookId";
    set_text(identifier, identifier_);
    set_text(metadata.append_child("dc:title"), title_);
    for (const std::string& author : authors_) set_text(metadata.append_child("dc:creator"), author);
    set_text(metadata.append_child("dc:language"), "en");
    pugi::xml_node modified = metadata.append_child("meta");
    modified.append_attribute("property") = "dcterms:modified";
    set_text(modified, modified_now());
    if (!generator_.empty()) {
        pugi::xml_node generator = metadata.append_child("meta");
        generator.append_attribute("name") = "generator";
        generator.append_attribute("content") = without_xml_controls(generator_).c_str();
    }
    // The cover is marked twice: this entry names the manifest id "cover-image" for older readers,
    // while the manifest item carries the EPUB 3 property of the same name.
    if (cover_) {
        pugi::xml_node cover = metadata.append_child("meta");
        cover.append_attribute("name") = "cover";
        cover.append_attribute("content") = "cover-image";
    }

    pugi::xml_node manifest = package.append_child("manifest");
    // pugixml copies attribute values, so passing pointers into short-lived strings is fine here.
    // A null properties argument leaves the attribute out.
    auto item = [&](const char* id, const std::string& href, const char* media_type, const char* properties) {
        pugi::xml_node node = manifest.append_child("item");
        node.append_attribute("id") = id;
        node.append_attribute("href") = href.c_str();
        node.append_attribute("media-type") = media_type;
        if (properties) node.append_attribute("properties") = properties;
    };
    // These three files are added by finish() under the same names; a change on either side must
    // be made on both.
    item("ncx", "toc.ncx", "application/x-dtbncx+xml", nullptr);
    item("nav", "nav.xhtml", "application/xhtml+xml", "nav");
    item("stylesheet", "stylesheet.css", "text/css", nullptr);
    if (cover_) item("cover-image", cover_->name, cover_->media_type.c_str(), "cover-image");
    for (const Page& page : pages_) item(page.id.c_str(), page.file_name, "application/xhtml+xml", nullptr);

    pugi::xml_node spine = package.append_child("spine");
    spine.append_attribute("toc") = "ncx";
    for (const Page& page : pages_) spine.append_child("itemref").append_attribute("idref") = page.id.c_str();
    // A package needs a reading order: without pages, the navigation document is it.
    if (pages_.empty()) spine.append_child("itemref").append_attribute("idref") = "nav";
    return xml_text(doc);
}

// Gives file name and label for both tables of contents, which keeps them in agreement. Pages
// without a title, such as the title page, are left out.
std::vector<std::pair<std::string, std::string>> EpubWriter::contents_entries() const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Page& page : pages_) {
        if (page.title) entries.emplace_back(page.file_name, *page.title);
    }
    // Both tables of contents need an entry: without titled pages they name the first page of the
    // reading order under the book's title.
    if (entries.empty()) {
        std::string label = title_.empty() ? "Table Of Contents" : title_;
        entries.emplace_back(pages_.empty() ? "nav.xhtml" : pages_.front().file_name, label);
    }
    return entries;
}

// Writes the older NCX table of contents, which EPUB 2 readers use. All entries lie on one level,
// in the order of contents_entries, and playOrder counts them from 1.
std::string EpubWriter::ncx_document() const {
    pugi::xml_document doc = xml_document();
    pugi::xml_node ncx = doc.append_child("ncx");
    ncx.append_attribute("xmlns") = "http://www.daisy.org/z3986/2005/ncx/";
    ncx.append_attribute("version") = "2005-1";
    pugi::xml_node head = ncx.append_child("head");
    auto meta = [&](const char* name, const std::string& content) {
        pugi::xml_node node = head.append_child("meta");
        node.append_attribute("name") = name;
        node.append_attribute("content") = content.c_str();
    };
    // Has to be the same identifier as in the package document, since it ties this table to the
    // book; both take it from identifier_.
    meta("dtb:uid", identifier_);
    // The depth is 1 because no entry is nested in another; the page counts are 0 because no page
    // list is written.
    meta("dtb:depth", "1");
    meta("dtb:totalPageCount", "0");
    meta("dtb:maxPageNumber", "0");
    set_text(ncx.append_child("docTitle").append_child("text"), title_);
    for (const std::string& author : authors_) set_text(ncx.append_child("docAuthor").append_child("text"), author);
    pugi::xml_node map = ncx.append_child("navMap");
    int order = 0;
    for (const auto& [file_name, label] : contents_entries()) {
        ++order;
        pugi::xml_node point = map.append_child("navPoint");
        point.append_attribute("id") = ("navPoint-" + std::to_string(order)).c_str();
        point.append_attribute("playOrder") = order;
        set_text(point.append_child("navLabel").append_child("text"), label);
        point.append_child("content").append_attribute("src") = file_name.c_str();
    }
    return xml_text(doc);
}

// Writes the EPUB 3 navigation document: the visible contents list and, when some page has a
// reference type, a hidden list of landmarks.
std::string EpubWriter::navigation_document() const {
    pugi::xml_document doc = xml_document();
    doc.append_child(pugi::node_doctype).set_value("html");
    pugi::xml_node html = doc.append_child("html");
    html.append_attribute("xmlns") = "http://www.w3.org/1999/xhtml";
    html.append_attribute("xmlns:epub") = "http://www.idpf.org/2007/ops";
    html.append_attribute("xml:lang") = "en";
    html.append_attribute("lang") = "en";
    set_text(html.append_child("head").append_child("title"), "Table Of Contents");
    pugi::xml_node body = html.append_child("body");
    pugi::xml_node toc = body.append_child("nav");
    toc.append_attribute("epub:type") = "toc";
    toc.append_attribute("id") = "toc";
    set_text(toc.append_child("h1"), "Table Of Contents");
    pugi::xml_node toc_list = toc.append_child("ol");
    for (const auto& [file_name, label] : contents_entries()) {
        pugi::xml_node link = toc_list.append_child("li").append_child("a");
        link.append_attribute("href") = file_name.c_str();
        set_text(link, label);
    }
    // The landmarks section is written only if it will have an entry, because a navigation list
    // may not be empty.
    bool has_landmarks = false;
    for (const Page& page : pages_) has_landmarks = has_landmarks || page.reference.has_value();
    if (has_landmarks) {
        pugi::xml_node landmarks = body.append_child("nav");
        landmarks.append_attribute("epub:type") = "landmarks";
        landmarks.append_attribute("hidden") = "hidden";
        set_text(landmarks.append_child("h2"), "Landmarks");
        pugi::xml_node list = landmarks.append_child("ol");
        for (const Page& page : pages_) {
            if (!page.reference) continue;
            pugi::xml_node link = list.append_child("li").append_child("a");
            link.append_attribute("epub:type") = landmark_type(*page.reference);
            link.append_attribute("href") = page.file_name.c_str();
            set_text(link, landmark_label(*page.reference));
        }
    }
    return xml_text(doc);
}

// Adds the remaining entries, closes the archive into the buffer and reads the bytes back. The
// generated documents come last because they list the cover and every page.
std::vector<std::uint8_t> EpubWriter::finish() {
    if (finished_) throw EpubWriterError("the package is already finished");
    // The manifest lists this file, so it must exist even though it is empty; the pages carry
    // their styles themselves.
    add_entry("OEBPS/stylesheet.css", "", 0, true);
    std::string package = package_document();
    add_entry("OEBPS/content.opf", package.data(), package.size(), true);
    std::string ncx = ncx_document();
    add_entry("OEBPS/toc.ncx", ncx.data(), ncx.size(), true);
    std::string navigation = navigation_document();
    add_entry("OEBPS/nav.xhtml", navigation.data(), navigation.size(), true);
    // Set before closing, so that even after a failed close a later call is refused in add_entry
    // and does not reach the null archive.
    finished_ = true;

    // On success zip_close writes everything to the buffer and frees the archive. On failure the
    // archive stays open, so its error text is copied first and it is then discarded.
    if (zip_close(archive_) < 0) {
        std::string text = archive_text(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        throw EpubWriterError(text);
    }
    // Already freed by the close; clearing the pointer keeps the destructor from discarding it
    // again.
    archive_ = nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The reference kept in the constructor is what leaves the buffer alive here. Its size is
    // asked for first so that the result can be allocated in one piece.
    if (zip_source_stat(buffer_, &stat) < 0 || zip_source_open(buffer_) < 0) {
        throw EpubWriterError(zip_error_strerror(zip_source_error(buffer_)));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
    zip_int64_t read = zip_source_read(buffer_, bytes.data(), bytes.size());
    zip_source_close(buffer_);
    // A short read counts as a failure as much as an error does, so a truncated book is never
    // returned.
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size()) {
        throw EpubWriterError("the archive could not be read back");
    }
    return bytes;
}

}  // namespace pagora::exporting

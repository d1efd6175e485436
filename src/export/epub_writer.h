/// An EPUB 3 package built in memory: the zip archive over libzip, the package document, the NCX and
/// the navigation document written with pugixml.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "files/zip_library.h"

namespace pagora::exporting {

/// A refusal of the writer, with a one-line text.
class EpubWriterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The zip archive could not be started (a writer error of its own, told apart by the caller).
class ZipInitError : public EpubWriterError {
public:
    using EpubWriterError::EpubWriterError;
};

/// A page's role among the navigation document's landmarks.
enum class ReferenceType { title_page, body_start };

class EpubWriter {
public:
    /// Starts the archive and writes "mimetype" (stored), "META-INF/container.xml" and the
    /// display-options file. Throws ZipInitError, or EpubWriterError for the two META-INF files.
    EpubWriter();
    ~EpubWriter();
    EpubWriter(const EpubWriter&) = delete;
    EpubWriter& operator=(const EpubWriter&) = delete;

    void set_title(const std::string& title);
    void add_author(const std::string& author);
    void set_generator(const std::string& generator) { generator_ = generator; }
    void set_version(const std::string& version) { version_ = version; }
    /// Adds "OEBPS/{name}" as the cover image.
    void add_cover(const std::string& name, const std::vector<std::uint8_t>& bytes, const std::string& media_type);
    /// Adds "OEBPS/{file_name}" to the reading order; a titled page gets a table-of-contents entry.
    void add_page(const std::string& file_name, const std::string& xhtml, const std::optional<std::string>& title,
                  std::optional<ReferenceType> reference);
    /// Writes the style sheet, the package document, the NCX and the navigation document, and answers
    /// the archive's bytes. The writer is spent afterwards.
    std::vector<std::uint8_t> finish();

private:
    struct Page {
        std::string id;
        std::string file_name;
        std::optional<std::string> title;
        std::optional<ReferenceType> reference;
    };
    struct Cover {
        std::string name;
        std::string media_type;
    };

    void add_entry(const std::string& name, const void* data, std::size_t size, bool compress);
    /// The (file name, label) entries of both tables of contents.
    std::vector<std::pair<std::string, std::string>> contents_entries() const;
    std::string package_document() const;
    std::string ncx_document() const;
    std::string navigation_document() const;

    zip_source_t* buffer_ = nullptr;
    zip_t* archive_ = nullptr;
    std::string identifier_;
    std::string title_;
    std::vector<std::string> authors_;
    std::string generator_;
    std::string version_ = "3.0";
    std::optional<Cover> cover_;
    std::vector<Page> pages_;
    bool finished_ = false;
};

}  // namespace pagora::exporting

namespace pagora::exporting {

/// The text with only the characters XML 1.0 allows (its Char production: tab, line feed, carriage
/// return, U+0020-U+D7FF, U+E000-U+FFFD, U+10000-U+10FFFF); every other character, and every byte
/// that is not part of a UTF-8 character, is dropped.
std::string without_xml_controls(std::string_view text);

}  // namespace pagora::exporting

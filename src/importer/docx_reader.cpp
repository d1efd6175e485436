#include <cstdint>
#include <optional>

#include <pugixml.hpp>
#include <zip.h>

#include "base/app_error.h"
#include "files/file_ops.h"
#include "importer/document_readers.h"
#include "text/utf8_text.h"

namespace pagora::importer {

using readers::append_utf8;
using readers::tidy_paragraphs;
using readers::trim;

namespace {

constexpr std::size_t max_document_xml_bytes = 256u * 1024 * 1024;

/// The name after the first ":".
std::string_view local_name(const char* name) {
    std::string_view text = name;
    std::size_t colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

/// XML text with its predefined entities and character references decoded; none when one cannot be.
std::optional<std::string> unescape_xml(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        if (text[index] != '&') {
            out += text[index++];
            continue;
        }
        std::size_t semicolon = text.find(';', index);
        if (semicolon == std::string_view::npos) return std::nullopt;
        std::string_view entity = text.substr(index + 1, semicolon - index - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            bool hex = entity[1] == 'x';
            std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return std::nullopt;
            std::uint32_t code = 0;
            for (char c : digits) {
                int value = c >= '0' && c <= '9'                 ? c - '0'
                            : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                                 : -1;
                if (value < 0) return std::nullopt;
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
            append_utf8(out, code);
        } else {
            return std::nullopt;
        }
        index = semicolon + 1;
    }
    return out;
}

/// The heading level that a paragraph style's "val" attribute names: title 1, heading1 to heading3.
int style_level(const pugi::xml_node& style) {
    for (const pugi::xml_attribute& attribute : style.attributes()) {
        if (local_name(attribute.name()) != "val") continue;
        std::optional<std::string> value = unescape_xml(attribute.value());
        if (!value) return 0;
        std::string lower = to_lower_unicode(*value);
        if (lower == "title") return 1;
        if (!lower.starts_with("heading")) return 0;
        std::string_view rest = trim(std::string_view(lower).substr(7));
        return rest == "1" ? 1 : rest == "2" ? 2 : rest == "3" ? 3 : 0;
    }
    return 0;
}

/// Walks document.xml in document order. Paragraphs nest (a text box inside a paragraph): the outer
/// paragraph's text so far is written before the inner one and the rest after it, so each text
/// comes out once.
class DocxWalker {
public:
    std::string run(const pugi::xml_node& root) {
        // Iterative, so a deeply nested document cannot exhaust the stack.
        std::vector<std::pair<pugi::xml_node, bool>> stack;  // node, children visited
        for (pugi::xml_node child = root.last_child(); child; child = child.previous_sibling()) {
            stack.emplace_back(child, false);
        }
        while (!stack.empty()) {
            auto [node, visited] = stack.back();
            stack.pop_back();
            if (node.type() == pugi::node_pcdata) {
                text(node.value());
                continue;
            }
            if (node.type() != pugi::node_element) continue;
            std::string_view name = local_name(node.name());
            // The fallback of an alternate content repeats its choice (a text box as drawing and as VML).
            if (name == "Fallback") continue;
            if (visited) {
                end(name);
            } else if (!node.first_child()) {
                empty(name, node);
            } else {
                start(name, node);
                stack.emplace_back(node, true);
                for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
                    stack.emplace_back(child, false);
                }
            }
        }
        return tidy_paragraphs(document_);
    }

private:
    struct Paragraph {
        std::string text;
        int level = 0;
    };

    void start(std::string_view name, const pugi::xml_node& node) {
        if (name == "p") {
            if (!paragraphs_.empty()) write(paragraphs_.back());
            paragraphs_.push_back({});
        } else if (name == "t") {
            if (deletion_depth_ == 0) in_text_ = true;
        } else if (name == "del" || name == "moveFrom") {
            ++deletion_depth_;
        } else if (name == "pStyle") {
            if (deletion_depth_ == 0) set_level(node);
        }
    }

    void empty(std::string_view name, const pugi::xml_node& node) {
        if (deletion_depth_ != 0 || paragraphs_.empty()) return;
        if (name == "br") paragraphs_.back().text += '\n';
        else if (name == "tab") paragraphs_.back().text += '\t';
        else if (name == "pStyle") set_level(node);
    }

    void end(std::string_view name) {
        if (name == "t") {
            in_text_ = false;
        } else if (name == "del" || name == "moveFrom") {
            if (deletion_depth_ > 0) --deletion_depth_;
        } else if (name == "p" && !paragraphs_.empty()) {
            write(paragraphs_.back());
            paragraphs_.pop_back();
        }
    }

    void text(const char* raw) {
        if (!in_text_ || paragraphs_.empty()) return;
        if (std::optional<std::string> decoded = unescape_xml(raw)) paragraphs_.back().text += *decoded;
    }

    void set_level(const pugi::xml_node& node) {
        if (!paragraphs_.empty()) paragraphs_.back().level = style_level(node);
    }

    /// Writes the paragraph's text gathered so far and empties it.
    void write(Paragraph& paragraph) {
        std::string_view trimmed = trim(paragraph.text);
        if (!trimmed.empty()) {
            document_.append(static_cast<std::size_t>(paragraph.level), '#');
            if (paragraph.level > 0) document_ += ' ';
            document_ += trimmed;
        }
        document_ += "\n\n";
        paragraph.text.clear();
    }

    std::string document_;
    std::vector<Paragraph> paragraphs_;
    bool in_text_ = false;
    int deletion_depth_ = 0;
};

struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip_discard(archive);
    }
};

struct ZipEntry {
    zip_file_t* file = nullptr;
    ~ZipEntry() {
        if (file) zip_fclose(file);
    }
};

}  // namespace

DocumentText readers::read_docx(const std::string& path) {
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (const AppError& error) {
        return {{}, "Failed to open DOCX file: " + error.detail()};
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    ZipArchive zip;
    if (source) {
        zip.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip.archive) zip_source_free(source);
    }
    if (!zip.archive) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return {{}, "Failed to read DOCX archive: " + message};
    }
    zip_error_fini(&error);
    ZipEntry entry;
    entry.file = zip_fopen(zip.archive, "word/document.xml", 0);
    if (!entry.file) return {{}, "Invalid DOCX file (missing word/document.xml)"};
    std::string xml;
    char buffer[65536];
    for (;;) {
        zip_int64_t got = zip_fread(entry.file, buffer, sizeof buffer);
        if (got < 0) return {{}, std::string("Failed to read document.xml: ") + zip_file_strerror(entry.file)};
        if (got == 0) break;
        if (xml.size() + static_cast<std::size_t>(got) > max_document_xml_bytes) {
            return {{}, "Failed to read document.xml: the part is larger than 256 MB"};
        }
        xml.append(buffer, static_cast<std::size_t>(got));
    }
    if (!is_valid_utf8(xml)) return {{}, "Failed to read document.xml: stream did not contain valid UTF-8"};
    return docx_document_text(xml);
}


DocumentText docx_document_text(std::string_view xml) {
    pugi::xml_document document;
    unsigned options = (pugi::parse_default & ~pugi::parse_escapes & ~pugi::parse_eol) | pugi::parse_ws_pcdata;
    pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!result) {
        return {{}, "Failed to parse DOCX content: " + std::string(result.description()) + " at position " +
                        std::to_string(result.offset)};
    }
    return {DocxWalker().run(document), {}};
}

}  // namespace pagora::importer

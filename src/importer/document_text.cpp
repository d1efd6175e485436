#include "importer/document_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include <pugixml.hpp>
#include <zip.h>

#include "base/app_error.h"
#include "files/file_ops.h"
#include "importer/pdf_document.h"
#include "text/unicode_regex.h"
#include "text/utf8_text.h"

namespace pagora::importer {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_document_xml_bytes = 256u * 1024 * 1024;

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

/// The text without trailing White_Space.
std::string_view trim_end(std::string_view text) {
    std::string_view trimmed = trim(text);
    if (trimmed.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

/// Trims, then replaces every run of three or more line feeds by one blank line.
std::string tidy_paragraphs(std::string_view text) {
    std::string_view trimmed = trim(text);
    std::string out;
    out.reserve(trimmed.size());
    std::size_t run = 0;
    for (char c : trimmed) {
        if (c == '\n') {
            if (++run <= 2) out += c;
        } else {
            run = 0;
            out += c;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// Code points of valid UTF-8 text.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        auto byte = static_cast<unsigned char>(text[index]);
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t next = 1; next < length && index + next < text.size(); ++next) {
            code = (code << 6) | (static_cast<unsigned char>(text[index + next]) & 0x3F);
        }
        out += code;
        index += length;
    }
    return out;
}

/// The lower-cased extension of the file name, empty when there is none or it is not valid UTF-8.
std::string extension_of(const std::string& path) {
    fs::path name = fs::path(path).filename();
    std::string text = name.string();
    if (text.empty() || text == "." || text == "..") return {};
    std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = text.substr(dot + 1);
    if (!is_valid_utf8(extension)) return {};
    return to_lower_unicode(extension);
}

// --- plain text ---------------------------------------------------------------------

DocumentText read_plain_text(const std::string& path) {
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (const AppError& error) {
        return {{}, "Failed to read file: " + error.detail()};
    }
    if (!is_valid_utf8(bytes)) return {{}, "Failed to read file: stream did not contain valid UTF-8"};
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // so a first-line heading is found
    return {gutenberg_body(text), {}};
}

// --- DOCX ---------------------------------------------------------------------------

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

DocumentText read_docx(const std::string& path) {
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

// --- PDF ----------------------------------------------------------------------------

/// The value of an unsigned decimal number (a leading "+" allowed) from 1 to `page_count`.
bool is_page_number(std::string_view text, std::size_t page_count) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value >= 1 && value <= page_count;
}

DocumentText read_pdf(const std::string& path) {
    PdfDocument::Opened opened;
    std::string unloaded;
    PdfDocument document(path, opened, unloaded);
    if (opened == PdfDocument::Opened::no_module) return {{}, "Failed to open PDF: " + unloaded};
    if (opened == PdfDocument::Opened::unreadable) {
        std::error_code error;
        if (!fs::exists(path, error)) return {{}, "Failed to open PDF: No such file or directory (os error 2)"};
        return {{}, "Failed to open PDF: the file is not a readable PDF document"};
    }
    if (opened == PdfDocument::Opened::locked) return {{}, "Failed to open PDF: the document is encrypted"};
    int pages = document.pages();
    if (pages < 0) return {{}, "Failed to get page count: the page count is negative"};
    if (pages == 0) return {{}, "PDF has no pages"};
    const auto page_count = static_cast<std::size_t>(pages);
    std::vector<std::string> page_texts;
    std::unordered_map<std::string, int> font_weights;
    for (int index = 0; index < pages; ++index) {
        std::optional<std::vector<PdfBox>> boxes = document.page_boxes(index);
        if (!boxes) continue;  // neither spans nor plain text
        std::vector<PdfSpan> spans;
        spans.reserve(boxes->size());
        for (const PdfBox& box : *boxes) {
            PdfSpan span;
            span.text = lossy_utf8(box.text);
            span.font_name = lossy_utf8(box.font_name);
            span.font_size = box.font_size;
            auto known = font_weights.find(span.font_name);
            if (known == font_weights.end()) {
                known = font_weights.emplace(span.font_name, font_weight_from_name(span.font_name)).first;
            }
            span.font_weight = known->second;
            span.x = box.x;
            span.y = box.y;
            span.width = box.width;
            spans.push_back(std::move(span));
        }
        std::string text(trim(pdf_page_text(spans, page_count)));
        if (!text.empty()) page_texts.push_back(std::move(text));
    }
    if (page_texts.empty()) return {{}, "No text could be extracted from PDF"};
    std::string joined;
    for (const std::string& text : page_texts) {
        if (!joined.empty()) joined += "\n\n";
        joined += text;
    }
    if (page_count > 1) joined = clean_page_numbers(joined, page_count);
    return {tidy_paragraphs(joined), {}};
}

}  // namespace

// --- RTF ----------------------------------------------------------------------------

namespace {

/// Windows-1252 for 0x80 to 0x9F; the five unassigned positions stay C1 controls.
constexpr char32_t windows_1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

constexpr std::string_view rtf_skipped_destinations[] = {
    "info",      "pict",      "field",       "object",     "header",      "footer",
    "fonttbl",   "headerl",   "headerr",     "footerl",    "footerr",     "fldinst",
    "rsidtbl",   "mmathPr",   "colortbl",    "footnote",   "listtext",    "pgdsctbl",
    "listtable", "generator", "datastore",   "themedata",  "datafield",   "stylesheet",
    "latentstyles", "listoverridetable", "colorschememapping"};

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

class RtfReader {
public:
    explicit RtfReader(std::u32string source) : source_(std::move(source)) {}

    std::string run() {
        while (position_ < source_.size()) {
            char32_t c = source_[position_];
            if (c == '\n' || c == '\r') {
                ++position_;
            } else if (c == '{') {
                open_group();
            } else if (c == '}') {
                if (skipping_ && depth_ == skip_depth_) skipping_ = false;
                --depth_;
                ++position_;
            } else if (skipping_) {
                ++position_;  // a backslash drops only itself
            } else if (c == '\\') {
                if (!backslash()) break;
            } else {
                append_utf8(out_, c);
                ++position_;
            }
        }
        return tidy_paragraphs(out_);
    }

private:
    char32_t at(std::size_t index) const { return index < source_.size() ? source_[index] : 0; }

    /// The letters of a control word that starts at `index`.
    std::string word_at(std::size_t index) const {
        std::string word;
        while (index < source_.size() && is_ascii_letter(source_[index])) word += static_cast<char>(source_[index++]);
        return word;
    }

    void open_group() {
        ++depth_;
        ++position_;
        if (skipping_ || at(position_) != '\\') return;
        bool skip = at(position_ + 1) == '*';
        if (!skip) {
            std::string word = word_at(position_ + 1);
            skip = std::find(std::begin(rtf_skipped_destinations), std::end(rtf_skipped_destinations), word) !=
                   std::end(rtf_skipped_destinations);
        }
        if (skip) {
            skipping_ = true;
            skip_depth_ = depth_;
        }
    }

    /// Reads what follows a backslash at `position_`; false when the backslash ends the text.
    bool backslash() {
        std::size_t next = position_ + 1;
        if (next >= source_.size()) return false;
        char32_t c = source_[next];
        if (c == '\\' || c == '{' || c == '}') {
            append_utf8(out_, c);
            position_ = next + 1;
        } else if (c == '\'') {
            hex_escape(next + 1);
        } else {
            control_word(next);
        }
        return true;
    }

    void hex_escape(std::size_t digits) {
        if (digits + 2 > source_.size()) {
            position_ = digits;  // the "\'" is dropped
            return;
        }
        int high = hex_value(source_[digits]), low = hex_value(source_[digits + 1]);
        position_ = digits + 2;
        if (high < 0 || low < 0) return;
        auto byte = static_cast<char32_t>(high * 16 + low);
        if (byte == 0xA0) append_utf8(out_, U' ');
        else if (byte >= 0x80 && byte <= 0x9F) append_utf8(out_, windows_1252[byte - 0x80]);
        else append_utf8(out_, byte);
    }

    void control_word(std::size_t start) {
        std::size_t index = start;
        std::string word = word_at(index);
        index += word.size();
        std::string parameter;
        if (at(index) == '-' || is_digit(at(index))) {
            parameter += static_cast<char>(source_[index++]);
            while (index < source_.size() && is_digit(source_[index])) parameter += static_cast<char>(source_[index++]);
        }
        if (at(index) == ' ') ++index;
        position_ = index;
        if (word.empty()) return;  // the symbol after the backslash is read as text next
        if (word == "par" || word == "pard") out_ += "\n\n";
        else if (word == "line") out_ += '\n';
        else if (word == "tab") out_ += '\t';
        else if (word == "endash") append_utf8(out_, 0x2013);
        else if (word == "emdash") append_utf8(out_, 0x2014);
        else if (word == "lquote") append_utf8(out_, 0x2018);
        else if (word == "rquote") append_utf8(out_, 0x2019);
        else if (word == "ldblquote") append_utf8(out_, 0x201C);
        else if (word == "rdblquote") append_utf8(out_, 0x201D);
        else if (word == "bullet") append_utf8(out_, 0x2022);
        else if (word == "u") unicode_escape(parameter);
        else if (word == "uc") fallback_count(parameter);
    }

    static std::optional<std::int64_t> number(const std::string& parameter) {
        if (parameter.empty() || parameter == "-" || parameter.size() > 12) return std::nullopt;
        return std::stoll(parameter);
    }

    void unicode_escape(const std::string& parameter) {
        std::optional<std::int64_t> value = number(parameter);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) return;
        std::int64_t code = *value < 0 ? *value + 65536 : *value;
        if (code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            if (code == 0x2028 || code == 0x2029) out_ += '\n';
            else if (code == 0xA0) out_ += ' ';
            else append_utf8(out_, static_cast<char32_t>(code));
        }
        std::uint64_t skipped = 0;
        while (skipped < fallback_ && position_ < source_.size()) {
            char32_t c = source_[position_];
            if (c == '\n' || c == '\r') {  // ignored everywhere, so not a fallback character
                ++position_;
                continue;
            }
            if (c == '{' || c == '}') break;
            if (c == '\\') {
                if (at(position_ + 1) != '\'') break;
                position_ = std::min(position_ + 4, source_.size());
            } else {
                ++position_;
            }
            ++skipped;
        }
    }

    void fallback_count(const std::string& parameter) {
        std::optional<std::int64_t> value = number(parameter);
        if (value && *value >= 0 && *value <= UINT32_MAX) fallback_ = static_cast<std::uint64_t>(*value);
    }

    std::u32string source_;
    std::size_t position_ = 0;
    std::string out_;
    long depth_ = 0;
    bool skipping_ = false;
    long skip_depth_ = 0;
    std::uint64_t fallback_ = 1;
};

DocumentText read_rtf(const std::string& path) {
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (const AppError& error) {
        return {{}, "Failed to read RTF file: " + error.detail()};
    }
    return {rtf_text(bytes), {}};
}

}  // namespace

std::string rtf_text(std::string_view bytes) { return RtfReader(decode_utf8(lossy_utf8(bytes))).run(); }

std::string gutenberg_body(std::string_view text) {
    static const UnicodeRegex start(R"((?i)\*{3}\s*START OF THE? PROJECT GUTENBERG)");
    static const UnicodeRegex end(R"((?i)\*{3}\s*END OF THE? PROJECT GUTENBERG)");
    std::string_view body = text;
    if (std::optional<RegexMatch> match = start.search(body)) {
        std::size_t line_end = body.find('\n', match->end());
        body = body.substr(line_end == std::string_view::npos ? match->end() : line_end + 1);
    }
    if (std::optional<RegexMatch> match = end.search(body)) body = body.substr(0, match->start());
    return std::string(trim(body));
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

int font_weight_from_name(std::string_view font_name) {
    std::string lower = to_lower_unicode(font_name);
    if (lower.find("extrabold") != std::string::npos) return 800;
    if (lower.find("semibold") != std::string::npos) return 600;
    if (lower.find("black") != std::string::npos) return 900;
    if (lower.find("bold") != std::string::npos) return 700;
    return 400;
}

std::vector<const PdfSpan*> collect_extracted_texts(const std::vector<PdfSpan>& spans) {
    std::vector<const PdfSpan*> kept;
    for (const PdfSpan& span : spans) {
        if (!span.artifact && !trim(span.text).empty()) kept.push_back(&span);
    }
    return kept;
}

std::string pdf_page_text(const std::vector<PdfSpan>& spans, std::size_t page_count) {
    std::vector<const PdfSpan*> kept = collect_extracted_texts(spans);
    if (kept.empty()) return {};
    // Lines: a span joins the line while its y stays within half the larger font size.
    std::vector<std::vector<const PdfSpan*>> lines;
    double reference_y = 0;
    for (const PdfSpan* span : kept) {
        if (!lines.empty()) {
            double previous = lines.back().back()->font_size, size = span->font_size;
            double limit = std::isnan(previous) ? size : std::isnan(size) ? previous : std::max(previous, size);
            if (!(std::abs(span->y - reference_y) > limit / 2)) {
                lines.back().push_back(span);
                continue;
            }
        }
        lines.push_back({span});
        reference_y = span->y;
    }
    std::string out;
    std::pair<std::string, bool> italic_font{"", false};
    bool wrote_line = false;
    double previous_y = 0, previous_size = 0;
    for (const auto& line : lines) {
        std::string key;
        for (const PdfSpan* span : line) key += trim(span->text);
        if (is_page_number(key, page_count)) continue;
        double size = 0;
        for (const PdfSpan* span : line) size = std::max(size, span->font_size);
        double y = line.front()->y;
        if (wrote_line) {
            out += std::abs(y - (previous_y + previous_size)) > 0.8 * previous_size ? "\n\n" : "\n";
        }
        wrote_line = true;
        previous_y = y;
        previous_size = size;
        for (std::size_t index = 0; index < line.size(); ++index) {
            const PdfSpan& span = *line[index];
            std::string_view text = trim_end(span.text);
            if (text.empty()) continue;
            if (index > 0 && !out.empty() && out.back() != ' ' && out.back() != '\n') {
                const PdfSpan& before = *line[index - 1];
                if (span.x - (before.x + before.width) > 0.1 * span.font_size) out += ' ';
            }
            if (span.font_name != italic_font.first) {  // spans of one font mostly come in runs
                std::string lower_font = to_lower_unicode(span.font_name);
                italic_font = {span.font_name, lower_font.find("italic") != std::string::npos ||
                                                   lower_font.find("oblique") != std::string::npos};
            }
            bool bold = span.font_weight > 599;
            bool italic = span.italic || italic_font.second;
            if (bold) out += "{{b}}";
            if (italic) out += "{{i}}";
            out += text;
            if (italic) out += "{{/i}}";
            if (bold) out += "{{/b}}";
        }
    }
    return out;
}

std::string clean_page_numbers(std::string_view text, std::size_t page_count) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string out;
    bool first = true;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = lines[index];
        std::string_view trimmed = trim(line);
        std::string_view kept = line;
        if (is_page_number(trimmed, page_count)) {
            bool between_text = index > 0 && index + 1 < lines.size() && !trim(lines[index - 1]).empty() &&
                                !trim(lines[index + 1]).empty();
            if (!between_text) continue;
        } else if (std::size_t space = trimmed.rfind(' '); space != std::string_view::npos) {
            std::string_view before = trim_end(trimmed.substr(0, space));
            if (is_page_number(trim(trimmed.substr(space + 1)), page_count) &&
                ends_with_sentence_close(before, before.size())) {
                kept = before;
            }
        }
        if (!first) out += '\n';
        first = false;
        out += kept;
    }
    return out;
}

DocumentText extract_document_text(const std::string& path) {
    std::string extension = extension_of(path);
    if (extension == "txt" || extension == "md") return read_plain_text(path);
    if (extension == "rtf") return read_rtf(path);
    if (extension == "docx") return read_docx(path);
    if (extension == "pdf") return read_pdf(path);
    return {{}, "Unsupported file type: ." + extension};
}

}  // namespace pagora::importer

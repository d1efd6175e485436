/*
 * Walks XML text with a single forward cursor and hands out one event per call, checking nesting
 * as it goes. next() delivers character runs, skips markup that carries no event and passes other
 * tags to tag(), which sets the name and attribute range and keeps the stack of open elements.
 * Names, texts and attribute values are views into the caller's text, so that text must outlive
 * the reader. The first error ends the stream for good. Decoding is a separate step:
 * unescape_xml() turns a raw value into UTF-8.
 */
#include "importer/xml_pull.h"

#include <cstdint>

#include "importer/document_readers.h"

namespace pagora::importer {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name runs up to one of these delimiters, so the ":" of a prefix stays part of it.
bool is_name_char(char c) { return !is_space(c) && c != '/' && c != '>' && c != '=' && c != '<'; }

}  // namespace

// The position is the cursor's byte offset when the failure is noticed, which for a mismatched end
// tag is already just past its ">". A non-empty error_ is what makes later next() calls return
// done.
XmlPullReader::Event XmlPullReader::fail(std::string message) {
    error_ = message + " at position " + std::to_string(position_);
    position_ = xml_.size();
    return Event::done;
}

XmlPullReader::Event XmlPullReader::next() {
    for (;;) {
        if (!error_.empty()) return Event::done;
        if (position_ >= xml_.size()) {
            // The end of the text is an error while elements are open or when no element ever
            // came, so empty input fails too.
            if (!open_.empty()) return fail("Start-end tags mismatch");
            if (!seen_root_) return fail("No document element found");
            return Event::done;
        }
        if (xml_[position_] != '<') {
            std::size_t end = xml_.find('<', position_);
            if (end == std::string_view::npos) end = xml_.size();
            // Text shares name_ with element names, so a caller must take what it needs before
            // asking for the next event.
            name_ = xml_.substr(position_, end - position_);
            position_ = end;
            if (open_.empty()) {  // outside the root only white space may stand
                for (char c : name_) {
                    if (!is_space(c)) return fail("Text outside the document element");
                }
                continue;
            }
            return Event::text;
        }
        std::string_view rest = xml_.substr(position_);
        auto skip_to = [&](std::string_view close, const char* what) {
            std::size_t end = xml_.find(close, position_);
            if (end == std::string_view::npos) return false;
            position_ = end + close.size();
            (void)what;
            return true;
        };
        // The longer prefixes are tried before the bare "<!", which would otherwise take a comment
        // for a document type declaration.
        if (rest.starts_with("<?")) {
            if (!skip_to("?>", "processing instruction")) return fail("Unterminated processing instruction");
        } else if (rest.starts_with("<!--")) {
            if (!skip_to("-->", "comment")) return fail("Unterminated comment");
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skip_to("]]>", "CDATA")) return fail("Unterminated CDATA section");
        } else if (rest.starts_with("<!")) {
            // A document type declaration, its internal subset skipped whole and never used.
            std::size_t bracket = xml_.find('[', position_), close = xml_.find('>', position_);
            if (close == std::string_view::npos) return fail("Unterminated document type declaration");
            // A "[" before the first ">" opens an internal subset. Declarations inside it end with
            // a ">" of their own, so the search is for "]>" instead.
            if (bracket != std::string_view::npos && bracket < close) {
                std::size_t end = xml_.find("]>", bracket);
                if (end == std::string_view::npos) return fail("Unterminated document type declaration");
                position_ = end + 2;
            } else {
                position_ = close + 1;
            }
        } else {
            return tag();
        }
    }
}

// The cursor must stand on "<". It moves past the ">" only once that has been found, and the stack
// of open elements changes only after nesting has been checked.
XmlPullReader::Event XmlPullReader::tag() {
    std::size_t start = position_ + 1;
    bool closing = start < xml_.size() && xml_[start] == '/';
    if (closing) ++start;
    std::size_t end = start;
    while (end < xml_.size() && is_name_char(xml_[end])) ++end;
    if (end == start) return fail("Error parsing start element tag");
    name_ = xml_.substr(start, end - start);
    // The tag's end: the first ">" outside a quoted attribute value.
    std::size_t index = end;
    char quote = 0;
    while (index < xml_.size()) {
        char c = xml_[index];
        if (quote) {
            // Only the character that opened a value closes it, so a double-quoted value may hold
            // an apostrophe.
            if (c == quote) quote = 0;
            else if (c == '<') return fail("Error parsing attribute value");
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            return fail("Error parsing start element tag");
        }
        ++index;
    }
    if (index >= xml_.size()) return fail("Error parsing start element tag");
    // The slash counts only directly before the ">", and it is then cut from the attribute range.
    // A quoted value ending in "/" does not make the element empty, because its closing quote
    // comes last.
    bool empty = !closing && index > end && xml_[index - 1] == '/';
    attributes_ = xml_.substr(end, index - end - (empty ? 1 : 0));
    position_ = index + 1;
    if (closing) {
        // Names are compared with their prefix. An empty element is never pushed, so it needs no
        // matching end tag.
        if (open_.empty() || open_.back() != name_) return fail("Start-end tags mismatch");
        open_.pop_back();
        return Event::end;
    }
    if (open_.empty() && seen_root_) return fail("Unexpected element after the document element");
    seen_root_ = true;
    if (empty) return Event::empty;
    open_.push_back(name_);
    return Event::start;
}

// Scans the attribute range of the latest tag from the left and returns the first match. In
// w:val="a=b" the name ends at the first "=", and the quoted value is dropped whole before the
// next search, so the "=" inside it is never taken for a separator. A missing attribute and a
// malformed one both give none.
std::optional<std::string_view> XmlPullReader::attribute(std::string_view local) const {
    std::string_view rest = attributes_;
    while (!rest.empty()) {
        std::size_t begin = 0;
        while (begin < rest.size() && is_space(rest[begin])) ++begin;
        std::size_t equals = rest.find('=', begin);
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view name = rest.substr(begin, equals - begin);
        while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
        std::size_t open = equals + 1;
        while (open < rest.size() && is_space(rest[open])) ++open;
        if (open >= rest.size() || (rest[open] != '"' && rest[open] != '\'')) return std::nullopt;
        std::size_t close = rest.find(rest[open], open + 1);
        if (close == std::string_view::npos) return std::nullopt;
        if (local_name(name) == local) return rest.substr(open + 1, close - open - 1);
        rest.remove_prefix(close + 1);
    }
    return std::nullopt;
}

std::string_view local_name(std::string_view name) {
    std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Each reference is passed over once decoded, so output is never decoded again: "&amp;lt;" becomes
// "&lt;" and stops there. One bad reference discards the whole result.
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
            // Eight digits at most keep the number within 32 bits: even ffffffff in hexadecimal
            // fits, so the sum cannot wrap before the range check.
            if (digits.empty() || digits.size() > 8) return std::nullopt;
            std::uint32_t code = 0;
            for (char c : digits) {
                int value = c >= '0' && c <= '9'          ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
                if (value < 0) return std::nullopt;
                // For "#x41" this gives 4, then 4 * 16 + 1 = 65, the letter A.
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            }
            // XML forbids the zero character, surrogates have no UTF-8 form, and 0x10FFFF is the
            // last Unicode code point.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
            readers::append_utf8(out, code);
        } else {
            return std::nullopt;
        }
        index = semicolon + 1;
    }
    return out;
}

}  // namespace pagora::importer

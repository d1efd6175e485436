#include "templates/template_instantiation.h"

#include <array>
#include <vector>

#include "text/utf8_text.h"

using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::templates {
namespace {

/// "\r\n" and a lone "\r" become "\n".
std::string unify_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

/// The length of a bare inline tag such as "<em>", "</strong>" or "<br/>" at the start of `text`, else 0.
std::size_t inline_tag_length(std::string_view text) {
    static constexpr std::array<std::string_view, 7> names = {"em", "strong", "i", "b", "u", "s", "br"};
    std::size_t at = 1;
    bool closing = at < text.size() && text[at] == '/';
    if (closing) ++at;
    std::size_t name_start = at;
    while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z'))) ++at;
    std::string name = to_lower_unicode(text.substr(name_start, at - name_start));
    bool known = false;
    for (std::string_view candidate : names) known = known || name == candidate;
    if (!known || (closing && name == "br")) return 0;
    if (!closing && name == "br") {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at < text.size() && text[at] == '/') ++at;
    }
    if (at < text.size() && text[at] == '>') return at + 1;
    return 0;
}

/// The paragraph's text escaped, keeping bare inline tags only where they pair up: an end tag with no open
/// element of its name is escaped like any other text (its opening may have been an escaped tag with
/// attributes), and elements still open at the paragraph's end are closed there.
std::string escape_paragraph(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::vector<std::string> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<') {
            if (std::size_t length = inline_tag_length(text.substr(i))) {
                std::string_view tag = text.substr(i, length);
                bool closing = tag[1] == '/';
                std::size_t name_end = closing ? 2 : 1;
                while (name_end < tag.size() && tag[name_end] != '>' && tag[name_end] != ' ' && tag[name_end] != '/') {
                    ++name_end;
                }
                std::string name = to_lower_unicode(tag.substr(closing ? 2 : 1, name_end - (closing ? 2 : 1)));
                auto match = std::find(open.rbegin(), open.rend(), name);
                if (!closing || match != open.rend()) {
                    if (!closing) {
                        out += "<" + name + ">";
                        if (name != "br") open.push_back(name);
                    } else {
                        // Elements opened inside the one being closed end with it.
                        while (open.back() != name) {
                            out += "</" + open.back() + ">";
                            open.pop_back();
                        }
                        out += "</" + name + ">";
                        open.pop_back();
                    }
                    i += length - 1;
                    continue;
                }
            }
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '\n') {
            out += "<br>";
        } else {
            out += c;
        }
    }
    for (auto still_open = open.rbegin(); still_open != open.rend(); ++still_open) out += "</" + *still_open + ">";
    return out;
}

}  // namespace

std::string manuscript_to_html(std::string_view manuscript) {
    if (trim_unicode_white_space(manuscript).empty()) return {};
    std::string text = unify_line_ends(manuscript);
    std::string html;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t split = text.find("\n\n", start);
        std::size_t end = split == std::string::npos ? text.size() : split;
        std::string_view piece = trim_unicode_white_space(std::string_view(text).substr(start, end - start));
        if (!piece.empty()) html += "<p>" + escape_paragraph(piece) + "</p>";
        if (split == std::string::npos) break;
        start = split + 2;
    }
    return html;
}

}  // namespace pagora::templates

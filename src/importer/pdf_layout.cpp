#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "importer/document_readers.h"
#include "importer/manuscript_patterns.h"
#include "text/utf8_text.h"
#include "workspace/word_count.h"

using pagora::text::ends_with_sentence_close;
using pagora::text::to_lower_unicode;

namespace pagora::importer {

using readers::is_page_number;
using readers::trim;
using readers::trim_end;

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

std::vector<PdfLine> pdf_page_lines(const std::vector<PdfSpan>& spans, std::size_t page_count) {
    std::vector<const PdfSpan*> kept = collect_extracted_texts(spans);
    std::vector<PdfLine> out;
    if (kept.empty()) return out;
    // Lines: a span joins the line while its y stays within half the larger font size. A span drawn
    // late (a producer may draw a line's italic words after the next line) joins the recent line it
    // stands on.
    std::vector<std::vector<const PdfSpan*>> lines;
    std::vector<double> reference_y;
    auto within = [](const PdfSpan& last, const PdfSpan& span, double y) {
        double previous = last.font_size, size = span.font_size;
        double limit = std::isnan(previous) ? size : std::isnan(size) ? previous : std::max(previous, size);
        return !(std::abs(span.y - y) > limit / 2);
    };
    for (const PdfSpan* span : kept) {
        bool joined = false;
        for (std::size_t back = 0; back < std::min<std::size_t>(3, lines.size()) && !joined; ++back) {
            std::size_t line = lines.size() - 1 - back;
            if (within(*lines[line].back(), *span, reference_y[line])) {
                lines[line].push_back(span);
                joined = true;
            }
        }
        if (joined) continue;
        lines.push_back({span});
        reference_y.push_back(span->y);
    }
    // A line reads from left to right, whatever order its spans were drawn in (a producer may draw
    // a line's italic words after its roman ones).
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const PdfSpan* a, const PdfSpan* b) { return a->x < b->x; });
    }
    // A number set in bold or larger than the page's text is a chapter's heading, not a page number.
    std::vector<double> sizes;
    for (const PdfSpan* span : kept) sizes.push_back(span->font_size);
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    double median_size = sizes[sizes.size() / 2];
    std::pair<std::string, bool> italic_font{"", false};
    double previous_y = 0, previous_size = 0;
    for (const auto& line : lines) {
        std::string key;
        for (const PdfSpan* span : line) key += trim(span->text);
        bool heading = std::all_of(line.begin(), line.end(), [&](const PdfSpan* span) {
            return span->font_weight > 599 || span->font_size > 1.2 * median_size;
        });
        if (!heading && is_page_number(key, page_count)) continue;
        PdfLine written;
        for (const PdfSpan* span : line) written.size = std::max(written.size, span->font_size);
        written.y = line.front()->y;
        written.left = line.front()->x;
        written.right = line.back()->x + line.back()->width;
        if (!out.empty()) written.spaced = std::abs(written.y - (previous_y + previous_size)) > 0.8 * previous_size;
        previous_y = written.y;
        previous_size = written.size;
        std::string& text = written.text;
        for (std::size_t index = 0; index < line.size(); ++index) {
            const PdfSpan& span = *line[index];
            std::string_view piece = trim_end(span.text);
            if (piece.empty()) continue;
            if (written.first_word_width == 0) {
                // How wide the line's first word is, told from its span's share of characters.
                std::string_view trimmed = trim(piece);
                std::size_t word = std::min(trimmed.find(' '), trimmed.size());
                written.first_word_width =
                    span.width * static_cast<double>(word + 1) / static_cast<double>(std::max<std::size_t>(1, trimmed.size()));
            }
            if (index > 0 && !text.empty() && text.back() != ' ' && text.back() != '\n') {
                const PdfSpan& before = *line[index - 1];
                if (span.x - (before.x + before.width) > 0.1 * span.font_size) text += ' ';
            }
            if (span.font_name != italic_font.first) {  // spans of one font mostly come in runs
                std::string lower_font = to_lower_unicode(span.font_name);
                italic_font = {span.font_name, lower_font.find("italic") != std::string::npos ||
                                                   lower_font.find("oblique") != std::string::npos};
            }
            bool bold = span.font_weight > 599;
            bool italic = span.italic || italic_font.second;
            if (bold) text += "{{b}}";
            if (italic) text += "{{i}}";
            text += piece;
            if (italic) text += "{{/i}}";
            if (bold) text += "{{/b}}";
        }
        out.push_back(std::move(written));
    }
    return out;
}

std::string pdf_page_text(const std::vector<PdfSpan>& spans, std::size_t page_count) {
    std::string out;
    for (const PdfLine& line : pdf_page_lines(spans, page_count)) {
        if (!out.empty()) out += line.spaced ? "\n\n" : "\n";
        out += line.text;
    }
    return out;
}

namespace {

/// The line's words without markup, digits as "#", lower-cased: what repeats on every page of a
/// running header or footer whose page number changes.
std::string furniture_key(std::string_view text) {
    std::string plain;
    for (std::size_t index = 0; index < text.size();) {
        if (text.substr(index, 2) == "{{") {
            std::size_t close = text.find("}}", index);
            if (close != std::string_view::npos) {
                index = close + 2;
                continue;
            }
        }
        char c = text[index++];
        if (c >= '0' && c <= '9') {
            if (plain.empty() || plain.back() != '#') plain += '#';
        } else {
            plain += c;
        }
    }
    return to_lower_unicode(trim(plain));
}

/// Whether a key reads like a heading, which a book may well set at the top of many pages.
bool heading_like(std::string_view key) {
    for (std::string_view word : {"chapter", "part", "book", "volume", "act", "scene", "prologue", "epilogue", "stave"}) {
        if (key.starts_with(word)) return true;
    }
    return false;
}

/// Drops the lines that stand among the first two or last two of more than half the pages (three at
/// least) with the same words, a changing number allowed.
void drop_page_furniture(std::vector<std::vector<PdfLine>>& pages) {
    std::size_t with_text = 0;
    std::map<std::string, std::size_t> top, bottom;
    // The lines of a page from the top down, whatever order the producer wrote them in.
    auto by_height = [](const std::vector<PdfLine>& lines) {
        std::vector<std::size_t> order(lines.size());
        for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lines[a].y < lines[b].y; });
        return order;
    };
    for (const auto& lines : pages) {
        if (lines.empty()) continue;
        ++with_text;
        std::vector<std::size_t> order = by_height(lines);
        std::set<std::string> seen_top, seen_bottom;
        for (std::size_t index = 0; index < std::min<std::size_t>(2, lines.size()); ++index) {
            seen_top.insert(furniture_key(lines[order[index]].text));
            seen_bottom.insert(furniture_key(lines[order[lines.size() - 1 - index]].text));
        }
        for (const std::string& key : seen_top) ++top[key];
        for (const std::string& key : seen_bottom) ++bottom[key];
    }
    if (with_text < 3) return;
    auto furniture = [&](const std::map<std::string, std::size_t>& counts, const std::string& key) {
        auto found = counts.find(key);
        return found != counts.end() && found->second * 2 > with_text && !key.empty() && !heading_like(key);
    };
    for (auto& lines : pages) {
        std::size_t count = lines.size();
        std::vector<bool> drop(count, false);
        std::vector<std::size_t> order = by_height(lines);
        for (std::size_t index = 0; index < std::min<std::size_t>(2, count); ++index) {
            if (furniture(top, furniture_key(lines[order[index]].text))) drop[order[index]] = true;
            std::size_t from_end = order[count - 1 - index];
            if (furniture(bottom, furniture_key(lines[from_end].text))) drop[from_end] = true;
        }
        std::vector<PdfLine> kept;
        for (std::size_t index = 0; index < count; ++index) {
            if (!drop[index]) kept.push_back(std::move(lines[index]));
        }
        if (!kept.empty()) kept.front().spaced = false;
        lines = std::move(kept);
    }
}

/// The text's margin and measure on one side of the spread (odd or even pages), taken from where most
/// lines start and how far the longest lines reach.
struct Column {
    double left = 0, right = 0;
    bool known = false;
};

Column column_of(const std::vector<std::vector<PdfLine>>& pages, std::size_t parity) {
    std::vector<double> rights;
    std::map<long, std::size_t> lefts;
    for (std::size_t page = parity; page < pages.size(); page += 2) {
        for (const PdfLine& line : pages[page]) {
            rights.push_back(line.right);
            ++lefts[std::lround(line.left * 2)];
        }
    }
    Column column;
    if (rights.size() < 20) return column;  // too few lines to know the measure: line breaks stay
    std::sort(rights.begin(), rights.end());
    column.right = rights[rights.size() * 95 / 100];
    auto most = std::max_element(lefts.begin(), lefts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    column.left = static_cast<double>(most->first) / 2;
    column.known = true;
    return column;
}

std::string plain_text_of(std::string_view text) {
    std::string plain;
    for (std::size_t index = 0; index < text.size();) {
        if (text.substr(index, 2) == "{{") {
            std::size_t close = text.find("}}", index);
            if (close != std::string_view::npos) {
                index = close + 2;
                continue;
            }
        }
        plain += text[index++];
    }
    return std::string(trim(plain));
}

bool ends_a_sentence(std::string_view plain) {
    return ends_with_sentence_close(plain, plain.size()) || plain.ends_with(":") || plain.ends_with("\u2014") ||
           plain.ends_with("\u2026");
}

/// One run of markup where a styled phrase came as one span per word: the markup that closes before
/// a space and opens again after it goes.
std::string merged_emphasis(std::string_view text) {
    static constexpr std::string_view joins[] = {"{{/i}}{{/b}} {{b}}{{i}}", "{{/b}} {{b}}", "{{/i}} {{i}}"};
    if (text.find("}} {{") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        bool joined = false;
        if (text[index] == '{') {
            for (std::string_view join : joins) {
                if (text.substr(index, join.size()) == join) {
                    out += ' ';
                    index += join.size();
                    joined = true;
                    break;
                }
            }
        }
        if (!joined) out += text[index++];
    }
    return out;
}

/// The last code point of UTF-8 text, 0 when it is empty.
char32_t last_code_point(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return readers::decode_utf8(text.substr(start)).front();
}

char32_t first_code_point(std::string_view text) {
    if (text.empty()) return 0;
    auto byte = static_cast<unsigned char>(text[0]);
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return readers::decode_utf8(text.substr(0, std::min(length, text.size()))).front();
}

/// Han, kana, CJK punctuation and full-width forms: scripts whose lines join without a space.
bool is_cjk(char32_t code) {
    return (code >= 0x3000 && code <= 0x30FF) || (code >= 0x3400 && code <= 0x4DBF) || (code >= 0x4E00 && code <= 0x9FFF) ||
           (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFF00 && code <= 0xFFEF) || (code >= 0x20000 && code <= 0x2FFFF);
}

bool is_letter_byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

constexpr std::string_view soft_hyphen = "\u00AD";

/// Whether a line reads as a heading: it states one or a number alone, or it stands in bold or in a
/// larger size than the body and holds few words.
bool heading_line(const PdfLine& line, double body_size) {
    std::string plain = plain_text_of(line.text);
    if (plain.empty() || workspace::count_words(plain) > 12) return false;
    if (heading_pattern().search(plain) || number_line_pattern().search(plain)) return true;
    if (body_size > 0 && line.size > 1.15 * body_size) return true;
    std::string_view text = trim(line.text);
    return text.starts_with("{{b}}") && text.ends_with("{{/b}}");
}

/// Removes the hyphens at `joins` (byte offsets into `text`, ascending) where the word joined without
/// it is a word of the text elsewhere ("dis-" + "tressed" where "distressed" occurs), and in a text
/// whose producer hyphenates, where the pieces are not both words.
std::string resolve_line_end_hyphens(std::string text, const std::vector<std::size_t>& joins) {
    if (joins.empty()) return text;
    std::map<std::string, std::size_t> counts;  // how often each word stands in the text
    std::string plain = plain_text_of(text);
    for (std::size_t index = 0; index < plain.size();) {
        while (index < plain.size() && !is_letter_byte(plain[index])) ++index;
        std::size_t start = index;
        while (index < plain.size() && is_letter_byte(plain[index])) ++index;
        if (index > start) ++counts[ascii_lower(std::string_view(plain).substr(start, index - start))];
    }
    auto skip_markup_back = [&](std::size_t at) {  // the position before any "{{…}}" that ends at `at`
        while (at >= 2 && text.compare(at - 2, 2, "}}") == 0) {
            std::size_t open = text.rfind("{{", at - 2);
            if (open == std::string::npos) break;
            at = open;
        }
        return at;
    };
    auto skip_markup_forward = [&](std::size_t at) {
        while (text.compare(at, 2, "{{") == 0) {
            std::size_t close = text.find("}}", at);
            if (close == std::string::npos) break;
            at = close + 2;
        }
        return at;
    };
    struct Join {
        std::size_t at;
        std::string left, right;
        bool known;
    };
    std::vector<Join> found;
    std::size_t split_words = 0;
    for (std::size_t at : joins) {
        std::size_t left_end = skip_markup_back(at), left = left_end;
        while (left > 0 && is_letter_byte(text[left - 1])) --left;
        std::size_t hyphen_length = text.compare(at, 3, "\u2010") == 0 ? 3 : 1;
        std::size_t right = skip_markup_forward(at + hyphen_length), right_end = right;
        while (right_end < text.size() && is_letter_byte(text[right_end])) ++right_end;
        if (left == left_end || right == right_end) continue;
        found.push_back({at, ascii_lower(text.substr(left, left_end - left)), ascii_lower(text.substr(right, right_end - right)),
                         false});
    }
    // The pieces of the joins are no words of the text by themselves.
    for (const Join& join : found) {
        --counts[join.left];
        --counts[join.right];
    }
    auto is_word = [&](const std::string& word) {
        auto count = counts.find(word);
        return count != counts.end() && count->second > 0;
    };
    for (Join& join : found) {
        join.known = is_word(join.left + join.right);
        split_words += !is_word(join.left) && !is_word(join.right) ? 1 : 0;
    }
    // Where many line-end hyphens part pieces of which neither is a word ("ig-norant"), the producer
    // hyphenates: a hyphen then also goes between pieces that are not both words ("catch-ing"), but
    // stays in "well-known". A compound's pieces are words, or one of them is.
    bool hyphenates = found.size() >= 10 && split_words * 5 >= found.size();
    std::vector<std::size_t> removals;
    for (const Join& join : found) {
        if (join.known || (hyphenates && !(is_word(join.left) && is_word(join.right)))) {
            removals.push_back(join.at);
        }
    }
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at : removals) {
        out.append(text, from, at - from);
        from = at + (text.compare(at, 3, "\u2010") == 0 ? 3 : 1);
    }
    out.append(text, from);
    return out;
}

/// The text without soft hyphens, nor the spaces a producer put after one.
std::string without_soft_hyphens(std::string text) {
    if (text.find(soft_hyphen) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        if (text.compare(index, soft_hyphen.size(), soft_hyphen) == 0) {
            index += soft_hyphen.size();
            while (index < text.size() && text[index] == ' ') ++index;
            continue;
        }
        out += text[index++];
    }
    return out;
}

/// Whether a line opens a note: a number, an asterisk, a dagger or a superscript digit first.
bool opens_note(std::string_view plain) {
    if (plain.empty()) return false;
    if (plain[0] >= '0' && plain[0] <= '9') return true;
    for (std::string_view mark : {"*", "\u2020", "\u2021", "\u00b9", "\u00b2", "\u00b3", "\u2070", "\u2074", "\u2075",
                                  "\u2076", "\u2077", "\u2078", "\u2079"}) {
        if (plain.starts_with(mark)) return true;
    }
    return false;
}

/// Takes each page's footnotes out of its lines: the last lines, set smaller than the body and below
/// all of it, the first opening with a note's mark. A page's notes come as one text, a paragraph each.
std::vector<std::string> take_footnotes(std::vector<std::vector<PdfLine>>& pages, double body_size) {
    std::vector<std::string> notes(pages.size());
    if (body_size <= 0) return notes;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        std::vector<PdfLine>& lines = pages[page];
        std::size_t start = lines.size();
        while (start > 0 && lines[start - 1].size < 0.95 * body_size) --start;
        if (start == lines.size() || start == 0 || !opens_note(plain_text_of(lines[start].text))) continue;
        double lowest_body = 0;
        for (std::size_t index = 0; index < start; ++index) lowest_body = std::max(lowest_body, lines[index].y);
        bool below = std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end(),
                                 [&](const PdfLine& line) { return line.y > lowest_body; });
        if (!below) continue;
        std::string& text = notes[page];
        for (std::size_t index = start; index < lines.size(); ++index) {
            if (index > start) {
                bool opens = opens_note(plain_text_of(lines[index].text));
                std::string before = plain_text_of(lines[index - 1].text);
                text += opens ? "\n\n" : before.ends_with('-') || before.ends_with(soft_hyphen) ? "" : " ";
            }
            text += lines[index].text;
        }
        lines.resize(start);
    }
    return notes;
}

}  // namespace

std::string pdf_document_text(const std::vector<std::vector<PdfSpan>>& page_spans, std::size_t page_count) {
    std::vector<std::vector<PdfLine>> pages;
    pages.reserve(page_spans.size());
    for (const auto& spans : page_spans) pages.push_back(pdf_page_lines(spans, page_count));
    drop_page_furniture(pages);
    Column columns[2] = {column_of(pages, 0), column_of(pages, 1)};
    std::size_t lines_seen = 0, indented_starts = 0;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const Column& column = columns[page % 2];
        for (const PdfLine& line : pages[page]) {
            ++lines_seen;
            if (column.known && line.left > column.left + 0.4 * line.size) ++indented_starts;
        }
    }
    bool indents_paragraphs = indented_starts * 100 >= lines_seen;
    std::map<long, std::size_t> sizes;  // the body's size: the size most lines have
    for (const auto& lines : pages) {
        for (const PdfLine& line : lines) ++sizes[std::lround(line.size * 2)];
    }
    double body_size = 0;
    if (!sizes.empty()) {
        body_size = static_cast<double>(
                        std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
                            ->first) / 2;
    }
    // What comes between `line` and `next`: a paragraph break, or the words run on.
    auto separator = [&](const PdfLine& line, const PdfLine& next, const Column& column, bool across_pages) {
        std::string plain = plain_text_of(line.text);
        std::string next_plain = plain_text_of(next.text);
        // A heading at the top of a page is no continuation of the paragraph before.
        if (across_pages && heading_line(next, body_size)) return std::string_view("\n\n");
        if (plain.ends_with(soft_hyphen)) return std::string_view("");
        if (!column.known) return std::string_view(across_pages ? "\n\n" : next.spaced ? "\n\n" : "\n");
        if (!across_pages && next.spaced) return std::string_view("\n\n");
        if (next.left > column.left + 0.4 * next.size) return std::string_view("\n\n");
        // A change of size ends a heading or starts a note; a line set in from both sides (a centred
        // heading, a break line) stands alone.
        if (std::abs(line.size - next.size) > 0.08 * std::max(line.size, next.size)) return std::string_view("\n\n");
        if (line.left > column.left + 0.4 * line.size && column.right - line.right > 0.4 * line.size) {
            return std::string_view("\n\n");
        }
        double gap = column.right - line.right;
        bool short_line = gap > std::max(0.5 * line.size, next.first_word_width);
        bool closes = ends_a_sentence(plain);
        if (short_line && (closes || gap > 0.4 * (column.right - column.left))) return std::string_view("\n\n");
        if (across_pages && closes && !indents_paragraphs) return std::string_view("\n\n");
        if (is_cjk(last_code_point(plain)) && is_cjk(first_code_point(next_plain))) return std::string_view("");
        bool hyphen = plain.ends_with('-') || plain.ends_with("\u2010");
        return std::string_view(hyphen ? "" : " ");
    };
    std::vector<std::string> notes = take_footnotes(pages, body_size);
    std::string out;
    out.reserve(page_spans.size() * 2048);
    std::vector<std::size_t> hyphen_joins;  // where a line ending in a hyphen ran on into the next
    const PdfLine* previous = nullptr;
    std::size_t previous_hyphen = std::string::npos;
    std::string pending_notes;  // the notes of pages whose last paragraph has not ended yet
    for (std::size_t page = 0; page < pages.size(); ++page) {
        bool first_on_page = true;
        for (const PdfLine& line : pages[page]) {
            if (previous) {
                std::string_view between = separator(*previous, line, columns[page % 2], first_on_page);
                if (between.empty() && previous_hyphen != std::string::npos) hyphen_joins.push_back(previous_hyphen);
                if (!pending_notes.empty() && between.find("\n\n") != std::string_view::npos) {
                    out += "\n\n";
                    out += pending_notes;
                    pending_notes.clear();
                }
                out += between;
            }
            std::string plain = plain_text_of(line.text);
            previous_hyphen = std::string::npos;
            if (plain.size() > 1 && (plain.ends_with('-') || plain.ends_with("\u2010")) &&
                is_letter_byte(plain[plain.size() - (plain.ends_with('-') ? 2 : 4)])) {
                std::size_t at = line.text.rfind(plain.ends_with('-') ? "-" : "\u2010");
                if (at != std::string::npos) previous_hyphen = out.size() + at;
            }
            out += line.text;
            previous = &line;
            first_on_page = false;
        }
        if (!notes[page].empty()) {
            if (!pending_notes.empty()) pending_notes += "\n\n";
            pending_notes += notes[page];
        }
    }
    if (!pending_notes.empty()) out += (out.empty() ? "" : "\n\n") + pending_notes;
    return merged_emphasis(without_soft_hyphens(resolve_line_end_hyphens(std::move(out), hyphen_joins)));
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

}  // namespace pagora::importer

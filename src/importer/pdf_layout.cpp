#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "importer/document_readers.h"
#include "text/utf8_text.h"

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
    std::pair<std::string, bool> italic_font{"", false};
    double previous_y = 0, previous_size = 0;
    for (const auto& line : lines) {
        std::string key;
        for (const PdfSpan* span : line) key += trim(span->text);
        if (is_page_number(key, page_count)) continue;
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
    // What comes between `line` and `next`: a paragraph break, or the words run on.
    auto separator = [&](const PdfLine& line, const PdfLine& next, const Column& column, bool across_pages) {
        if (!column.known) return std::string_view(across_pages ? "\n\n" : next.spaced ? "\n\n" : "\n");
        if (!across_pages && next.spaced) return std::string_view("\n\n");
        if (next.left > column.left + 0.4 * next.size) return std::string_view("\n\n");
        // A change of size ends a heading or starts a note; a line set in from both sides (a centred
        // heading, a break line) stands alone.
        if (std::abs(line.size - next.size) > 0.08 * std::max(line.size, next.size)) return std::string_view("\n\n");
        if (line.left > column.left + 0.4 * line.size && column.right - line.right > 0.4 * line.size) {
            return std::string_view("\n\n");
        }
        std::string plain = plain_text_of(line.text);
        double gap = column.right - line.right;
        bool short_line = gap > std::max(0.5 * line.size, next.first_word_width);
        bool closes = ends_a_sentence(plain);
        if (short_line && (closes || gap > 0.4 * (column.right - column.left))) return std::string_view("\n\n");
        if (across_pages && closes && !indents_paragraphs) return std::string_view("\n\n");
        return std::string_view(plain.ends_with('-') ? "" : " ");
    };
    std::string out;
    out.reserve(page_spans.size() * 2048);
    const PdfLine* previous = nullptr;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        bool first_on_page = true;
        for (const PdfLine& line : pages[page]) {
            if (previous) out += separator(*previous, line, columns[page % 2], first_on_page);
            out += line.text;
            previous = &line;
            first_on_page = false;
        }
    }
    return merged_emphasis(out);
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

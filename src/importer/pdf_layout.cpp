#include <algorithm>
#include <cmath>

#include "importer/document_readers.h"
#include "text/utf8_text.h"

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

}  // namespace pagora::importer

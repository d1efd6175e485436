#include <optional>

#include "base/app_error.h"
#include "files/file_ops.h"
#include "importer/document_readers.h"
#include "text/unicode_regex.h"
#include "text/utf8_text.h"

namespace pagora::importer {

using readers::trim;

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

namespace readers {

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

}  // namespace readers

}  // namespace pagora::importer

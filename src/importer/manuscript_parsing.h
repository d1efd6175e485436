/// The manuscript parsing command's work: a file's text split by its "[chapter]" and "[scene]" markers,
/// or by its headings when it has none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "importer/document_text.h"
#include "importer/manuscript_split.h"

namespace pagora::importer {

/// One marker line: where its match starts (the first of the white-space-only lines directly above
/// it) and ends (after "]"), and its trimmed title.
struct MarkerMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string title;
};

/// Every "[word]" or "[word: title]" marker (the word in any letter case) that opens a line after
/// white space, in order; linear in the text's length.
std::vector<MarkerMatch> find_markers(std::string_view text, std::string_view word);

/// The structure of the text by its markers; the text must hold at least one chapter marker.
ParsedManuscript split_by_markers(std::string_view text, const std::string& path);

/// Reads the file and proposes its chapters and scenes; failures are "invalid" with "Parse error: {}".
/// A cancelled read fails with "Parse error: Import cancelled".
ParsedManuscript parse_manuscript(const std::string& file_path, const ReadProgress& progress = {});

}  // namespace pagora::importer

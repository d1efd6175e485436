// The chunks of an extraction run: a short chapter whole, a long one in overlapping windows of words.
#include "importer/extraction_run.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/word_count.h"

namespace pagora::importer {

namespace {

// Equals one window plus the overlap: the shortest chapter that is split, 1351 words, gives a
// window of words 0 to 1199 and one of words 1050 to 1350.
constexpr std::size_t whole_chapter_words = 1350;
constexpr std::size_t window_words = 1200;
// Must stay below the window size, or the next start would not move forward.
constexpr std::size_t window_overlap = 150;

}  // namespace

std::vector<ExtractionChunk> chunk_chapters(const std::vector<ChapterText>& chapters) {
    std::vector<ExtractionChunk> chunks;
    for (std::size_t position = 0; position < chapters.size(); ++position) {
        const ChapterText& chapter = chapters[position];
        std::vector<std::string_view> words = workspace::split_words(chapter.content);
        if (words.empty()) continue;
        std::string header = "[Chapter: " + chapter.title + "]\n\n";
        auto add = [&](std::string body, std::size_t count) {
            // The position counts blank chapters too, so it stays an index into the caller's list,
            // while chunk numbers run without gaps.
            chunks.push_back({header + body, chunks.size(), position, count});
        };
        if (words.size() <= whole_chapter_words) {
            add(chapter.content, words.size());
            continue;
        }
        for (std::size_t start = 0;;) {
            std::size_t end = std::min(start + window_words, words.size());
            std::string body;
            for (std::size_t index = start; index < end; ++index) {
                if (index > start) body += ' ';
                body += words[index];
            }
            add(std::move(body), end - start);
            // The loop must end before the start is moved: once a window reaches the last word,
            // stepping back by the overlap would repeat the tail without end.
            if (start + window_words >= words.size()) break;
            start = end - window_overlap;
        }
    }
    return chunks;
}

}  // namespace pagora::importer

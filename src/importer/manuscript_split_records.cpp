// The records of a split manuscript: its chapters and their scenes.
#include "importer/manuscript_split.h"

#include "json/record.h"

namespace pagora::importer {

using json::field;

// The pointer only picks the overload by its type and is never read, so a null one serves. The
// record is built once, on the first call, and the returned reference stays good until the program
// ends.
const json::Record<ParsedScene>& json_record(const ParsedScene*) {
    static const json::Record<ParsedScene> record{"ParsedScene", {
        field("title", &ParsedScene::title),
        field("content", &ParsedScene::content),
        field("word_count", &ParsedScene::word_count),
    }};
    return record;
}

const json::Record<ParsedChapter>& json_record(const ParsedChapter*) {
    // Each key is a literal set apart from its member: renaming a member leaves the key as it was.
    // Scenes are ParsedScene values, whose own record is above.
    static const json::Record<ParsedChapter> record{"ParsedChapter", {
        field("title", &ParsedChapter::title),
        field("content", &ParsedChapter::content),
        field("scenes", &ParsedChapter::scenes),
        field("word_count", &ParsedChapter::word_count),
    }};
    return record;
}

const json::Record<ParsedManuscript>& json_record(const ParsedManuscript*) {
    // A new member of ParsedManuscript gets no entry here by itself; it needs its own line.
    static const json::Record<ParsedManuscript> record{"ParsedManuscript", {
        field("title", &ParsedManuscript::title),
        field("front_matter", &ParsedManuscript::front_matter),
        field("chapters", &ParsedManuscript::chapters),
        field("word_count", &ParsedManuscript::word_count),
        field("estimated_tokens", &ParsedManuscript::estimated_tokens),
        field("markers_detected", &ParsedManuscript::markers_detected),
    }};
    return record;
}

}  // namespace pagora::importer

/*
 * Describes how the manuscript structs map to JSON by pairing each key with a pointer to the
 * member that holds its value. Overloads are told apart by the pointer type of their argument
 * alone. The aggregate records list members that are themselves books, chapters or scenes, so
 * their contents rest on the records of those types.
 */
#include "json/record.h"
#include "workspace/manuscript_records.h"

namespace pagora::workspace {

// The argument is unnamed and never read, so a null pointer of the right type is enough to pick
// the overload.
const json::Record<Book>& json_record(const Book*) {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The member concept_ appears under the key "concept", without the underscore.
    static const json::Record<Book> record{"Book", {
        json::field("id", &Book::id),
        json::field("name", &Book::name),
        json::field("sort_order", &Book::sort_order),
        json::field("status", &Book::status),
        json::field("synopsis", &Book::synopsis),
        json::field("concept", &Book::concept_),
        json::field("blurb", &Book::blurb),
        json::field("word_count", &Book::word_count),
        json::field("cover_image", &Book::cover_image),
    }};
    return record;
}

const json::Record<Chapter>& json_record(const Chapter*) {
    static const json::Record<Chapter> record{"Chapter", {
        json::field("id", &Chapter::id),
        json::field("book_id", &Chapter::book_id),
        json::field("name", &Chapter::name),
        json::field("sort_order", &Chapter::sort_order),
        json::field("chapter_type", &Chapter::chapter_type),
        json::field("summary", &Chapter::summary),
        json::field("word_count", &Chapter::word_count),
    }};
    return record;
}

const json::Record<WorkspaceData>& json_record(const WorkspaceData*) {
    // The lists stay flat: a chapter names its book through book_id, and a scene its chapter
    // through chapter_id.
    static const json::Record<WorkspaceData> record{"WorkspaceData", {
        json::field("books", &WorkspaceData::books),
        json::field("chapters", &WorkspaceData::chapters),
        json::field("scenes", &WorkspaceData::scenes),
    }};
    return record;
}

const json::Record<BookWithContents>& json_record(const BookWithContents*) {
    static const json::Record<BookWithContents> record{"BookWithContents", {
        json::field("book", &BookWithContents::book),
        json::field("chapters", &BookWithContents::chapters),
        json::field("scenes", &BookWithContents::scenes),
    }};
    return record;
}

const json::Record<ChapterWithScene>& json_record(const ChapterWithScene*) {
    // Holds one scene object under "scene", where the records above hold a list under "scenes".
    static const json::Record<ChapterWithScene> record{"ChapterWithScene", {
        json::field("chapter", &ChapterWithScene::chapter),
        json::field("scene", &ChapterWithScene::scene),
    }};
    return record;
}

}  // namespace pagora::workspace

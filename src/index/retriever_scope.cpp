/*
 * Turns references to the manuscript, or the scene or book open in the editor, into lists of ids.
 * `resolve_structural_refs` reads the books and chapters once, then tests them against each
 * reference: by number when its identifier parses as one, else by a case-insensitive part of the
 * name. Matches of all references gather in one `ResolvedScope` without repeated ids.
 * `find_scope_scenes` compares no names: it starts from the editor's scene and walks up to its
 * chapter and book.
 */
#include "index/retriever.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "text/number_words.h"
#include "text/utf8_text.h"
#include "workspace/structure_queries.h"

using pagora::text::number_word_to_digits;
using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::index {

namespace {

// `lowered_name` must already be in lower case, since only the candidate is lowered here: "storm"
// is found in "The Storm Breaks".
bool contains_name(const std::string& candidate, const std::string& lowered_name) {
    return to_lower_unicode(candidate).find(lowered_name) != std::string::npos;
}

// Keeps the order in which values were first added, so a later duplicate changes nothing.
void add_unique(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

json::Json ResolvedScope::to_json() const {
    json::Json out = json::Json::object();
    out["book_ids"] = book_ids;
    out["chapter_ids"] = chapter_ids;
    out["chapter_names"] = chapter_names;
    out["scene_ids"] = scene_ids;
    return out;
}

std::optional<std::int32_t> parse_ref_number(std::string_view text) {
    auto parse = [](std::string_view digits) -> std::optional<std::int32_t> {
        bool negative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (char digit : digits) {
            value = value * 10 + (digit - '0');
            // Checked after each digit, so `value` cannot overflow 64 bits however long the text
            // is. The bound is one above the largest 32-bit number because the sign is not applied
            // yet: "-2147483648" has to get through, while "2147483648" gets through here and is
            // refused by the range check below.
            if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
        }
        if (negative) value = -value;
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    };
    if (auto number = parse(text)) return number;
    // Words go through the same parser once turned into digits, so "three" ends as 3 and both
    // forms share one range check.
    if (auto digits = number_word_to_digits(text)) return parse(*digits);
    return std::nullopt;
}

ResolvedScope resolve_structural_refs(SQLite::Database& conn, const std::vector<StructuralRef>& refs,
                                      const std::optional<std::string>& editor_book_id) {
    ResolvedScope scope;
    if (refs.empty()) return scope;
    std::vector<workspace::Book> books = workspace::list_books(conn);
    std::vector<workspace::Chapter> chapters = workspace::list_chapters(conn);
    std::optional<std::vector<workspace::SceneOutlineRow>> scenes;
    for (const StructuralRef& ref : refs) {
        const std::string level = to_lower_unicode(ref.level);
        const std::string identifier(trim_unicode_white_space(ref.identifier));
        const std::string name = to_lower_unicode(identifier);
        // A number takes precedence over a name: the identifier "7" selects by position only, and
        // a book called "Route 7" is not matched by it.
        const std::optional<std::int32_t> number = parse_ref_number(identifier);
        // Stored sort orders start at 0 and references at 1, so "book 2" is the one with sort
        // order 1. The sum is made in 64 bits so that the largest sort order cannot overflow. Call
        // it only when `number` is set.
        auto at_position = [&](std::int32_t sort_order) {
            return static_cast<std::int64_t>(sort_order) + 1 == static_cast<std::int64_t>(*number);
        };
        if (level == "book") {
            for (const workspace::Book& book : books) {
                if (number ? at_position(book.sort_order) : contains_name(book.name, name)) add_unique(scope.book_ids, book.id);
            }
        } else if (level == "scene") {
            // Read on the first scene reference and kept for later ones; other references do not
            // pay for this query. Scenes are matched by synopsis, and neither the editor's book
            // nor other references narrow them.
            if (!scenes) scenes = workspace::select_scene_outlines(conn);
            for (const workspace::SceneOutlineRow& scene : *scenes) {
                if (number ? at_position(scene.sort_order) : contains_name(scene.synopsis, name)) {
                    add_unique(scope.scene_ids, scene.id);
                }
            }
        } else if (level == "chapter") {
            // "chapter 1" is the book's first chapter after its front matter, as the tools count it.
            std::unordered_map<std::string, std::unordered_map<std::string, std::optional<std::int32_t>>> numbers;
            // Numbers a book's chapters the first time one of them is asked for and reuses the
            // result while this reference is handled. `at` throws if the numbering lacks the
            // chapter, so it must hold an entry for each one, empty for those without a number.
            auto chapter_number = [&](const workspace::Chapter& chapter) {
                auto book = numbers.find(chapter.book_id);
                if (book == numbers.end()) {
                    book = numbers.emplace(chapter.book_id, workspace::chapter_numbers(chapters, chapter.book_id)).first;
                }
                return book->second.at(chapter.id);
            };
            auto matches = [&](const workspace::Chapter& chapter) {
                if (!number) return contains_name(chapter.name, name);
                // A chapter without a number, such as front matter, can be found by name but never
                // by number.
                std::optional<std::int32_t> own = chapter_number(chapter);
                return own && *own == *number;
            };
            bool in_editor_book = false;
            // A first pass only decides whether the editor's book has a match. If it does,
            // chapters of other books are skipped below; if not, all books count. With "chapter 9"
            // and an editor's book of five chapters, the ninth chapter of each other book is
            // taken.
            if (editor_book_id) {
                in_editor_book = std::any_of(chapters.begin(), chapters.end(), [&](const workspace::Chapter& chapter) {
                    return chapter.book_id == *editor_book_id && matches(chapter);
                });
            }
            for (const workspace::Chapter& chapter : chapters) {
                if (in_editor_book && chapter.book_id != *editor_book_id) continue;
                if (!matches(chapter)) continue;
                // `add_unique` would not do here: ids and names must stay parallel, and two
                // different chapters may share a name. Both are therefore added or skipped
                // together, judged by id.
                if (std::find(scope.chapter_ids.begin(), scope.chapter_ids.end(), chapter.id) != scope.chapter_ids.end()) {
                    continue;
                }
                scope.chapter_ids.push_back(chapter.id);
                scope.chapter_names.push_back(chapter.name);
                add_unique(scope.book_ids, chapter.book_id);
            }
        }
    }
    return scope;
}

ResolvedScope find_scope_scenes(SQLite::Database& conn, const std::optional<std::string>& editor_book_id,
                                const std::optional<std::string>& editor_scene_id) {
    ResolvedScope scope;
    if (editor_scene_id) {
        // Added before the lookups, so a scene that is not in the lists still gives a scope
        // holding its id alone.
        scope.scene_ids.push_back(*editor_scene_id);
        std::vector<workspace::Chapter> chapters = workspace::list_chapters(conn);
        std::vector<workspace::Scene> scenes = workspace::list_scenes(conn);
        auto scene = std::find_if(scenes.begin(), scenes.end(),
                                  [&](const workspace::Scene& candidate) { return candidate.id == *editor_scene_id; });
        if (scene == scenes.end()) return scope;
        auto chapter = std::find_if(chapters.begin(), chapters.end(),
                                    [&](const workspace::Chapter& candidate) { return candidate.id == scene->chapter_id; });
        if (chapter == chapters.end()) return scope;
        scope.chapter_ids.push_back(chapter->id);
        scope.chapter_names.push_back(chapter->name);
        scope.book_ids.push_back(chapter->book_id);
    } else if (editor_book_id) {
        scope.book_ids.push_back(*editor_book_id);
    }
    return scope;
}

}  // namespace pagora::index

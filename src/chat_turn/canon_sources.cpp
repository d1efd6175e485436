// The sources of the canon context: the names in the history's entity markers and the entity index.
#include "chat_turn/canon_sources.h"

#include <algorithm>

#include <re2/re2.h>

#include "bible/entity_operations.h"
#include "json/nlohmann_json.h"

using pagora::bible::select_all_characters;
using pagora::bible::select_all_items;
using pagora::bible::select_all_locations;
using pagora::db::Character;
using pagora::db::Item;
using pagora::db::Location;

namespace pagora::chat_turn {

namespace {

// Counts messages of every role, not only the assistant's: where user and assistant alternate, six
// messages hold three replies.
constexpr std::size_t mention_window = 6;

// The rows are fetched inside the try, so a failed read costs this one line and the other kinds
// still get theirs. An empty list gives no line rather than a bare heading. Two locations give
// "Locations: Harbor, Mill".
template <typename Rows, typename Write>
std::optional<std::string> index_line(const char* heading, Rows rows, Write write) {
    try {
        auto list = rows();
        if (list.empty()) return std::nullopt;
        std::string line = heading;
        for (std::size_t index = 0; index < list.size(); ++index) line += (index ? ", " : "") + write(list[index]);
        return line;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<std::string> history_mentions_of(const std::vector<MessageInput>& history) {
    // Compiled once and kept for later calls. The match is non-greedy, so the capture ends at the
    // first "]-->" and does not run on into a later marker; only the first marker of a message is
    // read.
    static const RE2 marker("<!--tool_entities:(\\[.*?\\])-->");
    std::vector<std::string> names;
    std::size_t seen = 0;
    // Walks from the newest message back, so names from later replies come first in the result.
    // The count rises in the loop header and therefore also for messages skipped with continue.
    for (auto item = history.rbegin(); item != history.rend() && seen < mention_window; ++item, ++seen) {
        if (item->role != "assistant") continue;
        std::string captured;
        if (!RE2::PartialMatch(item->content, marker, &captured)) continue;
        nlohmann::json parsed = json::parse_sorted_or_discarded(captured);
        // The marker is taken whole or not at all: anything but an array, or one element that is
        // not a string, drops it. This check is also what makes get_ref to a string valid below.
        if (!parsed.is_array() ||
            !std::all_of(parsed.begin(), parsed.end(), [](const nlohmann::json& value) { return value.is_string(); })) {
            continue;
        }
        for (const nlohmann::json& value : parsed) {
            const std::string& name = value.get_ref<const std::string&>();
            // The comparison is exact, so "Mara" and "mara" both stay here; gather_canon_context
            // merges them later.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

std::optional<std::string> entity_index(SQLite::Database& connection) {
    std::vector<std::string> lines;
    auto add = [&](std::optional<std::string> line) {
        if (line) lines.push_back(std::move(*line));
    };
    add(index_line(
        "Characters: ", [&] { return select_all_characters(connection); },
        [](const Character& character) {
            // A role that is empty or exactly "none" is left off; otherwise it follows the name,
            // as in "Mara (protagonist)".
            return character.role.empty() || character.role == "none" ? character.name
                                                                       : character.name + " (" + character.role + ")";
        }));
    add(index_line(
        "Locations: ", [&] { return select_all_locations(connection); },
        [](const Location& location) { return location.name; }));
    add(index_line(
        "Items: ", [&] { return select_all_items(connection); }, [](const Item& item) { return item.name; }));
    // Checked before the header is written, so that the header never goes out without a line
    // beneath it.
    if (lines.empty()) return std::nullopt;
    std::string index = "ENTITY INDEX (all entities in this project):";
    for (const std::string& line : lines) index += "\n" + line;
    return index;
}

}  // namespace pagora::chat_turn

/*
 * Adjusts a RouterDecision by word lists and regular expressions, in two stages.
 * apply_router_rules fills in references, chapters, search queries and title where they are empty,
 * and judges from the message alone whether it asks for a write; apply_turn_rules uses the
 * conversation to turn short replies and follow-ups into writes. Both change the decision in
 * place, so the turn stage starts from the write_action and tone it finds there. Matching runs on
 * a lower-cased copy of the message, while the keyword query and the title come from the original
 * and keep its spelling.
 */
#include "chat_turn/intent_rules.h"

#include <algorithm>
#include <optional>

#include <re2/re2.h>

#include "base/logging.h"
#include "text/number_words.h"
#include "text/utf8_text.h"

using pagora::text::ceil_char_boundary;
using pagora::text::floor_char_boundary;
using pagora::text::number_word_to_digits;
using pagora::text::to_lower_unicode;
using pagora::text::trim_trailing_non_alnum;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

using Words = std::vector<std::string_view>;

// Entries of these lists are searched for in lower-cased text, so they must be lower case
// themselves; an upper-case letter would keep an entry from matching.
const Words object_words{"character", "location", "item", "relationship", "event", "scene", "chapter", "book", "timeline"};
// "write" is not among these verbs; "write a new scene" is caught by the write_new_scene pattern
// instead.
const Words write_verbs{"create", "add", "update", "delete", "remove", "change", "clean up", "rename", "set", "fix"};
const Words write_phrases{"insert it",          "add it to",      "put it in",          "save it to",
                          "add that to",        "put that in",    "insert that into",   "turn it into a scene",
                          "make it a scene",    "add to chapter", "insert into chapter", "write into chapter",
                          "save that as"};
const Words question_phrases{"what do you think", "any suggestions", "any ideas",      "how should i", "what would you",
                             "what would work",   "how would you",   "thoughts?",      "your thoughts"};
const Words scene_verbs{"write", "rewrite", "update", "add", "create", "replace", "insert"};
// Unlike the other lists, these are compared with the whole reply after its trailing punctuation
// is gone, so an entry ending in punctuation could not match.
const Words confirmations{"yes",       "yep",        "yeah",      "sure",        "ok",          "okay",
                          "go ahead",  "do it",      "please",    "yes please",  "go for it",   "sounds good",
                          "perfect",   "great",      "please do", "go on",       "yes do it",   "yea",
                          "absolutely", "definitely", "let's do it", "let's go"};
const Words follow_up_verbs{"update", "edit",  "change",  "delete",    "remove",  "fix",    "rename",  "set",
                            "clean up", "swap", "replace", "make them", "make it", "switch", "convert"};

// Plain substring search without word boundaries: "chapters" matches "chapter", and "adding"
// matches "add".
bool contains_any(std::string_view lowered, const Words& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return lowered.find(word) != std::string_view::npos; });
}

/// The forty number words as one alternation, longer words first, matched as whole words: "fourteen"
/// is never read as "four".
std::string number_alternation() {
    std::vector<std::string> words{"one",        "two",         "three",       "four",       "five",       "six",
                                   "seven",      "eight",       "nine",        "ten",        "eleven",     "twelve",
                                   "thirteen",   "fourteen",    "fifteen",     "sixteen",    "seventeen",  "eighteen",
                                   "nineteen",   "twenty",      "first",       "second",     "third",      "fourth",
                                   "fifth",      "sixth",       "seventh",     "eighth",     "ninth",      "tenth",
                                   "eleventh",   "twelfth",     "thirteenth",  "fourteenth", "fifteenth",  "sixteenth",
                                   "seventeenth", "eighteenth", "nineteenth",  "twentieth"};
    std::stable_sort(words.begin(), words.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : "|") + word;
    return "\\d+|\\b(?:" + joined + ")\\b";
}

struct Patterns {
    // Must stay the first member: members are initialised in declaration order, and the patterns
    // below read this string while they are built.
    std::string numbers = number_alternation();
    // The capture keeps the quotes of a quoted name, as in chapter "the storm"; the caller strips
    // them.
    RE2 chapter_ref{"(?i)chapter\\s+(" + numbers + "|\"[^\"]+\"|'[^']+')"};
    RE2 scene_ref{"(?i)scene\\s+(" + numbers + "|\"[^\"]+\"|'[^']+')"};
    RE2 book_ref{"(?i)book\\s+(" + numbers + "|\"[^\"]+\"|'[^']+')"};
    // Numbers only, without the quoted names chapter_ref accepts, since its captures go into the
    // list of chapter numbers.
    RE2 chapter_number{"(?i)chapter\\s+(" + numbers + ")"};
    RE2 write_new_scene{"(?i)(?:create|make|write|add)\\s+(?:a\\s+)?(?:new\\s+)?scene\\b"};
    RE2 as_scene{"(?i)as\\s+(?:a\\s+)?(?:new\\s+)?scene\\b"};
    RE2 insert_it{"(?i)(?:insert|add|write)\\s+(?:it|that|this)\\s+(?:as|into|to)\\b"};
    // Only digits count here: "chapter 3" is cut from a keyword query, "chapter three" stays in
    // it.
    RE2 structure_words{"(?i)\\b(chapter|scene|book|act|episode)\\s+\\d+\\b"};
    RE2 stop_words{
        "(?i)\\b(can|you|please|me|this|that|the|for|my|about|how|what|where|when|who|why|do|does|is|are|was|were|a|an|"
        "it|its|i|we|give|summarise|summarize|summary|describe|explain|write|tell|help|improve|suggest|suggestions?)\\b"};
    // Captures the name between the colon and the bracket: "@[Character:Mira Vale]" gives "Mira
    // Vale". It is case-sensitive, so it has to run on the original text, not on a lower-cased
    // copy.
    RE2 mention_token{"@\\[(?:Character|Location|Item|Event):([^\\]]+)\\]"};
};

const Patterns& patterns() {
    // A function-local static compiles the expressions once, on the first call, and its
    // initialisation is thread-safe.
    static const Patterns shared;
    return shared;
}

/// Every capture of group 1 in text order.
std::vector<std::string> all_captures(std::string_view text, const RE2& regex) {
    std::vector<std::string> out;
    if (!regex.ok()) return out;
    // FindAndConsume moves this view past each match, which is what makes the loop advance and
    // end.
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece group;
    while (RE2::FindAndConsume(&input, regex, &group)) out.emplace_back(group.data(), group.size());
    return out;
}

std::string_view strip_quotes(std::string_view text) {
    auto quote = [](char byte) { return byte == '"' || byte == '\''; };
    while (!text.empty() && quote(text.front())) text.remove_prefix(1);
    while (!text.empty() && quote(text.back())) text.remove_suffix(1);
    return text;
}

/// The pieces of a text between Unicode white-space characters (and commas when asked).
std::vector<std::string_view> split_words(std::string_view text, bool at_commas) {
    // The pieces are views into the text passed in, which must outlive them.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        // Steps by whole characters, so that white space encoded in several bytes is recognised as
        // one separator.
        std::size_t next = ceil_char_boundary(text, position + 1);
        std::string_view character = text.substr(position, next - position);
        if ((at_commas && character == ",") || trim_unicode_white_space(character).empty()) {
            // Between two neighbouring separators position equals start, so no empty piece is
            // added.
            if (position > start) words.push_back(text.substr(start, position - start));
            start = next;
        }
        position = next;
    }
    if (text.size() > start) words.push_back(text.substr(start));
    return words;
}

// Folds A to Z only; other bytes must be identical, so "É" and "é" count as different.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        auto lower = [](char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; };
        if (lower(a[index]) != lower(b[index])) return false;
    }
    return true;
}

bool holds_name(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& held) { return ascii_equal_ignoring_case(held, name); });
}

std::string digits_or_text(std::string_view text) {
    if (std::optional<std::string> digits = number_word_to_digits(text)) return *digits;
    return std::string(text);
}

// Reduces the message to search words: "What does Mira do in chapter 3?" loses "chapter 3", then
// "What", "does" and "do", then the lone "?", and leaves "Mira in". Returns none when no word
// survives.
std::optional<std::string> keyword_query(std::string_view message) {
    std::string text(message);
    std::erase(text, '@');
    const Patterns& rules = patterns();
    if (rules.structure_words.ok()) RE2::GlobalReplace(&text, rules.structure_words, "");
    if (rules.stop_words.ok()) RE2::GlobalReplace(&text, rules.stop_words, "");
    std::string query;
    for (std::string_view word : split_words(text, false)) {
        // The size is in bytes: a single ASCII character is dropped, while a single character of
        // two or more bytes stays.
        if (word.size() < 2) continue;
        if (!query.empty()) query += ' ';
        query += word;
    }
    if (query.empty()) return std::nullopt;
    return query;
}

// Joins up to six words that do not start with '@', or returns none if there are none.
std::optional<std::string> title_from(std::string_view message) {
    std::vector<std::string_view> words;
    for (std::string_view word : split_words(message, false)) {
        if (word.starts_with('@')) continue;
        words.push_back(word);
        if (words.size() == 6) break;
    }
    if (words.empty()) return std::nullopt;
    std::string title;
    for (std::string_view word : words) {
        if (!title.empty()) title += ' ';
        title += word;
    }
    constexpr std::size_t limit = 40;
    if (title.size() <= limit) return title;
    std::string_view head(title.data(), limit);
    // Prefers to cut at a word end: "Rewrite the confrontation between Marguerite and" has 48
    // bytes, its last space within the first 40 is at 33, and the title becomes "Rewrite the
    // confrontation between...". Without a space there, the cut falls on a character boundary. The
    // dots come on top of the limit.
    std::size_t space = head.rfind(' ');
    std::size_t cut = space != std::string_view::npos ? space : floor_char_boundary(title, limit);
    return title.substr(0, cut) + "...";
}

}  // namespace

bool text_contains_lowercase(std::string_view lowered, std::string_view needle) {
    return lowered.find(to_lower_unicode(needle)) != std::string_view::npos;
}

std::vector<std::string> router_text_filter(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view piece : split_words(text, true)) {
        std::string kept;
        for (char byte : to_lower_unicode(piece)) {
            // Bytes of non-ASCII characters fall outside both ranges and vanish along with
            // punctuation: "Don't" gives "dont", and a piece of punctuation alone gives nothing.
            if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) kept += byte;
        }
        if (!kept.empty()) out.push_back(std::move(kept));
    }
    return out;
}

// Fields that already hold a value are mostly kept; the lists and the title are filled only when
// empty. The write rules come before neither, but within them the question check must follow the
// detection, because it takes back what the detection set.
void apply_router_rules(RouterDecision& decision, std::string_view message, const std::vector<std::string>& mentions) {
    const Patterns& rules = patterns();
    const std::string lower = to_lower_unicode(message);

    for (StructuralRef& ref : decision.structural_refs) {
        if (std::optional<std::string> digits = number_word_to_digits(ref.identifier)) ref.identifier = *digits;
    }
    // References are grouped by level, not by their place in the text: "scene 2 of chapter five"
    // yields the chapter first, then the scene.
    if (decision.structural_refs.empty()) {
        const std::pair<const char*, const RE2*> levels[] = {
            {"chapter", &rules.chapter_ref}, {"scene", &rules.scene_ref}, {"book", &rules.book_ref}};
        for (const auto& [level, regex] : levels) {
            for (const std::string& capture : all_captures(lower, *regex)) {
                std::string identifier = digits_or_text(trim_unicode_white_space(strip_quotes(capture)));
                // A quoted blank such as chapter " " matches the pattern but is empty after
                // trimming.
                if (identifier.empty()) continue;
                decision.structural_refs.push_back({level, std::move(identifier)});
            }
        }
    }
    // Checked apart from structural_refs, since either list may arrive filled while the other is
    // empty.
    if (decision.chapters.empty()) {
        for (const std::string& capture : all_captures(lower, rules.chapter_number)) {
            decision.chapters.push_back(digits_or_text(trim_unicode_white_space(capture)));
        }
    }

    const bool scene_write = lower.find("scene") != std::string::npos && contains_any(lower, scene_verbs);
    // Starts from the incoming value, so the question check below also applies to a write that was
    // set before this call.
    bool detected = decision.write_action;
    if (!detected) {
        const bool object_named = contains_any(lower, object_words);
        auto verb = std::find_if(write_verbs.begin(), write_verbs.end(),
                                 [&](std::string_view word) { return lower.find(word) != std::string::npos; });
        // A verb and an object together make a write and leave the tone alone: "add a character"
        // has both.
        if (verb != write_verbs.end() && object_named) {
            decision.write_action = detected = true;
        } else {
            auto pattern_matches = [&](const RE2& regex) { return regex.ok() && RE2::PartialMatch(lower, regex); };
            // These phrases need no object word: "save it to my notes" is enough. Unlike the
            // branch above, this one also lifts a conversational tone to canonical.
            if (contains_any(lower, write_phrases) || pattern_matches(rules.write_new_scene) ||
                pattern_matches(rules.as_scene) || pattern_matches(rules.insert_it)) {
                decision.write_action = detected = true;
                if (decision.tone == Tone::conversational) decision.tone = Tone::canonical;
            }
        }
    }
    if (detected) {
        std::string_view trimmed = trim_unicode_white_space(lower);
        if (trimmed.ends_with('?') && contains_any(trimmed, question_phrases)) {
            decision.write_action = false;
            decision.tone = Tone::conversational;
        } else if (scene_write && decision.tone == Tone::canon_edit) {
            decision.tone = Tone::canonical;
        }
    }

    if (decision.search_queries.empty()) {
        for (const std::string& name : mentions) {
            // Only mentions whose name appears in the message become queries, in their original
            // spelling; the keyword query is the fallback when none does.
            if (text_contains_lowercase(lower, name)) decision.search_queries.push_back(name);
        }
        if (decision.search_queries.empty()) {
            if (std::optional<std::string> query = keyword_query(message)) decision.search_queries.push_back(*query);
        }
    }
    if (!decision.title) decision.title = title_from(message);
}

// Runs three rules in order. The first two act only while write_action is false, so a recognised
// confirmation skips the follow-up rule; the third also covers writes that were set before this
// call.
void apply_turn_rules(RouterDecision& decision, std::string_view message, const std::vector<MessageInput>& history,
                      const std::vector<MessageInput>& marker_history, std::vector<std::string>& mentions) {
    const std::string lower = to_lower_unicode(message);
    if (!decision.write_action && !history.empty()) {
        // The entire reply has to be a listed phrase: "OK!" becomes "ok" and matches, while "ok,
        // but shorter" does not.
        std::string reply = trim_trailing_non_alnum(to_lower_unicode(trim_unicode_white_space(message)));
        if (std::find(confirmations.begin(), confirmations.end(), reply) != confirmations.end()) {
            decision.write_action = true;
            if (decision.tone == Tone::conversational) decision.tone = Tone::canonical;
            // Markers in the last reply change both tone and task_type. The scene rule at the end
            // does not undo this, because no confirmation phrase contains "scene".
            if (has_hidden_markers(last_assistant_message(marker_history))) {
                decision.tone = Tone::canon_edit;
                decision.task_type = TaskType::canon_edit;
                log()->info("Confirmation with prior proposals/entities — promoting to canon_edit");
            }
            // A bare "yes" names nobody, so the names are gathered from earlier user messages.
            // Spellings that differ only in ASCII case count once, and the first one met is kept.
            std::vector<std::string> carried;
            for (const MessageInput* item : recent_user_messages(history, 4)) {
                for (std::string& name : all_captures(item->content, patterns().mention_token)) {
                    if (!holds_name(carried, name)) carried.push_back(std::move(name));
                }
            }
            if (!carried.empty()) {
                log()->info("Confirmation: carrying forward {} mention(s) from history", carried.size());
                for (std::string& name : carried) {
                    // The caller's list is extended in place, with names it already holds left
                    // out.
                    if (!holds_name(mentions, name)) mentions.push_back(std::move(name));
                }
            }
            log()->info("Short confirmation detected — setting write_action=true");
        }
    }
    // With history, a verb alone is enough, as in "make it darker"; no object word is needed and
    // the tone stays as it is.
    if (!decision.write_action && !history.empty() && contains_any(lower, follow_up_verbs)) {
        decision.write_action = true;
        log()->info("Follow-up write verb detected with history — setting write_action=true");
    }
    // Changes the tone only; task_type keeps its value.
    if (lower.find("scene") != std::string::npos && contains_any(lower, scene_verbs) && decision.write_action &&
        decision.tone == Tone::canon_edit) {
        decision.tone = Tone::canonical;
        log()->info("Scene write detected — overriding CanonEdit tone to Canonical");
    }
}

}  // namespace pagora::chat_turn

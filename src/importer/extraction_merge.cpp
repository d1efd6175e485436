/*
 * Folds the records of all chunks into one result in which each entity appears under the first
 * name it was met with. Names become lists of normalised words; NameIndex finds the earliest kept
 * entry that a new name matches, and PairIndex does the like for the two ends of a relationship.
 * Both use hashed runs of words and must agree with words_match, which names_match uses directly.
 * The merge takes one kind after another, shares one cancel counter among them, and sorts
 * characters, locations and items only once their lists are complete, since the indexes hold
 * positions.
 */
#include "importer/extraction_merge.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "text/utf8_text.h"
#include "workspace/word_count.h"

using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::importer {

namespace {

// Entries must be in lower case, because is_stop_alias lowers the alias before it looks here.
constexpr std::array<std::string_view, 24> alias_stop_words{
    "he", "she", "they", "him", "her", "them", "it", "his", "its", "the", "a",    "an",
    "this", "that", "who", "whom", "i", "me", "my", "we", "us", "our", "you", "your"};

using Words = std::vector<std::string>;

/// The normalised name cut at Unicode white space, the form every comparison uses.
Words name_words(std::string_view name) {
    // Needs a variable of its own: the split words are views into it until they are copied out
    // below.
    std::string lower = normalise_entity_name(name);
    Words words;
    for (std::string_view word : workspace::split_words(lower)) words.emplace_back(word);
    return words;
}

// An empty part would count as a run of any non-empty whole, so words_match settles empty names
// before it calls this.
bool is_run_of(const Words& part, const Words& whole) {
    if (part.size() > whole.size()) return false;
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

bool words_match(const Words& a, const Words& b) {
    // An empty name (none is kept from a reply) matches only another empty one.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return is_run_of(a, b) || is_run_of(b, a);
}

/// Names longer than this many words are compared one by one; shorter ones are found by their runs.
constexpr std::size_t indexed_words = 8;

/// Records between two looks at the cancel flag.
constexpr std::size_t cancel_stride = 256;

/// One word of a key, with its length first, so no two word lists share a key.
void append_key_word(std::string& key, const std::string& word) {
    // The words "ab", "c" give "2:ab1:c" and "a", "bc" give "1:a2:bc", where plain joining would
    // give "abc" for both.
    key += std::to_string(word.size());
    key += ':';
    key += word;
}

std::string joined(const Words& words) {
    std::string key;
    for (const std::string& word : words) append_key_word(key, word);
    return key;
}

/// Every run of consecutive words of the name with at most `indexed_words` words, as keys; an empty
/// name has the one empty run.
template <class OnRun>
void for_each_run(const Words& words, OnRun on_run) {
    if (words.empty()) return on_run(std::string());
    for (std::size_t first = 0; first < words.size(); ++first) {
        std::string key;
        // The key grows by one word at a time, so "anna may grey" yields anna, anna may, anna may
        // grey, may, may grey, grey. A name of n words has at most 8n runs, which keeps the index
        // linear in the length of long names.
        for (std::size_t last = first; last < words.size() && last - first < indexed_words; ++last) {
            append_key_word(key, words[last]);
            on_run(key);
        }
    }
}

/// Names of numbered entries, for the first entry whose name matches another name (`words_match`).
class NameIndex {
public:
    void add(const Words& name, std::size_t entry) {
        // The whole name serves later names that contain it, its runs serve later names that it
        // contains. Two names that are both over the limit can be found by neither, so such names
        // are also listed for direct comparison.
        keep_first(exact_, joined(name), entry);
        for_each_run(name, [&](const std::string& run) { keep_first(runs_, run, entry); });
        if (name.size() > indexed_words) long_.emplace_back(name, entry);
    }

    /// The lowest entry with a name that matches `name`.
    std::optional<std::size_t> first_match(const Words& name) const {
        // Several entries may match; the lowest wins, so a record joins the entity that was met
        // first, whatever order the maps are searched in.
        std::optional<std::size_t> best;
        auto consider = [&](std::size_t entry) {
            if (!best || entry < *best) best = entry;
        };
        if (name.size() <= indexed_words) {
            // The name is a run of a kept one.
            if (auto found = runs_.find(joined(name)); found != runs_.end()) consider(found->second);
        }
        // A kept name is a run of this one.
        for_each_run(name, [&](const std::string& run) {
            if (auto found = exact_.find(run); found != exact_.end()) consider(found->second);
        });
        if (name.size() > indexed_words) {
            for (const auto& [kept, entry] : long_) {
                if (words_match(kept, name)) consider(entry);
            }
        }
        return best;
    }

private:
    static void keep_first(std::unordered_map<std::string, std::size_t>& map, const std::string& key, std::size_t entry) {
        auto [slot, added] = map.try_emplace(key, entry);
        // Entries do not always arrive in rising order: merge_characters adds a new alias to an
        // old entry after later entries are in, and the old one must then take over the key.
        if (!added && entry < slot->second) slot->second = entry;
    }

    std::unordered_map<std::string, std::size_t> exact_;
    std::unordered_map<std::string, std::size_t> runs_;
    std::vector<std::pair<Words, std::size_t>> long_;
};

/// The kept relationships' two ends, for whether a new one repeats a kept pair in either order.
class PairIndex {
public:
    void add(const Words& a, const Words& b) {
        // A pair with one long end is kept out of the keys altogether and compared with each query
        // by words_match.
        if (a.size() > indexed_words || b.size() > indexed_words) {
            long_.emplace_back(a, b);
            return;
        }
        std::vector<std::string> runs_a = runs_of(a), runs_b = runs_of(b);
        std::string whole_a = joined(a), whole_b = joined(b);
        // Each end matches when the new end is a run of the kept one (R) or the kept one a run of it (E).
        for (const std::string& run_a : runs_a) {
            // An end of eight words has 36 runs, so a pair adds at most 36 x 36 + 36 + 36 + 1 =
            // 1369 keys. This product is why the run length is capped.
            for (const std::string& run_b : runs_b) keys_.insert(key('R', run_a, 'R', run_b));
            keys_.insert(key('R', run_a, 'E', whole_b));
        }
        for (const std::string& run_b : runs_b) keys_.insert(key('E', whole_a, 'R', run_b));
        keys_.insert(key('E', whole_a, 'E', whole_b));
        short_.emplace_back(a, b);
    }

    /// Whether a kept pair matches (a, b) or (b, a) end by end.
    bool contains(const Words& a, const Words& b) const { return holds(a, b) || holds(b, a); }

private:
    static std::vector<std::string> runs_of(const Words& words) {
        std::vector<std::string> runs;
        for_each_run(words, [&](const std::string& run) { runs.push_back(run); });
        return runs;
    }
    static std::string key(char kind_a, const std::string& a, char kind_b, const std::string& b) {
        std::string out;
        out += kind_a;
        out += kind_b;
        // The length marks where the first end stops. Without it, the ends "anna grey" and "tom"
        // would share a key with "anna" and "grey tom"; with it, the lengths are 12 and 6.
        out += std::to_string(a.size());
        out += ':';
        out += a;
        out += b;
        return out;
    }

    bool holds(const Words& first, const Words& second) const {
        for (const auto& [kept_a, kept_b] : long_) {
            if (words_match(kept_a, first) && words_match(kept_b, second)) return true;
        }
        // A long end cannot be looked up whole among the keys, so the short pairs are scanned as
        // well.
        if (first.size() > indexed_words || second.size() > indexed_words) {
            for (const auto& [kept_a, kept_b] : short_) {
                if (words_match(kept_a, first) && words_match(kept_b, second)) return true;
            }
            return false;
        }
        std::vector<std::string> runs_first = runs_of(first), runs_second = runs_of(second);
        std::string whole_first = joined(first), whole_second = joined(second);
        // The letters mirror those in add: R looks up the whole new end among kept runs, E looks
        // up a run of the new end as a whole kept one. With "anna grey" and "tom" kept, the new
        // pair "anna" and "tom hall" is found under R with "anna" and E with "tom".
        if (keys_.count(key('R', whole_first, 'R', whole_second))) return true;
        for (const std::string& run : runs_second) {
            if (keys_.count(key('R', whole_first, 'E', run))) return true;
        }
        for (const std::string& run : runs_first) {
            if (keys_.count(key('E', run, 'R', whole_second))) return true;
            for (const std::string& other : runs_second) {
                if (keys_.count(key('E', run, 'E', other))) return true;
            }
        }
        return false;
    }

    std::unordered_set<std::string> keys_;
    std::vector<std::pair<Words, Words>> short_;
    std::vector<std::pair<Words, Words>> long_;
};

/// Looks at the cancel flag every `cancel_stride` records.
class CancelCheck {
public:
    explicit CancelCheck(const std::function<bool()>& cancelled) : cancelled_(cancelled) {}
    void operator()() {
        // The first look comes at record 256, so a shorter merge finishes without asking. An empty
        // function means the merge cannot be cancelled. The exception leaves the whole merge, and
        // no partial result is returned.
        if (++count_ % cancel_stride == 0 && cancelled_ && cancelled_()) throw ExtractionCancelled();
    }

private:
    // Held by reference, so the function must outlive the check.
    const std::function<bool()>& cancelled_;
    std::size_t count_ = 0;
};

// A record that gives no count still stands for one mention: 3 and 0 make 4. The sum is taken in
// 64 bits and stops at the 32-bit maximum instead of wrapping round to a small number.
std::uint32_t add_mentions(std::uint32_t total, std::uint32_t more) {
    std::uint64_t sum = std::uint64_t{total} + (more == 0 ? 1 : more);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// The first non-empty text stays; later ones are dropped, not joined to it.
void fill_if_empty(std::string& target, const std::string& value) {
    if (target.empty() && !value.empty()) target = value;
}

bool is_weak_role(const std::string& role) { return role == "minor" || role == "mentioned"; }
bool is_strong_role(const std::string& role) {
    return role == "protagonist" || role == "antagonist" || role == "supporting" || role == "foil";
}

struct MergedCharacter {
    ExtractedCharacter record;
    /// The kept aliases, for whether a new one is known already.
    NameIndex aliases;
};

bool is_stop_alias(const std::string& alias) {
    std::string lower = to_lower_unicode(trim_unicode_white_space(alias));
    // The length is in bytes, so a lone ASCII letter is dropped while a lone letter that takes two
    // bytes in UTF-8 is not.
    return lower.size() < 2 || std::find(alias_stop_words.begin(), alias_stop_words.end(), lower) != alias_stop_words.end();
}

std::vector<ExtractedCharacter> merge_characters(const std::vector<std::vector<ExtractedCharacter>>& batches,
                                                 CancelCheck& check) {
    std::vector<MergedCharacter> merged;
    // The first kept character whose name or an alias matches a name; and whose name matches an alias.
    NameIndex names_and_aliases;
    // Kept apart from the index above so that two characters who share nothing but an alias are
    // not merged: an alias of the new record is looked up among names only.
    NameIndex names;
    for (const auto& batch : batches) {
        for (const ExtractedCharacter& character : batch) {
            check();
            Words name = name_words(character.name);
            std::vector<Words> aliases;
            // Stays parallel to the record's own aliases; the loops below use one index for both.
            for (const std::string& alias : character.aliases) aliases.push_back(name_words(alias));
            std::optional<std::size_t> found = names_and_aliases.first_match(name);
            for (const Words& alias : aliases) {
                std::optional<std::size_t> by_alias = names.first_match(alias);
                // Name and aliases may point to different entries; the earlier one takes the
                // record, and the two entries themselves are not joined.
                if (by_alias && (!found || *by_alias < *found)) found = by_alias;
            }
            if (!found) {
                std::size_t entry = merged.size();
                MergedCharacter added{character, {}};
                // Same rule as in add_mentions, so a first record without a count weighs as much
                // as a later one.
                if (added.record.mentions == 0) added.record.mentions = 1;
                names.add(name, entry);
                names_and_aliases.add(name, entry);
                for (const Words& alias : aliases) {
                    names_and_aliases.add(alias, entry);
                    // The number is of no use here; this index is only asked whether anything
                    // matches.
                    added.aliases.add(alias, 0);
                }
                merged.push_back(std::move(added));
                continue;
            }
            MergedCharacter& kept = merged[*found];
            ExtractedCharacter& target = kept.record;
            target.mentions = add_mentions(target.mentions, character.mentions);
            for (std::size_t index = 0; index < character.aliases.size(); ++index) {
                // The match is by runs of words, so "Miss Grey" is not added when "Grey" is
                // already an alias.
                if (kept.aliases.first_match(aliases[index])) continue;
                target.aliases.push_back(character.aliases[index]);
                kept.aliases.add(aliases[index], 0);
                // Lets later records reach this entry by the new alias. The record's name is not
                // indexed: the entry keeps answering to the name it was created with.
                names_and_aliases.add(aliases[index], *found);
            }
            fill_if_empty(target.description, character.description);
            fill_if_empty(target.personality, character.personality);
            fill_if_empty(target.appearance, character.appearance);
            // A role changes at most once, from weak to strong; after that the first strong role
            // stands. A role in neither list is neither replaced nor taken over.
            if (is_weak_role(target.role) && is_strong_role(character.role)) target.role = character.role;
        }
    }
    std::vector<ExtractedCharacter> out;
    out.reserve(merged.size());
    for (MergedCharacter& character : merged) {
        check();
        auto& aliases = character.record.aliases;
        aliases.erase(std::remove_if(aliases.begin(), aliases.end(), is_stop_alias), aliases.end());
        out.push_back(std::move(character.record));
    }
    return out;
}

/// Merges records by name only: `absorb` folds a later record into the first one that matches.
template <class T, class Absorb>
std::vector<T> merge_by_name(const std::vector<std::vector<T>>& batches, Absorb absorb, CancelCheck& check) {
    std::vector<T> merged;
    NameIndex names;
    for (const auto& batch : batches) {
        for (const T& record : batch) {
            check();
            Words name = name_words(record.name);
            if (std::optional<std::size_t> found = names.first_match(name)) {
                absorb(merged[*found], record);
                continue;
            }
            // Must come before the push, while the size is still the position that the record is
            // about to get.
            names.add(name, merged.size());
            merged.push_back(record);
            // Lets the template also serve record types that have no mention count.
            if constexpr (requires { record.mentions; }) {
                if (merged.back().mentions == 0) merged.back().mentions = 1;
            }
        }
    }
    return merged;
}

template <class T>
void sort_by_mentions(std::vector<T>& records) {
    // Being stable, it leaves records with equal counts in the order they were first met.
    std::stable_sort(records.begin(), records.end(), [](const T& a, const T& b) { return a.mentions > b.mentions; });
}

std::vector<ExtractedRelationship> merge_relationships(const std::vector<std::vector<ExtractedRelationship>>& batches,
                                                       CancelCheck& check) {
    std::vector<ExtractedRelationship> kept;
    PairIndex ends;
    for (const auto& batch : batches) {
        for (const ExtractedRelationship& relationship : batch) {
            check();
            Words a = name_words(relationship.character_a);
            Words b = name_words(relationship.character_b);
            // A repeated pair is dropped whole: only the first relationship between two characters
            // is kept, even if a later one differs in its other fields.
            if (ends.contains(a, b)) continue;
            kept.push_back(relationship);
            ends.add(a, b);
        }
    }
    return kept;
}

}  // namespace

std::string normalise_entity_name(std::string_view name) {
    std::string lower = to_lower_unicode(name);
    return std::string(trim_unicode_white_space(lower));
}

bool names_match(std::string_view a, std::string_view b) { return words_match(name_words(a), name_words(b)); }

std::vector<ChapterEntities> clone_chapter_entity_sets(const ChapterNameSets& character_names,
                                                       const ChapterNameSets& location_names,
                                                       const ChapterNameSets& item_names, std::size_t chapter_count) {
    auto names_of = [](const ChapterNameSets& sets, std::size_t index) {
        // A list with fewer chapters than the count reads as having no names there, so the three
        // lists may differ in length.
        if (index >= sets.size()) return std::vector<std::string>();
        return std::vector<std::string>(sets[index].begin(), sets[index].end());
    };
    std::vector<ChapterEntities> out;
    for (std::size_t index = 0; index < chapter_count; ++index) {
        ChapterEntities entry{index, names_of(character_names, index), names_of(location_names, index),
                              names_of(item_names, index)};
        // Chapters without names leave no entry, so a place in the output is not a chapter number:
        // with names in chapters 0 and 2 only, the second entry carries index 2.
        if (entry.character_names.empty() && entry.location_names.empty() && entry.item_names.empty()) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

ExtractionResult merge_extraction_batches(const ExtractionBatches& batches, const ChapterNameSets& character_names,
                                          const ChapterNameSets& location_names, const ChapterNameSets& item_names,
                                          std::size_t chapter_count, const std::function<bool()>& cancelled) {
    // One counter runs through all five merges, so many short lists together still reach the next
    // look at the flag.
    CancelCheck check(cancelled);
    ExtractionResult result;
    result.characters = merge_characters(batches.characters, check);
    sort_by_mentions(result.characters);
    result.locations = merge_by_name(batches.locations, [](ExtractedLocation& kept, const ExtractedLocation& later) {
        kept.mentions = add_mentions(kept.mentions, later.mentions);
        fill_if_empty(kept.description, later.description);
        fill_if_empty(kept.location_type, later.location_type);
    }, check);
    sort_by_mentions(result.locations);

    result.items = merge_by_name(batches.items, [](ExtractedItem& kept, const ExtractedItem& later) {
        kept.mentions = add_mentions(kept.mentions, later.mentions);
        fill_if_empty(kept.description, later.description);
        fill_if_empty(kept.significance, later.significance);
    }, check);
    sort_by_mentions(result.items);

    // A later event of a matching name is dropped, so the first one stands with its own chapter.
    // Events and relationships are not sorted and stay in the order they were met.
    result.events = merge_by_name(batches.events, [](ExtractedEvent&, const ExtractedEvent&) {}, check);
    result.relationships = merge_relationships(batches.relationships, check);
    // These are the names as the replies gave them, so a chapter may list a form that the merged
    // lists hold under another name.
    result.chapter_entities = clone_chapter_entity_sets(character_names, location_names, item_names, chapter_count);
    return result;
}

}  // namespace pagora::importer

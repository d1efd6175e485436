#include "importer/extraction_merge.h"

#include <algorithm>
#include <array>
#include <limits>

#include "text/utf8_text.h"
#include "workspace/word_count.h"

namespace pagora::importer {

const json::Record<ChapterEntities>& json_record(const ChapterEntities*) {
    using R = ChapterEntities;
    static const json::Record<R> record{"ChapterEntities",
                                        {
                                            json::field("chapter_index", &R::chapter_index),
                                            json::field("character_names", &R::character_names),
                                            json::field("location_names", &R::location_names),
                                            json::field("item_names", &R::item_names),
                                        }};
    return record;
}

const json::Record<ExtractionResult>& json_record(const ExtractionResult*) {
    using R = ExtractionResult;
    static const json::Record<R> record{"ExtractionResult",
                                        {
                                            json::field("characters", &R::characters),
                                            json::field("locations", &R::locations),
                                            json::field("items", &R::items),
                                            json::field("events", &R::events),
                                            json::field("relationships", &R::relationships),
                                            json::field("chapter_entities", &R::chapter_entities),
                                        }};
    return record;
}

namespace {

constexpr std::array<std::string_view, 24> alias_stop_words{
    "he", "she", "they", "him", "her", "them", "it", "his", "its", "the", "a",    "an",
    "this", "that", "who", "whom", "i", "me", "my", "we", "us", "our", "you", "your"};

using Words = std::vector<std::string>;

/// The normalised name cut at Unicode white space, the form every comparison uses.
Words name_words(std::string_view name) {
    std::string lower = normalise_entity_name(name);
    Words words;
    for (std::string_view word : workspace::split_words(lower)) words.emplace_back(word);
    return words;
}

bool is_run_of(const Words& part, const Words& whole) {
    if (part.size() > whole.size()) return false;
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

bool words_match(const Words& a, const Words& b) {
    // An empty name (none is kept from a reply) matches only another empty one.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return is_run_of(a, b) || is_run_of(b, a);
}

std::uint32_t add_mentions(std::uint32_t total, std::uint32_t more) {
    std::uint64_t sum = std::uint64_t{total} + (more == 0 ? 1 : more);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

void fill_if_empty(std::string& target, const std::string& value) {
    if (target.empty() && !value.empty()) target = value;
}

bool is_weak_role(const std::string& role) { return role == "minor" || role == "mentioned"; }
bool is_strong_role(const std::string& role) {
    return role == "protagonist" || role == "antagonist" || role == "supporting" || role == "foil";
}

struct MergedCharacter {
    ExtractedCharacter record;
    Words name;
    std::vector<Words> aliases;
};

bool character_matches(const MergedCharacter& merged, const Words& name, const std::vector<Words>& aliases) {
    if (words_match(merged.name, name)) return true;
    for (const Words& alias : merged.aliases) {
        if (words_match(alias, name)) return true;
    }
    for (const Words& alias : aliases) {
        if (words_match(merged.name, alias)) return true;
    }
    return false;
}

bool is_stop_alias(const std::string& alias) {
    std::string lower = to_lower_unicode(trim_unicode_white_space(alias));
    return lower.size() < 2 || std::find(alias_stop_words.begin(), alias_stop_words.end(), lower) != alias_stop_words.end();
}

std::vector<ExtractedCharacter> merge_characters(const std::vector<std::vector<ExtractedCharacter>>& batches) {
    std::vector<MergedCharacter> merged;
    for (const auto& batch : batches) {
        for (const ExtractedCharacter& character : batch) {
            Words name = name_words(character.name);
            std::vector<Words> aliases;
            for (const std::string& alias : character.aliases) aliases.push_back(name_words(alias));
            auto found = std::find_if(merged.begin(), merged.end(), [&](const MergedCharacter& candidate) {
                return character_matches(candidate, name, aliases);
            });
            if (found == merged.end()) {
                MergedCharacter added{character, std::move(name), std::move(aliases)};
                if (added.record.mentions == 0) added.record.mentions = 1;
                merged.push_back(std::move(added));
                continue;
            }
            ExtractedCharacter& target = found->record;
            target.mentions = add_mentions(target.mentions, character.mentions);
            for (std::size_t index = 0; index < character.aliases.size(); ++index) {
                bool known = std::any_of(found->aliases.begin(), found->aliases.end(),
                                         [&](const Words& alias) { return words_match(alias, aliases[index]); });
                if (known) continue;
                target.aliases.push_back(character.aliases[index]);
                found->aliases.push_back(aliases[index]);
            }
            fill_if_empty(target.description, character.description);
            fill_if_empty(target.personality, character.personality);
            fill_if_empty(target.appearance, character.appearance);
            if (is_weak_role(target.role) && is_strong_role(character.role)) target.role = character.role;
        }
    }
    std::vector<ExtractedCharacter> out;
    out.reserve(merged.size());
    for (MergedCharacter& character : merged) {
        auto& aliases = character.record.aliases;
        aliases.erase(std::remove_if(aliases.begin(), aliases.end(), is_stop_alias), aliases.end());
        out.push_back(std::move(character.record));
    }
    return out;
}

/// Merges records by name only: `absorb` folds a later record into the first one that matches.
template <class T, class Absorb>
std::vector<T> merge_by_name(const std::vector<std::vector<T>>& batches, Absorb absorb) {
    std::vector<T> merged;
    std::vector<Words> names;
    for (const auto& batch : batches) {
        for (const T& record : batch) {
            Words name = name_words(record.name);
            auto found = std::find_if(names.begin(), names.end(), [&](const Words& kept) { return words_match(kept, name); });
            if (found != names.end()) {
                absorb(merged[static_cast<std::size_t>(found - names.begin())], record);
                continue;
            }
            merged.push_back(record);
            if constexpr (requires { record.mentions; }) {
                if (merged.back().mentions == 0) merged.back().mentions = 1;
            }
            names.push_back(std::move(name));
        }
    }
    return merged;
}

template <class T>
void sort_by_mentions(std::vector<T>& records) {
    std::stable_sort(records.begin(), records.end(), [](const T& a, const T& b) { return a.mentions > b.mentions; });
}

std::vector<ExtractedRelationship> merge_relationships(const std::vector<std::vector<ExtractedRelationship>>& batches) {
    std::vector<ExtractedRelationship> kept;
    std::vector<std::pair<Words, Words>> ends;
    for (const auto& batch : batches) {
        for (const ExtractedRelationship& relationship : batch) {
            Words a = name_words(relationship.character_a);
            Words b = name_words(relationship.character_b);
            bool duplicate = std::any_of(ends.begin(), ends.end(), [&](const auto& pair) {
                return (words_match(pair.first, a) && words_match(pair.second, b)) ||
                       (words_match(pair.first, b) && words_match(pair.second, a));
            });
            if (duplicate) continue;
            kept.push_back(relationship);
            ends.emplace_back(std::move(a), std::move(b));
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
        if (index >= sets.size()) return std::vector<std::string>();
        return std::vector<std::string>(sets[index].begin(), sets[index].end());
    };
    std::vector<ChapterEntities> out;
    for (std::size_t index = 0; index < chapter_count; ++index) {
        ChapterEntities entry{index, names_of(character_names, index), names_of(location_names, index),
                              names_of(item_names, index)};
        if (entry.character_names.empty() && entry.location_names.empty() && entry.item_names.empty()) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

ExtractionResult merge_extraction_batches(const ExtractionBatches& batches, const ChapterNameSets& character_names,
                                          const ChapterNameSets& location_names, const ChapterNameSets& item_names,
                                          std::size_t chapter_count) {
    ExtractionResult result;
    result.characters = merge_characters(batches.characters);
    sort_by_mentions(result.characters);
    result.locations = merge_by_name(batches.locations, [](ExtractedLocation& kept, const ExtractedLocation& later) {
        kept.mentions = add_mentions(kept.mentions, later.mentions);
        fill_if_empty(kept.description, later.description);
        fill_if_empty(kept.location_type, later.location_type);
    });
    sort_by_mentions(result.locations);

    result.items = merge_by_name(batches.items, [](ExtractedItem& kept, const ExtractedItem& later) {
        kept.mentions = add_mentions(kept.mentions, later.mentions);
        fill_if_empty(kept.description, later.description);
        fill_if_empty(kept.significance, later.significance);
    });
    sort_by_mentions(result.items);

    result.events = merge_by_name(batches.events, [](ExtractedEvent&, const ExtractedEvent&) {});
    result.relationships = merge_relationships(batches.relationships);
    result.chapter_entities = clone_chapter_entity_sets(character_names, location_names, item_names, chapter_count);
    return result;
}

}  // namespace pagora::importer

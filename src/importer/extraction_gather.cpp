/*
 * Runs extraction passes on threads and sorts their outcomes into a run's batches and per-chapter
 * name sets. The future from start_pass yields an outcome even when the pass throws, and add takes
 * a chunk's three outcomes together, parsing each reply that failed lets through. Chunks must be
 * added in order, because the merge favours the record it meets first.
 */
#include "importer/extraction_gather.h"

#include <exception>
#include <future>
#include <utility>

#include "importer/extraction_records.h"

namespace pagora::importer {

std::future<PassOutcome> start_pass(ExtractionPass pass, const std::string& model, const ExtractionChunk& chunk,
                                    const ExtractionJob& job) {
    // The pass, model and chunk are copied into the thread, but the job is held by reference and
    // must outlive it.
    return std::async(std::launch::async, [pass, model, chunk, &job] {
        try {
            return run_extraction_pass(pass, model, chunk, job);
        } catch (const std::exception& error) {
            return PassOutcome{std::nullopt, error.what(), std::nullopt};
        } catch (...) {
            return PassOutcome{std::nullopt, "pass ended abnormally", std::nullopt};
        }
    });
}

bool Gathered::failed(const PassOutcome& outcome) {
    if (outcome.reply) return false;
    ++failed_passes;
    if (outcome.provider_error) {
        ++unreached_passes;
        // Later provider errors replace earlier ones.
        last_error = outcome.provider_error;
    }
    return true;
}

void Gathered::add(const ExtractionChunk& chunk, const PassOutcome& characters, const PassOutcome& world,
                   const PassOutcome& relationships) {
    // Indexes the name sets unchecked, so it must be below the chapter count given to the
    // constructor.
    auto chapter = static_cast<std::size_t>(chunk.chapter_index);
    if (!failed(characters)) {
        auto read = parse_reply_array(*characters.reply, static_cast<const ExtractedCharacter*>(nullptr));
        // The reply exists but does not parse: failed did not count it, so it is counted here,
        // once.
        if (!read) ++failed_passes;
        else {
            for (const ExtractedCharacter& character : *read) character_names[chapter].insert(character.name);
            if (!read->empty()) batches.characters.push_back(std::move(*read));
        }
    }
    if (!failed(world)) {
        auto read = parse_reply_object(*world.reply);
        if (!read) ++failed_passes;
        else {
            for (const ExtractedLocation& location : read->locations) location_names[chapter].insert(location.name);
            for (const ExtractedItem& item : read->items) item_names[chapter].insert(item.name);
            // The chapter comes from the chunk, whatever the reply held.
            for (ExtractedEvent& event : read->events) event.chapter_index = chunk.chapter_index;
            if (!read->locations.empty()) batches.locations.push_back(std::move(read->locations));
            if (!read->items.empty()) batches.items.push_back(std::move(read->items));
            if (!read->events.empty()) batches.events.push_back(std::move(read->events));
        }
    }
    if (!failed(relationships)) {
        auto read = parse_reply_array(*relationships.reply, static_cast<const ExtractedRelationship*>(nullptr));
        if (!read) ++failed_passes;
        else if (!read->empty()) batches.relationships.push_back(std::move(*read));
    }
}

}  // namespace pagora::importer

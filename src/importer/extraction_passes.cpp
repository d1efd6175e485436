/*
 * Turns one chunk of manuscript text into one model reply for one pass. run_extraction_pass is the
 * way in: it takes a permit, then calls request_extraction, which builds the request from the
 * pass's prompt and turns a ProviderError into a PassOutcome. The failure text in that outcome
 * decides what follows, a timed wait for a rate limit or one last retry. The permits and the
 * cancel flag come from the ExtractionJob that the passes share.
 */
#include "importer/extraction_passes.h"
#include "base/best_effort.h"

#include <array>
#include <chrono>
#include <thread>

#include "base/logging.h"
#include "providers/provider_chat.h"
#include "text/utf8_text.h"

using pagora::base::AnyFailure;
using pagora::base::best_effort;
using pagora::providers::ChatArgs;
using pagora::providers::ProviderClient;
using pagora::providers::ProviderError;
using pagora::providers::ProviderResponse;
using pagora::providers::ProviderRole;
using pagora::providers::new_provider_message;
using pagora::providers::provider_chat;
using pagora::text::to_lower_unicode;

namespace pagora::importer {

namespace {

// The keys named here must match the JSON keys in ExtractedCharacter's record, so renaming one
// means changing both. The array it asks for is what parse_reply_array looks for between "[" and
// "]".
constexpr std::string_view characters_prompt = R"(You are a literary analyst. Extract ALL named characters from the following text excerpt.

Return ONLY a JSON array. Each element must have these fields:
- "name": string (canonical full name)
- "aliases": string[] (nicknames, titles, shortened names)
- "role": string (one of: "protagonist", "antagonist", "foil", "supporting", "minor", "mentioned")
- "description": string (1-2 sentence summary of who they are)
- "personality": string (key personality traits, brief)
- "appearance": string (physical description if mentioned)

Do NOT include unnamed characters (e.g. "the waiter", "a guard") unless they play a significant role.
Do NOT include generic pronouns (he, she, they, him, her, them, it) or articles (the) as aliases.
Return [] if no named characters appear.
Respond with ONLY the JSON array, no other text.)";

// Asks for one object because the reply is read as a single ExtractedWorld, whose record uses the
// same three keys. An event's chapter is not asked for, since the model sees one excerpt at a
// time.
constexpr std::string_view world_prompt = R"(You are a literary analyst. Extract locations, plot-critical items, and key events from the following text excerpt.

Return ONLY a JSON object with three arrays:

{
  "locations": [{ "name": "...", "location_type": "...", "description": "..." }],
  "items": [{ "name": "...", "item_type": "...", "description": "...", "significance": "..." }],
  "events": [{ "name": "...", "description": "..." }]
}

LOCATIONS — named places and settings:
- "name": the place name
- "location_type": e.g. "city", "building", "room", "country", "forest", "river"
- "description": 1-2 sentence description
- Skip vague references ("home", "the street") unless specifically named. Return [] if none.

ITEMS — only plot-critical objects (clues, weapons, keys, letters, artifacts, evidence):
- "name": the item name
- "item_type": e.g. "weapon", "letter", "key", "artifact", "evidence"
- "description": brief description
- "significance": why it matters to the plot
- Be highly selective: 0-3 per excerpt. Skip generic clothing, food, furniture. Return [] if none.

EVENTS — only major plot turning points and milestones:
- "name": short title, 3-8 words
- "description": 1-2 sentence description
- Only include events that significantly change the story direction: major revelations, deaths, arrivals/departures of key characters, pivotal decisions, climactic confrontations. 0-3 per excerpt maximum. Skip minor incidents, conversations, and everyday actions. Return [] if none.

Respond with ONLY the JSON object, no other text.)";

// The keys match ExtractedRelationship's record, apart from its "changes", which the model is not
// asked to give.
constexpr std::string_view relationships_prompt = R"(Extract the key character relationships from this text as a JSON array.

Each element: {"character_a": "Name", "character_b": "Name", "relationship_type": "type", "label": "qualifier or empty", "description": "one sentence"}

Relationship types: sibling, romantic, spouse, mentor, rival, ally, friend, parent, child, grandparent, employer, enemy, custom
For "custom" types, set "label" to a phrase like "pet owner of" or "servant of".

Focus on meaningful relationships: family, close allies, rivals, mentors, employers, pets. Skip fleeting interactions and unnamed characters.
Each pair should appear only once.
Respond with ONLY the JSON array, no other text.)";

// Indexed by the number of waits already made, so the array's length is also the limit on waits.
// Together they come to 270 seconds.
constexpr std::array<std::uint64_t, 3> backoff_seconds{60, 90, 120};
// Must stay in lower case, because the failure text is lowered before the search.
constexpr std::array<std::string_view, 4> rate_limit_markers{"429", "rate limit", "rate_limit", "too many requests"};

// Works on the failure's text, not on an error code, so the wording that request_extraction puts
// into it matters. "LLM call failed: Too Many Requests" is lowered first and then matches the last
// marker.
bool is_rate_limit(const std::string& failure) {
    std::string lower = to_lower_unicode(failure);
    for (std::string_view marker : rate_limit_markers) {
        if (lower.find(marker) != std::string::npos) return true;
    }
    return false;
}

std::shared_ptr<spdlog::logger> log() { return logging::target("app_lib::commands_import"); }

/// Holds one permit from the start of a pass to its end.
class Permit {
public:
    // Blocks until a permit is free. The semaphore is held by reference and has to outlive this
    // object.
    explicit Permit(std::counting_semaphore<3>& permits) : permits_(permits) { permits_.acquire(); }
    ~Permit() { permits_.release(); }
    // A copy would release the same permit twice.
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;

private:
    std::counting_semaphore<3>& permits_;
};

}  // namespace

const char* pass_name(ExtractionPass pass) {
    switch (pass) {
    case ExtractionPass::characters: return "characters";
    case ExtractionPass::world: return "world";
    case ExtractionPass::relationships: return "relationships";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast. Leaving
    // out a default case lets the compiler warn when a new pass is not handled above.
    return "characters";
}

// The view points at a constant with static lifetime, so it stays valid after the call. The
// fallback is the same pass as in pass_name, which keeps log lines and prompts in step.
std::string_view pass_prompt(ExtractionPass pass) {
    switch (pass) {
    case ExtractionPass::characters: return characters_prompt;
    case ExtractionPass::world: return world_prompt;
    case ExtractionPass::relationships: return relationships_prompt;
    }
    return characters_prompt;
}

ExtractionClock real_extraction_clock() {
    return {[] { std::this_thread::sleep_for(std::chrono::seconds(1)); }};
}

ChatArgs extraction_request(ExtractionPass pass, const std::string& model, const std::string& chunk_text) {
    ChatArgs args;
    args.messages = {new_provider_message(ProviderRole::system, std::string(pass_prompt(pass))),
                     new_provider_message(ProviderRole::user, chunk_text)};
    args.model = model;
    args.temperature = 0.1F;
    // The world pass returns three lists in one reply and gets twice the room of the others.
    args.max_tokens = pass == ExtractionPass::world ? 3072 : 1536;
    args.num_ctx = 4096;
    args.keep_alive = std::string(1, '0');
    args.think = false;
    return args;
}

// Only ProviderError becomes an outcome; another exception passes through to the caller. The error
// is kept beside its text so that the run can later word it for the author.
PassOutcome request_extraction(ExtractionPass pass, const std::string& model, const std::string& chunk_text,
                               const std::optional<ProviderClient>& client) {
    try {
        ProviderResponse response = provider_chat(client, extraction_request(pass, model, chunk_text));
        return {std::move(response.content), {}, std::nullopt};
    } catch (const ProviderError& error) {
        return {std::nullopt, "LLM call failed: " + error.display(), error};
    }
}

PassOutcome run_extraction_pass(ExtractionPass pass, const std::string& model, const ExtractionChunk& chunk,
                                const ExtractionJob& job) {
    // Taken before the first call and held through waits and retries, so a pass sitting out a rate
    // limit still occupies one of the permits. The destructor gives it back on each return and on
    // an exception.
    Permit permit(*job.permits);
    std::size_t backoffs = 0;
    for (;;) {
        PassOutcome outcome = request_extraction(pass, model, chunk.text, *job.client);
        if (outcome.reply) return outcome;
        // At most five calls are made: the first, one after each of the three waits, and the retry
        // below. If the fourth call is still rate limited, backoffs is 3 and the pass goes to that
        // retry without another wait.
        if (!is_rate_limit(outcome.failure) || backoffs >= backoff_seconds.size()) {
            log()->warn("Extraction failed for chunk {} pass {}: {}", chunk.chunk_index, pass_name(pass),
                        outcome.failure);
            PassOutcome retry = request_extraction(pass, model, chunk.text, *job.client);
            if (!retry.reply) {
                log()->error("Retry also failed for chunk {} pass {}: {}", chunk.chunk_index, pass_name(pass),
                             retry.failure);
            }
            // Returned whether it worked or not, so after two failures the caller sees the second
            // one's text and error.
            return retry;
        }
        std::uint64_t wait = backoff_seconds[backoffs];
        log()->warn("Rate limited on chunk {} pass {} — waiting {}s (attempt {})", chunk.chunk_index, pass_name(pass),
                    wait, backoffs + 1);
        best_effort<AnyFailure>("announce the rate-limit wait", [&] {
            job.events.send_event("rate_limited", {{"retry_after_secs", wait}});
        });
        // Waiting in single seconds lets a cancel cut a long wait short. The flag is read before
        // each sleep: one set during the tenth second of 60 ends the pass before the eleventh.
        // Relaxed order is enough because the flag guards no other data.
        for (std::uint64_t second = 0; second < wait; ++second) {
            if (job.cancel_flag->load(std::memory_order_relaxed)) return {std::nullopt, "Cancelled", std::nullopt};
            job.clock.sleep_one_second();
        }
        ++backoffs;
    }
}

}  // namespace pagora::importer

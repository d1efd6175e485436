// What the prompt says of the story's entities and of the author's place: mention profiles, the
// entity index and the page context.
#include <algorithm>

#include "base/app_error.h"
#include "base/logging.h"
#include "chat/mentions.h"
#include "chat_turn/canon_sources.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/editor_location.h"
#include "database/connection.h"

using pagora::db::open_existing_project_database;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

constexpr const char* outline_tool_text =
    "\n\nOUTLINE TOOL: You have access to manage_outline for building and refining chapter/scene outlines. When you "
    "use it, the preview will appear on the workspace board (the app will switch there automatically). Use it "
    "whenever the conversation calls for structural outline changes, regardless of which page the user is currently "
    "viewing.";

constexpr const char* workspace_text =
    "\n\nWORKSPACE OUTLINE MODE: The user is viewing the workspace board — this is the outlining and brainstorming "
    "stage. Use manage_outline to build, expand, or refine chapter/scene outlines. Keep synopses to 1-2 concise lines "
    "each. Changes appear as a preview on the board — the user can accept, dismiss, or ask for tweaks before anything "
    "is committed. If they ask for adjustments, call manage_outline again with updated operations to replace the "
    "preview. You can discuss pacing, structure, and plot without triggering a new preview — only call the tool when "
    "the user wants actual outline changes.";

// AppError carries its text in message(), so it is tried first; any other exception falls back to
// what().
std::string error_text(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return error.what();
}

// Only A to Z are folded; bytes of non-ASCII letters must match exactly. The size test has to come
// first, because std::equal is given no end for b and would read past a shorter one.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; };
               return lower(x) == lower(y);
           });
}

}  // namespace

// Builds the name list, resolves it to profiles, reads the entity index and the editor location,
// then joins these into two optional texts. Database failures are caught on the way, so a project
// that cannot be opened costs the turn context but does not end it.
CanonResult gather_canon_context(const TurnSetup& setup, const RouteResult& route, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    CanonResult canon;
    std::vector<std::string> history_mentions = history_mentions_of(route.marker_history);
    canon.mention_names = route.mentions;
    // Each history name is compared with the growing list, so names differing only in ASCII case
    // collapse and the first spelling wins. Route mentions ["Mara"] with history ["mara", "Tom"]
    // give ["Mara", "Tom"].
    for (const std::string& name : history_mentions) {
        bool held = std::any_of(canon.mention_names.begin(), canon.mention_names.end(),
                                [&](const std::string& known) { return ascii_equal_ignoring_case(known, name); });
        if (!held) canon.mention_names.push_back(name);
    }
    const Tone tone = route.decision.tone;
    const bool compact = tone == Tone::analytical || tone == Tone::conversational;

    std::optional<std::string> profiles;
    if (!canon.mention_names.empty() && !args.project_id.empty()) {
        try {
            SQLite::Database connection = open_existing_project_database(args.project_id);
            // The inner try keeps two failures apart: one while resolving is logged and also
            // traced as mentions_error, while a database that does not open reaches the outer
            // handler and is only logged.
            try {
                profiles = chat::resolve_mentions(connection, canon.mention_names, compact);
                if (profiles) {
                    record_trace_step(tracer, "mentions_resolved",
                                      {{"explicit", route.mentions},
                                       {"from_history", history_mentions},
                                       {"all_resolved", canon.mention_names},
                                       {"compact", compact}});
                }
            } catch (const std::exception& error) {
                log()->warn("Mention resolution failed: {}", error_text(error));
                record_trace_step(tracer, "mentions_error", {{"error", error_text(error)}});
                // The try also covers the trace step, so profiles may already be filled when
                // control arrives here; it is emptied to leave no result beside a reported error.
                profiles.reset();
            }
        } catch (const std::exception& error) {
            log()->warn("Could not open DB for mention resolution: {}", error_text(error));
        }
    }

    std::optional<std::string> index;
    std::optional<std::string> location;
    if (!args.project_id.empty()) {
        try {
            // This is a connection of its own, since the one above exists only when there are
            // names to resolve, while the index is wanted for every turn with a project.
            SQLite::Database connection = open_existing_project_database(args.project_id);
            index = entity_index(connection);
            if (args.book_id || args.scene_id) {
                // The location has its own handler so that a failure in it leaves the index,
                // already read, in place.
                try {
                    location = describe_editor_location(connection, args.book_id, args.scene_id);
                } catch (const std::exception&) {
                    location.reset();
                }
            }
        } catch (const std::exception&) {
            // Without the database there is no index and no location.
        }
    }
    // Profiles come before the index, parted by a blank line. With only one of them it stands
    // alone, and with neither canon_context stays empty.
    if (profiles && index) {
        canon.canon_context = *profiles + "\n\n" + *index;
    } else if (profiles) {
        canon.canon_context = profiles;
    } else {
        canon.canon_context = index;
    }

    // A missing page counts as "editor", which decides below whether there is a page context at
    // all.
    const std::string page = args.active_page.value_or("editor");
    const char* instructions = page == "workspace" ? workspace_text : outline_tool_text;
    if (location) {
        // For page "workspace" the text is the location, a new line, "The user is currently on the
        // workspace page." and then the workspace instructions, which bring their own blank line.
        canon.page_context = *location + "\nThe user is currently on the " + page + " page." + instructions;
    } else if (page != "editor") {
        canon.page_context = "The user is currently on the " + page + " page." + instructions;
    } else {
        // On the editor page without a known location nothing is said, so the outline tool text is
        // left out as well.
        canon.page_context.reset();
    }
    if (canon.page_context) {
        record_trace_step(tracer, "editor_location", {{"location", *canon.page_context}, {"page", page}});
    }
    // Reached after the caught failures too, so the page sees this status whatever context could
    // be gathered.
    send_chat_event(setup.events, ChatStreamEvent::status("Generating response..."));
    return canon;
}

}  // namespace pagora::chat_turn

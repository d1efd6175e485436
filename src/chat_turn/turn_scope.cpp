// Scope resolution of one turn (from the decision's references, else from the editor's place) and the
// retrieval decision.
#include "base/app_error.h"
#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "database/connection.h"
#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

using pagora::db::open_existing_project_database;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

// AppError is asked for its own message, while other exceptions give their what() text.
std::string error_text(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return error.what();
}

// An absent id appears in the trace as JSON null, so the key is present either way.
nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// Resolves the places named in the router's decision against the project database. No project, a
// database that does not open or a failed lookup all give no scope, and only the failed lookup is
// logged.
std::optional<TurnScope> scope_from_refs(const TurnSetup& setup, const RouterDecision& decision, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    if (args.project_id.empty()) return std::nullopt;
    // The optional lets the connection be opened inside the try block and still live on after it.
    std::optional<SQLite::Database> connection;
    try {
        connection.emplace(open_existing_project_database(args.project_id));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<index::StructuralRef> refs;
    // Copies each reference into the index module's own type, in the same order.
    for (const StructuralRef& ref : decision.structural_refs) refs.push_back({ref.level, ref.identifier});
    try {
        TurnScope scope = index::resolve_structural_refs(*connection, refs, args.book_id);
        // Traced even when no id was found, so the trace shows that the references were looked up.
        // The editor's scope below is traced only when it holds something.
        record_trace_step(tracer, "structural_refs_resolved",
                          {{"book_ids", scope.book_ids},
                           {"chapter_ids", scope.chapter_ids},
                           {"scene_ids", scope.scene_ids},
                           {"scoped_by_editor_book", args.book_id.has_value()}});
        return scope;
    } catch (const std::exception& error) {
        log()->warn("Structural ref resolution failed: {}", error_text(error));
        return std::nullopt;
    }
}

// Derives a scope from the book or scene open in the editor; either one is enough. Failures are
// handled as in scope_from_refs.
std::optional<TurnScope> scope_from_editor(const TurnSetup& setup, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    if (args.project_id.empty() || (!args.book_id && !args.scene_id)) return std::nullopt;
    std::optional<SQLite::Database> connection;
    try {
        connection.emplace(open_existing_project_database(args.project_id));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    try {
        TurnScope scope = index::find_scope_scenes(*connection, args.book_id, args.scene_id);
        // A lookup without any id counts as no scope and leaves no trace step.
        if (scope.book_ids.empty() && scope.chapter_ids.empty() && scope.scene_ids.empty()) return std::nullopt;
        record_trace_step(tracer, "implicit_editor_scope",
                          {{"book_ids", scope.book_ids},
                           {"chapter_ids", scope.chapter_ids},
                           {"chapter_names", scope.chapter_names},
                           {"scene_ids", scope.scene_ids},
                           {"editor_book_id", optional_text(args.book_id)},
                           {"editor_scene_id", optional_text(args.scene_id)}});
        return scope;
    } catch (const std::exception& error) {
        log()->warn("Implicit scope resolution failed: {}", error_text(error));
        return std::nullopt;
    }
}

}  // namespace

// References in the decision take precedence over the editor's place. If they fail to resolve, the
// result is an empty scope and the editor is not consulted instead, so a question about one
// chapter is not answered from another.
RetrievalScope resolve_turn_scope(const TurnSetup& setup, const RouteResult& route, Tracer& tracer) {
    std::optional<TurnScope> scope = route.decision.structural_refs.empty()
                                         ? scope_from_editor(setup, tracer)
                                         : scope_from_refs(setup, route.decision, tracer);
    if (!scope) return RetrievalScope{};
    // The book ids serve only the trace and the emptiness test above; retrieval is narrowed by
    // chapters and scenes.
    return {scope->chapter_ids, scope->chapter_names, scope->scene_ids};
}

// Decides whether the turn needs context at all. The checks run in order and the first that
// applies ends it, so a write action skips retrieval even when the decision also has search
// queries.
RetrievalResult decide_retrieval(const TurnSetup& setup, const RouteResult& route, const RetrievalScope& scope,
                                 Tracer& tracer) {
    const RouterDecision& decision = route.decision;
    if (decision.write_action) {
        record_trace_step(tracer, "retrieval_skipped", {{"reason", "write_action"}});
        return {};
    }
    // Looks at the decision and not at the resolved scope: with a scene open in the editor but no
    // queries and no references, retrieval is still skipped.
    if (decision.search_queries.empty() && decision.structural_refs.empty()) {
        record_trace_step(tracer, "retrieval_skipped", {{"reason", "no_queries_no_scope"}});
        return {};
    }
    // Without a vectors directory there is nothing to search. This check also guards the
    // dereference in retrieve_for_turn.
    if (!setup.vectors_dir) return {};
    // Sent only once every check has passed, so the page shows this status only when retrieval
    // really starts.
    send_chat_event(setup.events, ChatStreamEvent::status("Retrieving context..."));
    return retrieve_for_turn(setup, route, scope, tracer);
}

}  // namespace pagora::chat_turn

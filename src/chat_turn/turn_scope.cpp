// Scope resolution, the retrieval decision and the retrieval of one turn.
#include <algorithm>

#include "base/app_error.h"
#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "database/connection.h"
#include "index/vector_store.h"
#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

using pagora::db::ChunkHit;
using pagora::db::CollectionStats;
using pagora::db::open_existing_project_database;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

std::string error_text(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return error.what();
}

nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

std::optional<TurnScope> scope_from_refs(const TurnSetup& setup, const RouterDecision& decision, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    if (args.project_id.empty()) return std::nullopt;
    std::optional<SQLite::Database> connection;
    try {
        connection.emplace(open_existing_project_database(args.project_id));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<index::StructuralRef> refs;
    for (const StructuralRef& ref : decision.structural_refs) refs.push_back({ref.level, ref.identifier});
    try {
        TurnScope scope = index::resolve_structural_refs(*connection, refs, args.book_id);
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

void retrieval_failed(Tracer& tracer, const std::string& text) {
    log()->warn("Retrieval failed, continuing without context: {}", text);
    record_trace_step(tracer, "retrieval_error", {{"error", text}});
}

/// Every chunk of the scope's scenes, else of its chapters, else of its chapter names; none when the
/// scope names nothing or the index holds nothing of it.
std::vector<index::RetrievedChunk> scoped_chunks(const RetrievalScope& scope, Tracer& tracer,
                                                 index::VectorStore& store) {
    const char* field = !scope.scene_ids.empty() ? "scene_id" : !scope.chapter_ids.empty() ? "chapter_id" : nullptr;
    std::vector<index::RetrievedChunk> found;
    if (!field) return found;
    const std::vector<std::string>& values = field == std::string_view("scene_id") ? scope.scene_ids : scope.chapter_ids;
    for (const std::string& value : values) {
        for (ChunkHit& hit : index::chunks_by_metadata(store, field, value)) {
            found.push_back(index::retrieved_from_hit(std::move(hit)));
        }
    }
    record_trace_step(tracer, "metadata_retrieval",
                      {{"field", field}, {"ids", values}, {"total_chunks", found.size()}});
    if (found.empty() && !scope.chapter_names.empty()) {
        record_trace_step(tracer, "metadata_id_miss",
                          "Chapter IDs not found in index — trying chapter_name match (index may need rebuilding)");
        for (const std::string& name : scope.chapter_names) {
            for (ChunkHit& hit : index::chunks_by_metadata(store, "chapter_name", name)) {
                found.push_back(index::retrieved_from_hit(std::move(hit)));
            }
        }
        if (!found.empty()) {
            record_trace_step(tracer, "metadata_name_match",
                              {{"chapter_names", scope.chapter_names}, {"chunks_found", found.size()}});
        }
    }
    if (found.empty()) {
        record_trace_step(tracer, "metadata_fallback",
                          "No chunks found for this chapter — index may need rebuilding. Falling back to semantic "
                          "search.");
    } else {
        record_trace_step(tracer, "metadata_result",
                          {{"action", "returning all scoped chunks in narrative order"}, {"count", found.size()}});
    }
    return found;
}

}  // namespace

RetrievalScope resolve_turn_scope(const TurnSetup& setup, const RouteResult& route, Tracer& tracer) {
    std::optional<TurnScope> scope = route.decision.structural_refs.empty()
                                         ? scope_from_editor(setup, tracer)
                                         : scope_from_refs(setup, route.decision, tracer);
    if (!scope) return RetrievalScope{};
    return {scope->chapter_ids, scope->chapter_names, scope->scene_ids};
}

RetrievalResult decide_retrieval(const TurnSetup& setup, const RouteResult& route, const RetrievalScope& scope,
                                 Tracer& tracer) {
    const RouterDecision& decision = route.decision;
    if (decision.write_action) {
        record_trace_step(tracer, "retrieval_skipped", {{"reason", "write_action"}});
        return {};
    }
    if (decision.search_queries.empty() && decision.structural_refs.empty()) {
        record_trace_step(tracer, "retrieval_skipped", {{"reason", "no_queries_no_scope"}});
        return {};
    }
    if (!setup.vectors_dir) return {};
    send_chat_event(setup.events, ChatStreamEvent::status("Retrieving context..."));
    return retrieve_for_turn(setup, route, scope, tracer);
}

RetrievalResult retrieve_for_turn(const TurnSetup& setup, const RouteResult& route, const RetrievalScope& scope,
                                  Tracer& tracer) {
    record_trace_step(tracer, "retriever", {{"status", "Retrieving context..."}});
    std::vector<index::RetrievedChunk> chunks;
    try {
        {
            index::VectorStore store = index::open_vector_store(*setup.vectors_dir);
            try {
                index::IndexStats stats = index::vector_index_stats(store);
                nlohmann::json collections = nlohmann::json::array();
                for (const CollectionStats& collection : stats.collections) {
                    collections.push_back({{"name", collection.collection}, {"chunks", collection.chunk_count}});
                }
                record_trace_step(tracer, "vector_db_info",
                                  {{"total_chunks", stats.total_chunks}, {"collections", std::move(collections)}});
            } catch (const std::exception&) {
                // Without statistics retrieval goes on.
            }
            chunks = scoped_chunks(scope, tracer, store);
        }
        if (chunks.empty()) {
            index::TraceRecorder trace = [&](const std::string& label, json::Json data) {
                record_trace_step(tracer, label, json::parse_sorted(data.dump()));
            };
            std::optional<std::vector<std::string>> mentions;
            if (setup.args.mentions || !route.mentions.empty()) mentions = route.mentions;
            static const index::EmbeddingClient built_in = index::BuiltInEmbedder{};
            chunks = index::retrieve_context(*setup.vectors_dir, setup.embedder ? *setup.embedder : built_in,
                                             setup.settings, route.decision.search_queries, setup.args.message, trace,
                                             mentions);
        }
    } catch (const std::exception& error) {
        retrieval_failed(tracer, error_text(error));
        return {};
    }
    std::stable_sort(chunks.begin(), chunks.end(), [](const index::RetrievedChunk& a, const index::RetrievedChunk& b) {
        return index::narrative_order_key(a) < index::narrative_order_key(b);
    });
    record_trace_step(tracer, "retriever_result", {{"chunks", chunks.size()}});
    RetrievalResult retrieval;
    retrieval.chunks = std::move(chunks);
    retrieval.passages = index::format_retrieved_passages(retrieval.chunks);
    return retrieval;
}

}  // namespace pagora::chat_turn

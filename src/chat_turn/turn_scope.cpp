// Scope resolution, the retrieval decision and the retrieval of one turn.
#include <algorithm>

#include "base/app_error.h"
#include "base/logging.h"
#include "chat_turn/chat_events.h"
#include "chat_turn/chat_turn.h"
#include "database/connection.h"
#include "index/vector_store.h"
#include "json/record_fwd.h"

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

std::optional<TurnScope> scope_from_refs(ChatTurn& turn) {
    const ChatTurnArgs& args = turn.args;
    if (args.project_id.empty()) return std::nullopt;
    std::optional<SQLite::Database> connection;
    try {
        connection.emplace(open_existing_project_database(args.project_id));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<index::StructuralRef> refs;
    for (const StructuralRef& ref : turn.decision.structural_refs) refs.push_back({ref.level, ref.identifier});
    try {
        TurnScope scope = index::resolve_structural_refs(*connection, refs, args.book_id);
        record_trace_step(turn.tracer, "structural_refs_resolved",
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

std::optional<TurnScope> scope_from_editor(ChatTurn& turn) {
    const ChatTurnArgs& args = turn.args;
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
        record_trace_step(turn.tracer, "implicit_editor_scope",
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

void retrieval_failed(ChatTurn& turn, const std::string& text) {
    log()->warn("Retrieval failed, continuing without context: {}", text);
    record_trace_step(turn.tracer, "retrieval_error", {{"error", text}});
    turn.retrieved_chunks.clear();
}

/// Every chunk of the scope's scenes, else of its chapters, else of its chapter names; none when the
/// scope names nothing or the index holds nothing of it.
std::vector<index::RetrievedChunk> scoped_chunks(ChatTurn& turn, index::VectorStore& store) {
    const RetrievalScope& scope = turn.retrieval_scope;
    const char* field = !scope.scene_ids.empty() ? "scene_id" : !scope.chapter_ids.empty() ? "chapter_id" : nullptr;
    std::vector<index::RetrievedChunk> found;
    if (!field) return found;
    const std::vector<std::string>& values = field == std::string_view("scene_id") ? scope.scene_ids : scope.chapter_ids;
    for (const std::string& value : values) {
        for (ChunkHit& hit : index::chunks_by_metadata(store, field, value)) {
            found.push_back(index::retrieved_from_hit(std::move(hit)));
        }
    }
    record_trace_step(turn.tracer, "metadata_retrieval",
                      {{"field", field}, {"ids", values}, {"total_chunks", found.size()}});
    if (found.empty() && !scope.chapter_names.empty()) {
        record_trace_step(turn.tracer, "metadata_id_miss",
                          "Chapter IDs not found in index — trying chapter_name match (index may need rebuilding)");
        for (const std::string& name : scope.chapter_names) {
            for (ChunkHit& hit : index::chunks_by_metadata(store, "chapter_name", name)) {
                found.push_back(index::retrieved_from_hit(std::move(hit)));
            }
        }
        if (!found.empty()) {
            record_trace_step(turn.tracer, "metadata_name_match",
                              {{"chapter_names", scope.chapter_names}, {"chunks_found", found.size()}});
        }
    }
    if (found.empty()) {
        record_trace_step(turn.tracer, "metadata_fallback",
                          "No chunks found for this chapter — index may need rebuilding. Falling back to semantic "
                          "search.");
    } else {
        record_trace_step(turn.tracer, "metadata_result",
                          {{"action", "returning all scoped chunks in narrative order"}, {"count", found.size()}});
    }
    return found;
}

}  // namespace

void resolve_turn_scope(ChatTurn& turn) {
    turn.scope = turn.decision.structural_refs.empty() ? scope_from_editor(turn) : scope_from_refs(turn);
    turn.retrieval_scope = RetrievalScope{};
    turn.scope_chapter_ids.clear();
    if (turn.scope) {
        turn.retrieval_scope = {turn.scope->chapter_ids, turn.scope->chapter_names, turn.scope->scene_ids};
        turn.scope_chapter_ids = turn.scope->chapter_ids;
    }
}

void decide_retrieval(ChatTurn& turn) {
    const RouterDecision& decision = turn.decision;
    if (decision.write_action) {
        record_trace_step(turn.tracer, "retrieval_skipped", {{"reason", "write_action"}});
        return;
    }
    if (decision.search_queries.empty() && decision.structural_refs.empty()) {
        record_trace_step(turn.tracer, "retrieval_skipped", {{"reason", "no_queries_no_scope"}});
        return;
    }
    if (!turn.vectors_dir) return;
    send_chat_event(turn.events, ChatStreamEvent::status("Retrieving context..."));
    retrieve_for_turn(turn);
}

void retrieve_for_turn(ChatTurn& turn) {
    record_trace_step(turn.tracer, "retriever", {{"status", "Retrieving context..."}});
    std::vector<index::RetrievedChunk> chunks;
    try {
        {
            index::VectorStore store = index::open_vector_store(*turn.vectors_dir);
            try {
                index::IndexStats stats = index::vector_index_stats(store);
                nlohmann::json collections = nlohmann::json::array();
                for (const CollectionStats& collection : stats.collections) {
                    collections.push_back({{"name", collection.collection}, {"chunks", collection.chunk_count}});
                }
                record_trace_step(turn.tracer, "vector_db_info",
                                  {{"total_chunks", stats.total_chunks}, {"collections", std::move(collections)}});
            } catch (const std::exception&) {
                // Without statistics retrieval goes on.
            }
            chunks = scoped_chunks(turn, store);
        }
        if (chunks.empty()) {
            index::TraceRecorder trace = [&](const std::string& label, json::Json data) {
                record_trace_step(turn.tracer, label, nlohmann::json::parse(data.dump()));
            };
            std::optional<std::vector<std::string>> mentions;
            if (turn.args.mentions || !turn.mentions.empty()) mentions = turn.mentions;
            static const index::EmbeddingClient built_in = index::BuiltInEmbedder{};
            chunks = index::retrieve_context(*turn.vectors_dir, turn.embedder ? *turn.embedder : built_in,
                                             turn.settings, turn.decision.search_queries, turn.args.message, trace,
                                             mentions);
        }
    } catch (const std::exception& error) {
        retrieval_failed(turn, error_text(error));
        return;
    }
    std::stable_sort(chunks.begin(), chunks.end(), [](const index::RetrievedChunk& a, const index::RetrievedChunk& b) {
        return index::narrative_order_key(a) < index::narrative_order_key(b);
    });
    record_trace_step(turn.tracer, "retriever_result", {{"chunks", chunks.size()}});
    turn.retrieved_chunks = std::move(chunks);
    turn.retrieved_passages = index::format_retrieved_passages(turn.retrieved_chunks);
    turn.retrieved_chunk_count = turn.retrieved_chunks.size();
}

}  // namespace pagora::chat_turn

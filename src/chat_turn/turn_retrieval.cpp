// The retrieval of one turn: the scope's chunks, else the semantic search, in story order.
#include <algorithm>

#include "base/app_error.h"
#include "base/logging.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/scoped_chunks.h"
#include "index/vector_store.h"
#include "json/nlohmann_json.h"
#include "json/record_fwd.h"

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

// AppError is asked for its own message, while other exceptions give their what() text.
std::string error_text(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->message();
    return error.what();
}

void retrieval_failed(Tracer& tracer, const std::string& text) {
    log()->warn("Retrieval failed, continuing without context: {}", text);
    record_trace_step(tracer, "retrieval_error", {{"error", text}});
}

}  // namespace

// Tries the scope's chunks first and searches by meaning only when they yield none. Both ways
// share one try block, so an exception in either ends in an empty result and the turn goes on
// without context. The vectors directory must be set, as it is dereferenced unchecked.
RetrievalResult retrieve_for_turn(const TurnSetup& setup, const RouteResult& route, const RetrievalScope& scope,
                                  Tracer& tracer) {
    record_trace_step(tracer, "retriever", {{"status", "Retrieving context..."}});
    std::vector<index::RetrievedChunk> chunks;
    try {
        {
            // The inner block destroys this store before the search below, which is given the
            // directory and not the store.
            index::VectorStore store = index::open_vector_store(*setup.vectors_dir);
            trace_vector_index(tracer, store);
            chunks = scoped_chunks(scope, tracer, store);
        }
        if (chunks.empty()) {
            index::TraceRecorder trace = [&](const std::string& label, json::Json data) {
                // The data is written out and parsed again to give the trace the form that
                // parse_sorted makes.
                record_trace_step(tracer, label, json::parse_sorted(data.dump()));
            };
            std::optional<std::vector<std::string>> mentions;
            // An absent list and an empty one are kept apart: if the request carried mentions but
            // the route has none, an empty list is passed on.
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
    // The stable sort lets chunks with equal story keys keep the order in which they were found.
    std::stable_sort(chunks.begin(), chunks.end(), [](const index::RetrievedChunk& a, const index::RetrievedChunk& b) {
        return index::narrative_order_key(a) < index::narrative_order_key(b);
    });
    record_trace_step(tracer, "retriever_result", {{"chunks", chunks.size()}});
    RetrievalResult retrieval;
    retrieval.chunks = std::move(chunks);
    // Formatted after the sort, so the passages follow the same order as the chunks.
    retrieval.passages = index::format_retrieved_passages(retrieval.chunks);
    return retrieval;
}

}  // namespace pagora::chat_turn

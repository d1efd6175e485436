// The manuscript search tool: a query embedded and the turn's vector store ranked by similarity.
#include "base/app_error.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/tool_call_steps.h"
#include "database/project_layout.h"
#include "index/embedding_client.h"
#include "index/retriever.h"
#include "index/vector_store.h"
#include "settings/settings_file.h"

using pagora::db::ChunkHit;
using pagora::db::project_dir;
using pagora::db::project_layout;
using pagora::providers::JsonValue;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::chat_turn {

namespace {

/// The most passages one search returns.
constexpr std::size_t search_limit = 8;

}  // namespace

// Answers a query in steps that each end early with a message: check the arguments, embed the
// query, open the store, rank the chunks, format the passages. The checks come first, so a missing
// query or index costs no embedding call. success is set only after the search has run.
tools::ToolResult search_manuscript(const JsonValue& arguments, const std::optional<std::filesystem::path>& vectors_dir,
                                    const index::EmbeddingClient& embedder, const std::string& embedding_model,
                                    Tracer* tracer) {
    tools::ToolResult result;
    result.tool_name = "search_manuscript";  // the one tool answered from the vector index
    std::optional<std::string> query = text_member(arguments, "query");
    if (!query || query->empty()) {
        result.message = "Missing required field: query";
        return result;
    }
    if (!vectors_dir) {
        result.message = "No vector index available. Index the project first.";
        return result;
    }
    std::vector<std::vector<float>> vectors;
    try {
        vectors = index::embed_texts(embedder, {*query}, embedding_model);
    } catch (const AppError& error) {
        result.message = "Embedding failed: " + error.message();
        return result;
    }
    // vectors.front() below needs at least one vector.
    if (vectors.empty()) {
        result.message = "Embedding returned empty result";
        return result;
    }
    std::vector<index::RetrievedChunk> passages;
    try {
        index::VectorStore store = index::open_vector_store(*vectors_dir);
        // The inner try covers the ranking and the conversion of hits, the outer one the opening
        // of the store, so that the message tells which step failed.
        try {
            for (ChunkHit& hit : index::vector_search_chunks(store, vectors.front(), search_limit)) {
                passages.push_back(index::retrieved_from_hit(std::move(hit)));
            }
        } catch (const std::exception& error) {
            result.message = std::string("Search failed: ") + error.what();
            return result;
        }
    } catch (const AppError& error) {
        result.message = "Vector store error: " + error.message();
        return result;
    }
    // Set before the empty check: a search that finds nothing still succeeded, and only its
    // message differs. No trace step is recorded for it.
    result.success = true;
    if (passages.empty()) {
        result.message = "No relevant passages found.";
        return result;
    }
    result.message = index::format_retrieved_passages(passages);
    // Callers outside a turn pass a null tracer and get the same result without a trace step.
    if (tracer) record_trace_step(*tracer, "search_manuscript_tool", {{"query", *query}, {"results", passages.size()}});
    return result;
}

tools::ToolResult search_manuscript_tool(const TurnSetup& setup, Tracer& tracer, const JsonValue& arguments) {
    // Static, so the fallback client is built once and outlives the call; it serves only when the
    // setup carries no embedder of its own.
    static const index::EmbeddingClient built_in = index::BuiltInEmbedder{};
    return search_manuscript(arguments, setup.vectors_dir, setup.embedder ? *setup.embedder : built_in,
                             setup.settings.embedding_model, &tracer);
}

// Runs the same search without a TurnSetup: the settings are loaded on each call, and both the
// client and the model name come from that one load.
tools::ToolResult search_manuscript_in_project(const std::string& project_id, const JsonValue& arguments) {
    Settings settings = load_ai_settings();
    std::optional<std::filesystem::path> vectors_dir;
    // An empty project id leaves the directory unset, so a valid query is answered with the "No
    // vector index available" message.
    if (!project_id.empty()) vectors_dir = project_layout(project_dir(project_id)).vectors;
    return search_manuscript(arguments, vectors_dir, index::embedding_client_from_settings(settings),
                             settings.embedding_model, nullptr);
}

}  // namespace pagora::chat_turn

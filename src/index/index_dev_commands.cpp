/*
 * Registers two commands that expose what the retriever works out. dev_retrieve_context runs a
 * retrieval and gathers the steps reported through a callback, next to the passages and their
 * formatted text. dev_resolve_scope turns structural references, or failing those a book and
 * scene, into a scope, after read_refs has checked the references' shape.
 */
#include "index/index_dev_commands.h"
#include "json/record_fwd.h"

#include "base/app_error.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "index/embedding_client.h"
#include "index/retriever.h"
#include "ipc/command.h"
#include "settings/settings_file.h"

using pagora::db::ProjectLayout;
using pagora::db::existing_project_dir;
using pagora::db::open_existing_project_database;
using pagora::db::project_layout;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;

namespace pagora::index {

namespace {

using Texts = std::vector<std::string>;
using OptionalText = std::optional<std::string>;

json::Json dev_retrieve_context(const std::string& project_id, const std::optional<Texts>& search_queries,
                                const std::string& message, const std::optional<Texts>& mentions) {
    Settings settings = load_ai_settings();
    EmbeddingClient client = embedding_client_from_settings(settings);
    ProjectLayout layout = project_layout(existing_project_dir(project_id));
    json::Json trace = json::Json::array();
    // Handed to retrieve_context as its recorder. It captures trace by reference, so trace may be
    // moved into the answer only after that call has returned.
    auto record = [&](const std::string& label, json::Json data) {
        json::Json step = json::Json::object();
        step["label"] = label;
        step["data"] = std::move(data);
        trace.push_back(std::move(step));
    };
    // Absent search queries become an empty list, whereas mentions are passed on with absent and
    // empty still distinct.
    std::vector<RetrievedChunk> chunks =
        retrieve_context(layout.vectors, client, settings, search_queries.value_or(Texts{}), message, record, mentions);
    json::Json out = json::Json::object();
    out["passages"] = json::Json::array();
    for (const RetrievedChunk& chunk : chunks) out["passages"].push_back(chunk.to_json());
    out["text"] = format_retrieved_passages(chunks);
    out["trace"] = std::move(trace);
    return out;
}

// Checks shape alone: the level's text passes through as given. One malformed entry rejects the
// whole list, and an empty list gives an empty result.
std::vector<StructuralRef> read_refs(const json::Json& refs) {
    std::vector<StructuralRef> out;
    if (!refs.is_array()) throw AppError::invalid("refs must be a list of {\"level\", \"identifier\"}");
    for (const json::Json& ref : refs) {
        // is_object comes first because value throws the JSON library's own type error on anything
        // but an object. A missing key reads as null and so fails the string test.
        if (!ref.is_object() || !ref.value("level", json::Json()).is_string() ||
            !ref.value("identifier", json::Json()).is_string()) {
            throw AppError::invalid("refs must be a list of {\"level\", \"identifier\"}");
        }
        out.push_back({ref["level"].get<std::string>(), ref["identifier"].get<std::string>()});
    }
    return out;
}

}  // namespace

void register_index_dev_commands(ipc::Registry& registry) {
    registry.add(ipc::command("dev_retrieve_context", ipc::RunMode::task,
                              {"projectId", "searchQueries", "message", "mentions"},
                              [](const std::string& project, const std::optional<Texts>& queries,
                                 const std::string& message, const std::optional<Texts>& mentions) {
                                  return dev_retrieve_context(project, queries, message, mentions);
                              }));
    registry.add(ipc::command("dev_resolve_scope", ipc::RunMode::within_call, {"projectId", "refs", "bookId", "sceneId"},
                              [](const std::string& project, const std::optional<json::Json>& refs,
                                 const OptionalText& book, const OptionalText& scene) {
                                  SQLite::Database conn = open_existing_project_database(project);
                                  // Absent, null and [] all mean no references, so the given book
                                  // and scene decide. Another value that is not a list, such as
                                  // {}, goes to read_refs and is rejected there with an AppError.
                                  // With references, the scene is not used.
                                  ResolvedScope scope = refs && !refs->is_null() && !(refs->is_array() && refs->empty())
                                                            ? resolve_structural_refs(conn, read_refs(*refs), book)
                                                            : find_scope_scenes(conn, book, scene);
                                  return json::Json(scope.to_json());
                              }));
}

}  // namespace pagora::index

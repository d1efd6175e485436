#include "tools/proposal_commands.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <nlohmann/json.hpp>

#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/command.h"
#include "workspace/scene_files.h"

namespace pagora::tools {
namespace {

/// The chapter of the scene the author has open; none when there is no such scene or no chapter.
std::optional<std::string> chapter_of_scene(SQLite::Database& connection, const std::optional<std::string>& scene_id) {
    if (!scene_id) return std::nullopt;
    try {
        return db::first(connection, "SELECT chapter_id FROM scenes WHERE id = ?1",
                         [](const db::Row& row) { return row.optional_text(0); }, *scene_id)
            .value_or(std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ProviderToolCall tool_call(std::string name, const json::Json& arguments) {
    return ProviderToolCall{new_uuid(), std::move(name), JsonValue::parse(arguments.dump())};
}

/// Runs one call in a savepoint of its own: a failed result leaves the project as it was (in a batch,
/// the scene files it staged are dropped too).
ToolResult run_isolated(SQLite::Database& connection, const ProviderToolCall& call, const ToolContext& context,
                        const WriteToolRunner& run) {
    std::optional<db::Transaction> savepoint;
    try {
        savepoint.emplace(connection);
    } catch (const AppError& error) {
        return ToolResult{call.name, false, error.message(), {}, {}, {}, {}};
    }
    workspace::SceneFileBatch* files = workspace::SceneFileBatch::active();
    const std::size_t staged = files ? files->mark() : 0;
    ToolResult result = run(connection, call, context);
    if (!result.success && files) files->discard_from(staged);
    if (result.success) {
        try {
            savepoint->commit();
        } catch (const AppError& error) {
            return ToolResult{call.name, false, error.message(), {}, {}, {}, {}};
        }
    }
    return result;
}

}  // namespace

int tool_priority(std::string_view name) {
    struct Rank {
        std::string_view name;
        int priority;
    };
    static constexpr Rank ranks[] = {
        {"create_character", 0},      {"create_location", 0},        {"create_item", 0},
        {"update_character", 1},      {"update_location", 1},        {"update_item", 1},
        {"create_relationship", 2},   {"update_relationship", 2},    {"delete_relationship", 2},
        {"create_timeline_event", 3}, {"update_timeline_event", 3},  {"add_knowledge_entry", 4},
        {"create_book", 5},           {"create_chapter", 6},         {"create_scene", 7},
        {"delete_scene", 7},          {"reorder_scene", 7},          {"update_scene_synopsis", 8},
        {"link_entities_to_scene", 8}, {"write_scene", 9},           {"replace_scene_content", 9},
        {"insert_into_scene", 9},
    };
    for (const Rank& rank : ranks) {
        if (rank.name == name) return rank.priority;
    }
    return 10;
}

json::Json execute_batch(SQLite::Database& connection, const json::Json& proposals, const ToolContext& context,
                         const WriteToolRunner& run) {
    auto name_of = [](const json::Json& proposal) {
        if (proposal.is_object() && proposal.contains("tool_name") && proposal["tool_name"].is_string()) {
            return proposal["tool_name"].get<std::string>();
        }
        return std::string();
    };
    std::vector<std::size_t> order(proposals.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return tool_priority(name_of(proposals[a])) < tool_priority(name_of(proposals[b]));
    });
    json::Json results = json::Json::array();
    for (std::size_t i = 0; i < proposals.size(); ++i) results.push_back(nullptr);
    // The batch is one plan: its rows commit together, and its scene files go into place only once
    // every row is prepared, taken back again when the commit fails.
    db::Transaction plan(connection);
    workspace::SceneFileBatch files;
    for (std::size_t index : order) {
        const json::Json& proposal = proposals[index];
        json::Json arguments =
            proposal.is_object() && proposal.contains("arguments") ? proposal["arguments"] : json::Json(nullptr);
        ProviderToolCall call = tool_call(name_of(proposal), arguments);
        results[index] = serialize_tool_result(run_isolated(connection, call, context, run));
    }
    files.publish();
    plan.commit();
    files.keep();
    return results;
}

ToolContext tool_context_for(SQLite::Database& connection, const std::string& project_id,
                             const std::optional<std::string>& book_id, const std::optional<std::string>& scene_id) {
    ToolContext context;
    context.book_id = book_id;
    context.chapter_id = chapter_of_scene(connection, scene_id);
    try {
        context.working_dir = project_dir(project_id);
    } catch (const std::exception&) {
    }
    return context;
}

void register_proposal_commands(ipc::Registry& registry) {
    using ipc::RunMode;
    using Text = const std::string&;
    using Optional = std::optional<std::string>;
    registry.add(ipc::command(
        "execute_tool_call", RunMode::within_call, {"projectId", "toolName", "arguments", "bookId", "sceneId"},
        [](Text project_id, Text tool_name, const json::Json& arguments, Optional book_id, Optional scene_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            ToolContext context = tool_context_for(db, project_id, book_id, scene_id);
            return serialize_tool_result(run_isolated(db, tool_call(tool_name, arguments), context, execute_write_tool));
        }));
    registry.add(ipc::command(
        "execute_batch", RunMode::within_call, {"projectId", "proposals", "bookId", "sceneId"},
        [](Text project_id, const std::vector<json::Json>& proposals, Optional book_id, Optional scene_id) {
            SQLite::Database db = open_existing_project_database(project_id);
            ToolContext context = tool_context_for(db, project_id, book_id, scene_id);
            return execute_batch(db, json::Json(proposals), context);
        }));
}

}  // namespace pagora::tools

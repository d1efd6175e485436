/*
 * Runs accepted proposals as one batch and builds the context they run in. The proposals are
 * ordered by their tools' ranks and run one at a time, each in its own savepoint, inside a
 * transaction that covers the batch. A proposal that reports failure loses its own rows and staged
 * files while the others go on. Results return in the order the proposals came in.
 */
#include "tools/proposal_commands.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "base/best_effort.h"
#include "database/access.h"
#include "database/connection.h"
#include "database/project_layout.h"
#include "json/nlohmann_json.h"
#include "tools/tool_tables.h"
#include "workspace/scene_files.h"

using pagora::base::best_effort;
using pagora::db::new_uuid;
using pagora::db::project_dir;
using pagora::providers::ProviderToolCall;

namespace pagora::tools {
namespace {

/// The chapter of the scene the author has open; none when there is no such scene or no chapter.
std::optional<std::string> chapter_of_scene(SQLite::Database& connection, const std::optional<std::string>& scene_id) {
    if (!scene_id) return std::nullopt;
    try {
        // Two kinds of nothing are folded into one: no such scene leaves the outer optional empty,
        // a null chapter the inner one.
        return db::first(connection, "SELECT chapter_id FROM scenes WHERE id = ?1",
                         [](const db::Row& row) { return row.optional_text(0); }, *scene_id)
            .value_or(std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

ProviderToolCall tool_call(std::string name, const json::Json& arguments) {
    return ProviderToolCall{new_uuid(), std::move(name), json::parse_sorted(arguments.dump())};
}

ToolResult run_isolated(SQLite::Database& connection, const ProviderToolCall& call, const ToolContext& context,
                        const WriteToolRunner& run) {
    std::optional<db::Transaction> savepoint;
    try {
        savepoint.emplace(connection);
    } catch (const AppError& error) {
        return ToolResult{call.name, false, error.message(), {}, {}, {}, {}};
    }
    workspace::SceneFileBatch* files = workspace::SceneFileBatch::active();
    // Marks how many files earlier proposals have staged, so a failure discards only those added
    // after this point.
    const std::size_t staged = files ? files->mark() : 0;
    ToolResult result = run(connection, call, context);
    if (!result.success && files) files->discard_from(staged);
    // Without a commit the savepoint rolls back when it goes out of scope, undoing a failed tool's
    // rows.
    if (result.success) {
        try {
            savepoint->commit();
        } catch (const AppError& error) {
            return ToolResult{call.name, false, error.message(), {}, {}, {}, {}};
        }
    }
    return result;
}

int tool_priority(std::string_view name) {
    const ToolRow* tool = find_tool_row(name);
    // Lower ranks run first; a name without a row gets 10.
    return tool ? tool->use.apply_rank : 10;
}

json::Json execute_batch(SQLite::Database& connection, const json::Json& proposals, const ToolContext& context,
                         const WriteToolRunner& run) {
    auto name_of = [](const json::Json& proposal) {
        if (proposal.is_object() && proposal.contains("tool_name") && proposal["tool_name"].is_string()) {
            return proposal["tool_name"].get<std::string>();
        }
        return std::string();
    };
    // Positions are sorted rather than proposals, so each result can find its own slot. With ranks
    // 5, 1, 5 the order is 1, 0, 2: equal ranks keep their order because the sort is stable.
    std::vector<std::size_t> order(proposals.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return tool_priority(name_of(proposals[a])) < tool_priority(name_of(proposals[b]));
    });
    json::Json results = json::Json::array();
    // Fills every slot first, since the results arrive in rank order, not from front to back.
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
        // A failed result is recorded like any other and does not stop the loop, so the batch can
        // commit with some proposals failed.
        results[index] = serialize_tool_result(run_isolated(connection, call, context, run));
    }
    files.publish();
    plan.commit();
    // Reached only when the commit did not throw; until then the published files can still be
    // taken back.
    files.keep();
    return results;
}

ToolContext tool_context_for(SQLite::Database& connection, const std::string& project_id,
                             const std::optional<std::string>& book_id, const std::optional<std::string>& scene_id) {
    ToolContext context;
    context.book_id = book_id;
    context.chapter_id = chapter_of_scene(connection, scene_id);
    // If the directory cannot be found the context is still returned, with its working directory
    // left unset.
    best_effort("find the project's working directory", [&] {
        context.working_dir = project_dir(project_id);
    });
    return context;
}

}  // namespace pagora::tools

/*
 * Lists the snapshots that matter for one file by walking the commits back from HEAD. Each
 * commit's tree is compared with that of its first parent, and the commit is kept if the file is
 * among the changes, or if the author named the snapshot and its tree contains the file. The
 * message therefore has to be read and checked before the choice is made.
 */
#include "vcs/scene_history.h"

#include "base/logging.h"
#include "json/record.h"
#include "text/utf8_text.h"
#include "vcs/git_handles.h"
#include "vcs/snapshot_repository.h"

using pagora::text::utf8_error;

namespace pagora::vcs {

const json::Record<CommitInfo>& json_record(const CommitInfo*) {
    static const json::Record<CommitInfo> record{"CommitInfo", {
        json::field("oid", &CommitInfo::oid),
        json::field("message", &CommitInfo::message),
        json::field("timestamp", &CommitInfo::timestamp),
    }};
    return record;
}

namespace {

// Paths are compared whole. The diff is made without rename detection, so a moved file's history
// under its old path is not followed.
bool touches(git_diff* diff, std::string_view path) {
    std::size_t count = git_diff_num_deltas(diff);
    for (std::size_t index = 0; index < count; ++index) {
        const char* new_path = git_diff_get_delta(diff, index)->new_file.path;
        if (new_path && path == new_path) return true;
    }
    return false;
}

/// Whether the path names a file of the commit's tree.
bool holds(git_tree* tree, std::string_view path) {
    git_tree_entry* raw = nullptr;
    // Any failure counts as "not there", so a damaged tree doesn't end the walk here.
    if (git_tree_entry_bypath(&raw, tree, std::string(path).c_str()) != 0) return false;
    TreeEntry entry(raw);
    return true;
}

}  // namespace

bool is_named_snapshot(std::string_view message) {
    // "Initial project" must match in full, whereas the messages below match by their beginning:
    // "Restored from Monday" is the program's, "Initial project notes" is a name.
    if (message.empty() || message == "Initial project") return false;
    static constexpr std::string_view taken_by_the_program[] = {"Auto-snapshot", "Manual save", "Accepted AI",
                                                              "Status changed", "Restored from", "Outline:"};
    for (std::string_view prefix : taken_by_the_program) {
        if (message.starts_with(prefix)) return false;
    }
    return true;
}

std::vector<CommitInfo> scene_history(const std::filesystem::path& working_dir, std::string_view path,
                                      std::size_t max_count) {
    Repository repo = open_repository(working_dir);
    Revwalk walk = make_git<Revwalk>(git_revwalk_new, repo.get());
    // Throws when HEAD has no commit yet.
    check_git(git_revwalk_push_head(walk.get()));
    // Time order alone leaves snapshots of the same second in any order; children before parents.
    check_git(git_revwalk_sorting(walk.get(), GIT_SORT_TIME | GIT_SORT_TOPOLOGICAL));
    std::vector<CommitInfo> history;
    git_oid id;
    // The limit counts kept commits, not visited ones, so a rarely changed file can cause a walk
    // through the whole history.
    while (history.size() < max_count) {
        int code = git_revwalk_next(&id, walk.get());
        if (code == GIT_ITEROVER) break;
        check_git(code);
        Commit commit = make_git<Commit>(git_commit_lookup, repo.get(), &id);
        Tree tree = make_git<Tree>(git_commit_tree, commit.get());
        // Stays true for a commit without parents, which has nothing to be compared with.
        bool taken = true;
        if (git_commit_parentcount(commit.get()) > 0) {
            Commit parent = make_git<Commit>(git_commit_parent, commit.get(), 0u);
            Tree parent_tree = make_git<Tree>(git_commit_tree, parent.get());
            Diff diff = make_git<Diff>(git_diff_tree_to_tree, repo.get(), parent_tree.get(), tree.get(), nullptr);
            taken = touches(diff.get(), path);
        }
        const char* message = git_commit_message(commit.get());
        std::string text = message ? message : "";
        // An unreadable message becomes empty and so never counts as a name; the commit is then
        // kept only for a change.
        if (utf8_error(text)) text.clear();
        // A snapshot the author named is part of every scene it holds, changed or not.
        if (!taken && !(is_named_snapshot(text) && holds(tree.get(), path))) continue;
        // `text` is moved from here, after its last use.
        history.push_back({oid_text(id), std::move(text), static_cast<std::int64_t>(git_commit_time(commit.get()))});
    }
    return history;
}

}  // namespace pagora::vcs

/*
 * Builds a throwaway project folder on disk for each test and reads its repository back directly
 * through libgit2. SetUp writes two manuscripts, workspace.json and a set of files that must stay
 * out of commits, but it creates no repository, so a test has to do that before using the readers.
 * Each reader opens the repository anew and therefore sees whatever was committed last.
 */
#include "vcs/vcs_fixture.h"

#include <fstream>
#include <iterator>

namespace pagora::vcs::testing {

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed when this statement ends and the next
    // commit can read the full text.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WorkingDirTest::SetUp() {
    base = fs::temp_directory_path() / ("pagora-vcs-" + db::new_uuid());
    dir = base / "projects" / db::new_uuid();
    write_text(dir / "workspace.json", "{\"name\": \"Novel\"}");
    write_text(dir / "manuscripts" / "a.md", "<p>Alpha</p>");
    write_text(dir / "manuscripts" / "b.md", "<p>Beta</p>");
    // Never committed: the database, its companions, indexes, backups, debug dumps, assets.
    for (const char* ignored : {"database.sqlite", "database.sqlite-wal", "old.db", "vectors/embeddings.sqlite",
                                "vector_index/x", "backups/session-2025-03-04T09-05-07.sqlite", "debug/dump.md",
                                ".pagora_sync_ts", "assets/covers/c.png", "notes.txt"}) {
        write_text(dir / ignored, "x");
    }
}

void WorkingDirTest::TearDown() { fs::remove_all(base); }

Repository WorkingDirTest::repo() const { return open_repository(dir); }

std::vector<std::string> WorkingDirTest::log_messages() const {
    Repository repository = repo();
    std::vector<std::string> messages;
    git_oid id;
    // With no commit yet, HEAD names a branch that has no id. That gives an empty list here,
    // whereas head_id and head_paths treat it as an error.
    if (git_reference_name_to_id(&id, repository.get(), "HEAD") < 0) return messages;
    Commit commit = make_git<Commit>(git_commit_lookup, repository.get(), &id);
    while (commit) {
        messages.push_back(git_commit_message(commit.get()));
        // The root commit has no parent 0 to look up, so the walk has to end before asking for it.
        if (git_commit_parentcount(commit.get()) == 0) break;
        commit = make_git<Commit>(git_commit_parent, commit.get(), 0u);
    }
    return messages;
}

std::string WorkingDirTest::head_id() const {
    Repository repository = repo();
    git_oid id;
    check_git(git_reference_name_to_id(&id, repository.get(), "HEAD"));
    return oid_text(id);
}

std::set<std::string> WorkingDirTest::head_paths() const {
    Repository repository = repo();
    git_oid id;
    check_git(git_reference_name_to_id(&id, repository.get(), "HEAD"));
    Commit commit = make_git<Commit>(git_commit_lookup, repository.get(), &id);
    Tree tree = make_git<Tree>(git_commit_tree, commit.get());
    std::set<std::string> paths;
    // The callback must convert to a plain function pointer, so it captures nothing and receives
    // the set through the payload argument.
    git_tree_walk(tree.get(), GIT_TREEWALK_PRE, [](const char* root, const git_tree_entry* entry, void* out) {
        if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB) {
            // The root argument is the folder prefix with its trailing slash: "manuscripts/" and
            // "a.md" give "manuscripts/a.md".
            static_cast<std::set<std::string>*>(out)->insert(std::string(root) + git_tree_entry_name(entry));
        }
        return 0;
    }, &paths);
    return paths;
}

}  // namespace pagora::vcs::testing

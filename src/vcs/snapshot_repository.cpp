/*
 * Keeps a project's manuscripts and settings in a git repository inside its working directory.
 * Opening a project goes through purge_repository_v012, which creates, repairs or resets the
 * repository. A snapshot then stages files into the index, writes the index as a tree, and commits
 * that tree unless it equals HEAD's. Snapshots run inside a retry loop, as other writers may hold
 * git's lock files, and hold a ProjectUse so that no other process takes those files for stale.
 * Failures of libgit2 travel as AppError, and the retry loop reads their code through
 * last_git_failure().
 */
#include "vcs/snapshot_repository.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/app_error.h"
#include "base/date_time.h"
#include "base/logging.h"
#include "database/project_write_lock.h"
#include "files/atomic_file.h"
#include "text/utf8_text.h"
#include "vcs/project_lock.h"

using pagora::base::file_time_stamp;
using pagora::base::utc_now;
using pagora::db::ProjectWriteLock;
using pagora::files::is_temporary_file_name;
using pagora::files::write_file_atomically;
using pagora::text::utf8_error;

namespace pagora::vcs {

namespace fs = std::filesystem;

// Patterns without a leading slash match at any depth, so a folder "vectors" below "manuscripts"
// is skipped too. The text replaces the project's .gitignore at every initialisation and at each
// opening that keeps the repository.
const std::string_view gitignore_text =
    "database.sqlite\n"
    "database.sqlite-wal\n"
    "database.sqlite-shm\n"
    "*.db\n"
    "*.db-wal\n"
    "*.db-shm\n"
    "vectors/\n"
    "vector_index/\n"
    "backups/\n"
    "debug/\n"
    ".pagora_sync_ts\n";

namespace {

// This one identity serves as both author and committer, so no git configuration of the user is
// needed.
constexpr const char* signature_name = "Pagora";
constexpr const char* signature_email = "snapshots@pagora.local";

// Relative to ".git": the locks libgit2 takes for the index, for HEAD and for the two usual
// default branches. One left by a crashed process would block later snapshots.
constexpr std::array<const char*, 4> stale_lock_files = {"index.lock", "HEAD.lock", "refs/heads/master.lock",
                                                         "refs/heads/main.lock"};

/// Opens without throwing; on failure answers libgit2's text in `error_text`. The working directory is
/// always the project's own, whatever the repository's files say.
Repository try_open(const fs::path& working_dir, std::string& error_text) {
    // Comes first because no libgit2 call may run before the library is initialised.
    ensure_libgit2();
    git_repository* raw = nullptr;
    int code = git_repository_open(&raw, working_dir.c_str());
    if (code < 0) {
        error_text = describe_git_error(code);
        return nullptr;
    }
    // Owned before the next call, so a failure there still closes the repository.
    Repository repo(raw);
    // The final 0 keeps the setting in memory and writes nothing to the repository's files.
    code = git_repository_set_workdir(repo.get(), working_dir.c_str(), 0);
    if (code < 0) {
        error_text = describe_git_error(code);
        return nullptr;
    }
    return repo;
}

// Tells from stat data alone whether a file is still the one that was staged. The index stores
// 32-bit fields, so the values are cut down in the same way before comparing: a size of 4294967306
// is compared as 10. Device, uid and gid are recorded by entry_of but not compared.
bool entry_matches(const git_index_entry& entry, const struct stat& status, std::uint32_t mode) {
    return entry.mode == mode && entry.file_size == static_cast<std::uint32_t>(status.st_size) &&
           entry.mtime.seconds == static_cast<std::int32_t>(status.st_mtim.tv_sec) &&
           entry.mtime.nanoseconds == static_cast<std::uint32_t>(status.st_mtim.tv_nsec) &&
           entry.ctime.seconds == static_cast<std::int32_t>(status.st_ctim.tv_sec) &&
           entry.ctime.nanoseconds == static_cast<std::uint32_t>(status.st_ctim.tv_nsec) &&
           entry.ino == static_cast<std::uint32_t>(status.st_ino);
}

// Equal times count as "not before": with a mark of 100 s 500 ns, a file of 100 s 500 ns gives
// true and one of 100 s 499 ns gives false.
bool not_before(const timespec& time, const timespec& mark) {
    return time.tv_sec > mark.tv_sec || (time.tv_sec == mark.tv_sec && time.tv_nsec >= mark.tv_nsec);
}

/// The whole file, or nullopt when it cannot be read (it went away meanwhile).
std::optional<std::string> read_whole(const fs::path& path) {
    // O_NOFOLLOW makes the open fail if the file was replaced by a link after the caller's lstat.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        // A signal is no read error; the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return content;
}

/// An index entry of a regular file as `status` finds it, holding blob `id`.
git_index_entry entry_of(const struct stat& status, std::uint32_t mode, const git_oid& id, const char* path) {
    // The braces clear the flags, which marks the entry as a normal one, not a side of a merge
    // conflict.
    git_index_entry staged{};
    staged.ctime.seconds = static_cast<std::int32_t>(status.st_ctim.tv_sec);
    staged.ctime.nanoseconds = static_cast<std::uint32_t>(status.st_ctim.tv_nsec);
    staged.mtime.seconds = static_cast<std::int32_t>(status.st_mtim.tv_sec);
    staged.mtime.nanoseconds = static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
    staged.dev = static_cast<std::uint32_t>(status.st_dev);
    staged.ino = static_cast<std::uint32_t>(status.st_ino);
    staged.mode = mode;
    staged.uid = status.st_uid;
    staged.gid = status.st_gid;
    staged.file_size = static_cast<std::uint32_t>(status.st_size);
    staged.id = id;
    // Only borrowed: the string must live until git_index_add has made its copy.
    staged.path = path;
    return staged;
}

std::uint32_t blob_mode(const struct stat& status) {
    // Git knows two modes for regular files, and the owner's execute bit decides: 0755 is
    // executable, 0644 and 0655 are not.
    return (status.st_mode & S_IXUSR) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
}

/// Whether the file may hold the entry's blob though its stat data differs (a copy of it, or the file
/// unpacked afresh): same mode and size, so only its content can tell.
bool may_hold_entry(const git_index_entry& entry, const struct stat& status, std::uint32_t mode) {
    return entry.mode == mode && entry.file_size == static_cast<std::uint32_t>(status.st_size);
}

bool same_id(const git_oid& one, const git_oid& other) { return std::memcmp(one.id, other.id, sizeof one.id) == 0; }

/// Stages the tracked paths as `git add -A` of them does, in one pass: a file whose size, times, inode and
/// mode equal its entry's is not read (unless it changed within the index's own time stamp, when its
/// content is hashed to tell); another file of its entry's size and mode is hashed, and when it holds the
/// entry's blob only its stat data is renewed; a changed file is read once and written as a blob of its
/// exact bytes; the entries of files that are gone leave the index. Links are staged by libgit2 itself.
void stage_tracked_paths(git_repository* repo, git_index* index, const fs::path& working_dir) {
    struct stat index_status {};
    timespec index_time{0, 0};
    // Read before this pass changes anything. Without an index file the mark stays at zero, so
    // unchanged stat data is not trusted and files are read.
    if (::stat((working_dir / ".git" / "index").c_str(), &index_status) == 0) index_time = index_status.st_mtim;

    // The paths found on disk in this pass. A tracked entry missing from this set is removed at
    // the end, so a return before the insert means "not part of the snapshot".
    std::unordered_set<std::string> present;
    auto stage_file = [&](const std::string& relative) {
        const fs::path full = working_dir / relative;
        struct stat status {};
        // The file vanished after it was listed, or one of the single files does not exist.
        if (::lstat(full.c_str(), &status) != 0) return;
        // lstat does not follow links, so the link itself is staged, not its target.
        if (S_ISLNK(status.st_mode)) {
            present.insert(relative);
            check_git(git_index_add_bypath(index, relative.c_str()));
            return;
        }
        if (!S_ISREG(status.st_mode)) return;
        const git_index_entry* entry = git_index_get_bypath(index, relative.c_str(), 0);
        // Ignore rules are asked just for files without an entry: as in git, a file already staged
        // stays tracked even if a pattern matches it.
        if (entry == nullptr) {
            int ignored = 0;
            check_git(git_ignore_path_is_ignored(&ignored, repo, relative.c_str()));
            if (ignored) return;
        }
        present.insert(relative);
        const std::uint32_t mode = blob_mode(status);
        const bool same = entry != nullptr && entry_matches(*entry, status, mode);
        // A file written in the same clock tick as the index can change again without its stat
        // data showing it. With the index at 100.5 s, a matching file of 100.4 s is skipped, while
        // one of 100.5 s is read.
        if (same && !not_before(status.st_mtim, index_time)) return;
        std::optional<std::string> content = read_whole(full);
        if (!content) {
            // Takes back the insert above, so the entry of a file that went away during the pass
            // is removed.
            present.erase(relative);
            return;
        }
        git_oid id;
        bool known = false;
        if (entry != nullptr && may_hold_entry(*entry, status, mode)) {
            // Hashing stores no object; a file that is merely a copy of the staged one adds
            // nothing to the repository.
            check_git(git_odb_hash(&id, content->data(), content->size(), GIT_OBJECT_BLOB));
            known = same_id(id, entry->id);
            // Content and stat data both agree, so the entry is already right.
            if (known && same) return;
        }
        // When the blob is known, `id` already equals the entry's and the code below just renews
        // the stat data.
        if (!known) check_git(git_blob_create_from_buffer(&id, repo, content->data(), content->size()));
        // `status` was taken before the content was read. If the file is written in between, its
        // newer time differs from the entry's and the next snapshot looks at it again.
        git_index_entry staged = entry_of(status, mode, id, relative.c_str());
        check_git(git_index_add(index, &staged));
    };

    std::error_code error;
    // A missing folder sets `error`, which skips the loop; its former entries then leave the index
    // below.
    fs::recursive_directory_iterator it(working_dir / "manuscripts", fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Index paths are relative to the working directory and use "/" on every platform, for
        // example "manuscripts/one/a.md".
        std::string relative = "manuscripts/" + it->path().lexically_relative(working_dir / "manuscripts").generic_string();
        // is_directory follows links, so the second test sends a link to a folder on to
        // stage_file, which stages it as a link.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            int ignored = 0;
            // The trailing slash tells libgit2 that this is a folder; a pattern such as "backups/"
            // matches nothing else.
            check_git(git_ignore_path_is_ignored(&ignored, repo, (relative + "/").c_str()));
            if (ignored) it.disable_recursion_pending();
            continue;
        }
        // Leftovers or work in progress of atomic writes are not the author's files.
        if (is_temporary_file_name(name)) continue;
        stage_file(relative);
    }
    for (const char* single : {"workspace.json", ".gitignore"}) stage_file(single);

    // Collected first and removed afterwards, because a removal shifts the positions and frees the
    // entry that `path` points into.
    std::vector<std::string> gone;
    const std::size_t count = git_index_entrycount(index);
    for (std::size_t position = 0; position < count; ++position) {
        const git_index_entry* entry = git_index_get_byindex(index, position);
        if (entry == nullptr) continue;
        std::string_view path(entry->path);
        // Entries outside the tracked paths are left as they are.
        if (is_tracked_path(path) && !present.contains(std::string(path))) gone.emplace_back(path);
    }
    for (const std::string& path : gone) check_git(git_index_remove(index, path.c_str(), 0));
}

}  // namespace

// Must agree with what stage_tracked_paths visits: a path accepted here but never visited there
// would be dropped from the index at each snapshot. The slash matters: "manuscripts-old/a.md" is
// not tracked.
bool is_tracked_path(std::string_view path) {
    return path.starts_with("manuscripts/") || path == "workspace.json" || path == ".gitignore";
}

// Gives the id git would give these bytes as a blob. No repository is involved, so the library has
// to be initialised here.
BlobId blob_id(std::string_view bytes) {
    ensure_libgit2();
    git_oid id;
    check_git(git_odb_hash(&id, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
    BlobId out;
    std::memcpy(out.data(), id.id, out.size());
    return out;
}

// Refreshes the stat data of entries whose files have just been unpacked, so that the next
// snapshot needn't hash them all. `written` maps relative paths to the blob ids of the bytes
// written; an entry is renewed only if it holds that same id.
void renew_unpacked_index(const fs::path& working_dir, const std::unordered_map<std::string, BlobId>& written) {
    const fs::path index_path = working_dir / ".git" / "index";
    struct stat index_status {};
    if (written.empty() || ::lstat(index_path.c_str(), &index_status) != 0 || !S_ISREG(index_status.st_mode)) return;
    ensure_libgit2();
    // The index alone, with no repository: what it holds is checked here, file by file.
    Index index = make_git<Index>(git_index_open, index_path.c_str());
    bool renewed = false;
    for (const auto& [path, id] : written) {
        const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
        // A different id means that the file differs from what was staged; the entry is left alone
        // so the next snapshot notices the change.
        if (entry == nullptr || std::memcmp(entry->id.id, id.data(), id.size()) != 0) continue;
        struct stat status {};
        if (::lstat((working_dir / path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const std::uint32_t mode = blob_mode(status);
        // Skips files that no longer have the entry's size or mode, and entries that need no
        // renewal.
        if (!may_hold_entry(*entry, status, mode) || entry_matches(*entry, status, mode)) continue;
        const git_oid blob = entry->id;
        git_index_entry staged = entry_of(status, mode, blob, path.c_str());
        check_git(git_index_add(index.get(), &staged));
        renewed = true;
    }
    // An index without changes is not rewritten, which also keeps its time stamp.
    if (renewed) check_git(git_index_write(index.get()));
}

namespace {

/// Runs a snapshot again while another writer holds the index or a reference (parallel snapshots of
/// one project), for up to about ten seconds; any other failure ends it at once.
template <class Body>
auto retrying_locked(Body&& body) -> decltype(body()) {
    // Random pauses keep two writers from colliding again in step.
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        // An AppError may also come from code that doesn't use check_git. Without this, the
        // handler could read the code of an earlier failure and retry for no reason.
        clear_git_failure();
        try {
            return body();
        } catch (const AppError&) {
            int code = last_git_failure();
            // GIT_ELOCKED is a held lock file, GIT_EMODIFIED a reference that moved since it was
            // read. At most 400 pauses of 5 to 24 ms follow, so 9.6 seconds besides the time the
            // attempts take.
            if ((code != GIT_ELOCKED && code != GIT_EMODIFIED) || attempt >= 400) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 20));
    }
}

/// What our own repositories' configuration holds; anything else came from elsewhere.
constexpr std::string_view own_config_text =
    "[core]\n"
    "\tbare = false\n"
    "\trepositoryformatversion = 0\n"
    "\tfilemode = true\n"
    "\tlogallrefupdates = true\n";

/// Why a repository folder cannot be kept as it is (empty when it can): ".git" that is no plain folder
/// (a link or a "gitdir:" file pointing elsewhere), a link inside it, or files that borrow another
/// repository's objects or folder.
std::string foreign_repository_reason(const fs::path& git_dir) {
    std::error_code error;
    // symlink_status does not follow the link, so ".git" itself is judged and not its target.
    fs::file_status status = fs::symlink_status(git_dir, error);
    if (fs::is_symlink(status)) return ".git is a symbolic link";
    if (!fs::is_directory(status)) return ".git is not a folder";
    for (const char* borrowed : {"commondir", "gitdir", "objects/info/alternates", "objects/info/http-alternates"}) {
        // Looks at the name itself, so a dangling link counts as present too.
        if (fs::exists(fs::symlink_status(git_dir / borrowed, error))) return std::string("it has ") + borrowed;
    }
    fs::recursive_directory_iterator it(git_dir, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink(error)) return "it holds a symbolic link";
    }
    // A folder that cannot be listed in full may still hold a link, so it is treated like one that
    // does.
    if (error) return "it cannot be listed: " + error.message();
    return {};
}

/// Reduces the configuration to what the program writes itself (no worktree, no includes).
void reduce_config(const fs::path& git_dir) {
    fs::path config = git_dir / "config";
    std::ifstream in(config, std::ios::binary);
    // A missing file reads as empty and is therefore written anew.
    std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared byte by byte, so a different order or spacing also leads to a rewrite.
    if (current == own_config_text) return;
    write_file_atomically(config, own_config_text);
    logging::target("app_lib::vcs")->warn("Reset the configuration of the git repo at {} to the program's own", git_dir.string());
}

Signature make_signature() { return make_git<Signature>(git_signature_now, signature_name, signature_email); }

/// Writes the index as a tree and looks it up.
Tree write_index_tree(git_repository* repo, git_index* index) {
    // Saved before the tree is built, so renewed stat data is kept even if no commit follows. If
    // another writer holds the index, this fails with GIT_ELOCKED, which retrying_locked handles.
    check_git(git_index_write(index));
    git_oid tree_id;
    check_git(git_index_write_tree(&tree_id, index));
    return make_git<Tree>(git_tree_lookup, repo, &tree_id);
}

/// HEAD's commit, or null when HEAD does not resolve (no commit yet); `code` tells why.
Commit head_commit(git_repository* repo, int& code) {
    // Both steps may fail, the name lookup and the commit lookup; `code` holds the result of the
    // last one run.
    git_oid head_id;
    code = git_reference_name_to_id(&head_id, repo, "HEAD");
    if (code < 0) return nullptr;
    git_commit* raw = nullptr;
    code = git_commit_lookup(&raw, repo, &head_id);
    return code < 0 ? nullptr : Commit(raw);
}

bool trees_differ(const git_tree* old_tree, const git_tree* new_tree) {
    // A tree's id is a hash over its names, modes and content ids, so comparing the two ids covers
    // everything below them.
    return std::memcmp(git_tree_id(old_tree)->id, git_tree_id(new_tree)->id, sizeof(git_oid::id)) != 0;
}

std::string create_commit(git_repository* repo, const std::string& message, git_tree* tree, git_commit* parent) {
    Signature signature = make_signature();
    git_oid commit_id;
    const git_commit* parents[] = {parent};
    // Naming "HEAD" moves the current branch to the new commit. libgit2 refuses if the branch's
    // tip is no longer the given parent, so a snapshot made meanwhile by another writer isn't
    // lost.
    check_git(git_commit_create(&commit_id, repo, "HEAD", signature.get(), signature.get(), nullptr,
                                message.c_str(), tree, parent ? 1 : 0, parent ? parents : nullptr));
    return oid_text(commit_id);
}

/// Commits the index unless its tree equals HEAD's; `head` may be null only for a first commit.
std::string commit_index(git_repository* repo, git_index* index, const std::string& message, git_commit* head) {
    Tree tree = write_index_tree(repo, index);
    if (head) {
        Tree head_tree = make_git<Tree>(git_commit_tree, head);
        // The caller gets the no_changes value instead of a commit id and must test for it.
        if (!trees_differ(head_tree.get(), tree.get())) return no_changes;
    }
    // Without a HEAD commit this is reached even for an empty tree.
    return create_commit(repo, message, tree.get(), head);
}

void write_reset_marker(const fs::path& git_dir) {
    try {
        // Just the marker's existence is tested later, not its content.
        write_file_atomically(git_dir / reset_marker_name, "1");
    } catch (const AppError&) {
        // A missing marker only means one more reset at a later opening.
    }
}

/// Renames ".git" to a free ".git-corrupt-{time stamp}" beside it. Answers the new path, or empty.
fs::path move_aside(const fs::path& git_dir, std::string& error_text) {
    std::string stem = ".git-corrupt-" + file_time_stamp(utc_now());
    for (int attempt = 1; attempt < 100; ++attempt) {
        // The names tried are the stem, then the stem with "-2" up to "-99".
        fs::path target = git_dir.parent_path() / (attempt == 1 ? stem : stem + "-" + std::to_string(attempt));
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error))) continue;
        // The target is in the same folder, so this is a plain rename and copies no data. If it
        // fails, other names are not tried.
        fs::rename(git_dir, target, error);
        if (!error) return target;
        error_text = error.message();
        return {};
    }
    error_text = "no free name for the kept copy";
    return {};
}

}  // namespace

void write_gitignore(const fs::path& working_dir) { write_file_atomically(working_dir / ".gitignore", gitignore_text); }

void init_repository(const fs::path& working_dir) {
    ensure_libgit2();
    // Written before staging, because the ignore rules apply to that pass and the file itself
    // belongs to the first commit.
    write_gitignore(working_dir);
    ProjectUse use(working_dir);
    git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    options.flags = GIT_REPOSITORY_INIT_MKDIR | GIT_REPOSITORY_INIT_MKPATH | GIT_REPOSITORY_INIT_EXTERNAL_TEMPLATE;
    git_repository* raw = nullptr;
    check_git(git_repository_init_ext(&raw, working_dir.c_str(), &options), "Failed to init git repo: ");
    Repository repo(raw);
    Index index = make_git<Index>(git_repository_index, repo.get());
    stage_tracked_paths(repo.get(), index.get(), working_dir);
    Tree tree = write_index_tree(repo.get(), index.get());
    // Commits with no parent, so HEAD must not have a commit yet; callers remove or move an old
    // ".git" first.
    create_commit(repo.get(), "Initial project", tree.get(), nullptr);
    // Without the marker, the next opening would delete this new repository and start over.
    write_reset_marker(working_dir / ".git");
    logging::target("app_lib::vcs")->info("Initialized git repo at {}", working_dir.string());
}

Repository open_repository(const fs::path& working_dir, std::string_view prefix) {
    std::string error_text;
    Repository repo = try_open(working_dir, error_text);
    if (!repo) throw AppError::invalid(std::string(prefix) + error_text);
    return repo;
}

// Snapshots all tracked files. Answers the new commit's id, or no_changes when the tree equals
// HEAD's.
std::string commit_all(const fs::path& working_dir, const std::string& message) {
    ProjectWriteLock writing(working_dir, ProjectWriteLock::Mode::shared);
    // Each attempt opens the repository and reads the index and HEAD afresh, since a retry after
    // another writer's commit needs the new state. The write lock above is kept over all the
    // attempts.
    return retrying_locked([&] {
        Repository repo = open_repository(working_dir);
        ProjectUse use(working_dir);
        Index index = make_git<Index>(git_repository_index, repo.get());
        stage_tracked_paths(repo.get(), index.get(), working_dir);
        int head_code = 0;
        // The code is not checked: without a resolvable HEAD, the snapshot is made as a first
        // commit.
        Commit head = head_commit(repo.get(), head_code);
        std::string result = commit_index(repo.get(), index.get(), message, head.get());
        if (head && result != no_changes) logging::target("app_lib::vcs")->info("Committed all changes: {}", result);
        return result;
    });
}

// Stages one file and commits the index as it then stands; changes staged earlier go into the same
// commit, while other changed files on disk do not. It answers like commit_all.
std::string commit_file(const fs::path& working_dir, std::string_view relative_path, const std::string& message) {
    ProjectWriteLock writing(working_dir, ProjectWriteLock::Mode::shared);
    // Opened ahead of the path check, so a missing repository is reported before a bad path.
    Repository first = open_repository(working_dir);
    std::string path = repository_path(relative_path);
    return retrying_locked([&] {
        // The first attempt uses the repository opened above. Moving from it leaves it null, so
        // later attempts open their own.
        Repository repo = first ? std::move(first) : open_repository(working_dir);
        ProjectUse use(working_dir);
        Index index = make_git<Index>(git_repository_index, repo.get());
        check_git(git_index_add_bypath(index.get(), path.c_str()));
        check_git(git_index_write(index.get()));
        int head_code = 0;
        Commit head = head_commit(repo.get(), head_code);
        // Unlike commit_all, this needs an existing HEAD commit and throws without one.
        check_git(head_code);
        std::string result = commit_index(repo.get(), index.get(), message, head.get());
        if (result != no_changes) logging::target("app_lib::vcs")->info("Committed scene '{}': {}", path, result);
        return result;
    });
}

std::string read_file_at_commit(const fs::path& working_dir, std::string_view relative_path,
                                std::string_view commit_id) {
    Repository repo = open_repository(working_dir);
    std::string path = repository_path(relative_path);
    git_oid id;
    // Needs the full id: a shortened one is filled up with zeros and then names no commit.
    check_git(git_oid_fromstrn(&id, commit_id.data(), commit_id.size()));
    Commit commit = make_git<Commit>(git_commit_lookup, repo.get(), &id);
    Tree tree = make_git<Tree>(git_commit_tree, commit.get());
    git_tree_entry* raw_entry = nullptr;
    // Reported as "not found" and not as "invalid", so a caller can tell a file absent from that
    // snapshot from other failures.
    if (git_tree_entry_bypath(&raw_entry, tree.get(), path.c_str()) < 0) {
        throw AppError::not_found(fmt::format("File '{}' not found in commit {}", relative_path, oid_text(id)));
    }
    TreeEntry entry(raw_entry);
    // If the path names a folder, the lookup as a blob fails and throws.
    Blob blob = make_git<Blob>(git_blob_lookup, repo.get(), git_tree_entry_id(entry.get()));
    // Copied with an explicit length, as the content may hold NUL bytes and its memory goes away
    // with `blob`.
    std::string text(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    if (auto error = utf8_error(text)) throw AppError::invalid("File is not valid UTF-8: " + *error);
    return text;
}

// Answers whether it was able to look, not whether something was removed: true with no lock file
// present, false without a ".git" or when another process uses the project.
bool remove_stale_git_locks(const fs::path& working_dir) {
    fs::path git_dir = working_dir / ".git";
    std::error_code error;
    if (!fs::exists(git_dir, error)) return false;
    // A lock file may belong to another process at work, so files are removed only while none
    // holds the project.
    bool looked = run_as_sole_user(working_dir, [&] {
        for (const char* name : stale_lock_files) {
            fs::path lock = git_dir / name;
            if (!fs::exists(fs::symlink_status(lock, error))) continue;
            logging::target("app_lib::vcs")->info("Removing stale lock file: {}", lock.string());
            fs::remove(lock, error);
        }
    });
    if (!looked) logging::target("app_lib::vcs")->info("Project at {} is in use by another process; lock files left in place", working_dir.string());
    return looked;
}

// Adds up the sizes of regular files. What cannot be read is left out, so the sum may be too
// small; it serves just for a log line.
std::uint64_t dir_size_recursive(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return 0;
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        // Links are not followed, so a link to a parent folder cannot cause endless recursion.
        fs::file_status status = entries->symlink_status(error);
        if (error) continue;
        if (fs::is_regular_file(status)) {
            std::uintmax_t size = entries->file_size(error);
            if (!error) total += size;
        } else if (fs::is_directory(status)) {
            total += dir_size_recursive(entries->path());
        }
    }
    return total;
}

// Brings the project's repository into a usable state at opening. None there: one is created.
// Foreign or unreadable: it is moved aside and a new one begun. Readable but without the reset
// marker: it is deleted and begun anew. Readable with the marker: it is kept, after its
// configuration and .gitignore have been renewed.
void purge_repository_v012(const fs::path& working_dir) {
    ensure_libgit2();
    fs::path git_dir = working_dir / ".git";
    std::error_code error;
    if (!fs::exists(fs::symlink_status(git_dir, error))) {
        init_repository(working_dir);
        return;
    }
    // A repository that reaches outside the project is moved aside before anything inside is touched.
    std::string open_error = foreign_repository_reason(git_dir);
    if (open_error.empty()) remove_stale_git_locks(working_dir);
    // Held to the end of the function. init_repository takes another hold of the same project,
    // which merely raises the count.
    ProjectUse use(working_dir);
    if (open_error.empty()) {
        try {
            reduce_config(git_dir);
        } catch (const AppError& failure) {
            open_error = "its configuration cannot be reset: " + failure.message();
        }
    }
    // A reason found above skips try_open, so a foreign repository is never opened; otherwise
    // try_open fills in the reason. The repository it opens is a temporary, closed before the code
    // below moves or deletes the folder.
    if (!open_error.empty() || !try_open(working_dir, open_error)) {
        logging::target("app_lib::vcs")->warn("Git repo at {} appears corrupted ({}), reinitializing", working_dir.string(), open_error);
        std::string move_error;
        fs::path kept = move_aside(git_dir, move_error);
        if (kept.empty()) {
            // Never delete the author's history: leave it for repair and open without snapshots.
            logging::target("app_lib::vcs")->error("Failed to move the unreadable git repo aside: {}", move_error);
            return;
        }
        logging::target("app_lib::vcs")->info("Kept the unreadable git repo as {}", kept.string());
        init_repository(working_dir);
        return;
    }
    write_gitignore(working_dir);
    // The usual end for a project that has been opened before.
    if (fs::exists(git_dir / reset_marker_name, error)) return;
    // Measured before the removal, while there is still something to count.
    logging::target("app_lib::vcs")->info("Running v0.1.2 migration: reinitializing git repo ({} bytes .git)", dir_size_recursive(git_dir));
    fs::remove_all(git_dir, error);
    if (error) {
        logging::target("app_lib::vcs")->error("Failed to remove .git for purge: {}", error.message());
        return;
    }
    // Failures are logged and not passed on, so the project still opens, just without snapshots.
    try {
        init_repository(working_dir);
        logging::target("app_lib::vcs")->info("Successfully reinitialized repo after purge");
        write_reset_marker(git_dir);
    } catch (const AppError& failure) {
        logging::target("app_lib::vcs")->error("Failed to reinitialize repo after purge: {}", failure.message());
    }
}

// Turns a path from a caller into the form git uses, or throws an AppError that quotes the path as
// it was given.
std::string repository_path(std::string_view relative_path) {
    std::string path(relative_path);
    for (char& character : path) {
        // Windows separators are accepted: "one\two.md" becomes "one/two.md".
        if (character == '\\') character = '/';
    }
    auto refuse = [&](std::string_view why) -> std::string {
        throw AppError::invalid(fmt::format("Git error: path '{}' {}", relative_path, why));
    };
    // Has to come first, because front() below needs at least one character. `refuse` always
    // throws; its return type merely lets it stand in a return statement.
    if (path.empty()) return refuse("is empty");
    if (utf8_error(path)) return refuse("is not valid UTF-8");
    // libgit2 receives the path as a C string, which would end at the NUL and name another file.
    if (path.find('\0') != std::string::npos) return refuse("contains a NUL character");
    // The part before the first slash, or the whole path if there is none: "C:/a.md" gives "C:",
    // refused as a drive, and "../a.md" gives "..".
    std::string_view first = std::string_view(path).substr(0, path.find('/'));
    if (path.front() == '/') return refuse("is not relative");
    if (first.size() >= 2 && first[1] == ':') return refuse("starts with a drive");
    if (first == "." || first == "..") return refuse("leaves the working directory");
    return path;
}

}  // namespace pagora::vcs

/// Owning wrappers of libgit2 handles and the error texts of failed libgit2 calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <git2.h>

#include "vcs/git_library.h"

namespace pagora::vcs {

/// Initialises libgit2 once for the process; every entry point of this folder calls it first.
void ensure_libgit2();

template <class Handle>
using GitFree = void (*)(Handle*);

/// Releases a handle through the loaded library's function for its type.
template <class Handle, GitFree<Handle> GitLibrary::*release>
struct GitRelease {
    void operator()(Handle* handle) const { (git_library().*release)(handle); }
};

template <class Handle, GitFree<Handle> GitLibrary::*release>
using GitHandle = std::unique_ptr<Handle, GitRelease<Handle, release>>;

using Repository = GitHandle<git_repository, &GitLibrary::repository_free>;
using Index = GitHandle<git_index, &GitLibrary::index_free>;
using Tree = GitHandle<git_tree, &GitLibrary::tree_free>;
using TreeEntry = GitHandle<git_tree_entry, &GitLibrary::tree_entry_free>;
using Commit = GitHandle<git_commit, &GitLibrary::commit_free>;
using Blob = GitHandle<git_blob, &GitLibrary::blob_free>;
using Signature = GitHandle<git_signature, &GitLibrary::signature_free>;
using Diff = GitHandle<git_diff, &GitLibrary::diff_free>;
using Revwalk = GitHandle<git_revwalk, &GitLibrary::revwalk_free>;
using Reference = GitHandle<git_reference, &GitLibrary::reference_free>;

/// libgit2's last error for a failed call with `code`: its message, then "; class={name} ({n})" when
/// it has a class and "; code={name} ({n})" when the code is not the generic one.
std::string describe_git_error(int code);

/// Throws the "invalid" AppError "{prefix}{error}" for a negative `code`; answers `code` otherwise.
int check_git(int code, std::string_view prefix = "Git error: ");
/// The code of the last failure that check_git threw on this thread (0 when none).
int last_git_failure();
void clear_git_failure();

/// A libgit2 call that fills an out-handle, wrapped: `auto tree = make_git<Tree>(git_tree_lookup, repo, &id)`.
template <class Owner, class Function, class... Args>
Owner make_git(Function function, Args&&... args) {
    typename Owner::pointer raw = nullptr;
    check_git(function(&raw, std::forward<Args>(args)...));
    return Owner(raw);
}

/// The 40 lower-case hexadecimal digits of an object id.
std::string oid_text(const git_oid& id);

}  // namespace pagora::vcs

/// libgit2, loaded when the first version-history operation runs rather than linked, so that a process
/// that never touches a repository maps none of it. Included after <git2.h> by the handles' header alone:
/// its macros send the library's names to the loaded functions.
#pragma once

#include <git2.h>

namespace pagora::vcs {

// A table with one pointer for each libgit2 function the program calls. The field types are taken
// with decltype from the declarations in git2.h, so a changed signature shows up at compile time.
// The struct has to stand above the macros at the end of this header: below them, names such as
// git_blob_free would already be replaced and the decltype expressions would not compile. Fields
// drop the "git_" prefix, which keeps the macros from rewriting the fields themselves.
struct GitLibrary {
    decltype(&::git_blob_create_from_buffer) blob_create_from_buffer;
    // The release functions are also named as pointers to members by the handle aliases, which
    // call them through the table when an owner goes away. Their type must stay a void function
    // taking just the handle.
    decltype(&::git_blob_free) blob_free;
    decltype(&::git_blob_lookup) blob_lookup;
    // Answers memory that belongs to the blob. It has to be used together with the raw size, as
    // the content may hold NUL bytes and is not a C string.
    decltype(&::git_blob_rawcontent) blob_rawcontent;
    decltype(&::git_blob_rawsize) blob_rawsize;
    decltype(&::git_commit_author) commit_author;
    decltype(&::git_commit_committer) commit_committer;
    decltype(&::git_commit_create) commit_create;
    decltype(&::git_commit_free) commit_free;
    decltype(&::git_commit_lookup) commit_lookup;
    decltype(&::git_commit_message) commit_message;
    decltype(&::git_commit_parent) commit_parent;
    decltype(&::git_commit_parentcount) commit_parentcount;
    decltype(&::git_commit_time) commit_time;
    decltype(&::git_commit_tree) commit_tree;
    decltype(&::git_diff_free) diff_free;
    // The delta belongs to the diff and is valid while the diff lives; the index must be below
    // git_diff_num_deltas.
    decltype(&::git_diff_get_delta) diff_get_delta;
    decltype(&::git_diff_num_deltas) diff_num_deltas;
    decltype(&::git_diff_tree_to_tree) diff_tree_to_tree;
    // libgit2 keeps its last error per thread, so this must be asked on the thread where the call
    // failed.
    decltype(&::git_error_last) error_last;
    decltype(&::git_ignore_path_is_ignored) ignore_path_is_ignored;
    // Takes a ready-made entry, including its blob id, and copies it into the index without
    // reading the file.
    decltype(&::git_index_add) index_add;
    decltype(&::git_index_add_all) index_add_all;
    // Reads the file from the repository's working directory, stores it as a blob and stages it,
    // so the index must belong to a repository that has one.
    decltype(&::git_index_add_bypath) index_add_bypath;
    decltype(&::git_index_entrycount) index_entrycount;
    decltype(&::git_index_free) index_free;
    decltype(&::git_index_get_byindex) index_get_byindex;
    // Answers an entry owned by the index, or null; a change of the index can make the pointer
    // invalid.
    decltype(&::git_index_get_bypath) index_get_bypath;
    // Opens an index file by itself, with no repository behind it.
    decltype(&::git_index_open) index_open;
    decltype(&::git_index_remove) index_remove;
    decltype(&::git_index_write) index_write;
    decltype(&::git_index_write_tree) index_write_tree;
    decltype(&::git_libgit2_init) libgit2_init;
    // Computes the id that some bytes would have as an object, without storing them.
    decltype(&::git_odb_hash) odb_hash;
    // Accepts fewer than the full number of digits and fills the rest with zeros.
    decltype(&::git_oid_fromstrn) oid_fromstrn;
    decltype(&::git_oid_tostr) oid_tostr;
    decltype(&::git_reference_free) reference_free;
    decltype(&::git_reference_name_to_id) reference_name_to_id;
    decltype(&::git_repository_free) repository_free;
    decltype(&::git_repository_index) repository_index;
    decltype(&::git_repository_init) repository_init;
    decltype(&::git_repository_init_ext) repository_init_ext;
    decltype(&::git_repository_is_bare) repository_is_bare;
    decltype(&::git_repository_open) repository_open;
    decltype(&::git_repository_set_workdir) repository_set_workdir;
    decltype(&::git_revwalk_free) revwalk_free;
    decltype(&::git_revwalk_new) revwalk_new;
    // Ends with GIT_ITEROVER, a negative code that is no failure; test for it before check_git.
    decltype(&::git_revwalk_next) revwalk_next;
    decltype(&::git_revwalk_push_head) revwalk_push_head;
    decltype(&::git_revwalk_sorting) revwalk_sorting;
    decltype(&::git_signature_free) signature_free;
    decltype(&::git_signature_now) signature_now;
    // Hands the caller an entry of its own, which must be freed with tree_entry_free.
    decltype(&::git_tree_entry_bypath) tree_entry_bypath;
    decltype(&::git_tree_entry_free) tree_entry_free;
    // Points into the entry and is valid while that entry lives.
    decltype(&::git_tree_entry_id) tree_entry_id;
    decltype(&::git_tree_entry_name) tree_entry_name;
    decltype(&::git_tree_entry_type) tree_entry_type;
    decltype(&::git_tree_free) tree_free;
    decltype(&::git_tree_id) tree_id;
    decltype(&::git_tree_lookup) tree_lookup;
    decltype(&::git_tree_walk) tree_walk;
};

/// The library, loaded on the first call. Throws the "invalid" AppError when it cannot be loaded.
const GitLibrary& git_library();

}  // namespace pagora::vcs

// From here on, a plain libgit2 function name means the loaded pointer, so calling code looks as
// if it were linked. Each use evaluates git_library(), which loads the library the first time and
// may throw an AppError before the function itself runs. The macros take no parameters, so a name
// passed as a value, as in make_git<Tree>(git_tree_lookup, ...), works too. Whole tokens are
// replaced: git_index_add does not disturb git_index_add_all. Writing "::" before such a name no
// longer compiles below this point.
#define git_blob_create_from_buffer (::pagora::vcs::git_library().blob_create_from_buffer)
#define git_blob_free (::pagora::vcs::git_library().blob_free)
#define git_blob_lookup (::pagora::vcs::git_library().blob_lookup)
#define git_blob_rawcontent (::pagora::vcs::git_library().blob_rawcontent)
#define git_blob_rawsize (::pagora::vcs::git_library().blob_rawsize)
#define git_commit_author (::pagora::vcs::git_library().commit_author)
#define git_commit_committer (::pagora::vcs::git_library().commit_committer)
#define git_commit_create (::pagora::vcs::git_library().commit_create)
#define git_commit_free (::pagora::vcs::git_library().commit_free)
#define git_commit_lookup (::pagora::vcs::git_library().commit_lookup)
#define git_commit_message (::pagora::vcs::git_library().commit_message)
#define git_commit_parent (::pagora::vcs::git_library().commit_parent)
#define git_commit_parentcount (::pagora::vcs::git_library().commit_parentcount)
#define git_commit_time (::pagora::vcs::git_library().commit_time)
#define git_commit_tree (::pagora::vcs::git_library().commit_tree)
#define git_diff_free (::pagora::vcs::git_library().diff_free)
#define git_diff_get_delta (::pagora::vcs::git_library().diff_get_delta)
#define git_diff_num_deltas (::pagora::vcs::git_library().diff_num_deltas)
#define git_diff_tree_to_tree (::pagora::vcs::git_library().diff_tree_to_tree)
#define git_error_last (::pagora::vcs::git_library().error_last)
#define git_ignore_path_is_ignored (::pagora::vcs::git_library().ignore_path_is_ignored)
#define git_index_add (::pagora::vcs::git_library().index_add)
#define git_index_add_all (::pagora::vcs::git_library().index_add_all)
#define git_index_add_bypath (::pagora::vcs::git_library().index_add_bypath)
#define git_index_entrycount (::pagora::vcs::git_library().index_entrycount)
#define git_index_free (::pagora::vcs::git_library().index_free)
#define git_index_get_byindex (::pagora::vcs::git_library().index_get_byindex)
#define git_index_get_bypath (::pagora::vcs::git_library().index_get_bypath)
#define git_index_open (::pagora::vcs::git_library().index_open)
#define git_index_remove (::pagora::vcs::git_library().index_remove)
#define git_index_write (::pagora::vcs::git_library().index_write)
#define git_index_write_tree (::pagora::vcs::git_library().index_write_tree)
// Reached through ensure_libgit2(), whose first call normally triggers the loading.
#define git_libgit2_init (::pagora::vcs::git_library().libgit2_init)
#define git_odb_hash (::pagora::vcs::git_library().odb_hash)
#define git_oid_fromstrn (::pagora::vcs::git_library().oid_fromstrn)
#define git_oid_tostr (::pagora::vcs::git_library().oid_tostr)
#define git_reference_free (::pagora::vcs::git_library().reference_free)
#define git_reference_name_to_id (::pagora::vcs::git_library().reference_name_to_id)
#define git_repository_free (::pagora::vcs::git_library().repository_free)
#define git_repository_index (::pagora::vcs::git_library().repository_index)
#define git_repository_init (::pagora::vcs::git_library().repository_init)
#define git_repository_init_ext (::pagora::vcs::git_library().repository_init_ext)
#define git_repository_is_bare (::pagora::vcs::git_library().repository_is_bare)
#define git_repository_open (::pagora::vcs::git_library().repository_open)
#define git_repository_set_workdir (::pagora::vcs::git_library().repository_set_workdir)
#define git_revwalk_free (::pagora::vcs::git_library().revwalk_free)
#define git_revwalk_new (::pagora::vcs::git_library().revwalk_new)
#define git_revwalk_next (::pagora::vcs::git_library().revwalk_next)
#define git_revwalk_push_head (::pagora::vcs::git_library().revwalk_push_head)
#define git_revwalk_sorting (::pagora::vcs::git_library().revwalk_sorting)
#define git_signature_free (::pagora::vcs::git_library().signature_free)
#define git_signature_now (::pagora::vcs::git_library().signature_now)
#define git_tree_entry_bypath (::pagora::vcs::git_library().tree_entry_bypath)
#define git_tree_entry_free (::pagora::vcs::git_library().tree_entry_free)
#define git_tree_entry_id (::pagora::vcs::git_library().tree_entry_id)
#define git_tree_entry_name (::pagora::vcs::git_library().tree_entry_name)
#define git_tree_entry_type (::pagora::vcs::git_library().tree_entry_type)
#define git_tree_free (::pagora::vcs::git_library().tree_free)
#define git_tree_id (::pagora::vcs::git_library().tree_id)
#define git_tree_lookup (::pagora::vcs::git_library().tree_lookup)
#define git_tree_walk (::pagora::vcs::git_library().tree_walk)

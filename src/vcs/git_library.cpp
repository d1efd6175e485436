/*
 * Loads the libgit2 shared object at run time and fills a table of function pointers from it. The
 * first call of git_library() runs load(), which opens the library and looks up the functions by
 * name; the result, good or bad, is then kept for the life of the process. Problems are not thrown
 * while loading but written down as text, and git_library() turns that text into an exception on
 * each call. Callers therefore get either a complete table or an AppError, never a table with gaps
 * found during loading.
 */
#include "vcs/git_library.h"

#include <dlfcn.h>

#include <string>

#include "base/app_error.h"

namespace pagora::vcs {

namespace {

// The outcome of one loading attempt. An empty `failure` means that the table is complete;
// otherwise the functions must not be handed out.
struct Loaded {
    // The braces set the pointers to null, so the table has no indeterminate values when the
    // library cannot be opened.
    GitLibrary functions{};
    std::string failure;
};

// Looks up one symbol and stores it in the field given as `out`. The function type is deduced from
// that field, so the cast always fits the declaration in git2.h; the name is a plain string,
// however, and the compiler cannot check that it belongs to the field.
template <typename Function>
void find(void* library, const char* name, Function& out, std::string& failure) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    // The first missing name is the one reported. Later ones still set their field to null but
    // leave the text alone.
    if (out == nullptr && failure.empty()) failure = std::string("libgit2 has no ") + name;
}

// The names as strings: the header's macros leave them alone.
Loaded load() {
    Loaded loaded;
    // Kept for the rest of the process: repositories and the library's global state outlive any caller.
    void* library = ::dlopen("libgit2.so.1.5", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror() must be read before any other dl call, which would replace its text, and it
        // may answer null, which std::string cannot take.
        const char* why = ::dlerror();
        loaded.failure = std::string("cannot load libgit2: ") + (why ? why : "unknown error");
        return loaded;
    }
    // A short alias for the table inside `loaded`; the lookups below write through it.
    GitLibrary& f = loaded.functions;
    // Each lookup pairs a library name with the field of the same name without "git_". A field
    // that has no lookup here would stay null without setting `failure`, so a new function needs
    // its line in this list as well as its field and its macro in the header. The lookups go on
    // after a miss, because the text already records it.
    find(library, "git_blob_create_from_buffer", f.blob_create_from_buffer, loaded.failure);
    find(library, "git_blob_free", f.blob_free, loaded.failure);
    find(library, "git_blob_lookup", f.blob_lookup, loaded.failure);
    find(library, "git_blob_rawcontent", f.blob_rawcontent, loaded.failure);
    find(library, "git_blob_rawsize", f.blob_rawsize, loaded.failure);
    find(library, "git_commit_author", f.commit_author, loaded.failure);
    find(library, "git_commit_committer", f.commit_committer, loaded.failure);
    find(library, "git_commit_create", f.commit_create, loaded.failure);
    find(library, "git_commit_free", f.commit_free, loaded.failure);
    find(library, "git_commit_lookup", f.commit_lookup, loaded.failure);
    find(library, "git_commit_message", f.commit_message, loaded.failure);
    find(library, "git_commit_parent", f.commit_parent, loaded.failure);
    find(library, "git_commit_parentcount", f.commit_parentcount, loaded.failure);
    find(library, "git_commit_time", f.commit_time, loaded.failure);
    find(library, "git_commit_tree", f.commit_tree, loaded.failure);
    find(library, "git_diff_free", f.diff_free, loaded.failure);
    find(library, "git_diff_get_delta", f.diff_get_delta, loaded.failure);
    find(library, "git_diff_num_deltas", f.diff_num_deltas, loaded.failure);
    find(library, "git_diff_tree_to_tree", f.diff_tree_to_tree, loaded.failure);
    find(library, "git_error_last", f.error_last, loaded.failure);
    find(library, "git_ignore_path_is_ignored", f.ignore_path_is_ignored, loaded.failure);
    find(library, "git_index_add", f.index_add, loaded.failure);
    find(library, "git_index_add_all", f.index_add_all, loaded.failure);
    find(library, "git_index_add_bypath", f.index_add_bypath, loaded.failure);
    find(library, "git_index_entrycount", f.index_entrycount, loaded.failure);
    find(library, "git_index_free", f.index_free, loaded.failure);
    find(library, "git_index_get_byindex", f.index_get_byindex, loaded.failure);
    find(library, "git_index_get_bypath", f.index_get_bypath, loaded.failure);
    find(library, "git_index_open", f.index_open, loaded.failure);
    find(library, "git_index_remove", f.index_remove, loaded.failure);
    find(library, "git_index_write", f.index_write, loaded.failure);
    find(library, "git_index_write_tree", f.index_write_tree, loaded.failure);
    find(library, "git_libgit2_init", f.libgit2_init, loaded.failure);
    find(library, "git_odb_hash", f.odb_hash, loaded.failure);
    find(library, "git_oid_fromstrn", f.oid_fromstrn, loaded.failure);
    find(library, "git_oid_tostr", f.oid_tostr, loaded.failure);
    find(library, "git_reference_free", f.reference_free, loaded.failure);
    find(library, "git_reference_name_to_id", f.reference_name_to_id, loaded.failure);
    find(library, "git_repository_free", f.repository_free, loaded.failure);
    find(library, "git_repository_index", f.repository_index, loaded.failure);
    find(library, "git_repository_init", f.repository_init, loaded.failure);
    find(library, "git_repository_init_ext", f.repository_init_ext, loaded.failure);
    find(library, "git_repository_is_bare", f.repository_is_bare, loaded.failure);
    find(library, "git_repository_open", f.repository_open, loaded.failure);
    find(library, "git_repository_set_workdir", f.repository_set_workdir, loaded.failure);
    find(library, "git_revwalk_free", f.revwalk_free, loaded.failure);
    find(library, "git_revwalk_new", f.revwalk_new, loaded.failure);
    find(library, "git_revwalk_next", f.revwalk_next, loaded.failure);
    find(library, "git_revwalk_push_head", f.revwalk_push_head, loaded.failure);
    find(library, "git_revwalk_sorting", f.revwalk_sorting, loaded.failure);
    find(library, "git_signature_free", f.signature_free, loaded.failure);
    find(library, "git_signature_now", f.signature_now, loaded.failure);
    find(library, "git_tree_entry_bypath", f.tree_entry_bypath, loaded.failure);
    find(library, "git_tree_entry_free", f.tree_entry_free, loaded.failure);
    find(library, "git_tree_entry_id", f.tree_entry_id, loaded.failure);
    find(library, "git_tree_entry_name", f.tree_entry_name, loaded.failure);
    find(library, "git_tree_entry_type", f.tree_entry_type, loaded.failure);
    find(library, "git_tree_free", f.tree_free, loaded.failure);
    find(library, "git_tree_id", f.tree_id, loaded.failure);
    find(library, "git_tree_lookup", f.tree_lookup, loaded.failure);
    find(library, "git_tree_walk", f.tree_walk, loaded.failure);
    // `failure` is still empty here if every symbol was found.
    return loaded;
}

}  // namespace

const GitLibrary& git_library() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for load() to finish. A recorded failure stays as well: the library is not tried
    // again until the process restarts.
    static const Loaded loaded = load();
    // Checked on each call and not just the first, so that a caller after a failed load gets the
    // same exception instead of a null pointer.
    if (!loaded.failure.empty()) throw AppError::invalid("Git error: " + loaded.failure);
    return loaded.functions;
}

}  // namespace pagora::vcs

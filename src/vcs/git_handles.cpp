/*
 * Turns libgit2's numeric results into exceptions with readable text. A failing result goes
 * through check_git, which notes the code for the current thread, has the message built from
 * libgit2's last error, and throws it as an AppError. Code that wants to react to a particular
 * failure clears the noted code first, catches the exception and then asks for the code again. The
 * library must be initialised through ensure_libgit2 before its other functions are used.
 */
#include "vcs/git_handles.h"

#include <mutex>

#include "base/app_error.h"

namespace pagora::vcs {

namespace {

// Names of libgit2's error classes, indexed by git_error_t.
constexpr const char* class_names[] = {
    "None",     "NoMemory",  "Os",         "Invalid",  "Reference", "Zlib",     "Repository",
    "Config",   "Regex",     "Odb",        "Index",    "Object",    "Net",      "Tag",
    "Tree",     "Indexer",   "Ssl",        "Submodule", "Thread",   "Stash",    "Checkout",
    "FetchHead", "Merge",    "Ssh",        "Filter",   "Revert",    "Callback", "CherryPick",
    "Describe", "Rebase",    "Filesystem", "Patch",    "Worktree",  "Sha1",     "Http",
    "Internal",
};

// A null answer makes describe_git_error leave out the code part of its text.
const char* code_name(int code) {
    switch (code) {
    case GIT_ENOTFOUND: return "NotFound";
    case GIT_EEXISTS: return "Exists";
    case GIT_EAMBIGUOUS: return "Ambiguous";
    case GIT_EBUFS: return "BufSize";
    case GIT_EUSER: return "User";
    case GIT_EBAREREPO: return "BareRepo";
    case GIT_EUNBORNBRANCH: return "UnbornBranch";
    case GIT_EUNMERGED: return "Unmerged";
    case GIT_ENONFASTFORWARD: return "NotFastForward";
    case GIT_EINVALIDSPEC: return "InvalidSpec";
    case GIT_ECONFLICT: return "Conflict";
    case GIT_ELOCKED: return "Locked";
    case GIT_EMODIFIED: return "Modified";
    case GIT_EAUTH: return "Auth";
    case GIT_ECERTIFICATE: return "Certificate";
    case GIT_EAPPLIED: return "Applied";
    case GIT_EPEEL: return "Peel";
    case GIT_EEOF: return "Eof";
    case GIT_EINVALID: return "Invalid";
    case GIT_EUNCOMMITTED: return "Uncommitted";
    case GIT_EDIRECTORY: return "Directory";
    case GIT_EMERGECONFLICT: return "MergeConflict";
    case GIT_EMISMATCH: return "HashsumMismatch";
    case GIT_EINDEXDIRTY: return "IndexDirty";
    case GIT_EAPPLYFAIL: return "ApplyFail";
    case GIT_EOWNER: return "Owner";
    default: return nullptr;  // the generic code and the internal ones are not named
    }
}

}  // namespace

void ensure_libgit2() {
    static std::once_flag once;
    // The call goes through git_library(), so the first run also loads the library. If loading
    // throws, call_once leaves the flag unset and the next caller enters again.
    std::call_once(once, [] { git_libgit2_init(); });
}

std::string describe_git_error(int code) {
    const git_error* error = git_error_last();
    // The message is copied at once, because libgit2 owns it and may replace it on a later call.
    std::string text = error && error->message ? error->message : "an unknown git error occurred";
    int klass = error ? error->klass : GIT_ERROR_NONE;
    if (klass != GIT_ERROR_NONE) {
        // The range test guards the table against classes of a newer library: 6 gives
        // "Repository", while 36, one past the last entry, gives "Unknown".
        const char* name = klass > 0 && klass < static_cast<int>(std::size(class_names)) ? class_names[klass] : "Unknown";
        text += "; class=" + std::string(name) + " (" + std::to_string(klass) + ")";
    }
    // A missing repository, for example, ends in "; class=Repository (6); code=NotFound (-3)".
    if (const char* name = code_name(code)) text += "; code=" + std::string(name) + " (" + std::to_string(code) + ")";
    return text;
}

namespace {
// Kept per thread, so parallel snapshots don't see each other's failures.
thread_local int failed_code = 0;
}

int check_git(int code, std::string_view prefix) {
    if (code < 0) {
        // Set before the throw, since the handler reads it afterwards. A successful call doesn't
        // reset it.
        failed_code = code;
        throw AppError::invalid(std::string(prefix) + describe_git_error(code));
    }
    // Zero and positive results pass through, so counts and flags stay usable.
    return code;
}

int last_git_failure() { return failed_code; }
void clear_git_failure() { failed_code = 0; }

std::string oid_text(const git_oid& id) {
    // One byte more than the digits, for the terminating NUL.
    char buffer[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buffer, sizeof buffer, &id);
    return buffer;
}

}  // namespace pagora::vcs

/*
 * Keeps a table of the project locks held by this process, with one descriptor and a count for
 * each lock file. The first ProjectUse of a folder opens the file and takes a shared flock, later
 * ones raise the count, and the last to go closes the descriptor. run_as_sole_user looks in the
 * same table and tries for an exclusive lock without waiting. One mutex guards the table and the
 * changes of lock state.
 */
#include "vcs/project_lock.h"

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pagora::vcs {

namespace {

struct HeldLock {
    int descriptor = -1;
    int holds = 0;
};

std::mutex held_mutex;
std::map<std::string, HeldLock> held_locks;  // by lock-file path

// Makes different spellings of a folder share one entry: "/a/./b" and "/a/b" give the same key.
// Links are not resolved.
std::string lock_key(const std::filesystem::path& working_dir) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(working_dir, error);
    return ((error ? working_dir : absolute).lexically_normal() / project_lock_file_name).string();
}

int open_lock_file(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

// Repeats a flock call that a signal interrupted, so EINTR is not taken for a refusal.
int lock(int descriptor, int operation) {
    int result;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

ProjectUse::ProjectUse(const std::filesystem::path& working_dir) {
    std::string key = lock_key(working_dir);
    std::lock_guard guard(held_mutex);
    auto found = held_locks.find(key);
    if (found != held_locks.end()) {
        ++found->second.holds;
        key_ = key;
        return;
    }
    int descriptor = open_lock_file(key);
    // `key_` stays empty, and the destructor then leaves the table alone.
    if (descriptor < 0) return;
    // Waits only while another process removes lock files under its exclusive lock.
    if (lock(descriptor, LOCK_SH) != 0) {
        ::close(descriptor);
        return;
    }
    held_locks.emplace(key, HeldLock{descriptor, 1});
    key_ = key;
}

ProjectUse::~ProjectUse() {
    if (key_.empty()) return;
    std::lock_guard guard(held_mutex);
    auto found = held_locks.find(key_);
    if (found == held_locks.end()) return;
    if (--found->second.holds == 0) {
        ::close(found->second.descriptor);  // releases the flock
        held_locks.erase(found);
    }
}

bool run_as_sole_user(const std::filesystem::path& working_dir, const std::function<void()>& action) {
    std::string key = lock_key(working_dir);
    std::lock_guard guard(held_mutex);
    auto found = held_locks.find(key);
    // Our own hold is converted in place: a second descriptor of this process would conflict with it.
    bool own = found != held_locks.end();
    int descriptor = own ? found->second.descriptor : open_lock_file(key);
    if (descriptor < 0) return false;
    // Set up before the exclusive attempt, because converting a flock can drop the shared lock
    // even when it fails. It also runs if `action` throws, and before the mutex is released.
    struct GiveBack {
        int descriptor;
        bool own;
        ~GiveBack() {
            if (own) lock(descriptor, LOCK_SH);
            else ::close(descriptor);
        }
    } give_back{descriptor, own};
    if (lock(descriptor, LOCK_EX | LOCK_NB) != 0) return false;
    // The mutex is still locked here, so `action` must not create or destroy a ProjectUse or call
    // this function again.
    action();
    return true;
}

}  // namespace pagora::vcs

#include "database/project_write_lock.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace pagora {

namespace {

/// The lock file shared with the process-use lock, which takes flock locks on it; Linux keeps the two
/// kinds apart.
constexpr const char* lock_file_name = ".pagora_lock";

std::mutex holds_mutex;
struct ThreadHold {
    int depth = 0;
    bool exclusive = false;
};
std::map<std::pair<std::thread::id, std::string>, ThreadHold> holds;  // by thread and key

std::string key_of(const std::filesystem::path& working_dir) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(working_dir, error);
    return ((error ? working_dir : absolute).lexically_normal() / lock_file_name).string();
}

/// Counts a hold of this thread; answers whether it is the thread's first on the key.
bool enter(const std::string& key, bool exclusive) {
    std::lock_guard guard(holds_mutex);
    ThreadHold& hold = holds[{std::this_thread::get_id(), key}];
    if (hold.depth++ > 0) return false;
    hold.exclusive = exclusive;
    return true;
}

void leave(const std::string& key) {
    std::lock_guard guard(holds_mutex);
    auto found = holds.find({std::this_thread::get_id(), key});
    if (found != holds.end() && --found->second.depth == 0) holds.erase(found);
}

}  // namespace

ProjectWriteLock::ProjectWriteLock(const std::filesystem::path& working_dir, Mode mode) : key_(key_of(working_dir)) {
    std::error_code error;
    if (!std::filesystem::is_directory(working_dir, error)) return;
    if (!enter(key_, mode == Mode::exclusive)) {
        held_ = true;  // an outer hold of this thread covers it
        return;
    }
    descriptor_ = ::open(key_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ >= 0) {
        struct flock range {};
        range.l_type = mode == Mode::exclusive ? F_WRLCK : F_RDLCK;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = 1;
        int result;
        do {
            result = ::fcntl(descriptor_, F_OFD_SETLKW, &range);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            held_ = true;
            return;
        }
        ::close(descriptor_);
        descriptor_ = -1;
    }
    leave(key_);
}

ProjectWriteLock::~ProjectWriteLock() {
    if (!held_) return;
    if (descriptor_ >= 0) ::close(descriptor_);  // releases the lock
    leave(key_);
}

namespace {

/// A hold owned by a connection. The connection may close on another thread than the one that opened
/// it, so it keeps its own descriptor and takes no part in a thread's nesting.
struct ConnectionHold {
    int descriptor = -1;
};

void release_connection_hold(void* data) {
    auto* hold = static_cast<ConnectionHold*>(data);
    if (hold->descriptor >= 0) ::close(hold->descriptor);
    delete hold;
}

void unused_function(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

}  // namespace

void hold_write_lock_while_open(SQLite::Database& connection, const std::filesystem::path& working_dir) {
    std::string key = key_of(working_dir);
    {
        // A thread inside its own exclusive hold (a save that opens the database) needs no second one
        // and would wait for itself.
        std::lock_guard guard(holds_mutex);
        auto found = holds.find({std::this_thread::get_id(), key});
        if (found != holds.end() && found->second.exclusive) return;
    }
    int descriptor = ::open(key.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result;
    do {
        result = ::fcntl(descriptor, F_OFD_SETLKW, &range);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        return;
    }
    auto* hold = new ConnectionHold{descriptor};
    // The function's destructor runs when the connection closes (also when registering fails).
    sqlite3_create_function_v2(connection.getHandle(), "pagora_write_hold", 0, SQLITE_UTF8, hold, unused_function,
                               nullptr, nullptr, release_connection_hold);
}

}  // namespace pagora

#include "database/project_write_lock.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "base/app_error.h"

namespace pagora::db {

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

/// Connections' shared holds, by the thread that opened the connection.
std::map<std::pair<std::thread::id, std::string>, int> connection_holds;

bool thread_holds_connection(const std::string& key) {
    std::lock_guard guard(holds_mutex);
    auto found = connection_holds.find({std::this_thread::get_id(), key});
    return found != connection_holds.end() && found->second > 0;
}

/// How long a save waits for running writes before it gives up (writes of ours are short; one that
/// is not would otherwise stop every later command).
constexpr auto exclusive_wait = std::chrono::seconds(60);

int set_lock(int descriptor, short type, bool wait) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result;
    do {
        result = ::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    return result;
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
    if (mode == Mode::exclusive && thread_holds_connection(key_)) {
        // This thread's own open connection holds it shared; waiting for it would never end.
        held_ = true;
        return;
    }
    descriptor_ = ::open(key_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        leave(key_);
        return;
    }
    if (mode == Mode::shared) {
        if (set_lock(descriptor_, F_RDLCK, true) == 0) {
            held_ = true;
            return;
        }
    } else {
        const auto give_up = std::chrono::steady_clock::now() + exclusive_wait;
        for (;;) {
            if (set_lock(descriptor_, F_WRLCK, false) == 0) {
                held_ = true;
                return;
            }
            if (errno != EAGAIN && errno != EACCES) break;
            if (std::chrono::steady_clock::now() >= give_up) {
                ::close(descriptor_);
                descriptor_ = -1;
                leave(key_);
                throw AppError::io("The project is still being written by another command; try again");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::close(descriptor_);
    descriptor_ = -1;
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
    std::thread::id opener;
    std::string key;
};

void release_connection_hold(void* data) {
    auto* hold = static_cast<ConnectionHold*>(data);
    if (hold->descriptor >= 0) ::close(hold->descriptor);
    {
        std::lock_guard guard(holds_mutex);
        auto found = connection_holds.find({hold->opener, hold->key});
        if (found != connection_holds.end() && --found->second == 0) connection_holds.erase(found);
    }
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
    if (set_lock(descriptor, F_RDLCK, true) != 0) {
        ::close(descriptor);
        return;
    }
    auto* hold = new ConnectionHold{descriptor, std::this_thread::get_id(), key};
    {
        std::lock_guard guard(holds_mutex);
        ++connection_holds[{hold->opener, key}];
    }
    // The function's destructor runs when the connection closes (also when registering fails).
    sqlite3_create_function_v2(connection.getHandle(), "pagora_write_hold", 0, SQLITE_UTF8, hold, unused_function,
                               nullptr, nullptr, release_connection_hold);
}

}  // namespace pagora::db

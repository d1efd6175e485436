/*
 * Sends the records of all target loggers through one shared set of outputs, which masks known
 * credentials first. Each logger made by target points to the same SharedOutputs, so start_logging
 * and silence also redirect loggers already in use. With logging started, a record passes from its
 * logger to SharedOutputs for masking, then to LogFileSink, which formats it, writes it to the
 * size-limited file and hands it to the mirror. Separate mutexes guard the credential list, the
 * output list, the file and the creation of loggers.
 */
#include "base/logging.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "base/app_error.h"

namespace pagora::logging {

namespace {

// Critical records have no name of their own and read as "ERROR", just as level_number gives them
// 5.
const char* level_text(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARN";
        default: return "ERROR";
    }
}

/// The single log file with its size rule; writes each record through at once. The mirror runs
/// after the file's lock is released, so a listener that logs again cannot deadlock; what it logs
/// goes to the file but is not mirrored again.
class LogFileSink : public spdlog::sinks::sink {
public:
    LogFileSink(std::filesystem::path path, Mirror mirror) : path_(std::move(path)), mirror_(std::move(mirror)) {
        std::error_code error;
        // A failure here is not reported by itself: without the folder, open fails below and
        // throws.
        std::filesystem::create_directories(path_.parent_path(), error);
        auto size = std::filesystem::file_size(path_, error);
        // A missing file sets `error` and counts as empty. A file of exactly 40000 bytes is kept
        // and appended to; one of 40001 bytes is emptied.
        bool over = !error && size > log_size_limit;
        open(over);
        size_ = over || error ? 0 : size;
    }
    ~LogFileSink() override {
        if (file_) std::fclose(file_);
    }

    void log(const spdlog::details::log_msg& msg) override {
        std::string text = format_record(msg.time, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                         msg.level, std::string_view(msg.payload.data(), msg.payload.size()));
        write(text + "\n");
        // One flag for each thread, so a mirror running on one thread does not keep the records of
        // other threads from being mirrored.
        static thread_local bool mirroring = false;
        if (!mirror_ || mirroring) return;
        mirroring = true;
        mirror_(text, level_number(msg.level));
        mirroring = false;
    }
    void flush() override {
        std::lock_guard lock(mutex_);
        if (file_) std::fflush(file_);
    }
    // Patterns and formatters are ignored, because format_record fixes the layout of a line.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    // Holds the lock throughout, so that the size check, the replacement of the file and the write
    // are one step for other threads.
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        // The line end is counted too. At 39950 bytes, a line of 50 still fits and fills the file
        // to 40000, while one of 51 starts it afresh.
        if (size_ + line.size() > log_size_limit) {
            if (file_) std::fclose(file_);
            // Cleared before reopening, so a failed open leaves a null pointer and not a closed
            // stream that the destructor would close again.
            file_ = nullptr;
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
            try {
                open(true);
            } catch (const AppError&) {
                // The record is lost to the file, though log still mirrors it. size_ keeps its old
                // value, so the next record that would pass the limit tries to open the file
                // again.
                return;
            }
            size_ = 0;
        }
        if (file_ && std::fwrite(line.data(), 1, line.size(), file_) == line.size()) {
            std::fflush(file_);
            size_ += line.size();
        }
    }

    // Opens path_ for appending, emptied first when `fresh` is set, and throws an AppError on
    // failure. The mode given to open applies only to a file it creates, so fchmod narrows an
    // existing one as well. An earlier stream must be closed beforehand, because file_ is
    // overwritten.
    void open(bool fresh) {
        // Readable by its owner only: however well masked, a log tells of the author's work.
        int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0600);
        if (descriptor < 0) throw AppError::from_errno(errno);
        ::fchmod(descriptor, 0600);
        file_ = ::fdopen(descriptor, "ab");
        if (!file_) {
            // Saved first, because close may change errno.
            int failure = errno;
            ::close(descriptor);
            throw AppError::from_errno(failure);
        }
    }

    std::mutex mutex_;
    std::filesystem::path path_;
    Mirror mirror_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
};

/// The outputs every target logger writes to, replaceable while other threads log; no lock is held
/// while a record is written.
class SharedOutputs : public spdlog::sinks::sink {
public:
    // The list is const and is replaced whole, never edited in place. It is built before the lock
    // is taken, which then covers just the exchange of the pointer.
    void set_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks) {
        auto next = std::make_shared<const std::vector<std::shared_ptr<spdlog::sinks::sink>>>(std::move(sinks));
        std::lock_guard lock(mutex_);
        sinks_ = std::move(next);
    }
    void log(const spdlog::details::log_msg& msg) override {
        // Credentials are masked before any output sees the record.
        std::string masked = mask_secrets(std::string_view(msg.payload.data(), msg.payload.size()));
        // The copy only borrows the text of `masked`, which must therefore live until the loop is
        // done.
        spdlog::details::log_msg record = msg;
        record.payload = spdlog::string_view_t(masked.data(), masked.size());
        for (const auto& sink : *snapshot()) {
            // The loggers see SharedOutputs as their only sink, so the level of each sink behind
            // it has to be checked here.
            if (sink->should_log(record.level)) sink->log(record);
        }
    }
    void flush() override {
        for (const auto& sink : *snapshot()) sink->flush();
    }
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::shared_ptr<const std::vector<std::shared_ptr<spdlog::sinks::sink>>> snapshot() {
        std::lock_guard lock(mutex_);
        return sinks_;
    }

    std::mutex mutex_;
    std::shared_ptr<const std::vector<std::shared_ptr<spdlog::sinks::sink>>> sinks_ =
        std::make_shared<const std::vector<std::shared_ptr<spdlog::sinks::sink>>>();
};

/// Until start_logging, the terminal.
std::shared_ptr<SharedOutputs> shared_outputs() {
    // Built on first use, so a logger made during static initialisation finds its outputs ready.
    static auto outputs = [] {
        auto sinks = std::make_shared<SharedOutputs>();
        sinks->set_sinks({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()});
        return sinks;
    }();
    return outputs;
}

// A variable set to nothing counts as unset: both give an empty path, and log_dir moves on to its
// next choice.
std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

namespace {

std::mutex secrets_mutex;
std::vector<std::string> secret_values;

}  // namespace

// Short values and those already known are skipped, so the same configuration may be added again.
void add_secrets(const std::vector<std::string>& values) {
    std::lock_guard guard(secrets_mutex);
    for (const std::string& value : values) {
        if (value.size() < min_secret_length) continue;
        if (std::find(secret_values.begin(), secret_values.end(), value) != secret_values.end()) continue;
        secret_values.push_back(value);
    }
    // The longest first, so a key that contains another is masked whole.
    std::stable_sort(secret_values.begin(), secret_values.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string mask_secrets(std::string_view text) {
    std::lock_guard guard(secrets_mutex);
    std::string out(text);
    for (const std::string& secret : secret_values) {
        // The search goes on behind the inserted mask, so the loop ends even when a credential is
        // itself a run of asterisks.
        for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + secret_mask.size())) {
            out.replace(at, secret.size(), secret_mask);
        }
    }
    return out;
}

std::filesystem::path log_dir() {
    if (auto data = env_path("PAGORA_DATA_DIR"); !data.empty()) return data / "logs";
    auto base = env_path("XDG_DATA_HOME");
    if (base.empty()) {
        auto home = env_path("HOME");
        if (home.empty()) throw AppError::io("Could not determine the log directory");
        base = home / ".local" / "share";
    }
    return base / "app.pagora" / "logs";
}

std::filesystem::path log_file_path() { return log_dir() / "pagora.log"; }

std::string format_record(std::chrono::system_clock::time_point time, std::string_view target,
                          spdlog::level::level_enum level, std::string_view message) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0: 126 and 2 are written as 2026-03.
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, target, level_text(level), message);
}

int level_number(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return 1;
        case spdlog::level::debug: return 2;
        case spdlog::level::info: return 3;
        case spdlog::level::warn: return 4;
        default: return 5;
    }
}

void start_logging(const std::filesystem::path& file, Mirror mirror) {
    // The sink is built before the outputs are exchanged, so when the file cannot be opened the
    // exception leaves the former outputs in place.
    auto sink = std::make_shared<LogFileSink>(file, std::move(mirror));
    shared_outputs()->set_sinks({sink});
    // Makes plain spdlog calls, which name no target, reach the same outputs.
    spdlog::set_default_logger(target("app_lib"));
}

void silence() {
    // With an empty list, SharedOutputs::log masks the record and passes it to nobody. A later
    // start_logging brings output back.
    shared_outputs()->set_sinks({});
    spdlog::set_default_logger(target("app_lib"));
}

std::shared_ptr<spdlog::logger> target(const std::string& module_path) {
    static std::mutex mutex;
    // The lock spans lookup and registration, because spdlog throws when a name is registered
    // twice, as two threads asking for a new target could do.
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(module_path)) return existing;
    auto logger = std::make_shared<spdlog::logger>(module_path, shared_outputs());
    // Debug and trace records end at the logger, before any masking, unless its level is lowered
    // afterwards.
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace pagora::logging

#include "base/logging.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "base/app_error.h"

namespace pagora::logging {

namespace {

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
        std::filesystem::create_directories(path_.parent_path(), error);
        auto size = std::filesystem::file_size(path_, error);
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
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (size_ + line.size() > log_size_limit) {
            if (file_) std::fclose(file_);
            file_ = nullptr;
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
            try {
                open(true);
            } catch (const AppError&) {
                return;
            }
            size_ = 0;
        }
        if (file_ && std::fwrite(line.data(), 1, line.size(), file_) == line.size()) {
            std::fflush(file_);
            size_ += line.size();
        }
    }

    void open(bool fresh) {
        file_ = std::fopen(path_.c_str(), fresh ? "wb" : "ab");
        if (!file_) throw AppError::from_errno(errno);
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
    void set_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks) {
        auto next = std::make_shared<const std::vector<std::shared_ptr<spdlog::sinks::sink>>>(std::move(sinks));
        std::lock_guard lock(mutex_);
        sinks_ = std::move(next);
    }
    void log(const spdlog::details::log_msg& msg) override {
        for (const auto& sink : *snapshot()) {
            if (sink->should_log(msg.level)) sink->log(msg);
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
    static auto outputs = [] {
        auto sinks = std::make_shared<SharedOutputs>();
        sinks->set_sinks({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()});
        return sinks;
    }();
    return outputs;
}

std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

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
    auto sink = std::make_shared<LogFileSink>(file, std::move(mirror));
    shared_outputs()->set_sinks({sink});
    spdlog::set_default_logger(target("app_lib"));
}

void silence() {
    shared_outputs()->set_sinks({});
    spdlog::set_default_logger(target("app_lib"));
}

std::shared_ptr<spdlog::logger> target(const std::string& module_path) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(module_path)) return existing;
    auto logger = std::make_shared<spdlog::logger>(module_path, shared_outputs());
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace pagora::logging

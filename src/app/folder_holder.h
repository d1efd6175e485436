/// One program serves one data folder: `pagora serve` and the desktop program each hold the folder
/// while they run, and a second one is refused with the name of the holder. `pagora call` holds nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace pagora::app {

/// The lock file in the data folder; it also names its holder.
inline constexpr const char* holder_file_name = "holder.lock";

/// The data folder is held by another program; the text names it.
class FolderHeld : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FolderHolder {
public:
    /// Holds `data_dir` for this process as `who` ("pagora serve", "the desktop program"), or throws
    /// FolderHeld naming the program that holds it already.
    static std::unique_ptr<FolderHolder> take(const std::filesystem::path& data_dir, const std::string& who);
    ~FolderHolder();
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;

    /// Names the holder anew, as once its address is known ("pagora serve at http://127.0.0.1:PORT";
    /// never the token, the file is readable by anyone on the machine).
    void describe(const std::string& who);

private:
    explicit FolderHolder(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace pagora::app

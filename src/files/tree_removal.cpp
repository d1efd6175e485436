#include "files/tree_removal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace pagora::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t files_per_thread = 64;
constexpr std::size_t most_threads = 8;

}  // namespace

void remove_tree(const fs::path& root, std::error_code& error) {
    error.clear();
    fs::file_status status = fs::symlink_status(root, error);
    if (error) {
        if (status.type() == fs::file_type::not_found) error.clear();
        return;
    }
    if (status.type() != fs::file_type::directory) {
        fs::remove(root, error);
        return;
    }

    // Children are listed before the folders that hold them are removed; the iterator does not
    // follow links, so a link to a folder is unlinked as a file.
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        if (it->is_symlink(kind_error) || !it->is_directory(kind_error)) {
            files.push_back(it->path());
        } else {
            folders.push_back(it->path());
        }
    }
    if (error) {
        fs::remove_all(root, error);
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto unlink_some = [&] {
        for (std::size_t index; (index = next.fetch_add(1)) < files.size();) {
            if (::unlink(files[index].c_str()) != 0 && errno != ENOENT) failed = true;
        }
    };
    std::size_t helpers = std::min(most_threads, files.size() / files_per_thread);
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t i = 1; i < helpers; ++i) threads.emplace_back(unlink_some);
        } catch (const std::system_error&) {
            // Fewer threads only make it slower.
        }
        unlink_some();
    }
    // A pre-order listing reversed puts every folder after the folders inside it.
    for (auto folder = folders.rbegin(); !failed && folder != folders.rend(); ++folder) {
        if (::rmdir(folder->c_str()) != 0 && errno != ENOENT) failed = true;
    }
    if (!failed && ::rmdir(root.c_str()) == 0) return;
    // Whatever is left, and the error of what cannot go, is the standard removal's.
    fs::remove_all(root, error);
}

}  // namespace pagora::files

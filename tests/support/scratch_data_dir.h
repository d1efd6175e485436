/// A fresh application-data folder for one test, pointed to by PAGORA_DATA_DIR while it lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace pagora::testing {

class ScratchDataDir {
public:
    ScratchDataDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pagora-test-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so it needs the writable buffer of a
        // named string.
        dir_ = ::mkdtemp(pattern.data());
        // The variable belongs to the whole process, so only one instance can be in effect at a
        // time; the destructor clears it rather than bringing back an earlier value.
        setenv("PAGORA_DATA_DIR", dir_.c_str(), 1);
    }
    ~ScratchDataDir() {
        unsetenv("PAGORA_DATA_DIR");
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path settings_file() const { return dir_ / "settings.json"; }

private:
    std::filesystem::path dir_;
};

inline std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace pagora::testing

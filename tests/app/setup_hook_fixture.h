/// A fresh folder named for the running test, removed again at the end.
#pragma once

#include <filesystem>
#include <string>

namespace pagora::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string touch(const std::string& name) const;
    std::filesystem::path path;
};

}  // namespace pagora::testing

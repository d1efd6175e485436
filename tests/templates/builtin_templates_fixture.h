/// A scratch home with the template commands, and reads of the projects they make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>

#include "project/scratch_home.h"
#include "support/command_calls.h"

namespace pagora::testing {

class BuiltinTemplates : public ScratchHome, protected CommandCalls {
protected:
    void SetUp() override;

    Answer create(const std::string& id, const std::string& name = "From a template");
    std::size_t project_folders() const;
};

/// Reading helpers over a made project's database.
struct Made {
    explicit Made(const std::filesystem::path& directory);

    std::int64_t count(const std::string& table);
    /// Every row of a query, its columns joined by "|", the rows by ",".
    std::string rows(const std::string& sql);

    std::filesystem::path directory;
    SQLite::Database db;
};

}  // namespace pagora::testing

/// A project with one book of two chapters, three characters (one of them deleted) and a place, for
/// the summary command.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include <SQLiteCpp/Database.h>

#include "brainstorm_fixture.h"

namespace pagora::testing {

class SummaryTest : public BrainstormTest {
protected:
    void SetUp() override;

    static void add_scene(SQLite::Database& db, const char* id, const char* chapter, int order, const char* synopsis,
                          const char* path, const char* characters, const char* pov, const char* location);

    void write_text(const std::string& relative, const std::string& text);

    Outcome summarise(const std::string& type, const std::string& id, std::string project = "");

    /// The system and user texts of the one request.
    std::pair<std::string, std::string> sent();

    std::string project_id;
    std::filesystem::path root;
};

}  // namespace pagora::testing

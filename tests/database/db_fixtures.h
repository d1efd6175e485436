/// Databases in the shapes that older releases left behind, for the migration tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace pagora::testing {

/// The schema of the first release: no concept or blurb on books, no chapter types, scenes without
/// event fields, characters without strengths, weaknesses, images or the 'foil' role, bare locations
/// and items, events without dates, relationships with a short type list and no extra.
extern const char* v1_schema;

/// A small project: two books, three chapters, scenes that point at characters, locations, events,
/// plot threads and items, a relationship, knowledge, a conversation and a world entry. Uses only
/// columns that every version has.
extern const char* sample_rows;

SQLite::Database raw_database(const std::filesystem::path& path);

void set_version(SQLite::Database& db, const std::string& version);

/// A first-release project database with the sample rows.
void make_v1_database(const std::filesystem::path& path);

/// A project database as a release of layout version `version` (1 to 6) left it, before the
/// database had migrations of its own: the first release's schema with the sample rows, changed by
/// each earlier layout step the way that release did it.
void make_layout_database(const std::filesystem::path& path, std::uint32_t version);

/// A database as the release that stored `version` (7 to 14) left it, with the sample rows: the
/// creation shape less what the later database steps add.
void make_database_at(const std::filesystem::path& path, std::uint32_t version);

/// Captures what the database code logs to its targets while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const { return stream_.str(); }
    bool has(const std::string& line) const { return text().find(line) != std::string::npos; }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::sink> sink_;
    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

}  // namespace pagora::testing

/// The project database schema: the creation script and the table definitions that migrations reuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pagora::db {

/// Version stamped by the creation script.
inline constexpr std::uint32_t creation_schema_version = 12;

/// The time-stamp default every table uses: UTC with milliseconds and "Z".
inline constexpr std::string_view now_stamp_sql = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

/// Relationship type lists: the older 15 values and the current 17.
inline constexpr std::string_view relationship_types_15 =
    "('sibling', 'romantic', 'mentor', 'rival', 'ally', 'friend', 'parent', 'child', 'suspect', 'victim', "
    "'witness', 'accomplice', 'employer', 'enemy', 'custom')";
inline constexpr std::string_view relationship_types_17 =
    "('sibling', 'romantic', 'spouse', 'mentor', 'rival', 'ally', 'friend', 'parent', 'child', 'grandparent', "
    "'suspect', 'victim', 'witness', 'accomplice', 'employer', 'enemy', 'custom')";

/// The whole creation script, run as one batch over a new (or partly created) database.
const std::string& creation_script();

/// A CREATE TABLE statement of the current schema under the name `as_name` (the table's own name
/// when empty). `if_not_exists` adds IF NOT EXISTS. Relationship tables take their type list.
/// Known tables: every table of the creation script and "export_preset_overrides".
std::string table_definition(std::string_view table, std::string_view as_name = {}, bool if_not_exists = true,
                             std::string_view relationship_types = relationship_types_17);

/// Whether table_definition() knows the table.
bool has_table_definition(std::string_view table);

/// CREATE INDEX IF NOT EXISTS statements of a table (empty when it has none).
std::string index_definitions(std::string_view table);

}  // namespace pagora::db

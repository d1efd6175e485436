/*
 * Pins down the three forms of an AppError: its message text, the JSON object with type and
 * message, and the debug form. The first test walks a table with one row per factory function, and
 * the second compares debug texts for kinds with one value and with several.
 */
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "json/record.h"

namespace pagora {
namespace {

struct ErrorCase {
    AppError error;
    const char* type;
    const char* message;
};

TEST(AppError, KindsHaveTheirTagsAndTexts) {
    // A database error has no tag of its own: it is reported as "invalid", with "Database error: "
    // placed inside the usual "Invalid project: " text.
    const ErrorCase cases[] = {
        {AppError::io("No such file or directory (os error 2)"), "io", "IO error: No such file or directory (os error 2)"},
        {AppError::json("expected value at line 1 column 1"), "json", "JSON error: expected value at line 1 column 1"},
        {AppError::zip("invalid archive"), "zip", "Zip error: invalid archive"},
        {AppError::not_found("/x/y"), "not_found", "Project not found at path: /x/y"},
        {AppError::working_dir_exists("abc"), "working_dir_exists", "Working directory already exists for project: abc"},
        {AppError::invalid(""), "invalid", "Invalid project: "},
        {AppError::database("no such table: x"), "invalid", "Invalid project: Database error: no such table: x"},
        {AppError::newer_schema(16, 15), "newer_schema", "Schema version 16 is newer than app version 15"},
        {AppError::migration_failed(7, 8, "disk full"), "migration_failed", "Migration failed from v7 to v8: disk full"},
        {AppError::database_corrupt("malformed"), "database_corrupt", "Database corrupt: malformed"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.message);
        EXPECT_EQ(entry.error.message(), entry.message);
        json::Json form = entry.error.to_json();
        // Comparing dumped text also fixes the key order, type before message.
        EXPECT_EQ(json::dump(form), json::dump({{"type", entry.type}, {"message", entry.message}}));
        EXPECT_EQ(form.size(), 2u);
    }
}

TEST(AppError, DebugFormNamesTheKindAndItsData) {
    // Kinds with several values print them by name in braces, while a single text stands quoted in
    // parentheses.
    EXPECT_EQ(AppError::newer_schema(16, 15).debug_form(), "NewerSchema { file_version: 16, app_version: 15 }");
    EXPECT_EQ(AppError::invalid("x").debug_form(), "Invalid(\"x\")");
    EXPECT_EQ(AppError::migration_failed(1, 2, "r").debug_form(), "MigrationFailed { from: 1, to: 2, reason: \"r\" }");
}

}  // namespace
}  // namespace pagora

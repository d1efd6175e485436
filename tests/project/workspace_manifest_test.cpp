/*
 * Pins down how timestamps, the workspace.json manifest and the project folders behave on disk.
 * Timestamps come first because the manifest stores its dates as text: they are parsed to UTC,
 * written with Z in the file and with +00:00 in the project info. The manifest tests then write,
 * compare the exact bytes, read back and convert, and feed in broken JSON to check the error kind
 * and message. The last tests cover the defaults of a new manifest, folder creation and the
 * recursive copy. Tests that touch the disk work under the scratch root.
 */
#include <gtest/gtest.h>

#include "base/app_error.h"
#include "base/date_time.h"
#include "json/record.h"
#include "project/workspace_manifest.h"
#include "scratch_home.h"

using pagora::base::UtcDateTime;
using pagora::base::UtcTime;
using pagora::base::file_time_stamp;
using pagora::base::format_rfc3339_offset;
using pagora::base::format_rfc3339_z;
using pagora::base::parse_rfc3339;
using pagora::db::ProjectLayout;
using pagora::db::is_canonical_uuid;
using pagora::db::project_layout;
using pagora::project::ProjectInfo;
using pagora::project::WorkspaceManifest;
using pagora::project::copy_dir_recursive;
using pagora::project::create_project_dirs;
using pagora::project::new_workspace_manifest;
using pagora::project::project_info_from_manifest;
using pagora::project::read_workspace_manifest;
using pagora::project::write_workspace_manifest;

namespace pagora {
namespace {

using testing::ScratchHome;
namespace fs = std::filesystem;

// The parse result is dereferenced unchecked, so pass only text known to be valid.
UtcTime at(const char* text) { return *parse_rfc3339(text); }

TEST(ProjectDateTime, FractionDigitsAndOffsets) {
    // Fractions come out with 0, 3, 6 or 9 digits, the shortest of these that loses nothing: .5
    // becomes .500 and .1234567 becomes .123456700. Offsets are folded into UTC, so
    // 11:30:12.345+02:00 becomes 09:30:12.345. The 1969 case lies before the epoch, where the
    // fraction must still count forward from the whole second.
    struct Case {
        const char* input;
        const char* with_z;
        const char* with_offset;
    } cases[] = {
        {"2025-03-01T10:00:00Z", "2025-03-01T10:00:00Z", "2025-03-01T10:00:00+00:00"},
        {"2025-03-01T10:00:00.5Z", "2025-03-01T10:00:00.500Z", "2025-03-01T10:00:00.500+00:00"},
        {"2025-03-01T10:00:00.250Z", "2025-03-01T10:00:00.250Z", "2025-03-01T10:00:00.250+00:00"},
        {"2025-03-01T10:00:00.1234567Z", "2025-03-01T10:00:00.123456700Z", "2025-03-01T10:00:00.123456700+00:00"},
        {"2025-03-01T10:00:00.000123Z", "2025-03-01T10:00:00.000123Z", "2025-03-01T10:00:00.000123+00:00"},
        {"2025-03-01T11:30:12.345+02:00", "2025-03-01T09:30:12.345Z", "2025-03-01T09:30:12.345+00:00"},
        {"2025-01-01T00:30:00-01:00", "2025-01-01T01:30:00Z", "2025-01-01T01:30:00+00:00"},
        {"1969-12-31T23:59:59.9Z", "1969-12-31T23:59:59.900Z", "1969-12-31T23:59:59.900+00:00"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_rfc3339(c.input);
        ASSERT_TRUE(parsed) << c.input;
        EXPECT_EQ(format_rfc3339_z(*parsed), c.with_z) << c.input;
        EXPECT_EQ(format_rfc3339_offset(*parsed), c.with_offset) << c.input;
    }
    // In order: empty, no time, no offset, a day that does not exist, hour 24, a dot without
    // digits, trailing text, and an offset without its colon.
    for (const char* bad : {"", "2025-03-01", "2025-03-01T10:00:00", "2025-02-30T10:00:00Z", "2025-03-01T24:00:00Z",
                            "2025-03-01T10:00:00.Z", "2025-03-01T10:00:00Zjunk", "2025-03-01T10:00:00+0200"}) {
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
    }
    // The fraction is cut off, not rounded: 07.999 stays 07. Hyphens take the place of the colons
    // in the time.
    EXPECT_EQ(file_time_stamp(at("2025-03-04T09:05:07.999Z")), "2025-03-04T09-05-07");
}

class WorkspaceManifestFile : public ScratchHome {};

TEST_F(WorkspaceManifestFile, WritesTheExactLayoutAndReadsItBack) {
    // The name holds a quote, a backslash and a newline, the characters that must be escaped in
    // the JSON and restored on reading.
    WorkspaceManifest manifest{"0f8fad5b-d9cb-469f-a165-70867728950e", "Say \"hi\"\\\nnow", 7, "1.0.1",
                               UtcDateTime{at("2025-03-01T09:30:12.345Z")}, UtcDateTime{at("2025-03-02T00:00:00Z")}};
    fs::create_directories(root);
    write_workspace_manifest(manifest, root / "workspace.json");
    // The whole text is compared, so key order, two-space indent and the lack of a final newline
    // are all part of the format.
    EXPECT_EQ(read(root / "workspace.json"),
              "{\n"
              "  \"project_id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
              "  \"name\": \"Say \\\"hi\\\"\\\\\\nnow\",\n"
              "  \"schema_version\": 7,\n"
              "  \"app_version\": \"1.0.1\",\n"
              "  \"created\": \"2025-03-01T09:30:12.345Z\",\n"
              "  \"last_modified\": \"2025-03-02T00:00:00Z\"\n"
              "}");
    WorkspaceManifest back = read_workspace_manifest(root / "workspace.json");
    EXPECT_EQ(back.name, manifest.name);
    EXPECT_EQ(back.created, manifest.created);

    ProjectInfo info = project_info_from_manifest(back);
    EXPECT_EQ(info.created, "2025-03-01T09:30:12.345+00:00");
    EXPECT_EQ(info.working_directory, "");
    // The manifest has no working directory or file path, so the first comes out as an empty
    // string and the second as null.
    EXPECT_EQ(json::dump(json::to_json(info)),
              "{\"project_id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"name\":\"Say \\\"hi\\\"\\\\\\nnow\","
              "\"working_directory\":\"\",\"pagora_file_path\":null,\"schema_version\":7,\"app_version\":\"1.0.1\","
              "\"created\":\"2025-03-01T09:30:12.345+00:00\",\"last_modified\":\"2025-03-02T00:00:00+00:00\"}");
}

TEST_F(WorkspaceManifestFile, ReadingFaults) {
    fs::create_directories(root);
    // Leaves the object open after a comma, so each case supplies the remaining fields and the
    // closing brace.
    const std::string head = "{\"project_id\":\"x\",\"name\":\"n\",\"schema_version\":7,";
    struct Case {
        std::string text;
        std::string message_start;
    } cases[] = {
        {head + "\"created\":\"2025-03-01T09:30:12Z\",\"last_modified\":\"2025-03-01T09:30:12Z\"}",
         "JSON error: missing field `app_version`"},
        {head + "\"app_version\":\"1\",\"app_version\":\"2\",\"created\":\"2025-03-01T09:30:12Z\","
                "\"last_modified\":\"2025-03-01T09:30:12Z\"}",
         "JSON error: duplicate field `app_version`"},
        {head + "\"app_version\":\"1\",\"created\":5,\"last_modified\":\"2025-03-01T09:30:12Z\"}",
         "JSON error: invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        {head + "\"app_version\":\"1\",\"created\":\"2025-03-01T09:30:12Z\",\"last_modified\":\"2025-03-01T09:30:12Z\"} x",
         "JSON error: trailing characters"},
    };
    for (const Case& c : cases) {
        write(root / "workspace.json", c.text);
        try {
            read_workspace_manifest(root / "workspace.json");
            // Reached only if the read did not throw. It records a failure without leaving the
            // loop, so the other cases still run.
            ADD_FAILURE() << c.text;
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::json);
            // Only the start is compared, which leaves the message free to go on with further
            // detail such as a position.
            EXPECT_TRUE(error.message().starts_with(c.message_start)) << error.message();
        }
    }
    // An unknown key is read past and dropped at the next write; an offset is turned into UTC.
    write(root / "workspace.json", head + "\"app_version\":\"1\",\"extra\":[1],\"created\":\"2025-03-01T11:30:12+02:00\","
                                          "\"last_modified\":\"2025-03-01T09:30:12Z\"}");
    WorkspaceManifest manifest = read_workspace_manifest(root / "workspace.json");
    // Goes back to the path it was read from, so the old text must be replaced in full for the
    // checks below to hold.
    write_workspace_manifest(manifest, root / "workspace.json");
    std::string written = read(root / "workspace.json");
    EXPECT_EQ(written.find("extra"), std::string::npos);
    // The input had no space after the colon, so this match can only come from the writer's own
    // layout.
    EXPECT_NE(written.find("\"created\": \"2025-03-01T09:30:12Z\""), std::string::npos);

    try {
        read_workspace_manifest(root / "missing.json");
        ADD_FAILURE();
    } catch (const AppError& error) {
        // A file that cannot be opened is told apart from one with bad content, which gives the
        // json kind above.
        EXPECT_EQ(error.kind(), AppError::Kind::io);
    }
}

TEST_F(WorkspaceManifestFile, NewManifestAndFolders) {
    // An empty name is accepted and does not stop the other fields from being filled in.
    WorkspaceManifest manifest = new_workspace_manifest("");
    EXPECT_TRUE(is_canonical_uuid(manifest.project_id));
    EXPECT_EQ(manifest.schema_version, 7u);
    EXPECT_EQ(manifest.app_version, "1.0.1");
    // Both stamps have to come from one clock reading, since two separate readings could differ.
    EXPECT_EQ(manifest.created, manifest.last_modified);
    ProjectLayout layout = project_layout(root / "p");
    create_project_dirs(layout);
    // The second call finds every folder in place and must succeed without complaint.
    create_project_dirs(layout);
    for (const char* folder : {"manuscripts", "vectors", "backups", "assets/entities"}) {
        EXPECT_TRUE(fs::is_directory(root / "p" / folder)) << folder;
    }
}

TEST_F(WorkspaceManifestFile, RecursiveCopyLeavesOutGitAtEveryDepth) {
    write(root / "src/a.txt", "a");
    write(root / "src/.git/HEAD", "ref");
    write(root / "src/deep/er/.git/config", "x");
    write(root / "src/deep/er/b.txt", "b");
    // Holds no files, so a copy that made folders only on the way to a file would lose it.
    fs::create_directories(root / "src/empty");
    copy_dir_recursive(root / "src", root / "dst");
    EXPECT_EQ(read(root / "dst/a.txt"), "a");
    EXPECT_EQ(read(root / "dst/deep/er/b.txt"), "b");
    // The .git folders themselves must be absent, not just emptied, both at the top and three
    // levels down.
    EXPECT_FALSE(fs::exists(root / "dst/.git"));
    EXPECT_FALSE(fs::exists(root / "dst/deep/er/.git"));
    EXPECT_TRUE(fs::is_directory(root / "dst/empty"));
}

}  // namespace
}  // namespace pagora

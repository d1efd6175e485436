/*
 * Packs working directories into project archives, unpacks them and checks the outcome with
 * independent readers: libzip for entry lists, SQLite for database copies, and command-line tools
 * for the zip as a whole. Most tests fill `wd` under the scratch root, pack it to `p.pagora`, then
 * list the entries or extract into `out` and compare bytes. Packing onto an existing archive is a
 * case of its own, because compressed data from the old file may be reused. Other tests cover
 * entry names that point outside the target, failed packs, the sync marker and the copy made
 * before a migration.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/app_error.h"
#include "project/archive.h"
#include "project/backups.h"
#include "scratch_home.h"

using pagora::project::backup_archive_before_migration;
using pagora::project::extract_archive;
using pagora::project::is_archive_newer;
using pagora::project::pack_project_archive;
using pagora::project::write_sync_marker;

namespace pagora {
namespace {

namespace fs = std::filesystem;

struct ArchiveEntry {
    std::string name;
    std::uint16_t method = 0;
    // As libzip reports it: the stored wall clock read as local time.
    std::time_t mtime = 0;
};

// Lists entries in archive order, which the tests on ordering rely on. A file that can't be opened
// is recorded as a failure and gives an empty list; an ASSERT is not possible here, as it needs a
// function returning void.
std::vector<ArchiveEntry> entries_of(const fs::path& archive) {
    int code = 0;
    zip_t* handle = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(handle, nullptr);
    std::vector<ArchiveEntry> out;
    if (!handle) return out;
    for (zip_int64_t index = 0; index < zip_get_num_entries(handle, 0); ++index) {
        zip_stat_t info;
        zip_stat_index(handle, static_cast<zip_uint64_t>(index), 0, &info);
        out.push_back({info.name, info.comp_method, info.mtime});
    }
    // Closes the handle without writing anything back.
    zip_discard(handle);
    return out;
}

bool has(const std::vector<ArchiveEntry>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(), [&](const ArchiveEntry& e) { return e.name == name; });
}

/// Writes a zip whose entries have exactly the given names and contents.
void make_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* handle = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(handle, nullptr);
    for (const auto& [name, content] : entries) {
        // Only a forward slash makes a folder entry. A name ending in a backslash is stored as an
        // empty file, which leaves its meaning to the extraction under test.
        if (name.ends_with("/")) {
            zip_dir_add(handle, name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        // The contents outlive zip_close, which reads them.
        zip_source_t* source = zip_source_buffer(handle, content.data(), content.size(), 0);
        zip_file_add(handle, name.c_str(), source, ZIP_FL_ENC_RAW);
    }
    // libzip writes the file on closing, so a failure to store the entries shows up here.
    ASSERT_EQ(zip_close(handle), 0);
}

void set_mtime_ms(const fs::path& path, std::int64_t ms) {
    struct timespec times[2];
    // Sets access and modification time alike. For 1700000000123 this is 1700000000 s and
    // 123000000 ns. `ms` must not be negative, as the remainder would then give a negative
    // nanosecond part.
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// The texts of column x of table t, in row order.
std::vector<std::string> rows_of(const fs::path& database) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM t ORDER BY rowid", -1, &statement, nullptr), SQLITE_OK);
    // The statement is null if preparing it failed, for example because the table is missing; the
    // result is then an empty list beside the recorded failure.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        // A NULL column would give a null pointer here, so the tables read this way must hold
        // values.
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // Must come before closing: sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

class ProjectArchive : public testing::ScratchHome {};

TEST_F(ProjectArchive, PacksTheWalkWithItsExclusionsAndTheNewestBackup) {
    fs::path wd = root / "wd";
    write(wd / "workspace.json", "{}");
    write(wd / "manuscripts/a.md", "<p>a</p>");
    // Debug folders under manuscripts are left out, and so are assets/canon and plugins below,
    // each with everything inside.
    write(wd / "manuscripts/debug/x.md", "x");
    write(wd / "manuscripts/.pagora_sync_ts", "1");
    write(wd / "assets/canon/deep/c.txt", "c");
    write(wd / "plugins/p.js", "p");
    write(wd / ".git/HEAD", "ref");
    write(wd / ".pagora_sync_ts", "123");
    // Stays empty, to show that a folder without files still gets its entry.
    fs::create_directories(wd / "vectors");
    // The backup is chosen by its name: this one is dated a day later than the daily one, although
    // the daily file is written after it.
    write(wd / "backups/session-2025-01-02T00-00-00.sqlite", "newest");
    write(wd / "backups/daily-2025-01-01T00-00-00.sqlite", "older");
    // Doesn't count as a backup. Its name is the one the chosen backup gets in the archive, so the
    // extracted text tells which of the two was packed.
    write(wd / "backups/latest.sqlite", "not a backup name");

    pack_project_archive(wd, root / "p.pagora");
    std::vector<ArchiveEntry> entries = entries_of(root / "p.pagora");
    std::vector<std::string> names;
    for (const ArchiveEntry& e : entries) names.push_back(e.name);
    for (const char* expected : {"workspace.json", "manuscripts/", "manuscripts/a.md", "assets/", ".git/", ".git/HEAD",
                                 "vectors/", "backups/", "backups/latest.sqlite"}) {
        EXPECT_TRUE(has(entries, expected)) << expected;
    }
    for (const char* left_out : {"manuscripts/debug/", "manuscripts/debug/x.md", "manuscripts/.pagora_sync_ts",
                                 "assets/canon/", "assets/canon/deep/c.txt", "plugins/", "plugins/p.js", ".pagora_sync_ts",
                                 "backups/session-2025-01-02T00-00-00.sqlite"}) {
        EXPECT_FALSE(has(entries, left_out)) << left_out;
    }
    // The backup is added after the walk over the folder, hence at the very end.
    EXPECT_EQ(names.back(), "backups/latest.sqlite");
    // Folders come before their contents.
    auto position = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(position("manuscripts/"), position("manuscripts/a.md"));
    for (const ArchiveEntry& e : entries) {
        // Folder entries hold no data, so their method says nothing.
        if (!e.name.ends_with("/")) {
            EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
        }
        // Entries share one time for the whole pack; they don't carry the times of their files.
        EXPECT_EQ(e.mtime, entries.front().mtime) << e.name;
    }

    fs::path out = root / "out";
    extract_archive(root / "p.pagora", out);
    EXPECT_EQ(read(out / "manuscripts/a.md"), "<p>a</p>");
    EXPECT_EQ(read(out / "backups/latest.sqlite"), "newest");
}

TEST_F(ProjectArchive, NoBackupsMeansNoBackupEntries) {
    fs::path wd = root / "wd";
    write(wd / "workspace.json", "{}");
    pack_project_archive(wd, root / "a.pagora");
    // The first archive is packed without a backups folder, the second with an empty one. Unlike
    // other empty folders, this one gets no entry.
    fs::create_directories(wd / "backups");
    pack_project_archive(wd, root / "b.pagora");
    for (const char* file : {"a.pagora", "b.pagora"}) {
        std::vector<ArchiveEntry> entries = entries_of(root / file);
        EXPECT_FALSE(has(entries, "backups/"));
        EXPECT_FALSE(has(entries, "backups/latest.sqlite"));
    }
}

TEST_F(ProjectArchive, StoresTheModificationTimeAsUtcDosFields) {
    // New York is hours from UTC all year, so a local time stored by mistake would be far outside
    // the tolerance.
    setenv("TZ", "America/New_York", 1);
    // localtime_r need not look at TZ again by itself.
    tzset();
    fs::path wd = root / "wd";
    write(wd / "workspace.json", "{}");
    std::time_t before = std::time(nullptr);
    pack_project_archive(wd, root / "p.pagora");
    // libzip reads the DOS fields back as local time; undo that to get the stored wall clock.
    std::time_t stored_local = entries_of(root / "p.pagora").front().mtime;
    std::tm wall{};
    localtime_r(&stored_local, &wall);
    // If 12:00 UTC was stored, libzip gives the moment of 12:00 in New York, localtime_r turns
    // that back into 12:00, and timegm reads it as 12:00 UTC, which can be compared with `before`.
    std::time_t as_utc = timegm(&wall);
    // DOS times count in steps of two seconds; the third second allows for the clock moving on
    // during the pack.
    EXPECT_LE(std::abs(as_utc - before), 3);
    // TZ belongs to the whole process, so later tests would otherwise run in New York time.
    unsetenv("TZ");
    tzset();
}

TEST_F(ProjectArchive, PacksAConsistentDatabaseCopyWithoutItsLogFiles) {
    fs::path wd = root / "wd";
    fs::create_directories(wd);
    write(wd / "workspace.json", "{}");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((wd / "database.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES ('kept');", nullptr, nullptr, nullptr);
    // The connection stays open, so the row lives only in the write-ahead log.
    ASSERT_TRUE(fs::exists(wd / "database.sqlite-wal"));
    pack_project_archive(wd, root / "p.pagora");
    // Closed only after packing: the last connection to close moves the log into the database and
    // removes it, and the case under test would be gone.
    sqlite3_close(db);

    std::vector<ArchiveEntry> entries = entries_of(root / "p.pagora");
    EXPECT_TRUE(has(entries, "database.sqlite"));
    EXPECT_FALSE(has(entries, "database.sqlite-wal"));
    EXPECT_FALSE(has(entries, "database.sqlite-shm"));
    extract_archive(root / "p.pagora", root / "out");
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open((root / "out/database.sqlite").c_str(), &copy), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(copy, "SELECT x FROM t", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // A plain copy of database.sqlite would lack this row, so finding it shows that the pack read
    // the database through its log.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "kept");
    sqlite3_finalize(statement);
    sqlite3_close(copy);
}

TEST_F(ProjectArchive, PacksTheVectorStoreAsItsCommittedStateWithoutItsJournal) {
    fs::path wd = root / "wd";
    write(wd / "workspace.json", "{}");
    fs::create_directories(wd / "vectors");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((wd / "vectors/embeddings.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    // Runs outside a transaction, so both statements are committed at once.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES ('kept');", nullptr, nullptr, nullptr), SQLITE_OK);
    // An indexing transaction is under way: its rollback journal lies beside the store.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO t VALUES ('unfinished');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Makes sure the transaction has really put its journal on disk; without it the check for a
    // left-out journal would prove nothing.
    ASSERT_TRUE(fs::exists(wd / "vectors/embeddings.sqlite-journal"));
    // BEGIN IMMEDIATE holds the write lock but still admits readers, so the pack can read the
    // committed state meanwhile.
    pack_project_archive(wd, root / "p.pagora");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    std::vector<ArchiveEntry> entries = entries_of(root / "p.pagora");
    EXPECT_TRUE(has(entries, "vectors/embeddings.sqlite"));
    EXPECT_FALSE(has(entries, "vectors/embeddings.sqlite-journal"));
    extract_archive(root / "p.pagora", root / "out");
    // The row "unfinished" was never committed and must not appear, even though its transaction
    // was open during the pack.
    EXPECT_EQ(rows_of(root / "out/vectors/embeddings.sqlite"), std::vector<std::string>{"kept"});
}

TEST_F(ProjectArchive, PacksWhileTheIndexerWritesTheVectorStore) {
    fs::path wd = root / "wd";
    write(wd / "workspace.json", "{}");
    write(wd / "manuscripts/a.md", "<p>a</p>");
    fs::create_directories(wd / "vectors");
    fs::path store = wd / "vectors/embeddings.sqlite";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        // The table exists before the writer starts, so even the first pack meets a valid store.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Each of the writer's transactions makes its journal and removes it again, as indexing a scene does.
    std::atomic<bool> stop{false};
    // Turns false when the writer leaves, so the packing loop doesn't wait forever for commits if
    // the store can't be opened.
    std::atomic<bool> writing{true};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open(store.c_str(), &db) == SQLITE_OK) {
            // Lets the writer wait up to five seconds for a pack that is reading, where it would
            // otherwise fail at once.
            sqlite3_busy_timeout(db, 5000);
            // Skips waiting for the disk, so that many commits fit into a short test.
            sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
            while (!stop.load()) {
                // Every commit replaces the one row, so a consistent copy holds exactly one, as
                // checked at the end. The value is 65536 characters long (two hex digits for each
                // of 32768 bytes) and so fills many pages, which gives a pack more chance to
                // overlap with a write.
                if (sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM t; INSERT INTO t VALUES (hex(zeroblob(32768))); COMMIT;",
                                 nullptr, nullptr, nullptr) == SQLITE_OK) {
                    commits.fetch_add(1);
                } else {
                    // A failure part-way can leave the transaction open, and the next BEGIN would
                    // then fail as well.
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                }
            }
        }
        sqlite3_close(db);
        writing = false;
    });
    std::vector<std::string> failures;
    int packs = 0;
    // Packs until the writer has committed a good many transactions while they ran.
    while (writing.load() && (packs < 50 || commits.load() < 200)) {
        try {
            pack_project_archive(wd, root / "p.pagora");
        } catch (const AppError& error) {
            // Collected instead of checked on the spot, so the loop runs on and the report can say
            // how many packs failed.
            failures.push_back(error.message());
        }
        ++packs;
    }
    stop = true;
    writer.join();
    // This fatal check comes after join(): returning earlier would destroy a running thread.
    ASSERT_GE(commits.load(), 200);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << packs << " packs failed, the first: "
                                  << (failures.empty() ? "" : failures.front());
    std::vector<ArchiveEntry> entries = entries_of(root / "p.pagora");
    EXPECT_FALSE(has(entries, "vectors/embeddings.sqlite-journal"));
    extract_archive(root / "p.pagora", root / "out");
    EXPECT_EQ(rows_of(root / "out/vectors/embeddings.sqlite").size(), 1u);
}

TEST_F(ProjectArchive, ReusesThePreviousCompressedDataOnlyForUnchangedBytes) {
    // Words that deflate to different sizes at levels 1 and 6, so a kept entry shows by its size.
    std::string text;
    // A fixed seed, so the text and its compressed sizes are the same on every run.
    std::uint32_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The letters are picked from the upper bits, because the low bits of such a generator
        // repeat after a few steps.
        text += std::string("<p>") + "abcdefghij"[(seed >> 16) % 10] + "klmnop"[(seed >> 20) % 6] + "qrstu</p> ";
    }
    std::string edited = text;
    // Swapping two bytes keeps the size, so only a comparison of the contents can notice the edit.
    std::swap(edited[100], edited[200]);
    // Guards against the two swapped bytes being equal by chance.
    ASSERT_NE(edited, text);
    struct Case {
        const char* name;
        std::string before;   // in the previous archive
        std::uint16_t method;  // and how it was stored there
        std::string now;      // in the working directory
        // Whether the new archive must carry over the old compressed data, seen by its level 1
        // size.
        bool kept;
    };
    const std::vector<Case> cases = {
        {"manuscripts/kept.md", text, ZIP_CM_DEFLATE, text, true},
        {"manuscripts/same-size-edit.md", text, ZIP_CM_DEFLATE, edited, false},
        {"manuscripts/grown.md", text, ZIP_CM_DEFLATE, text + "more", false},
        {"manuscripts/was-stored.md", text, ZIP_CM_STORE, text, false},
        {"manuscripts/new.md", "", 0, text, false},
        // Its compressed bytes are damaged below while its size and checksum still name the file's bytes.
        {"manuscripts/damaged.md", text, ZIP_CM_DEFLATE, text, false},
    };
    fs::path wd = root / "wd";
    int code = 0;
    zip_t* previous = zip_open((root / "p.pagora").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(previous, nullptr);
    for (const Case& c : cases) {
        write(wd / c.name, c.now);
        if (c.method == 0) continue;
        // The buffer is not copied; it points into `cases`, which outlives zip_close.
        zip_source_t* source = zip_source_buffer(previous, c.before.data(), c.before.size(), 0);
        zip_int64_t index = zip_file_add(previous, c.name, source, ZIP_FL_ENC_UTF_8);
        // The last argument is the deflate level. Level 1 differs from what the packer uses, which
        // is how reused data can be recognised.
        zip_set_file_compression(previous, static_cast<zip_uint64_t>(index), c.method, 1);
    }
    ASSERT_EQ(zip_close(previous), 0);
    {
        std::string bytes = read(root / "p.pagora");
        const std::string name = "manuscripts/damaged.md";
        std::size_t header = bytes.find(name);  // the local header's name comes first
        ASSERT_NE(header, std::string::npos);
        std::size_t data = header + name.size() + 64;  // well inside the entry's deflated data
        // XOR with a non-zero value changes every one of these 16 bytes. The headers stay as they
        // were, so the entry looks unchanged until its data is inflated.
        for (std::size_t at = data; at < data + 16; ++at) bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
        write(root / "p.pagora", bytes);
    }
    auto compressed_sizes = [](const fs::path& archive) {
        std::map<std::string, zip_uint64_t> out;
        zip_t* handle = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
        for (zip_int64_t index = 0; handle && index < zip_get_num_entries(handle, 0); ++index) {
            zip_stat_t info;
            zip_stat_index(handle, static_cast<zip_uint64_t>(index), 0, &info);
            out[info.name] = info.comp_size;
        }
        if (handle) zip_discard(handle);
        return out;
    };
    const auto level_one = compressed_sizes(root / "p.pagora");
    // No archive exists under this name yet, so nothing can be reused and the sizes are those of
    // newly compressed entries.
    pack_project_archive(wd, root / "fresh.pagora");
    const auto level_six = compressed_sizes(root / "fresh.pagora");
    // If both levels gave the same size, the checks below could not tell reused data from new.
    ASSERT_NE(level_one.at("manuscripts/kept.md"), level_six.at("manuscripts/kept.md"));

    // Packs onto the prepared archive, which is both the source of reusable data and the file
    // being replaced.
    pack_project_archive(wd, root / "p.pagora");
    const auto packed = compressed_sizes(root / "p.pagora");
    for (const ArchiveEntry& e : entries_of(root / "p.pagora")) {
        if (!e.name.ends_with("/")) EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    }
    fs::path out = root / "out";
    extract_archive(root / "p.pagora", out);
    for (const Case& c : cases) {
        // Size alone is not enough: the damaged entry must also come out with the right bytes, so
        // its old data can't have been taken over.
        EXPECT_EQ(read(out / c.name), c.now) << c.name;
        // The level 1 size is looked up for kept rows only. "manuscripts/new.md" has no entry in
        // the old archive, and at() would throw for it.
        EXPECT_EQ(packed.at(c.name), c.kept ? level_one.at(c.name) : level_six.at(c.name)) << c.name;
    }
}

/// Whether `unzip -t` and Python's zipfile both read every entry with its checksum.
void expect_standard_tools_read(const fs::path& archive) {
    // Quoted for the shell, so the path may hold spaces but no single quote.
    const std::string path = "'" + archive.string() + "'";
    // -t reads and checks each entry without writing it out, and the exit code is non-zero on any
    // error.
    EXPECT_EQ(std::system(("unzip -tqq " + path + " >/dev/null").c_str()), 0) << archive;
    // testzip() gives the name of the first bad entry or None, so the exit code is 0 only if each
    // one was read correctly.
    EXPECT_EQ(std::system(("python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                           path).c_str()),
              0)
        << archive;
}

/// Words in a seeded order: text that deflates about as prose does.
std::string prose(std::size_t bytes, std::uint32_t seed) {
    static const char* words[] = {"the ", "rain ", "fell ", "on ", "old ", "stone ", "while ", "a ", "fox ", "slept "};
    std::string out;
    // A word has at most six bytes, so the text overshoots by five at the most and the spare eight
    // avoid a reallocation.
    out.reserve(bytes + 8);
    while (out.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % 10];
    }
    // Cuts the last word, so that texts of equal length but different seeds differ in content
    // alone.
    out.resize(bytes);
    return out;
}

/// A file's bytes, read in one go (the scratch home's reader takes a big file a character at a time).
std::string whole_file(const fs::path& path) {
    // Opened at the end, so that tellg() gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // tellg() gives -1 if the file could not be opened; the lower limit of 0 turns that into an
    // empty string instead of a huge allocation.
    std::string out(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

/// `block` over and over, `bytes` in all: big, yet quick to deflate.
std::string repeated(const std::string& block, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + block.size());
    while (out.size() < bytes) out += block;
    // The loop ends up to one block too far, so the surplus is cut off.
    out.resize(bytes);
    return out;
}

TEST_F(ProjectArchive, EveryPackIsReadByTheStandardToolsAndHoldsTheFilesAsTheyAreNow) {
    // Files small and big (one past the size read whole, so it streams and is compared part by part),
    // empty, read-only, executable and named outside ASCII.
    const std::map<std::string, std::string> files = {
        {"workspace.json", "{}"},
        {"manuscripts/a.md", prose(5000, 1)},
        {"manuscripts/empty.md", ""},
        {"assets/covers/\xc3\x9c" "berfahrt \xe2\x80\x94 Nacht.png", prose(3000, 2)},
        {".git/objects/ab/cdef0123", prose(700, 3)},
        {".git/hooks/run.sample", "#!/bin/sh\n"},
        {"assets/big.bin", repeated(prose(4096, 4), (33u << 20) + 17)},
    };
    fs::path wd = root / "wd";
    for (const auto& [name, content] : files) write(wd / name, content);
    // Without write permission, as Git keeps its objects; packing and extraction must cope with
    // it.
    fs::permissions(wd / ".git/objects/ab/cdef0123", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(wd / ".git/hooks/run.sample", fs::perms::owner_all);
    // What each file should hold at the moment; edits change this map and the disk together.
    std::map<std::string, std::string> now = files;

    // An edit that keeps the size, with the modification time set back: only the bytes tell.
    auto edit_in_place = [&](const std::string& name, std::size_t at) {
        fs::path path = wd / name;
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // Some files are read-only, so the owner's write bit is added for the edit and taken back
        // below.
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        // Picks a byte that differs from the present one whatever that is, so the edit can't be
        // empty.
        now[name][at] = now[name][at] == 'x' ? 'y' : 'x';
        {
            // Opening for both reading and writing keeps the rest of the file; for writing alone
            // it would be cut to nothing. The enclosing block closes the stream before the times
            // are set back, since a late flush would change them again.
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(static_cast<std::streamoff>(at));
            out.put(now[name][at]);
        }
        // The mask keeps the permission bits and drops the file type, which st_mode also holds.
        fs::permissions(path, static_cast<fs::perms>(before.st_mode & 07777));
        struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // The steps build on each other: each packs onto the archive the previous one left, so from
    // the second step on there is old data to reuse.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"first pack", [] {}},
        {"nothing changed: every entry is kept", [] {}},
        {"edits of the same size and time",
         [&] {
             edit_in_place("manuscripts/a.md", 2500);
             edit_in_place(".git/objects/ab/cdef0123", 10);
             // Lies 20 MiB into the big file, so comparing just its beginning would miss the
             // change.
             edit_in_place("assets/big.bin", 20u << 20);
         }},
        {"a file replaced by another of the same size", [&] {
             now["manuscripts/a.md"] = prose(5000, 9);
             // Written beside the old file and renamed over it, so the path leads to a different
             // file of 5000 bytes. The temporary name is gone before packing and adds no entry.
             write(wd / "manuscripts/a.md.new", now["manuscripts/a.md"]);
             fs::rename(wd / "manuscripts/a.md.new", wd / "manuscripts/a.md");
         }},
    };
    for (const auto& [step, change] : steps) {
        change();
        pack_project_archive(wd, root / "p.pagora");
        expect_standard_tools_read(root / "p.pagora");
        fs::path out = root / "out";
        // Emptied for each step, so a file left from an earlier one can't hide a missing entry.
        fs::remove_all(out);
        extract_archive(root / "p.pagora", out);
        // Compared inside EXPECT_TRUE, so a mismatch in the 33 MiB file doesn't print both texts.
        for (const auto& [name, content] : now) EXPECT_TRUE(whole_file(out / name) == content) << step << ": " << name;
        std::vector<ArchiveEntry> entries = entries_of(root / "p.pagora");
        // The seven folders are manuscripts, assets, assets/covers, .git, .git/objects,
        // .git/objects/ab and .git/hooks.
        EXPECT_EQ(entries.size(), files.size() + 7) << step;  // and the folders
    }
}

TEST_F(ProjectArchive, AFailedPackLeavesTheOldFileWhole) {
    fs::path wd = root / "wd";
    write(wd / "workspace.json", "{}");
    write(root / "p.pagora", "old content");
    // The link's target doesn't exist, so the walk meets an entry it can't read and the pack
    // fails.
    fs::create_symlink(root / "nowhere", wd / "dangling");
    try {
        pack_project_archive(wd, root / "p.pagora");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::io);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename());
    // What may remain is `wd` and the old archive.
    EXPECT_EQ(left.size(), 2u) << "temporary files stay behind";
    EXPECT_EQ(read(root / "p.pagora"), "old content");
}

TEST_F(ProjectArchive, ExtractionStaysInsideTheTarget) {
    // Names that climb with either kind of slash, start at the root or name a drive stand beside
    // harmless ones. Bad names must be skipped, not end the extraction, because the harmless
    // entries after them are still expected.
    make_zip(root / "evil.zip", {{"../evil", "x"},
                                 {"..\\evil2", "x"},
                                 {"/abs", "x"},
                                 {"C:\\drive", "x"},
                                 {"C:drive2", "x"},
                                 {"a/../../evil3", "x"},
                                 {".git_marker", "m"},
                                 {"one\\two\\three.txt", "3"},
                                 {"x/y/z.txt", "z"},
                                 {"folder\\", ""}});
    // Lies two levels below the root, so a name that climbed out would land where the checks can
    // see it: "../evil" would become inside/evil.
    fs::path target = root / "inside" / "target";
    extract_archive(root / "evil.zip", target);
    EXPECT_FALSE(fs::exists(root / "inside" / "evil"));
    EXPECT_FALSE(fs::exists(root / "inside" / "evil2"));
    EXPECT_FALSE(fs::exists(root / "evil3"));
    EXPECT_FALSE(fs::exists(root / "inside" / "evil3"));
    // This name stays within the target but is left out all the same.
    EXPECT_FALSE(fs::exists(target / ".git_marker"));
    // A backslash counts as a separator, so this name yields two nested folders and a file.
    EXPECT_EQ(read(target / "one/two/three.txt"), "3");
    EXPECT_EQ(read(target / "x/y/z.txt"), "z");
    // The entry was stored as an empty file; the backslash at its end makes it a folder.
    EXPECT_TRUE(fs::is_directory(target / "folder"));
    std::vector<std::string> names;
    // Searches the whole scratch root, which also catches a bad name that was trimmed and written
    // inside the target, such as "abs".
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.push_back(entry.path().filename());
    for (const char* forbidden : {"evil", "evil2", "evil3", "abs", "drive", "drive2", "C:drive2"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), forbidden), 0) << forbidden;
    }
}

TEST_F(ProjectArchive, ExtractionFailures) {
    try {
        extract_archive(root / "missing.pagora", root / "t");
        ADD_FAILURE();
    } catch (const AppError& error) {
        // A missing archive gets its own message with the path, apart from the zip error for a
        // file that can't be read as one.
        EXPECT_EQ(error.message(), "Project not found at path: " + (root / "missing.pagora").string());
    }
    write(root / "junk.pagora", "not a zip at all");
    try {
        extract_archive(root / "junk.pagora", root / "t");
        ADD_FAILURE();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::zip);
    }
}

TEST_F(ProjectArchive, SyncMarkerAndTheNewerRule) {
    fs::path wd = root / "wd";
    fs::create_directories(wd);
    fs::path archive = root / "p.pagora";
    write(archive, "x");
    // Without a marker there is nothing to compare with, and the answer is no.
    EXPECT_FALSE(is_archive_newer(wd, archive));  // no marker

    set_mtime_ms(archive, 1700000000123);
    write_sync_marker(wd, archive);
    // The marker holds the archive's modification time as decimal milliseconds, with nothing after
    // it.
    EXPECT_EQ(read(wd / ".pagora_sync_ts"), "1700000000123");
    // The archive counts as newer from more than 2000 ms past the marker: with 1700000000000, a
    // file at 1700000002000 is not newer and one at 1700000002001 is.
    struct Case {
        // Text that is no number counts as 0, so the empty marker turns newer between 2000 and
        // 2001. A leading plus is accepted. The largest value read is 2^128 - 1, which lies after
        // any of these file times; one more overflows and counts as 0 too.
        std::string marker;
        std::int64_t file_ms;
        bool newer;
    } cases[] = {
        {"1700000000000", 1700000002000, false},
        {"1700000000000", 1700000002001, true},
        {"1700000000000\n", 1700000002001, true},
        {"+1700000000000", 1700000002000, false},
        {"abc", 2001, true},
        {"", 2000, false},
        {"", 2001, true},
        {"-5", 2001, true},
        {"340282366920938463463374607431768211455", 1700000000000, false},
        {"340282366920938463463374607431768211456", 2001, true},
    };
    for (const Case& c : cases) {
        write(wd / ".pagora_sync_ts", c.marker);
        set_mtime_ms(archive, c.file_ms);
        EXPECT_EQ(is_archive_newer(wd, archive), c.newer) << c.marker << " " << c.file_ms;
    }
    // The fraction of a millisecond is cut, not rounded.
    struct timespec times[2] = {{1700000000, 123456700}, {1700000000, 123956700}};
    // The second element is the modification time. Its 123956700 ns are 123.9567 ms, which
    // rounding would turn into 124.
    ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    write_sync_marker(wd, archive);
    EXPECT_EQ(read(wd / ".pagora_sync_ts"), "1700000000123");
    // An archive that doesn't exist is not newer, even though a marker is present.
    EXPECT_FALSE(is_archive_newer(wd, root / "missing.pagora"));
}

TEST_F(ProjectArchive, CopyBeforeMigrationLiesBesideTheFile) {
    write(root / "p.pagora", "v5 bytes");
    backup_archive_before_migration(root / "p.pagora", 5);
    // The suffix with the old version number follows the full file name, extension included.
    EXPECT_EQ(read(root / "p.pagora.backup-v5"), "v5 bytes");
    write(root / "p.pagora", "newer");
    // A second call for the same version replaces the earlier copy and doesn't fail because it
    // exists.
    backup_archive_before_migration(root / "p.pagora", 5);
    EXPECT_EQ(read(root / "p.pagora.backup-v5"), "newer");
}

}  // namespace
}  // namespace pagora

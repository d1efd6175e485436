/*
 * Writes an archive with more entries than a 16-bit count can hold and reads it back with libzip,
 * unzip, Python and the project's own reader. The archive is finished and its descriptor closed
 * before the first reader opens the path. One deflated file is added after all the folders, so a
 * reader that stops counting early misses it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <string>

#include "project/zip_container.h"
#include "scratch_home.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;
namespace zip = project::zip;

class ZipContainer : public testing::ScratchHome {};

TEST_F(ZipContainer, MoreEntriesThanTheClassicEndRecordCountsAreReadByEveryReader) {
    const std::string text = "the rain fell on old stone while a fox slept";
    const fs::path archive = root / "many.zip";
    // The classic end record counts entries in 16 bits, at most 65,535; 70,000 folders and one
    // file make 70,001, the figure the Python check repeats as a literal.
    constexpr int folders = 70'000;
    {
        int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        zip::Writer writer(fd, {0x6000, 0x5a21});
        for (int index = 0; index < folders; ++index) writer.add_folder("f" + std::to_string(index) + "/");
        zip::Deflater deflater;
        writer.add_deflated("last.txt", zip::file_attributes(0100644), zip::crc32(0, text), text.size(),
                            deflater.deflate_whole(text));
        writer.finish();
        ASSERT_EQ(::close(fd), 0);
    }
    int code = 0;
    zip_t* handle = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(handle, nullptr) << code;
    EXPECT_EQ(zip_get_num_entries(handle, 0), folders + 1);
    zip_file_t* file = zip_fopen(handle, "last.txt", 0);
    ASSERT_NE(file, nullptr);
    // One byte of room beyond the text, so an entry that is too long returns a larger count
    // instead of being cut to the right one.
    std::string read_back(text.size() + 1, '\0');
    EXPECT_EQ(zip_fread(file, read_back.data(), read_back.size()), static_cast<zip_int64_t>(text.size()));
    zip_fclose(file);
    zip_discard(handle);
    const std::string path = "'" + archive.string() + "'";
    EXPECT_EQ(std::system(("unzip -tqq " + path + " >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                           "sys.exit(len(z.infolist()) != 70001 or z.testzip() is not None)' " + path).c_str()),
              0);

    // The reader the next pack uses finds the entry behind the zip64 end records.
    zip::PreviousArchive previous(archive);
    const zip::DirectoryEntry* entry = previous.deflated_entry("last.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, text.size());
    std::optional<std::uint64_t> data = previous.data_offset("last.txt", *entry);
    ASSERT_TRUE(data.has_value());
    std::string compressed(entry->compressed_size, '\0');
    ASSERT_TRUE(previous.read(*data, compressed.data(), compressed.size()));
    zip::Inflater inflater;
    EXPECT_TRUE(inflater.inflates_to(zip::bytes_reader(compressed), zip::bytes_reader(text), text.size(), entry->crc));
    // Same bytes, size and checksum, but the text compared against goes on for one byte more,
    // which must count as a difference.
    EXPECT_FALSE(inflater.inflates_to(zip::bytes_reader(compressed), zip::bytes_reader(text + "!"), text.size(), entry->crc));
    // The folder is in the archive, but it was not added as a deflated entry, so this lookup gives
    // null.
    EXPECT_EQ(previous.deflated_entry("f0/"), nullptr);
}

}  // namespace
}  // namespace pagora

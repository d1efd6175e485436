/// The zip container of the project file: the previous file's central directory, read so that entries whose
/// bytes did not change keep their compressed data, raw deflate and inflate, and a writer of local headers,
/// data and the central directory (with the zip64 records where sizes, offsets or the count need them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagora::project::zip {

/// The zip format's date and time fields.
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

/// External attributes of a folder entry (as libzip writes them: a Unix folder open to all).
inline constexpr std::uint32_t folder_attributes = 040777u << 16;
/// External attributes of a file of Unix mode `mode`, with the DOS read-only bit for a file its owner cannot write.
std::uint32_t file_attributes(std::uint32_t mode);

/// What the central directory says of one entry.
struct DirectoryEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t header_offset = 0;
};

/// A previous archive opened for reading its deflated entries. A file that is no zip this reader takes
/// (or none at all) simply has no entries: nothing is reused from it.
class PreviousArchive {
public:
    explicit PreviousArchive(const std::filesystem::path& path);
    PreviousArchive(const PreviousArchive&) = delete;
    PreviousArchive& operator=(const PreviousArchive&) = delete;
    ~PreviousArchive();

    /// The deflated, unencrypted entry of `name`, when exactly one entry has that name.
    const DirectoryEntry* deflated_entry(const std::string& name) const;
    /// Where the entry's compressed data starts, read from its local header, which must name it too;
    /// nullopt when the header or the data's extent do not fit the file.
    std::optional<std::uint64_t> data_offset(const std::string& name, const DirectoryEntry& entry) const;
    /// Reads exactly `length` bytes at `offset`; false when the file holds fewer.
    bool read(std::uint64_t offset, char* buffer, std::size_t length) const;

private:
    void read_directory();

    int fd_ = -1;
    std::uint64_t directory_offset_ = 0;
    std::unordered_map<std::string, DirectoryEntry> entries_;
};

/// Raw deflate at level 6, one stream reused for many inputs.
class Deflater {
public:
    Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater();
    /// The deflated form of `input`, whole.
    std::string deflate_whole(std::string_view input);
    /// Deflates the next part of a streamed input into `out` (appended); `last` ends the stream.
    void deflate_part(std::string_view input, bool last, std::string& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Reads up to `length` bytes into `buffer`, answering how many (0 at the end).
using Reader = std::function<std::size_t(char* buffer, std::size_t length)>;
/// A reader of the bytes in hand.
Reader bytes_reader(std::string_view bytes);

/// Raw inflate, one stream reused for many inputs.
class Inflater {
public:
    Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater();
    /// Whether the raw deflate data from `compressed` inflates to exactly the bytes from `expected`, `size` of
    /// them with checksum `crc`, the stream ending where both end.
    bool inflates_to(const Reader& compressed, const Reader& expected, std::uint64_t size, std::uint32_t crc);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The CRC-32 of the zip format, continued from `crc`.
std::uint32_t crc32(std::uint32_t crc, std::string_view bytes);

/// Writes a zip archive to an open descriptor: entries in the order added, every one stamped with one time.
class Writer {
public:
    Writer(int fd, DosTime stamp);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void add_folder(const std::string& name);
    /// A deflated entry whose data is in hand.
    void add_deflated(const std::string& name, std::uint32_t attributes, std::uint32_t crc, std::uint64_t size,
                      std::string_view compressed);
    /// A deflated entry of `previous` whose compressed bytes, at `data_offset`, are copied as they are.
    /// False (and nothing written) when they cannot be read.
    bool add_copied(const std::string& name, std::uint32_t attributes, const DirectoryEntry& entry,
                    const PreviousArchive& previous, std::uint64_t data_offset);
    /// A file deflated as it is read from `source` (its size about `expected_size`).
    void add_streamed(const std::string& name, std::uint32_t attributes, int source, std::uint64_t expected_size,
                      Deflater& deflater);
    /// Writes the central directory and the end records, and flushes.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t attributes = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t size = 0;
        std::uint64_t header_offset = 0;
        bool zip64_header = false;  // the local header carries the zip64 sizes
    };
    void write_local_header(Entry& entry, bool zip64);
    void append(const char* bytes, std::size_t length);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void flush();

    int fd_;
    DosTime stamp_;
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace pagora::project::zip

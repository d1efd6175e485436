/*
 * Writes ZIP archives and reads an earlier one so that its compressed data can be reused.
 * PreviousArchive loads the old central directory; deflated_entry and data_offset then locate an
 * entry, Inflater::inflates_to can compare it with expected content, and Writer::add_copied
 * carries it over without compressing again. Other content goes through Deflater into add_deflated
 * or add_streamed. Writer keeps a running offset and a list of entries, from which finish writes
 * the central directory, so finish must come after the last entry.
 */
#include "project/zip_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/app_error.h"
#include "files/zlib_library.h"

using pagora::files::zlib_library;

namespace pagora::project::zip {

namespace {

// ZIP numbers are little-endian, so 0x04034b50 appears in the file as the bytes 50 4B 03 04, which
// start with "PK".
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t end64_signature = 0x06064b50;
constexpr std::uint32_t locator64_signature = 0x07064b50;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t method_store = 0;
constexpr std::uint16_t method_deflate = 8;
constexpr std::uint16_t utf8_flag = 0x0800;
// Bit 0 marks an encrypted entry and bit 6 strong encryption.
constexpr std::uint16_t encrypted_flags = 0x0001 | 0x0040;
// Unix, format version 6.3, as libzip says it.
constexpr std::uint16_t version_made_by = (3 << 8) | 63;
// The format version needed to extract, times ten: 20 is 2.0 and 45 is 4.5, the first with zip64.
constexpr std::uint16_t version_deflate = 20;
constexpr std::uint16_t version_zip64 = 45;
// In a 32-bit size or offset field this value means that the real number is in a zip64 record, so
// a real value equal to it needs zip64 too. max16 does the same for entry counts.
constexpr std::uint32_t max32 = 0xFFFFFFFFu;
constexpr std::uint16_t max16 = 0xFFFFu;
// A central directory bigger than this is not read: nothing is reused from such a file.
constexpr std::uint64_t directory_limit = 256ull << 20;
// The size of the writer's buffer and of the pieces in which add_copied and add_streamed read.
constexpr std::size_t buffer_bytes = 1 << 20;

// Reads low byte first, so the bytes 34 12 give 0x1234 on any host. Going through unsigned char
// keeps bytes from 0x80 up from being sign-extended.
std::uint16_t get16(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t get32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint64_t get64(const char* at) { return get32(at) | (static_cast<std::uint64_t>(get32(at + 4)) << 32); }

void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & max32));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}
// Overwrites four existing bytes in place, where put32 appends.
void patch32(char* at, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<char>((value >> shift) & 0xFF);
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII names need no flag. Local and central headers both use this function, so they agree.
std::uint16_t name_flags(std::string_view name) { return is_ascii(name) ? 0 : utf8_flag; }

// False means an error or a file that ends too early; the buffer may then be partly filled. pread
// leaves the file position alone, so reads at different offsets do not disturb each other.
bool read_exactly(int fd, std::uint64_t offset, char* buffer, std::size_t length) {
    while (length > 0) {
        ssize_t got = ::pread(fd, buffer, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A write may accept fewer bytes than offered, so the loop continues from where it stopped.
void write_exactly(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) throw AppError::from_errno(errno);
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
}

/// zlib's error as the archive's failure.
AppError zlib_failure(const char* what, int code) {
    return AppError::zip(std::string(what) + " failed (zlib " + std::to_string(code) + ")");
}

}  // namespace

// The Unix mode fills the upper 16 bits, and the lowest bit is the DOS read-only flag, set when
// the owner may not write. Mode 0100644 gives 0x81A40000 and 0100444 gives 0x81240001.
std::uint32_t file_attributes(std::uint32_t mode) {
    return (mode << 16) | ((mode & S_IWUSR) ? 0u : 1u);
}

// Start with 0 and pass each result into the next call to get the checksum of data that arrives in
// parts.
std::uint32_t crc32(std::uint32_t crc, std::string_view bytes) {
    return static_cast<std::uint32_t>(
        zlib_library().crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// --- the previous archive ------------------------------------------------------------------------

PreviousArchive::PreviousArchive(const std::filesystem::path& path) {
    // A missing or unusable file is not an error: the entries stay empty, each lookup finds
    // nothing, and the caller has to compress afresh.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
    read_directory();
}

PreviousArchive::~PreviousArchive() {
    if (fd_ >= 0) ::close(fd_);
}

// Works on local variables and sets the members in its last two lines. A directory that is damaged
// anywhere therefore offers no entries at all, rather than some of them.
void PreviousArchive::read_directory() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    if (file_size < 22) return;
    // The end record has 22 fixed bytes and a comment of up to 65535, and a zip64 locator of 20
    // bytes may precede it, so the last 65577 bytes are enough.
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, 22 + 0xFFFF + 20);
    std::string tail(tail_size, '\0');
    if (!read_exactly(fd_, file_size - tail_size, tail.data(), tail.size())) return;
    // The end record whose comment reaches exactly to the end of the file.
    std::optional<std::size_t> end;
    // Searches backwards from the last possible position; without a comment the first try matches.
    // The length test rejects signature bytes that merely occur inside a comment. The index is
    // unsigned, so the loop must leave at 0 before it is decremented.
    for (std::size_t at = tail.size() - 22;; --at) {
        if (get32(&tail[at]) == end_signature && at + 22 + get16(&tail[at + 20]) == tail.size()) {
            end = at;
            break;
        }
        if (at == 0) break;
    }
    if (!end) return;
    const char* record = &tail[*end];
    // Archives split over several disks are not used.
    if (get16(record + 4) != 0 || get16(record + 6) != 0) return;
    std::uint64_t count = get16(record + 10);
    std::uint64_t directory_size = get32(record + 12);
    std::uint64_t directory_offset = get32(record + 16);
    const std::uint64_t end_offset = file_size - tail_size + *end;
    std::uint64_t directory_end = end_offset;
    // A zip64 locator sits directly before the end record and holds, at byte 8, the offset of the
    // zip64 end record. The 64-bit values there replace the count, size and offset read above.
    if (*end >= 20 && get32(&tail[*end - 20]) == locator64_signature) {
        const std::uint64_t record64_offset = get64(&tail[*end - 20 + 8]);
        char record64[56];
        if (record64_offset + 56 > end_offset - 20 || !read_exactly(fd_, record64_offset, record64, sizeof record64)) return;
        if (get32(record64) != end64_signature) return;
        count = get64(record64 + 32);
        directory_size = get64(record64 + 40);
        directory_offset = get64(record64 + 48);
        directory_end = record64_offset;
    }
    // Comparing the size with a difference avoids a sum that could wrap, and the offset test
    // before it keeps that difference from going below zero. The limit also bounds the allocation
    // that follows.
    if (directory_size > directory_limit || directory_offset > directory_end ||
        directory_size > directory_end - directory_offset) {
        return;
    }
    std::string directory(directory_size, '\0');
    if (!read_exactly(fd_, directory_offset, directory.data(), directory.size())) return;

    std::unordered_map<std::string, DirectoryEntry> entries;
    std::vector<std::string> repeated;
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        // The count comes from the file, so each round first makes sure that a full 46-byte header
        // remains. A count that is too high ends here and discards the whole directory.
        if (directory.size() - at < 46 || get32(&directory[at]) != central_signature) return;
        const char* header = &directory[at];
        DirectoryEntry entry;
        entry.flags = get16(header + 8);
        entry.method = get16(header + 10);
        entry.crc = get32(header + 16);
        entry.compressed_size = get32(header + 20);
        entry.size = get32(header + 24);
        const std::size_t name_length = get16(header + 28);
        const std::size_t extra_length = get16(header + 30);
        const std::size_t comment_length = get16(header + 32);
        entry.header_offset = get32(header + 42);
        if (directory.size() - at - 46 < name_length + extra_length + comment_length) return;
        std::string name(header + 46, name_length);
        // The zip64 extra field holds, in order, the fields the header marks as too big for it.
        std::string_view extra(header + 46 + name_length, extra_length);
        while (extra.size() >= 4) {
            const std::uint16_t id = get16(extra.data());
            const std::size_t length = get16(extra.data() + 2);
            if (extra.size() - 4 < length) return;
            if (id == zip64_extra_id) {
                std::string_view fields = extra.substr(4, length);
                // The order matters because absent fields leave no gap: if just the compressed
                // size is marked, the first eight bytes are the compressed size.
                for (std::uint64_t* field : {&entry.size, &entry.compressed_size, &entry.header_offset}) {
                    if (*field != max32) continue;
                    if (fields.size() < 8) return;
                    *field = get64(fields.data());
                    fields.remove_prefix(8);
                }
            }
            extra.remove_prefix(4 + length);
        }
        at += 46 + name_length + extra_length + comment_length;
        if (!entries.emplace(name, entry).second) repeated.push_back(std::move(name));
    }
    // A repeated name is dropped entirely, as it is unclear which entry it means. Erasing inside
    // the loop would let a third occurrence in as if it were the first.
    for (const std::string& name : repeated) entries.erase(name);
    directory_offset_ = directory_offset;
    entries_ = std::move(entries);
}

// Gives null for an unknown name and for entries that are not deflated or are encrypted. The
// pointer leads into this object's map and must not outlive it.
const DirectoryEntry* PreviousArchive::deflated_entry(const std::string& name) const {
    auto found = entries_.find(name);
    if (found == entries_.end()) return nullptr;
    const DirectoryEntry& entry = found->second;
    if (entry.method != method_deflate || (entry.flags & encrypted_flags) != 0) return nullptr;
    return &entry;
}

// Finds where the compressed bytes start, after checking that the local header carries the
// expected signature and name. The extra field's length is taken from the local header, since it
// may differ from the central one. A header at 1000 with an 8-byte name and 20 extra bytes gives
// 1000 + 30 + 8 + 20 = 1058.
std::optional<std::uint64_t> PreviousArchive::data_offset(const std::string& name, const DirectoryEntry& entry) const {
    std::string header(30 + name.size(), '\0');
    if (entry.header_offset > directory_offset_ || !read(entry.header_offset, header.data(), header.size())) {
        return std::nullopt;
    }
    if (get32(header.data()) != local_signature || get16(header.data() + 26) != name.size() ||
        std::string_view(header).substr(30) != name) {
        return std::nullopt;
    }
    const std::uint64_t data = entry.header_offset + 30 + name.size() + get16(header.data() + 28);
    // The data must end before the central directory starts.
    if (data > directory_offset_ || entry.compressed_size > directory_offset_ - data) return std::nullopt;
    return data;
}

bool PreviousArchive::read(std::uint64_t offset, char* buffer, std::size_t length) const {
    return fd_ >= 0 && read_exactly(fd_, offset, buffer, length);
}

// --- deflate and inflate ---------------------------------------------------------------------------

struct Deflater::State {
    // Zeroed allocator fields make zlib use its default memory functions.
    z_stream stream{};
};

Deflater::Deflater() : state_(std::make_unique<State>()) {
    const auto& z = zlib_library();
    // Negative window bits select raw deflate without zlib's header and trailer, which is the form
    // ZIP entries hold.
    int code = z.deflate_init(&state_->stream, 6, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                              ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (code != Z_OK) throw zlib_failure("deflateInit2", code);
}

Deflater::~Deflater() { zlib_library().deflate_end(&state_->stream); }

std::string Deflater::deflate_whole(std::string_view input) {
    std::string out;
    deflate_part(input, true, out);
    return out;
}

// Appends to `out`. One stream may span several calls, with `last` set on the final one, whose
// input may be empty. Finishing resets the stream, so the same object can then start the next
// entry.
void Deflater::deflate_part(std::string_view input, bool last, std::string& out) {
    const auto& z = zlib_library();
    z_stream& stream = state_->stream;
    const char* next = input.data();
    std::size_t left = input.size();
    for (;;) {
        // zlib counts its input in 32 bits; a longer part goes in in slices.
        if (stream.avail_in == 0 && left > 0) {
            // A part of 2.5 GiB goes in as slices of 1, 1 and 0.5 GiB.
            const std::size_t slice = std::min<std::size_t>(left, 1u << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            stream.avail_in = static_cast<uInt>(slice);
            next += slice;
            left -= slice;
        }
        // Z_FINISH has to wait until the final slice is handed over, or the stream would end in
        // the middle of the input.
        const bool all_given = left == 0;
        // Between 64 KiB and 1 GiB, which fits zlib's 32-bit counter. If the room is too small,
        // the next round adds more.
        const std::size_t room =
            std::clamp<std::size_t>(z.deflate_bound(&stream, stream.avail_in) + 64, 1u << 16, 1u << 30);
        const std::size_t before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int code = z.deflate(&stream, last && all_given ? Z_FINISH : Z_NO_FLUSH);
        // Cuts off the unused room, so `out` ends at the last byte produced.
        out.resize(before + room - stream.avail_out);
        if (code == Z_STREAM_END) {
            z.deflate_reset(&stream);
            return;
        }
        // Z_BUF_ERROR just says that no progress was possible with these buffers, and the next
        // round supplies new room.
        if (code != Z_OK && code != Z_BUF_ERROR) throw zlib_failure("deflate", code);
        // zlib may still hold back output at this point; it comes out in a later call.
        if (!last && all_given && stream.avail_in == 0) return;
    }
}

struct Inflater::State {
    z_stream stream{};
    std::vector<char> compressed = std::vector<char>(1 << 18);
    std::vector<char> inflated = std::vector<char>(1 << 16);
    // Must be at least as large as `inflated`, because each inflated piece is matched by an
    // equally long piece read into it.
    std::vector<char> expected = std::vector<char>(1 << 16);
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
    int code = zlib_library().inflate_init(&state_->stream, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (code != Z_OK) throw zlib_failure("inflateInit2", code);
}

Inflater::~Inflater() { zlib_library().inflate_end(&state_->stream); }

// Compares both sides piece by piece without holding either in full. It stops at the first
// difference, which can leave both readers partly consumed, so another comparison needs fresh
// readers.
bool Inflater::inflates_to(const Reader& compressed, const Reader& expected, std::uint64_t size, std::uint32_t crc) {
    const auto& z = zlib_library();
    State& s = *state_;
    z_stream& stream = s.stream;
    // An earlier comparison may have stopped midway; the reset and the cleared input count keep
    // its remains out of this one.
    z.inflate_reset(&stream);
    stream.avail_in = 0;
    bool compressed_done = false;
    std::uint64_t produced = 0;
    std::uint32_t running = 0;
    for (;;) {
        if (stream.avail_in == 0 && !compressed_done) {
            const std::size_t got = compressed(s.compressed.data(), s.compressed.size());
            compressed_done = got == 0;
            stream.next_in = reinterpret_cast<Bytef*>(s.compressed.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(s.inflated.data());
        stream.avail_out = static_cast<uInt>(s.inflated.size());
        const int code = z.inflate(&stream, Z_NO_FLUSH);
        const std::size_t now = s.inflated.size() - stream.avail_out;
        if (now > 0) {
            // Output beyond the announced size ends the work at once, however much more the data
            // would expand to.
            if (produced + now > size) return false;
            std::size_t have = 0;
            while (have < now) {
                // A reader may return less than asked for, so the piece is collected until it is
                // complete.
                const std::size_t got = expected(s.expected.data() + have, now - have);
                if (got == 0) return false;
                have += got;
            }
            if (std::memcmp(s.inflated.data(), s.expected.data(), now) != 0) return false;
            running = crc32(running, std::string_view(s.inflated.data(), now));
            produced += now;
        }
        if (code == Z_STREAM_END) break;
        if (code == Z_BUF_ERROR && stream.avail_in == 0 && compressed_done) return false;  // cut short
        if (code != Z_OK && code != Z_BUF_ERROR) return false;
    }
    // Nothing may follow, on either side.
    char extra = 0;
    // A reader that has already returned 0 can be asked once more here, so it must keep returning
    // 0 after its end.
    if (stream.avail_in != 0 || compressed(&extra, 1) != 0 || expected(&extra, 1) != 0) return false;
    return produced == size && running == crc;
}

// The reader keeps a view and its own position, so the bytes must outlive it. At the end it
// returns 0 on each further call.
Reader bytes_reader(std::string_view bytes) {
    return [bytes](char* buffer, std::size_t length) mutable {
        const std::size_t part = std::min(length, bytes.size());
        std::memcpy(buffer, bytes.data(), part);
        bytes.remove_prefix(part);
        return part;
    };
}

// --- the writer ------------------------------------------------------------------------------------

Writer::Writer(int fd, DosTime stamp) : fd_(fd), stamp_(stamp), buffer_(buffer_bytes) {}

// The offset counts bytes still in the buffer too, so it gives an entry's position before the
// entry reaches the file.
void Writer::append(const char* bytes, std::size_t length) {
    offset_ += length;
    while (length > 0) {
        if (buffered_ == buffer_.size()) flush();
        const std::size_t part = std::min(length, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, bytes, part);
        buffered_ += part;
        bytes += part;
        length -= part;
    }
}

void Writer::flush() {
    write_exactly(fd_, buffer_.data(), buffered_);
    buffered_ = 0;
}

void Writer::write_local_header(Entry& entry, bool zip64) {
    // Remembered for finish, which must state version 4.5 for this entry even if its sizes turn
    // out small.
    entry.zip64_header = zip64;
    std::string header;
    header.reserve(30 + entry.name.size() + 20);
    put32(header, local_signature);
    put16(header, zip64 ? version_zip64 : version_deflate);
    put16(header, name_flags(entry.name));
    put16(header, entry.method);
    put16(header, stamp_.time);
    put16(header, stamp_.date);
    put32(header, entry.crc);
    put32(header, zip64 ? max32 : static_cast<std::uint32_t>(entry.compressed_size));
    put32(header, zip64 ? max32 : static_cast<std::uint32_t>(entry.size));
    put16(header, static_cast<std::uint16_t>(entry.name.size()));
    put16(header, zip64 ? 20 : 0);
    header += entry.name;
    // The extra field takes 20 bytes: 2 for the id, 2 for the length 16, and two 8-byte sizes. The
    // uncompressed size comes first here, the reverse of the 32-bit fields above.
    if (zip64) {
        put16(header, zip64_extra_id);
        put16(header, 16);
        put64(header, entry.size);
        put64(header, entry.compressed_size);
    }
    append(header);
}

void Writer::add_folder(const std::string& name) {
    // The offset is captured before the header is appended, so it points to the header's first
    // byte. A folder has no data, hence the zero checksum and sizes.
    Entry entry{name, method_store, folder_attributes, 0, 0, 0, offset_};
    write_local_header(entry, false);
    entries_.push_back(std::move(entry));
}

// Expects raw deflate data such as deflate_whole returns, while the checksum and `size` describe
// the content before compression.
void Writer::add_deflated(const std::string& name, std::uint32_t attributes, std::uint32_t crc, std::uint64_t size,
                          std::string_view compressed) {
    Entry entry{name, method_deflate, attributes, crc, compressed.size(), size, offset_};
    write_local_header(entry, size >= max32 || compressed.size() >= max32);
    append(compressed);
    entries_.push_back(std::move(entry));
}

bool Writer::add_copied(const std::string& name, std::uint32_t attributes, const DirectoryEntry& entry,
                        const PreviousArchive& previous, std::uint64_t data_offset) {
    // Read in full before anything is written, part by part for a big entry.
    std::string part(std::min<std::uint64_t>(entry.compressed_size, buffer_bytes), '\0');
    // False is returned just here, with nothing written yet, so the caller can still add the entry
    // another way. Once the header is out, a failed read has to throw.
    if (!previous.read(data_offset, part.data(), part.size())) return false;
    Entry written{name, method_deflate, attributes, entry.crc, entry.compressed_size, entry.size, offset_};
    write_local_header(written, entry.size >= max32 || entry.compressed_size >= max32);
    append(part);
    std::uint64_t copied = part.size();
    while (copied < entry.compressed_size) {
        // An entry of 2.5 MiB is copied in parts of 1, 1 and 0.5 MiB.
        part.resize(std::min<std::uint64_t>(entry.compressed_size - copied, buffer_bytes));
        if (!previous.read(data_offset + copied, part.data(), part.size())) {
            throw AppError::zip("The previous project file could no longer be read");
        }
        append(part);
        copied += part.size();
    }
    entries_.push_back(std::move(written));
    return true;
}

// Compresses from a descriptor without knowing the checksum or final sizes, so the header goes out
// with placeholders and is patched afterwards. The output must therefore allow writes at a given
// position.
void Writer::add_streamed(const std::string& name, std::uint32_t attributes, int source, std::uint64_t expected_size,
                          Deflater& deflater) {
    // Room for 64-bit sizes cannot be inserted later, so it is decided here with a wide margin for
    // growth: a source of 3 GiB gets it, one of 1 GiB does not.
    const bool zip64 = expected_size >= max32 / 2;
    Entry entry{name, method_deflate, attributes, 0, 0, 0, offset_};
    write_local_header(entry, zip64);
    const std::uint64_t data_start = offset_;
    std::string input(buffer_bytes, '\0');
    std::string output;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (;;) {
        ssize_t got = ::read(source, input.data(), input.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw AppError::from_errno(errno);
        std::string_view read(input.data(), static_cast<std::size_t>(got));
        crc = crc32(crc, read);
        size += read.size();
        output.clear();
        // The empty read at the end of the file is the last part, which makes the deflater finish
        // and reset.
        deflater.deflate_part(read, got == 0, output);
        append(output);
        if (got == 0) break;
    }
    entry.crc = crc;
    entry.size = size;
    entry.compressed_size = offset_ - data_start;
    if (!zip64 && (entry.size >= max32 || entry.compressed_size >= max32)) {
        throw AppError::zip("Project file entry '" + name + "' grew past 4 GB while it was packed");
    }
    // The header may still be in the buffer. Patching the file before this flush would be undone
    // when the buffer with the old fields is written.
    flush();
    // The header's checksum and sizes, now known.
    char fields[12];
    patch32(fields, crc);
    patch32(fields + 4, zip64 ? max32 : static_cast<std::uint32_t>(entry.compressed_size));
    patch32(fields + 8, zip64 ? max32 : static_cast<std::uint32_t>(entry.size));
    auto pwrite_all = [&](const char* bytes, std::size_t length, std::uint64_t at) {
        while (length > 0) {
            ssize_t done = ::pwrite(fd_, bytes, length, static_cast<off_t>(at));
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) throw AppError::from_errno(errno);
            bytes += done;
            length -= static_cast<std::size_t>(done);
            at += static_cast<std::uint64_t>(done);
        }
    };
    // The checksum starts at byte 14 of the local header, followed by the compressed and
    // uncompressed sizes. pwrite does not move the file position, so later appends continue at the
    // end.
    pwrite_all(fields, sizeof fields, entry.header_offset + 14);
    if (zip64) {
        std::string sizes;
        put64(sizes, entry.size);
        put64(sizes, entry.compressed_size);
        // Skips the 30 fixed bytes, the name, and the extra field's id and length: with a 10-byte
        // name the sizes start 44 bytes into the header.
        pwrite_all(sizes.data(), sizes.size(), entry.header_offset + 30 + name.size() + 4);
    }
    entries_.push_back(std::move(entry));
}

// Writes one central record for each entry and then the end records. Call it once, as the last
// step.
void Writer::finish() {
    const std::uint64_t directory_offset = offset_;
    std::string record;
    for (const Entry& entry : entries_) {
        record.clear();
        std::string extra;
        // Holds just the values that do not fit in 32 bits, in the order read_directory expects. A
        // size of 5 GiB with a small compressed size and offset gives 8 bytes, or 12 with id and
        // length.
        if (entry.size >= max32) put64(extra, entry.size);
        if (entry.compressed_size >= max32) put64(extra, entry.compressed_size);
        if (entry.header_offset >= max32) put64(extra, entry.header_offset);
        put32(record, central_signature);
        put16(record, version_made_by);
        put16(record, extra.empty() && !entry.zip64_header ? version_deflate : version_zip64);
        put16(record, name_flags(entry.name));
        put16(record, entry.method);
        put16(record, stamp_.time);
        put16(record, stamp_.date);
        put32(record, entry.crc);
        put32(record, static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.compressed_size, max32)));
        put32(record, static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.size, max32)));
        put16(record, static_cast<std::uint16_t>(entry.name.size()));
        put16(record, static_cast<std::uint16_t>(extra.empty() ? 0 : extra.size() + 4));
        put16(record, 0);  // comment
        put16(record, 0);  // disk
        put16(record, 0);  // internal attributes
        put32(record, entry.attributes);
        put32(record, static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.header_offset, max32)));
        record += entry.name;
        if (!extra.empty()) {
            put16(record, zip64_extra_id);
            put16(record, static_cast<std::uint16_t>(extra.size()));
            record += extra;
        }
        append(record);
    }
    const std::uint64_t directory_size = offset_ - directory_offset;
    const std::uint64_t count = entries_.size();
    // Reaching the maximum is enough, since the value itself is the mark that sends a reader to
    // the zip64 record.
    const bool zip64 = count >= max16 || directory_size >= max32 || directory_offset >= max32;
    record.clear();
    if (zip64) {
        const std::uint64_t record64_offset = offset_;
        put32(record, end64_signature);
        // The length leaves out the signature and this field itself: 56 - 4 - 8 = 44.
        put64(record, 44);
        put16(record, version_made_by);
        put16(record, version_zip64);
        put32(record, 0);
        put32(record, 0);
        put64(record, count);
        put64(record, count);
        put64(record, directory_size);
        put64(record, directory_offset);
        // The 20-byte locator must come directly before the end record, because read_directory
        // looks for it there.
        put32(record, locator64_signature);
        put32(record, 0);
        put64(record, record64_offset);
        put32(record, 1);
    }
    put32(record, end_signature);
    put16(record, 0);
    put16(record, 0);
    // Values that are too big are capped at the maximum, and the zip64 record holds the real ones.
    put16(record, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, max16)));
    put16(record, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, max16)));
    put32(record, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_size, max32)));
    put32(record, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_offset, max32)));
    put16(record, 0);
    append(record);
    flush();
}

}  // namespace pagora::project::zip

/*
 * Maps a tensor file read-only and hands out its tensors as 32-bit floats, leaving the tensor data
 * untouched until it is asked for. The checking happens while opening: read_entry validates each
 * header entry by itself, then open verifies that the entries together tile the data section.
 * Reading a tensor afterwards relies on those checks and does no bounds tests of its own. The
 * mapping has shared ownership, so a tensor handed out stays readable after the file object is
 * gone.
 */
#include "index/builtin/safetensors.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "json/nlohmann_json.h"

static_assert(std::endian::native == std::endian::little, "safetensors data is read in place as little-endian");

namespace pagora::index::builtin {

namespace {

/// Header sizes above this are refused rather than parsed.
constexpr std::uint64_t max_header_bytes = 100'000'000;

/// Bytes per element of the types the format names; 0 for a name it does not know.
std::size_t element_bytes(const std::string& dtype) {
    static const std::map<std::string, std::size_t> sizes = {
        {"BOOL", 1}, {"U8", 1},  {"I8", 1},  {"F8_E5M2", 1}, {"F8_E4M3", 1}, {"I16", 2}, {"U16", 2},
        {"F16", 2},  {"BF16", 2}, {"I32", 4}, {"U32", 4},     {"F32", 4},     {"F64", 8}, {"I64", 8},
        {"U64", 8},
    };
    auto found = sizes.find(dtype);
    return found == sizes.end() ? 0 : found->second;
}

std::string shape_text(const std::vector<std::size_t>& shape) {
    return fmt::format("[{}]", fmt::join(shape, ", "));
}

std::size_t read_size(const nlohmann::json& value, const std::string& name, const char* what) {
    // The JSON parser stores a non-negative integer as unsigned, so -1 and 2.0 both fail here
    // instead of being converted.
    if (!value.is_number_unsigned()) {
        throw SafetensorsError(fmt::format("tensor {}: {} must hold non-negative integers", name, what));
    }
    std::uint64_t number = value.get<std::uint64_t>();
    // Matters only where size_t is narrower than 64 bits; there the cast below would drop the high
    // bits.
    if (number > std::numeric_limits<std::size_t>::max()) {
        throw SafetensorsError(fmt::format("tensor {}: {} is too large", name, what));
    }
    return static_cast<std::size_t>(number);
}

SafetensorsFile::Entry read_entry(const std::string& name, const nlohmann::json& value) {
    if (!value.is_object()) throw SafetensorsError(fmt::format("tensor {}: not an object", name));
    auto dtype = value.find("dtype");
    auto shape = value.find("shape");
    auto offsets = value.find("data_offsets");
    if (dtype == value.end() || !dtype->is_string()) throw SafetensorsError(fmt::format("tensor {}: no dtype", name));
    if (shape == value.end() || !shape->is_array()) throw SafetensorsError(fmt::format("tensor {}: no shape", name));
    if (offsets == value.end() || !offsets->is_array() || offsets->size() != 2) {
        throw SafetensorsError(fmt::format("tensor {}: data_offsets must be two integers", name));
    }
    SafetensorsFile::Entry entry;
    entry.dtype = dtype->get<std::string>();
    for (const auto& dimension : *shape) entry.shape.push_back(read_size(dimension, name, "shape"));
    entry.begin = read_size((*offsets)[0], name, "data_offsets");
    entry.end = read_size((*offsets)[1], name, "data_offsets");
    // Equal offsets are allowed and mean an empty tensor; a larger begin would make end - begin
    // wrap around below.
    if (entry.begin > entry.end) {
        throw SafetensorsError(fmt::format("tensor {}: data_offsets [{}, {}] run backwards", name, entry.begin, entry.end));
    }
    // The shape must account for exactly the bytes between the offsets: F32 of shape [2, 3] needs
    // 4 * 2 * 3 = 24. An empty shape is a scalar and needs one element. A type of unknown width
    // skips the check, so it does not stop the file from opening; floats() refuses it when it is
    // asked for.
    if (std::size_t width = element_bytes(entry.dtype)) {
        std::size_t bytes = width;
        for (std::size_t dimension : entry.shape) {
            // Dividing first catches a product that would wrap and could then match the offsets by
            // accident. The zero test guards the division.
            if (dimension != 0 && bytes > std::numeric_limits<std::size_t>::max() / dimension) {
                throw SafetensorsError(fmt::format("tensor {}: shape {} is too large", name, shape_text(entry.shape)));
            }
            bytes *= dimension;
        }
        if (bytes != entry.end - entry.begin) {
            throw SafetensorsError(fmt::format("tensor {}: shape {} of {} needs {} bytes, data_offsets give {}", name,
                                               shape_text(entry.shape), entry.dtype, bytes, entry.end - entry.begin));
        }
    }
    return entry;
}

}  // namespace

float half_to_float(std::uint16_t bits) {
    std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000) << 16;
    std::uint32_t exponent = (bits >> 10) & 0x1F;
    std::uint32_t mantissa = bits & 0x3FF;
    std::uint32_t out;
    if (exponent == 0x1F) {
        out = sign | 0x7F800000 | (mantissa << 13);  // infinity or NaN
    } else if (exponent != 0) {
        // The exponent bias goes from 15 to 127, hence + 112, and the 10-bit mantissa moves to the
        // top of 23 bits. 0x3C00 has exponent 15 and gives 0x3F800000, which is 1.0.
        out = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        // A subnormal half is a normal float: shift the mantissa up to its leading bit.
        int shift = 0;
        // Ends because a zero mantissa was handled above. 0x0001 takes 10 shifts, which leaves
        // exponent 113 - 10 = 103, the float 2^-24.
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            ++shift;
        }
        out = sign | (static_cast<std::uint32_t>(113 - shift) << 23) | ((mantissa & 0x3FF) << 13);
    }
    return std::bit_cast<float>(out);
}

// A bfloat16 is the upper half of a 32-bit float, so 0x3F80 becomes 0x3F800000, or 1.0.
float bfloat16_to_float(std::uint16_t bits) { return std::bit_cast<float>(static_cast<std::uint32_t>(bits) << 16); }

// An empty shape gives 1, a scalar, and a zero dimension gives 0.
std::size_t FloatTensor::size() const {
    std::size_t count = 1;
    for (std::size_t dimension : shape) count *= dimension;
    return count;
}

std::shared_ptr<SafetensorsFile> SafetensorsFile::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, since building the message may change errno.
        int error = errno;
        throw SafetensorsError(fmt::format("{}: {} (os error {})", path.string(), std::strerror(error), error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        throw SafetensorsError(fmt::format("{}: {} (os error {})", path.string(), std::strerror(error), error));
    }
    // A directory can be opened read-only too, so a successful open does not prove there are file
    // bytes to map.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw SafetensorsError(fmt::format("{} is not a regular file", path.string()));
    }
    std::size_t size = static_cast<std::size_t>(info.st_size);
    // Also keeps size - 8 below from wrapping, and turns away an empty file, which mmap cannot
    // map.
    if (size < 8) {
        ::close(fd);
        throw SafetensorsError(fmt::format("the file holds {} bytes, too few for a header length", size));
    }
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor, which can therefore be closed on success and failure
    // alike; errno is saved before close can overwrite it.
    int map_error = errno;
    ::close(fd);
    if (address == MAP_FAILED) {
        throw SafetensorsError(fmt::format("cannot map {}: {} (os error {})", path.string(), std::strerror(map_error),
                                           map_error));
    }
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<SafetensorsFile> file(new SafetensorsFile());
    // From here on the mapping has an owner, so each throw below unmaps it. The deleter carries
    // the size because munmap needs the length.
    file->mapping_ = std::shared_ptr<const void>(address, [size](const void* start) {
        ::munmap(const_cast<void*>(start), size);
    });
    file->file_size_ = size;
    const auto* bytes = static_cast<const unsigned char*>(address);

    std::uint64_t header_length = 0;
    std::memcpy(&header_length, bytes, 8);
    if (header_length > max_header_bytes) {
        throw SafetensorsError(fmt::format("header length {} is larger than allowed", header_length));
    }
    // A 100-byte file may have a header of at most 92 bytes, which leaves an empty data section.
    if (header_length > size - 8) {
        throw SafetensorsError(
            fmt::format("header length {} runs past the end of the file ({} bytes)", header_length, size));
    }
    nlohmann::json header;
    try {
        header = pagora::json::parse_sorted(std::string_view(reinterpret_cast<const char*>(bytes) + 8, header_length));
    } catch (const nlohmann::json::exception& error) {
        throw SafetensorsError(fmt::format("the header is not valid JSON: {}", error.what()));
    }
    if (!header.is_object()) throw SafetensorsError("the header is not a JSON object");

    std::size_t data_size = size - 8 - static_cast<std::size_t>(header_length);
    file->data_ = bytes + 8 + header_length;
    std::vector<const Entry*> by_offset;
    for (const auto& [name, value] : header.items()) {
        if (name == "__metadata__") continue;
        auto [slot, inserted] = file->entries_.emplace(name, read_entry(name, value));
        (void)inserted;
        // Map nodes do not move on later insertions, so these pointers hold while the loop goes
        // on.
        by_offset.push_back(&slot->second);
    }
    // The tensors lie end to end and fill the data section exactly.
    std::sort(by_offset.begin(), by_offset.end(), [](const Entry* a, const Entry* b) {
        // At the same begin the empty tensor must come first: [0, 0] then [0, 8] passes the walk
        // below, while the reverse order would expect 8 and reject the 0.
        return a->begin != b->begin ? a->begin < b->begin : a->end < b->end;
    });
    std::size_t expected = 0;
    for (const Entry* entry : by_offset) {
        // A gap or an overlap shows as a begin that differs from the last end: [0, 8] may be
        // followed by [8, 12], but not by [9, 12] or [6, 12].
        if (entry->begin != expected) {
            throw SafetensorsError(fmt::format("tensor data at offset {} does not follow the previous tensor's end {}",
                                               entry->begin, expected));
        }
        expected = entry->end;
    }
    // Ends never decrease along the walk, so matching the total puts every tensor inside the
    // mapping, which floats() depends on.
    if (expected != data_size) {
        throw SafetensorsError(fmt::format("the tensors need {} bytes of data, the file holds {}", expected, data_size));
    }
    return file;
}

SafetensorsFile::~SafetensorsFile() = default;

FloatTensor SafetensorsFile::floats(const std::string& name) const {
    auto found = entries_.find(name);
    if (found == entries_.end()) throw SafetensorsError(fmt::format("no tensor named {}", name));
    const Entry& entry = found->second;
    FloatTensor tensor;
    tensor.shape = entry.shape;
    tensor.mapping = mapping_;
    const unsigned char* start = data_ + entry.begin;
    std::size_t count = tensor.size();
    if (entry.dtype == "F32") {
        // The data starts 8 bytes plus the header length into a page-aligned mapping, so a header
        // length that is not a multiple of 4 can leave the floats misaligned.
        if (reinterpret_cast<std::uintptr_t>(start) % alignof(float) == 0) {
            tensor.data = reinterpret_cast<const float*>(start);
            return tensor;
        }
        auto copy = std::make_shared<std::vector<float>>(count);
        std::memcpy(copy->data(), start, count * sizeof(float));
        tensor.data = copy->data();
        tensor.owned = std::move(copy);
        return tensor;
    }
    if (entry.dtype == "F16" || entry.dtype == "BF16") {
        bool half = entry.dtype == "F16";
        auto converted = std::make_shared<std::vector<float>>(count);
        for (std::size_t index = 0; index < count; ++index) {
            std::uint16_t bits;
            // Copied bytewise because the address may be odd.
            std::memcpy(&bits, start + 2 * index, 2);
            (*converted)[index] = half ? half_to_float(bits) : bfloat16_to_float(bits);
        }
        tensor.data = converted->data();
        tensor.owned = std::move(converted);
        return tensor;
    }
    throw SafetensorsError(fmt::format("tensor {} has type {}, not a floating-point type", name, entry.dtype));
}

}  // namespace pagora::index::builtin

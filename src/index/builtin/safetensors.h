/// A safetensors file mapped into memory: its header read and checked, its tensors read as 32-bit floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagora::index::builtin {

/// A file that is not a valid safetensors file, or a tensor that cannot be read as floats.
class SafetensorsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A tensor as 32-bit floats: in place in the mapping (F32), or converted into memory of its own.
struct FloatTensor {
    std::vector<std::size_t> shape;
    const float* data = nullptr;
    std::size_t size() const;

    /// Keeps converted values (or a realigned copy) alive; empty for a tensor read in place.
    std::shared_ptr<const std::vector<float>> owned;
    /// Keeps the mapping alive while the tensor is used.
    std::shared_ptr<const void> mapping;
};

class SafetensorsFile {
public:
    struct Entry {
        std::string dtype;
        std::vector<std::size_t> shape;
        std::size_t begin = 0;  ///< byte offset in the data section
        std::size_t end = 0;
    };

    /// Maps the file and checks its header: the 8-byte little-endian header length, the JSON header,
    /// and for every tensor its type, shape and offsets against the data section, which the tensors
    /// must cover exactly. Throws SafetensorsError.
    static std::shared_ptr<SafetensorsFile> open(const std::filesystem::path& path);
    ~SafetensorsFile();
    SafetensorsFile(const SafetensorsFile&) = delete;
    SafetensorsFile& operator=(const SafetensorsFile&) = delete;

    const std::map<std::string, Entry>& entries() const { return entries_; }
    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    /// The tensor as floats: F32 in place when aligned, F16 and BF16 converted. Throws SafetensorsError
    /// for a missing tensor or one of another type.
    FloatTensor floats(const std::string& name) const;

private:
    SafetensorsFile() = default;

    std::shared_ptr<const void> mapping_;
    std::size_t file_size_ = 0;
    const unsigned char* data_ = nullptr;  ///< start of the data section
    std::map<std::string, Entry> entries_;
};

/// IEEE half and bfloat16 bit patterns as floats.
float half_to_float(std::uint16_t bits);
float bfloat16_to_float(std::uint16_t bits);

}  // namespace pagora::index::builtin

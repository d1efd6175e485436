/*
 * Builds small safetensors files byte by byte, writes them to a temporary folder and checks what
 * SafetensorsFile makes of them. A file is an eight-byte header length, a JSON header and the
 * tensor data, and the helpers join these parts so that a test can damage one and leave the others
 * right. Good files go through open and then floats, which reads F32 in place when it is aligned
 * and otherwise hands back an owned copy. Bad files must already fail in open, with a message that
 * names the reason. The half-float conversions are also tested directly on bit patterns.
 */
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/builtin/safetensors.h"

namespace pagora::index::builtin {
namespace {

namespace fs = std::filesystem;

// Copies the number in the machine's byte order, which matches the format's little-endian order on
// little-endian hosts. A length of 1000 becomes E8 03 and six zero bytes.
std::string length_prefix(std::uint64_t length) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &length, 8);
    return out;
}

// The length is taken from the header as given, padding included. The data_offsets in a header
// count from the start of data, not from the start of the file.
std::string file_bytes(const std::string& header, const std::string& data) {
    return length_prefix(header.size()) + header + data;
}

std::string floats_bytes(std::vector<float> values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

// Gives each test a folder named after the process and the test, so tests running side by side do
// not overwrite each other's model file.
class SafetensorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("pagora-safetensors-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& bytes) {
        fs::path path = dir / "model.safetensors";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before a caller opens the path. A second write in the same test replaces the first file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir;
};

TEST_F(SafetensorsTest, ReadsF32InPlaceConvertsHalfFloatsAndSkipsOtherTypes) {
    std::string data = floats_bytes({1.5f, -2.0f, 0.25f, 8.0f});
    // 0xC100 has the sign bit set, exponent 16 - 15 = 1 and fraction 256/1024, which gives -(1.25
    // * 2) = -2.5.
    std::uint16_t half[2] = {0x3C00, 0xC100};   // 1.0, -2.5
    // A bfloat16 is the upper half of a float: 0x4049 stands for 0x40490000, which is 2 *
    // 1.5703125 = 3.140625.
    std::uint16_t brain[2] = {0x3F80, 0x4049};  // 1.0, 3.140625
    data.append(reinterpret_cast<const char*>(half), 4);
    data.append(reinterpret_cast<const char*>(brain), 4);
    // The data is now 16 + 4 + 4 + 16 = 40 bytes, and the offsets in the header must cover it
    // without a gap.
    std::int64_t ids[2] = {0, 1};
    data.append(reinterpret_cast<const char*>(ids), 16);
    std::string header =
        R"({"__metadata__":{"format":"pt"},"w":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]},)"
        R"("h":{"dtype":"F16","shape":[2],"data_offsets":[16,20]},"b":{"dtype":"BF16","shape":[2],"data_offsets":[20,24]},)"
        R"("ids":{"dtype":"I64","shape":[1,2],"data_offsets":[24,40]}})";
    // Spaces are legal after the JSON and bring the header to a multiple of 8, so the data starts
    // aligned and F32 can be read in place. A header of 245 bytes gets 3 spaces; the outer
    // remainder turns 8 into 0 when nothing is needed.
    header.append((8 - header.size() % 8) % 8, ' ');
    auto file = SafetensorsFile::open(write(file_bytes(header, data)));

    FloatTensor w = file->floats("w");
    EXPECT_EQ(w.shape, (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(w.owned, nullptr);  // read from the mapping
    EXPECT_EQ(std::vector<float>(w.data, w.data + 4), (std::vector<float>{1.5f, -2.0f, 0.25f, 8.0f}));
    FloatTensor h = file->floats("h");
    EXPECT_EQ(std::vector<float>(h.data, h.data + 2), (std::vector<float>{1.0f, -2.5f}));
    FloatTensor b = file->floats("b");
    EXPECT_EQ(std::vector<float>(b.data, b.data + 2), (std::vector<float>{1.0f, 3.140625f}));
    // An integer tensor may sit in the file and be found by name; asking for it as floats is what
    // fails.
    EXPECT_TRUE(file->contains("ids"));
    EXPECT_THROW(file->floats("ids"), SafetensorsError);
    EXPECT_THROW(file->floats("missing"), SafetensorsError);
}

TEST(HalfFloats, ConvertNormalsSubnormalsAndSpecials) {
    EXPECT_EQ(half_to_float(0x0000), 0.0f);
    // Negative zero compares equal to zero, so the sign bit has to be checked by itself.
    EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
    // The largest finite half: exponent 30 - 15 = 15 and a full fraction, (1 + 1023/1024) * 32768
    // = 65504.
    EXPECT_EQ(half_to_float(0x7BFF), 65504.0f);
    EXPECT_EQ(half_to_float(0x0001), std::ldexp(1.0f, -24));  // smallest subnormal
    // The largest subnormal. With the next pattern, 0x0400, it checks both sides of the step from
    // subnormal to normal.
    EXPECT_EQ(half_to_float(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(half_to_float(0x0400), std::ldexp(1.0f, -14));  // smallest normal
    EXPECT_EQ(half_to_float(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
    EXPECT_EQ(bfloat16_to_float(0xC000), -2.0f);
}

TEST_F(SafetensorsTest, RefusesDamagedFilesWithTheReason) {
    // Eight bytes of data, the size that the offsets in the cases below agree or disagree with.
    std::string one = floats_bytes({1.0f, 2.0f});
    auto tensor = [](const std::string& dtype, const std::string& shape, std::size_t begin, std::size_t end) {
        return "{\"dtype\":\"" + dtype + "\",\"shape\":" + shape + ",\"data_offsets\":[" + std::to_string(begin) +
               "," + std::to_string(end) + "]}";
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each case breaks one rule, and reason is a part of the message expected for it. A shape of
    // [3] in F32 needs 3 * 4 = 12 bytes while its offsets span 8. The overflowing shape multiplies
    // to 2^96, which would wrap in 64 bits and could pass for a small size. Tensors must follow
    // one another from offset 0 to the end of the data, so overlaps, gaps and trailing bytes are
    // refused too.
    std::vector<Case> cases = {
        {"empty file", "", "too few for a header length"},
        {"header past the end", length_prefix(1000) + "{}", "runs past the end of the file"},
        {"huge header length", length_prefix(std::numeric_limits<std::uint64_t>::max()) + "{}", "larger than allowed"},
        {"header not JSON", file_bytes("{\"w\":", one), "not valid JSON"},
        {"header not an object", file_bytes("[1,2]", one), "not a JSON object"},
        {"offsets past the data", file_bytes("{\"w\":" + tensor("F32", "[4]", 0, 16) + "}", one), "need 16 bytes"},
        {"shape larger than its bytes", file_bytes("{\"w\":" + tensor("F32", "[3]", 0, 8) + "}", one), "needs 12 bytes"},
        {"offsets backwards", file_bytes("{\"w\":" + tensor("F32", "[0]", 8, 0) + "}", one), "run backwards"},
        {"overflowing shape",
         file_bytes("{\"w\":" + tensor("F32", "[4294967296,4294967296,4294967296]", 0, 8) + "}", one), "too large"},
        {"negative dimension", file_bytes("{\"w\":" + tensor("F32", "[-2]", 0, 8) + "}", one), "non-negative"},
        {"no dtype", file_bytes(R"({"w":{"shape":[2],"data_offsets":[0,8]}})", one), "no dtype"},
        {"overlapping tensors",
         file_bytes("{\"a\":" + tensor("F32", "[2]", 0, 8) + ",\"b\":" + tensor("F32", "[1]", 4, 8) + "}", one),
         "does not follow"},
        {"a gap before a tensor", file_bytes("{\"w\":" + tensor("F32", "[1]", 4, 8) + "}", one), "does not follow"},
        {"trailing bytes", file_bytes("{\"w\":" + tensor("F32", "[1]", 0, 4) + "}", one), "the file holds 8"},
        {"truncated data", file_bytes("{\"w\":" + tensor("F32", "[2]", 0, 8) + "}", one.substr(0, 5)),
         "the file holds 5"},
    };
    for (const Case& c : cases) {
        fs::path path = write(c.bytes);
        try {
            // No tensor is read here: the damage has to be found while opening, before a caller
            // can get a pointer into the data.
            SafetensorsFile::open(path);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SafetensorsError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(SafetensorsFile::open(dir / "absent.safetensors"), SafetensorsError);
    EXPECT_THROW(SafetensorsFile::open(dir), SafetensorsError);  // a folder
}

TEST_F(SafetensorsTest, CopiesF32DataThatIsNotAligned) {
    // A header of odd length puts the data section at an odd address.
    std::string header = "{\"w\":{\"dtype\":\"F32\",\"shape\":[2],\"data_offsets\":[0,8]}}";
    // The header above has 54 characters, so one space is added and the data starts at byte 8 + 55
    // = 63.
    if (header.size() % 2 == 0) header += ' ';
    auto file = SafetensorsFile::open(write(file_bytes(header, floats_bytes({3.0f, -1.0f}))));
    FloatTensor w = file->floats("w");
    // A float cannot be read in place at an odd address, so the values must come from a copy that
    // the tensor owns.
    EXPECT_NE(w.owned, nullptr);
    EXPECT_EQ(std::vector<float>(w.data, w.data + 2), (std::vector<float>{3.0f, -1.0f}));
}

}  // namespace
}  // namespace pagora::index::builtin

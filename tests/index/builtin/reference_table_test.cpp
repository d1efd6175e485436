// The real model against the committed reference table (made by make_reference_table.py with
// sentence-transformers on PyTorch): identical token ids and a cosine of at least 0.9999 per text.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "index/builtin/builtin_embedder.h"

namespace pagora::index::builtin {
namespace {

namespace fs = std::filesystem;

struct Reference {
    std::string text;
    std::vector<std::int32_t> ids;
    std::vector<float> vector;
};

// A missing table leaves the stream closed, so the result is empty and the row count in the test
// catches it. A row that is not valid JSON throws from the parser and ends the test.
std::vector<Reference> reference_table() {
    std::ifstream in(fs::path(PAGORA_TEST_FIXTURES) / "builtin_model" / "reference_table.jsonl");
    std::vector<Reference> rows;
    std::string line;
    std::getline(in, line);  // the versions that made the table
    while (std::getline(in, line)) {
        auto row = nlohmann::json::parse(line);
        Reference reference{row["text"], row["ids"].get<std::vector<std::int32_t>>(), {}};
        std::string packed = row["vector"];
        // Base64 turns four characters into at most three bytes, so a buffer as long as the text
        // has room to spare. The real byte count comes back in length.
        std::vector<unsigned char> bytes(packed.size());
        std::size_t length = 0;
        if (sodium_base642bin(bytes.data(), bytes.size(), packed.data(), packed.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0) {
            ADD_FAILURE() << "bad vector for " << reference.text;
        }
        // Four bytes make one float, so 1536 decoded bytes give 384 values. The copy takes the
        // bytes in the machine's own order.
        reference.vector.resize(length / 4);
        std::memcpy(reference.vector.data(), bytes.data(), reference.vector.size() * 4);
        rows.push_back(std::move(reference));
    }
    return rows;
}

// Sums in double so that rounding over hundreds of floats stays far below the 0.0001 the test
// allows. For (3,4) and (6,8) it gives 50 / sqrt(25 * 100) = 1. The loop runs to the length of a,
// so b must be at least as long. A vector of zeros gives NaN, which fails the comparison in the
// test.
double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0, aa = 0, bb = 0;
    for (std::size_t index = 0; index < a.size(); ++index) {
        dot += static_cast<double>(a[index]) * b[index];
        aa += static_cast<double>(a[index]) * a[index];
        bb += static_cast<double>(b[index]) * b[index];
    }
    return dot / std::sqrt(aa * bb);
}

TEST(BuiltinModelReference, MatchesTheReferenceTokenIdsAndVectors) {
    fs::path folder = fs::path(PAGORA_SOURCE_DIR) / "resources" / "models" / "all-minilm-l6-v2";
    ASSERT_TRUE(fs::exists(folder / "model.safetensors"))
        << "the model is installed by scripts/setup (scripts/setup.d/50-builtin-model)";
    std::vector<Reference> table = reference_table();
    ASSERT_EQ(table.size(), 200u);
    std::vector<std::string> texts;
    for (const Reference& row : table) texts.push_back(row.text);

    BuiltinEmbeddings model([folder] { return std::optional<fs::path>(folder); });
    std::vector<std::vector<std::int32_t>> ids = model.tokenize(texts);
    std::vector<std::vector<float>> vectors = model.embed(texts);
    ASSERT_EQ(ids.size(), table.size());
    ASSERT_EQ(vectors.size(), table.size());
    double lowest = 1;
    for (std::size_t index = 0; index < table.size(); ++index) {
        // A mismatch here does not stop the loop, so one run lists the differing texts. The size
        // check below does stop it, because cosine relies on the length.
        EXPECT_EQ(ids[index], table[index].ids) << "text " << index << ": " << table[index].text;
        ASSERT_EQ(vectors[index].size(), 384u);
        double similarity = cosine(vectors[index], table[index].vector);
        lowest = std::min(lowest, similarity);
        EXPECT_GE(similarity, 0.9999) << "text " << index << ": " << table[index].text;
    }
    // Kept in the test report, so a slow drift towards the limit shows even while the test passes.
    RecordProperty("lowest_cosine", std::to_string(lowest));
}

}  // namespace
}  // namespace pagora::index::builtin

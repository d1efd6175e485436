/*
 * Exercises BuiltinEmbeddings with a tiny model: batching, truncation, threads, broken files, and
 * what follows an exception during loading or tokenising. Each fixture test has its own copy of
 * the model files to damage or remove, and embeddings() makes an instance that looks in that
 * folder. Loading waits for the first non-empty request, so files can still be changed after an
 * instance is built. Hooks in Options let a test watch the batches or throw at a chosen point.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "base/logging.h"
#include "index/builtin/builtin_embedder.h"
#include "index/builtin/builtin_model.h"

namespace pagora::index::builtin {
namespace {

namespace fs = std::filesystem;
using Vectors = std::vector<std::vector<float>>;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double length(const std::vector<float>& vector) {
    double squares = 0;
    for (float value : vector) squares += static_cast<double>(value) * value;
    return std::sqrt(squares);
}

// The largest absolute gap between matching elements. The loop follows a, so b must be at least as
// long.
float largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0;
    for (std::size_t index = 0; index < a.size(); ++index) largest = std::max(largest, std::abs(a[index] - b[index]));
    return largest;
}

// Builds the same texts on each run, from 1 to 23 words long, so a batch mixes lengths and needs
// padding. Text 0 is "the."; text 1 has 1 + 7 % 23 = 8 words, taken from positions 3, 8, 13, 18
// and round again: "on to hello don't on to hello don't".
std::vector<std::string> sample_texts(std::size_t count) {
    static const char* words[] = {"the", "cat", "sat", "on", "a", "mat", "dog", "ran", "to", "the", "door", "book",
                                  "night", "hello", "world", "unable", "walking", "cats", "don't", "Café"};
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < count; ++index) {
        std::string text;
        for (std::size_t word = 0; word < 1 + (index * 7) % 23; ++word) {
            if (word) text += ' ';
            text += words[(index * 3 + word * 5) % 20];
        }
        if (index % 4 == 0) text += '.';
        texts.push_back(text);
    }
    return texts;
}

/// A copy of the tiny model in a folder of the test's own, to break and mend.
class TinyModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run side by side out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("pagora-tiny-model-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        restore();
    }
    void TearDown() override {
        // Two tests log into a folder under dir, so logging is silenced before the files go.
        logging::silence();
        fs::remove_all(dir);
    }

    // Overwrites the three model files, whatever state they are in, and recreates the folder if a
    // test removed it. Other files in the folder stay.
    void restore() {
        fs::create_directories(dir);
        for (const char* name : {"config.json", "tokenizer.json", "model.safetensors"}) {
            fs::copy_file(fs::path(PAGORA_TINY_MODEL_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
        }
    }
    BuiltinEmbeddings embeddings(BuiltinEmbeddings::Options options = {}) {
        return BuiltinEmbeddings([folder = dir] { return std::optional<fs::path>(folder); }, std::move(options));
    }
    // Returns the detail of the AppError that embed throws, or "no failure", which matches no
    // expected message. Other exceptions pass through, so a std::runtime_error from a hook isn't
    // mistaken for an ordinary failure.
    std::string failure(BuiltinEmbeddings& model, std::vector<std::string> texts = {"the cat"}) {
        try {
            model.embed(std::move(texts));
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::invalid);
            return error.detail();
        }
        return "no failure";
    }

    fs::path dir;
};

TEST_F(TinyModelTest, EmbedsInBatchesOf32InInputOrderIndependentOfBatchMates) {
    std::vector<std::size_t> batches;
    BuiltinEmbeddings::Options options;
    options.on_batch = [&](std::size_t size) { batches.push_back(size); };
    BuiltinEmbeddings model = embeddings(options);
    std::vector<std::string> texts = sample_texts(65);
    Vectors vectors = model.embed(texts);
    // Checked before the loop below, whose single-text calls add batches of their own. 65 texts
    // make 32 + 32 + 1.
    EXPECT_EQ(batches, (std::vector<std::size_t>{32, 32, 1}));
    ASSERT_EQ(vectors.size(), 65u);
    for (std::size_t index = 0; index < texts.size(); ++index) {
        ASSERT_EQ(vectors[index].size(), 32u);
        EXPECT_NEAR(length(vectors[index]), 1.0, 1e-5) << index;
        // Alone, and in a batch padded to the longest text, a text gets the same vector.
        Vectors alone = model.embed({texts[index]});
        EXPECT_LT(largest_difference(vectors[index], alone[0]), 1e-5f) << texts[index];
    }
    // Guards against a model that gives every text the same vector, which would pass the
    // comparisons above.
    EXPECT_GT(largest_difference(vectors[0], vectors[1]), 1e-3f);
}

TEST_F(TinyModelTest, AnEmptyListLoadsNothing) {
    // Neither instance here could load: one has no folder, and the other's folder is gone. An
    // empty result without an exception shows that loading wasn't tried.
    BuiltinEmbeddings unconfigured([] { return std::optional<fs::path>(); });
    EXPECT_TRUE(unconfigured.embed({}).empty());
    fs::remove_all(dir);
    BuiltinEmbeddings missing = embeddings();
    EXPECT_TRUE(missing.embed({}).empty());
}

TEST_F(TinyModelTest, ATextPast512TokensIsCutFromTheRight) {
    BuiltinEmbeddings model = embeddings();
    std::string beginning;
    // 510 words and the two marker tokens around a text make 512, so the 300 further words fall
    // away entirely and both texts must give the same vector. A cut from the left would keep the
    // "night" words instead.
    for (int index = 0; index < 510; ++index) beginning += index % 2 ? "cat " : "dog ";
    std::string longer = beginning;
    for (int index = 0; index < 300; ++index) longer += "night ";
    EXPECT_EQ(model.tokenize({longer})[0].size(), 512u);
    Vectors vectors = model.embed({longer, beginning});
    EXPECT_LT(largest_difference(vectors[0], vectors[1]), 1e-5f);
}

TEST_F(TinyModelTest, OneThreadAndManyGiveTheSameVectors) {
    BuiltinEmbeddings::Options one;
    one.threads = 1;
    BuiltinEmbeddings::Options many;
    many.threads = 4;
    BuiltinEmbeddings single = embeddings(one);
    BuiltinEmbeddings spread = embeddings(many);
    // A batch of many texts, then one long text alone: threads take whole texts, then share each layer.
    std::vector<std::string> texts = sample_texts(32);
    std::string long_text;
    // 266 rounds add two words and 134 add one, 666 in all, so this text is cut to 512 tokens. As
    // the 33rd text it is alone in the second batch.
    for (int index = 0; index < 400; ++index) long_text += index % 3 ? "the cat " : "walking ";
    texts.push_back(long_text);
    Vectors a = single.embed(texts);
    Vectors b = spread.embed(texts);
    for (std::size_t index = 0; index < texts.size(); ++index) EXPECT_LT(largest_difference(a[index], b[index]), 1e-5f);
}

TEST_F(TinyModelTest, EachMissingOrBrokenFileFailsWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string message_start;
    };
    std::string weights = (dir / "model.safetensors").string();
    // Each case spoils one thing and gives the start of the expected message. A safetensors file
    // opens with eight bytes of header length, so in "not a model at all" the bytes "not a mo" are
    // read as an enormous number.
    std::vector<Case> cases = {
        {"no weights", [](const fs::path& d) { fs::remove(d / "model.safetensors"); },
         "Built-in embedding model not found at " + weights},
        {"no config", [](const fs::path& d) { fs::remove(d / "config.json"); },
         "Failed to read model config: No such file or directory"},
        {"config not JSON", [](const fs::path& d) { std::ofstream(d / "config.json") << "{\"hidden_size\": 32,"; },
         "Failed to parse model config: "},
        {"config of the wrong type", [](const fs::path& d) { std::ofstream(d / "config.json") << "{\"hidden_size\": \"32\"}"; },
         "Failed to parse model config: \"hidden_size\" must be a non-negative integer"},
        {"truncated weights",
         [](const fs::path& d) { fs::resize_file(d / "model.safetensors", fs::file_size(d / "model.safetensors") / 2); },
         "Failed to load model weights: "},
        {"weights not safetensors", [](const fs::path& d) { std::ofstream(d / "model.safetensors") << "not a model at all"; },
         "Failed to load model weights: header length"},
        {"another shape in the config",
         [](const fs::path& d) {
             auto config = nlohmann::json::parse(read_all(d / "config.json"));
             // The stored tensor has 64 rows, so the shape check must report [64, 32] against the
             // [48, 32] that this value calls for.
             config["intermediate_size"] = 48;
             std::ofstream(d / "config.json") << config.dump();
         },
         "Failed to build BERT model: tensor encoder.layer.0.intermediate.dense.weight has shape [64, 32], expected [48, 32]"},
        {"more layers than weights",
         [](const fs::path& d) {
             auto config = nlohmann::json::parse(read_all(d / "config.json"));
             // Layers count from 0. The weights hold layers 0 and 1, so the third,
             // encoder.layer.2, is the first one missing.
             config["num_hidden_layers"] = 3;
             std::ofstream(d / "config.json") << config.dump();
         },
         "Failed to build BERT model: no tensor named encoder.layer.2."},
        {"no tokenizer", [](const fs::path& d) { fs::remove(d / "tokenizer.json"); },
         "Failed to load tokenizer: No such file or directory"},
        {"tokenizer not accepted", [](const fs::path& d) { std::ofstream(d / "tokenizer.json") << "{\"model\": {}}"; },
         "Failed to load tokenizer: "},
    };
    for (const Case& c : cases) {
        restore();
        c.damage(dir);
        BuiltinEmbeddings model = embeddings();
        std::string message = failure(model);
        // rfind from position 0 can match only at the start, so 0 means the message begins with
        // the expected text.
        EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << c.name << ": " << message;
        // Nothing was stored: with the files mended the same instance loads.
        restore();
        EXPECT_EQ(model.embed({"the cat"}).size(), 1u) << c.name;
    }
    BuiltinEmbeddings unconfigured([] { return std::optional<fs::path>(); });
    EXPECT_EQ(failure(unconfigured), "Built-in model directory not configured");
}

TEST_F(TinyModelTest, AnIdOutsideTheModelFailsTheForwardPass) {
    auto tokenizer = nlohmann::json::parse(read_all(dir / "tokenizer.json"));
    // The tokenizer still loads with this entry. The id is refused only in the forward pass, where
    // it fails the whole request although "the cat" is fine.
    tokenizer["model"]["vocab"]["zebra"] = 5000;
    std::ofstream(dir / "tokenizer.json") << tokenizer.dump();
    BuiltinEmbeddings model = embeddings();
    EXPECT_EQ(failure(model, {"the cat", "zebra"}).rfind("Model forward pass failed: token id 5000 is outside", 0), 0u);
}

TEST_F(TinyModelTest, ConcurrentFirstRequestsLoadOnce) {
    fs::path log = dir / "logs" / "pagora.log";
    logging::start_logging(log);
    BuiltinEmbeddings model = embeddings();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    std::vector<std::size_t> counts(4);
    for (std::size_t index = 0; index < counts.size(); ++index) {
        threads.emplace_back([&, index] { counts[index] = model.embed({"the cat sat"}).size(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 1}));
    std::string text = read_all(log);
    EXPECT_NE(text.find("[app_lib::engine::builtin_embeddings][INFO] Built-in embedder using device: Cpu"),
              std::string::npos)
        << text;
    // The device line is logged on loading, so a single line after four requests means a single
    // load.
    std::size_t lines = 0;
    for (std::size_t at = text.find("using device"); at != std::string::npos; at = text.find("using device", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << text;
}

TEST_F(TinyModelTest, AnAbnormalEndWhileLoadingPoisonsTheInitialisationLock) {
    BuiltinEmbeddings::Options options;
    int loads = 0;
    options.while_loading = [&] {
        // Throws on the first load only, so a second attempt would get past the hook. That later
        // calls still fail shows the lock stays poisoned.
        if (++loads == 1) throw std::runtime_error("ended abnormally");
    };
    BuiltinEmbeddings model = embeddings(options);
    EXPECT_THROW(model.embed({"the cat"}), std::runtime_error);
    EXPECT_EQ(failure(model), "Embedder init lock poisoned");
    EXPECT_EQ(failure(model), "Embedder init lock poisoned");
    // Still 1: the later calls were refused before they reached the loading hook.
    EXPECT_EQ(loads, 1);
    // An ordinary failure poisons nothing.
    fs::remove(dir / "config.json");
    BuiltinEmbeddings other = embeddings();
    EXPECT_EQ(failure(other).rfind("Failed to read model config: ", 0), 0u);
    restore();
    EXPECT_EQ(other.embed({"the cat"}).size(), 1u);
}

TEST_F(TinyModelTest, APoisonedTokenizerLockIsUsedWithAWarningEachTime) {
    fs::path log = dir / "logs" / "pagora.log";
    logging::start_logging(log);
    BuiltinEmbeddings::Options options;
    int batches = 0;
    // Throws on the first batch only, which leaves the tokenizer lock poisoned for the two calls
    // that follow.
    options.while_tokenizing = [&] {
        if (++batches == 1) throw std::runtime_error("ended abnormally");
    };
    BuiltinEmbeddings model = embeddings(options);
    EXPECT_THROW(model.embed({"the cat"}), std::runtime_error);
    // The failing call writes no warning itself; that comes when a later call takes the poisoned
    // lock.
    EXPECT_EQ(read_all(log).find("Tokenizer lock was poisoned"), std::string::npos);
    EXPECT_EQ(model.embed({"the cat"}).size(), 1u);
    EXPECT_EQ(model.embed({"the dog"}).size(), 1u);
    std::string text = read_all(log);
    std::size_t first = text.find("[app_lib::engine::builtin_embeddings][WARN] Tokenizer lock was poisoned, recovering");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from first + 1 asks for a second warning, so that one warning for both later
    // calls isn't enough.
    EXPECT_NE(text.find("Tokenizer lock was poisoned, recovering", first + 1), std::string::npos);
}

}  // namespace
}  // namespace pagora::index::builtin

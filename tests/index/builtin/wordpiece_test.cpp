/*
 * Runs BertTokenizer on a tiny tokenizer.json and compares the token ids with expected tokens
 * written by name. The fixture parses the document once, builds the tokenizer from it and looks
 * expected ids up in the same vocabulary, so the tests do not depend on the numbers. Encoding is
 * checked from raw text through normalising, splitting and word pieces to the special tokens, then
 * with truncation and padding. The last test changes the document in one place at a time and
 * expects TokenizerError.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index/builtin/wordpiece.h"

namespace pagora::index::builtin {
namespace {

// A missing file gives an empty string, which the parser in the fixture's constructor refuses.
std::string tiny_tokenizer_text() {
    std::ifstream in(std::string(PAGORA_TINY_MODEL_DIR) + "/tokenizer.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WordPieceTest : public ::testing::Test {
protected:
    WordPieceTest() : document(nlohmann::json::parse(tiny_tokenizer_text())), tokenizer(BertTokenizer::from_json(document.dump())) {}

    // Looks tokens up with at(), so a token that the tiny vocabulary lacks throws instead of
    // comparing against a made-up id.
    std::vector<std::int32_t> ids(const std::vector<std::string>& tokens) const {
        std::vector<std::int32_t> out;
        for (const std::string& token : tokens) out.push_back(document["model"]["vocab"].at(token).get<std::int32_t>());
        return out;
    }
    // Sets padding and truncation on each call because the tokenizer keeps them between calls. The
    // true asks for the special tokens, so even an empty text gives [CLS] and [SEP].
    std::vector<std::int32_t> encode(const std::string& text) {
        tokenizer.set_padding(std::nullopt);
        tokenizer.set_truncation(TruncationParams{512});
        return tokenizer.encode_batch({text}, true).front().ids;
    }

    // Must stay declared before tokenizer: members are initialised in this order, and the
    // tokenizer is built from this document.
    nlohmann::json document;
    BertTokenizer tokenizer;
};

TEST_F(WordPieceTest, NormalisesSplitsAndPiecesTextsAsTheBertTokenizerDoes) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // Pieces are taken longest first: "Unable," is lower-cased, the comma is split off, and
    // "unable" becomes "un" and "##able". Some literals are split in two because a hex escape
    // swallows any hex digit that follows, as the d after \x01 would be.
    std::vector<Case> cases = {
        {"The cat sat.", {"the", "cat", "sat", "."}},
        {"Unable, ran!", {"un", "##able", ",", "ran", "!"}},
        {"cats", {"cat", "##s"}},
        {"don't", {"don", "'", "t"}},
        {"Café", {"cafe"}},                                  // accents stripped, lower-cased
        {"\xC4\xB0t", {"it"}},                               // İ decomposes to I and a dot above
        {"hello[MASK]world", {"hello", "[MASK]", "world"}},  // added tokens match in the raw text
        {"hello [mask]", {"hello", "[", "m", "##a", "##s", "##k", "]"}},
        {"a\tb\nc\x01" "d\xE2\x80\x8B" "e", {"a", "b", "c", "##d", "##e"}},  // controls and format characters go
        {"\xC2\xA0" "dog\xE3\x80\x80", {"dog"}},                                   // Unicode white space
        {"q\xE2\x82\xAC", {"[UNK]"}},             // a word with an unknown piece is one [UNK]
        {"\xE7\x8C\xAB" "cat", {"[UNK]", "cat"}},  // a CJK character is a word of its own
        {"x$y", {"x", "[UNK]", "y"}},             // ASCII symbols count as punctuation
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> with_specials = {"[CLS]"};
        with_specials.insert(with_specials.end(), c.tokens.begin(), c.tokens.end());
        with_specials.push_back("[SEP]");
        EXPECT_EQ(encode(c.text), ids(with_specials)) << c.text;
    }
    // Words longer than 100 characters are [UNK]; 100 characters still go to pieces.
    EXPECT_EQ(encode(std::string(101, 'a')), ids({"[CLS]", "[UNK]", "[SEP]"}));
    // One "a" starts the word and the other 99 letters continue it, so the limit of 100 is
    // inclusive.
    std::vector<std::string> hundred = {"[CLS]", "a"};
    hundred.insert(hundred.end(), 99, "##a");
    hundred.push_back("[SEP]");
    EXPECT_EQ(encode(std::string(100, 'a')), ids(hundred));
    // Invalid UTF-8 is read with replacement characters, which the normaliser drops.
    EXPECT_EQ(encode("cat\xFF\xFEsat"), ids({"[CLS]", "cat", "##s", "##a", "##t", "[SEP]"}));
}

TEST_F(WordPieceTest, TruncatesAt512WithTheSpecialTokensAndPadsToTheLongestOnTheRight) {
    std::string long_text;
    // 600 words and two special tokens are more than 512, so 510 words are kept. The last of them
    // is at index 510 and [SEP] still closes the list at 511.
    for (int index = 0; index < 600; ++index) long_text += "cat ";
    std::vector<std::int32_t> cut = encode(long_text);
    ASSERT_EQ(cut.size(), 512u);
    EXPECT_EQ(cut.front(), ids({"[CLS]"})[0]);
    EXPECT_EQ(cut[510], ids({"cat"})[0]);
    EXPECT_EQ(cut.back(), ids({"[SEP]"})[0]);

    tokenizer.set_padding(PaddingParams{});
    tokenizer.set_truncation(TruncationParams{512});
    // "the cat sat" takes five ids with its special tokens and "cat" takes three, so the shorter
    // text gets two [PAD]. The mask is 0 there, which tells the model to ignore those places.
    std::vector<Encoding> batch = tokenizer.encode_batch({"cat", "the cat sat"}, true);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].ids, ids({"[CLS]", "cat", "[SEP]", "[PAD]", "[PAD]"}));
    EXPECT_EQ(batch[0].attention_mask, (std::vector<std::uint8_t>{1, 1, 1, 0, 0}));
    EXPECT_EQ(batch[0].type_ids, (std::vector<std::int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(batch[1].attention_mask, (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));
}

TEST_F(WordPieceTest, RefusesDocumentsItCannotRun) {
    // Works on a copy, so each change is tested alone against an otherwise valid document.
    auto refuse = [&](const std::string& what, const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json changed = document;
        change(changed);
        EXPECT_THROW(BertTokenizer::from_json(changed.dump()), TokenizerError) << what;
    };
    // Broken JSON and values of the wrong type must also arrive as TokenizerError, not as the JSON
    // library's own exception, so that callers have one type to catch.
    EXPECT_THROW(BertTokenizer::from_json("{\"model\":"), TokenizerError);
    refuse("a BPE model", [](auto& d) { d["model"]["type"] = "BPE"; });
    refuse("a model type that is not text", [](auto& d) { d["model"]["type"] = 7; });
    refuse("a template id that is not text", [](auto& d) { d["post_processor"]["single"][0]["SpecialToken"]["id"] = 1; });
    refuse("no vocabulary", [](auto& d) { d["model"].erase("vocab"); });
    refuse("[UNK] outside the vocabulary", [](auto& d) { d["model"]["vocab"].erase("[UNK]"); });
    refuse("another normaliser", [](auto& d) { d["normalizer"]["type"] = "NFKC"; });
    refuse("another pre-tokeniser", [](auto& d) { d["pre_tokenizer"]["type"] = "Metaspace"; });
    refuse("no post-processor", [](auto& d) { d.erase("post_processor"); });
    // The template still names [SEP] but its definition is gone, so there is no id to insert.
    refuse("an undefined template token", [](auto& d) { d["post_processor"]["special_tokens"].erase("[SEP]"); });
}

}  // namespace
}  // namespace pagora::index::builtin

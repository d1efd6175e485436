/// The BERT tokenizer read from tokenizer.json: added tokens, the BERT normaliser and pre-tokeniser,
/// WordPiece, the special-token template, truncation and padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pagora::index::builtin {

/// A tokenizer.json the tokenizer does not accept, or a text it cannot encode.
class TokenizerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Encoding {
    std::vector<std::int32_t> ids;
    std::vector<std::int32_t> type_ids;
    std::vector<std::uint8_t> attention_mask;  ///< 1 for a real token, 0 for padding
};

/// Pads every encoding of a batch to the longest one, on the right.
struct PaddingParams {
    std::string pad_token = "[PAD]";
    std::int32_t pad_id = 0;
    std::int32_t pad_type_id = 0;
};

/// Keeps at most max_length tokens, special tokens included, cutting from the right.
struct TruncationParams {
    std::size_t max_length = 512;
};

class BertTokenizer {
public:
    /// Reads a tokenizer.json document: a WordPiece model with a BERT normaliser (or none), the BERT
    /// pre-tokeniser, and a template or BERT post-processor. Its own padding and truncation are not
    /// used; set_padding and set_truncation decide. Throws TokenizerError.
    static BertTokenizer from_json(const std::string& text);

    void set_padding(std::optional<PaddingParams> padding) { padding_ = std::move(padding); }
    void set_truncation(std::optional<TruncationParams> truncation) { truncation_ = truncation; }

    /// Encodes each text (with the special tokens when asked), then truncates and pads as set.
    std::vector<Encoding> encode_batch(const std::vector<std::string>& texts, bool add_special_tokens) const;
    /// The ids of one text's tokens: added tokens, then normalised, split and WordPiece pieces.
    std::vector<std::int32_t> tokenize(std::string_view text) const;

    std::size_t vocab_size() const { return vocab_size_; }

    /// The BERT normaliser alone (exposed for tests).
    std::u32string normalize(std::u32string_view text) const;

private:
    struct AddedToken {
        std::string content;
        std::int32_t id;
    };
    struct TemplatePiece {
        bool is_sequence;
        std::int32_t id;  ///< the special token's id
        std::int32_t type_id;
    };

    static BertTokenizer from_document(const nlohmann::json& document);
    void add_word_pieces(std::u32string_view word, std::vector<std::int32_t>& out) const;
    void add_normalized_pieces(std::string_view text, std::vector<std::int32_t>& out) const;

    std::unordered_map<std::string, std::int32_t> vocab_;
    std::size_t vocab_size_ = 0;
    std::int32_t unk_id_ = 0;
    std::string prefix_ = "##";
    std::size_t max_input_chars_per_word_ = 100;
    bool has_normalizer_ = false;
    bool clean_text_ = true;
    bool handle_chinese_chars_ = true;
    bool strip_accents_ = true;
    bool lowercase_ = true;
    std::vector<AddedToken> added_;  ///< longest content first
    std::vector<TemplatePiece> single_template_;
    std::size_t added_by_template_ = 0;
    std::optional<PaddingParams> padding_;
    std::optional<TruncationParams> truncation_;
};

}  // namespace pagora::index::builtin

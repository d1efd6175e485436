/*
 * Turns text into vocabulary ids for a BERT-style model, configured from a tokenizer JSON
 * document. from_json fills the vocabulary, flags, added tokens and template that the const
 * methods read. encode_batch sends each text through tokenize, which cuts it at added tokens and
 * passes the stretches between them to add_normalized_pieces; that one normalizes, splits into
 * words and has add_word_pieces look up the ids. Truncation, the template's special ids and
 * padding come afterwards and work on ids, not on text.
 */
#include "index/builtin/wordpiece.h"

#include <algorithm>

#include <fmt/format.h>
#include <utf8proc.h>

#include "json/nlohmann_json.h"
#include "text/utf8_text.h"

using pagora::text::append_utf8;
using pagora::text::lossy_utf8;

namespace pagora::index::builtin {

namespace {

using Json = nlohmann::json;

// Used twice: normalize rewrites these characters to plain spaces, and add_normalized_pieces
// splits on them, so words still separate when cleaning is off.
bool is_white_space(char32_t c) {
    // The Unicode White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

/// Control, format, private-use and surrogate characters, apart from tab, line feed and carriage return.
bool is_control(char32_t c) {
    // These three are control characters by category, but normalize must see them as spaces:
    // dropping the line feed in "a\nb" would join two words into "ab".
    if (c == '\t' || c == '\n' || c == '\r') return false;
    switch (category(c)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CS: return true;
        default: return false;
    }
}

// Kana and Hangul lie outside these ranges, so normalize puts no spaces around them and they stay
// in longer words.
bool is_chinese_char(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

/// ASCII punctuation and symbols, and every Unicode punctuation character.
bool is_bert_punctuation(char32_t c) {
    // ASCII goes by range because characters such as $, +, < and ~ are symbols in Unicode, not
    // punctuation, and the categories below would miss them.
    if (c < 0x80) return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    switch (category(c)) {
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO: return true;
        default: return false;
    }
}

std::u32string decode(std::string_view text) {
    std::string valid = lossy_utf8(text);
    std::u32string out;
    out.reserve(valid.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    utf8proc_ssize_t offset = 0;
    auto size = static_cast<utf8proc_ssize_t>(valid.size());
    while (offset < size) {
        utf8proc_int32_t code = 0;
        utf8proc_ssize_t length = utf8proc_iterate(bytes + offset, size - offset, &code);
        // Stepping one byte past input that utf8proc rejects guarantees that the loop ends.
        if (length <= 0) {
            code = 0xFFFD;
            length = 1;
        }
        out.push_back(static_cast<char32_t>(code));
        offset += length;
    }
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

/// Canonical decomposition with canonical ordering.
std::u32string nfd(std::u32string_view text) {
    std::string bytes = encode(text);
    // Only a first guess. When the buffer is too small, utf8proc_decompose returns the count it
    // needs instead of an error, and the loop runs again with that size.
    std::vector<utf8proc_int32_t> buffer(text.size() * 4 + 8);
    for (;;) {
        utf8proc_ssize_t count =
            utf8proc_decompose(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                               static_cast<utf8proc_ssize_t>(bytes.size()), buffer.data(),
                               static_cast<utf8proc_ssize_t>(buffer.size()), UTF8PROC_DECOMPOSE);
        if (count < 0) throw TokenizerError(utf8proc_errmsg(count));
        if (static_cast<std::size_t>(count) <= buffer.size()) {
            return std::u32string(buffer.begin(), buffer.begin() + count);
        }
        buffer.resize(static_cast<std::size_t>(count));
    }
}

const Json& required(const Json& object, const char* key, const char* where) {
    // On a value that is not an object, find returns end(), so such a value is reported as lacking
    // the key. The reference returned points into the caller's document and lives no longer than
    // it.
    auto found = object.find(key);
    if (found == object.end()) throw TokenizerError(fmt::format("{} has no \"{}\"", where, key));
    return *found;
}

bool flag(const Json& object, const char* key, bool fallback) {
    auto found = object.find(key);
    // An explicit null counts as unset, the same as a missing key.
    if (found == object.end() || found->is_null()) return fallback;
    if (!found->is_boolean()) throw TokenizerError(fmt::format("the normalizer's \"{}\" must be true or false", key));
    return found->get<bool>();
}

std::int32_t to_id(const Json& value, const char* what) {
    // The bound is the largest int32, so the cast below cannot change the value. Negative and
    // fractional numbers are not stored as unsigned and fail the first test, before get is called.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0x7FFFFFFF) {
        throw TokenizerError(fmt::format("{} must be a non-negative integer", what));
    }
    return static_cast<std::int32_t>(value.get<std::uint64_t>());
}

}  // namespace

// JSON exceptions raised anywhere in from_document, for example by value() or get() on a member of
// the wrong type, are turned into TokenizerError here. That is why from_document may read some
// members without testing their type first.
BertTokenizer BertTokenizer::from_json(const std::string& text) {
    try {
        return from_document(pagora::json::parse_sorted(text));
    } catch (const Json::exception& error) {
        // Not JSON, or a member of another type than the format's.
        throw TokenizerError(error.what());
    }
}

// Reads the parts in dependency order: the vocabulary before the unknown token that is looked up
// in it, and both the vocabulary and the added tokens before the size is taken from the largest
// id.
BertTokenizer BertTokenizer::from_document(const nlohmann::json& document) {
    if (!document.is_object()) throw TokenizerError("the document is not a JSON object");
    BertTokenizer tokenizer;

    const Json& model = required(document, "model", "the document");
    if (!model.is_object() || model.value("type", std::string()) != "WordPiece") {
        throw TokenizerError("only a WordPiece model is supported");
    }
    const Json& vocab = required(model, "vocab", "the model");
    if (!vocab.is_object()) throw TokenizerError("the model's vocab is not an object");
    std::int32_t largest = -1;
    for (const auto& [token, id] : vocab.items()) {
        std::int32_t value = to_id(id, "a vocabulary id");
        tokenizer.vocab_.emplace(token, value);
        largest = std::max(largest, value);
    }
    const Json& unk = required(model, "unk_token", "the model");
    if (!unk.is_string()) throw TokenizerError("the model's unk_token is not a string");
    // Resolved once here, so add_word_pieces always has an id to fall back on.
    auto unk_entry = tokenizer.vocab_.find(unk.get<std::string>());
    if (unk_entry == tokenizer.vocab_.end()) {
        throw TokenizerError(fmt::format("the unknown token {} is not in the vocabulary", unk.get<std::string>()));
    }
    tokenizer.unk_id_ = unk_entry->second;
    // A missing prefix, or one that is not a string, leaves the member's default in place; the
    // word limit below is treated the same way.
    if (auto prefix = model.find("continuing_subword_prefix"); prefix != model.end() && prefix->is_string()) {
        tokenizer.prefix_ = prefix->get<std::string>();
    }
    if (auto limit = model.find("max_input_chars_per_word"); limit != model.end() && limit->is_number_unsigned()) {
        tokenizer.max_input_chars_per_word_ = limit->get<std::size_t>();
    }

    // Without a normalizer none of these flags is set, and normalize hands the text back
    // unchanged.
    if (auto normalizer = document.find("normalizer"); normalizer != document.end() && !normalizer->is_null()) {
        if (!normalizer->is_object() || normalizer->value("type", std::string()) != "BertNormalizer") {
            throw TokenizerError("only the BertNormalizer is supported");
        }
        tokenizer.has_normalizer_ = true;
        tokenizer.clean_text_ = flag(*normalizer, "clean_text", true);
        tokenizer.handle_chinese_chars_ = flag(*normalizer, "handle_chinese_chars", true);
        tokenizer.lowercase_ = flag(*normalizer, "lowercase", true);
        // Unset, accents are stripped exactly when the text is lower-cased.
        tokenizer.strip_accents_ = flag(*normalizer, "strip_accents", tokenizer.lowercase_);
    }
    // Only checked, with nothing stored from it: the splitting it stands for is fixed in
    // add_normalized_pieces.
    if (auto pre = document.find("pre_tokenizer"); pre != document.end() && !pre->is_null()) {
        if (!pre->is_object() || pre->value("type", std::string()) != "BertPreTokenizer") {
            throw TokenizerError("only the BertPreTokenizer is supported");
        }
    } else {
        throw TokenizerError("the document has no pre_tokenizer");
    }

    if (auto added = document.find("added_tokens"); added != document.end() && added->is_array()) {
        for (const Json& token : *added) {
            const Json& content = required(token, "content", "an added token");
            // An empty content would match at every position in tokenize without moving forward,
            // and the loop there would not end.
            if (!content.is_string() || content.get<std::string>().empty()) {
                throw TokenizerError("an added token's content must be a non-empty string");
            }
            std::int32_t id = to_id(required(token, "id", "an added token"), "an added token's id");
            tokenizer.added_.push_back({content.get<std::string>(), id});
            largest = std::max(largest, id);
        }
        // tokenize takes the first match in this list, so longer contents must come first: with
        // "<a" ahead of "<a>", the longer one could never match. Contents of equal length keep
        // their document order.
        std::stable_sort(tokenizer.added_.begin(), tokenizer.added_.end(),
                         [](const AddedToken& a, const AddedToken& b) { return a.content.size() > b.content.size(); });
    }
    // Counts up to the largest id, gaps included: ids 0, 1 and 5 give 6. The cast comes before the
    // addition so that the largest int32 does not overflow.
    tokenizer.vocab_size_ = static_cast<std::size_t>(largest) + 1;

    const Json& post = required(document, "post_processor", "the document");
    // A post-processor that is not an object gets an empty type and ends in the error of the last
    // branch.
    std::string post_type = post.is_object() ? post.value("type", std::string()) : std::string();
    if (post_type == "TemplateProcessing") {
        const Json& single = required(post, "single", "the post-processor");
        const Json& specials = required(post, "special_tokens", "the post-processor");
        if (!single.is_array()) throw TokenizerError("the post-processor's single template is not a list");
        bool has_sequence = false;
        for (const Json& piece : single) {
            // find also returns end() for a piece that is not an object, so such a piece falls
            // through to the error below.
            if (auto special = piece.find("SpecialToken"); special != piece.end()) {
                std::string name = required(*special, "id", "a template token").get<std::string>();
                auto entry = specials.find(name);
                if (entry == specials.end()) throw TokenizerError(fmt::format("the template's {} is not defined", name));
                const Json& ids = required(*entry, "ids", "a special token");
                if (!ids.is_array()) throw TokenizerError("a special token's ids are not a list");
                std::int32_t type_id = to_id(special->value("type_id", Json(0)), "a type id");
                // A special token may stand for several ids. Each becomes a template piece of its
                // own and is counted, because encode_batch subtracts this count from the length
                // limit.
                for (const Json& id : ids) {
                    tokenizer.single_template_.push_back({false, to_id(id, "a special token id"), type_id});
                    ++tokenizer.added_by_template_;
                }
            } else if (auto sequence = piece.find("Sequence"); sequence != piece.end()) {
                // Exactly one sequence is required: a second would insert the text's ids twice and
                // break the length sum in encode_batch, and none at all would drop the text.
                if (has_sequence) throw TokenizerError("the single template names its sequence twice");
                has_sequence = true;
                tokenizer.single_template_.push_back(
                    {true, 0, to_id(sequence->value("type_id", Json(0)), "a type id")});
            } else {
                throw TokenizerError("a template piece is neither a special token nor the sequence");
            }
        }
        if (!has_sequence) throw TokenizerError("the single template has no sequence");
    } else if (post_type == "BertProcessing") {
        const Json& cls = required(post, "cls", "the post-processor");
        const Json& sep = required(post, "sep", "the post-processor");
        if (!cls.is_array() || cls.size() != 2 || !sep.is_array() || sep.size() != 2) {
            throw TokenizerError("the post-processor's cls and sep must be [token, id]");
        }
        // Builds the same kind of template as the branch above, cls, text, sep, all with type id
        // 0. Only the id in each pair is used; the token text beside it is not read.
        tokenizer.single_template_ = {{false, to_id(cls[1], "the cls id"), 0},
                                      {true, 0, 0},
                                      {false, to_id(sep[1], "the sep id"), 0}};
        tokenizer.added_by_template_ = 2;
    } else {
        throw TokenizerError("only the TemplateProcessing and BertProcessing post-processors are supported");
    }
    return tokenizer;
}

// The steps build on each other: cleaning decides which characters exist, spacing isolates
// ideographs, accents are removed from the decomposed text, and lower-casing comes last. The
// result may be longer or shorter than the input, so positions in it do not map back to the
// original.
std::u32string BertTokenizer::normalize(std::u32string_view text) const {
    if (!has_normalizer_) return std::u32string(text);
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (clean_text_) {
            // The control test runs before the white-space test, so U+0085, which is both, is
            // dropped and not turned into a space.
            if (c == 0 || c == 0xFFFD || is_control(c)) continue;
            if (c == '\t' || c == '\n' || c == '\r' || is_white_space(c)) c = ' ';
        }
        if (handle_chinese_chars_ && is_chinese_char(c)) {
            // The spaces make every ideograph a word of its own: "a", U+4E2D, "b" becomes three
            // words later. Doubled spaces do no harm, since empty words are skipped.
            out.push_back(' ');
            out.push_back(c);
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    if (strip_accents_) {
        // Decomposition turns U+00E9 into "e" and the combining accent U+0301; dropping category
        // Mn then leaves "e". Nothing is composed again afterwards, so Hangul syllables, for
        // example, remain split into their jamo.
        std::u32string decomposed = nfd(out);
        out.clear();
        for (char32_t c : decomposed) {
            if (category(c) != UTF8PROC_CATEGORY_MN) out.push_back(c);
        }
    }
    if (lowercase_) {
        std::u32string lower;
        lower.reserve(out.size());
        for (char32_t c : out) {
            // Reached only when accents are kept: otherwise decomposition has already split U+0130
            // into "I" and U+0307, and the mark is gone.
            if (c == 0x130) {
                // The one unconditional lower-case mapping to two characters.
                lower.push_back(U'i');
                lower.push_back(0x307);
            } else {
                lower.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
            }
        }
        out = std::move(lower);
    }
    return out;
}

// Greedy longest match from the left. With only "un" and "##able" in the vocabulary and the prefix
// "##", "unable" is tried whole, then shortened until "un" matches; the rest is looked up as
// "##able" and matches at once. The choice is never revised, so a word can fail even if another
// split would have worked.
void BertTokenizer::add_word_pieces(std::u32string_view word, std::vector<std::int32_t>& out) const {
    // Counts code points, not bytes. The limit also bounds the work, since every start may try
    // every end after it.
    if (word.size() > max_input_chars_per_word_) {
        out.push_back(unk_id_);
        return;
    }
    // Held back until the whole word is matched: if a later part fails, the word gives one unknown
    // id and none of the pieces found before it.
    std::vector<std::int32_t> pieces;
    std::size_t start = 0;
    while (start < word.size()) {
        std::size_t end = word.size();
        std::optional<std::int32_t> match;
        std::string candidate;
        while (start < end) {
            // Only pieces after the first carry the prefix, so the same letters can have different
            // ids at the start and inside a word.
            candidate = start > 0 ? prefix_ : std::string();
            candidate += encode(word.substr(start, end - start));
            if (auto found = vocab_.find(candidate); found != vocab_.end()) {
                match = found->second;
                break;
            }
            --end;
        }
        if (!match) {
            out.push_back(unk_id_);
            return;
        }
        pieces.push_back(*match);
        // A match is at least one character long, so start moves forward on each round.
        start = end;
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
}

// Splits the normalized text into words: white space separates and disappears, while a punctuation
// character ends the word before it and is a word itself. "hi, you" gives "hi", "," and "you".
void BertTokenizer::add_normalized_pieces(std::string_view text, std::vector<std::int32_t>& out) const {
    std::u32string normalized = normalize(decode(text));
    std::size_t word_start = 0;
    auto flush = [&](std::size_t end) {
        // Skips the empty words between neighbouring separators. The views point into normalized,
        // which must stay unchanged until the last flush.
        if (end > word_start) add_word_pieces(std::u32string_view(normalized).substr(word_start, end - word_start), out);
    };
    for (std::size_t index = 0; index < normalized.size(); ++index) {
        char32_t c = normalized[index];
        if (is_white_space(c)) {
            flush(index);
            word_start = index + 1;
        } else if (is_bert_punctuation(c)) {
            flush(index);
            add_word_pieces(std::u32string_view(normalized).substr(index, 1), out);
            word_start = index + 1;
        }
    }
    // The last word has no separator after it to trigger the flush.
    flush(normalized.size());
}

std::vector<std::int32_t> BertTokenizer::tokenize(std::string_view text) const {
    std::vector<std::int32_t> ids;
    // Added tokens match in the raw text, leftmost first and longest among those at one place.
    std::size_t piece_start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const AddedToken* hit = nullptr;
        for (const AddedToken& token : added_) {
            // compare shortens the range at the end of the text, so a token longer than what
            // remains simply does not match.
            if (text.compare(index, token.content.size(), token.content) == 0) {
                hit = &token;
                break;
            }
        }
        if (!hit) {
            ++index;
            continue;
        }
        // The text before the token is normalized on its own, so a word never runs across an added
        // token. The stretch is empty at the start of the text or between adjacent tokens and then
        // adds no ids.
        add_normalized_pieces(text.substr(piece_start, index - piece_start), ids);
        ids.push_back(hit->id);
        index += hit->content.size();
        piece_start = index;
    }
    // Handles what follows the last added token, or the entire text if none occurred.
    add_normalized_pieces(text.substr(piece_start), ids);
    return ids;
}

std::vector<Encoding> BertTokenizer::encode_batch(const std::vector<std::string>& texts,
                                                  bool add_special_tokens) const {
    std::vector<Encoding> encodings;
    encodings.reserve(texts.size());
    for (const std::string& text : texts) {
        std::vector<std::int32_t> ids = tokenize(text);
        std::size_t added = add_special_tokens ? added_by_template_ : 0;
        if (truncation_) {
            // Reserves space for the template's ids: a max_length of 8 with 2 added ids leaves 6
            // for the text. The comparison keeps the unsigned subtraction from wrapping when the
            // limit is smaller than the additions.
            std::size_t room = truncation_->max_length > added ? truncation_->max_length - added : 0;
            // Cuts from the end, before the template is applied, so a closing special token is not
            // cut off with the text.
            if (ids.size() > room) ids.resize(room);
        }
        Encoding encoding;
        if (add_special_tokens) {
            for (const TemplatePiece& piece : single_template_) {
                if (piece.is_sequence) {
                    encoding.ids.insert(encoding.ids.end(), ids.begin(), ids.end());
                    encoding.type_ids.insert(encoding.type_ids.end(), ids.size(), piece.type_id);
                } else {
                    encoding.ids.push_back(piece.id);
                    encoding.type_ids.push_back(piece.type_id);
                }
            }
        } else {
            encoding.ids = std::move(ids);
            // ids has been moved from by now, so the length has to come from encoding.ids.
            encoding.type_ids.assign(encoding.ids.size(), 0);
        }
        encoding.attention_mask.assign(encoding.ids.size(), 1);
        encodings.push_back(std::move(encoding));
    }
    if (padding_) {
        // Pads on the right to the longest encoding of this batch, not to a fixed length: with
        // lengths 5 and 3, the second gets 2 pad ids. The zeros in the attention mask mark them as
        // padding, and the three lists of an encoding stay equally long.
        std::size_t longest = 0;
        for (const Encoding& encoding : encodings) longest = std::max(longest, encoding.ids.size());
        for (Encoding& encoding : encodings) {
            std::size_t missing = longest - encoding.ids.size();
            encoding.ids.insert(encoding.ids.end(), missing, padding_->pad_id);
            encoding.type_ids.insert(encoding.type_ids.end(), missing, padding_->pad_type_id);
            encoding.attention_mask.insert(encoding.attention_mask.end(), missing, 0);
        }
    }
    return encodings;
}

}  // namespace pagora::index::builtin

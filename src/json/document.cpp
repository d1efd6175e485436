/*
 * Reads a JSON text in one forward pass into a tree of nodes that carry byte offsets, and turns
 * such offsets into line and column for messages. The parser has one cursor and one failure slot:
 * the first fault fills the slot, and each enclosing container then marks itself incomplete and
 * returns, so the tree keeps what was read before it. Long arrays of plain unsigned integers stay
 * as text and are expanded, or read as bytes, on request. parse stores the fault in the document,
 * while parse_strict throws it with its position.
 */
#include "json/document.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace pagora::json {

namespace {

// Bounds the recursion and so the stack. The root stands at depth 0, so 128 nested arrays are read
// and the 129th, at depth 128, fails.
constexpr int recursion_limit = 128;

/// A recursive-descent reader. Its error texts, and the byte at which each is raised, are part of the
/// messages authors and tools see, so both are fixed.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Only whitespace may follow the root value: `1 2` reads the 1, then reports trailing
    // characters at offset 3.
    void parse_document(Document& doc) {
        parse_value(doc.root, 0);
        if (failure_) {
            doc.syntax_error = std::move(failure_);
            return;
        }
        skip_whitespace();
        if (index_ < text_.size()) doc.syntax_error = peek_error("trailing characters");
    }

    /// Reads a packed array's text in full (never packing it again).
    void parse_unpacked(Node& node) {
        skip_whitespace();
        node.begin = index_;
        ++index_;
        // Without this, parse_array would pack the same text again and leave the items empty.
        no_packing_ = true;
        parse_array(node, 1);
    }

private:
    bool no_packing_ = false;
    std::string_view text_;
    std::size_t index_ = 0;
    std::optional<Error> failure_;

    bool at_end() const { return index_ >= text_.size(); }
    char peek() const { return text_[index_]; }
    Error error(const char* message) const { return Error(message, index_); }
    // Reports one past the cursor, for a byte that was only peeked at; `error` reports the cursor
    // itself, which already stands past a consumed byte. In `[1 x` the x is byte 3 and the offset
    // is 4. At the end of the text the offset is clamped to the length.
    Error peek_error(const char* message) const {
        return Error(message, std::min(text_.size(), index_ + 1));
    }
    // A container keeps its type, so that the items or members read so far stay usable, while a
    // scalar that had already taken its type becomes broken.
    void fail(Node& node, Error err) {
        node.incomplete = true;
        if (node.type != Node::Type::array && node.type != Node::Type::object) node.type = Node::Type::broken;
        node.end = index_;
        failure_ = std::move(err);
    }

    void skip_whitespace() {
        while (!at_end()) {
            char c = peek();
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') ++index_;
            else break;
        }
    }

    // Sets `begin` after the whitespace; pack_unsigned_array relies on it to find the opening
    // bracket. `depth` counts the containers around this value.
    void parse_value(Node& node, int depth) {
        skip_whitespace();
        node.begin = index_;
        if (at_end()) return fail(node, peek_error("EOF while parsing a value"));
        char c = peek();
        switch (c) {
        case 'n': return parse_ident(node, "null", Node::Type::null, false);
        case 't': return parse_ident(node, "true", Node::Type::boolean, true);
        case 'f': return parse_ident(node, "false", Node::Type::boolean, false);
        case '"':
            ++index_;
            node.type = Node::Type::string;
            if (!parse_string(node.text)) return fail(node, *failure_);
            node.end = index_;
            return;
        case '[':
            if (depth >= recursion_limit) return fail(node, error("recursion limit exceeded"));
            ++index_;
            return parse_array(node, depth + 1);
        case '{':
            if (depth >= recursion_limit) return fail(node, error("recursion limit exceeded"));
            ++index_;
            return parse_object(node, depth + 1);
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return parse_number(node);
            return fail(node, peek_error("expected value"));
        }
    }

    void parse_ident(Node& node, std::string_view word, Node::Type type, bool value) {
        ++index_;
        for (std::size_t k = 1; k < word.size(); ++k) {
            if (at_end()) return fail(node, error("EOF while parsing a value"));
            char c = text_[index_++];
            if (c != word[k]) return fail(node, error("expected ident"));
        }
        node.type = type;
        node.boolean = value;
        node.end = index_;
    }

    void parse_number(Node& node) {
        std::size_t start = index_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++index_;
        }
        if (at_end()) return fail(node, error("EOF while parsing a value"));
        char first = text_[index_++];
        bool integral = true;
        bool overflow = false;
        std::uint64_t value = 0;
        if (first == '0') {
            // A leading zero stands alone: `0` and `0.5` pass, `01` fails.
            if (!at_end() && peek() >= '0' && peek() <= '9') return fail(node, peek_error("invalid number"));
        } else if (first >= '1' && first <= '9') {
            value = static_cast<std::uint64_t>(first - '0');
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                auto digit = static_cast<std::uint64_t>(peek() - '0');
                // Tested before multiplying, so the value never wraps. After 1844674407370955161 a
                // 5 still fits, giving 18446744073709551615, while a 6 sets the flag. Digits are
                // still consumed after that, so the literal is read whole.
                if (value > (UINT64_MAX - digit) / 10) overflow = true;
                else value = value * 10 + digit;
                ++index_;
            }
        } else {
            return fail(node, error("invalid number"));
        }
        // A fraction or an exponent makes the number floating even when its value is whole, as in
        // `1.0` or `1e2`. Only the syntax is checked here; strtod computes the value.
        if (!at_end() && peek() == '.') {
            integral = false;
            ++index_;
            if (at_end()) return fail(node, error("EOF while parsing a value"));
            if (!(peek() >= '0' && peek() <= '9')) return fail(node, peek_error("invalid number"));
            while (!at_end() && peek() >= '0' && peek() <= '9') ++index_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++index_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++index_;
            if (at_end()) return fail(node, error("EOF while parsing a value"));
            if (!(peek() >= '0' && peek() <= '9')) return fail(node, peek_error("invalid number"));
            while (!at_end() && peek() >= '0' && peek() <= '9') ++index_;
        }
        node.type = Node::Type::number;
        node.end = index_;
        if (integral && !overflow) {
            if (!negative) {
                node.number = Node::Number::unsigned_int;
                node.unsigned_value = value;
                return;
            }
            // The negative range reaches one further than the positive. The magnitude
            // 9223372036854775808 does not fit in int64_t before negation, so it is mapped
            // straight to INT64_MIN.
            if (value <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                node.number = Node::Number::signed_int;
                node.signed_value = value == static_cast<std::uint64_t>(INT64_MAX) + 1
                                        ? INT64_MIN
                                        : -static_cast<std::int64_t>(value);
                return;
            }
        }
        // Fractions, exponents and integers beyond 64 bits end up here. strtod needs a terminated
        // string, which a view into the text is not. `1e400` comes back infinite and is refused.
        std::string literal(text_.substr(start, index_ - start));
        double parsed = std::strtod(literal.c_str(), nullptr);
        if (std::isinf(parsed)) return fail(node, error("number out of range"));
        node.number = Node::Number::floating;
        node.float_value = parsed;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    /// Reads four hex digits; false with `failure_` set on a fault.
    bool read_hex(std::uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) {
                failure_ = error("EOF while parsing a string");
                return false;
            }
            int digit = hex_value(text_[index_++]);
            if (digit < 0) {
                failure_ = error("invalid escape");
                return false;
            }
            out = out * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // The lead byte carries the length and the top bits, each further byte six bits: U+00E9
    // becomes C3 A9. Surrogate halves must not reach this, which parse_string sees to.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    /// Reads a string body after its opening quote; false with `failure_` set on a fault.
    bool parse_string(std::string& out) {
        while (true) {
            // Plain bytes are copied a run at a time. The unsigned cast matters where char is
            // signed: bytes from 0x80 up would otherwise compare below 0x20 and pass for control
            // characters.
            std::size_t run = index_;
            while (!at_end()) {
                auto c = static_cast<unsigned char>(peek());
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++index_;
            }
            out.append(text_.substr(run, index_ - run));
            if (at_end()) {
                failure_ = error("EOF while parsing a string");
                return false;
            }
            char c = text_[index_++];
            if (c == '"') return true;
            if (c != '\\') {
                failure_ = error("control character (\\u0000-\\u001F) found while parsing a string");
                return false;
            }
            if (at_end()) {
                failure_ = error("EOF while parsing a string");
                return false;
            }
            char escape = text_[index_++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!read_hex(unit)) return false;
                // A surrogate half alone encodes no character; the message names which half it is.
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    failure_ = error("lone trailing surrogate in hex escape");
                    return false;
                }
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (index_ + 1 >= text_.size() + 1 || at_end() || peek() != '\\') {
                        if (at_end()) failure_ = error("EOF while parsing a string");
                        else failure_ = error("lone leading surrogate in hex escape");
                        return false;
                    }
                    ++index_;
                    if (at_end() || peek() != 'u') {
                        failure_ = at_end() ? error("EOF while parsing a string")
                                            : error("lone leading surrogate in hex escape");
                        return false;
                    }
                    ++index_;
                    std::uint32_t low = 0;
                    if (!read_hex(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        failure_ = error("lone leading surrogate in hex escape");
                        return false;
                    }
                    // Joins the two halves, ten bits each, above 0x10000: D83D and DE00 give
                    // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, unit);
                break;
            }
            default:
                failure_ = error("invalid escape");
                return false;
            }
        }
    }

    /// Keeps a long array of unsigned integers as its text when the whole array is well formed, so
    /// a file's bytes need no node per value. Leaves the index alone otherwise.
    bool pack_unsigned_array(Node& node) {
        // A cursor of its own, so that after a false return parse_array starts again right after
        // the bracket.
        std::size_t at = index_;  // after '['
        auto space = [&] {
            while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\n' || text_[at] == '\t' || text_[at] == '\r')) ++at;
        };
        space();
        if (at < text_.size() && text_[at] == ']') return false;
        while (true) {
            if (at >= text_.size() || text_[at] < '0' || text_[at] > '9') return false;
            std::size_t digits = at;
            // A zero ends the number at once, so `01` meets the digit check below and goes to the
            // full reader, which words the error.
            if (text_[at] == '0') ++at;
            else while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
            if (at - digits > 19) return false;  // may overflow: the full reader decides
            if (at < text_.size() && (text_[at] == '.' || text_[at] == 'e' || text_[at] == 'E' ||
                                      (text_[at] >= '0' && text_[at] <= '9'))) return false;
            space();
            if (at >= text_.size()) return false;
            if (text_[at] == ']') break;
            if (text_[at] != ',') return false;
            ++at;
            space();
        }
        ++at;
        std::size_t start = node.begin;
        // The length is known only at the closing bracket, and counts brackets, commas and spaces:
        // 512 single digits without spaces make 1025 bytes and are packed, 511 make 1023 and are
        // not.
        if (at - start < packed_array_min_text) return false;
        node.type = Node::Type::array;
        node.packed = true;
        node.text.assign(text_.substr(start, at - start));
        index_ = at;
        node.end = at;
        return true;
    }

    void parse_array(Node& node, int depth) {
        if (!no_packing_ && pack_unsigned_array(node)) return;
        node.type = Node::Type::array;
        bool first = true;
        while (true) {
            skip_whitespace();
            if (at_end()) return fail(node, peek_error("EOF while parsing a list"));
            char c = peek();
            if (c == ']') {
                ++index_;
                node.end = index_;
                return;
            }
            if (!first) {
                if (c != ',') return fail(node, peek_error("expected `,` or `]`"));
                ++index_;
                skip_whitespace();
                if (at_end()) return fail(node, peek_error("EOF while parsing a value"));
                // Checked here because parse_value would report the bracket as `expected value`.
                if (peek() == ']') return fail(node, peek_error("trailing comma"));
            }
            first = false;
            // The element joins the list before it is read, so a broken one stays in the tree and
            // a reader walking the items meets the fault in its place.
            node.items.emplace_back();
            parse_value(node.items.back(), depth);
            // The error is already recorded deeper down; this carries the mark outwards, so a
            // container's own flag tells of a fault anywhere inside it.
            if (failure_) {
                node.incomplete = true;
                node.end = index_;
                return;
            }
        }
    }

    // Follows the comma rules of parse_array, with a key and a colon before each value. A key that
    // is itself broken adds no member.
    void parse_object(Node& node, int depth) {
        node.type = Node::Type::object;
        bool first = true;
        while (true) {
            skip_whitespace();
            if (at_end()) return fail(node, peek_error("EOF while parsing an object"));
            char c = peek();
            if (c == '}') {
                ++index_;
                node.end = index_;
                return;
            }
            if (!first) {
                if (c != ',') return fail(node, peek_error("expected `,` or `}`"));
                ++index_;
                skip_whitespace();
                if (at_end()) return fail(node, peek_error("EOF while parsing a value"));
                c = peek();
                if (c == '}') return fail(node, peek_error("trailing comma"));
            }
            first = false;
            if (c != '"') return fail(node, peek_error("key must be a string"));
            ++index_;
            Member member;
            if (!parse_string(member.key)) return fail(node, *failure_);
            member.key_end = index_;
            skip_whitespace();
            // The key is whole although its value is missing, so it is kept with a broken value. A
            // record reader can then object to the key first: for a known field, `{"a":1,"a"` is a
            // duplicate before it is a syntax error.
            if (at_end()) {
                node.members.push_back(std::move(member));
                node.members.back().value.type = Node::Type::broken;
                node.members.back().value.incomplete = true;
                return fail(node, peek_error("EOF while parsing an object"));
            }
            if (peek() != ':') {
                node.members.push_back(std::move(member));
                node.members.back().value.type = Node::Type::broken;
                node.members.back().value.incomplete = true;
                return fail(node, peek_error("expected `:`"));
            }
            ++index_;
            node.members.push_back(std::move(member));
            parse_value(node.members.back().value, depth);
            if (failure_) {
                node.incomplete = true;
                node.end = index_;
                return;
            }
        }
    }
};

}  // namespace

// Searches from the back, so the last of several equal keys wins. The pointer leads into this
// node's members and lasts only while they stay unchanged.
const Node* Node::find(std::string_view key) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->key == key) return &it->value;
    }
    return nullptr;
}

// `storage` must be a different node from `node`, because it is cleared while the parser still
// views the packed text. The result refers to one of the two, so both have to outlive its use.
const Node& unpacked(const Node& node, Node& storage) {
    if (!node.packed) return node;
    // The packed text is a well-formed array, so the full reader meets no fault in it.
    Parser parser(node.text);
    storage = Node{};
    parser.parse_unpacked(storage);
    // Offsets in the packed text count from its own bracket: for an array at byte 40, the first
    // element moves from 1 to 41. The elements are numbers, so shifting one level is enough.
    storage.begin += node.begin;
    storage.end += node.begin;
    for (Node& item : storage.items) {
        item.begin += node.begin;
        item.end += node.begin;
    }
    return storage;
}

// Call it only for a packed node: any other array has no text and would give true with no bytes.
// The text is known to be well formed, so only digits need telling from the rest.
bool read_packed_bytes(const Node& node, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(node.text.size() / 3);
    unsigned value = 0;
    bool in_number = false;
    for (char c : node.text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Leaving at once also keeps the value at 2559 or less, so it cannot wrap.
            if (value > 255) return false;
            in_number = true;
        } else if (in_number) {
            // The first byte after a number ends it. The closing bracket does so for the last one,
            // so nothing is left over after the loop.
            out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            in_number = false;
        }
    }
    return true;
}

std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < offset; ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return {line, offset - line_start};
}

std::string Document::located(const Error& error) const {
    if (!error.offset()) return error.message();
    auto [line, column] = line_and_column(text, *error.offset());
    return fmt::format("{} at line {} column {}", error.message(), line, column);
}

Document parse(std::string text) {
    Document doc;
    // The text moves in first, so the parser views the stored copy. Nodes hold offsets and strings
    // of their own, not views, so the tree survives a move of the document.
    doc.text = std::move(text);
    Parser parser(doc.text);
    parser.parse_document(doc);
    return doc;
}

Document parse_strict(std::string text) {
    Document doc = parse(std::move(text));
    // The position goes into the message and the new error carries no offset, so `located` would
    // not add the suffix twice.
    if (doc.syntax_error) throw Error(doc.located(*doc.syntax_error));
    return doc;
}

}  // namespace pagora::json

/// A JSON text read into a tree that remembers where every value stands, for exact reader messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::json {

/// A reading failure: the reader's one-line text and, when a text was parsed, the byte offset that
/// the " at line {} column {}" suffix is computed from.
class Error : public std::runtime_error {
public:
    explicit Error(std::string message, std::optional<std::size_t> offset = std::nullopt)
        : std::runtime_error(message), message_(std::move(message)), offset_(offset) {}
    const std::string& message() const { return message_; }
    std::optional<std::size_t> offset() const { return offset_; }

private:
    std::string message_;
    std::optional<std::size_t> offset_;
};

struct Member;

/// One value of a parsed text. A value that the text breaks off inside is `broken` (for a scalar) or
/// `incomplete` (for a container whose end was never reached); reading it reports the syntax error
/// at the moment the reader reaches it, so the first fault from the start of the text wins.
struct Node {
    enum class Type : std::uint8_t { null, boolean, number, string, array, object, broken };
    enum class Number : std::uint8_t { unsigned_int, signed_int, floating };

    Type type = Type::null;
    Number number = Number::unsigned_int;
    bool boolean = false;
    bool incomplete = false;  ///< this value or one inside it ends in the syntax error
    /// A long, well-formed array of unsigned integers kept unread: `text` holds its JSON text and
    /// `items` is empty. Byte arrays read straight from the text; other readers take `unpacked`.
    bool packed = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    std::string text;              ///< string content
    std::vector<Node> items;       ///< array elements
    std::vector<Member> members;   ///< object members in text order, repeated keys kept
    std::size_t begin = 0;         ///< offset of the first byte
    std::size_t end = 0;           ///< offset after the last byte

    bool is_null() const { return type == Type::null; }
    bool is_string() const { return type == Type::string; }
    bool is_object() const { return type == Type::object; }
    bool is_array() const { return type == Type::array; }
    /// The last member with this key, or null.
    const Node* find(std::string_view key) const;
};

struct Member {
    std::string key;
    std::size_t key_end = 0;  ///< offset after the key's closing quote
    Node value;
};

/// A parsed text: the root value and the first syntax error, if any.
struct Document {
    std::string text;
    Node root;
    std::optional<Error> syntax_error;  ///< set when the text is not one well-formed value

    /// "{message} at line {} column {}" for an offset into `text`.
    std::string located(const Error& error) const;
};

/// Arrays of unsigned integers whose text is at least this long are kept packed.
constexpr std::size_t packed_array_min_text = 1024;

/// The array of a packed node read into items (with offsets into the whole text), or the node itself.
/// `storage` holds the read array when one is made.
const Node& unpacked(const Node& node, Node& storage);

/// The values of a packed array as bytes, in order; false (with `out` unspecified) when a value is
/// above 255.
bool read_packed_bytes(const Node& node, std::vector<std::uint8_t>& out);

/// Parses a whole text. Never throws for malformed input: the fault is kept in `syntax_error` and the
/// tree holds everything read before it.
Document parse(std::string text);

/// Parses a whole text and throws the syntax error, if any (located).
Document parse_strict(std::string text);

/// Line and column of an offset, counted as the reader does (column = bytes since the line start).
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset);

}  // namespace pagora::json

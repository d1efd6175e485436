/// A record's fields, declared once as plain data: each row names the JSON key, the data member, the
/// column it is read from, the default, the label and what else uses it. The row's place in the table
/// is the field's order, unless the page orders it otherwise. From one table come the record's JSON
/// codec, its column list (SELECT, UPDATE and INSERT with their binds), the assistant's tool arguments
/// and patchable fields, the profile lines of the read tools and mentions, the fields a template
/// carries, and the page's form, reference sheet and tool cards (through the records' description).
///
///     {.key = "mood", .member = &Location::mood, .label = "Mood",
///      .use = tool_set | tool_patch | carried | read_line | mention_line},
///
/// This header holds no templates beyond the row itself; database/field_codecs.h makes the codec
/// and the columns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "json/record_fwd.h"

namespace pagora::db {

/// How a column's stored value is read into its member.
enum class Read {
    plain,   ///< by the member's type: text, optional text, int32, int64, optional int64, double, flag
    flag32,  ///< a flag read as int32 (out-of-range values fail)
    lenient_flag32,  ///< as flag32, but any failure reads false
};

/// Whether a record's UPDATE writes the column (a column kept by an operation of its own does not).
enum class Write { updated, kept };

/// The stored type of a field's column.
enum class SqlType { text, integer, real };

/// What besides the record's commands reads or writes a field (a set of these bits).
enum FieldUse : unsigned {
    tool_set = 1u << 0,      ///< the create and update tools take an argument of the field's key
    tool_patch = 1u << 1,    ///< patch_entity edits it
    carried = 1u << 2,       ///< a template carries it
    read_line = 1u << 3,     ///< read_entity shows it as a labelled line
    mention_line = 1u << 4,  ///< a mention's profile shows it as a labelled line
    imported = 1u << 5,      ///< a manuscript import's finalising writes it
};

/// The data member a field fills.
template <class T>
using Member = std::variant<std::string T::*, std::optional<std::string> T::*, bool T::*, std::int32_t T::*,
                            std::optional<std::int64_t> T::*, double T::*>;

/// A compact mention shows the field whole.
inline constexpr int whole = -1;

template <class T>
struct FieldRow {
    const char* key;              ///< the JSON key, and the stored column unless `column` says otherwise
    Member<T> member;
    const char* column = nullptr;  ///< the SELECT expression when it is not the key ("COALESCE(x, '')", "k.id")
    const char* label = nullptr;   ///< the field's name as the author reads it
    const char* page_label = nullptr;  ///< the page's label when it differs from `label`
    int order = 0;                 ///< the page's place for the field when it differs from the table's, from 1
    json::FieldForm form = {};     ///< how the page's form and reference sheet show it
    const char* default_json = nullptr;  ///< the default as JSON text; none: "", false, 0 or null by type
    unsigned use = 0;              ///< FieldUse bits
    const char* read_label = nullptr;  ///< read_entity's label when it differs from `label`
    int brief = 0;                 ///< a compact mention: 0 names it as left out, whole, or at most these bytes
    const char* create_hint = nullptr;  ///< the create tool's description of the argument; none: not offered
    const char* update_hint = nullptr;  ///< the update tool's description of the argument; none: not offered
    const char* argument = nullptr;     ///< the tools' name for the argument when it is not the key
    std::initializer_list<std::string_view> choices = {};  ///< the tools' allowed values, in order
    int create_rank = 0;  ///< the create tool offers ranked fields first (1, 2, …), then the others in order
    int import_rank = 0;  ///< the import's record holds ranked fields first (1, 2, …), then the others in order
    Read read = Read::plain;
    Write write = Write::updated;

    const char* select() const { return column ? column : key; }
    const char* argument_name() const { return argument ? argument : key; }
    const char* shown_label(bool in_read_tool) const { return in_read_tool && read_label ? read_label : label; }
    bool uses(unsigned bits) const { return (use & bits) == bits; }
    /// The column's stored type, by the member's type.
    SqlType sql_type() const {
        if (std::holds_alternative<double T::*>(member)) return SqlType::real;
        if (std::holds_alternative<bool T::*>(member) || std::holds_alternative<std::int32_t T::*>(member) ||
            std::holds_alternative<std::optional<std::int64_t> T::*>(member)) {
            return SqlType::integer;
        }
        return SqlType::text;
    }
    /// The text member, or null for a field of another type.
    std::string T::*text_member() const {
        auto* text = std::get_if<std::string T::*>(&member);
        return text ? *text : nullptr;
    }
};

/// A record's name, its table and its fields in order. A record of a joined query names its own
/// table's alias: its columns are those the alias qualifies ("r.type"), the others only read.
template <class T>
struct FieldTable {
    const char* record;
    const char* table;
    std::span<const FieldRow<T>> fields;
    const char* alias = nullptr;

    /// The stored column a field's expression reads: the expression itself, the first argument of
    /// its COALESCE or the name after the table's alias; empty for any other expression.
    std::string stored(const FieldRow<T>& row) const;

    const FieldRow<T>* find(std::string_view key) const {
        for (const FieldRow<T>& row : fields) {
            if (key == row.key) return &row;
        }
        return nullptr;
    }
};

namespace detail {
/// "name" for "name", "aliases" for "COALESCE(aliases, '[]')", empty for any other expression.
std::string stored_column(std::string_view expression);
}  // namespace detail

template <class T>
std::string FieldTable<T>::stored(const FieldRow<T>& row) const {
    std::string_view expression = row.select();
    if (alias) {
        std::string_view prefix = alias;
        if (!expression.starts_with(prefix) || expression.substr(prefix.size(), 1) != ".") return {};
        expression.remove_prefix(prefix.size() + 1);
    }
    return detail::stored_column(expression);
}

}  // namespace pagora::db

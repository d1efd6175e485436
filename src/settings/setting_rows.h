/// A settings record's fields, declared once as rows of plain data: each row names the JSON key, the
/// data member, the value a fresh record holds and what a reader gives the key when it is absent. The
/// row's place in the table is the key's place in the file. From one table come the record's JSON
/// codec, its fresh value and the description the page's defaults and labels are made from.
///
///     {.key = "chunk_size", .member = &Settings::chunk_size, .initial = 1500, .absent = Absent::refused},
///
/// settings/setting_codec.h makes the codec and the fresh record.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace pagora::settings {

/// What a reader gives a key that is absent.
enum class Absent : std::uint8_t {
    initial,  ///< the fresh record's value
    zero,     ///< the type's empty value ("", 0, false), whatever a fresh record holds
    refused,  ///< nothing: the record is not read ("missing field `key`")
};

/// A fresh record's value of a field: text (also an enumeration's variant name), number or flag;
/// none is the type's empty value.
using Initial = std::variant<std::monostate, const char*, std::int64_t, double, bool>;

/// One field of a settings record; `M...` are the member types the record uses.
template <class T, class... M>
struct SettingRow {
    const char* key;
    std::variant<M T::*...> member;
    Initial initial{};
    Absent absent = Absent::initial;
    const char* label = nullptr;    ///< the field's name where the page shows one
    /// The name the setup wizard and the AI settings dialog show, where it differs from `label`.
    const char* short_label = nullptr;
    bool sealed = false;            ///< a credential: sealed in the file, plain in memory
    bool blank_is_initial = false;  ///< an empty text in the file reads as the fresh record's value

    /// The text member, or null for a field of another type.
    constexpr std::string T::*text_member() const {
        if constexpr ((std::is_same_v<M, std::string> || ...)) {
            auto* text = std::get_if<std::string T::*>(&member);
            return text ? *text : nullptr;
        } else {
            return nullptr;
        }
    }
};

/// Whether every sealed or `blank_is_initial` row is a text, and every `blank_is_initial` row has an
/// initial value (for a static_assert beside the table).
template <class Rows>
constexpr bool rows_are_sound(const Rows& rows) {
    for (const auto& row : rows) {
        if ((row.sealed || row.blank_is_initial) && !row.text_member()) return false;
        if (row.blank_is_initial && std::holds_alternative<std::monostate>(row.initial)) return false;
    }
    return true;
}

}  // namespace pagora::settings

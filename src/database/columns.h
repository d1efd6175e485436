/// A record's column list, declared once: each column's SELECT expression beside the member it fills.
///
///     const db::Columns<Book>& book_columns() {
///         static const db::Columns<Book> columns{
///             db::column("id", &Book::id),
///             db::column("COALESCE(blurb, '')", &Book::blurb),
///             db::column("locked", &Book::locked, db::Read::flag32),
///         };
///         return columns;
///     }
///
/// `columns.list()` is the text between SELECT and FROM; `columns.read(row)` reads a row of that
/// list, column by column in the same order, so adding a column cannot misalign the two.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/statement.h"

namespace pagora::db {

/// How a column's stored value is read into its member.
enum class Read {
    plain,   ///< by the member's type: text, optional text, int32, int64, optional int64, double, flag
    flag32,  ///< a flag read as int32 (out-of-range values fail)
    lenient_flag32,  ///< as flag32, but any failure reads false
};

template <class T>
struct Column {
    std::string expression;
    /// Reads column `index` of the row into the record.
    std::function<void(const Row& row, int index, T& out)> read;
};

namespace detail {

template <class M>
M read_value(const Row& row, int index, Read how) {
    if constexpr (std::is_same_v<M, std::string>) return row.text(index);
    else if constexpr (std::is_same_v<M, std::optional<std::string>>) return row.optional_text(index);
    else if constexpr (std::is_same_v<M, std::int32_t>) return row.int32(index);
    else if constexpr (std::is_same_v<M, std::int64_t>) return row.int64(index);
    else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) return row.optional_int64(index);
    else if constexpr (std::is_same_v<M, double>) return row.float64(index);
    else if constexpr (std::is_same_v<M, bool>) {
        if (how == Read::flag32) return row.flag32(index);
        if (how == Read::lenient_flag32) return row.lenient_flag32(index);
        return row.flag(index);
    }
    else static_assert(sizeof(M) == 0, "no column reader for this member type");
}

}  // namespace detail

template <class T>
class Columns {
public:
    Columns(std::initializer_list<Column<T>> columns) : columns_(columns) {
        for (const Column<T>& column : columns_) {
            if (!list_.empty()) list_ += ", ";
            list_ += column.expression;
        }
    }

    /// "id, name, …": the expressions in order, for the SELECT of a query.
    const std::string& list() const { return list_; }
    /// The list with every expression qualified by a table alias: "c.id, c.name, …".
    std::string list_of(std::string_view alias) const {
        std::string out;
        for (const Column<T>& column : columns_) {
            if (!out.empty()) out += ", ";
            out.append(alias).append(".").append(column.expression);
        }
        return out;
    }

    /// The record of one row of a query that selects list().
    T operator()(const Row& row) const { return read(row); }
    T read(const Row& row) const {
        T out{};
        for (std::size_t index = 0; index < columns_.size(); ++index) {
            columns_[index].read(row, static_cast<int>(index), out);
        }
        return out;
    }

private:
    std::vector<Column<T>> columns_;
    std::string list_;
};

/// A column read into `member` by the member's type (or as `how` says).
template <class T, class M>
Column<T> column(std::string expression, M T::*member, Read how = Read::plain) {
    return Column<T>{std::move(expression), [member, how](const Row& row, int index, T& out) {
                         out.*member = detail::read_value<M>(row, index, how);
                     }};
}

}  // namespace pagora::db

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
/// list, column by column in the same order, so adding a column cannot misalign the two. The same
/// table writes: `columns.update("books")` and `columns.insert("books", {"id", "blurb"})` are the
/// statements with their binds, made from the stored column of each expression.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/fields.h"
#include "database/statement.h"

namespace pagora::db {

template <class T>
struct Column {
    std::string expression;
    /// Reads column `index` of the row into the record.
    void read(const Row& row, int index, T& out) const { read_with(*this, row, index, out); }
    /// Binds the record's member as parameter `index`.
    void bind(Statement& statement, int index, const T& in) const { bind_with(*this, statement, index, in); }
    /// The stored column the expression reads: the expression itself, or the first argument of its
    /// COALESCE; empty for any other expression, which is never written.
    std::string stored;
    Write write = Write::updated;
    Read how = Read::plain;
    /// Plain functions of the member's type, with the member kept as bytes: no closure per column.
    void (*read_with)(const Column&, const Row&, int, T&) = nullptr;
    void (*bind_with)(const Column&, Statement&, int, const T&) = nullptr;
    alignas(std::max_align_t) unsigned char member[sizeof(std::max_align_t)] = {};
};

/// One write statement of a record, with the columns it binds as ?1, ?2, … in order.
template <class T>
struct RowWrite {
    std::string sql;
    std::vector<const Column<T>*> columns;

    void bind(Statement& statement, const T& record) const {
        for (std::size_t index = 0; index < columns.size(); ++index) {
            columns[index]->bind(statement, static_cast<int>(index) + 1, record);
        }
    }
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
    Columns(std::initializer_list<Column<T>> columns) : Columns(std::vector<Column<T>>(columns)) {}
    explicit Columns(std::vector<Column<T>> columns) : columns_(std::move(columns)) {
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

    /// "UPDATE {table} SET b = ?2, c = ?3, …, updated_at = now WHERE a = ?1": the first column is the
    /// key; every other stored column the record's UPDATE writes follows in order.
    RowWrite<T> update(std::string_view table) const { return update_where(table, nullptr); }
    /// The same UPDATE of only the named stored columns (kept ones included): an operation's own write.
    RowWrite<T> update(std::string_view table, std::initializer_list<std::string_view> names) const {
        RowWrite<T> out = update_where(table, &names);
        if (out.columns.size() != names.size() + 1) throw std::logic_error("update names a column the table lacks");
        return out;
    }

    /// "INSERT INTO {table} (a, b) VALUES (?1, ?2)" for the named stored columns, in the table's order;
    /// the others keep the table's defaults. A name the table lacks is a programmer's error.
    RowWrite<T> insert(std::string_view table, std::initializer_list<std::string_view> names) const {
        return insert(table, std::vector<std::string_view>(names));
    }
    RowWrite<T> insert(std::string_view table, const std::vector<std::string_view>& names) const {
        RowWrite<T> out;
        std::string values;
        for (const Column<T>& column : columns_) {
            bool named = false;
            for (std::string_view name : names) named = named || name == column.stored;
            if (!named || column.stored.empty()) continue;
            out.columns.push_back(&column);
            std::string separator = out.columns.size() > 1 ? ", " : "";
            out.sql.append(separator).append(column.stored);
            values.append(separator).append("?").append(std::to_string(out.columns.size()));
        }
        if (out.columns.size() != names.size()) throw std::logic_error("insert names a column the table lacks");
        out.sql = std::string("INSERT INTO ").append(table).append(" (").append(out.sql).append(") VALUES (")
                      .append(values).append(")");
        return out;
    }

private:
    /// The UPDATE of every written column after the key, or of the `only` ones.
    RowWrite<T> update_where(std::string_view table, const std::initializer_list<std::string_view>* only) const {
        RowWrite<T> out;
        out.columns.push_back(&columns_.front());
        out.sql.append("UPDATE ").append(table).append(" SET ");
        for (std::size_t index = 1; index < columns_.size(); ++index) {
            const Column<T>& column = columns_[index];
            if (column.stored.empty()) continue;
            if (only ? std::find(only->begin(), only->end(), column.stored) == only->end() : column.write == Write::kept) {
                continue;
            }
            out.columns.push_back(&column);
            out.sql.append(column.stored).append(" = ?").append(std::to_string(out.columns.size())).append(", ");
        }
        out.sql.append("updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE ")
            .append(columns_.front().stored)
            .append(" = ?1");
        return out;
    }

    std::vector<Column<T>> columns_;
    std::string list_;
};

namespace detail {

template <class T, class M>
M T::*member_of(const Column<T>& column) {
    M T::*member;
    std::memcpy(&member, column.member, sizeof member);
    return member;
}
template <class T, class M>
void read_member(const Column<T>& column, const Row& row, int index, T& out) {
    out.*member_of<T, M>(column) = read_value<M>(row, index, column.how);
}
template <class T, class M>
void bind_member(const Column<T>& column, Statement& statement, int index, const T& in) {
    statement.bind(index, in.*member_of<T, M>(column));
}

}  // namespace detail

/// A column read into `member` by the member's type (or as `how` says), written from it.
template <class T, class M>
Column<T> column(std::string expression, M T::*member, Read how = Read::plain, Write write = Write::updated) {
    static_assert(sizeof member <= sizeof(Column<T>::member), "a data member pointer fits the column");
    Column<T> out;
    out.stored = detail::stored_column(expression);
    out.expression = std::move(expression);
    out.write = write;
    out.how = how;
    out.read_with = &detail::read_member<T, M>;
    out.bind_with = &detail::bind_member<T, M>;
    std::memcpy(out.member, &member, sizeof member);
    return out;
}

/// Runs one write of `record`; answers the number of changed rows (throws Error).
template <class T>
int run_write(SQLite::Database& connection, const RowWrite<T>& write, const T& record) {
    Statement statement(connection, write.sql);
    write.bind(statement, record);
    return statement.execute();
}

/// A column the record's UPDATE leaves as it is.
template <class T, class M>
Column<T> kept_column(std::string expression, M T::*member, Read how = Read::plain) {
    return column(std::move(expression), member, how, Write::kept);
}

}  // namespace pagora::db

/// The one error type that commands answer the interface with.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "json/record_fwd.h"

namespace pagora {

/// A failure of a command, told to the author in one line.
///
/// Code below the command boundary may `throw` an AppError; the dispatcher turns it into its JSON form.
class AppError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        io,
        json,
        zip,
        not_found,
        working_dir_exists,
        invalid,
        newer_schema,
        migration_failed,
        database_corrupt,
    };

    static AppError io(std::string detail) { return AppError(Kind::io, std::move(detail)); }
    static AppError json(std::string detail) { return AppError(Kind::json, std::move(detail)); }
    static AppError zip(std::string detail) { return AppError(Kind::zip, std::move(detail)); }
    static AppError not_found(std::string path) { return AppError(Kind::not_found, std::move(path)); }
    static AppError working_dir_exists(std::string id) {
        return AppError(Kind::working_dir_exists, std::move(id));
    }
    static AppError invalid(std::string description) { return AppError(Kind::invalid, std::move(description)); }
    /// A database failure: "Invalid project: Database error: {message}".
    static AppError database(const std::string& message) { return invalid("Database error: " + message); }
    static AppError newer_schema(std::uint32_t file_version, std::uint32_t app_version);
    static AppError migration_failed(std::uint32_t from, std::uint32_t to, std::string reason);
    static AppError database_corrupt(std::string detail) {
        return AppError(Kind::database_corrupt, std::move(detail));
    }
    /// An operating-system failure, with the system's own text for `error_number`.
    static AppError from_errno(int error_number);

    Kind kind() const { return kind_; }
    /// The kind's "type" tag, such as "not_found".
    const char* type_tag() const;
    /// The one-line text, such as "Project not found at path: {path}".
    const std::string& message() const { return message_; }
    /// The data of the kind: the wrapped text, the path or the description (kinds io to invalid, and
    /// the reason or detail of kinds migration_failed and database_corrupt).
    const std::string& detail() const { return detail_; }
    std::uint32_t first_number() const { return first_; }
    std::uint32_t second_number() const { return second_; }

    const char* what() const noexcept override { return message_.c_str(); }
    /// {"type": …, "message": …}
    json::Json to_json() const;
    /// The debugging form: the kind's name and its data, for programming-error messages only.
    std::string debug_form() const;

    bool operator==(const AppError& other) const {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    AppError(Kind kind, std::string detail, std::uint32_t first = 0, std::uint32_t second = 0);

    Kind kind_;
    std::string detail_;
    std::uint32_t first_;
    std::uint32_t second_;
    std::string message_;
};

}  // namespace pagora

/// The conversion of database-layer failures into the "Database error: {}" AppError.
#pragma once

#include <utility>

#include <SQLiteCpp/Exception.h>

#include "app/app_error.h"
#include "database/statement.h"

namespace pagora::rows {

/// Runs `work`, turning every failure of the database layer into "Database error: {}".
template <class F>
decltype(auto) guarded(F&& work) {
    try {
        return std::forward<F>(work)();
    } catch (const db::Error& error) {
        throw AppError::database(db::error_text(error));
    } catch (const SQLite::Exception& error) {
        throw AppError::database(db::error_text(error));
    }
}

}  // namespace pagora::rows

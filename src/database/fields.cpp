/*
 * Finds the stored column behind a SELECT expression, so that one declaration serves reads and
 * writes; an empty result marks an expression that is only read.
 */
#include "database/fields.h"

namespace pagora::db::detail {

std::string stored_column(std::string_view expression) {
    auto plain = [](std::string_view text) {
        if (text.empty()) return false;
        for (char c : text) {
            if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
        }
        return true;
    };
    if (plain(expression)) return std::string(expression);
    constexpr std::string_view coalesce = "COALESCE(";
    if (expression.starts_with(coalesce)) {
        std::string_view inner = expression.substr(coalesce.size());
        // "COALESCE(blurb, '')" gives "blurb". Without a comma the rest stays whole, and its
        // closing parenthesis fails `plain`.
        inner = inner.substr(0, inner.find(','));
        if (plain(inner)) return std::string(inner);
    }
    return {};
}

}  // namespace pagora::db::detail

/// The JSON library's classes for both of the program's JSON types, compiled once for the tests
/// (json_library_*.cpp) rather than in every unoptimised test unit that builds, reads or writes a
/// value. Member templates (a constructor from a given type, `get<T>`) are still made where used;
/// the iterators cannot be instantiated whole and stay where used too.
#pragma once

#include <string>

#include "json/nlohmann_json.h"

/// The reader, from a C string or a std::string, and the writer.
#define PAGORA_JSON_LIBRARY_TEXT(EXTERN)                                                          \
    EXTERN template class nlohmann::detail::serializer<nlohmann::json>;                           \
    EXTERN template class nlohmann::detail::serializer<nlohmann::ordered_json>;                   \
    EXTERN template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                  \
    EXTERN template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;         \
    EXTERN template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;          \
    EXTERN template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>; \
    EXTERN template class nlohmann::detail::parser<nlohmann::json,                                \
        nlohmann::detail::iterator_input_adapter<const char*>>;                                   \
    EXTERN template class nlohmann::detail::lexer<nlohmann::json,                                 \
        nlohmann::detail::iterator_input_adapter<const char*>>;                                   \
    EXTERN template class nlohmann::detail::parser<nlohmann::json,                                \
        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;                   \
    EXTERN template class nlohmann::detail::lexer<nlohmann::json,                                 \
        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;                   \
    EXTERN template class nlohmann::detail::parser<nlohmann::ordered_json,                        \
        nlohmann::detail::iterator_input_adapter<const char*>>;                                   \
    EXTERN template class nlohmann::detail::lexer<nlohmann::ordered_json,                         \
        nlohmann::detail::iterator_input_adapter<const char*>>;                                   \
    EXTERN template class nlohmann::detail::parser<nlohmann::ordered_json,                        \
        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;                   \
    EXTERN template class nlohmann::detail::lexer<nlohmann::ordered_json,                         \
        nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

// Each value class is compiled in a unit of its own (json_library_values.cpp, json_library_ordered_values.cpp).
extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
PAGORA_JSON_LIBRARY_TEXT(extern)

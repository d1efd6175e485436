/// The JSON library's code that the tests use most, for both of the program's JSON types, compiled once
/// (json_library_*.cpp) rather than in every unoptimised test unit that builds, reads or writes a
/// value. The value classes are named member by member: a class instantiated whole brings its binary
/// formats, pointers and patches, which no test uses, and took longer than the bound of one unit.
/// Members not listed (the one-line type tests, member templates such as `get<T>`, the iterators) are
/// made where used.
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

/// A value class's members the tests use most (with its storage union, whose destroy is the largest).
#define PAGORA_JSON_LIBRARY_VALUE(EXTERN, J)                                                           \
    EXTERN template union J::json_value;                                                               \
    EXTERN template J::basic_json(std::nullptr_t) noexcept;                                            \
    EXTERN template J::basic_json(const J&);                                                           \
    EXTERN template J::basic_json(J&&) noexcept;                                                       \
    EXTERN template J::basic_json(J::initializer_list_t, bool, nlohmann::detail::value_t);             \
    EXTERN template J::~basic_json() noexcept;                                                         \
    EXTERN template J& J::operator=(J) noexcept;                                                       \
    EXTERN template void J::assert_invariant(bool) const noexcept;                                     \
    EXTERN template void J::set_parents();                                                             \
    EXTERN template J::string_t J::dump(int, char, bool, nlohmann::detail::error_handler_t) const;     \
    EXTERN template const char* J::type_name() const noexcept;                                         \
    EXTERN template J J::object(J::initializer_list_t);                                                \
    EXTERN template J J::array(J::initializer_list_t);                                                 \
    EXTERN template J& J::operator[](J::object_t::key_type);                                           \
    EXTERN template const J& J::operator[](const J::object_t::key_type&) const;                        \
    EXTERN template J& J::operator[](J::size_type);                                                    \
    EXTERN template const J& J::operator[](J::size_type) const;                                        \
    EXTERN template const J& J::at(const J::object_t::key_type&) const;                                \
    EXTERN template bool J::operator==(const J&) const noexcept;                                       \
    EXTERN template bool J::operator!=(const J&) const noexcept;                                       \
    EXTERN template bool J::empty() const noexcept;                                                    \
    EXTERN template J::size_type J::size() const noexcept;                                             \
    EXTERN template void J::clear() noexcept;                                                          \
    EXTERN template void J::push_back(J&&);                                                            \
    EXTERN template void J::push_back(const J&);                                                       \
    EXTERN template void J::push_back(J::initializer_list_t);                                          \
    EXTERN template void J::update(const J&, bool);                                                    \
    EXTERN template J::size_type J::erase(const J::object_t::key_type&);                               \
    EXTERN template void J::erase(J::size_type);                                                       \
    EXTERN template J& J::front();                                                                     \
    EXTERN template J& J::back();                                                                      \
    EXTERN template J::iterator J::begin() noexcept;                                                   \
    EXTERN template J::iterator J::end() noexcept;                                                     \
    EXTERN template J::const_iterator J::begin() const noexcept;                                       \
    EXTERN template J::const_iterator J::end() const noexcept;                                         \
    EXTERN template J::const_iterator J::cend() const noexcept;                                        \
    EXTERN template nlohmann::detail::iteration_proxy<J::iterator> J::items() noexcept;                \
    EXTERN template nlohmann::detail::iteration_proxy<J::const_iterator> J::items() const noexcept;

// Each value class is compiled in a unit of its own (json_library_values.cpp, json_library_ordered_values.cpp).
PAGORA_JSON_LIBRARY_VALUE(extern, nlohmann::json)
PAGORA_JSON_LIBRARY_VALUE(extern, nlohmann::ordered_json)
PAGORA_JSON_LIBRARY_TEXT(extern)

/// libfmt's formatting engine is compiled once, in the library: without this declaration every unit that
/// logs through spdlog or formats into a buffer instantiates and optimises the whole engine (float and
/// integer writers included) again. Given to every unit with the precompiled headers.
#pragma once

#include <fmt/format.h>

FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE

// What Debian's emscripten's C++ library lacks of C++20, filled from the
// compiler's own built-ins; force-included in the browser build only.
#pragma once
#include <bit>
#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From> constexpr To bit_cast(const From &from) noexcept
{
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// Forced into every compile of the WebAssembly build (script/web): Debian's Emscripten ships a
// C++ library from before std::bit_cast. The compiler's built-in is the same operation.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast between types of different sizes");
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

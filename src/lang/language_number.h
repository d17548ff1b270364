// The numbers of the source languages. Symbols and symbol tables store one, so this header stands alone.
#pragma once

#include <cstddef>

namespace kiv {

enum class language_number : unsigned char {
    unknown,
    automatic, // "auto" and "local": not a language, but the request to follow the program
    c,
    cplus,
    d,
    go,
    objc,
    java,
    fortran,
    modula2,
    assembly,
    pascal,
    ada,
    opencl,
    minimal, // for code in a language of which we know nothing more specific
};

inline constexpr std::size_t language_count = static_cast<std::size_t>(language_number::minimal) + 1;

} // namespace kiv

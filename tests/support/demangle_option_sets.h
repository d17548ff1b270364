#pragma once

#include "utility/demangle/demangle.h"

namespace kiv {

// Every set of options that the debugger demangles with: listings, the symbol reader's names, the bare names, the
// spelt-out abbreviations, bare types, Java and the return type moved to the end; and the one target option that
// changes what the codes mean.
inline constexpr demangle_options shown_demangle_options = demangle_params | demangle_ansi;
inline constexpr demangle_options demangle_option_sets[] = {
    shown_demangle_options,
    shown_demangle_options | demangle_return_drop,
    demangle_no_options,
    demangle_ansi,
    shown_demangle_options | demangle_verbose,
    shown_demangle_options | demangle_types,
    shown_demangle_options | demangle_java_names | demangle_return_postfix,
    shown_demangle_options | demangle_return_postfix,
    shown_demangle_options | demangle_paired_long_double,
};

} // namespace kiv

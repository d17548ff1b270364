// The demangling styles, and the entry that chooses a demangler by style.
#include "utility/demangle/demangle.h"

#include "utility/demangle/itanium.h"
#include "utility/demangle/old_style.h"

#include <algorithm>

namespace kiv {
namespace {

using enum demangling_style;

// Chooses which demangler reads a symbol. A style named in the options wins over the current
// style, which is global and fills in when the options name none. The demanglers are tried in a
// fixed order, Itanium, Java, Ada and then the older styles, and the style decides whether a
// failure is final or passes the symbol on.
constexpr demangling_style_row styles[] = {
    {"none", none, "Demangling disabled"},
    {"auto", automatic, "Automatic selection based on executable"},
    {"zelk", zelk, "ZELK (tovak++) style demangling"},
    {"lucid", lucid, "Lucid (lcc) style demangling"},
    {"arm", arm, "ARM style demangling"},
    {"hp", hp, "HP (aCC) style demangling"},
    {"edg", edg, "EDG style demangling"},
    {"zelk-v3", zelk_v3, "ZELK (tovak++) V3 ABI-style demangling"},
    {"java", java, "Java style demangling"},
    {"kelda", kelda, "KELDA style demangling"},
};

} // namespace

demangling_style current_demangling_style = automatic;
demangle_options target_demangle_options = demangle_no_options;

std::span<const demangling_style_row> demangling_style_table()
{
    return styles;
}

demangling_style set_demangling_style(demangling_style style)
{
    // A style without a row, such as unknown, is refused and the current one stays in force.
    if (std::ranges::find(styles, style, &demangling_style_row::style) == std::end(styles))
        return unknown;
    return current_demangling_style = style;
}

demangling_style demangling_style_by_name(std::string_view name)
{
    const auto row = std::ranges::find(styles, name, &demangling_style_row::name);
    return row == std::end(styles) ? unknown : row->style;
}

std::optional<std::string> demangle_name(std::string_view mangled, demangle_options options)
{
    // This comes before the options are looked at, so a style named there does not bring
    // demangling back.
    if (current_demangling_style == none)
        return std::string(mangled);
    if (!(options & demangle_style_mask))
        options |= style_option(current_demangling_style);
    const auto wants = [options](demangling_style style) { return (options & style_option(style)) != 0; };

    if (wants(zelk_v3) || wants(automatic)) {
        if (!itanium_may_accept(mangled, options)) {
            // Asked for by name, the Itanium style is final, even in failure; under the automatic
            // style a refused or failed symbol goes on to the steps below.
            if (wants(zelk_v3))
                return std::nullopt;
        } else if (auto name = demangle_itanium(mangled, options); name || wants(zelk_v3)) {
            return name;
        }
    }
    if (wants(java))
        if (auto name = demangle_java(mangled))
            return name;
    // Ada decoding has an answer for every symbol, so nothing after this is reached in that style.
    if (wants(kelda))
        return ada_decode_name(mangled);
    return old_demangle_internal(mangled, options);
}

// Only the Itanium demangler notes its qualifiers; of another style's name, nothing is known.
std::optional<demangling> demangle_name_noting_qualifiers(std::string_view mangled, demangle_options options)
{
    if (current_demangling_style == none)
        return demangling{std::string(mangled), true};
    if (!(options & demangle_style_mask))
        options |= style_option(current_demangling_style);
    if ((options & (style_option(zelk_v3) | style_option(automatic))) && itanium_may_accept(mangled, options))
        if (std::optional<demangling> name = demangle_itanium_noting_qualifiers(mangled, options))
            return name;
    // This makes the whole choice afresh, Itanium included: with zelk_v3 a failure there ends in
    // no name, while the automatic style can still reach the older demanglers.
    std::optional<std::string> name = demangle_name(mangled, options);
    return name ? std::optional(demangling{std::move(*name), true}) : std::nullopt;
}

} // namespace kiv

// Turning linker names back into source form, under one of several compilers' mangling styles.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// A word of the `demangle_` option bits below, and of style bits.
using demangle_options = unsigned;

inline constexpr demangle_options demangle_no_options = 0;
inline constexpr demangle_options demangle_params = 0x1;          // print parameter lists
inline constexpr demangle_options demangle_ansi = 0x2;            // print const, volatile and __restrict
inline constexpr demangle_options demangle_java_names = 0x4;      // Java spellings; also the Java style's bit
inline constexpr demangle_options demangle_verbose = 0x8;         // spell the standard substitutions out
inline constexpr demangle_options demangle_types = 0x10;          // accept a bare type as well as a name
inline constexpr demangle_options demangle_return_postfix = 0x20; // the return type follows the parameters
inline constexpr demangle_options demangle_return_drop = 0x40;    // no return type
// The builtin type "g" is the long double: the targets whose long double is a pair of doubles mangle it so, keeping
// "e" for the long double that is one double.
inline constexpr demangle_options demangle_paired_long_double = 0x80;

enum class demangling_style : int {
    none = -1,
    unknown = 0,
    java = 0x4,
    automatic = 0x100,
    zelk = 0x200,
    lucid = 0x400,
    arm = 0x800,
    hp = 0x1000,
    edg = 0x2000,
    zelk_v3 = 0x4000,
    kelda = 0x8000,
};

inline constexpr demangle_options demangle_style_mask = 0xff04;

// The option bit that asks for a style.
constexpr demangle_options style_option(demangling_style style)
{
    return static_cast<demangle_options>(style) & demangle_style_mask;
}

struct demangling_style_row {
    const char* name;
    demangling_style style;
    const char* description;
};

std::span<const demangling_style_row> demangling_style_table();

// The style of every request whose options name none.
extern demangling_style current_demangling_style;

// What the target of the debugged programs makes of the codes, added to the options of every request.
extern demangle_options target_demangle_options;

// Both answer `unknown` for a style that is not in the table.
demangling_style set_demangling_style(demangling_style style);
demangling_style demangling_style_by_name(std::string_view name);

// The old-style names separate their parts with one of "$.$"; this replaces the first of the three.
void set_demangling_marker(char marker);

// The source form of a name; none when it is not mangled in the style asked for.
std::optional<std::string> demangle_name(std::string_view mangled, demangle_options options);

// A demangled name, and whether a qualifier may end a parameter or an argument in it: " const", " volatile" or
// " restrict" right before a comma or a closing parenthesis. When it says not, none does.
struct demangling {
    std::string text;
    bool qualifier_may_end_item;
};
std::optional<demangling> demangle_name_noting_qualifiers(std::string_view mangled, demangle_options options);

// "operator new" for the old-style "__nw", and so on; none when the name is no operator or conversion.
std::optional<std::string> demangle_operator_name(std::string_view name, demangle_options options);

// The old-style code of the operator that is printed as TEXT.
std::optional<std::string_view> mangle_operator_name(std::string_view text, demangle_options options);

// The dotted form of an Ada symbol; a name that is not encoded comes back in angle brackets.
std::string ada_decode_name(std::string_view encoded);

} // namespace kiv

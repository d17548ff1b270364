// What the parts of the Ada language share.
#pragma once

#include "common/basic_types.h"
#include "expr/expression.h"
#include "lang/language.h"
#include "utility/format.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct fixed_point_small;
struct type;
struct value;

// Parsing.

int ada_parse();
void ada_lexer_warnings_reset();

// The encoded (linkage) form of a name that the user typed.
std::string ada_encode(std::string_view decoded);

// Expressions.

extern const expression_ops ada_expression_ops;
void ada_print_subexp(const expression& exp, int& position, ui_file& stream, precedence context);
operator_size ada_operator_length_before(const expression& exp, int end);
operator_size ada_operator_length_at(const expression& exp, int position);
bool ada_check_operator_objfiles(const expression& exp, int position, objfile_visitor visit);
std::string ada_operator_name(exp_opcode op);
int ada_dump_subexp_body(const expression& exp, ui_file& stream, int position);
value* ada_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode);
value* ada_value_cast(type* to, value* v);
// Assignment that also reaches floating-point and record components packed into a few bits.
value* ada_value_assign(value* target, value* source);
// As ":=" assigns: the source converted to the target's type first, a fixed-point one to the nearest multiple of
// its small.
value* ada_assign_converted(value* target, value* source);
// Copies COUNT bits. Bit offsets count from the most significant bit of the first byte with BIG_ENDIAN, from its
// least significant bit otherwise; the target's other bits are kept, and only source bytes holding copied bits are
// read.
void move_bits(std::span<byte> target, longest target_bit, std::span<const byte> source, longest source_bit,
               longest count, bool big_endian);

// Types and scalars.

void ada_fill_arch_types(kivarch* arch, language_arch_data& data);
longest ada_pos_attribute(value* v);
longest ada_discrete_type_low_bound(type* t);
longest ada_discrete_type_high_bound(type* t);

// The text after "___XF" in a fixed-point type's name, from its '_'.
std::optional<std::string_view> fixed_point_encoding(type* t);
// The small that the debugging information gives an integer, or the base of a range, in place of an encoding.
const fixed_point_small* stated_fixed_point_small(type* t);
bool is_fixed_point_type(type* t); // by its encoding or by its stated small
// The small; an error for a stated small that could not be read.
double fixed_point_scale(type* t);
// N where the small is 10^-N, for a fixed-point type whose values are then decimal fractions of N places.
std::optional<int> fixed_point_decimal_places(type* t);
value* fixed_to_value(type* to, value* fixed);
value* value_to_fixed(type* to, value* v);

// The "catch exception" and "catch assert" commands.
void register_ada_catchpoints();

// Settings and limits.

extern bool trust_pad_over_xvs;
inline constexpr unsigned varsize_limit = 65536;

// A warning of which one command shows at most two.
void ada_limited_warning(std::string_view message);

template <class... Args>
void ada_lim_warning(format_text<Args...> format, const Args&... args)
{
    ada_limited_warning(string_printf(format, args...));
}

} // namespace kiv

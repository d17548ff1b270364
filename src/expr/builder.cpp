// The writers of elements with which the grammars build an expression, and the lexers' shared helpers.

#include "expr/builder.h"

#include "arch/kivarch.h"
#include "arch/user_registers.h"
#include "lang/language.h"
#include "ruk/section.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "target/target.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kiv {

namespace {

// A grammar may drop elements that it wrote; what is noted of them goes with them.
exp_element& new_element(bool host_address = false)
{
    std::vector<exp_element>& elements = parser_state.expression_out->elements;
    std::vector<bool>& noted = parser_state.holds_host_address;
    noted.resize(elements.size());
    noted.push_back(host_address);
    return elements.emplace_back();
}

// The bytes, padded with zeros to fill `count` elements.
void write_bytes(const void* bytes, std::size_t length, int count)
{
    std::vector<exp_element>& elements = parser_state.expression_out->elements;
    std::vector<bool>& noted = parser_state.holds_host_address;
    noted.resize(elements.size());
    noted.resize(elements.size() + count, false);
    elements.resize(elements.size() + count);
    if (length)
        std::memcpy(static_cast<void*>(&elements[elements.size() - count]), bytes, length);
}

type* nodebug_type(const objfile_type_set& types, minimal_symbol_kind kind)
{
    switch (kind) {
    case minsym_text:
    case minsym_file_text:
    case minsym_solib_trampoline: return types.nodebug_text_symbol;
    case minsym_text_ifunc: return types.nodebug_text_indirect_function_symbol;
    case minsym_got_plt_slot: return types.nodebug_got_plt_symbol;
    case minsym_data:
    case minsym_bss:
    case minsym_file_data:
    case minsym_file_bss: return types.nodebug_data_symbol;
    default: return types.nodebug_unknown_symbol;
    }
}

// "$", "$$", "$N" or "$$N" as an index into the history.
std::optional<longest> history_index(std::string_view token)
{
    token.remove_prefix(1);
    bool relative = consume_prefix(token, "$");
    if (!std::ranges::all_of(token, is_digit))
        return std::nullopt;
    return history_number(relative, token);
}

// A symbol whose name begins with a dollar, as some system libraries have. Returns whether there is one.
bool write_dollar_symbol(std::string_view name)
{
    if (const block_symbol found = lookup_symbol(name, nullptr, VAR_DOMAIN)) {
        write_exp_elt_opcode(OP_VAR_VALUE);
        write_exp_elt_block(found.found_in);
        write_exp_elt_sym(found.sym);
        write_exp_elt_opcode(OP_VAR_VALUE);
        return true;
    }
    minimal_symbol* entry = lookup_minimal_symbol(name);
    if (entry)
        write_exp_msymbol(entry);
    return entry;
}

} // namespace

bool expression_parser_state::ends_expression_at(char c, brackets counted)
{
    const bool square = counted == brackets::parentheses_and_square;
    const bool opens = c == '(' || (square && c == '[');
    const bool closes = c == ')' || (square && c == ']');
    if (closes && paren_depth == 0)
        return true;
    paren_depth += opens - closes;
    return c == ',' && paren_depth == 0 && comma_terminates;
}

void write_exp_elt_opcode(exp_opcode op)
{
    new_element().opcode = op;
}

void write_exp_elt_sym(symbol* sym)
{
    new_element(true).symbol = sym;
}

void write_exp_elt_block(const block* scope)
{
    new_element(true).block = scope;
}

void write_exp_elt_objfile(objfile* file)
{
    new_element(true).objfile = file;
}

void write_exp_elt_longcst(longest number)
{
    new_element().longcst = number;
}

void write_exp_elt_dblcst(double number)
{
    new_element().dblcst = number;
}

void write_exp_elt_decfloatcst(std::span<const byte, 16> encoded)
{
    write_bytes(encoded.data(), encoded.size(), 1);
}

void write_exp_elt_type(type* t)
{
    new_element(true).type = t;
}

void write_exp_elt_intern(internalvar* variable)
{
    new_element(true).internalvar = variable;
}

void write_exp_long_constant(type* t, longest number)
{
    write_group(OP_LONG, [&] {
        write_exp_elt_type(t);
        write_exp_elt_longcst(number);
    });
}

void write_exp_string(std::string_view text)
{
    write_exp_elt_longcst(text.size());
    write_bytes(text.data(), text.size(), elements_for_bytes(text.size() + 1));
    write_exp_elt_longcst(text.size());
}

void write_exp_string_vector(int kind, std::span<const std::string> strings)
{
    // The size is chosen so that the group measures like one with a counted string of that length.
    longest size = sizeof(exp_element) - 1;
    for (const std::string& text : strings)
        size += (1 + elements_for_bytes(text.size())) * sizeof(exp_element);

    write_exp_elt_opcode(OP_STRING);
    write_exp_elt_longcst(size);
    write_exp_elt_longcst(kind);
    for (const std::string& text : strings) {
        write_exp_elt_longcst(text.size());
        write_bytes(text.data(), text.size(), elements_for_bytes(text.size()));
    }
    write_exp_elt_longcst(size);
    write_exp_elt_opcode(OP_STRING);
}

string_vector read_exp_string_vector(const expression& exp, int position)
{
    string_vector contents{static_cast<int>(exp.elements[position + 2].longcst), {}};
    int end = position + operator_size_at(exp, position).length - 2;
    for (int at = position + 3; at < end; at += 1 + elements_for_bytes(contents.strings.back().size()))
        contents.strings.push_back(exp.string_at(at));
    return contents;
}

bool is_string_vector(const expression& exp, int position)
{
    // A counted string of such a length would have to be mostly NULs to pass for a kind and a chain of lengths.
    constexpr ulongest kinds = 256;
    auto number_at = [&](longest at) { return static_cast<ulongest>(exp.elements[at].longcst); };
    ulongest size = number_at(position + 1);
    if (size % sizeof(exp_element) != sizeof(exp_element) - 1 || number_at(position + 2) >= kinds)
        return false;
    int at = position + 3, end = position + operator_size_at(exp, position).length - 2;
    while (at < end && number_at(at) < size)
        at += 1 + elements_for_bytes(number_at(at));
    return at == end;
}

void write_exp_msymbol(minimal_symbol* msymbol)
{
    objfile* file = msymbol_objfile(msymbol);
    objfile_section* section = msymbol->obj_section;
    minimal_symbol_kind kind = msymbol->kind;
    core_addr address = kivarch_convert_from_func_ptr_addr(objfile_arch(file), msymbol->address, &current_target);
    if (address != msymbol->address) { // the symbol names a function descriptor
        const minimal_symbol* code = lookup_minimal_symbol_by_pc(address);
        kind = code && code->kind == minsym_text_ifunc && code->address == address ? minsym_text_ifunc : minsym_text;
        section = nullptr;
    }
    if (overlay_debugging != overlay_off)
        address = overlay_address_if_unmapped(address, section);

    const objfile_type_set& types = objfile_builtin_types(file);
    write_exp_elt_opcode(OP_LONG);
    write_exp_elt_type(types.objfile_core_addr);
    write_exp_elt_longcst(address);
    write_exp_elt_opcode(OP_LONG);
    if (section && (section->the_ruk_section->flags & ruk_section::THREAD_LOCAL)) {
        write_exp_elt_opcode(UNOP_MEMVAL_TLS);
        write_exp_elt_objfile(file);
        write_exp_elt_type(types.nodebug_tls_symbol);
        write_exp_elt_opcode(UNOP_MEMVAL_TLS);
    } else {
        write_exp_elt_opcode(UNOP_MEMVAL);
        write_exp_elt_type(nodebug_type(types, kind));
        write_exp_elt_opcode(UNOP_MEMVAL);
    }
}

void write_dollar_variable(std::string_view token)
{
    std::string_view name = token.substr(1);
    if (std::optional<longest> index = history_index(token)) {
        write_exp_elt_opcode(OP_LAST);
        write_exp_elt_longcst(*index);
        write_exp_elt_opcode(OP_LAST);
    } else if (user_reg_map_name_to_regnum(parser_state.arch(), name) >= 0) {
        write_exp_elt_opcode(OP_REGISTER);
        write_exp_string(name);
        write_exp_elt_opcode(OP_REGISTER);
    } else if (lookup_only_internalvar(name) || !write_dollar_symbol(token)) {
        write_exp_elt_opcode(OP_INTERNALVAR);
        write_exp_elt_intern(lookup_internalvar(name));
        write_exp_elt_opcode(OP_INTERNALVAR);
    }
}

void mark_struct_expression()
{
    parser_state.last_struct_position = parser_state.expression_out->size();
}

void start_arglist()
{
    parser_state.argument_count_chain.push_back(std::exchange(parser_state.argument_count, 0));
}

int end_arglist()
{
    int count = std::exchange(parser_state.argument_count, parser_state.argument_count_chain.back());
    parser_state.argument_count_chain.pop_back();
    return count;
}

namespace {

// The length of the character constant with which TEXT begins ('a', '\n', '\x41', '\''), if it is one.
std::optional<std::size_t> character_constant_length(std::string_view text)
{
    constexpr std::size_t longest = 11; // the quote, "\U" and eight digits
    std::size_t length = 1;
    if (char_at(text, length) == '\\') {
        length += 2;
        while (length < longest && is_alnum(char_at(text, length)))
            ++length;
    } else if (char_at(text, length) != '\'' && char_at(text, length) != '\0') {
        ++length;
    }
    return length > 1 && char_at(text, length) == '\'' ? std::optional(length + 1) : std::nullopt;
}

// The length of the name that a compiler gives what has none, by its place in the source, with which TEXT begins:
// "(lambda at f.cpp:3:9)", "(unnamed struct at f.cpp:4:5)".
std::optional<std::size_t> source_place_name_length(std::string_view text)
{
    constexpr std::string_view kinds[] = {"(lambda at ", "(unnamed ", "(anonymous "};
    if (std::ranges::none_of(kinds, [text](std::string_view kind) { return text.starts_with(kind); }))
        return std::nullopt;
    const std::size_t end = text.find_first_of(")<>");
    if (end == text.npos || text[end] != ')' || text.substr(0, end).find(" at ") == text.npos)
        return std::nullopt;
    return end + 1;
}

} // namespace

// Only what could be a list of types and constants qualifies, so that "a<b + c>d" stays a comparison: a "-" must begin
// a number, and a quote a character constant, where an argument or a cast's operand begins. A type that a function
// defines is named after the function, which may be an instance of a conversion template, whose arguments follow
// those of its target type, "A<B::operator C<int><int>() const::Local>", or a compiler's name for a lambda's class,
// "f()::$_0".
std::optional<std::size_t> template_argument_list_end(std::string_view text)
{
    if (!text.starts_with('<'))
        return std::nullopt;
    int depth = 1, colons = 0;
    int conversion_depth = 0; // where the target type of a conversion operator began, if one is being read
    bool after_closing = false;
    char previous = '<'; // the last character that is not a blank
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        const bool begins_operand = previous == '<' || previous == ',' || previous == ')';
        if (c == '<' || c == '>') {
            const bool conversion_arguments = c == '<' && after_closing && depth == conversion_depth;
            if (colons || (after_closing && !conversion_arguments))
                return std::nullopt;
            if (conversion_arguments)
                conversion_depth = 0;
            depth += c == '<' ? 1 : -1;
            if (depth == 0)
                return i + 1;
        } else if (c == '\'' || ((c == 'L' || c == 'u' || c == 'U') && char_at(text, i + 1) == '\'') ||
                   text.substr(i).starts_with("u8'")) {
            // A prefix such as L, u or u8 belongs to the constant.
            const std::size_t start = c == '\'' ? i : text.find('\'', i);
            const std::optional<std::size_t> constant = character_constant_length(text.substr(start));
            if (!constant || !begins_operand)
                return std::nullopt;
            i = start + *constant - 1;
            c = '\'';
        } else if (const std::optional<std::size_t> place =
                       c == '(' ? source_place_name_length(text.substr(i)) : std::nullopt) {
            i += *place - 1;
            c = ')';
        } else if (c == '.') {
            if (!text.substr(i).starts_with("..."))
                return std::nullopt;
            i += 2;
        } else if (c == '-') {
            if (!begins_operand || !is_digit(char_at(text, i + 1)))
                return std::nullopt;
        } else if (c == '$') {
            if (!text.substr(0, i).ends_with("::") || !(is_alnum(char_at(text, i + 1)) || char_at(text, i + 1) == '_'))
                return std::nullopt;
        } else if (c == ':' ? colons == 2 : !is_alnum(c) && std::string_view(" _[]&()*,").find(c) == text.npos) {
            return std::nullopt;
        } else if (c == 'o' && previous == ':' && text.substr(i).starts_with("operator ")) {
            conversion_depth = depth;
        } else if (c == '(' && depth == conversion_depth) {
            conversion_depth = 0; // the conversion's parameter list
        }
        colons = c == ':' ? colons + 1 : 0;
        after_closing = c == '>';
        if (c != ' ')
            previous = c;
    }
    return std::nullopt;
}

std::optional<parsed_float> parse_float(std::string_view text)
{
    std::string terminated(text);
    char* end;
    double number = std::strtod(terminated.c_str(), &end);
    if (end == terminated.c_str())
        return std::nullopt;
    return parsed_float{number, text.substr(end - terminated.c_str())};
}

std::optional<c_float_literal> parse_c_float(kivarch* arch, std::string_view text)
{
    std::optional<parsed_float> parsed = parse_float(text);
    if (!parsed)
        return std::nullopt;
    const builtin_type_set& builtin = arch_builtin_types(arch);
    if (parsed->suffix.empty())
        return c_float_literal{parsed->number, builtin.builtin_double};
    if (equal_ignoring_case(parsed->suffix, "f"))
        return c_float_literal{parsed->number, builtin.builtin_float};
    if (equal_ignoring_case(parsed->suffix, "l"))
        return c_float_literal{parsed->number, builtin.builtin_long_double};
    return std::nullopt;
}

void parser_trace(std::string_view text)
{
    unfiltered_fputs(text, *std_err_stream);
}

} // namespace kiv

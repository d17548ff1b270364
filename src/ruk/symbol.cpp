// What can be done with the symbols of any format.
#include "ruk/symbol.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/ascii.h"
#include "utility/demangle/demangle.h"

#include <algorithm>
#include <initializer_list>

namespace kiv {

namespace {

struct section_class {
    std::string_view prefix;
    char letter;
};

constexpr section_class section_classes[] = {
    {".bss", 'b'},     {"code", 't'},   {".data", 'd'},   {"*DEBUG*", 'N'},  {".debug", 'N'},
    {".drectve", 'i'}, {".edata", 'e'}, {".fini", 't'},   {".idata", 'i'},   {".init", 't'},
    {".pdata", 'p'},   {".rdata", 'r'}, {".rodata", 'r'}, {".sbss", 's'},    {".scommon", 'c'},
    {".sdata", 'g'},   {".text", 't'},  {"vars", 'd'},    {"zerovars", 'b'},
};

char class_of_section(const ruk_section* section)
{
    if (section == ruk_absolute_section())
        return 'a';
    for (const section_class& row : section_classes)
        if (std::string_view(section->name).starts_with(row.prefix))
            return row.letter;

    const bool small = section->has(ruk_section::SMALL_DATA);
    const bool read_only = section->has(ruk_section::READONLY);
    if (section->has(ruk_section::CODE))
        return 't';
    if (section->has(ruk_section::DATA))
        return read_only ? 'r' : small ? 'g' : 'd';
    if (!section->has(ruk_section::HAS_CONTENTS))
        return small ? 's' : 'b';
    if (section->has(ruk_section::DEBUGGING))
        return 'N';
    return read_only ? 'n' : '?';
}

ruk_vma address_of(const ruk_symbol* symbol)
{
    return symbol->value + (symbol->section ? symbol->section->vma : 0);
}

struct flag_letter {
    uint32_t flags;
    char letter;
};

char flag_column(const ruk_symbol* symbol, std::initializer_list<flag_letter> choices)
{
    for (const flag_letter& choice : choices)
        if ((symbol->flags & choice.flags) == choice.flags)
            return choice.letter;
    return ' ';
}

} // namespace

std::optional<ruk_symbol_table> ruk_canonicalize_symtab(ruk_file* file)
{
    return file->target->symbols.canonicalize_symtab(file);
}

std::optional<ruk_symbol_table> ruk_canonicalize_dynamic_symtab(ruk_file* file)
{
    return file->target->symbols.canonicalize_dynamic_symtab(file);
}

std::optional<ruk_symbol_table> ruk_get_synthetic_symtab(ruk_file* file, ruk_symbol_span symbols,
                                                         ruk_symbol_span dynamic_symbols)
{
    return file->target->symbols.get_synthetic_symtab(file, symbols, dynamic_symbols);
}

std::optional<ruk_symbol_table> ruk_generic_read_minisymbols(ruk_file* file, bool dynamic)
{
    std::optional<ruk_symbol_table> symbols =
        dynamic ? ruk_canonicalize_dynamic_symtab(file) : ruk_canonicalize_symtab(file);
    if (!symbols)
        ruk_set_error(ruk_error_type::no_symbols);
    return symbols;
}

ruk_symbol* ruk_make_empty_symbol(ruk_file* file)
{
    return file->target->symbols.make_empty_symbol(file);
}

ruk_symbol* ruk_generic_make_empty_symbol(ruk_file* file)
{
    return file->memory.make<ruk_symbol>(ruk_symbol{.owner = file});
}

bool ruk_set_symtab(ruk_file* file, ruk_symbol_table symbols)
{
    if (file->format != ruk_format::object || file->readable())
        return ruk_fail(ruk_error_type::invalid_operation);
    file->symcount = static_cast<uint32_t>(symbols.size());
    file->outsymbols = std::move(symbols);
    return true;
}

bool ruk_is_target_special_symbol(ruk_file* file, const ruk_symbol* symbol)
{
    return file->target->symbols.is_target_special_symbol(file, symbol);
}

bool ruk_is_local_label(ruk_file* file, const ruk_symbol* symbol)
{
    if (symbol->flags & (SYM_GLOBAL | SYM_WEAK | SYM_FILE | SYM_SECTION_SYM))
        return false;
    return file->target->symbols.is_local_label_name(file, symbol->name);
}

bool ruk_generic_is_local_label_name(ruk_file* file, std::string_view name)
{
    return name.starts_with(file->symbol_leading_char() == '_' ? 'L' : '.');
}

char ruk_decode_symclass(const ruk_symbol* symbol)
{
    const ruk_section* section = symbol->section;
    const bool weak = symbol->flags & SYM_WEAK;
    const bool object = symbol->flags & SYM_OBJECT;
    if (section && section->has(ruk_section::IS_COMMON))
        return 'C';
    if (section == ruk_undefined_section())
        return !weak ? 'U' : object ? 'v' : 'w';
    if (section == ruk_indirect_section())
        return 'I';
    if (symbol->flags & SYM_INDIRECT_FUNCTION)
        return 'i';
    if (weak)
        return object ? 'V' : 'W';
    if (symbol->flags & SYM_UNIQUE)
        return 'u';
    if (!section || !(symbol->flags & (SYM_GLOBAL | SYM_LOCAL)))
        return '?';
    const char letter = class_of_section(section);
    return symbol->flags & SYM_GLOBAL ? to_upper(letter) : letter;
}

bool ruk_is_undefined_symclass(char letter)
{
    return letter == 'U' || letter == 'w' || letter == 'v';
}

ruk_symbol_info_record ruk_symbol_info(const ruk_symbol* symbol)
{
    const char letter = ruk_decode_symclass(symbol);
    return {.value = ruk_is_undefined_symclass(letter) ? 0 : address_of(symbol), .type = letter, .name = symbol->name};
}

std::string ruk_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style)
{
    return file->target->symbols.print_symbol(file, symbol, style);
}

std::string ruk_print_symbol_vandf(const ruk_symbol* symbol)
{
    return string_printf(
        "%08lx %c%c%c%c%c%c%c", address_of(symbol),
        flag_column(symbol, {{SYM_LOCAL | SYM_GLOBAL, '!'}, {SYM_LOCAL, 'l'}, {SYM_GLOBAL, 'g'}, {SYM_UNIQUE, 'u'}}),
        flag_column(symbol, {{SYM_WEAK, 'w'}}), flag_column(symbol, {{SYM_CONSTRUCTOR, 'C'}}),
        flag_column(symbol, {{SYM_WARNING, 'W'}}),
        flag_column(symbol, {{SYM_INDIRECT, 'I'}, {SYM_INDIRECT_FUNCTION, 'i'}}),
        flag_column(symbol, {{SYM_DEBUGGING, 'd'}, {SYM_DYNAMIC, 'D'}}),
        flag_column(symbol, {{SYM_FUNCTION, 'F'}, {SYM_FILE, 'f'}, {SYM_OBJECT, 'O'}}));
}

ruk_line_result ruk_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols, ruk_vma offset)
{
    return file->target->lines.find_nearest_line(file, section, symbols, offset);
}

std::optional<std::string> ruk_demangle(const ruk_file* file, std::string_view name, unsigned options)
{
    const char leading = file ? file->symbol_leading_char() : 0;
    const bool skipped = leading != 0 && name.starts_with(leading);
    if (skipped)
        name.remove_prefix(1);
    const std::string_view prefix = name.substr(0, std::min(name.find_first_not_of(".$"), name.size()));
    const std::string_view rest = name.substr(prefix.size());
    const std::string_view mangled = rest.substr(0, rest.find('@'));
    const std::string_view suffix = rest.substr(mangled.size());
    const std::optional<std::string> demangled = demangle_name(mangled, options);
    if (!demangled)
        return skipped ? std::optional<std::string>(name) : std::nullopt;
    return std::string(prefix) + *demangled + std::string(suffix);
}

} // namespace kiv

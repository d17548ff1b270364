// "set print demangle", "set print asm-demangle" and "set demangle-style".
#include "lang/demangle_settings.h"

#include "cli/setting.h"
#include "lang/language.h"
#include "ui/output.h"

#include <vector>

namespace kiv {

bool demangle = true;
bool asm_demangle = false;

namespace {

const char* current_demangling_style_string = "auto";
std::vector<const char*> demangling_style_names;

// No style mangles a name into one with a blank, a parenthesis or "::": such a name has been demangled already, as a
// frame's is, and an older style would read it again, "std::__cxx11::to_string" as a function "std::" of four
// parameters.
bool is_demangled_text(std::string_view name)
{
    return name.find_first_of(" (") != std::string_view::npos || name.find("::") != std::string_view::npos;
}

} // namespace

void set_demangling_style(std::string_view name)
{
    for (const demangling_style_row& row : demangling_style_table()) {
        if (name == row.name) {
            current_demangling_style_string = row.name;
            set_demangling_style(row.style);
        }
    }
}

void filtered_print_symbol_name(ui_file& stream, std::string_view name, language_number language,
                                demangle_options options)
{
    const auto demangled = demangle && !is_demangled_text(name)
                               ? language_demangle(language_record_by_number(language), name, options)
                               : std::nullopt;
    filtered_fputs(demangled ? *demangled : name, stream);
}

void _initialize_demangler()
{
    add_setshow_boolean_cmd(demangle,
                            {.name = "demangle",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set demangling of encoded C++/ObjC names when displaying symbols.",
                             .show_doc = "Show demangling of encoded C++/ObjC names when displaying symbols.",
                             .show_format = "Demangling of encoded C++/ObjC names when displaying symbols is %s.\n"});
    add_setshow_boolean_cmd(asm_demangle,
                            {.name = "asm-demangle",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set demangling of C++/ObjC names in disassembly listings.",
                             .show_doc = "Show demangling of C++/ObjC names in disassembly listings.",
                             .show_format = "Demangling of C++/ObjC names in disassembly listings is %s.\n"});

    for (const demangling_style_row& row : demangling_style_table())
        demangling_style_names.push_back(row.name);
    add_setshow_enum_cmd(current_demangling_style_string, demangling_style_names,
                         {.name = "demangle-style",
                          .category = command_class::support,
                          .set_doc = "Set the current C++ demangling style.",
                          .show_doc = "Show the current C++ demangling style.",
                          .help_doc = "Use `set demangle-style' without arguments for a list of demangling styles.",
                          .show_format = "The current C++ demangling style is \"%s\".\n",
                          .after_set = [](bool) { set_demangling_style(current_demangling_style_string); }});
}

} // namespace kiv

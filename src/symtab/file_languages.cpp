// Telling a source file's language from the extension of its name.
#include "symtab/symbol_file.h"

#include "cli/setting.h"
#include "common/errors.h"
#include "lang/language.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

struct extension_language {
    std::string extension;
    language_number language;
};

std::vector<extension_language> builtin_extensions()
{
    static constexpr std::pair<language_number, std::string_view> rows[] = {
        {language_number::c, ".c"},
        {language_number::d, ".d"},
        {language_number::cplus, ".C .cc .cp .cpp .cxx .c++"},
        {language_number::java, ".java .class"},
        {language_number::objc, ".m"},
        {language_number::fortran, ".f .F .for .FOR .ftn .FTN .fpp .FPP .f90 .F90 .f95 .F95 .f03 .F03 .f08 .F08"},
        {language_number::assembly, ".s .sx .S"},
        {language_number::pascal, ".pas .p .pp"},
        {language_number::ada, ".adb .ads .a .ada .dg"},
    };
    std::vector<extension_language> table;
    for (auto [language, extensions] : rows)
        for (std::string_view extension : split_text(extensions, ' '))
            table.push_back({std::string(extension), language});
    return table;
}

std::vector<extension_language>& extension_table()
{
    static std::vector<extension_language> table = builtin_extensions();
    return table;
}

extension_language* find_extension(std::string_view extension)
{
    auto entry = std::ranges::find(extension_table(), extension, &extension_language::extension);
    return entry != extension_table().end() ? &*entry : nullptr;
}

std::string extension_language_setting;
std::string accepted_extension_language; // what the last mapping that took effect was given as

void add_typed_extension_language(std::string_view rest)
{
    if (!rest.starts_with('.'))
        throw_formatted_error("'%s': Filename extension must begin with '.'", rest);
    std::string_view extension = take_while(rest, [](char c) { return !is_space(c); });
    std::string_view language = trim_whitespace(rest);
    if (language.empty())
        throw_formatted_error("'%s': two arguments required -- filename extension and language", extension);
    add_filename_language(extension, language_number_by_name(language));
}

// A mapping that is refused must not stay on show as if it had been made.
void apply_extension_language(bool)
{
    try {
        add_typed_extension_language(extension_language_setting);
    } catch (...) {
        extension_language_setting = accepted_extension_language;
        throw;
    }
    accepted_extension_language = extension_language_setting;
}

void info_extensions_command(std::string_view, bool)
{
    filtered_printf("Filename extensions and the languages they represent:\n\n");
    for (const extension_language& entry : extension_table())
        filtered_printf("\t%s\t- %s\n", entry.extension, language_name_of(entry.language));
}

} // namespace

void add_filename_language(std::string_view extension, language_number language)
{
    if (extension_language* known = find_extension(extension))
        known->language = language;
    else
        extension_table().push_back({std::string(extension), language});
}

language_number deduce_language_from_filename(std::string_view filename)
{
    std::size_t dot = filename.rfind('.');
    const extension_language* known = dot != filename.npos ? find_extension(filename.substr(dot)) : nullptr;
    return known ? known->language : language_number::unknown;
}

void set_initial_language()
{
    language_number language = language_of_main;
    if (language == language_number::unknown)
        language = deduce_language_from_filename(text_or_empty(main_source_file_name()));
    language_select(language != language_number::unknown ? language : language_number::c);
    expected_language = current_language;
}

void register_file_language_commands()
{
    add_setshow_string_noescape_cmd(
        extension_language_setting,
        {.name = "extension-language",
         .category = command_class::files,
         .set_doc = "Set mapping between filename extension and source language.",
         .show_doc = "Show mapping between filename extension and source language.",
         .help_doc = "Usage: set extension-language .foo bar",
         .show_format = "Mapping between filename extension and source language is \"%s\".\n",
         .after_set = apply_extension_language});
    add_info_command("extensions", info_extensions_command,
                     "All filename extensions associated with a source language.");
}

} // namespace kiv

// The commands that list the program's symbols and source files, "rbreak", and the settings of the symbol tables.
#include "arch/defaults.h"
#include "breakpoint/breakpoint.h"
#include "ui/escapes.h"
#include "breakpoint/commands.h"
#include "cli/setting.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "symtab/found_functions.h"
#include "symtab/lazy_symbols.h"
#include "symtab/location.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/source_path.h"
#include "symtab/symbol_search.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <optional>
#include <unordered_set>

namespace kiv {

namespace {

constexpr const char* multiple_symbols_names[] = {"ask", "all", "cancel"};
multiple_symbols_mode multiple_symbols = multiple_symbols_all;

void print_symbol_info(search_domain kind, const symbol_search_result::entry& entry)
{
    symbol* sym = entry.sym;
    if (kind == TYPES_DOMAIN && sym->domain != STRUCT_DOMAIN)
        return current_language->la_print_typedef(sym->type, sym, *std_out_stream);
    if (kind != TYPES_DOMAIN && entry.block == STATIC_BLOCK)
        filtered_printf("static ");
    type_print(sym->type, sym->aclass == LOC_TYPEDEF ? "" : with_visible_controls(sym->print_name()), *std_out_stream, 0);
    filtered_printf(";\n");
}

void symtab_symbol_info(std::string_view regexp, search_domain kind)
{
    static constexpr const char* kind_names[] = {"variable", "function", "type"};
    std::optional<scoped_wanting_types_only> types_only;
    if (kind == TYPES_DOMAIN)
        types_only.emplace();
    symbol_search_result found = search_symbols(regexp, kind);
    if (regexp.empty())
        filtered_printf("All defined %ss:\n", kind_names[kind]);
    else
        filtered_printf("All %ss matching regular expression \"%s\":\n", kind_names[kind], regexp);

    const char* last_file = nullptr;
    for (const symbol_search_result::entry& entry : found.symbols) {
        check_quit();
        const char* file = entry.sym->symtab->filename;
        if (!last_file || !file_name_equal(file, last_file))
            filtered_printf("\nFile %s:\n", with_visible_controls(last_file = file));
        print_symbol_info(kind, entry);
    }

    if (!found.non_debugging.empty())
        filtered_printf("\nNon-debugging symbols:\n");
    for (const minimal_symbol* sym : found.non_debugging) {
        check_quit();
        filtered_printf("%s  %s\n", hex_string_fixed_32(sym->address), with_visible_controls(sym->print_name()));
    }
}

template <search_domain Kind>
void info_symbols_command(std::string_view args, bool)
{
    symtab_symbol_info(args, Kind);
}

// A file name as the file part of a location, quoted where the location's lexer would otherwise end it early.
std::string location_file_part(std::string_view name)
{
    if (name.find_first_of(" \t\n\r\f\v:,'\"") == name.npos)
        return std::string(name);
    const char quote = name.find('\'') == name.npos ? '\'' : '"';
    return quote + std::string(name) + quote;
}

// Where the first colon of the argument stands, unless it lies in a bracket expression of the regular expression, as
// in "[[:upper:]]", where it names no file. A bracket that never closes is no bracket expression, but a file's name
// may hold one.
std::size_t file_colon(std::string_view args)
{
    bool in_bracket = false, colon_in_bracket = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const char c = args[at];
        if (!in_bracket && c == '\\') {
            ++at; // an escaped character, "\[" among them, is no bracket
        } else if (!in_bracket && c == '[') {
            in_bracket = true;
            at += char_at(args, at + 1) == '^';
            at += char_at(args, at + 1) == ']'; // a first ']' stands for itself
        } else if (const char kind = char_at(args, at + 1);
                   in_bracket && c == '[' && (kind == ':' || kind == '=' || kind == '.')) {
            const char end[] = {kind, ']', '\0'}; // a class, an equivalence class or a collating symbol
            const std::size_t closing = args.find(end, at + 2);
            if (closing == args.npos)
                break;
            colon_in_bracket |= kind == ':';
            at = closing + 1;
        } else if (in_bracket && c == ']') {
            if (colon_in_bracket)
                return args.npos;
            in_bracket = false;
        } else if (c == ':') {
            if (!in_bracket)
                return at;
            colon_in_bracket = true;
        }
    }
    return args.find(':');
}

void rbreak_command(std::string_view args, bool from_tty)
{
    std::vector<std::string_view> files;
    if (std::size_t colon = file_colon(args); colon != args.npos && char_at(args, colon + 1) != ':') {
        files.push_back(remove_trailing_whitespace(args.substr(0, colon)));
        args = skip_spaces(args.substr(colon + 1));
    }
    symbol_search_result found = search_symbols(args, FUNCTIONS_DOMAIN, files);
    // The search read names all over the files, and the breakpoints need few of them again: a program started next
    // would otherwise be loaded beside them.
    release_mapped_object_file_pages();

    start_rbreak_breakpoints();
    scope_exit end_bracket(end_rbreak_breakpoints);
    // Each function was found already: it is not looked for again by its name all over the program.
    std::vector<const symbol*> functions;
    for (const symbol_search_result::entry& entry : found.symbols)
        functions.push_back(entry.sym);
    found_function_index index(functions);
    for (const symbol_search_result::entry& entry : found.symbols) {
        const std::string location =
            string_printf("%s:'%s'", location_file_part(entry.sym->symtab->filename), entry.sym->name);
        if (std::optional<linespec_result> decoded = index.decode(entry.sym, location, DECODE_LINE_FIRST_LINE))
            break_at_decoded_location(location, *decoded, from_tty);
        else
            break_command(location, from_tty);
        print_symbol_info(FUNCTIONS_DOMAIN, entry);
    }
    for (const minimal_symbol* sym : found.non_debugging) {
        break_command(string_printf("'%s'", sym->name), from_tty);
        filtered_printf("<function, no debug info> %s;\n", with_visible_controls(sym->print_name()));
    }
}

// Prints each name once, with commas between.
class source_name_printer {
public:
    void operator()(const char* filename, const char* fullname)
    {
        const char* name = fullname ? fullname : filename;
        if (!seen_.insert(name).second)
            return;
        if (seen_.size() > 1)
            filtered_printf(", ");
        set_wrap_point("");
        filtered_puts(with_visible_controls(name));
    }

private:
    std::unordered_set<std::string> seen_;
};

void info_sources_command(std::string_view, bool)
{
    require_symbols();
    filtered_printf("Source files for which symbols have been read in:\n\n");
    source_name_printer print_expanded;
    // An object file of no file, as the one that holds the classes that printing a Java object finds, has no sources:
    // listing its symtab would make the answer depend on what was printed before.
    for (objfile* file : current_objfiles())
        if (file->oruk)
            for (symtab* table : file->all_symtabs())
                print_expanded(table->filename, symtab_to_fullname(table));

    filtered_printf("\n\nSource files for which symbols will be read in on demand:\n\n");
    map_partial_symbol_filenames(source_name_printer(), true);
    filtered_printf("\n");
}

void register_commands()
{
    constexpr std::string_view variables_doc = "All global and static variable names, or those matching REGEXP.";
    add_info_command("variables", info_symbols_command<VARIABLES_DOMAIN>, variables_doc);
    add_info_command("functions", info_symbols_command<FUNCTIONS_DOMAIN>,
                     "All function names, or those matching REGEXP.");
    add_info_command("types", info_symbols_command<TYPES_DOMAIN>, "All type names, or those matching REGEXP.");
    add_info_command("sources", info_sources_command, "Source files in the program.");
    add_top_command("rbreak", command_class::breakpoints, rbreak_command,
                    "Set a breakpoint for all functions matching REGEXP.");

    if (dbx_compat)
        add_top_command("whereis", command_class::status, info_symbols_command<VARIABLES_DOMAIN>, variables_doc);
    if (xdb_compat) {
        add_top_command("lf", command_class::status, info_sources_command, "Source files in the program");
        add_top_command("lg", command_class::status, info_symbols_command<VARIABLES_DOMAIN>, variables_doc);
    }
}

void register_settings()
{
    add_setshow_enum_cmd(
        multiple_symbols, multiple_symbols_names,
        {.name = "multiple-symbols",
         .set_doc = "Set the debugger behavior when more than one symbol are possible matches\nin an expression.",
         .show_doc = "Show how the debugger handles ambiguities in expressions.",
         .help_doc = "Valid values are \"ask\", \"all\", \"cancel\", and the default is \"all\"."});
    add_setshow_boolean_cmd(basenames_may_differ,
                            {.name = "basenames-may-differ",
                             .category = command_class::obscure,
                             .set_doc = "Set whether a source file may have multiple base names.",
                             .show_doc = "Show whether a source file may have multiple base names.",
                             .help_doc = "(A \"base name\" is the name of a file with the directory part removed.\n"
                                         "Example: The base name of \"/home/user/hello.c\" is \"hello.c\".)\n"
                                         "If set, KIV will canonicalize file names (e.g., expand symlinks)\n"
                                         "before comparing them.  Canonicalization is an expensive operation,\n"
                                         "but it allows the same file be known by more than one base name.\n"
                                         "If not set (the default), all source files are assumed to have just\n"
                                         "one base name, and kiv will do file name comparisons more efficiently."});
    add_setshow_boolean_cmd(symtab_create_tracing,
                            {.name = "symtab-create",
                             .lists = debug_settings,
                             .set_doc = "Set debugging of symbol table creation.",
                             .show_doc = "Show debugging of symbol table creation.",
                             .help_doc = "When enabled, debugging messages are printed when building symbol tables."});
}

} // namespace

multiple_symbols_mode multiple_symbols_select_mode()
{
    return multiple_symbols;
}

void _initialize_symtab()
{
    objfiles_in_list_order = current_objfiles;
    register_commands();
    register_settings();
    observer_attach_executable_changed([] {
        set_main_name({});
        note_symbol_state_change();
    });
    observer_attach_new_objfile([](objfile*) { note_symbol_state_change(); });
    observer_attach_main_objfile_read([](objfile*) { note_symbol_state_change(); });
    observer_attach_objfile_released([](objfile*) { note_symbol_state_change(); });
    observer_attach_solib_loaded([](so_list*) { note_symbol_state_change(); });
    observer_attach_solib_unloaded([](so_list*) { note_symbol_state_change(); });
}

} // namespace kiv

// The commands "symbol-file" and "add-symbol-file".
#include "symtab/symbol_file.h"

#include "arch/kivarch.h"
#include "cli/completer.h"
#include "cli/setting.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/paths.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/argument_vector.h"

namespace kiv {

namespace {

// Both commands split their argument text into words, turn these into a file name and flags, and
// hand the loading to the symbol_file_add functions. For add-symbol-file, parsing fills an
// added_file_request whose addresses stay text until the command evaluates and prints them and,
// when from_tty is set, asks for confirmation. The symbol-file command loads each named file as a
// main symbol file while it walks the words, and with no argument clears the symbols instead. The
// initializer at the end registers both commands and the debug-file-directory setting.
struct added_file_request {
    struct placement {
        std::string section;
        std::string address; // an expression
    };

    std::string filename;
    std::vector<placement> placements;
    unsigned objfile_flags = objfile_user_loaded;
};

added_file_request parse_add_symbol_file_arguments(std::string_view args)
{
    if (args.empty())
        throw_formatted_error("add-symbol-file takes a file name and an address");
    std::vector<std::string> words = argv_build(args);
    added_file_request request;
    request.filename = expand_tilde(words[0]);
    if (words.size() < 2)
        throw_formatted_error("The address where %s has been loaded is missing", request.filename);
    request.placements.push_back({".text", words[1]});

    enum class expecting { option, section, address } next = expecting::option;
    std::string section;
    for (const std::string& word : std::span(words).subspan(2)) {
        // Options are tested before the state is, so a -readnow between a section name and its
        // address leaves the pair intact.
        if (word == "-readnow") {
            request.objfile_flags |= objfile_read_now;
        } else if (word == "-s") {
            next = expecting::section;
        } else if (word.starts_with('-')) {
            continue;
        } else if (next == expecting::section) {
            section = word;
            next = expecting::address;
        } else if (next == expecting::address) {
            request.placements.push_back({section, word});
            // Back to the starting state, where a further plain word is a usage error unless
            // another -s comes before it.
            next = expecting::option;
        } else {
            throw_formatted_error("USAGE: add-symbol-file <filename> <textaddress> [-readnow] [-s <secname> <addr>]*");
        }
    }
    return request;
}

void add_symbol_file_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    added_file_request request = parse_add_symbol_file_arguments(args);

    unfiltered_printf("add symbol table from file \"%s\" at\n", request.filename);
    section_addr_info addresses;
    for (const auto& [section, expression] : request.placements) {
        // Evaluated only once the whole line has parsed, so a usage error comes before any
        // expression is run.
        core_addr address = parse_and_eval_address(expression);
        addresses.push_back({.addr = address, .name = section});
        unfiltered_printf("\t%s_addr = %s\n", section, format_target_address(get_current_arch(), address));
    }
    // Asked after the addresses have been printed, so that the user can check them; a refusal
    // throws before anything is loaded.
    if (from_tty && !query_user(""))
        throw_formatted_error("Not confirmed.");

    symbol_file_add_from_name(request.filename, from_tty ? unsigned{symfile_verbose} : 0, std::move(addresses),
                              request.objfile_flags);
    // Frames cached until now were worked out without the new symbols.
    reinit_frame_cache();
}

} // namespace

void symbol_file_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    if (args.empty())
        return symbol_file_clear(from_tty);

    unsigned flags = objfile_user_loaded;
    bool named_a_file = false;
    for (const std::string& word : argv_build(args)) {
        if (word == "-readnow") {
            flags |= objfile_read_now;
        } else if (word.starts_with('-')) {
            throw_formatted_error("unknown option `%s'", word);
        } else {
            // Loads at once with the flags gathered so far: in "-readnow a b" both files get
            // objfile_read_now, while an unknown option after a name throws when that file has
            // already been loaded.
            symbol_file_add_main_with_flags(word, from_tty, flags);
            named_a_file = true;
        }
    }
    // Reached with options alone, such as "-readnow", since an empty argument has returned above.
    if (!named_a_file)
        throw_formatted_error("no symbol file name was specified");
}

void _initialize_symfile()
{
    set_cmd_completer(add_top_command("symbol-file", command_class::files, symbol_file_command,
                                      "Load symbol table from executable file FILE.\n"
                                      "The `file' command can also load symbol tables, as well as setting the file\n"
                                      "to execute."),
                      filename_completer);
    set_cmd_completer(
        add_top_command("add-symbol-file", command_class::files, add_symbol_file_command,
                        "Load symbols from FILE, assuming FILE has been dynamically loaded.\n"
                        "Usage: add-symbol-file FILE ADDR [-s <SECT> <SECT_ADDR> -s <SECT> <SECT_ADDR> ...]\n"
                        "ADDR is the starting address of the file's text.\n"
                        "The optional arguments are section-name section-address pairs and\n"
                        "should be specified if the data and bss segments are not contiguous\n"
                        "with the text.  SECT is a section name to be loaded at SECT_ADDR."),
        filename_completer);
    register_file_language_commands();

    add_setshow_optional_filename_cmd(
        debug_file_directory,
        {.name = "debug-file-directory",
         .category = command_class::support,
         .set_doc = "Set the directories where separate debug symbols are searched for.",
         .show_doc = "Show the directories where separate debug symbols are searched for.",
         .help_doc = "Separate debug symbols are first searched for in the same\n"
                     "directory as the binary, then in the `.debug' subdirectory,\n"
                     "and lastly at the path of the directory of the binary with\n"
                     "each global debug-file-directory component prepended.",
         .show_format = "The directory where separate debug symbols are searched for is \"%s\".\n"});
}

} // namespace kiv

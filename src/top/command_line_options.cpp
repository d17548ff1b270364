/*
 * Turns the argument vector into a command_line_options, driven by the table option_rows. Each row
 * ties the spellings of an option to a small function that fills in the result or changes global
 * state directly, so part of the effect of parsing does not show in the return value.
 * parse_command_line builds the parser's table from the rows, uses the code it gets back as an
 * index into those same rows, and leaves the remaining operands to take_operands. Unusable
 * arguments end the process from within, while a bad number or a surplus operand only brings a
 * message.
 */
#include "top/command_line_options.h"

#include "cli/statistics.h"
#include "common/number_format.h"
#include "common/options.h"
#include "ui/output.h"
#include "utility/option_parser.h"
#include "utility/process.h"
#include "utility/text.h"

namespace kiv {
namespace {

using options = command_line_options;
using argument = const std::string&;

// program_name is passed ahead of args, so the first %s of a format handed in here must stand for
// the program, even where it comes mid-sentence as in the --help hint.
template <class... Args>
[[noreturn]] void refuse(format_text<std::string, Args...> format, const Args&... args)
{
    unfiltered_fprintf(*std_err_stream, format, program_name, args...);
    exit_with_hook(1);
}

// Leaves variable as it was when text gives no number, so a mistyped rate or timeout costs a
// warning and start-up goes on with the earlier value.
void set_number(int& variable, std::string_view text, const char* subject)
{
    std::string_view rest = text;
    const std::optional<ulongest> number = parse_unsigned_with_base(rest, 0);
    // The parser moves rest past what it took, so the difference in size is the length of that
    // part: 4 for `9600'. A digit must be among those characters; an empty text has none and ends
    // in the warning.
    if (number && text.substr(0, text.size() - rest.size()).find_first_of("0123456789") != std::string_view::npos)
        variable = static_cast<int>(*number);
    else
        unfiltered_fprintf(*std_err_stream, "warning: could not set %s to `%s'.\n", subject, text);
}

void silence_output()
{
    // Sets batch_mode too, so --batch-silent needs no --batch beside it. The flags come first so
    // that the streams are installed with silent_batch_mode already in force.
    batch_mode = silent_batch_mode = true;
    output_streams::standard().install();
}

// A row is identified by its position alone. The codes are worked out from the table on each run,
// so rows can be added or reordered without renumbering anything.
struct option_row {
    std::string_view names; // separated by blanks
    option_argument takes;
    // A plain function pointer, so the lambdas in the table cannot capture. text is empty for an
    // option that came without an argument.
    void (*apply)(options& chosen, argument text);
};

constexpr option_argument flag = option_argument::none;
constexpr option_argument valued = option_argument::required;

// clang-format off
constexpr option_row option_rows[] = {
    {"tui", flag, [](options&, argument) { refuse("%s: TUI mode is not supported\n"); }},
    {"xdb", flag, [](options&, argument) { xdb_compat = true; }},
    {"dbx", flag, [](options&, argument) { dbx_compat = true; }},
    {"readnow r", flag, [](options&, argument) { readnow_symbols = true; }},
    {"quiet q silent", flag, [](options& o, argument) { o.quiet_startup = true; }},
    {"nx n", flag, [](options& o, argument) { o.no_init_files = true; }},
    {"batch-silent", flag, [](options&, argument) { silence_output(); }},
    {"batch", flag, [](options&, argument) { batch_mode = true; }},
    {"epoch", flag, [](options&, argument) { epoch_output = true; }},
    {"fullname f", flag, [](options&, argument) { annotation_level = 1; }},
    {"annotate", valued, [](options&, argument level) { annotation_level = leading_integer(level); }},
    {"help", flag, [](options& o, argument) { o.print_help = true; }},
    {"se", valued, [](options& o, argument file) { o.symbol_file = o.executable = file; }},
    {"symbols s", valued, [](options& o, argument file) { o.symbol_file = file; }},
    {"exec e", valued, [](options& o, argument file) { o.executable = file; }},
    {"core c", valued, [](options& o, argument file) { o.core_file = file; }},
    {"pid p", valued, [](options& o, argument id) { o.process = id; }},
    {"command x", valued, [](options& o, argument file) { o.commands.push_back({true, false, file}); }},
    {"eval-command ex", valued, [](options& o, argument line) { o.commands.push_back({false, false, line}); }},
    {"version", flag, [](options& o, argument) { o.print_version = true; }},
    {"init-command ix", valued, [](options& o, argument file) { o.commands.push_back({true, true, file}); }},
    {"init-eval-command iex", valued, [](options& o, argument line) { o.commands.push_back({false, true, line}); }},
    {"interpreter ui i", valued, [](options&, argument name) { interpreter_name = name; }},
    {"directory d", valued, [](options& o, argument directory) { o.source_directories.push_back(directory); }},
    {"data-directory", valued, [](options&, argument directory) { data_directory = directory; }},
    {"cd", valued, [](options& o, argument directory) { o.new_directory = directory; }},
    {"tty", valued, [](options& o, argument name) { o.terminal = name; }},
    {"baud b", valued, [](options&, argument rate) { set_number(baud_rate, rate, "baud rate"); }},
    {"l", valued, [](options&, argument seconds) { set_number(remote_timeout, seconds, "timeout limit"); }},
    {"nw nowindows", flag, [](options&, argument) { interpreter_name = "console"; }},
    {"w windows", flag, [](options&, argument) {}},
    {"statistics", flag, [](options&, argument) { set_display_time(true); }},
    {"write", flag, [](options&, argument) { open_for_writing = true; }},
    {"args", flag, [](options& o, argument) { o.program_arguments.emplace(); }},
    {"return-child-result", flag, [](options&, argument) { return_child_status = true; }},
};
// clang-format on

// The parser answers with this plus the number of the row, which no letter can be mistaken for.
constexpr int first_row_code = 256;

// Gives all spellings in a row the same code. `readnow r' is row 3, counted from 0, so both names
// get 256 + 3 = 259.
std::vector<long_option> long_option_table()
{
    std::vector<long_option> table;
    int code = first_row_code;
    for (const option_row& row : option_rows) {
        for (std::string_view name : split_text(row.names, ' '))
            table.push_back({.name = name, .has_arg = row.takes, .val = code});
        // Once per row, not per name, or the codes after a row with aliases would no longer match
        // the indexes of option_rows.
        ++code;
    }
    return table;
}

// Reads operands by position. For `prog 1234' the executable and symbol file become prog and
// process_or_core becomes 1234; after --args the same words mean prog with the argument 1234.
void take_operands(options& chosen, std::span<const std::string> operands)
{
    if (chosen.program_arguments && operands.empty())
        refuse("%s: `--args' specified but no program specified\n");
    if (operands.empty())
        return;
    // Assigned unconditionally, so this operand replaces whatever --se, --exec or --symbols chose.
    chosen.symbol_file = chosen.executable = operands.front();
    operands = operands.subspan(1);

    // Returns early, so that nothing meant for the program is taken for a core file or process, or
    // reported as excess.
    if (chosen.program_arguments) {
        chosen.program_arguments->assign(operands.begin(), operands.end());
        return;
    }
    // The second operand stays undecided between process and core file. If --pid or --core has
    // settled that already, it counts as excess instead.
    if (!operands.empty() && !chosen.process && !chosen.core_file) {
        chosen.process_or_core = operands.front();
        operands = operands.subspan(1);
    }
    // Only the first surplus operand is named: `prog core a b' reports (a ...).
    if (!operands.empty())
        unfiltered_fprintf(*std_err_stream, "Excess command line arguments ignored. (%s%s)\n", operands.front(),
                           operands.size() == 1 ? "" : " ...");
}

} // namespace

command_line_options parse_command_line(std::vector<std::string> arguments)
{
    const std::vector<long_option> table = long_option_table();
    option_parser parser(arguments, "", table);
    options chosen;
    // Asks program_arguments before the parser, so the loop stops right after --args and later
    // words stay operands even if they begin with a dash.
    for (int code; !chosen.program_arguments && (code = parser.getopt_long_only()) != -1;) {
        // Codes of table rows start at first_row_code, so a smaller one means that the parser
        // matched no row.
        if (code < first_row_code)
            refuse("Use `%s --help' for a complete list of options.\n");
        // Undoes the numbering of long_option_table: 259 leads back to row 3. Options apply in the
        // order given, so a later --symbols overrides the symbol file of an earlier --se.
        option_rows[code - first_row_code].apply(chosen, parser.optarg.value_or(""));
    }
    // Done after the loop, so batch mode implies quiet wherever its option stood, and an explicit
    // --quiet is kept.
    chosen.quiet_startup |= batch_mode;
    take_operands(chosen, std::span(arguments).subspan(parser.optind));
    return chosen;
}

// This text is kept by hand, apart from option_rows. A new row there shows up in the help only if
// a line is added here.
void print_option_help(ui_file& stream)
{
    stream.write("This is the Zelk debugger.  Usage:\n\n"
                 "    kiv [options] [executable-file [core-file or process-id]]\n"
                 "    kiv [options] --args executable-file [inferior-arguments ...]\n\n"
                 "Options:\n\n"
                 "  --args             Arguments after executable-file are passed to inferior\n"
                 "  -b BAUDRATE        Set serial port baud rate used for remote debugging.\n"
                 "  --batch            Exit after processing options.\n"
                 "  --batch-silent     As for --batch, but suppress all kiv stdout output.\n"
                 "  --return-child-result\n"
                 "                     KIV exit code will be the child's exit code.\n"
                 "  --cd=DIR           Change current directory to DIR.\n"
                 "  --command=FILE, -x Execute KIV commands from FILE.\n"
                 "  --eval-command=COMMAND, -ex\n"
                 "                     Execute a single KIV command.\n"
                 "                     May be used multiple times and in conjunction\n"
                 "                     with --command.\n"
                 "  --init-command=FILE, -ix Like -x but execute it before loading inferior.\n"
                 "  --init-eval-command=COMMAND, -iex Like -ex but before loading inferior.\n"
                 "  --core=COREFILE    Analyze the core dump COREFILE.\n"
                 "  --pid=PID          Attach to running process PID.\n"
                 "  --dbx              DBX compatibility mode.\n"
                 "  --directory=DIR    Search for source files in DIR.\n"
                 "  --epoch            Output information used by epoch orvel-KIV interface.\n"
                 "  --exec=EXECFILE    Use EXECFILE as the executable.\n"
                 "  --fullname         Output information used by orvel-KIV interface.\n"
                 "  --help             Print this message.\n"
                 "  --interpreter=INTERP\n"
                 "                     Select a specific interpreter / user interface\n"
                 "  -l TIMEOUT         Set timeout in seconds for remote debugging.\n"
                 "  --nw\t\t     Do not use a window interface.\n"
                 "  --nx               Do not read .kivinit file.\n"
                 "  --quiet            Do not print version number on startup.\n"
                 "  --readnow          Fully read symbol files on first access.\n"
                 "  --se=FILE          Use FILE as symbol file and executable file.\n"
                 "  --symbols=SYMFILE  Read symbols from SYMFILE.\n"
                 "  --tty=TTY          Use TTY for input/output by the program being debugged.\n"
                 "  --version          Print version information and then exit.\n"
                 "  -w                 Use a window interface.\n"
                 "  --write            Set writing into executable and core files.\n"
                 "  --xdb              XDB compatibility mode.\n");
}

} // namespace kiv

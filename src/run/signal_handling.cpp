// The dispositions of the signals, and the commands that show and change them.
#include "run/signal_handling.h"

#include "cli/command.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/argument_vector.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

using signal_set = std::array<bool, KIV_SIGNAL_LAST>;

// Starts with every member false and sets those listed, so a signal listed twice counts once.
// Being constexpr, it lets the tables below have their values before any code runs.
constexpr signal_set set_of(std::initializer_list<kiv_signal> signals)
{
    signal_set set{};
    for (const kiv_signal signal : signals)
        set[signal] = true;
    return set;
}

// The set is passed by value, so the caller's set stays as it was. Numbers that are no real signal
// are turned over too, so KIV_SIGNAL_0 is true in signal_stop.
constexpr signal_set all_but(signal_set set)
{
    for (bool& member : set)
        member = !member;
    return set;
}

// These are part of a program's ordinary life.
constexpr signal_set routine_signals =
    set_of({KIV_SIGNAL_ALRM, KIV_SIGNAL_URG, KIV_SIGNAL_CHLD, KIV_SIGNAL_IO, KIV_SIGNAL_VTALRM, KIV_SIGNAL_PROF,
            KIV_SIGNAL_WINCH, KIV_SIGNAL_POLL, KIV_SIGNAL_WAITING, KIV_SIGNAL_LWP, KIV_SIGNAL_PRIO, KIV_SIGNAL_CANCEL});
// The word "all" leaves these out, and naming one asks the user to confirm.
constexpr signal_set debugger_signals = set_of({KIV_SIGNAL_TRAP, KIV_SIGNAL_INT});
// Leaves out the numbers that have a place in the tables but are no signal to act on.
constexpr signal_set real_signals = all_but(set_of({KIV_SIGNAL_0, KIV_SIGNAL_UNKNOWN, KIV_SIGNAL_DEFAULT}));

// Starts equal to signal_print, because a signal that stops must also be printed. The implied
// tables in handle_actions keep that rule afterwards.
signal_set signal_stop = all_but(routine_signals);
signal_set signal_print = all_but(routine_signals);
signal_set signal_program = all_but(debugger_signals);
// A change to the starting value of one of the others must be matched here. For now
// routine_signals fits: these signals neither stop nor print, and neither of the debugger's
// signals is among them.
signal_set signal_pass = routine_signals; // follows from the other three

// Every later change to the tables goes through here. Writing to one of them directly would leave
// signal_pass out of date.
bool change_disposition(signal_set& dispositions, int signal, bool wanted)
{
    const bool previous = std::exchange(dispositions[signal], wanted);
    // KIV_SIGNAL_ALRM starts with stop and print off and program on, which gives true. Once print
    // is turned on for it, this gives false, and the target has to report the signal.
    signal_pass[signal] = !signal_stop[signal] && !signal_print[signal] && signal_program[signal];
    return previous;
}

// The table is held by reference, so an action changes the live table and not a copy.
struct handle_action {
    std::string_view keyword;
    std::size_t shortest; // abbreviation
    signal_set& dispositions;
    bool wanted;
    signal_set* implied = nullptr; // changed in the same way
};

// The shortest lengths keep the abbreviations apart: "p" fits neither print nor pass, while "pr"
// is print. In the same way "nop" is too short, as noprint and nopass differ only from the fourth
// letter on. Stop turns print on and noprint turns stop off, but nostop leaves print alone.
const handle_action handle_actions[] = {
    {"stop", 1, signal_stop, true, &signal_print},
    {"ignore", 1, signal_program, false},
    {"print", 2, signal_print, true},
    {"pass", 2, signal_program, true},
    {"nostop", 3, signal_stop, false},
    {"noignore", 3, signal_program, true},
    {"noprint", 4, signal_print, false, &signal_stop},
    {"nopass", 4, signal_program, false},
};

// Case matters, and a word longer than the keyword does not match, so "stops" is not "stop".
bool abbreviates(std::string_view word, std::string_view keyword, std::size_t shortest)
{
    return word.size() >= shortest && keyword.starts_with(word);
}

void apply_action(const handle_action& action, const signal_set& selection)
{
    for (int signal = 0; signal < KIV_SIGNAL_LAST; ++signal) {
        if (!selection[signal])
            continue;
        change_disposition(action.dispositions, signal, action.wanted);
        if (action.implied)
            change_disposition(*action.implied, signal, action.wanted);
    }
}

// The first and the last of the signals that a name, a number or a range of numbers stands for.
std::pair<int, int> signals_named_by(std::string_view word)
{
    // Only a leading digit makes a word a number, so "-5" is looked up as a name.
    const std::size_t digits = count_while(word, is_digit);
    if (digits == 0) {
        const kiv_signal signal = kiv_signal_from_name(word);
        if (signal == KIV_SIGNAL_UNKNOWN)
            throw_formatted_error("Unrecognized or ambiguous flag word: \"%s\".", word);
        return {signal, signal};
    }
    const int first = kiv_signal_from_command(leading_integer(word));
    // In "1-5" there is one digit, so the dash is at index 1 and the second number starts at index
    // 2. Without a dash the range holds a single signal.
    const int last =
        char_at(word, digits) == '-' ? kiv_signal_from_command(leading_integer(word.substr(digits + 1))) : first;
    // Puts the ends in order, so "5-1" means "1-5" and the caller can count upwards. With the
    // braces minmax returns values, not references to the two locals.
    return std::minmax({first, last});
}

bool user_insists_on(kiv_signal signal)
{
    if (query_user("%s is used by the debugger.\nAre you sure you want to change it? ", kiv_signal_to_name(signal)))
        return true;
    unfiltered_printf("Not confirmed, unchanged.\n");
    std_out_stream->flush();
    return false;
}

// Only adds to the selection, so signals named by earlier words stay in it.
void select_signals(std::string_view word, signal_set& selection)
{
    if (abbreviates(word, "all", 1)) {
        for (int signal = 0; signal < KIV_SIGNAL_LAST; ++signal)
            selection[signal] |= real_signals[signal] && !debugger_signals[signal];
        return;
    }
    const auto [first, last] = signals_named_by(word);
    // A signal already selected is passed over, so naming SIGINT twice asks once if the user
    // agreed the first time. A refusal leaves out that signal alone, and the rest of the range
    // goes on.
    for (int signal = first; signal <= last; ++signal)
        if (!selection[signal])
            selection[signal] = !debugger_signals[signal] || user_insists_on(static_cast<kiv_signal>(signal));
}

void print_signal_header()
{
    filtered_printf("Signal        Stop\tPrint\tPass to program\tDescription\n");
}

void print_signal_row(kiv_signal signal)
{
    const auto answer = [signal](const signal_set& set) { return set[signal] ? "Yes" : "No"; };
    filtered_printf("%-13s %s\t%s\t%s\t\t%s\n", kiv_signal_to_name(signal), answer(signal_stop), answer(signal_print),
                    answer(signal_program), kiv_signal_to_string(signal));
}

void print_signal_rows(const signal_set& selection)
{
    for (int signal = 0; signal < KIV_SIGNAL_LAST; ++signal, check_quit())
        if (selection[signal])
            print_signal_row(static_cast<kiv_signal>(signal));
}

// An action applies to every signal that has been named before it.
void handle_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        error_missing_argument("signal to handle");
    // Kept for the whole command and not emptied by an action. In "SIGUSR1 stop SIGUSR2 print",
    // stop changes the first signal and print changes both.
    signal_set selection{};
    for (const std::string& word : argv_build(args)) {
        // Actions are tried before signals, so a word that abbreviates an action is never looked
        // up as a signal.
        const auto* action = std::ranges::find_if(handle_actions, [&](const handle_action& known) {
            return abbreviates(word, known.keyword, known.shortest);
        });
        if (action != std::end(handle_actions))
            apply_action(*action, selection);
        else
            select_signals(word, selection);
    }
    // Nothing is selected when only actions were given or the user refused every signal. No table
    // has changed then, so the target need not be told.
    if (selection == signal_set{})
        return;
    // Sent once, after the last word, however many actions the command held.
    target_pass_signals(signal_pass);
    send_program_signals();
    if (from_tty) {
        print_signal_header();
        print_signal_rows(selection);
    }
}

void z_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        error_missing_argument("xdb command");
    const std::vector<std::string> words = argv_build(args);
    if (words.size() < 2)
        return;
    const kiv_signal signal = kiv_signal_from_name(words[0]);
    const std::string& flag = words[1];
    // The flag becomes a word for handle_command, so the implied changes and the confirmation
    // apply here too. The toggles look at the present state: if SIGUSR1 stops now, "z SIGUSR1 s"
    // runs "handle SIGUSR1 nostop".
    const char* action = flag == "Q"   ? "noprint"
                         : flag == "s" ? (signal_stop[signal] ? "nostop" : "stop")
                         : flag == "i" ? (signal_program[signal] ? "nopass" : "pass")
                         : flag == "r" ? (signal_print[signal] ? "noprint" : "print")
                                       : nullptr;
    if (action)
        handle_command(string_printf("%s %s", words[0], action), from_tty);
    else
        filtered_printf("Invalid signal handling flag.\n");
}

void info_signals_command(std::string_view args, bool)
{
    print_signal_header();
    if (!args.empty()) {
        const kiv_signal named = kiv_signal_from_name(args);
        // The argument is tried as a name first and then evaluated as an expression, so "7+7"
        // shows signal 14.
        print_signal_row(named != KIV_SIGNAL_UNKNOWN ? named : kiv_signal_from_command(parse_and_eval_long(args)));
        return;
    }
    filtered_printf("\n");
    print_signal_rows(real_signals);
    filtered_printf("\nUse the \"handle\" command to change these tables.\n");
}

// Shared by "handle" and "z", which differ only in the actions they list.
std::string handle_help(std::string_view actions)
{
    return string_printf("Specify how to handle a signal.\n"
                         "Args are signals and actions to apply to those signals.\n"
                         "Symbolic signals (e.g. SIGSEGV) are recommended but numeric signals\n"
                         "from 1-15 are allowed for compatibility with old versions of KIV.\n"
                         "Numeric ranges may be specified with the form LOW-HIGH (e.g. 1-5).\n"
                         "The special arg \"all\" is recognized to mean all signals except those\n"
                         "used by the debugger, typically SIGTRAP and SIGINT.\n"
                         "Recognized actions include %s\n"
                         "Stop means reenter debugger if this signal happens (implies print).\n"
                         "Print means print a message if this signal happens.\n"
                         "Pass means let program see this signal; otherwise program doesn't know.\n"
                         "Ignore is a synonym for nopass and noignore is a synonym for pass.\n"
                         "Pass and Stop may be combined.",
                         actions);
}

} // namespace

bool get_stop_disposition(kiv_signal signal)
{
    return signal_stop[signal];
}

bool get_print_disposition(kiv_signal signal)
{
    return signal_print[signal];
}

// Answers from signal_program, not signal_pass: the program may get a signal that the debugger
// also stops at or prints.
bool get_pass_disposition(kiv_signal signal)
{
    return signal_program[signal];
}

// The span views the live table, so later changes show through it without another call.
std::span<const bool> silently_passed_signals()
{
    return signal_pass;
}

void send_program_signals()
{
    target_program_signals(signal_program);
}

void register_signal_commands()
{
    constexpr std::string_view info_help = "What debugger does when program gets various signals.\n"
                                           "Specify a signal as argument to print info on that signal only.";
    add_info_command("signals", info_signals_command, info_help);
    add_info_alias("handle", "signals", false);
    add_top_command("handle", command_class::running, handle_command,
                    handle_help("\"stop\", \"nostop\", \"print\", \"noprint\",\n"
                                "\"pass\", \"nopass\", \"ignore\", or \"noignore\"."));
    if (!xdb_compat)
        return;
    add_top_command("lz", command_class::status, info_signals_command, info_help);
    add_top_command("z", command_class::running, z_command,
                    handle_help("\"s\" (toggles between stop and nostop),\n"
                                "\"r\" (toggles between print and noprint), "
                                "\"i\" (toggles between pass and nopass), \"Q\" (noprint)"));
}

} // namespace kiv

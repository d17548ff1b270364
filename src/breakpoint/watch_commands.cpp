// The commands "watch", "rwatch" and "awatch".
#include "arch/kivarch.h"
#include "breakpoint/commands.h"
#include "breakpoint/creation.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/module.h"
#include "breakpoint/momentary.h"
#include "breakpoint/watchpoint.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/symbol.h"
#include "target/target.h"
#include "ui/annotate.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_copy.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {

namespace {

// ---- The text

struct watch_parameters {
    // -1 stands for "no thread given"; take_parameters also relies on it to notice a second
    // "thread".
    int thread = -1;
    // Kept apart from a mask of 0, since its mere presence makes watch_command_1 build a
    // masked_watchpoint.
    std::optional<core_addr> mask;
};

// Without a blank in the text, find_last_of answers npos, and adding 1 wraps to 0, so the whole
// text is the word. The blanks before the word stay for the next call to trim: "x thread 2" gives
// "2" and leaves "x thread ". Empty text gives an empty word.
std::string_view take_last_word(std::string_view& text)
{
    text = remove_trailing_blanks(text);
    const std::string_view word = text.substr(text.find_last_of(" \t") + 1);
    text.remove_suffix(word.size());
    return word;
}

int read_thread(std::string_view word)
{
    std::string_view rest = word;
    const std::optional<int> number = parse_c_integer(rest);
    // Something left over after the number, as in "2x", is refused as well.
    if (!number || !rest.empty())
        throw_formatted_error("Invalid thread ID specification %s.", word);
    if (!valid_thread_id(*number))
        throw_formatted_error("Unknown thread %d.", *number);
    return *number;
}

// Cuts "thread N" and "mask M" off the end.
watch_parameters take_parameters(std::string_view& text)
{
    watch_parameters parameters;
    // Works backwards on a copy, a keyword and its argument at a time, and shortens `text` only
    // once the pair is recognized. "x mask 0xff thread 2" loses "thread 2", then "mask 0xff"; the
    // third round finds no keyword before "x" and returns with "x " still in `text`. An argument
    // is thus a single word without blanks.
    for (std::string_view rest = text;; text = rest) {
        std::string_view argument = take_last_word(rest);
        const std::string_view keyword = take_last_word(rest);
        if (keyword == "thread") {
            if (parameters.thread != -1)
                throw_formatted_error("You can specify only one thread.");
            parameters.thread = read_thread(argument);
        } else if (keyword == "mask") {
            if (parameters.mask)
                throw_formatted_error("You can specify only one mask.");
            const scoped_value_mark free_values;
            parameters.mask = value_as_address(parse_to_comma_and_eval(argument));
        } else {
            return parameters;
        }
    }
}

struct parsed_text {
    expression_ptr exp;
    std::string_view text;
};

// The parser moves `text` past what it consumed, and the difference in size tells how much that
// was. With "a + b if c", 4 of 10 characters remain, so the first 6 are cut out and trimmed to "a
// + b". The returned view points into the caller's text and must be copied to outlive it.
parsed_text take_expression(std::string_view& text)
{
    const std::string_view start = text;
    expression_ptr exp = parse_expression_at(text, 0, nullptr, false);
    return {std::move(exp), remove_trailing_whitespace(start.substr(0, start.size() - text.size()))};
}

// The condition is parsed here to find its end, its block and its errors, but only text and block
// are stored; update_watchpoint parses it again into cond_exp.
void take_condition(watchpoint& w, std::string_view text)
{
    std::string_view rest = text;
    if (const std::string_view word = extract_arg(rest); word == "if" || word == "i") {
        text = skip_spaces(rest);
        const parsed_text condition = take_expression(text);
        w.cond_string = condition.text;
        w.cond_exp_valid_block = condition.exp->innermost_block;
    }
    // `text` is moved on only when "if" was found, so this catches leftovers of the expression as
    // well as of the condition.
    if (!skip_spaces(text).empty())
        throw_formatted_error("Junk at end of command.");
}

// The operators whose result cannot change unless an operand does.
constexpr exp_opcode pure_operators[] = {
    BINOP_ADD,          BINOP_SUB,    BINOP_MUL,         BINOP_DIV,        BINOP_REM,         BINOP_MOD,
    BINOP_LSH,          BINOP_RSH,    BINOP_LOGICAL_AND, BINOP_LOGICAL_OR, BINOP_BITWISE_AND, BINOP_BITWISE_IOR,
    BINOP_BITWISE_XOR,  BINOP_EQUAL,  BINOP_NOTEQUAL,    BINOP_LESS,       BINOP_GTR,         BINOP_LEQ,
    BINOP_GEQ,          BINOP_REPEAT, BINOP_COMMA,       BINOP_EXP,        BINOP_MIN,         BINOP_MAX,
    BINOP_INTDIV,       BINOP_CONCAT, BINOP_IN,          BINOP_RANGE,      TERNOP_COND,       TERNOP_SLICE,
    TERNOP_SLICE_COUNT, OP_LONG,      OP_DOUBLE,         OP_LAST,          OP_COMPLEX,        OP_STRING,
    OP_BITSTRING,       OP_ARRAY,     UNOP_CAST,         UNOP_NEG,         UNOP_LOGICAL_NOT,  UNOP_COMPLEMENT,
    UNOP_ADDR,          UNOP_HIGH,    OP_TYPE,           OP_NAME,          OP_OBJC_NSSTRING,  OP_DECFLOAT,
};

// Goes through the elements from the end, an operator at a time, so that `position` lands on each
// operator's first element. A number stored as OP_LONG, type, value, OP_LONG takes it from 4 to 0.
// One operator outside the list, such as UNOP_MEMVAL, is enough to make the expression watchable.
bool is_constant(const expression& exp)
{
    for (int position = exp.size(); position > 0;) {
        position -= operator_length(exp, position).length;
        if (exp.opcode_at(position) == OP_VAR_VALUE) {
            // A variable is judged by where its symbol lives: constants and functions have nothing
            // that could change.
            const address_class place = exp.elements[position + 2].symbol->aclass;
            if (place != LOC_CONST && place != LOC_CONST_BYTES && place != LOC_BLOCK)
                return false;
        } else if (std::ranges::count(pure_operators, exp.opcode_at(position)) == 0) {
            return false;
        }
    }
    return true;
}

// ---- The record

void check_mask(core_addr address, core_addr mask)
{
    // Only the two negative codes matter here; the count of registers is not kept.
    const int registers = target_masked_watch_num_registers(address, mask);
    if (registers == -1)
        throw_formatted_error("This target does not support masked watchpoints.");
    if (registers == -2)
        throw_formatted_error("Invalid mask or memory region.");
}

// From here on the watchpoint depends on no frame, and on no variable that led to the object.
void watch_location_of(watchpoint& w, value* result)
{
    if (!result)
        throw_formatted_error("Attempt to take address of value not located in memory.");
    value* pointer = value_address_of(result);
    const core_addr address = value_as_address(pointer);
    type* object_type = check_typedef(check_typedef(value_type(pointer))->target_type());
    if (w.mask)
        check_mask(address, *w.mask);

    objfile* owner = object_type->owning_objfile();
    // A type owned by an object file would go away with its symbols, while the watchpoint may
    // stay, hence the copy. A type without such an owner is used directly.
    w.object = {owner ? type_copier(owner).copy_type_recursive(object_type) : object_type, address};
    // Only a named type can be written as a cast. For an unnamed one the string stays empty, and
    // parse_object builds the expression from type and address instead.
    if (object_type->name())
        w.reparse_string = string_printf("* (%s *) %s", object_type->name(), hex_string_fixed_32(address));
    w.exp_string = "-location " + w.exp_string;
    // Without a block, bind_to_frame does nothing and update_watchpoint looks for no frame, so
    // this must come before both.
    w.exp_valid_block = nullptr;
    w.language = language_number::c;
}

// Ties a local watchpoint to its frame. The answer, if the frame has a caller, is a breakpoint at the return to it.
scoped_breakpoint bind_to_frame(watchpoint& w)
{
    // An expression that needs no frame leaves watchpoint_thread unset, which lets it be checked
    // in whichever thread is current.
    frame_record* frame = w.exp_valid_block ? block_innermost_frame(w.exp_valid_block) : nullptr;
    if (!frame)
        return {};
    w.watchpoint_frame = get_frame_id(frame);
    w.watchpoint_thread = inferior_ptid;

    const frame_id caller = frame_unwind_caller_id(frame);
    if (!frame_id_p(caller))
        return {};
    return scoped_breakpoint(
        make_watchpoint_scope_breakpoint(frame_unwind_caller_arch(frame), frame_unwind_caller_pc(frame), caller));
}

void watch_command_1(std::string_view text, bptype type, bool just_location)
{
    // The parameters go first, so that the expression parser never meets them. From "x if y > 1
    // thread 2" this takes "thread 2", the next line "x", and take_condition the rest.
    const watch_parameters parameters = take_parameters(text);
    const parsed_text watched = take_expression(text);
    if (is_constant(*watched.exp))
        throw_formatted_error("Cannot watch constant value `%s'.", watched.text);

    std::unique_ptr<watchpoint> w = parameters.mask ? std::make_unique<masked_watchpoint>(get_current_arch(), type)
                                                    : std::make_unique<watchpoint>(get_current_arch(), type);
    w->pspace = current_program_space;
    w->thread = parameters.thread;
    w->mask = parameters.mask;
    w->exp_string = watched.text;
    w->exp_valid_block = watched.exp->innermost_block;

    // An expression that cannot be evaluated at all is refused here.
    const scoped_value_mark free_values;
    int position = 0;
    const watched_value evaluated = fetch_subexp_value(*watched.exp, position, false);
    // A mask applies to addresses, so it implies -location.
    if (just_location || parameters.mask)
        watch_location_of(*w, evaluated.result);
    take_condition(*w, text);

    scoped_breakpoint scope = bind_to_frame(*w);
    // Needs the frame recorded by bind_to_frame, for a local watchpoint whose frame is not found
    // is abandoned. This call parses the texts, reads the first value and may turn a "watch" into
    // a software watchpoint. If it throws, the watchpoint has not yet been added.
    update_watchpoint(w.get(), true);
    if (breakpoint* kept = scope.release()) {
        // Each must point to the other: watchpoint_del_at_next_stop asserts it when it dooms the
        // pair. Moving the unique_ptr below leaves the object, and so this pointer, in place.
        w->related_breakpoint = kept;
        kept->related_breakpoint = w.get();
    }
    annotate_breakpoints_changed();
    add_new_breakpoint(false, std::move(w), true);
}

// A handler receives no type, so each command gets its own instantiation.
template <bptype Type>
void watch_command(std::string_view args, bool)
{
    const bool just_location = check_for_argument(args, "-location") || check_for_argument(args, "-l");
    watch_command_1(skip_spaces(args), Type, just_location);
}

void add_watch_command(std::string_view name, command_handler handler, std::string_view noun, std::string_view event)
{
    // The texts are filled in as noun, name, event, which is not the order of the parameters.
    const std::string doc = string_printf("Set a %s for an expression.\n"
                                          "Usage: %s [-l|-location] EXPRESSION\n"
                                          "A watchpoint stops execution of your program whenever the value of\n"
                                          "an expression %s.\n"
                                          "If -l or -location is given, this evaluates EXPRESSION and watches\n"
                                          "the memory to which it refers.",
                                          noun, name, event);
    set_cmd_completer(add_top_command(name, command_class::breakpoints, handler, doc),
                      expression_or_location_completer);
}

} // namespace

// Unlike the command, this looks for no -location option, though "thread", "mask" and "if" still
// work.
void watch_expression(std::string_view text, bool)
{
    watch_command_1(text, bp_hardware_watchpoint, false);
}

void read_watch_expression(std::string_view text, bool)
{
    watch_command_1(text, bp_read_watchpoint, false);
}

void access_watch_expression(std::string_view text, bool)
{
    watch_command_1(text, bp_access_watchpoint, false);
}

void register_watch_commands()
{
    // When the debugger itself writes over watched memory, the stored value is dropped, so that
    // the next update reads a fresh one.
    observer_attach_memory_changed(forget_watched_values_in);
    // All three ask for hardware at first. Only "watch" can fall back to single-stepping; for the
    // other two choose_kind throws.
    add_watch_command("watch", watch_command<bp_hardware_watchpoint>, "watchpoint", "changes");
    add_watch_command("rwatch", watch_command<bp_read_watchpoint>, "read watchpoint", "is read");
    add_watch_command("awatch", watch_command<bp_access_watchpoint>, "watchpoint", "is either read or written");
}

} // namespace kiv

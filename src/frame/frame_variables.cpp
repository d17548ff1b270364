/*
 * Prints a frame's arguments and local variables, in a one-line form for frame lines and in a list
 * with one variable after another. For the first, print_frame_args goes through the function's
 * block, has read_frame_arg decide by the entry-values setting which of the current and entry
 * values to show, and ends with stack words that no symbol accounts for. For the second, the two
 * iterate functions choose the symbols and print_variables prints them. Errors while reading an
 * argument are kept in its frame_arg and printed in place of the value, so one bad argument does
 * not stop the line. The two settings at the top are shared by all of this.
 */
#include "frame/frame_variables.h"

#include "arch/kivarch.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/demangle_settings.h"
#include "lang/language.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "target/memory.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/value.h"
#include "value/value_annotations.h"

#include <algorithm>

namespace kiv {

namespace {

enum class frame_arguments_mode { all, scalars, none };
enum class entry_values_mode { no, only, preferred, if_needed, both, compact, standard };

frame_arguments_mode print_frame_arguments = frame_arguments_mode::scalars;
entry_values_mode print_entry_values = entry_values_mode::standard;

// The unit in which the argument area is counted and read, whatever the architecture. It must stay
// a power of two, since rounding uses & -word_size.
constexpr int word_size = 4;

template <typename... Modes>
bool entry_mode_is(Modes... modes)
{
    return ((print_entry_values == modes) || ...);
}

// An optimized out value is still a value, but it tells the user nothing, so the choice between
// current and entry treats it as missing.
bool has_usable_value(const frame_arg& argument)
{
    return argument.val && !value_optimized_out(argument.val);
}

// On failure val keeps what it had, null for a fresh argument, and the message is printed later.
void read_current_value(frame_arg& argument, frame_record* frame)
{
    try {
        argument.val = read_var_value(argument.sym, frame);
    } catch (const error_exception& error) {
        argument.error = error.message;
    }
}

// Not knowing the value at entry is the normal case, and no error.
void read_entry_value(frame_arg& argument, frame_record* frame)
{
    try {
        value* at_entry = argument.sym->ops->read_variable_at_entry(argument.sym, frame);
        // An optimized out entry value counts as unknown; read_frame_arg decides whether to show
        // that.
        if (!value_optimized_out(at_entry))
            argument.val = at_entry;
    } catch (const error_exception& error) {
        if (error.code != error_code::no_entry_value)
            argument.error = error.message;
    }
}

// Compares as many bytes as left has, so right must be at least as long: 4 against 8 compares the
// first 4, while 8 against 4 is unequal at once. Both are fetched first, as a lazy value has no
// contents to compare.
bool have_equal_contents(value* left, value* right)
{
    for (value* operand : {left, right})
        if (value_lazy(operand))
            value_fetch_lazy(operand);
    uint32_t length = value_type(left)->length;
    return !value_optimized_out(left) && length <= value_type(right)->length &&
           value_available_contents_eq(left, 0, right, 0, static_cast<int>(length));
}

// Whether the argument, and for a reference what it refers to, is as it was at entry.
bool is_unchanged(value* current, frame_arg& entry)
{
    bool same_reference = false;
    try {
        if (value_optimized_out(current) || !have_equal_contents(current, entry.val))
            return false;
        same_reference = true;
        value* referent = coerce_ref(current);
        // coerce_ref gives back the same value if it is no reference, and then the comparison
        // above was enough. For a reference, equal addresses do not prove that the object was left
        // alone, so the objects are compared too.
        return referent == current || have_equal_contents(referent, coerce_ref(entry.val));
    } catch (const error_exception& error) {
        // The reference is the same but the object's contents at entry are not known, which is
        // taken as unchanged. Any other error replaces the entry value, so that it is printed
        // instead.
        if (same_reference && error.code == error_code::no_entry_value)
            return true;
        entry.val = nullptr;
        entry.error = error.message;
        return false;
    }
}

// For an argument x this gives "x", "x@entry" for the entry value alone, or "x=x@entry" when one
// value serves for both.
void print_argument_name(const frame_arg& argument, ui_file& stream)
{
    auto print_name = [&] {
        filtered_print_symbol_name(stream, argument.sym->print_name(), argument.sym->language,
                                   demangle_params | demangle_ansi);
    };
    print_name();
    if (argument.entry_kind == print_entry_values_compact) {
        filtered_fputs("=", stream);
        print_name();
    }
    if (argument.entry_kind != print_entry_values_no)
        filtered_fputs("@entry", stream);
}

void print_argument_value(const frame_arg& argument, ui_file& stream)
{
    // An error met while printing replaces the one recorded by the reading, and its text follows
    // whatever part of the value is already in the stream.
    std::optional<std::string> failure = argument.error;
    try {
        if (argument.val) {
            annotate_arg_value(value_type(argument.val));
            value_print_settings settings = get_raw_print_options();
            settings.deref_refs = true;
            // In the scalars mode, the default, larger values are only summarized.
            settings.summary = print_frame_arguments == frame_arguments_mode::scalars;
            // Each argument is shown in its own symbol's language unless the user has chosen one.
            bool own_language = language_mode == selection_mode::automatic;
            val_print_value(argument.val, stream, 2, settings,
                            own_language ? language_record_by_number(argument.sym->language) : current_language);
        }
    } catch (const error_exception& error) {
        failure = error.message;
    }
    if (failure)
        filtered_fprintf(stream, "<error reading variable: %s>", *failure);
}

void print_frame_arg(const frame_arg& argument, bool is_first)
{
    ui_out& uiout = *current_uiout;
    if (!is_first)
        uiout.text(", ");
    uiout.wrap_hint("    ");

    annotate_arg_begin();
    {
        ui_out_tuple tuple(uiout);
        // One buffer serves for the name and then the value, which relies on field_stream emptying
        // it in between.
        mem_file text;
        print_argument_name(argument, text);
        uiout.field_stream("name", text);
        annotate_arg_name_end();
        uiout.text("=");

        // Neither a value nor an error means that nothing was read, as when frame-arguments is
        // none; the name is then followed by "...".
        if (argument.val || argument.error) {
            print_argument_value(argument, text);
            uiout.field_stream("value", text);
        } else
            uiout.text("...");
    }
    annotate_arg_end();
}

symbol* find_argument_copy(symbol* argument, const block* function_block)
{
    std::string_view name = argument->name ? symbol_search_name(argument) : "";
    return argument_copy(argument, name.empty() ? nullptr : lookup_block_symbol(function_block, name, VAR_DOMAIN));
}

// How much of the stack's argument area the named arguments account for.
struct argument_area {
    std::optional<longest> end;
    int words = 0;

    void add(const symbol* argument)
    {
        if (argument->aclass != LOC_ARG && argument->aclass != LOC_REF_ARG)
            return;
        longest length = argument->type->length;
        // The end is rounded up to a whole word: an argument at offset 8 with length 2 gives (8 +
        // 2 + 3) & -4 = 12 and adds one word. An end that stays unset means that no argument was
        // found on the stack.
        end = std::max(end.value_or(0), (argument->constant + length + word_size - 1) & -word_size);
        words += static_cast<int>((length + word_size - 1) / word_size);
    }
};

// word_count includes the named words. With 5 words, of which 3 are named and end at offset 20,
// words 3 and 4 are read at offsets 20 and 24. If no named argument is on the stack, reading
// starts after what the architecture skips. An unknown area, 0, prints nothing.
void print_nameless_words(frame_record* frame, const argument_area& named, int word_count, bool is_first,
                          ui_file& stream)
{
    kivarch* arch = get_frame_arch(frame);
    core_addr area = get_frame_args_address(frame);
    core_addr address = area + named.end.value_or(kivarch_frame_args_skip(arch));
    for (int word = named.words; area != 0 && word < word_count; word++, address += word_size) {
        check_quit();
        longest number = read_memory_integer(address, word_size, kivarch_byte_order(arch));
        filtered_fprintf(stream, "%s%ld", std::exchange(is_first, false) ? "" : ", ", number);
    }
}

// Leaves out types, labels, functions and constants, which share the block with the variables.
bool is_local_variable(const symbol* candidate)
{
    address_class where = candidate->aclass;
    return !candidate->is_argument &&
           (where == LOC_LOCAL || where == LOC_REGISTER || where == LOC_STATIC || where == LOC_COMPUTED);
}

// False if there were none.
bool print_variables(frame_record* frame, const block* scope, void (*iterate)(const block*, variable_visitor),
                     int indent, ui_file& stream)
{
    frame_id id = get_frame_id(frame);
    bool printed = false;
    iterate(scope, [&](std::string_view name, symbol* variable) {
        // The frame is looked up again for each variable, since printing one may rebuild the frame
        // chain and leave the old pointer stale.
        frame_record* found = frame_find_by_id(id);
        if (!found) {
            report_warning("Unable to restore previously selected frame.");
            return;
        }
        print_variable_and_value(name, variable, found, stream, indent);
        printed = true;
    });
    return printed;
}

} // namespace

// A parameter may have a second symbol of the same name that is no argument and tells where it is
// kept in the body. That one is preferred; a different argument that happens to share the name is
// not taken for a copy.
symbol* argument_copy(symbol* argument, symbol* found)
{
    return found && (found == argument || !found->is_argument) ? found : argument;
}

// Reads what the setting calls for, then drops or merges what should not be shown twice. The
// entry_kind of each half tells print_frame_args what to do: print_entry_values_only on the
// current half means leave it out, and print_entry_values_no on the entry half means the same
// there.
frame_arg_values read_frame_arg(symbol* argument, frame_record* frame)
{
    using enum entry_values_mode;
    frame_arg current{argument};
    frame_arg entry{argument};

    // These two modes start with the entry value; preferred comes back for the current one below
    // if that is not known.
    if (!entry_mode_is(only, preferred))
        read_current_value(current, frame);
    // Only a computed symbol has the operation that finds an entry value. In if_needed, a usable
    // current value spares the search.
    if (argument->aclass == LOC_COMPUTED && !entry_mode_is(no) &&
        !(entry_mode_is(if_needed) && has_usable_value(current)))
        read_entry_value(entry, frame);

    if (entry_mode_is(compact, standard)) {
        // One value then stands for both, as in "x=x@entry=5". This is not done for MI, which gets
        // the two as separate results.
        if (current.val && entry.val && !current_uiout->is_mi_like_p() && is_unchanged(current.val, entry)) {
            current.entry_kind = print_entry_values_compact;
            entry.val = nullptr;
        }
        // The same failure need not be reported twice for one argument.
        if (entry.error == current.error)
            entry.error.reset();
    }

    if (!entry.val) {
        if (entry_mode_is(preferred))
            read_current_value(current, frame);
        // These modes promise an entry value, so an unknown one is shown as optimized out: both
        // gives "x=5, x@entry=<optimized out>". In preferred this happens only if the current
        // value is no use either.
        if (!entry.error && (entry_mode_is(only, both) || (entry_mode_is(preferred) && !has_usable_value(current))))
            entry.val = allocate_optimized_out_value(argument->type);
    }
    // The entry value takes over, and the current half is cleared along with its error. The
    // standard mode is not among these, so it shows both.
    if (entry_mode_is(compact, if_needed, preferred) && !has_usable_value(current) && entry.val)
        current = {argument};

    if (!current.val && !current.error)
        current.entry_kind = print_entry_values_only;
    if (entry.val || entry.error)
        entry.entry_kind = print_entry_values_only;
    return {current, entry};
}

// A null function has no named arguments, and a word_count of -1 means that the number of words is
// unknown, so no nameless ones are printed.
void print_frame_args(symbol* function, frame_record* frame, int word_count, ui_file& stream)
{
    argument_area named;
    bool is_first = true;
    auto print_argument = [&](symbol* argument) {
        // A stack slot is more trustworthy than a copy in a register, which a callee may have used since.
        symbol* copy = find_argument_copy(argument, function->function_block);
        symbol* shown = copy->aclass == LOC_REGISTER && !copy->is_argument ? argument : copy;

        // With frame-arguments set to none these stay unread, and the current half alone is
        // printed as "x=...".
        frame_arg_values values{{shown}, {shown}};
        if (print_frame_arguments != frame_arguments_mode::none)
            values = read_frame_arg(shown, frame);
        if (values.current.entry_kind != print_entry_values_only)
            print_frame_arg(values.current, std::exchange(is_first, false));
        if (values.entry.entry_kind != print_entry_values_no)
            print_frame_arg(values.entry, std::exchange(is_first, false));
    };

    if (function)
        for (symbol* candidate : block_symbols(function->function_block)) {
            check_quit();
            if (!candidate->is_argument)
                continue;
            // The argument's own symbol is counted, not the copy shown, because only the former
            // describes the stack slot.
            named.add(candidate);
            print_argument(candidate);
        }
    if (word_count != -1)
        print_nameless_words(frame, named, word_count, is_first, stream);
}

// Goes from the innermost block outward and stops after the function's own block, since the blocks
// around it hold the file's symbols. A shadowed variable is still visited, after the one that
// hides it.
void iterate_over_block_local_vars(const block* scope, variable_visitor visit)
{
    for (; scope; scope = scope->function ? nullptr : scope->superblock)
        for (symbol* candidate : block_symbols(scope))
            if (is_local_variable(candidate))
                visit(candidate->print_name(), candidate);
}

// Reports the argument's name with its copy, register copies included, unlike print_frame_args.
void iterate_over_block_arg_vars(const block* function_block, variable_visitor visit)
{
    for (symbol* candidate : block_symbols(function_block))
        if (candidate->is_argument)
            visit(candidate->print_name(), find_argument_copy(candidate, function_block));
}

// The pc is tested first, because the block is found from it; without it the message would wrongly
// blame the symbol table.
void print_frame_local_vars(frame_record* frame, int tab_stops, ui_file& stream)
{
    if (!get_frame_pc_if_available(frame))
        filtered_fputs("PC unavailable, cannot determine locals.\n", stream);
    else if (const block* scope = get_frame_block(frame); !scope)
        filtered_fputs("No symbol table info available.\n", stream);
    else if (!print_variables(frame, scope, iterate_over_block_local_vars, 4 * tab_stops, stream))
        filtered_fputs("No locals.\n", stream);
}

void print_frame_arg_vars(frame_record* frame, ui_file& stream)
{
    if (!get_frame_pc_if_available(frame))
        filtered_fputs("PC unavailable, cannot determine args.\n", stream);
    else if (const symbol* function = get_frame_function(frame); !function)
        filtered_fputs("No symbol table info available.\n", stream);
    else if (!print_variables(frame, function->function_block, iterate_over_block_arg_vars, 0, stream))
        filtered_fputs("No arguments.\n", stream);
}

void add_frame_argument_settings()
{
    static constexpr const char* argument_choices[] = {"all", "scalars", "none"};
    add_setshow_enum_cmd(print_frame_arguments, argument_choices,
                         {.name = "frame-arguments",
                          .category = command_class::stack,
                          .lists = print_settings_lists,
                          .set_doc = "Set printing of non-scalar frame arguments",
                          .show_doc = "Show printing of non-scalar frame arguments"});

    // The strings must stay in the order of the enumerators, as nothing else passed here links the
    // two. The enumerator for "default" is standard, since default is a keyword.
    static constexpr const char* entry_choices[] = {"no",   "only",    "preferred", "if-needed",
                                                    "both", "compact", "default"};
    add_setshow_enum_cmd(print_entry_values, entry_choices,
                         {.name = "entry-values",
                          .category = command_class::stack,
                          .lists = print_settings_lists,
                          .set_doc = "Set printing of function arguments at function entry",
                          .show_doc = "Show printing of function arguments at function entry",
                          .help_doc = "KIV can sometimes determine the values of function arguments at entry,\n"
                                      "in addition to their current values.  This option tells KIV whether\n"
                                      "to print the current value, the value at entry (marked as val@entry),\n"
                                      "or both.  Note that one or both of these values may be <optimized out>."});
}

} // namespace kiv

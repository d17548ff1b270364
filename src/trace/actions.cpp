// Tracepoint actions: the action commands, the check of each line as it is entered, and the encoding of a location's
// actions into collection items.
#include "trace/actions.h"
#include "trace/module.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/user_registers.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/tracepoints.h"
#include "cli/command.h"
#include "cli/lookup.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "frame/frame_variables.h"
#include "frame/function_lookup.h"
#include "symtab/block.h"
#include "symtab/symbol.h"
#include "target/target.h"
#include "trace/module.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <cstdlib>

namespace kiv {

// Stored as typed, without a check. tracepoint_action_lines() puts it in front of a tracepoint's
// own actions as a "collect" line and checks it there, against that tracepoint's locations.
std::string default_collect;

namespace {

constexpr std::size_t most_bytecode = 184; // that one packet of the remote protocol can carry
constexpr int deepest_agent_stack = 20;
constexpr std::size_t item_limit = 184;
// A memory range takes at most 27 characters: "M", up to 8 digits of base, a comma, 8 digits of
// start, a comma and up to 8 digits of length. An item that already holds 157 can therefore take
// one more and end at 184.
constexpr std::size_t memrange_item_limit = 157;

[[noreturn]] void only_in_actions(std::string_view, bool)
{
    throw_formatted_error("This command can only be used in a tracepoint actions list.");
}

// This and the other pseudo-command handlers must stay separate functions although their bodies
// agree: classify_action() tells the actions apart by handler. If teval were registered with this
// one, its lines would be encoded as collections.
void collect_pseudocommand(std::string_view args, bool from_tty)
{
    only_in_actions(args, from_tty);
}

void teval_pseudocommand(std::string_view args, bool from_tty)
{
    only_in_actions(args, from_tty);
}

void while_stepping_pseudocommand(std::string_view args, bool from_tty)
{
    only_in_actions(args, from_tty);
}

void end_actions_pseudocommand(std::string_view, bool)
{
    throw_formatted_error("This command cannot be used at the top level.");
}

enum class action_kind { unknown, collect, teval, while_stepping, end, other };

struct action_word {
    action_kind kind;
    std::string_view rest; // after the word, blanks skipped
};

// The first word names a command, abbreviated or by an alias; which one it is decides what the line does.
action_word classify_action(std::string_view text)
{
    // The lookup moves rest past the command word. An unknown or ambiguous word yields null
    // instead of an error, so that the callers can word their own message around the line.
    std::string_view rest = text;
    const cmd_list_element* command = lookup_cmd(rest, cmdlist, "", tolerate::unknown_or_ambiguous, true);
    if (!command)
        return {action_kind::unknown, rest};
    // An alias counts as its target, so "ws" and "stepping" reach the comparisons below as
    // while-stepping.
    if (command->alias_target)
        command = command->alias_target;
    rest = skip_spaces(rest);
    if (command->handler == collect_pseudocommand)
        return {action_kind::collect, rest};
    if (command->handler == teval_pseudocommand)
        return {action_kind::teval, rest};
    if (command->handler == while_stepping_pseudocommand)
        return {action_kind::while_stepping, rest};
    if (command->handler == end_actions_pseudocommand)
        return {action_kind::end, rest};
    return {action_kind::other, rest};
}

// "$regs", "$args", "$locals", "$_ret" and "$_sdata" are known by their first letters, whatever their case.
enum class special_item { none, registers, arguments, locals, return_address, static_data };

// Compares the leading letters and ignores what follows them. With the length of 4 that the
// callers pass, "$reg", "$REGS" and "$register" mean the registers, "$argc" counts as "$args", and
// "$re" is not special. The return address needs 5 letters and the static data 7.
special_item special_item_of(std::string_view item, std::size_t reg_length)
{
    const auto starts = [&](std::string_view word, std::size_t length) {
        return item.size() >= length && equal_ignoring_case(item.substr(0, length), word.substr(0, length));
    };
    if (starts("$reg", reg_length))
        return special_item::registers;
    if (starts("$arg", reg_length))
        return special_item::arguments;
    if (starts("$loc", reg_length))
        return special_item::locals;
    if (starts("$_ret", reg_length + 1))
        return special_item::return_address;
    if (starts("$_sdata", reg_length + 3))
        return special_item::static_data;
    return special_item::none;
}

// Moves past the item to the next one; false at the end of the list.
bool next_item(std::string_view& text)
{
    text = skip_spaces(text);
    // Meant for text that stands right behind a parsed expression: a comma announces another item,
    // and anything else ends the list. From ", b" the text becomes "b".
    if (!text.starts_with(','))
        return false;
    text = skip_spaces(text.substr(1));
    return true;
}

// Meant for a special item, whose end no parser has found: whatever stands before the comma is
// dropped unread. From "$regs, x" it leaves "x".
bool skip_to_next_comma(std::string_view& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    text = skip_spaces(text.substr(comma + 1));
    return true;
}

const symbol* single_variable(const expression& exp)
{
    // A lone variable takes four elements, with the opcode first and the symbol third. The size
    // test rules out anything larger, so "x" gives its symbol while "x + 1" gives null.
    return exp.size() == 4 && exp.opcode_at(0) == OP_VAR_VALUE ? exp.elements[2].symbol : nullptr;
}

void check_bytecode(agent_expr& x)
{
    if (x.bytes.size() > most_bytecode)
        throw_formatted_error("Expression is too complicated.");
    // The analysis has to precede the requirements check, which reads the flaw and the stack
    // heights that it works out.
    agent_expr_analyse(x);
    check_agent_expr_requirements(x);
}

void validate_collect_items(std::string_view text, tracepoint* t, bool evaluate)
{
    if (!evaluate) {
        // The limit is global and may still hold the value of an earlier "/s" line, so it is
        // cleared before this line's options are read.
        string_collect_limit = 0;
        text = parse_collect_options_if_any(text);
    }
    do {
        text = skip_spaces(text);
        if (!evaluate && text.starts_with('$') && special_item_of(text, 4) != special_item::none) {
            if (!skip_to_next_comma(text))
                return;
            continue;
        }
        if (t->locations.empty())
            return; // nothing to check the expressions against
        // The item is parsed anew for each location, since a name can mean another variable in
        // another block. The parser moves after, while text keeps the start of the item until the
        // locations are done.
        std::string_view after = text;
        for (const bp_location_ref& location : t->locations) {
            after = text;
            const expression_ptr parsed =
                parse_expression_at(after, location->address, block_for_pc(location->address), true);
            // A bare constant or an optimized-out variable is an error here for a collect, whereas
            // add_symbol() prints a message and goes on. A teval is exempt, since its expression
            // is computed and not fetched.
            if (const symbol* sym = evaluate ? nullptr : single_variable(*parsed)) {
                if (sym->aclass == LOC_CONST)
                    throw_formatted_error("constant `%s' (value %s) will not be collected.", sym->print_name(),
                                          std::to_string(sym->constant));
                if (sym->aclass == LOC_OPTIMIZED_OUT)
                    throw_formatted_error("`%s' is optimized away and cannot be collected.", sym->print_name());
            }
            agent_expr_ptr x = evaluate ? compile_eval_expression(location->address, *parsed)
                                        : compile_trace_expression(location->address, *parsed);
            check_bytecode(*x);
        }
        text = after;
    } while (next_item(text));
}

// ---- Encoding

void verbose_printf_memrange(int base, std::int32_t start, std::int32_t length)
{
    if (info_verbose)
        filtered_printf("(%d,%08lx,%ld)\n", base, static_cast<std::uint32_t>(start), length);
}

void add_arguments(collection_list& list, const bp_location& location, int frame_register, longest frame_offset)
{
    // Arguments belong to the function's outermost block, while the tracepoint may sit in a nested
    // one, so the block is looked up by the function's first address. The symbols are still
    // encoded for the location's own address.
    const core_addr function_start = get_pc_function_start(location.address);
    const block* b = block_for_pc(function_start);
    if (!b) {
        report_warning("Can't collect args; no symbol table info available.");
        return;
    }
    int count = 0;
    iterate_over_block_arg_vars(b, [&](std::string_view, symbol* sym) {
        list.add_symbol(sym, location.arch, frame_register, frame_offset, location.address);
        ++count;
    });
    if (count == 0)
        report_warning("No args found in scope.");
}

void add_locals(collection_list& list, const bp_location& location, int frame_register, longest frame_offset)
{
    // In contrast to add_arguments(), the search starts from the block at the tracepoint itself,
    // so variables declared in a nested block there are found.
    const block* b = block_for_pc(location.address);
    if (!b) {
        report_warning("Can't collect locals; no symbol table info available.\n");
        return;
    }
    int count = 0;
    iterate_over_block_local_vars(b, [&](std::string_view, symbol* sym) {
        list.add_symbol(sym, location.arch, frame_register, frame_offset, location.address);
        ++count;
    });
    if (count == 0)
        report_warning("No locals found in scope.");
}

void add_compiled(collection_list& list, agent_expr_ptr x)
{
    agent_expr_analyse(*x);
    check_agent_expr_requirements(*x);
    // The registers that the bytecode reads are added to the register mask as well. This has to
    // happen before the move, after which x can no longer be read.
    list.add_expression_registers(*x);
    list.add_agent_expr(std::move(x));
}

// Holds the location by reference, so the location must outlive it. A variable in the frame is
// found at frame_register plus frame_offset plus the variable's own offset.
struct encoding_frame {
    const bp_location& location;
    int frame_register;
    longest frame_offset;
};

void encode_collect_expression(std::string_view& text, const encoding_frame& frame, collection_list& list)
{
    const bp_location& location = frame.location;
    kivarch* arch = location.arch;
    // Parsing moves text past the expression. The first element is the outermost operation, so a
    // plain register, memory or variable reference is recognized by it and collected directly, and
    // the rest is compiled to bytecode.
    const expression_ptr parsed = parse_expression_at(text, location.address, block_for_pc(location.address), true);
    switch (parsed->opcode_at(0)) {
    case OP_REGISTER: {
        const std::string_view name = parsed->string_at(1);
        if (info_verbose)
            filtered_printf("OP_REGISTER: ");
        const int regnum = user_reg_map_name_to_regnum(arch, name);
        if (regnum == -1)
            KIV_INTERNAL_ERROR("Register $%s not available", name);
        list.add_register(regnum);
        return;
    }
    case UNOP_MEMVAL: {
        // Evaluated by the debugger now, not by the target at the hit, and used for its address
        // alone. With a 4-byte int, "{int} 0x1000" adds 4 bytes at 0x1000; base -1 marks an
        // absolute address.
        value* v = evaluate_expression(*parsed);
        const auto length = static_cast<std::int32_t>(check_typedef(parsed->elements[1].type)->length);
        list.add_memrange(-1, static_cast<std::int32_t>(value_address(v)), length);
        return;
    }
    case OP_VAR_VALUE:
        if (const symbol* sym = single_variable(*parsed)) {
            list.add_symbol(sym, arch, frame.frame_register, frame.frame_offset, location.address);
            return;
        }
        [[fallthrough]];
    default: add_compiled(list, compile_trace_expression(location.address, *parsed));
    }
}

void encode_collect(std::string_view text, const encoding_frame& frame, collection_list& list)
{
    string_collect_limit = 0;
    text = parse_collect_options_if_any(text);
    const bp_location& location = frame.location;
    while (true) {
        text = skip_spaces(text);
        const special_item special = text.starts_with('$') ? special_item_of(text, 4) : special_item::none;
        switch (special) {
        case special_item::none:
            encode_collect_expression(text, frame, list);
            // The parser has already stopped behind the expression, so the skip at the bottom of
            // the loop must not run too. For "a, b, c", next_item() leaves "b, c" after a; a
            // further skip to the next comma would drop b.
            if (!next_item(text))
                return;
            continue;
        case special_item::registers:
            for (int regnum = 0; regnum < kivarch_num_regs(location.arch); ++regnum)
                list.add_register(regnum);
            break;
        case special_item::arguments: add_arguments(list, location, frame.frame_register, frame.frame_offset); break;
        case special_item::locals: add_locals(list, location, frame.frame_register, frame.frame_offset); break;
        case special_item::return_address:
            add_compiled(list, compile_trace_return_address(location.address, location.arch));
            break;
        case special_item::static_data:
            if (info_verbose)
                filtered_printf("collect static trace data\n");
            // This is a flag, so naming the item twice still gives a single "L".
            list.set_collect_static_data();
            break;
        }
        if (!skip_to_next_comma(text))
            return;
    }
}

void encode_teval(std::string_view text, const bp_location& location, collection_list& list)
{
    do {
        text = skip_spaces(text);
        const expression_ptr parsed = parse_expression_at(text, location.address, block_for_pc(location.address), true);
        // The bytecode joins the same list as the collected items, and add_compiled() marks the
        // registers it reads, so a teval can add to the register mask too.
        add_compiled(list, compile_eval_expression(location.address, *parsed));
    } while (next_item(text));
}

void encode_actions(const command_lines& actions, const encoding_frame& frame, collection_list& collect,
                    collection_list* stepping)
{
    for (const command_line& action : actions) {
        check_quit();
        const std::string_view text = skip_spaces(action.line);
        if (text.empty() || text.starts_with('#'))
            continue;
        const action_word word = classify_action(text);
        switch (word.kind) {
        case action_kind::unknown: throw_formatted_error("Bad action list item: %s", text);
        case action_kind::collect: encode_collect(word.rest, frame, collect); break;
        case action_kind::teval: encode_teval(word.rest, frame.location, collect); break;
        // The body goes into the stepping list, and the nested call gets a null one, so a
        // while-stepping inside another ends in an internal error. Several such blocks at the
        // outer level add to the same list.
        case action_kind::while_stepping:
            if (!stepping)
                KIV_INTERNAL_ERROR("%s", "stepping_list");
            encode_actions(action.body, frame, *stepping, nullptr);
            break;
        // "end" lands here as well: validate_action_line() accepts it as a typed line, but in a
        // list to be encoded it is an error.
        default: throw_formatted_error("Invalid tracepoint command '%s'", text);
        }
    }
}

// Absolute ranges are addresses, and compare as such; offsets from a register are signed.
bool start_before(const memrange& a, const memrange& b)
{
    // Taken as signed, the address 0x80000000 would sort before 0x1000; taken as unsigned, the
    // offset -8 would sort behind 16. The base decides which reading holds.
    if (a.base_register != -1)
        return a.start < b.start;
    return static_cast<std::uint32_t>(a.start) < static_cast<std::uint32_t>(b.start);
}

bool not_after(const memrange& base, std::int32_t a, std::int32_t b)
{
    // Makes the same choice as start_before(), so that merging agrees with the sorted order.
    if (base.base_register != -1)
        return a <= b;
    return static_cast<std::uint32_t>(a) <= static_cast<std::uint32_t>(b);
}

void actions_command(std::string_view args, bool from_tty)
{
    tracepoint* t = get_tracepoint_by_number(args, true);
    if (!t)
        return;
    const auto check = [&](std::string_view line) { validate_action_line(line, t); };
    std::optional<command_lines> lines = read_command_lines(
        string_printf("Enter actions for tracepoint %d, one per line.", t->number), from_tty, true, check);
    // Without a result from the reader, the tracepoint keeps the actions that it had.
    if (lines)
        breakpoint_set_commands(t, std::move(*lines));
}

} // namespace

// ---- The collection list

void collection_list::clear()
{
    register_mask_.fill(0);
    memranges_.clear();
    agent_exprs_.clear();
    collect_static_data_ = false;
}

void collection_list::add_register(int regnum)
{
    if (info_verbose)
        filtered_printf("collect register %d\n", regnum);
    if (regnum < 0 || regnum >= static_cast<int>(register_mask_.size() * 8))
        throw_formatted_error("Internal: register number %d too large for tracepoint", regnum);
    // Eight registers share a byte, the lowest number in the lowest bit: register 10 sets 0x04 in
    // byte 1. Marking a register again changes nothing, so callers need not look for duplicates.
    register_mask_[regnum / 8] |= static_cast<byte>(1 << (regnum % 8));
}

void collection_list::add_memrange(int base_register, std::int32_t start, std::int32_t length)
{
    verbose_printf_memrange(base_register, start, length);
    // Kept as start and end, the end being the first byte past the range. The sum is unsigned
    // because signed overflow is undefined: 0x7ffffff0 plus 0x20 gives 0x80000010, negative as
    // stored, and to_strings() gets 0x20 back by an unsigned subtraction.
    memranges_.push_back(
        {base_register, start,
         static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(length))});
    // An offset can be turned into an address only with the register's value, so the base register
    // is collected along with the range.
    if (base_register != -1)
        add_register(base_register);
}

void collection_list::add_agent_expr(agent_expr_ptr x)
{
    agent_exprs_.push_back(std::move(x));
}

void collection_list::add_expression_registers(const agent_expr& x)
{
    // Undoes the packing of the mask: bit 3 of byte 2 is register 19.
    for (std::size_t index = 0; index < x.reg_mask.size(); ++index)
        for (int bit = 0; bit < 8; ++bit)
            if (x.reg_mask[index] & (1 << bit))
                add_register(static_cast<int>(index * 8 + bit));
}

// The storage class decides how the value is fetched: as a memory range, as a register, or by
// bytecode. A class that cannot be collected is reported and left out instead of thrown, so the
// items after it are still encoded.
void collection_list::add_symbol(const symbol* sym, kivarch* arch, int frame_register, longest frame_offset,
                                 core_addr scope)
{
    const auto length = static_cast<std::int32_t>(check_typedef(sym->type)->length);
    const char* name = sym->print_name();
    bool as_expression = false;
    switch (sym->aclass) {
    case LOC_CONST:
        filtered_printf("constant %s (value %s) will not be collected.\n", name, std::to_string(sym->constant));
        return;
    case LOC_STATIC:
        // A struct in static storage goes through bytecode, while another static variable becomes
        // a range from its address and length.
        if (sym->type->code() == TYPE_CODE_STRUCT) {
            as_expression = true;
            break;
        }
        if (info_verbose)
            filtered_printf("LOC_STATIC %s: collect %ld bytes at %s.\n", name, length,
                            string_printf("%08x", static_cast<std::uint32_t>(sym->address)));
        add_memrange(-1, static_cast<std::int32_t>(sym->address), length);
        return;
    case LOC_REGISTER: {
        const int regnum = sym->register_ops->register_number(sym, arch);
        if (info_verbose)
            filtered_printf("LOC_REG[parm] %s: ", name);
        add_register(regnum);
        // A floating-point value wider than its register continues in the next one: 8 bytes with
        // 4-byte registers take regnum and regnum + 1.
        if (sym->type->code() == TYPE_CODE_FLT && length > register_size(arch, regnum))
            add_register(regnum + 1);
        return;
    }
    case LOC_REF_ARG:
        filtered_printf("Sorry, don't know how to do LOC_REF_ARG yet.\n");
        filtered_printf("       (will not collect %s)\n", name);
        return;
    case LOC_ARG:
    case LOC_LOCAL: {
        // With a frame offset of 16 and a symbol offset of -20 the variable lies at -4 from the
        // frame register. For register 6 and 4 bytes, to_strings() writes "M6,fffffffc,4".
        const auto offset = static_cast<std::int32_t>(frame_offset + sym->constant);
        if (info_verbose)
            filtered_printf("LOC_LOCAL %s: Collect %ld bytes at offset %s from frame ptr reg %d\n", name, length,
                            string_printf("%08x", static_cast<std::uint32_t>(offset)), frame_register);
        add_memrange(frame_register, offset, length);
        return;
    }
    case LOC_REGPARM_ADDR: {
        const int regnum = sym->register_ops->register_number(sym, arch);
        if (info_verbose)
            filtered_printf("LOC_REGPARM_ADDR %s: Collect %ld bytes at offset %s from reg %d\n", name, length,
                            "00000000", regnum);
        // The register holds the address of the value, not the value, so the range starts at
        // offset 0 from it.
        add_memrange(regnum, 0, length);
        return;
    }
    case LOC_UNRESOLVED:
    case LOC_COMPUTED: as_expression = true; break;
    case LOC_OPTIMIZED_OUT: filtered_printf("%s has been optimized out of existence.\n", name); return;
    default: filtered_printf("%s: don't know symbol class %d\n", name, static_cast<int>(sym->aclass)); return;
    }
    if (!as_expression)
        return;
    agent_expr_ptr x = compile_trace_variable(scope, arch, sym);
    // Null is treated like LOC_OPTIMIZED_OUT: a message is printed and nothing is added.
    if (!x) {
        filtered_printf("%s has been optimized out of existence.\n", name);
        return;
    }
    agent_expr_analyse(*x);
    check_agent_expr_requirements(*x);
    add_expression_registers(*x);
    add_agent_expr(std::move(x));
}

void collection_list::sort_memranges()
{
    // Puts ranges that can be merged next to each other, which the single pass below relies on.
    // Ranges with different bases stay apart, since the distance between two registers' values is
    // not known here.
    std::ranges::sort(memranges_, [](const memrange& a, const memrange& b) {
        if (a.base_register != b.base_register)
            return a.base_register < b.base_register;
        return start_before(a, b);
    });
    // Index of the last merged range; it stays below i, so no range is overwritten before it is
    // read. Absolute ranges 0x100-0x110, 0x108-0x120, 0x120-0x124 and 0x200-0x204 become
    // 0x100-0x124 and 0x200-0x204, with kept ending at 1.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < memranges_.size(); ++i) {
        memrange& last = memranges_[kept];
        const memrange& next = memranges_[i];
        // A range that starts exactly where the last one ends is joined as well. One that lies
        // wholly inside the last must not shorten it, hence the second comparison.
        if (next.base_register == last.base_register && not_after(last, next.start, last.end)) {
            if (!not_after(last, next.end, last.end))
                last.end = next.end;
        } else {
            memranges_[++kept] = next;
        }
    }
    // For an empty list, resizing to kept + 1 would create a range that no one asked for.
    if (!memranges_.empty())
        memranges_.resize(kept + 1);
}

// "L" and the register mask get items of their own, while memory ranges and then bytecode are
// packed together into shared ones. Nothing is merged here, so sort_memranges() belongs before
// this call.
std::vector<std::string> collection_list::to_strings() const
{
    std::vector<std::string> items;
    if (collect_static_data_) {
        if (info_verbose)
            filtered_printf("\nCollecting static trace data\n");
        items.emplace_back("L");
    }
    // Zero bytes at the top of the mask are left out, and with no register marked there is no "R"
    // item. The highest byte is written first, so registers 0 and 10 give "R0401".
    int highest = static_cast<int>(register_mask_.size()) - 1;
    while (highest >= 0 && register_mask_[highest] == 0)
        --highest;
    if (highest >= 0) {
        if (info_verbose)
            filtered_printf("\nCollecting registers (mask): 0x");
        std::string item = "R";
        for (int index = highest; index >= 0; --index) {
            item += string_printf("%02X", register_mask_[index]);
            if (info_verbose)
                filtered_printf("%02X", register_mask_[index]);
        }
        if (info_verbose)
            filtered_printf("\n");
        items.push_back(std::move(item));
    }

    std::string current;
    const auto close_current = [&] {
        if (!current.empty())
            items.push_back(std::exchange(current, {}));
    };
    if (info_verbose && !memranges_.empty())
        filtered_printf("Collecting memranges: \n");
    for (const memrange& range : memranges_) {
        check_quit();
        if (current.size() > memrange_item_limit)
            close_current();
        const auto start = static_cast<std::uint32_t>(range.start);
        const std::uint32_t length = static_cast<std::uint32_t>(range.end) - start;
        if (info_verbose)
            filtered_printf("(%d, %s, %ld)\n", range.base_register, string_printf("%08x", start), length);
        // Base -1 is written out as text, because %X would turn it into FFFFFFFF.
        if (range.base_register == -1)
            current += string_printf("M-1,%08x,%X", start, length);
        else
            current += string_printf("M%X,%08x,%X", range.base_register, start, length);
    }
    for (const agent_expr_ptr& x : agent_exprs_) {
        check_quit();
        // "X", 8 digits of length and a comma make 10 characters, and each byte of code adds 2.
        // With 100 characters in current, 40 bytes of code would make 190, so a new item is begun.
        // An expression is not split between items.
        if (current.size() + 10 + 2 * x->bytes.size() > item_limit)
            close_current();
        current += string_printf("X%08X,", x->bytes.size());
        for (const byte part : x->bytes)
            current += string_printf("%02x", part);
    }
    // Ranges and expressions wait in current until an item is full; without this call the last
    // ones would be lost.
    close_current();
    return items;
}

// ---- Operations

void check_agent_expr_requirements(const agent_expr& x)
{
    // A flaw, or a stack that sinks below its start, is put down to the generated bytecode and
    // raised as an internal error. Too deep a stack can come from what the user typed, so it is an
    // ordinary error: a height of 20 passes, 21 does not.
    if (x.flaw != ax_flaw::none)
        KIV_INTERNAL_ERROR("expression is malformed");
    if (x.min_height < 0)
        KIV_INTERNAL_ERROR("expression has min height < 0");
    if (x.max_height > deepest_agent_stack)
        throw_formatted_error("Expression is too complicated.");
}

std::string_view parse_collect_options(std::string_view text)
{
    KIV_ASSERT(text.starts_with('/'));
    const char format = char_at(text, 1);
    if (format != 's')
        throw_formatted_error("Undefined collection format \"%c\".", format);
    if (!current_target.to_string_tracing())
        throw_formatted_error("Target does not support \"/s\" option for string tracing.");
    text.remove_prefix(2);
    // The result is left in the global limit. "/s80 name" sets 80 and returns "name"; "/s name"
    // takes the user's print limit for elements instead.
    string_collect_limit = static_cast<int>(user_print_settings.elements);
    const std::string_view digits = take_while(text, is_digit);
    if (!digits.empty())
        string_collect_limit = leading_integer(digits);
    return skip_spaces(text);
}

std::string_view parse_collect_options_if_any(std::string_view text)
{
    return text.starts_with('/') ? parse_collect_options(text) : text;
}

std::optional<int> while_stepping_count(std::string_view line)
{
    // Expects the whole line and skips its first word itself. Base 0 lets strtol read hexadecimal
    // and octal, so "ws 0x10" gives 16 and "ws 010" gives 8. A word that is no number reads as 0
    // and is refused like a count of zero or less.
    std::string_view rest = skip_spaces(line);
    take_while(rest, [](char c) { return !is_space(c); });
    const std::string count(skip_spaces(rest));
    if (count.empty())
        return std::nullopt;
    const long steps = std::strtol(count.c_str(), nullptr, 0);
    if (steps <= 0 || steps > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(steps);
}

int tracepoint_step_count(const command_lines* actions)
{
    // The first while-stepping action decides. A null list, a list without such an action, or a
    // count that cannot be used gives 0.
    if (actions)
        for (const command_line& action : *actions)
            if (action.kind == control_kind::while_stepping)
                return while_stepping_count(action.line).value_or(0);
    return 0;
}

void validate_action_line(std::string_view line, tracepoint* t)
{
    const std::string_view text = skip_spaces(line);
    if (text.empty() || text.starts_with('#'))
        return;
    const action_word word = classify_action(text);
    switch (word.kind) {
    case action_kind::unknown: throw_formatted_error("`%s' is not a tracepoint action, or is ambiguous.", text);
    case action_kind::collect: return validate_collect_items(word.rest, t, false);
    case action_kind::teval: return validate_collect_items(word.rest, t, true);
    case action_kind::while_stepping:
        // The count is read from text, not from word.rest: while_stepping_count() skips a word,
        // and in word.rest that word would be the count itself.
        if (word.rest.empty() || !while_stepping_count(text))
            throw_formatted_error("while-stepping step count `%s' is malformed.", line);
        return;
    case action_kind::end: return;
    default: throw_formatted_error("`%s' is not a supported tracepoint action.", line);
    }
}

command_lines tracepoint_action_lines(tracepoint* t)
{
    command_lines actions;
    if (!default_collect.empty()) {
        const std::string line = "collect " + default_collect;
        // Setting default-collect ran no check, and what its names mean depends on this
        // tracepoint's locations, so an error in it is thrown here, before anything is encoded.
        validate_action_line(line, t);
        actions.push_back({.line = line});
    }
    if (const command_lines* own = breakpoint_commands(t))
        actions.insert(actions.end(), own->begin(), own->end());
    return actions;
}

encoded_actions encode_tracepoint_actions(tracepoint* t, const bp_location& location)
{
    // The frame base is asked for at this address, and locals are encoded as offsets from it, so
    // the result holds for this location; another location needs a call of its own.
    const register_and_offset frame_base = kivarch_virtual_frame_pointer(location.arch, location.address);
    const encoding_frame frame{location, frame_base.regnum, frame_base.offset};

    const command_lines actions = tracepoint_action_lines(t);

    collection_list collect, stepping;
    encode_actions(actions, frame, collect, &stepping);
    // Both lists are merged before they are turned into text, so that memory named by several
    // actions is requested once.
    collect.sort_memranges();
    stepping.sort_memranges();
    return {collect.to_strings(), stepping.to_strings()};
}

void register_action_commands()
{
    add_top_command("end", command_class::tracepoints, end_actions_pseudocommand,
                    "Ends a list of commands or actions.\n"
                    "Several KIV commands allow you to enter a list of commands or actions.\n"
                    "Entering \"end\" on a line by itself is the normal way to terminate\n"
                    "such a list.\n\n"
                    "Note: the \"end\" command cannot be used at the kiv prompt.");
    add_top_command("while-stepping", command_class::tracepoints, while_stepping_pseudocommand,
                    "Specify single-stepping behavior at a tracepoint.\n"
                    "Argument is number of instructions to trace in single-step mode\n"
                    "following the tracepoint.  This command is normally followed by\n"
                    "one or more \"collect\" commands, to specify what to collect\n"
                    "while single-stepping.\n\n"
                    "Note: this command can only be used in a tracepoint \"actions\" list.");
    add_top_alias("ws", "while-stepping", command_class::aliases, false);
    add_top_alias("stepping", "while-stepping", command_class::aliases, false);
    add_top_command("collect", command_class::tracepoints, collect_pseudocommand,
                    "Specify one or more data items to be collected at a tracepoint.\n"
                    "Accepts a comma-separated list of (one or more) expressions.  KIV will\n"
                    "collect all data (variables, registers) referenced by that expression.\n"
                    "Also accepts the following special arguments:\n"
                    "    $regs   -- all registers.\n"
                    "    $args   -- all function arguments.\n"
                    "    $locals -- all variables local to the block/function scope.\n"
                    "    $_sdata -- static tracepoint data (ignored for non-static tracepoints).\n"
                    "Note: this command can only be used in a tracepoint \"actions\" list.");
    add_top_command("teval", command_class::tracepoints, teval_pseudocommand,
                    "Specify one or more expressions to be evaluated at a tracepoint.\n"
                    "Accepts a comma-separated list of (one or more) expressions.\n"
                    "The result of each evaluation will be discarded.\n"
                    "Note: this command can only be used in a tracepoint \"actions\" list.");
    add_top_command("actions", command_class::tracepoints, actions_command,
                    "Specify the actions to be taken at a tracepoint.\n"
                    "Tracepoint actions may include collecting of specified data,\n"
                    "single-stepping, or enabling/disabling other tracepoints,\n"
                    "depending on target's capabilities.");
    add_setshow_string_cmd(default_collect, {.name = "default-collect",
                                             .category = command_class::tracepoints,
                                             .set_doc = "Set the list of expressions to collect by default",
                                             .show_doc = "Show the list of expressions to collect by default"});
}

} // namespace kiv

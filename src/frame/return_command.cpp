// "return": making the selected frame return to its caller at once.

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/frame_values.h"
#include "frame/stack_commands.h"
#include "lang/ada/ada.h"
#include "lang/language.h"
#include "symtab/symbol.h"
#include "ui/query.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

namespace kiv {

namespace {

// The value in the type that the function, which may be null, returns.
value* evaluate_return_value(std::string_view text, const symbol* function)
{
    expression_ptr parsed = parse_expression(text);
    value* result = evaluate_expression(*parsed);

    type* return_type = function ? function->type->target_type() : nullptr;
    if (!return_type) {
        if (parsed->opcode_at(0) != UNOP_CAST)
            throw_formatted_error("Return value type not available for selected stack frame.\n"
                                  "Please use an explicit cast of the value to return.");
        return_type = value_type(result);
    } else if (symbol_language(function) == language_number::ada) {
        return ada_convert_result(result, check_typedef(return_type));
    }
    return value_cast(check_typedef(return_type), result);
}

bool confirm_return(std::string_view caveat, const symbol* function)
{
    if (function)
        return query_user("%sMake %s return now? ", caveat, function->print_name());
    return query_user("%sMake selected stack frame return now? ", caveat);
}

} // namespace

void return_command(std::string_view args, bool from_tty)
{
    frame_record* frame = get_selected_frame("No selected frame.");
    if (get_frame_type(get_current_frame()) == INLINE_FRAME || get_frame_type(frame) == INLINE_FRAME)
        throw_formatted_error("Can not force return from an inlined function.");
    symbol* function = get_frame_function(frame);
    kivarch* arch = get_frame_arch(frame);
    frame_id id = get_frame_id(frame);
    value* function_value = function ? read_var_value(function, frame) : nullptr;

    type* return_type = nullptr;
    std::span<const byte> return_bytes;
    std::string_view caveat;
    if (value* result = args.empty() ? nullptr : evaluate_return_value(args, function)) {
        return_type = check_typedef(value_type(result));
        bool is_void = return_type->code() == TYPE_CODE_VOID;
        if (!is_void && using_struct_return(arch, function_value, return_type))
            caveat = "The location at which to store the function's return value is unknown.\n"
                     "If you continue, the return value that you specified will be ignored.\n";
        else if (!is_void)
            return_bytes = value_contents(result); // now, for it may live in the frame that is about to go
    }
    if (from_tty && !confirm_return(caveat, function))
        throw_formatted_error("Not confirmed");

    frame = frame_find_by_id(id);
    if (!frame)
        throw_formatted_error("No selected frame.");
    frame_pop(frame);
    if (!return_bytes.empty()) {
        regcache* registers = get_current_regcache();
        kivarch_return_value(get_regcache_arch(registers), function_value, return_type, registers, {}, return_bytes);
        reinit_frame_cache();
    }

    // Returning from a function that the debugger called ends that call.
    if (get_frame_type(get_current_frame()) == DUMMY_FRAME)
        frame_pop(get_current_frame());

    select_frame(get_current_frame());
    if (from_tty)
        print_stack_frame(get_selected_frame(), true, SRC_AND_LOC);
}

} // namespace kiv

// Pairing a function's parameter with the argument at its call site.
#include "dwarf/entry_values.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/call_graph.h"
#include "dwarf/call_site.h"
#include "dwarf/expression_shapes.h"
#include "dwarf/location.h"
#include "dwarf/settings.h"
#include "frame/frame.h"
#include "ruk/architecture.h"
#include "ui/ui_file.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

struct entry_parameter {
    const call_site_param& passed;
    frame_record* caller;
    dwarf2_per_cu& caller_unit;

    std::span<const byte> expression(bool dereferenced) const
    {
        const std::span<const byte> chosen = dereferenced ? passed.data_value : passed.value;
        if (!chosen.data())
            throw_error(error_code::no_entry_value, "Cannot resolve DW_AT_GNU_call_site_data_value");
        return chosen;
    }
};

frame_record* require_caller(frame_record* frame, core_addr function)
{
    kivarch* arch = get_frame_arch(frame);
    if (kivarch* caller_arch = frame_unwind_arch(frame); caller_arch != arch)
        throw_error(error_code::no_entry_value,
                    "DW_OP_GNU_entry_value resolving callee kivarch %s (of %s (%s)) does not match caller kivarch %s",
                    kivarch_ruk_arch_info(arch)->printable_name, format_target_address(arch, function),
                    function_name_at(function), kivarch_ruk_arch_info(caller_arch)->printable_name);

    frame_record* caller = get_prev_frame(frame);
    if (!caller)
        throw_error(error_code::no_entry_value, "DW_OP_GNU_entry_value resolving requires caller of %s (%s)",
                    format_target_address(arch, function), function_name_at(function));
    return caller;
}

entry_parameter entry_parameter_for(frame_record* frame, call_site_param_key key)
{
    // The registers that an inlined function speaks of are those of the real function around it.
    while (get_frame_type(frame) == INLINE_FRAME && get_prev_frame_1(frame))
        frame = get_prev_frame_1(frame);

    kivarch* arch = get_frame_arch(frame);
    const core_addr function = get_frame_func(frame);
    frame_record* caller = require_caller(frame, function);
    const core_addr caller_pc = get_frame_pc(caller);
    const call_site* site = call_site_for_pc(arch, caller_pc);

    if (const core_addr target = call_site_to_target_addr(arch, *site, caller); target != function)
        throw_error(error_code::no_entry_value,
                    "DW_OP_GNU_entry_value resolving expects callee %s at %s but the called frame is for %s at %s",
                    function_name_at(target), format_target_address(arch, target), function_name_at(function),
                    format_target_address(arch, function));
    verify_no_self_tail_call(arch, function);

    const auto found = std::ranges::find(site->parameters, key, &call_site_param::key);
    if (found == site->parameters.end())
        throw_error(error_code::no_entry_value, "Cannot find matching parameter at DW_TAG_GNU_call_site %s at %s",
                    format_target_address(arch, caller_pc), function_name_at(caller_pc));
    return {*found, caller, *site->per_cu};
}

// A call site's expressions compute values, not locations.
value* entry_parameter_value(const entry_parameter& parameter, bool dereferenced, type* result_type)
{
    const std::span<const byte> given = parameter.expression(dereferenced);
    std::vector<byte> expression(given.begin(), given.end());
    expression.push_back(DW_OP_stack_value);
    return dwarf_evaluate_location(result_type, parameter.caller, expression, parameter.caller_unit);
}

// A reference whose object is shown as it was on entry, not as it is now.
class entry_reference final : public computed_value_ops {
public:
    explicit entry_reference(value* object) : object_(release_value(object)) {}

    void read(value*) override {} // it is never lazy

    value* coerce_reference(const value* reference) override
    {
        return check_typedef(value_type(reference))->code() == TYPE_CODE_REF ? value_copy(object_.get()) : nullptr;
    }

private:
    value_ref object_;
};

value* entry_value_of_parameter(type* parameter_type, frame_record* frame, call_site_param_key key)
{
    const entry_parameter parameter = entry_parameter_for(frame, key);
    value* passed = entry_parameter_value(parameter, false, parameter_type);
    type* resolved = check_typedef(parameter_type);
    if (resolved->code() != TYPE_CODE_REF || !resolved->target_type() || value_optimized_out(passed))
        return passed;

    const std::span<const byte> address = value_contents(passed);
    value* object = entry_parameter_value(parameter, true, resolved->target_type());
    value_lval_ref(object) = lval_memory;
    set_value_address(object, extract_typed_address(address, resolved));

    value* reference = allocate_computed_value(parameter_type, std::make_shared<entry_reference>(object));
    std::ranges::copy(address, value_contents_raw(reference).begin());
    set_value_lazy(reference, false);
    return reference;
}

} // namespace

void dwarf_expr_push_dwarf_reg_entry_value(dwarf_expr_context& context, frame_record* frame, call_site_param_key key,
                                           bool dereferenced)
{
    const entry_parameter parameter = entry_parameter_for(frame, key);
    dwarf_evaluate_in_frame(context, parameter.caller, parameter.expression(dereferenced), parameter.caller_unit);
}

value* entry_value_of_block(type* parameter_type, frame_record* frame, std::span<const byte> expression)
{
    using kind = call_site_param_key::kind_type;
    if (const std::optional<int> dwarf_reg = dwarf_block_is_register(expression))
        return entry_value_of_parameter(parameter_type, frame, {kind::dwarf_register, *dwarf_reg});
    if (const std::optional<longest> offset = dwarf_block_is_fb_offset(expression))
        return entry_value_of_parameter(parameter_type, frame, {kind::frame_base_offset, *offset});
    throw_error(error_code::no_entry_value, "DWARF-2 expression error: DW_OP_GNU_entry_value is supported only for "
                                            "single DW_OP_reg* or for DW_OP_fbreg(*)");
}

void trace_entry_value_failure(const exception& failure)
{
    if (entry_values_debug)
        exception_print(*std_out_stream, failure);
}

} // namespace kiv

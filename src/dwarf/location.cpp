// Evaluating a symbol's location into a value.
#include "dwarf/location.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "dwarf/die_reader.h"
#include "dwarf/die_services.h"
#include "dwarf/dynamic_types.h"
#include "dwarf/entry_values.h"
#include "dwarf/frame_unwinder.h"
#include "dwarf/location_list.h"
#include "dwarf/location_text.h"
#include "dwarf/per_objfile.h"
#include "dwarf/pieced_value.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "symtab/block.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "target/target.h"
#include "utility/dwarf_constants.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// Runs the DWARF expression that says where a symbol lies and makes a value from the place it
// arrives at. The two tables of functions near the end, for a single expression and for a location
// list, are the ways in for symbols; a list is first narrowed to the expression for one pc. An
// expression runs in a context whose callbacks supply what it asks for: one set reads the real
// frame and memory, the other hands out made-up numbers and notes whether a frame was wanted. The
// evaluator runs the expression first, keeps the places found, and only then builds the value from
// them.
dwarf_expr_environment unit_environment(dwarf2_per_cu& unit, dwarf_expr_callbacks& callbacks)
{
    const comp_unit_head& header = per_cu_header_of(unit);
    return {objfile_arch(per_cu_objfile(unit)), header.address_size, header.ref_addr_size(), per_cu_text_offset(unit),
            &callbacks};
}

// A null frame is passed along freely and stopped only here, at the moment something needs it. A
// variable at a fixed address can thus be read with no frame, while one in a register ends in this
// error.
frame_record* require_frame(frame_record* frame)
{
    if (!frame)
        throw_formatted_error("No frame selected.");
    return frame;
}

value* register_value(type* value_type, int dwarf_reg, frame_record* frame)
{
    return value_from_register(value_type, require_dwarf_register(get_frame_arch(require_frame(frame)), dwarf_reg),
                               frame);
}

// Answers an expression from the real frame, unit and target. The context's environment holds a
// plain pointer to it, so it must live until the evaluation is over.
class symbol_callbacks final : public dwarf_expr_callbacks {
public:
    symbol_callbacks(frame_record* frame, dwarf2_per_cu& unit, std::optional<core_addr> object = std::nullopt)
        : frame_(frame), unit_(unit), object_(object)
    {
    }

    core_addr read_reg(int dwarf_reg) override
    {
        // Throws on a null frame, which is why the plain field can be passed below.
        kivarch* arch = get_frame_arch(frame());
        return address_from_register(arch_builtin_types(arch).builtin_data_pointer,
                                     require_dwarf_register(arch, dwarf_reg), frame_);
    }

    value* read_reg_as(int dwarf_reg, type* base_type) override { return register_value(base_type, dwarf_reg, frame_); }
    void read_mem(core_addr address, std::span<byte> buffer) override { read_memory(address, buffer); }
    core_addr frame_cfa() override { return cfi_frame_cfa(frame()); }
    // An object is given only where a bound or length is computed; other evaluations fall back to
    // the base class's answer.
    core_addr object_address() override { return object_? *object_ : dwarf_expr_callbacks::object_address(); }
    core_addr addr_at_index(ulongest index) override { return unit_address_at_index(unit_, index); }
    type* base_type_of_die(std::uint32_t die) override { return die_type_at_unit_offset(unit_, die); }

    // An inlined function uses the frame base of the one that it is in.
    std::span<const byte> frame_base() override
    {
        const block* scope = get_frame_block(frame());
        const symbol* function = scope ? block_containing_noninlined_function(scope) : nullptr;
        if (!function)
            throw_formatted_error("No function found for block");
        // The frame base may itself be given by a location list, so the pc decides which
        // expression is returned.
        return func_frame_base_block(function, frame_pc());
    }

    core_addr tls_address(core_addr offset) override
    {
        return target_translate_tls_address(per_cu_objfile(unit_), offset);
    }

    std::span<const byte> dwarf_procedure(std::uint32_t die) override
    {
        // The pc is passed as a function rather than a number, so that merely getting here does
        // not demand a frame.
        return dwarf_procedure_block(unit_, die, [&] { return frame_pc(); });
    }

    void push_entry_value(dwarf_expr_context& context, call_site_param_key key, bool dereferenced) override
    {
        dwarf_expr_push_dwarf_reg_entry_value(context, frame(), key, dereferenced);
    }

private:
    frame_record* frame() const { return require_frame(frame_); }
    core_addr frame_pc() const { return get_frame_address_in_block(frame()); }

    frame_record* frame_;
    dwarf2_per_cu& unit_;
    std::optional<core_addr> object_;
};

// Lets an expression run on made-up numbers, to see whether it asks for anything that only a frame can give.
class needs_frame_callbacks final : public dwarf_expr_callbacks {
public:
    explicit needs_frame_callbacks(dwarf2_per_cu& unit) : unit_(unit) {}

    bool frame_was_needed() const { return needs_frame_; }

    core_addr read_reg(int) override { return from_frame(); }
    core_addr frame_cfa() override { return from_frame(); }
    core_addr tls_address(core_addr) override { return from_frame(); }
    // Memory at a fixed address can be read without a frame, so this does not count as needing
    // one. If the address came from a register, that request has already been noted.
    void read_mem(core_addr, std::span<byte> buffer) override { std::ranges::fill(buffer, 0); }
    core_addr addr_at_index(ulongest) override { return 1; }
    type* base_type_of_die(std::uint32_t die) override { return die_type_at_unit_offset(unit_, die); }

    std::span<const byte> frame_base() override
    {
        // Static because the span returned outlives the call. The expression pushes 0, so an
        // offset of -16 from the frame base comes out as plain -16.
        static constexpr byte zero[] = {DW_OP_lit0};
        from_frame();
        return zero;
    }

    std::span<const byte> dwarf_procedure(std::uint32_t die) override
    {
        return dwarf_procedure_block(unit_, die, [&] { return from_frame(); });
    }

    void push_entry_value(dwarf_expr_context& context, call_site_param_key, bool) override
    {
        // One number has to be pushed, as a real entry value would leave one; otherwise the
        // operations after it would find the stack too short.
        context.push_address(from_frame());
    }

private:
    core_addr from_frame()
    {
        needs_frame_ = true;
        return 1;
    }

    dwarf2_per_cu& unit_;
    bool needs_frame_ = false;
};

// Tells whether reading the variable takes a frame, by a trial run and then by a look at the kind
// of place it ended in. An empty expression needs none, since it gives an optimized-out value
// whatever the frame.
bool exprloc_needs_frame(std::span<const byte> expression, dwarf2_per_cu& unit)
{
    if (expression.empty())
        return false;
    // A shortcut that looks at the first operation only; a use of the frame base further on is
    // found by the trial run.
    if (expression.front() == DW_OP_fbreg) // nearly every local variable
        return true;

    const scoped_value_mark temporaries;
    needs_frame_callbacks callbacks(unit);
    dwarf_expr_context context(unit_environment(unit, callbacks));
    try {
        context.evaluate(expression);
    } catch (const error_exception&) {
        // The made-up numbers may have caused it. If not, the real evaluation will report it.
        if (!callbacks.frame_was_needed())
            throw;
    }
    // A failed run that had asked for a frame also ends up here, so the places below are looked at
    // only after a run that finished.
    if (callbacks.frame_was_needed())
        return true;
    // An expression that merely names a register never calls read_reg, so the flag is still false,
    // yet reading that register takes a frame.
    if (context.pieces().empty())
        return context.whole_location().location() == DWLOC_REGISTER;
    return std::ranges::count(context.pieces(), DWLOC_REGISTER, &dwarf_piece::location) != 0;
}

[[noreturn]] void outside_object()
{
    throw_formatted_error("access outside bounds of object referenced via synthetic pointer");
}

// Makes the value of an object, or of the part of one that an implicit pointer selects.
class location_evaluator {
public:
    // No offset means the whole object is wanted. An offset of 0 is not the same: it still marks a
    // synthetic pointer, with stricter rules on size and on which bytes are taken.
    location_evaluator(type* value_type, frame_record* frame, dwarf2_per_cu& unit,
                       std::optional<longest> pointer_offset)
        : type_(value_type), length_(check_typedef(value_type)->length), frame_(frame), unit_(unit),
          through_pointer_(pointer_offset.has_value()), offset_(pointer_offset.value_or(0))
    {}

    value* evaluate(std::span<const byte> expression)
    {
        // Must come first: the later casts of the offset to int, and the sums that add the length
        // to it, rely on this range.
        if (offset_ < 0 || offset_ > INT32_MAX)
            outside_object();
        if (expression.empty())
            return allocate_optimized_out_value(type_);

        try {
            locate(expression);
        } catch (const error_exception& failure) {
            return value_after_failure(failure);
        }
        // There is always a first place here, because locate adds the whole location when the
        // expression gave no pieces.
        value* result = is_pieced_ ? pieced_value() : value_at_place(places_.front());
        set_value_initialized(result, initialized_);
        return result;
    }

private:
    // Fills in the places without making the result. The mark ends with this function, so the
    // result, made afterwards, is not among the temporaries it covers.
    void locate(std::span<const byte> expression)
    {
        const scoped_value_mark temporaries;
        symbol_callbacks callbacks(frame_, unit_);
        dwarf_expr_context context(unit_environment(unit_, callbacks));
        context.evaluate(expression);

        initialized_ = context.initialized();
        places_ = std::move(context.pieces());
        is_pieced_ = !places_.empty();
        if (!is_pieced_)
            places_.push_back(context.whole_location());
    }

    // Two failures become values, so that a variable can still be shown: a missing entry value
    // reads as optimized out, and unavailable data as an object with all its bytes marked so. Any
    // other error goes on to the caller.
    value* value_after_failure(const error_exception& failure) const
    {
        if (failure.code == error_code::no_entry_value) {
            trace_entry_value_failure(failure);
            return allocate_optimized_out_value(type_);
        }
        if (failure.code != error_code::not_available)
            throw failure;
        value* result = allocate_value(type_);
        mark_value_bytes_unavailable(result, 0, static_cast<int>(length_));
        return result;
    }

    value* pieced_value()
    {
        // Counts the bits from the start of the object to the end of the wanted part. For 8 bytes
        // at offset 0 that is 64; a single 32-bit piece leaves 32 missing. Taking the smaller
        // number keeps the unsigned count from wrapping when the pieces hold more than is needed.
        ulongest missing_bits = 8 * (static_cast<ulongest>(offset_) + length_);
        for (const dwarf_piece& piece : places_)
            missing_bits -= std::min(missing_bits, piece.bit_size);
        if (missing_bits != 0) {
            if (through_pointer_)
                outside_object();
            places_.push_back({.bit_size = missing_bits}); // a compiler may leave out the last pieces that are nowhere
        }

        // The places are moved away here, so an evaluator serves for one evaluation only.
        value* result = make_pieced_value(type_, std::move(places_), frame_, unit_);
        // The pieces describe the object from its beginning; the offset then selects the part
        // within them.
        set_value_offset(result, static_cast<int>(offset_));
        return result;
    }

    value* value_at_place(const dwarf_piece& place) const
    {
        switch (place.location()) {
        case DWLOC_MEMORY: {
            const auto& memory = std::get<dwarf_in_memory>(place.place);
            // Not value_at_lazy: an object whose type has no bytes, as decltype(nullptr) has none, is still an
            // object at its address, and prints as the void it is rather than as a dereference of void.
            value* result = value_from_contents_and_address(type_, {}, memory.address + static_cast<core_addr>(offset_));
            set_value_stack(result, memory.on_stack);
            return result;
        }
        case DWLOC_REGISTER:
            if (offset_ != 0)
                throw_formatted_error("cannot use offset on synthetic pointer to register");
            return register_value(type_, std::get<dwarf_in_register>(place.place).dwarf_reg, frame_);
        case DWLOC_STACK: return value_of_number(std::get<dwarf_computed>(place.place).number.get());
        case DWLOC_LITERAL: return value_from_bytes(type_, wanted_bytes(std::get<dwarf_literal>(place.place).bytes));
        case DWLOC_OPTIMIZED_OUT: return allocate_optimized_out_value(type_);
        default: KIV_INTERNAL_ERROR("invalid location type");
        }
    }

    // For a result that the expression computed and that lies nowhere in the target. The unit's
    // architecture gives the byte order, so no frame is needed.
    value* value_of_number(value* number) const
    {
        const std::span<const byte> bytes = value_contents(number);
        const byte_order order = kivarch_byte_order(objfile_arch(per_cu_objfile(unit_)));

        // A compiler may describe a wide integer by a narrow one that has the same value.
        if (!through_pointer_ && bytes.size() < length_ && is_integral_type(value_type(number)) &&
            is_integral_type(type_)) {
            // The wanted type, not the number's own, decides how it is widened. Four bytes of ff
            // become -1 for a signed 8-byte type and 4294967295 for an unsigned one.
            byte_cursor in(bytes, order);
            return check_typedef(type_)->is_unsigned() ? value_from_ulongest(type_, in.unsigned_of_size(bytes.size()))
                                                       : value_from_longest(type_, in.signed_of_size(bytes.size()));
        }

        return value_from_bytes(type_, wanted_bytes(bytes));
    }

    // Of a computed or literal object wider than the type, a big-endian machine keeps the last bytes, where the
    // least significant lie, and another the first. A synthetic pointer's offset says itself where its part begins.
    std::span<const byte> wanted_bytes(std::span<const byte> object) const
    {
        const std::span<const byte> rest = bytes_from_offset(object);
        const byte_order order = kivarch_byte_order(objfile_arch(per_cu_objfile(unit_)));
        // For a 4-byte type and an 8-byte object, a big-endian machine yields bytes 4 to 7 and a
        // little-endian one bytes 0 to 3. Through a pointer with offset 2, both yield bytes 2 to
        // 5.
        return order == byte_order::big && !through_pointer_ ? rest.last(length_) : rest.first(length_);
    }

    std::span<const byte> bytes_from_offset(std::span<const byte> object) const
    {
        // With an 8-byte object and a 4-byte type, offset 4 just fits, as 4 + 4 is 8, while offset
        // 6 would reach 10 and is refused. The callers rely on this when they take length_ bytes
        // from the rest.
        if (static_cast<ulongest>(offset_) + length_ > object.size())
            outside_object();
        return object.subspan(static_cast<std::size_t>(offset_));
    }

    type* type_;
    std::size_t length_;
    frame_record* frame_;
    dwarf2_per_cu& unit_;
    bool through_pointer_;
    longest offset_;

    std::vector<dwarf_piece> places_;
    bool is_pieced_ = false;
    bool initialized_ = true;
};

// Only for symbols that use the single-expression table; a location list here would make std::get
// throw.
const exprloc_baton& expression_of(const symbol* sym)
{
    return std::get<exprloc_baton>(dwarf_location_of(sym).place);
}

// The type may have bounds or a length known only at run time, so it is resolved after the object
// has been located, with the same frame.
value* read_located(const symbol* sym, frame_record* frame, const exprloc_baton& location)
{
    return resolve_dynamic_value(dwarf_evaluate_location(sym->type, frame, location.data, *location.per_cu), frame);
}

value* exprloc_read_variable(const symbol* sym, frame_record* frame)
{
    return read_located(sym, frame, expression_of(sym));
}

value* exprloc_read_variable_at_entry(const symbol* sym, frame_record* frame)
{
    return entry_value_of_block(sym->type, require_frame(frame), expression_of(sym).data);
}

bool exprloc_read_needs_frame(const symbol* sym)
{
    return exprloc_needs_frame(expression_of(sym).data, *expression_of(sym).per_cu);
}

value* loclist_read_variable(const symbol* sym, frame_record* frame)
{
    // Without a frame the list is searched for pc 0.
    return read_located(sym, frame, symbol_location_at(sym, frame ? get_frame_address_in_block(frame) : 0));
}

// Uses the expression that holds at the function's entry, not the one for the current pc. With no
// frame, no known function start or no expression there, the value is optimized out rather than an
// error.
value* loclist_read_variable_at_entry(const symbol* sym, frame_record* frame)
{
    if (const std::optional<core_addr> entry = frame ? get_frame_func_if_available(frame) : std::nullopt)
        if (const std::span<const byte> expression = symbol_location_at(sym, *entry).data; !expression.empty())
            return entry_value_of_block(sym->type, frame, expression);
    return allocate_optimized_out_value(sym->type);
}

// Which expression applies depends on the pc, so a frame is needed even if the expression itself
// asks for nothing from it.
bool loclist_read_needs_frame(const symbol*)
{
    return true;
}

} // namespace

// A symbol is recognized by the address of this table, in dwarf_location_of, so a copy of it would
// not pass there.
symbol_location_ops exprloc_symbol_ops{
    .read_variable = exprloc_read_variable,
    .read_variable_at_entry = exprloc_read_variable_at_entry,
    .read_needs_frame = exprloc_read_needs_frame,
    .describe_location = exprloc_describe_location,
};

symbol_location_ops loclist_symbol_ops{
    .read_variable = loclist_read_variable,
    .read_variable_at_entry = loclist_read_variable_at_entry,
    .read_needs_frame = loclist_read_needs_frame,
    .describe_location = loclist_describe_location,
};

// The location data carries no type of its own; the symbol's table of functions is what vouches
// for the cast, hence the assertion before it.
const dwarf_symbol_location& dwarf_location_of(const symbol* sym)
{
    KIV_ASSERT(sym->location_data && (sym->ops == &exprloc_symbol_ops || sym->ops == &loclist_symbol_ops));
    return *static_cast<const dwarf_symbol_location*>(sym->location_data);
}

// For a single expression the pc plays no part. The callers that test the result take an empty
// expression to mean that there is no location at that pc.
exprloc_baton symbol_location_at(const symbol* sym, core_addr pc)
{
    const auto& place = dwarf_location_of(sym).place;
    if (const auto* list = std::get_if<loclist_baton>(&place))
        return {dwarf2_find_location_expression(*list, pc), list->per_cu};
    return std::get<exprloc_baton>(place);
}

std::span<const byte> func_frame_base_block(const symbol* function, core_addr pc)
{
    // Tested first because dwarf_location_of asserts that there is location data. A function
    // without it, or with nothing for this pc, gets the error below.
    if (function->location_data)
        if (const std::span<const byte> expression = symbol_location_at(function, pc).data; !expression.empty())
            return expression;
    throw_formatted_error("Could not find the frame base for \"%s\".", symbol_display_name(function));
}

value* dwarf_evaluate_location(type* value_type, frame_record* frame, std::span<const byte> expression,
                               dwarf2_per_cu& unit)
{
    return location_evaluator(value_type, frame, unit, std::nullopt).evaluate(expression);
}

value* dwarf_evaluate_pointee(type* value_type, frame_record* frame, const exprloc_baton& object, longest byte_offset)
{
    return location_evaluator(value_type, frame, *object.per_cu, byte_offset).evaluate(object.data);
}

// Computes a bare number, such as an array bound, instead of an object. The object's address is
// available to the expression through the callbacks in either case, and is also on the stack at
// the start if with_object_pushed is set.
ulongest dwarf_evaluate_number(frame_record* frame, std::span<const byte> expression, dwarf2_per_cu& unit,
                               core_addr object_address, bool with_object_pushed)
{
    if (expression.empty())
        throw_formatted_error("An empty expression computes nothing");
    const scoped_value_mark temporaries;
    symbol_callbacks callbacks(frame, unit, object_address);
    dwarf_expr_context context(unit_environment(unit, callbacks));
    if (with_object_pushed)
        context.push_address(object_address);
    context.evaluate(expression);
    if (!context.pieces().empty())
        throw_formatted_error("A bound or length cannot be in pieces");
    const dwarf_piece result = context.whole_location();
    // An expression that pushes 5 and declares it to be the value itself arrives here and gives 5.
    // Other results are read as an address, and that address is the number.
    if (const auto* computed = std::get_if<dwarf_computed>(&result.place))
        return static_cast<ulongest>(value_as_long(computed->number.get()));
    return context.result_address("a bound or length");
}

// Runs an expression inside a context the caller already has, so what it leaves on the stack stays
// there for the caller. The environment goes with this one call, as the callbacks it points to end
// with it.
void dwarf_evaluate_in_frame(dwarf_expr_context& context, frame_record* frame, std::span<const byte> expression,
                             dwarf2_per_cu& unit)
{
    symbol_callbacks callbacks(frame, unit);
    context.evaluate(expression, unit_environment(unit, callbacks));
}

} // namespace kiv

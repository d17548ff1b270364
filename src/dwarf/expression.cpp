// The operations of DWARF expressions.
#include "dwarf/expression.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "dwarf/expression_shapes.h"
#include "dwarf/operations.h"
#include "utility/dwarf_constants.h"
#include "value/arithmetic.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>

namespace kiv {
namespace {

// The depth is tested before it is raised, so an outermost run at depth 0 may have 256 runs nested
// inside it, and the next one throws. Procedures that call themselves, or a frame base that needs
// itself, end here instead of exhausting the native stack.
constexpr int recursion_limit = 256;
// The count belongs to the context and evaluate() does not reset it, so called procedures and
// frame base expressions draw on the same allowance as the expression that started them.
constexpr int operation_limit = 100'000; // for loops made of branches

// Untyped operations work on signed integers of 2, 4 or 8 bytes, made once for each architecture.
const data_key<kivarch, std::array<type*, 3>> generic_types_key;

[[noreturn]] void invalid_here(const char* operation)
{
    throw_formatted_error("%s is invalid in this context", operation);
}

[[noreturn]] void loop_detected(int count)
{
    throw_formatted_error("DWARF-2 expression error: Loop detected (%d).", count);
}

// The cursor remembers that a read failed, so callers read first and check afterwards. The number
// they got must not be used before this has returned.
void check_operand(const byte_cursor& in, const char* what)
{
    if (!in.ok())
        throw_formatted_error("DWARF expression error: ran off end of buffer reading %s value", what);
}

// Hands its argument back so that the check can be wrapped around a pop() or an operand in place.
// Floating-point and pointer types are among those refused.
value* require_integral(value* number)
{
    const type_code code = value_type(number)->code();
    if (code != TYPE_CODE_INT && code != TYPE_CODE_CHAR && code != TYPE_CODE_BOOL)
        throw_formatted_error("integral type expected in DWARF expression");
    return number;
}

// Compares by shape and not by identity, so base types described by different DIEs can be combined
// when code, signedness and length agree.
bool base_types_equal(const type* a, const type* b)
{
    return a->code() == b->code() && a->is_unsigned() == b->is_unsigned() && a->length == b->length;
}

// Gives the architecture's own integer type of the same length, for operations that must run with
// a chosen signedness. Lengths other than 1, 2, 4 and 8 throw, which also covers 16-byte integers.
type* integer_variant(kivarch* arch, const type* original, bool is_unsigned)
{
    const builtin_type_set& types = arch_builtin_types(arch);
    switch (original->length) {
    case 1: return is_unsigned ? types.builtin_uint8 : types.builtin_int8;
    case 2: return is_unsigned ? types.builtin_uint16 : types.builtin_int16;
    case 4: return is_unsigned ? types.builtin_uint32 : types.builtin_int32;
    case 8: return is_unsigned ? types.builtin_uint64 : types.builtin_int64;
    default:
        throw_formatted_error("no %s variant found for type, while evaluating DWARF expression",
                              is_unsigned ? "unsigned" : "signed");
    }
}

// An operation that says where an object is must be the last of its piece.
void dwarf_check_piece_follows(const byte_cursor& in, const char* operation)
{
    if (!in.at_end() && !is_piece_op(in.peek()))
        throw_formatted_error("DWARF-2 expression error: `%s' operations must be used either alone or in conjunction "
                              "with DW_OP_piece or DW_OP_bit_piece.",
                              operation);
}

// Clamps instead of truncating: 0x100000001 cast straight to int would typically come out as 1 and
// name a real register, while here it becomes INT_MAX.
int register_operand(ulongest number)
{
    return static_cast<int>(std::min<ulongest>(number, INT_MAX));
}

// The distance counts from the end of the branch's own operand, because operands are read before
// an operation runs. With the cursor at 10, a distance of -4 continues at 6.
void branch(byte_cursor& in, longest distance)
{
    const longest target = static_cast<longest>(in.offset()) + distance;
    // This has to come before the clamp below, which works on unsigned numbers: a negative target
    // would turn into a huge one and quietly end the expression.
    if (target < 0)
        throw_formatted_error("DWARF expression error: branch before the start of the expression");
    // A target beyond the expression is pulled back to its end, which makes the loop in evaluate()
    // stop normally.
    in.seek(std::min<ulongest>(target, in.offset() + in.remaining()));
}

} // namespace

ulongest dwarf_read_uleb128(byte_cursor& in)
{
    const ulongest number = in.uleb128();
    check_operand(in, "uleb128");
    return number;
}

longest dwarf_read_sleb128(byte_cursor& in)
{
    const longest number = in.sleb128();
    check_operand(in, "sleb128");
    return number;
}

ulongest dwarf_read_unsigned(byte_cursor& in, std::size_t size)
{
    const ulongest number = in.unsigned_of_size(size);
    check_operand(in, "fixed-size");
    return number;
}

longest dwarf_read_signed(byte_cursor& in, std::size_t size)
{
    const longest number = in.signed_of_size(size);
    check_operand(in, "fixed-size");
    return number;
}

std::span<const byte> dwarf_read_bytes(byte_cursor& in, ulongest count)
{
    const std::span<const byte> bytes = in.bytes(count);
    check_operand(in, "block");
    return bytes;
}

// Numbers that do not fit an int are refused before the cast, and the architecture's answer is
// accepted only within its cooked registers. Callers therefore get either a usable register number
// or nothing.
std::optional<int> dwarf_reg_to_regnum(kivarch* arch, longest dwarf_reg)
{
    if (dwarf_reg < 0 || dwarf_reg > INT_MAX)
        return std::nullopt;
    const int regnum = kivarch_dwarf2_reg_to_regnum(arch, static_cast<int>(dwarf_reg));
    return regnum >= 0 && regnum < kivarch_num_cooked_regs(arch) ? std::optional(regnum) : std::nullopt;
}

// For callers that cannot go on without the register; the error shows the DWARF number, not the
// architecture's.
int require_dwarf_register(kivarch* arch, longest dwarf_reg)
{
    const std::optional<int> regnum = dwarf_reg_to_regnum(arch, dwarf_reg);
    if (!regnum)
        throw_formatted_error("Unable to access DWARF register number %s",
                              format_target_address(arch, static_cast<core_addr>(dwarf_reg)));
    return *regnum;
}

// The default goes through the integer that read_reg() gives, so the register's contents are taken
// as a number and then given the wanted type.
value* dwarf_expr_callbacks::read_reg_as(int dwarf_reg, type* base_type)
{
    return value_from_longest(base_type, read_reg(dwarf_reg));
}

// From here to push_entry_value() the defaults just throw, for contexts that have no frame,
// object, thread or unit to ask. An expression that needs one of these ends with an error instead
// of a made-up number.
std::span<const byte> dwarf_expr_callbacks::frame_base()
{
    invalid_here("DW_OP_fbreg");
}

core_addr dwarf_expr_callbacks::frame_cfa()
{
    invalid_here("DW_OP_call_frame_cfa");
}

core_addr dwarf_expr_callbacks::object_address()
{
    invalid_here("DW_OP_push_object_address");
}

core_addr dwarf_expr_callbacks::tls_address(core_addr)
{
    invalid_here("DW_OP_GNU_push_tls_address");
}

core_addr dwarf_expr_callbacks::addr_at_index(ulongest)
{
    invalid_here("DW_OP_GNU_addr_index");
}

std::span<const byte> dwarf_expr_callbacks::dwarf_procedure(std::uint32_t)
{
    invalid_here("DW_OP_call*");
}

type* dwarf_expr_callbacks::base_type_of_die(std::uint32_t)
{
    throw_formatted_error("Support for typed DWARF is not supported in this context");
}

void dwarf_expr_callbacks::push_entry_value(dwarf_expr_context&, call_site_param_key, bool)
{
    throw_formatted_error("Support for DW_OP_GNU_entry_value is unimplemented");
}

// The stack.

const dwarf_expr_context::dwarf_stack_entry& dwarf_expr_context::entry(std::size_t depth) const
{
    // Depth 0 is the top of the stack. With three entries, depth 2 is the oldest one and depth 3
    // throws; without this test the subtraction below would wrap around.
    if (depth >= stack_.size())
        throw_formatted_error("Asked for position %d of stack, stack only has %d elements on it.", depth,
                              stack_.size());
    return stack_[stack_.size() - 1 - depth];
}

// Reads the top as an address without popping it. The bytes are taken as unsigned, so a negative
// number of 4 bytes gives an address in the upper half of 32 bits and is not extended to 64.
core_addr dwarf_expr_context::top_address() const
{
    kivarch* arch = environment_.arch;
    value* number = require_integral(top());
    const ulongest address = extract_unsigned_integer(value_contents(number), kivarch_byte_order(arch));
    if (!kivarch_integer_to_address_p(arch))
        return static_cast<core_addr>(address);

    // The architecture's hook gets these bytes together with a type of the value's length, so the
    // buffer must cover the longer of that length and an address. A 2-byte value with 4-byte
    // addresses needs 4 bytes.
    std::vector<byte> bytes(std::max<std::size_t>(environment_.addr_size, value_type(number)->length));
    store_unsigned_integer(std::span(bytes).first(environment_.addr_size), kivarch_byte_order(arch), address);
    return kivarch_integer_to_address(arch, integer_variant(arch, value_type(number), true), bytes);
}

value* dwarf_expr_context::pop()
{
    value* number = top();
    stack_.pop_back();
    return number;
}

// The flag travels with the entry and ends up in the memory location made from it, which is how a
// result is known to lie in the program's stack.
void dwarf_expr_context::push_address(ulongest address, bool on_stack)
{
    stack_.push_back({value_from_ulongest(address_type(), address), on_stack});
}

type* dwarf_expr_context::generic_type(unsigned size) const
{
    // The slot is the size's power of two less one: 2, 4 and 8 bytes use slots 0, 1 and 2. Other
    // sizes have no slot, so callers pass only these.
    type*& made = generic_types_key.get_or_create(environment_.arch)[std::countr_zero(size) - 1];
    if (!made)
        made = arch_integer_type(environment_.arch, static_cast<int>(size) * 8, false, "<signed DWARF address type>");
    return made;
}

// The check here protects generic_type(), whose slot computation relies on a size of 2, 4 or 8.
type* dwarf_expr_context::address_type() const
{
    const unsigned size = environment_.addr_size;
    if (size != 2 && size != 4 && size != 8)
        throw_formatted_error("Unsupported address size in DWARF expressions: %d bits", size * 8);
    return generic_type(size);
}

type* dwarf_expr_context::wide_type() const
{
    address_type(); // which checks the address size
    return generic_type(8);
}

bool dwarf_expr_context::is_generic(const type* number_type) const
{
    // Comparing pointers is enough because generic_type() makes each type once for an
    // architecture. A base type from the debug info with the same shape is a different object and
    // counts as typed. With 8-byte addresses the two generic types are one.
    return number_type == address_type() || number_type == wide_type();
}

// An untyped number is held as wide as an address, which is how registers and memory give it, unless its value needs
// 64 bits. Arithmetic on two narrow numbers wraps as addresses do, which some compilers' idioms for sign extension
// rely on; others write constants that need the full width, and expect the stack to keep it.
value* dwarf_expr_context::untyped_number(ulongest number) const
{
    const unsigned bits = 8 * environment_.addr_size;
    // The number fits if extending its low bits gives it back. With 4-byte addresses 0x7fffffff
    // and -1 stay narrow, but 0x80000000 would come back negative and so is held in 8 bytes.
    const bool fits = bits >= 64 || sign_extend(number, bits) == static_cast<longest>(number);
    return value_from_ulongest(fits ? address_type() : wide_type(), number);
}

value* dwarf_expr_context::untyped(value* number) const
{
    type* number_type = value_type(number);
    if (is_generic(number_type))
        return number;
    // Drops a base type from the debug info but keeps the number: a value longer than an address
    // goes to the 8-byte type, so its upper half is not cut off.
    return value_cast(number_type->length > environment_.addr_size ? wide_type() : address_type(), number);
}

// Of two untyped numbers of different widths, the narrow one is widened, keeping its value.
std::pair<value*, value*> dwarf_expr_context::same_width(value* first, value* second) const
{
    type* first_type = value_type(first);
    type* second_type = value_type(second);
    // Typed operands are left alone even when their lengths differ; execute_binary() then rejects
    // the pair.
    if (first_type != second_type && is_generic(first_type) && is_generic(second_type)) {
        if (first_type->length < second_type->length)
            first = value_cast(second_type, first);
        else
            second = value_cast(first_type, second);
    }
    return {first, second};
}

// `size_of_data` is 0 when the operation has no data to compare the type with.
type* dwarf_expr_context::base_type(ulongest die, std::size_t size_of_data) const
{
    // The callback may answer null for a DIE that it cannot use, and that must be caught before
    // the length is read.
    type* found = environment_.callbacks->base_type_of_die(static_cast<std::uint32_t>(die));
    if (!found)
        throw_formatted_error("Could not find type for DW_OP_GNU_const_type");
    if (size_of_data != 0 && size_of_data != found->length)
        throw_formatted_error("DW_OP_GNU_const_type has different sizes for type and data");
    return found;
}

// Results.

static_assert(std::is_same_v<std::variant_alternative_t<DWLOC_IMPLICIT_POINTER, dwarf_place>, dwarf_implicit_pointer> &&
              std::is_same_v<std::variant_alternative_t<DWLOC_OPTIMIZED_OUT, dwarf_place>, dwarf_nowhere>);

// Describes the current result without changing the stack. What the top entry means depends on the
// kind: an address, a register number, the value itself, or the byte offset into what an implicit
// pointer points to. A literal or an absent object does not look at the stack.
dwarf_piece dwarf_expr_context::whole_location() const
{
    switch (location_) {
    case DWLOC_MEMORY: return {.place = dwarf_in_memory{top_address(), entry(0).on_stack}};
    case DWLOC_REGISTER: return {.place = dwarf_in_register{static_cast<int>(value_as_long(top()))}};
    case DWLOC_STACK: return {.place = dwarf_computed{value_ref(top())}};
    case DWLOC_LITERAL: return {.place = dwarf_literal{literal_}};
    case DWLOC_OPTIMIZED_OUT: return {};
    case DWLOC_IMPLICIT_POINTER: return {.place = dwarf_implicit_pointer{target_die_, value_as_long(top())}};
    }
    KIV_INTERNAL_ERROR("invalid location type");
}

// For callers that need an address rather than a description. A register result here means the
// register's contents: a frame base of DW_OP_reg6 is the address held in register 6. Literals,
// computed values and implicit pointers have no address and throw.
core_addr dwarf_expr_context::result_address(const char* purpose) const
{
    if (location_ == DWLOC_MEMORY)
        return top_address();
    if (location_ == DWLOC_REGISTER)
        return environment_.callbacks->read_reg(static_cast<int>(value_as_long(top())));
    throw_formatted_error("Not implemented: computing %s using explicit value operator", purpose);
}

void dwarf_expr_context::record_piece(ulongest bit_size, ulongest bit_offset)
{
    // A piece with no location in front of it is a part that does not exist at run time.
    // DW_OP_reg3, DW_OP_piece 4, DW_OP_piece 4 gives 32 bits in register 3 and then 32 bits that
    // are optimized out. A literal is excepted because it never used the stack.
    if (location_ != DWLOC_LITERAL && stack_.empty())
        location_ = DWLOC_OPTIMIZED_OUT;
    dwarf_piece& piece = pieces_.emplace_back(whole_location());
    piece.bit_size = bit_size;
    piece.bit_offset = bit_offset;
    // Only kinds that took their place from the stack give an entry back. This must follow
    // whole_location(), which reads that entry.
    if (location_ != DWLOC_LITERAL && location_ != DWLOC_OPTIMIZED_OUT)
        pop();
    // The next piece starts afresh; otherwise an address pushed for it would be taken for the
    // previous piece's register or value.
    location_ = DWLOC_MEMORY;
}

// Running.

void dwarf_expr_context::evaluate(std::span<const byte> expression)
{
    // The kind and the initialized mark are reset, but the stack and the pieces are not. A called
    // procedure thus works on its caller's entries and leaves its results there.
    location_ = DWLOC_MEMORY;
    initialized_ = true;
    if (recursion_depth_ > recursion_limit)
        loop_detected(recursion_depth_);
    // The old depth comes back on leaving the scope, also when an operation throws.
    const scoped_restore nested(recursion_depth_, recursion_depth_ + 1);

    for (byte_cursor in(expression, kivarch_byte_order(environment_.arch)); !in.at_end();) {
        // A long loop of branches can be interrupted by the user before it reaches the operation
        // limit.
        check_quit();
        if (++operations_run_ > operation_limit)
            loop_detected(operation_limit);
        execute_stack_op(in);
    }

    // So that whoever wants the result meets implicit pointers in one form only.
    if (location_ == DWLOC_IMPLICIT_POINTER)
        record_piece(8 * environment_.addr_size, 0);
}

void dwarf_expr_context::evaluate(std::span<const byte> expression, const dwarf_expr_environment& environment)
{
    // Lets an expression from elsewhere run with its own callbacks, address size and offset while
    // still using this stack and counting toward the same limits. The previous environment returns
    // even after an error.
    const scoped_restore elsewhere(environment_, environment);
    evaluate(expression);
}

// The row of an operation says how to read its operands and which family runs it.
void dwarf_expr_context::execute_stack_op(byte_cursor& in)
{
    const unsigned code = in.u8();
    const dwarf_op_row* row = dwarf_op_row_of(code);
    if (!row || row->family == dwarf_op_family::unhandled)
        throw_formatted_error("Unhandled dwarf expression opcode 0x%x", code);
    // Operands are consumed before the family runs. Branch distances and the tests of what follows
    // depend on this, as they expect the cursor to stand at the next operation.
    const dwarf_operation op =
        read_dwarf_operands(code, *row, in, {.address = environment_.addr_size, .reference = environment_.ref_size});

    switch (row->family) {
    case dwarf_op_family::constant: return execute_constant(op, in);
    case dwarf_op_family::stack: return execute_shuffle(op);
    case dwarf_op_family::unary: return execute_unary(op);
    case dwarf_op_family::binary: return execute_binary(op);
    case dwarf_op_family::access: return execute_access(op);
    case dwarf_op_family::control: return execute_control(op, in);
    case dwarf_op_family::location: return execute_location(op, in);
    case dwarf_op_family::unhandled: break;
    }
    KIV_INTERNAL_ERROR("no family runs 0x%x", code);
}

void dwarf_expr_context::execute_constant(const dwarf_operation& op, const byte_cursor& in)
{
    switch (op.code) {
    case DW_OP_addr:
        // In front of that operation it is no address but an offset, and does not move with the program.
        push_address(in.peek() == DW_OP_GNU_push_tls_address ? op.number : op.number + environment_.text_offset);
        break;
    case DW_OP_GNU_addr_index:
        // An indexed address moves with the program like DW_OP_addr, so the text offset is added;
        // the indexed constant below is a plain number and gets none.
        push_address(environment_.callbacks->addr_at_index(op.number) + environment_.text_offset);
        break;
    case DW_OP_GNU_const_index: push_address(environment_.callbacks->addr_at_index(op.number)); break;
    case DW_OP_GNU_const_type: {
        type* constant_type = base_type(op.number, op.bytes.size());
        push(value_from_bytes(constant_type, contents_part(op.bytes, 0, constant_type->length)));
        break;
    }
    // The remaining constants carry no type, so their width is chosen by their value.
    default: push(untyped_number(op.number));
    }
}

void dwarf_expr_context::execute_shuffle(const dwarf_operation& op)
{
    // Copies the whole entry, so an address in the program's stack keeps its mark. The copy is
    // made before the vector can grow and move its entries.
    const auto copy = [&](std::size_t depth) { stack_.push_back(dwarf_stack_entry(entry(depth))); };
    // Moves the top entry below the `count` - 1 entries under it, which keep their order. For
    // DW_OP_rot a stack of a, b, c with c on top becomes c, a, b with b on top.
    const auto sink_top = [&](std::size_t count) {
        // With too few entries the rotation would start before the beginning of the stack.
        if (stack_.size() < count)
            throw_formatted_error("Not enough elements for %s.  Need %d, have %d.", op.row->name, count, stack_.size());
        std::rotate(stack_.end() - static_cast<std::ptrdiff_t>(count), stack_.end() - 1, stack_.end());
    };

    switch (op.code) {
    case DW_OP_dup: return copy(0);
    case DW_OP_over: return copy(1);
    case DW_OP_pick: return copy(op.number);
    case DW_OP_swap: return sink_top(2);
    case DW_OP_rot: return sink_top(3);
    case DW_OP_drop:
        if (stack_.empty())
            throw_formatted_error("dwarf expression stack underflow");
        return stack_.pop_back();
    default: KIV_INTERNAL_ERROR("not a stack operation: 0x%x", op.code);
    }
}

void dwarf_expr_context::execute_unary(const dwarf_operation& op)
{
    switch (op.code) {
    case DW_OP_abs: {
        value* number = pop();
        // The zero is made in the number's own type, so the comparison follows that type's
        // signedness and works for floating point too.
        return push(value_less(number, value_zero(value_type(number), not_lval)) ? value_neg(number) : number);
    }
    case DW_OP_neg: return push(value_neg(pop()));
    case DW_OP_not: return push(value_bitwise_complement(require_integral(pop())));
    case DW_OP_plus_uconst: {
        // Both sides are made untyped first, so the sum is untyped even when the number had a base
        // type. With 4-byte addresses, -8 plus 16 stays narrow, while an addend of 0x80000000
        // makes the sum 8 bytes wide.
        const auto [number, addend] = same_width(untyped(require_integral(pop())), untyped_number(op.number));
        return push(scalar_binop(number, addend, BINOP_ADD));
    }
    case DW_OP_GNU_convert:
    case DW_OP_GNU_reinterpret: return convert(op.number, op.code == DW_OP_GNU_reinterpret);
    default: KIV_INTERNAL_ERROR("not a unary operation: 0x%x", op.code);
    }
}

void dwarf_expr_context::execute_binary(const dwarf_operation& op)
{
    // The right-hand operand was pushed last and comes off first: after pushing 10 and 3,
    // DW_OP_minus gives 7.
    value* second = pop();
    value* first = pop();
    // Widths must be made equal before the types are compared, or an untyped 4-byte number could
    // not meet an untyped 8-byte one.
    std::tie(first, second) = same_width(first, second);
    if (!base_types_equal(value_type(first), value_type(second)))
        throw_formatted_error("Incompatible types on DWARF stack");
    push(binary_operation(op.code, first, second));
}

// Relies on execute_binary() having checked that both operands agree in code, signedness and
// length, which is why the type is taken from, and tested on, the first one alone.
value* dwarf_expr_context::binary_operation(unsigned op, value* first, value* second) const
{
    type* operand_type = value_type(first);
    const auto bitwise = [&](exp_opcode operation) { return scalar_binop(require_integral(first), second, operation); };
    // A comparison yields an untyped 1 or 0 whatever the operands were, so that a following
    // DW_OP_bra can test it.
    const auto truth = [&](bool holds) { return value_from_ulongest(address_type(), holds); };

    // For the operations that fix the signedness of their operands.
    const auto computed_as = [&](bool is_unsigned, exp_opcode operation) {
        require_integral(first);
        if (operand_type->is_unsigned() == is_unsigned)
            return scalar_binop(first, second, operation);
        type* variant = integer_variant(environment_.arch, operand_type, is_unsigned);
        // The result is cast back to the operands' type, so later operations still find matching
        // types on the stack.
        return value_cast(operand_type,
                          scalar_binop(value_cast(variant, first), value_cast(variant, second), operation));
    };

    switch (op) {
    case DW_OP_plus: return scalar_binop(first, second, BINOP_ADD);
    case DW_OP_minus: return scalar_binop(first, second, BINOP_SUB);
    case DW_OP_mul: return scalar_binop(first, second, BINOP_MUL);
    case DW_OP_div: return scalar_binop(first, second, BINOP_DIV);
    case DW_OP_mod:
        // Untyped numbers are held as signed, but their remainder is taken unsigned: with 4-byte
        // addresses, -1 modulo 10 is 4294967295 modulo 10, which is 5. Typed operands follow their
        // own type.
        return is_generic(operand_type) ? computed_as(true, BINOP_MOD) : scalar_binop(first, second, BINOP_MOD);
    case DW_OP_and: return bitwise(BINOP_BITWISE_AND);
    case DW_OP_or: return bitwise(BINOP_BITWISE_IOR);
    case DW_OP_xor: return bitwise(BINOP_BITWISE_XOR);
    case DW_OP_shl: return bitwise(BINOP_LSH);
    // The two right shifts differ only in the signedness forced on the operand. A 4-byte
    // 0x80000000 shifted by 4 gives 0x08000000 here and 0xf8000000 with DW_OP_shra.
    case DW_OP_shr: return computed_as(true, BINOP_RSH);
    case DW_OP_shra: return computed_as(false, BINOP_RSH);
    case DW_OP_eq: return truth(value_equal(first, second));
    case DW_OP_ne: return truth(!value_equal(first, second));
    case DW_OP_lt: return truth(value_less(first, second));
    case DW_OP_ge: return truth(!value_less(first, second));
    case DW_OP_gt: return truth(value_less(second, first));
    case DW_OP_le: return truth(!value_less(second, first));
    default: KIV_INTERNAL_ERROR("not a binary operation: 0x%x", op);
    }
}

// DIE 0 stands for the type of untyped operations, of the width that keeps the number whole.
void dwarf_expr_context::convert(ulongest type_die, bool keep_bytes)
{
    value* number = pop();
    const std::size_t length = value_type(number)->length;
    type* wanted = type_die != 0 ? base_type(type_die) : length > environment_.addr_size ? wide_type() : address_type();
    // Bytes can be given a new type only if it is exactly as long; a conversion of the value has
    // no such limit.
    if (keep_bytes && wanted->length != length)
        throw_formatted_error("DW_OP_GNU_reinterpret has wrong size");
    push(keep_bytes ? value_from_bytes(wanted, value_contents(number)) : value_cast(wanted, number));
}

void dwarf_expr_context::execute_access(const dwarf_operation& op)
{
    dwarf_expr_callbacks& outside = *environment_.callbacks;
    switch (op.code) {
    case DW_OP_fbreg: return push_frame_offset(op.signed_number());
    case DW_OP_call_frame_cfa: return push_address(outside.frame_cfa(), true);
    case DW_OP_push_object_address: return push_address(outside.object_address());
    case DW_OP_deref: return dereference(environment_.addr_size, address_type());
    case DW_OP_deref_size:
        // A read longer than an address, such as 8 bytes with 4-byte addresses, keeps its full
        // width on the stack.
        return dereference(op.number, op.number > environment_.addr_size ? wide_type() : address_type());
    case DW_OP_GNU_deref_type: return dereference(op.number, base_type(op.second));
    case DW_OP_GNU_regval_type: return push(outside.read_reg_as(register_operand(op.number), base_type(op.second)));
    case DW_OP_GNU_push_tls_address:
        // The popped number is the variable's offset in thread-local storage, and the address
        // found for it takes its place.
        return push_address(outside.tls_address(static_cast<core_addr>(value_as_long(pop()))));
    case DW_OP_GNU_entry_value: return push_entry_value(op.bytes);
    case DW_OP_GNU_parameter_ref:
        return outside.push_entry_value(
            *this, {call_site_param_key::kind_type::parameter_offset, static_cast<longest>(op.number)}, false);
    default:
        // DW_OP_breg0 to DW_OP_breg31, and DW_OP_bregx
        push_address(outside.read_reg(register_operand(op.number)) + op.second);
    }
}

void dwarf_expr_context::dereference(std::size_t size, type* result_type)
{
    // The address must be worked out before the pop, since top_address() looks at the top entry.
    const core_addr address = top_address();
    pop();
    std::vector<byte> bytes(size);
    environment_.callbacks->read_mem(address, bytes);

    // A short read is widened with zeros in the target's byte order, not by its sign: the single
    // byte 0xff becomes 255. Resizing the bytes alone would put them at the wrong end on a
    // big-endian target.
    if (size != result_type->length) {
        const byte_order order = kivarch_byte_order(environment_.arch);
        const ulongest number = extract_unsigned_integer(bytes, order);
        bytes.resize(result_type->length);
        store_unsigned_integer(bytes, order, number);
    }
    push(value_from_contents_and_address(result_type, bytes, address));
}

void dwarf_expr_context::push_frame_offset(longest offset)
{
    // The frame base expression runs on this same stack, so the depth is noted in order to clear
    // away what it leaves. If register 5 holds 0x7000, a frame base of DW_OP_reg5 and an offset of
    // -20 push just 0x6fec.
    const std::size_t depth = stack_.size();
    evaluate(environment_.callbacks->frame_base());
    const core_addr base = result_address("frame base");
    // Done after the base has been read, as the base is taken from the top entry. The minimum
    // keeps the stack from being filled up with empty entries if the expression removed some.
    stack_.resize(std::min(depth, stack_.size()));
    // The frame base may have ended as a register, and that kind must not be carried over to the
    // variable's address.
    location_ = DWLOC_MEMORY;
    // The offset is added as an unsigned number, where a negative one wraps around to the right
    // address.
    push_address(base + static_cast<ulongest>(offset), true);
}

void dwarf_expr_context::push_entry_value(std::span<const byte> place)
{
    // Two shapes are understood: a register alone, and what a register points to. The callback
    // gets the same register key for both, and the flag tells it which was meant.
    const std::optional<int> direct = dwarf_block_is_register(place);
    const std::optional<int> dwarf_reg = direct ? direct : dwarf_block_is_register_deref(place);
    if (!dwarf_reg)
        throw_formatted_error("DWARF-2 expression error: DW_OP_GNU_entry_value is supported only for single DW_OP_reg* "
                              "or for DW_OP_breg*(0)+DW_OP_deref*");
    environment_.callbacks->push_entry_value(*this, {call_site_param_key::kind_type::dwarf_register, *dwarf_reg},
                                             !direct);
}

void dwarf_expr_context::execute_control(const dwarf_operation& op, byte_cursor& in)
{
    switch (op.code) {
    case DW_OP_nop: return;
    case DW_OP_skip: return branch(in, op.signed_number());
    case DW_OP_bra:
        // The condition is popped whether or not the branch is taken, so both paths go on with the
        // same stack.
        if (value_as_long(require_integral(pop())) != 0)
            branch(in, op.signed_number());
        return;
    case DW_OP_call2:
    // The procedure has its own cursor; when it ends, this expression continues after the call
    // with whatever the procedure left on the stack.
    case DW_OP_call4: return evaluate(environment_.callbacks->dwarf_procedure(static_cast<std::uint32_t>(op.number)));
    default: KIV_INTERNAL_ERROR("not a control operation: 0x%x", op.code);
    }
}

void dwarf_expr_context::execute_location(const dwarf_operation& op, const byte_cursor& in)
{
    // Fixes what the result is and then insists that the expression ends there or a piece follows,
    // since a later operation would change the stack entry that the kind describes.
    const auto settle = [&](dwarf_location_kind kind) {
        location_ = kind;
        dwarf_check_piece_follows(in, op.row->name);
    };

    switch (op.code) {
    // The register's number is pushed, not its contents; whole_location() or result_address()
    // interprets it later.
    case DW_OP_regx: push_address(register_operand(op.number)); return settle(DWLOC_REGISTER);
    case DW_OP_stack_value: return settle(DWLOC_STACK);
    case DW_OP_implicit_value: literal_ = op.bytes; return settle(DWLOC_LITERAL);
    case DW_OP_GNU_implicit_pointer:
        // The pointer is kept in two places: the DIE it refers to in a member, and the offset into
        // that object on the stack.
        target_die_ = static_cast<std::uint32_t>(op.number);
        push_address(op.second);
        return settle(DWLOC_IMPLICIT_POINTER);
    // DW_OP_piece counts in bytes and pieces are kept in bits, so a size of 4 is recorded as 32.
    // DW_OP_bit_piece already gives bits.
    case DW_OP_piece: return record_piece(8 * op.number, 0);
    case DW_OP_bit_piece: return record_piece(op.number, op.second);
    case DW_OP_GNU_uninit:
        if (!in.at_end())
            throw_formatted_error("DWARF-2 expression error: DW_OP_GNU_uninit must always be the very last op.");
        initialized_ = false;
        return;
    default:
        // DW_OP_reg0 to DW_OP_reg31
        if (!in.at_end() && !is_piece_op(in.peek()) && in.peek() != DW_OP_GNU_uninit)
            throw_formatted_error("DWARF-2 expression error: DW_OP_reg operations must be used either alone or in "
                                  "conjunction with DW_OP_piece or DW_OP_bit_piece.");
        // The tests above let DW_OP_GNU_uninit follow as well, which settle() would refuse; that
        // is why this case does not use it.
        push_address(op.number);
        location_ = DWLOC_REGISTER;
    }
}

} // namespace kiv

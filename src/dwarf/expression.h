// The stack machine that runs DWARF expressions, and says where the object that one describes is. It knows nothing of
// frames, symbols or units: whatever it needs of those it asks of its callbacks.
#pragma once

#include "common/basic_types.h"
#include "dwarf/call_site.h"
#include "utility/byte_cursor.h"
#include "value/value.h"

#include <optional>
#include <variant>
#include <vector>

namespace kiv {

class dwarf_expr_context;
struct dwarf_operation;
struct kivarch;

enum dwarf_location_kind {
    DWLOC_MEMORY,           // at an address
    DWLOC_REGISTER,         // in a DWARF register
    DWLOC_STACK,            // nowhere, but its value was computed
    DWLOC_LITERAL,          // nowhere, but its bytes are in the expression
    DWLOC_OPTIMIZED_OUT,    // nowhere
    DWLOC_IMPLICIT_POINTER, // it is a pointer to an object that has no address
};

// The places of each kind, in the order of the kinds.
struct dwarf_in_memory {
    core_addr address = 0;
    bool on_stack = false; // the address is in the program's stack
};

struct dwarf_in_register {
    int dwarf_reg = 0;
};

struct dwarf_computed {
    value_ref number;
};

struct dwarf_literal {
    std::span<const byte> bytes;
};

struct dwarf_nowhere {};

struct dwarf_implicit_pointer {
    std::uint32_t target_die = 0; // a section offset
    longest byte_offset = 0;      // into the object that it points to
};

using dwarf_place = std::variant<dwarf_in_memory, dwarf_in_register, dwarf_computed, dwarf_literal, dwarf_nowhere,
                                 dwarf_implicit_pointer>;

// Where an object, or a part of one, is.
struct dwarf_piece {
    dwarf_place place = dwarf_nowhere{};
    ulongest bit_size = 0;
    ulongest bit_offset = 0; // within what holds the piece

    dwarf_location_kind location() const { return static_cast<dwarf_location_kind>(place.index()); }
};

// Only registers and memory must be supplied. By default the other operations are invalid.
class dwarf_expr_callbacks {
public:
    virtual core_addr read_reg(int dwarf_reg) = 0;
    virtual void read_mem(core_addr address, std::span<byte> buffer) = 0;
    virtual value* read_reg_as(int dwarf_reg, type* base_type);

    virtual std::span<const byte> frame_base();
    virtual core_addr frame_cfa();
    virtual core_addr tls_address(core_addr offset);
    virtual core_addr object_address(); // of the object whose type is being worked out
    virtual core_addr addr_at_index(ulongest index);

    // DIEs are named by their offset in the unit.
    virtual std::span<const byte> dwarf_procedure(std::uint32_t die);
    virtual type* base_type_of_die(std::uint32_t die); // null if it has none

    // Pushes what the caller passed in that place or, with `dereferenced`, what that pointed to.
    virtual void push_entry_value(dwarf_expr_context& context, call_site_param_key key, bool dereferenced);

protected:
    ~dwarf_expr_callbacks() = default;
};

// What an expression is evaluated against.
struct dwarf_expr_environment {
    kivarch* arch;
    unsigned addr_size;
    std::optional<unsigned> ref_size; // of a reference to a DIE; none in call-frame information
    core_addr text_offset;
    dwarf_expr_callbacks* callbacks;
};

// The numbers on its stack are values, borrowed from the value chain.
class dwarf_expr_context {
public:
    explicit dwarf_expr_context(const dwarf_expr_environment& environment) : environment_(environment) {}

    // The second form is for a callback that continues in another frame or unit, on the same stack.
    void evaluate(std::span<const byte> expression);
    void evaluate(std::span<const byte> expression, const dwarf_expr_environment& environment);

    // `on_stack` says that the address is in the program's stack.
    void push_address(ulongest address, bool on_stack = false);

    // The result. Without pieces, the object is all in one place.
    dwarf_piece whole_location() const;
    std::vector<dwarf_piece>& pieces() { return pieces_; }
    bool initialized() const { return initialized_; }

    // The result of an expression that computes an address, perhaps by naming the register that holds it. `purpose` is
    // for the error about any other.
    core_addr result_address(const char* purpose) const;

private:
    struct dwarf_stack_entry {
        value* number;
        bool on_stack = false;
    };

    const dwarf_stack_entry& entry(std::size_t depth) const;
    value* top() const { return entry(0).number; }
    core_addr top_address() const;
    value* pop();
    void push(value* number) { stack_.push_back({number}); }

    type* generic_type(unsigned size) const;
    type* address_type() const;
    type* wide_type() const;
    bool is_generic(const type* number_type) const;
    value* untyped_number(ulongest number) const;
    value* untyped(value* number) const;
    std::pair<value*, value*> same_width(value* first, value* second) const;
    type* base_type(ulongest die, std::size_t size_of_data = 0) const;

    // One for each family of operations. Those that look at what follows the operation are given the cursor.
    void execute_stack_op(byte_cursor& in);
    void execute_constant(const dwarf_operation& op, const byte_cursor& in);
    void execute_shuffle(const dwarf_operation& op);
    void execute_unary(const dwarf_operation& op);
    void execute_binary(const dwarf_operation& op);
    void execute_access(const dwarf_operation& op);
    void execute_control(const dwarf_operation& op, byte_cursor& in);
    void execute_location(const dwarf_operation& op, const byte_cursor& in);

    value* binary_operation(unsigned op, value* first, value* second) const;
    void dereference(std::size_t size, type* result_type);
    void push_frame_offset(longest offset);
    void push_entry_value(std::span<const byte> place);
    void convert(ulongest type_die, bool keep_bytes);
    void record_piece(ulongest bit_size, ulongest bit_offset);

    dwarf_expr_environment environment_;
    std::vector<dwarf_stack_entry> stack_;
    std::vector<dwarf_piece> pieces_;
    int recursion_depth_ = 0;
    int operations_run_ = 0;
    bool initialized_ = true;
    dwarf_location_kind location_ = DWLOC_MEMORY;
    std::span<const byte> literal_;
    std::uint32_t target_die_ = 0;
};

// Operands. One that runs past the end of its expression is an error.
ulongest dwarf_read_uleb128(byte_cursor& in);
longest dwarf_read_sleb128(byte_cursor& in);
ulongest dwarf_read_unsigned(byte_cursor& in, std::size_t size);
longest dwarf_read_signed(byte_cursor& in, std::size_t size);
std::span<const byte> dwarf_read_bytes(byte_cursor& in, ulongest count);

// The architecture's number for a DWARF register; none if it has no such register.
std::optional<int> dwarf_reg_to_regnum(kivarch* arch, longest dwarf_reg);

// The same, where that is an error.
int require_dwarf_register(kivarch* arch, longest dwarf_reg);

} // namespace kiv

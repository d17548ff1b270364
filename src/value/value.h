// The value record: a type, the bytes of an object in the target's representation, and where the object lives.
//
// Every new value is put on the chain of all values, which keeps it until the command that made it frees back to
// its mark. A `value*` borrows from the chain; whatever keeps a value longer holds a `value_ref`.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kiv {

struct frame_id;
struct internalvar;
struct type;
struct value;

enum lval_type : int {
    not_lval,
    lval_memory,
    lval_register,
    lval_internalvar,
    lval_internalvar_component,
    lval_computed,
};

// Produces and stores the bytes of a computed value. The object is its own closure: copies and components of the
// value share it, and it dies with the last of them.
class computed_value_ops {
public:
    virtual ~computed_value_ops() = default;

    // Fills value_contents_raw of a lazy value.
    virtual void read(value* v) = 0;

    // By default the value cannot be assigned to.
    virtual void write(value* to, value* from);

    // Asked only about a value that is marked optimized out.
    virtual bool check_validity(const value*, int /*bit_offset*/, int /*bit_length*/) { return false; }
    virtual bool check_any_valid(const value*) { return false; }

    // The object that a pointer or reference denotes, when the ordinary way cannot find it; else null.
    virtual value* indirect(value*) { return nullptr; }
    virtual value* coerce_reference(const value*) { return nullptr; }

    // Whether the bits hold a pointer that exists only in the debug information.
    virtual bool check_synthetic_pointer(const value*, int /*bit_offset*/, int /*bit_length*/) { return false; }
};

// Ownership.

void value_incref(value* v);
void value_free(value* v);

// A counted reference to a value, or none.
class value_ref {
public:
    value_ref() = default;
    explicit value_ref(value* v) : held_(v)
    {
        if (held_)
            value_incref(held_);
    }
    value_ref(const value_ref& other) : value_ref(other.held_) {}
    value_ref(value_ref&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    ~value_ref() { value_free(held_); }

    value_ref& operator=(value_ref other) noexcept
    {
        std::swap(held_, other.held_);
        return *this;
    }

    value* get() const { return held_; }
    void reset() { *this = value_ref(); }
    explicit operator bool() const { return held_ != nullptr; }
    bool operator==(const value_ref&) const = default;

private:
    value* held_ = nullptr;
};

// A moment in the life of the chain. Two marks are equal when no value was made between them.
enum class value_mark : std::uint64_t {};

value_mark value_chain_mark();
void value_free_to_mark(value_mark mark);

// Takes the value off the chain, if it is on it, and returns a reference to it.
[[nodiscard]] value_ref release_value(value* v);

// Takes the values made since the mark off the chain; newest first.
[[nodiscard]] std::vector<value_ref> value_release_to_mark(value_mark mark);

// Frees the values made during its lifetime.
class scoped_value_mark {
public:
    scoped_value_mark() = default;
    scoped_value_mark(const scoped_value_mark&) = delete;
    scoped_value_mark& operator=(const scoped_value_mark&) = delete;
    ~scoped_value_mark() { value_free_to_mark(mark_); }

private:
    value_mark mark_ = value_chain_mark();
};

// Allocation. value/scalars.h and value/memory.h make values from numbers, bytes and addresses.

value* allocate_value(type* t); // zero-filled
value* allocate_value_lazy(type* t);
value* allocate_repeated_value(type* element, int count);
value* allocate_computed_value(type* t, std::shared_ptr<computed_value_ops> ops);
value* allocate_optimized_out_value(type* t);
value* value_zero(type* t, lval_type kind);
value* value_copy(value* v);
value* value_as_non_lvalue(value* v);

// Types. The contents describe an object of the enclosing type, inside which the value's own type starts at the
// embedded offset.

type* value_type(const value* v);
void set_value_type(value* v, type* t);
type* value_enclosing_type(const value* v);
void set_value_enclosing_type(value* v, type* t);
int value_embedded_offset(const value* v);
void set_value_embedded_offset(value* v, int offset);

// For a pointer: the embedded offset that the object it points to will have.
int value_pointed_to_offset(const value* v);
void set_value_pointed_to_offset(value* v, int offset);

// Location.

lval_type value_lval_const(const value* v);
lval_type& value_lval_ref(value* v);
frame_id& value_frame_id_ref(value* v);
int& value_regno_ref(value* v);
internalvar*& value_internalvar_ref(value* v);
computed_value_ops& value_computed_closure(const value* v);

// The location's address plus the offset; the embedded offset is not included. A part of an object in memory that
// would lie past either end of the address space has no address: "Value out of range.".
core_addr value_address(const value* v);
void set_value_address(value* v, core_addr address);
int value_offset(const value* v);
void set_value_offset(value* v, int offset);
int value_bitpos(const value* v);
void set_value_bitpos(value* v, int bitpos);
int value_bitsize(const value* v);
void set_value_bitsize(value* v, int bitsize);

// The value that a bit-field was taken from; the bit-field keeps it alive.
value* value_parent(const value* v);
void set_value_parent(value* v, value* parent);

void set_value_component_location(value* component, const value* whole);

// State.

bool value_lazy(const value* v);
void set_value_lazy(value* v, bool lazy);
bool value_stack(const value* v);
void set_value_stack(value* v, bool in_stack_memory);
bool value_optimized_out(const value* v);
void set_value_optimized_out(value* v, bool optimized_out);
bool value_initialized(const value* v);
void set_value_initialized(value* v, bool initialized);
bool value_modifiable(const value* v);
void set_value_modifiable(value* v, bool modifiable);

// Contents. The "all" and "for printing" forms give the whole buffer; the others the bytes of the value's own type.

void value_fetch_lazy(value* v);

// These neither fetch nor check.
std::span<byte> value_contents_raw(value* v);
std::span<byte> value_contents_all_raw(value* v);
// Puts bytes read elsewhere in place of the whole buffer; there must be as many as the enclosing type's length.
void set_value_contents_all(value* v, std::vector<byte> bytes);

// These fetch.
std::span<const byte> value_contents_for_printing(value* v);

// These fetch, and refuse a value that is optimized out or not entirely available.
std::span<const byte> value_contents(value* v);
std::span<const byte> value_contents_all(value* v);

// The value must not be lazy.
std::span<const byte> value_contents_for_printing_const(const value* v);

// `length` bytes at `offset` in a buffer of contents; an error when they lie outside it.
std::span<const byte> contents_part(std::span<const byte> contents, longest offset, std::size_t length);
std::span<byte> writable_contents_part(std::span<byte> contents, longest offset, std::size_t length);

// Copy bytes together with their availability. Offsets count from the start of the buffers.
void value_contents_copy_raw(value* to, int to_offset, value* from, int from_offset, int length);
void value_contents_copy(value* to, int to_offset, value* from, int from_offset, int length);
bool value_contents_identical(value* a, value* b);

// Availability (bytes that the target could not supply) and validity (bits that the compiler kept).

bool value_bytes_available(const value* v, int offset, int length);
bool value_entirely_available(value* v);
void mark_value_bytes_unavailable(value* v, int offset, int length);

// Unavailable bytes equal only unavailable bytes.
bool value_available_contents_eq(const value* a, int a_offset, const value* b, int b_offset, int length);

bool value_wholly_optimized_out(const value* v);
bool value_bits_valid(const value* v, int bit_offset, int bit_length);
bool value_bits_are_synthetic_pointer(const value* v, int bit_offset, int bit_length);

} // namespace kiv

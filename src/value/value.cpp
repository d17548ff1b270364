// The value record, its contents, and the chain of all values.

#include "value/value.h"

#include "common/errors.h"
#include "frame/frame_id.h"
#include "lang/language.h"
#include "value/byte_ranges.h"
#include "value/memory.h"
#include "value/type_builders.h"
#include "value/type_copy.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <limits>
#include <new>

namespace kiv {

namespace {

// Which member counts depends on the lvalue kind. A copy of a computed value keeps `computed` whatever its kind,
// because that alone knows which of the bits are valid.
struct value_location {
    core_addr address = 0;
    internalvar* variable = nullptr;
    std::shared_ptr<computed_value_ops> computed;
};

// Everything that a copy of a value shares with it.
struct value_state {
    // The fields from here down are what value_copy assigns as one block, so a field added here is
    // carried over to copies without further code.
    lval_type lval = not_lval;
    bool modifiable = true;
    // Set until the contents have been fetched. While it is set, neither the buffer nor
    // `unavailable` can be relied on, which is why several functions below assert that it is
    // clear.
    bool lazy = true;
    bool optimized_out = false;
    value_location location;
    int offset = 0; // from the location; for a bit-field, from the parent
    int bitsize = 0;
    int bitpos = 0;
    // When set, value_address starts from the parent's address and does not look at this value's
    // own location.
    value_ref parent;
    frame_id frame = null_frame_id;
    int regnum = -1;
    struct type* type = nullptr;
    struct type* enclosing_type = nullptr;
    int embedded_offset = 0;
    int pointed_to_offset = 0;
    // Half-open ranges that count from the start of the whole buffer, not from embedded_offset.
    byte_ranges unavailable;
};

} // namespace

// value_copy assigns the value_state part alone. A copy therefore has its own birth, reference
// count and place on the chain, and `initialized` and `stack` start from the defaults given here.
struct value : value_state {
    bool initialized = true;
    bool stack = false;
    // Set once the value has left the chain, so that release_value does not look for it there
    // again.
    bool released = false;
    int reference_count = 0;
    value_mark birth{};
    std::vector<byte> contents; // empty until needed
};

namespace {

// Oldest first. It is never destroyed: at exit the closures of computed values may have nothing left to release.
std::vector<value_ref>& all_values = *new std::vector<value_ref>;
// Does not go down when values are freed, so births stay unique and rise along the chain. The
// binary search in release_value depends on that order.
std::uint64_t values_made = 0;

// Offsets into a buffer are ints.
constexpr ulongest longest_value = std::numeric_limits<int>::max();
// No number is longer: a scalar type that claims more comes from damaged debug information, and printing, casting
// or comparing such a value would cost time and memory in proportion.
constexpr ulongest longest_number = 65536;

// Type codes not listed count as numbers, pointers included, so a new code falls under
// longest_number unless it is added here.
bool is_number(const type* t)
{
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_STRING:
    case TYPE_CODE_SET:
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_VOID:
    case TYPE_CODE_UNDEF:
    case TYPE_CODE_ERROR: return false;
    default: return true;
    }
}

value_ref pop_newest_value()
{
    // Moved out before the pop, so that the value can be destroyed only after the chain has
    // stopped listing it. The chain must not be empty; the callers ask chain_has_values_since
    // first.
    value_ref newest = std::move(all_values.back());
    all_values.pop_back();
    newest.get()->released = true;
    return newest;
}

bool chain_has_values_since(value_mark mark)
{
    // A mark is the number of values made so far. With a mark of 5, births from 6 up are newer and
    // birth 5 stays. Looking at the last element is enough, because births rise along the chain.
    return !all_values.empty() && all_values.back().get()->birth > mark;
}

// Grows the buffer to the length of the enclosing type, with zeros for the new bytes, and fetches
// nothing. A buffer that is already long enough is left as it is.
void value_ensure_contents(value* v)
{
    std::uint32_t length = v->enclosing_type->length;
    // An array too long for a length to hold has length 0, as may one not yet resolved, or a typedef of one: resolving
    // tells.
    const type* declared = v->enclosing_type;
    if (length == 0 &&
        (declared->has(TYPE_FLAG_OVERSIZED | TYPE_FLAG_TARGET_STUB) || declared->code() == TYPE_CODE_TYPEDEF))
        checked_type_length(v->enclosing_type);
    if (v->contents.size() >= length)
        return;
    if (length > longest_value)
        throw_formatted_error("Value out of range.");
    // Arrays and structures may exceed this limit. A number of 65536 bytes still passes and one of
    // 65537 does not.
    if (length > longest_number && is_number(check_typedef(v->enclosing_type)))
        throw_formatted_error("A value of %u bytes is too long for a number.", length);
    try {
        v->contents.resize(length);
    } catch (const std::bad_alloc&) {
        throw_formatted_error("virtual memory exhausted: can't allocate %u bytes.", length);
    }
}

void fetch_if_lazy(value* v)
{
    if (v->lazy)
        value_fetch_lazy(v);
}

void require_not_optimized_out(const value* v)
{
    if (v->optimized_out)
        throw_formatted_error("value has been optimized out");
}

// The flags are tested after the fetch, so that they include whatever the fetch recorded. A single
// unavailable byte anywhere in the buffer is enough to refuse the value.
void fetch_whole_value(value* v)
{
    fetch_if_lazy(v);
    require_not_optimized_out(v);
    if (!v->unavailable.empty())
        throw_error(error_code::not_available, "value is not available");
}

bool is_internalvar(const value* v)
{
    return v->lval == lval_internalvar || v->lval == lval_internalvar_component;
}

void check_part(std::size_t size, longest offset, std::size_t length)
{
    // Subtracting from the size avoids a sum that could wrap, and the tests before it keep the
    // difference from going below zero. For 8 bytes, offset 8 with length 0 passes, but offset 6
    // with length 3 fails because 2 bytes are left. A negative int passed as the length becomes a
    // huge size_t and fails too.
    if (offset < 0 || static_cast<std::size_t>(offset) > size || length > size - offset)
        throw_formatted_error("Cannot access data outside the bounds of a value.");
}

} // namespace

void computed_value_ops::write(value*, value*)
{
    throw_formatted_error("Left operand of assignment is not an lvalue.");
}

// Ownership

void value_incref(value* v)
{
    ++v->reference_count;
}

void value_free(value* v)
{
    // An empty value_ref, such as one that was moved from, passes null here from its destructor.
    if (!v)
        return;
    KIV_ASSERT(v->reference_count > 0);
    // Deleting the value also drops its references to the parent and the closure, which may end
    // their lives in turn.
    if (--v->reference_count == 0)
        delete v;
}

value_mark value_chain_mark()
{
    return value_mark{values_made};
}

// Drops the chain's references, newest first. A value that somebody else holds by a value_ref
// outlives this, marked as released.
void value_free_to_mark(value_mark mark)
{
    while (chain_has_values_since(mark))
        pop_newest_value();
}

value_ref release_value(value* v)
{
    // Taken before the erase, which drops the chain's reference. If that were the last one, the
    // value would be deleted while the caller still wants it.
    value_ref reference(v);
    if (!v->released) {
        v->released = true;
        all_values.erase(
            std::ranges::lower_bound(all_values, v->birth, {}, [](const value_ref& on) { return on.get()->birth; }));
    }
    return reference;
}

std::vector<value_ref> value_release_to_mark(value_mark mark)
{
    std::vector<value_ref> released;
    while (chain_has_values_since(mark))
        released.push_back(pop_newest_value());
    return released;
}

// Allocation

value* allocate_value_lazy(type* t)
{
    check_typedef(t); // for its length
    // The chain holds the first reference, so the plain pointer that is returned needs no freeing
    // by the caller.
    value* v = all_values.emplace_back(new value).get();
    v->birth = value_mark{++values_made};
    v->type = v->enclosing_type = t;
    return v;
}

value* allocate_value(type* t)
{
    value* v = allocate_value_lazy(t);
    value_ensure_contents(v);
    // Cleared after the buffer is made. If making it throws, the value stays on the chain, still
    // lazy, until the chain is freed back.
    v->lazy = false;
    return v;
}

value* allocate_repeated_value(type* element, int count)
{
    // The product is formed in the wider type: 65536 elements of 65536 bytes make 4294967296,
    // which is refused, where 32 bits would wrap to 0.
    if (count > 0 && ulongest{check_typedef(element)->length} * count > longest_value)
        throw_formatted_error("Value out of range.");
    longest low = current_language->la_string_lower_bound;
    // Both bounds are inclusive: 3 elements from a lower bound of 1 run from 1 to 3, and a count
    // of 0 gives an upper bound one below the lower.
    return allocate_value(lookup_array_range_type(element, low, low + count - 1));
}

value* allocate_computed_value(type* t, std::shared_ptr<computed_value_ops> ops)
{
    // Left lazy, because the bytes are to come from the closure's read.
    value* v = allocate_value_lazy(t);
    v->lval = lval_computed;
    v->location.computed = std::move(ops);
    return v;
}

value* allocate_optimized_out_value(type* t)
{
    value* v = allocate_value_lazy(t);
    v->optimized_out = true;
    return v;
}

value* value_zero(type* t, lval_type kind)
{
    // The buffer is made, as zeros, when somebody looks: most of these values are wanted only for their type.
    value* v = allocate_value_lazy(t);
    v->lazy = false;
    // No closure is given here, and value_computed_closure asserts that there is one, so a
    // computed kind is turned into a plain non-lvalue.
    v->lval = kind == lval_computed ? not_lval : kind;
    return v;
}

value* value_copy(value* v)
{
    value* copy = allocate_value_lazy(v->enclosing_type);
    static_cast<value_state&>(*copy) = *v;
    // A lazy original has no bytes worth copying. Its copy is lazy as well and has the same
    // location to fetch from.
    if (!v->lazy)
        copy->contents = v->contents;
    return copy;
}

// A value that is already no lvalue is returned itself, not copied, so the caller may be sharing
// it with others.
value* value_as_non_lvalue(value* v)
{
    if (v->lval == not_lval)
        return v;
    // Throws for a value that is optimized out or partly unavailable, so neither state has to be
    // carried into the result.
    fetch_whole_value(v);
    value* copy = value_zero(v->enclosing_type, not_lval);
    copy->contents = v->contents;
    copy->type = v->type;
    copy->embedded_offset = v->embedded_offset;
    copy->pointed_to_offset = v->pointed_to_offset;
    return copy;
}

void value_preserve_types(value* v, type_copier& copier)
{
    // A closure does not tell whose debug information it reads, and a kept value has been fetched already.
    v->location.computed.reset();
    if (v->lval == lval_computed)
        v->lval = not_lval;
    v->type = copier.copy_type_recursive(v->type);
    v->enclosing_type = copier.copy_type_recursive(v->enclosing_type);
    // A bit-field's parent holds types of its own, and they need the same copying as long as the
    // bit-field keeps it alive.
    if (v->parent)
        value_preserve_types(v->parent.get(), copier);
}

// Types

type* value_type(const value* v)
{
    return v->type;
}

void set_value_type(value* v, type* t)
{
    // Called for its effect on the type's length, which value_contents_raw reads directly from the
    // type.
    check_typedef(t);
    v->type = t;
}

type* value_enclosing_type(const value* v)
{
    return v->enclosing_type;
}

void set_value_enclosing_type(value* v, type* t)
{
    check_typedef(t);
    // The buffer is not resized here. value_ensure_contents lengthens it at the next access, and
    // value_contents_all_raw cuts off what is too long.
    v->enclosing_type = t;
}

int value_embedded_offset(const value* v)
{
    return v->embedded_offset;
}

void set_value_embedded_offset(value* v, int offset)
{
    v->embedded_offset = offset;
}

int value_pointed_to_offset(const value* v)
{
    return v->pointed_to_offset;
}

void set_value_pointed_to_offset(value* v, int offset)
{
    v->pointed_to_offset = offset;
}

// Location

lval_type value_lval_const(const value* v)
{
    return v->lval;
}

lval_type& value_lval_ref(value* v)
{
    return v->lval;
}

frame_id& value_frame_id_ref(value* v)
{
    return v->frame;
}

int& value_regno_ref(value* v)
{
    return v->regnum;
}

internalvar*& value_internalvar_ref(value* v)
{
    return v->location.variable;
}

computed_value_ops& value_computed_closure(const value* v)
{
    KIV_ASSERT(v->location.computed);
    return *v->location.computed;
}

core_addr value_address(const value* v)
{
    // The location of such a value is a variable of the debugger, not a place in the target.
    if (is_internalvar(v))
        return 0;
    // Each level adds its own offset: a parent at 0x1000 with offset 4 and a bit-field with offset
    // 2 give 0x1006.
    const core_addr base = v->parent ? value_address(v->parent.get()) : v->location.address;
    // A part of an object in memory whose place would lie past either end of the address space is nowhere: wrapped
    // round, its address would name another object.
    if (v->lval == lval_memory)
        return checked_object_address(base, v->offset);
    return base + v->offset;
}

void set_value_address(value* v, core_addr address)
{
    KIV_ASSERT(!is_internalvar(v));
    v->location.address = address;
}

int value_offset(const value* v)
{
    return v->offset;
}

void set_value_offset(value* v, int offset)
{
    v->offset = offset;
}

int value_bitpos(const value* v)
{
    return v->bitpos;
}

void set_value_bitpos(value* v, int bitpos)
{
    v->bitpos = bitpos;
}

int value_bitsize(const value* v)
{
    return v->bitsize;
}

void set_value_bitsize(value* v, int bitsize)
{
    v->bitsize = bitsize;
}

value* value_parent(const value* v)
{
    return v->parent.get();
}

void set_value_parent(value* v, value* parent)
{
    // Takes a reference to the new parent and drops the one to the old. Null leaves the value
    // without a parent.
    v->parent = value_ref(parent);
}

void set_value_component_location(value* component, const value* whole)
{
    // A part of a variable gets a kind of its own, so that it can be told from the whole. A part
    // of such a part keeps that kind.
    component->lval = whole->lval == lval_internalvar ? lval_internalvar_component : whole->lval;
    // Copies the closure reference too, so a component of a computed value shares its closure.
    // Offset, bit position and parent are left for the caller to set.
    component->location = whole->location;
    component->frame = whole->frame;
    component->regnum = whole->regnum;
}

// State

bool value_lazy(const value* v)
{
    return v->lazy;
}

void set_value_lazy(value* v, bool lazy)
{
    // Changes the flag alone: nothing is fetched, and an existing buffer is kept.
    v->lazy = lazy;
}

bool value_stack(const value* v)
{
    return v->stack;
}

void set_value_stack(value* v, bool in_stack_memory)
{
    v->stack = in_stack_memory;
}

bool value_optimized_out(const value* v)
{
    return v->optimized_out;
}

void set_value_optimized_out(value* v, bool optimized_out)
{
    v->optimized_out = optimized_out;
}

bool value_initialized(const value* v)
{
    return v->initialized;
}

void set_value_initialized(value* v, bool initialized)
{
    v->initialized = initialized;
}

bool value_modifiable(const value* v)
{
    return v->modifiable;
}

void set_value_modifiable(value* v, bool modifiable)
{
    v->modifiable = modifiable;
}

// Contents

std::span<const byte> contents_part(std::span<const byte> contents, longest offset, std::size_t length)
{
    check_part(contents.size(), offset, length);
    return contents.subspan(offset, length);
}

std::span<byte> writable_contents_part(std::span<byte> contents, longest offset, std::size_t length)
{
    check_part(contents.size(), offset, length);
    return contents.subspan(offset, length);
}

std::span<byte> value_contents_all_raw(value* v)
{
    value_ensure_contents(v);
    // The buffer can be longer than this when a shorter enclosing type was set after it was made.
    return std::span(v->contents).first(v->enclosing_type->length);
}

void set_value_contents_all(value* v, std::vector<byte> bytes)
{
    KIV_ASSERT(bytes.size() == v->enclosing_type->length);
    // The lazy flag and the unavailable ranges stay as they were.
    v->contents = std::move(bytes);
}

std::span<byte> value_contents_raw(value* v)
{
    value_ensure_contents(v);
    // The embedded offset and the type are set separately, so their fit is checked here: offset 12
    // and a type of 8 bytes in a buffer of 16 is an error.
    return writable_contents_part(v->contents, v->embedded_offset, v->type->length);
}

std::span<const byte> value_contents_for_printing(value* v)
{
    // Optimized-out and unavailable values are let through, unlike in value_contents, so the
    // caller has to ask about those states before trusting the bytes.
    fetch_if_lazy(v);
    return value_contents_all_raw(v);
}

std::span<const byte> value_contents_for_printing_const(const value* v)
{
    KIV_ASSERT(!v->lazy);
    return value_contents_all_raw(const_cast<value*>(v)); // making the buffer changes nothing that can be seen
}

std::span<const byte> value_contents(value* v)
{
    fetch_whole_value(v);
    return value_contents_raw(v);
}

std::span<const byte> value_contents_all(value* v)
{
    fetch_whole_value(v);
    return value_contents_all_raw(v);
}

void value_contents_copy_raw(value* to, int to_offset, value* from, int from_offset, int length)
{
    KIV_ASSERT(!to->lazy && !from->lazy);
    // Gaps are only ever added below, so a range already marked unavailable would stay marked
    // although good bytes had been copied over it.
    KIV_ASSERT(value_bytes_available(to, to_offset, length));
    std::ranges::copy(contents_part(value_contents_all_raw(from), from_offset, length),
                      writable_contents_part(value_contents_all_raw(to), to_offset, length).begin());
    // The window counts from from_offset. A gap at 10 to 12, copied from offset 8 to offset 20,
    // comes out as 2 to 4 and is marked at 22 to 24.
    for (byte_ranges::range gap : from->unavailable.window(from_offset, from_offset + length))
        to->unavailable.insert(to_offset + gap.start, to_offset + gap.end);
}

void value_contents_copy(value* to, int to_offset, value* from, int from_offset, int length)
{
    // The source alone is fetched; a lazy destination fails the assertion in the raw copy.
    fetch_if_lazy(from);
    require_not_optimized_out(from);
    value_contents_copy_raw(to, to_offset, from, from_offset, length);
}

bool value_contents_identical(value* a, value* b)
{
    // Different lengths settle the answer before anything is fetched. Apart from their lengths,
    // the types are not compared.
    return check_typedef(a->type)->length == check_typedef(b->type)->length &&
           std::ranges::equal(value_contents(a), value_contents(b));
}

// Availability and validity

bool value_bytes_available(const value* v, int offset, int length)
{
    // The gaps of a lazy value are not known until it has been fetched.
    KIV_ASSERT(!v->lazy);
    return v->unavailable.empty() || !v->unavailable.overlaps(offset, offset + length);
}

bool value_entirely_available(value* v)
{
    fetch_if_lazy(v);
    return v->unavailable.empty();
}

void mark_value_bytes_unavailable(value* v, int offset, int length)
{
    v->unavailable.insert(offset, offset + length);
}

bool value_available_contents_eq(const value* a, int a_offset, const value* b, int b_offset, int length)
{
    // Without this, an empty span would have no first element for the comparison below to take the
    // address of.
    if (length < 1)
        return true;
    std::span<const byte> a_bytes = contents_part(value_contents_for_printing_const(a), a_offset, length);
    std::span<const byte> b_bytes = contents_part(value_contents_for_printing_const(b), b_offset, length);
    std::vector<byte_ranges::range> gaps = a->unavailable.window(a_offset, a_offset + length);
    // Both windows count from their own offsets, so gaps match by their place within the compared
    // part, wherever that lies in the two buffers.
    if (gaps != b->unavailable.window(b_offset, b_offset + length))
        return false;

    // Compares the stretches between gaps. With length 8 and a gap at 2 to 4, bytes 0 to 2 and 4
    // to 8 are compared, and those in the gap are not looked at.
    int from = 0;
    auto equal_up_to = [&](int end) { return std::equal(&a_bytes[0] + from, &a_bytes[0] + end, &b_bytes[0] + from); };
    for (byte_ranges::range gap : gaps) {
        if (!equal_up_to(gap.start))
            return false;
        from = gap.end;
    }
    return equal_up_to(length);
}

bool value_wholly_optimized_out(const value* v)
{
    // The flag may cover a value of which some pieces survive, and the closure alone can tell.
    // Without a closure the flag is final.
    return v->optimized_out && !(v->location.computed && v->location.computed->check_any_valid(v));
}

bool value_bits_valid(const value* v, int bit_offset, int bit_length)
{
    return !v->optimized_out ||
           (v->location.computed && v->location.computed->check_validity(v, bit_offset, bit_length));
}

bool value_bits_are_synthetic_pointer(const value* v, int bit_offset, int bit_length)
{
    return v->location.computed && v->location.computed->check_synthetic_pointer(v, bit_offset, bit_length);
}

} // namespace kiv

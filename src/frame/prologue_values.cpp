/*
 * Calculates with symbolic values and records what was stored around one base register, giving an
 * unknown value wherever a result cannot be expressed. An analyser forms addresses and contents
 * with the arithmetic functions, passes stores to pv_area_store and reads them back with
 * pv_area_fetch. Afterwards it searches or walks the same pv_area. Values are passed by copy, so
 * the area is the only state that lasts between calls. Constants and offsets wrap, so a negative
 * offset is held as a large number.
 */
#include "frame/prologue_values.h"

#include "arch/register_cache.h"
#include "common/errors.h"

#include <utility>

namespace kiv {

namespace {

bool is_register_relative(prologue_value a)
{
    return a.kind == prologue_value_kind::register_relative;
}

// Halves the cases of the commutative operations.
void put_constant_last(prologue_value& a, prologue_value& b)
{
    // Afterwards a constant in a implies one in b, so callers need to test only b to learn whether
    // there is any constant.
    if (pv_is_constant(a) && !pv_is_constant(b))
        std::swap(a, b);
}

} // namespace

prologue_value pv_unknown()
{
    return {};
}

prologue_value pv_constant(core_addr k)
{
    // The fixed register number lets pv_is_identical match two constants by their k alone.
    return {prologue_value_kind::constant, -1, k};
}

prologue_value pv_register(int reg, core_addr k)
{
    return {prologue_value_kind::register_relative, reg, k};
}

prologue_value pv_add(prologue_value a, prologue_value b)
{
    put_constant_last(a, b);
    // If b is not constant here, neither operand was, and a sum of two register values has no
    // representation. Otherwise a keeps its kind and register: r5+8 plus -16 gives r5-8.
    if (a.kind == prologue_value_kind::unknown || !pv_is_constant(b))
        return pv_unknown();
    a.k += b.k;
    return a;
}

prologue_value pv_add_constant(prologue_value a, core_addr k)
{
    return pv_add(a, pv_constant(k));
}

prologue_value pv_subtract(prologue_value a, prologue_value b)
{
    if (pv_is_constant(b))
        return pv_add_constant(a, -b.k);
    // The unknown entry value cancels out: r5+24 minus r5+8 is the constant 16.
    if (is_register_relative(b) && pv_is_register(a, b.reg))
        return pv_constant(a.k - b.k);
    return pv_unknown();
}

prologue_value pv_logical_and(prologue_value a, prologue_value b)
{
    put_constant_last(a, b);
    if (!pv_is_constant(b))
        return pv_is_identical(a, b) ? a : pv_unknown();
    if (pv_is_constant(a))
        return pv_constant(a.k & b.k);
    // A zero mask gives 0 even for an unknown value, and a mask of all ones changes nothing. Any
    // other mask, such as ~15, depends on bits of the entry value that are not known.
    if (b.k == 0)
        return b;
    return b.k == ~core_addr{0} ? a : pv_unknown();
}

bool pv_is_identical(prologue_value a, prologue_value b)
{
    return a.kind == b.kind && a.reg == b.reg && a.k == b.k;
}

bool pv_is_constant(prologue_value a)
{
    return a.kind == prologue_value_kind::constant;
}

bool pv_is_register(prologue_value a, int reg)
{
    return is_register_relative(a) && a.reg == reg;
}

bool pv_is_register_k(prologue_value a, int reg, core_addr k)
{
    return pv_is_register(a, reg) && a.k == k;
}

pv_array_ref pv_is_array_ref(prologue_value address, core_addr size, prologue_value array, core_addr count,
                             core_addr element_size)
{
    // Take four 4-byte elements at r5-16 and a 4-byte access. Address r5-8 has offset 8 and is
    // element 2; r5 has offset 16 and r5-20 has -4, both outside; r5-18 overlaps the start and
    // stays maybe.
    prologue_value offset = pv_subtract(address, array);
    if (!pv_is_constant(offset))
        return {pv_array_ref::maybe};

    // Addresses wrap, so what lies before the array and what lies after it are one range.
    if (offset.k <= -size && offset.k >= count * element_size)
        return {pv_array_ref::outside};
    // The zero test comes first because the remainder and the division below would otherwise
    // divide by zero.
    if (element_size == 0 || size != element_size || offset.k % element_size != 0)
        return {pv_array_ref::maybe};
    return {pv_array_ref::element, static_cast<int>(offset.k / element_size)};
}

pv_area make_pv_area(int base_reg, int address_bits)
{
    // Shifting by a type's full width is undefined, so wide addresses take all ones directly. For
    // 16 bits the mask is 0xffff.
    return {base_reg, address_bits >= 32 ? ~core_addr{0} : (core_addr{1} << address_bits) - 1};
}

bool pv_area_store_would_trash(const pv_area& area, prologue_value address)
{
    return !pv_is_register(address, area.base_reg);
}

namespace {

// The entry at the offset or the nearest one above it in circular order, which becomes the current entry.
std::map<core_addr, pv_area::entry>::iterator pv_area_find_entry(pv_area& area, core_addr offset)
{
    auto found = area.entries.lower_bound(offset);
    // Past the highest entry the search wraps to the lowest. Only an empty map still yields end(),
    // which leaves no current entry.
    if (found == area.entries.end())
        found = area.entries.begin();
    area.current = found == area.entries.end() ? std::nullopt : std::optional(found->first);
    return found;
}

} // namespace

// Every entry that overlaps the stored bytes goes, also one that begins below them, so that entries never overlap.
void pv_area_store(pv_area& area, prologue_value address, core_addr size, prologue_value value)
{
    if (pv_area_store_would_trash(area, address)) {
        area.entries.clear();
        area.current = std::nullopt;
        return;
    }

    core_addr mask = area.address_mask;
    core_addr offset = address.k & mask;
    // Masked distances also find overlaps across the wrap. With 16-bit addresses, 8 bytes at
    // 0xfffc overlap a store at 2, as the distance is 6. The second test catches entries that
    // begin inside the stored bytes.
    std::erase_if(area.entries, [&](const auto& stored) {
        const auto& [at, entry] = stored;
        return ((offset - at) & mask) < entry.size || ((at - offset) & mask) < size;
    });
    if (value.kind != prologue_value_kind::unknown)
        area.entries[offset] = {size, value};
    // The current entry is the first one after the stored bytes; a store that is the only entry is current itself.
    pv_area_find_entry(area, offset + (area.entries.size() > 1 ? 1 : 0));
}

prologue_value pv_area_fetch(pv_area& area, prologue_value address, core_addr size)
{
    // The test for an empty map also guards the dereference of found below.
    if (area.entries.empty() || pv_area_store_would_trash(area, address))
        return pv_unknown();
    core_addr offset = address.k & area.address_mask;
    auto found = pv_area_find_entry(area, offset);
    // Only the exact offset and size match; half of a stored slot reads as unknown.
    return found->first == offset && found->second.size == size ? found->second.value : pv_unknown();
}

void pv_area_scan(const pv_area& area,
                  function_ref<void(prologue_value address, core_addr size, prologue_value value)> visit)
{
    if (!area.current)
        return;
    // Code that changes the entries must keep the current one in step, or this assertion fails.
    auto start = area.entries.find(*area.current);
    KIV_ASSERT(start != area.entries.end());
    auto visit_entries = [&](auto from, auto to) {
        for (auto stored = from; stored != to; ++stored)
            visit(pv_register(area.base_reg, stored->first), stored->second.size, stored->second.value);
    };
    visit_entries(start, area.entries.end());
    visit_entries(area.entries.begin(), start);
}

std::optional<core_addr> pv_area_find_reg(const pv_area& area, kivarch* arch, int reg)
{
    // The lowest masked offset wins if several slots match, so a slot at 16 comes before one at
    // -8.
    for (const auto& [offset, entry] : area.entries)
        if (pv_is_register_k(entry.value, reg, 0) && std::cmp_equal(entry.size, register_size(arch, reg)))
            return offset;
    return std::nullopt;
}

} // namespace kiv

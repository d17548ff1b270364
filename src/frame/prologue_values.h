// A toolkit for prologue analysers that run a function's entry code symbolically. Every register and stack slot holds
// something unknown, a constant, or the value that some register had on entry plus a constant. Afterwards the
// analyser asks which registers were saved where.

#pragma once

#include "common/basic_types.h"
#include "utility/function_ref.h"

#include <map>
#include <optional>

namespace kiv {

struct kivarch;

enum class prologue_value_kind { unknown, constant, register_relative };

struct prologue_value {
    prologue_value_kind kind = prologue_value_kind::unknown;
    int reg = 0;
    core_addr k = 0; // the constant, or what is added to the register's entry value
};

prologue_value pv_unknown();
prologue_value pv_constant(core_addr k);
prologue_value pv_register(int reg, core_addr k);

prologue_value pv_add(prologue_value a, prologue_value b);
prologue_value pv_add_constant(prologue_value a, core_addr k);
prologue_value pv_subtract(prologue_value a, prologue_value b);
prologue_value pv_logical_and(prologue_value a, prologue_value b);

// Two unknown values are identical, though not known to be equal.
bool pv_is_identical(prologue_value a, prologue_value b);
bool pv_is_constant(prologue_value a);
bool pv_is_register(prologue_value a, int reg);
bool pv_is_register_k(prologue_value a, int reg, core_addr k);

struct pv_array_ref {
    enum { maybe, element, outside } answer;
    int index = 0; // of the element
};

// Whether an access of `size` bytes at the address is exactly one element of the array.
pv_array_ref pv_is_array_ref(prologue_value address, core_addr size, prologue_value array, core_addr count,
                             core_addr element_size);

// The memory around the entry value of one register, normally the stack pointer.
struct pv_area {
    struct entry {
        core_addr size;
        prologue_value value; // never unknown
    };

    int base_reg;
    core_addr address_mask;
    std::map<core_addr, entry> entries = {}; // by masked offset; they never overlap
    // Where the last search or store left off, none when there are no entries: a walk starts there.
    std::optional<core_addr> current = std::nullopt;
};

pv_area make_pv_area(int base_reg, int address_bits);

// Whether a store to the address might hit any part of the area, so that nothing about it is known any more.
bool pv_area_store_would_trash(const pv_area& area, prologue_value address);

void pv_area_store(pv_area& area, prologue_value address, core_addr size, prologue_value value);
prologue_value pv_area_fetch(pv_area& area, prologue_value address, core_addr size);

// The offset at which the whole entry value of the register is saved.
std::optional<core_addr> pv_area_find_reg(const pv_area& area, kivarch* arch, int reg);

// Visits every store once, in circular order of offset from the current entry; the address is relative to the base
// register.
void pv_area_scan(const pv_area& area,
                  function_ref<void(prologue_value address, core_addr size, prologue_value value)> visit);

} // namespace kiv

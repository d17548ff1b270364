// Expands the notation of the opcode table into rows.
#include "disassembler/instructions/table.h"

#include <algorithm>

namespace kiv::ppc_instructions {

namespace {

struct variant {
    std::string_view notation;
    std::string_view suffix;
    uint32_t bit;
};

constexpr variant variants[] = {
    {"[.]", ".", 0x1},    // sets cr0, or cr1
    {"[v.]", ".", 0x400}, // a vector comparison that sets cr6
    {"[e.]", ".", 0x800}, // VLE with a scaled immediate
    {"[o]", "o", 0x400},  // records overflow
    {"[l]", "l", 0x1},    // links
};

} // namespace

void table::add(form shape, const std::vector<ppc_operand>& operands, families where,
                std::initializer_list<entry> entries)
{
    uint32_t mask = shape.width_mask & ~shape.ignored;
    for (const ppc_operand& operand : operands)
        mask &= ~operand.bits;
    for (const auto& [names, number] : entries) {
        const uint32_t opcode = shape.bits | number << shape.shift;
        const size_t bar = names.find('|');
        const bool has_power_name = bar != names.npos;
        add_variants({std::string(names.substr(0, bar)), opcode, mask, has_power_name ? where.in & ~power : where.in,
                      where.except, operands});
        if (has_power_name)
            add_variants({std::string(names.substr(bar + 1)), opcode, mask, old_power, 0, operands});
    }
}

void table::add_variants(ppc_opcode row)
{
    const size_t start = row.name.find('[');
    if (start == std::string::npos) {
        rows.push_back(std::move(row));
        return;
    }
    const std::string_view rest = std::string_view(row.name).substr(start);
    const variant& found = *std::ranges::find_if(variants, [&](auto& each) { return rest.starts_with(each.notation); });
    ppc_opcode marked = row;
    marked.name.replace(start, found.notation.size(), found.suffix);
    marked.opcode |= found.bit;
    row.name.erase(start, found.notation.size());
    add_variants(std::move(row));
    add_variants(std::move(marked));
}

} // namespace kiv::ppc_instructions

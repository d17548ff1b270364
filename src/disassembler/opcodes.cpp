// Puts the opcode tables together when they are first needed, and searches them.
#include "disassembler/opcodes.h"

#include "disassembler/instructions/table.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace kiv {

namespace {

// Rows sorted into buckets by the top bits of their instructions.
class opcode_index {
public:
    using key_function = unsigned (*)(uint32_t word);

    // A counting sort. It is stable, so rows of one bucket keep the order in which the table lists
    // them, on which the choice of the preferred spelling rests.
    opcode_index(std::vector<ppc_opcode> unsorted, key_function key) : key(key), sorted(unsorted.size())
    {
        // A short opcode is moved to the upper half, where its bits stand in a fetched word, so
        // that row and word get the same key.
        auto key_of = [&](const ppc_opcode& row) { return key(row.is_short() ? row.opcode << 16 : row.opcode); };
        for (const ppc_opcode& row : unsorted)
            ++starts[key_of(row) + 1];
        // Counts were entered one place up, so the running sum turns starts[k] into the first row
        // of bucket k: 3 rows with key 0 and 2 with key 1 give 0, 3, 5.
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        auto next = starts;
        for (ppc_opcode& row : unsorted)
            sorted[next[key_of(row)]++] = std::move(row);
    }

    std::span<const ppc_opcode> rows() const { return sorted; }

    std::span<const ppc_opcode> candidates(uint32_t word) const
    {
        // An empty bucket has equal bounds and gives an empty span.
        return rows().subspan(starts[key(word)], starts[key(word) + 1] - starts[key(word)]);
    }

private:
    key_function key;
    std::vector<ppc_opcode> sorted;
    // One more than the 64 possible keys, so that the last bucket has an end too.
    std::array<size_t, 65> starts{};
};

unsigned major_opcode(uint32_t word)
{
    return word >> 26;
}

// Short instructions have opcodes of four to six bits.
unsigned vle_segment(uint32_t word)
{
    const unsigned major = major_opcode(word);
    // Majors 0x20 to 0x37 begin short loads and stores, whose opcode is four bits; the next two
    // bits are offset and must not affect the key. So 0xc000 and 0xcf43 both get 24.
    return (major >= 0x20 && major <= 0x37 ? major & 0x3c : major) / 2;
}

// When every family is allowed, the earlier of two that use the same encoding wins: so the usual ones come first.
std::vector<ppc_opcode> classic_rows()
{
    ppc_instructions::table table;
    add_branches(table);
    add_fixed_point(table);
    add_storage(table);
    add_floating_point(table);
    add_system(table);
    add_altivec(table);
    add_vsx(table);
    add_decimal(table);
    add_spe(table);
    add_paired_single(table);
    add_multiply_accumulate(table);
    add_power(table);
    // A member of a local variable is not moved by a plain return; without std::move the rows
    // would be copied.
    return std::move(table.rows);
}

std::vector<ppc_opcode> vle_rows()
{
    ppc_instructions::table table;
    add_vle(table);
    return std::move(table.rows);
}

const opcode_index& ppc_opcode_index()
{
    // Built once, on the first call, and kept until the program ends, so row pointers handed out
    // by the lookups stay valid.
    static const opcode_index index(classic_rows(), major_opcode);
    return index;
}

const opcode_index& ppc_vle_opcode_index()
{
    static const opcode_index index(vle_rows(), vle_segment);
    return index;
}

bool operands_accept(const ppc_opcode& row, uint32_t word, ppc_dialect dialect)
{
    return std::ranges::all_of(
        row.operands, [&](const ppc_operand& operand) { return !operand.decode || operand.decode(word, dialect); });
}

bool holds_in(const ppc_opcode& row, ppc_dialect dialect)
{
    return dialect == ppc_family::every_family || ((row.flags & dialect) && !(row.deprecated & dialect));
}

} // namespace

std::span<const ppc_opcode> ppc_opcodes()
{
    return ppc_opcode_index().rows();
}

const ppc_opcode* ppc_opcode_lookup(uint32_t word, ppc_dialect dialect)
{
    for (const ppc_opcode& row : ppc_opcode_index().candidates(word))
        if ((word & row.mask) == row.opcode && holds_in(row, dialect) && operands_accept(row, word, dialect))
            return &row;
    return nullptr;
}

const ppc_opcode* ppc_vle_lookup(uint32_t word)
{
    for (const ppc_opcode& row : ppc_vle_opcode_index().candidates(word)) {
        // The operands of a short row count from bit 0 of its half, so they too must get the
        // shifted value. The dialect is 0 because these rows are all of one family and their
        // decoders ignore it.
        const uint32_t instruction = row.is_short() ? word >> 16 : word;
        if ((instruction & row.mask) == row.opcode && operands_accept(row, instruction, 0))
            return &row;
    }
    return nullptr;
}

} // namespace kiv

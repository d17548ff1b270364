// Thread-local accesses rewritten into cheaper forms: a general- or local-dynamic access through "__tls_get_addr",
// or an initial-exec load of a TP-relative offset, becomes an initial-exec or local-exec sequence. The words of the
// code and the relocations that patch them change together.
#include "ruk/elf/constants.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/report.h"
#include "utility/byte_order.h"

namespace kiv {

namespace {

// The addi and addis words leave a zero immediate for their relocation to fill in. The nop and add
// words have no such field, so wherever one is written, the relocation that patched the old word
// becomes R_PPC_NONE. r2 is the thread pointer.
constexpr uint32_t nop = 0x60000000;
constexpr uint32_t addi_3_3_0 = 0x38630000;
constexpr uint32_t addis_3_2_0 = 0x3c620000;
constexpr uint32_t add_3_3_2 = 0x7c631214;
constexpr uint32_t addis_rt_2_0 = 0x3c020000;
constexpr uint32_t rt_field = 0x03e00000;

// A 32-bit ELF r_info keeps the type in its low 8 bits and the symbol index above them: symbol 5
// with type 0x46 gives 0x546.
uint32_t info(uint32_t symbol, uint32_t type)
{
    return (symbol << 8) | type;
}

// A view over the caller's section contents and relocations. It holds a reference, so the
// transition must outlive it, and its const methods still change the bytes that the transition
// refers to.
class rewriter {
public:
    explicit rewriter(const ppc_tls_transition& place) : place(place) {}

    uint32_t read(ruk_vma offset) const
    {
        // A word that runs past the contents reads as 0, which ppc_tls_indexed_to_dform refuses,
        // so a misplaced R_PPC_TLS ends in failure; the matching write does nothing.
        return offset + 4 <= place.contents.size() ? load_u32(&place.contents[offset], place.order) : 0;
    }
    void write(ruk_vma offset, uint32_t word) const
    {
        if (offset + 4 <= place.contents.size())
            store_u32(&place.contents[offset], place.order, word);
    }
    // The relocation after this one, which must patch the same call; its place says whether it does.
    ruk_elf_rela* next_at(ruk_vma offset) const
    {
        if (place.index + 1 >= place.relocs.size())
            return nullptr;
        ruk_elf_rela& next = place.relocs[place.index + 1];
        RUK_ASSERT(next.r_offset == offset);
        return &next;
    }
    // The first local symbol of the section that the access refers to, or 0 for none.
    uint32_t local_of_section() const
    {
        // ELF reserves symbol 0 as the null symbol, which is why 0 can stand for "none found".
        for (uint32_t index = 0; index < place.local_sections.size(); ++index)
            if (place.local_sections[index] == place.sec)
                return index;
        return 0;
    }
    // Subtracts the symbol's final address, so that when the relocation adds it back only
    // tls_address + 0x8000 remains, the biased block address that a local-dynamic call returns.
    // With tls_address 0x10020000 and the symbol at 0x10020010, the addend is 0x7ff0. Index 0
    // contributes no address, so nothing is subtracted.
    int32_t local_exec_addend(uint32_t index) const
    {
        ruk_vma addend = place.tls_address + 0x8000;
        if (index != 0 && index < place.locals.size() && place.sec)
            addend -= place.locals[index].st_value + place.sec->output_offset +
                      (place.sec->output_section ? place.sec->output_section->vma : 0);
        return static_cast<int32_t>(addend);
    }

    const ppc_tls_transition& place;
};

} // namespace

// Turns an indexed instruction, which adds two registers, into its displacement form with a zero
// displacement. The operand equal to reg is dropped and the other becomes the base; a reg of 0
// drops rb whatever it is. "lwzx r3,r9,r2" (0x7c69102e) with reg 2 becomes "lwz r3,0(r9)"
// (0x80690000). A result of 0 means there is no such form.
uint32_t ppc_tls_indexed_to_dform(uint32_t insn, unsigned reg)
{
    if (insn >> 26 != 31)
        return 0;
    const uint32_t rt = (insn >> 21) & 0x1f;
    const uint32_t ra = (insn >> 16) & 0x1f;
    const uint32_t rb = (insn >> 11) & 0x1f;
    uint32_t registers = 0;
    if (reg == 0 || reg == rb)
        registers = (rt << 21) | (ra << 16);
    else if (reg == ra)
        registers = (rt << 21) | (rb << 16);
    else
        return 0;

    const uint32_t extended = (insn >> 1) & 0x3ff;
    const uint32_t upper = extended >> 5; // bits 21-25
    uint32_t opcode_word = 0;
    // add becomes addi.
    if (extended == 266)
        opcode_word = 14u << 26;
    else if ((extended & 0x1f) == 23 && (upper < 14 || (upper >= 16 && upper <= 23)))
        opcode_word = (32 + upper) << 26;
    else if ((insn & 0x6be) == 0x2a)
        opcode_word = ((upper & 4 ? 62u : 58u) << 26) | ((insn >> 6) & 1);
    else if (extended == 341)
        opcode_word = (58u << 26) | 2;
    else
        return 0;
    return opcode_word | registers;
}

uint32_t ppc_tls_tprel_to_dform(uint32_t insn, unsigned reg)
{
    const uint32_t opcode = insn >> 26;
    const uint32_t rt = (insn >> 21) & 0x1f;
    const uint32_t ra = (insn >> 16) & 0x1f;
    const uint32_t sub_opcode = insn & 3;
    if (ra == reg) {
        // Clearing ra makes the base a literal zero, since the machine does not read r0 there.
        // Update forms are excluded because they write the address back to the base and need a
        // real register; that is why odd opcodes are refused, except 47, stmw.
        const bool displacement_form =
            opcode == 14 || opcode == 15 || (opcode >= 32 && opcode <= 46 && opcode % 2 == 0) || opcode == 47 ||
            opcode == 48 || opcode == 50 || opcode == 52 || opcode == 54 || (opcode == 58 && sub_opcode != 1) ||
            (opcode == 62 && (sub_opcode == 0 || sub_opcode == 3));
        if (displacement_form)
            return insn & ~0x001f0000u;
    }
    if (rt == reg && opcode >= 24 && opcode <= 29)
        return (insn & ~0x03e00000u) | (ra << 21);
    return 0;
}

ppc_tls_step ppc_elf_tls_transition_step(const ppc_tls_transition& place)
{
    constexpr uint8_t GD = 0x01, LD = 0x02, TPREL = 0x04, TLS = 0x10, TPRELGD = 0x20;
    ruk_elf_rela& relocation = place.relocs[place.index];
    const uint32_t type = relocation.type();
    const uint32_t symbol = relocation.symbol_index();
    const uint32_t field_offset = place.field_offset;
    const rewriter code(place);
    // A transition needs the TLS bit set and the bit of its own access model clear; a model bit
    // still set keeps that access as it is.
    const auto applies = [&](uint8_t bit) { return (place.mask & TLS) && !(place.mask & bit); };

    switch (type) {
    case R_PPC_GOT_TPREL16:
    case R_PPC_GOT_TPREL16_LO:
        if (applies(TPREL)) {
            // The relocation patches a 16-bit field inside the word, so the word starts
            // field_offset earlier: with a field_offset of 2, a relocation at 0x102 belongs to the
            // word at 0x100.
            const ruk_vma at = relocation.r_offset - field_offset;
            // The GOT load becomes "addis rt,r2,0". Its rt must survive, because the instruction
            // marked R_PPC_TLS uses that register as its base.
            code.write(at, addis_rt_2_0 | (code.read(at) & rt_field));
            relocation.r_info = info(symbol, R_PPC_TPREL16_HA);
        }
        return ppc_tls_step::go_on;

    case R_PPC_TLS:
        if (applies(TPREL)) {
            // r2 was already added by the addis that replaced the GOT load, so it is dropped here
            // and the low half of the offset takes its place.
            const uint32_t changed = ppc_tls_indexed_to_dform(code.read(relocation.r_offset), 2);
            if (changed == 0)
                return ppc_tls_step::failed; // the input's code is not what its relocation says
            code.write(relocation.r_offset, changed);
            relocation.r_info = info(symbol, R_PPC_TPREL16_LO);
            // R_PPC_TLS marks the whole word, while its replacement patches the immediate, so the
            // offset moves on after the word is written.
            relocation.r_offset += field_offset;
        }
        return ppc_tls_step::go_on;

    case R_PPC_GOT_TLSGD16_HI:
    case R_PPC_GOT_TLSGD16_HA:
    case R_PPC_GOT_TLSLD16_HI:
    case R_PPC_GOT_TLSLD16_HA: {
        const bool gd = type == R_PPC_GOT_TLSGD16_HI || type == R_PPC_GOT_TLSGD16_HA;
        if (!applies(gd ? GD : LD))
            return ppc_tls_step::go_on;
        if (gd && (place.mask & TPRELGD)) {
            // Both families list their plain, LO, HI and HA types in the same order, so the half
            // carries over: GOT_TLSGD16_HA is 82, (82 - 3) & 3 is 3, and the result is
            // GOT_TPREL16_HA.
            relocation.r_info = info(symbol, ((type - 3) & 3) + R_PPC_GOT_TPREL16);
            return ppc_tls_step::go_on;
        }
        // Local-exec takes nothing from the GOT, so the instruction that formed the high half of
        // the GOT address has no work left.
        code.write(relocation.r_offset - field_offset, nop);
        relocation.r_offset -= field_offset;
        relocation.r_info = info(symbol, R_PPC_NONE);
        return ppc_tls_step::go_on;
    }

    case R_PPC_GOT_TLSGD16:
    case R_PPC_GOT_TLSGD16_LO:
    case R_PPC_GOT_TLSLD16:
    case R_PPC_GOT_TLSLD16_LO: {
        const bool gd = type == R_PPC_GOT_TLSGD16 || type == R_PPC_GOT_TLSGD16_LO;
        if (!applies(gd ? GD : LD))
            return ppc_tls_step::go_on;
        // Without a marker relocation, the call's own relocation must come right after this one,
        // and both instructions are rewritten here. Otherwise the R_PPC_TLSGD or R_PPC_TLSLD case
        // rewrites the call.
        ruk_elf_rela* call = place.old_style_call && place.index + 1 < place.relocs.size()
                                 ? &place.relocs[place.index + 1]
                                 : nullptr;
        const ruk_vma at = relocation.r_offset - field_offset;
        uint32_t changed = 0;
        if (gd && (place.mask & TPRELGD)) {
            // The addi that formed the argument's address becomes an lwz with the same registers,
            // loading the offset from the GOT; the call then turns into the add of r2.
            changed = (code.read(at) & 0x03ffffff) | (32u << 26);
            if (call) {
                call->r_info = 0;
                code.write(call->r_offset, add_3_3_2);
            }
            relocation.r_info = info(symbol, ((type - 3) & 3) + R_PPC_GOT_TPREL16);
        } else {
            changed = addis_3_2_0;
            uint32_t target = symbol;
            if (!gd) {
                target = code.local_of_section();
                relocation.r_addend = code.local_exec_addend(target);
            }
            relocation.r_info = info(target, R_PPC_TPREL16_HA);
            if (call) {
                // Saved first, because the new relocation moves to the immediate field while the
                // instruction is still written at the call.
                const ruk_vma call_place = call->r_offset;
                call->r_info = info(target, R_PPC_TPREL16_LO);
                call->r_offset = call_place + field_offset;
                call->r_addend = relocation.r_addend;
                code.write(call_place, addi_3_3_0);
            }
        }
        code.write(at, changed);
        return gd ? ppc_tls_step::go_on : ppc_tls_step::restart; // a local-dynamic access names another symbol
    }

    case R_PPC_TLSGD:
        if (applies(GD)) {
            const ruk_vma at = relocation.r_offset;
            if (place.mask & TPRELGD) {
                code.write(at, add_3_3_2);
                relocation.r_info = info(symbol, R_PPC_NONE);
            } else {
                code.write(at, addi_3_3_0);
                relocation.r_info = info(symbol, R_PPC_TPREL16_LO);
                relocation.r_offset += field_offset;
            }
            // The call's relocation would otherwise patch a branch displacement into the new
            // instruction. The lookup uses the saved offset, since this relocation may have moved.
            if (ruk_elf_rela* next = code.next_at(at))
                next->r_info = 0;
        }
        return ppc_tls_step::go_on;

    case R_PPC_TLSLD:
        if (applies(LD)) {
            const ruk_vma at = relocation.r_offset;
            const uint32_t target = code.local_of_section();
            relocation.r_addend = code.local_exec_addend(target);
            relocation.r_info = info(target, R_PPC_TPREL16_LO);
            relocation.r_offset += field_offset;
            code.write(at, addi_3_3_0);
            if (ruk_elf_rela* next = code.next_at(at))
                next->r_info = 0;
            // The relocation now names a symbol of the section with a new addend, so whatever the
            // caller worked out from the old symbol no longer holds.
            return ppc_tls_step::restart;
        }
        return ppc_tls_step::go_on;

    default: return ppc_tls_step::go_on;
    }
}

} // namespace kiv

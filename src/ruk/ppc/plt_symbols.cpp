// Names for the stubs through which a dynamically linked program calls other objects.
//
// With the newer kind of PLT, each call goes through a stub of four instructions. The stubs stand in the order of
// their relocations, directly before "__glink", where the PLT's entries point until they have been resolved.
#include "ruk/elf/symbols.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/target.h"

namespace kiv {

namespace {

constexpr uint32_t stub_size = 16;
constexpr uint32_t nop = 0x60000000;

std::optional<uint32_t> word_at(ruk_section* section, ruk_vma address)
{
    byte word[4];
    if (!section || !ruk_get_section_contents(section->owner, section, word, address - section->vma))
        return std::nullopt;
    return load_u32(word, section->owner->target->data_order());
}

// A prelinked file has lost the PLT's first value, but keeps it in the second word of its GOT. 0 when unknown;
// nothing on failure.
std::optional<ruk_vma> find_glink(ruk_file* file, ruk_section* plt)
{
    ruk_vma glink = 0;
    if (ruk_section* dynamic = ruk_get_section_by_name(file, ".dynamic")) {
        const std::optional<std::span<const byte>> entries = ruk_get_full_section_contents(file, dynamic);
        if (!entries)
            return std::nullopt;
        byte_cursor in = elf_cursor(file, *entries);
        ruk_elf_dyn entry;
        do
            entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
        while (entry.d_tag != DT_NULL && entry.d_tag != DT_PPC_GOT);
        if (entry.d_tag == DT_PPC_GOT)
            glink = word_at(ruk_get_section_by_name(file, ".got"), entry.d_val + 4).value_or(0);
    }
    return glink != 0 ? glink : word_at(plt, plt->vma).value_or(0);
}

// "__glink" either branches to the resolver or slides into it.
std::optional<ruk_vma> find_resolver(ruk_section* code, ruk_vma glink)
{
    std::optional<uint32_t> word = word_at(code, glink);
    if (word && (*word & 0xfc000003) == 0x48000000)
        return glink + static_cast<ruk_vma>(sign_extend(*word, 26));
    ruk_vma address = glink;
    while (word == nop)
        word = word_at(code, address += 4);
    return word && address != glink ? std::optional(address) : std::nullopt;
}

bool is_stub(ruk_section* code, ruk_vma address)
{
    auto word = [&](int index) { return word_at(code, address + 4 * index).value_or(0); };
    return word(0) >> 16 == 0x3d60    // lis r11,slot@ha
           && word(1) >> 16 == 0x816b // lwz r11,slot@l(r11)
           && word(2) == 0x7d6903a6   // mtctr r11
           && word(3) == 0x4e800420;  // bctr
}

ruk_symbol* make_label(ruk_section* code, const char* name, ruk_vma address)
{
    return code->owner->memory.make<ruk_symbol>(ruk_symbol{.owner = code->owner,
                                                           .name = name,
                                                           .value = address - code->vma,
                                                           .flags = SYM_GLOBAL | SYM_SYNTHETIC,
                                                           .section = code});
}

ruk_symbol_table name_stubs(std::span<const ruk_reloc_entry> entries, ruk_section* code, ruk_vma glink)
{
    ruk_symbol_table made;
    if (entries.size() > (glink - code->vma) / stub_size)
        return made; // some other linker's layout
    ruk_vma address = glink - static_cast<ruk_vma>(entries.size()) * stub_size;
    for (const ruk_reloc_entry& entry : entries) {
        made.push_back(ruk_elf_make_plt_symbol(entry, code, address, 8));
        address += stub_size;
    }
    made.push_back(make_label(code, "__glink", glink));
    if (const std::optional<ruk_vma> resolver = find_resolver(code, glink))
        made.push_back(make_label(code, "__glink_PLTresolve", *resolver));
    return made;
}

} // namespace

// The older kind of PLT is code, and each relocation names its own entry.
std::optional<ruk_vma> ppc_elf_plt_symbol_value(size_t, const ruk_section*, const ruk_reloc_entry& entry)
{
    return entry.address;
}

std::optional<ruk_symbol_table> ppc_elf_get_synthetic_symtab(ruk_file* file, ruk_symbol_span symbols,
                                                             ruk_symbol_span dynamic_symbols)
{
    ruk_section* table = ruk_get_section_by_name(file, ".rela.plt");
    ruk_section* plt = ruk_get_section_by_name(file, ".plt");
    if (!(file->flags & (FILE_EXEC_P | FILE_DYNAMIC)) || dynamic_symbols.empty() || !table || !plt)
        return ruk_symbol_table();
    if (elf_section_data(plt)->this_hdr.sh_flags & SHF_EXECINSTR)
        return ruk_elf_get_synthetic_symtab(file, symbols, dynamic_symbols);

    const std::optional<ruk_vma> glink = find_glink(file, plt);
    if (!glink)
        return std::nullopt;
    ruk_section* code = ruk_sections_find_if(file, [&](const ruk_section* section) {
        return section->has(ruk_section::ALLOC) && *glink >= section->vma && *glink - section->vma < section->size;
    });
    if (*glink == 0 || !code || !is_stub(code, *glink - stub_size))
        return ruk_symbol_table();

    const auto entries = ruk_elf32_read_reloc_table(file, table, dynamic_symbols, true);
    if (!entries)
        return std::nullopt;
    return name_stubs(*entries, code, *glink);
}

} // namespace kiv

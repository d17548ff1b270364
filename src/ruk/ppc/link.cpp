// The relocation of a PowerPC input section in a link: symbols resolved, thread-local accesses rewritten as the
// link decided, calls routed through the PLT, GOT entries and dynamic relocations made on first use, and the value
// placed by the kind's fields.
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/symbols.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "utility/byte_order.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kiv {

namespace {

// Relocations are resolved to an address and taken through a fixed series of steps, each of which
// may replace that address or the addend, until a value goes into the section's bytes. The loop in
// run drives this: resolve gives a target, the thread-local and indirect-function steps may
// rewrite it, per_type picks the treatment, and apply writes the field unless a step already did.
// The working addend and the error flag are members shared by these steps, so their order matters.
// GOT words and stubs are written once and remembered by a low bit set in their stored offsets.
constexpr ruk_vma tp_offset = 0x7000;
// Both biases are taken off thread-local offsets so that a signed 16-bit field reaches further
// into the thread-local block. A variable 0x10 bytes into the block gets 0x10 - 0x8000 = -0x7ff0
// as its module offset, and 0x10 - 0x7000 = -0x6ff0 as its thread pointer offset.
constexpr ruk_vma dtp_offset = 0x8000;

// NAME is STEM, or STEM followed by a dot and more.
bool names_stem(std::string_view name, std::string_view stem)
{
    // The character after the stem decides: ".sdata.x" passes for ".sdata", while ".sdata2" fails
    // because a '2' stands where a dot must. The size is compared first, so that character is read
    // only when it exists.
    return name.starts_with(stem) && (name.size() == stem.size() || name[stem.size()] == '.');
}

bool in_first_area(std::string_view name)
{
    return names_stem(name, ".sdata") || names_stem(name, ".sbss");
}

// A bare prefix test, so ".sdata2.x" passes and ".sdata2x" does too. No name passes both this and
// in_first_area, which wants a dot or the end of the name where these have the '2'.
bool in_second_area(std::string_view name)
{
    return name.starts_with(".sdata2") || name.starts_with(".sbss2");
}

// These kinds hold the high half of a value whose low half is later added as a signed number, so
// apply adds 0x8000 first. They get it only when the symbol has a section; an undefined symbol
// stays as it is.
bool is_high_adjusted_with_symbol(uint32_t type)
{
    switch (type) {
    case R_PPC_ADDR16_HA:
    case R_PPC_SECTOFF_HA:
    case R_PPC_TPREL16_HA:
    case R_PPC_DTPREL16_HA:
    case R_PPC_EMB_NADDR16_HA:
    case 114: // the old embedded relative kind
    case R_PPC_REL16_HA: return true;
    default: return false;
    }
}

// The high-adjusted kinds that go through the GOT or PLT. They get the 0x8000 whether or not the
// symbol has a section, since the value is the place of an entry and not of the symbol.
bool is_high_adjusted_always(uint32_t type)
{
    switch (type) {
    case R_PPC_GOT16_HA:
    case R_PPC_PLT16_HA:
    case R_PPC_GOT_TLSGD16_HA:
    case R_PPC_GOT_TLSLD16_HA:
    case R_PPC_GOT_TPREL16_HA:
    case R_PPC_GOT_DTPREL16_HA: return true;
    default: return false;
    }
}

// What a relocation's symbol resolved to.
struct target {
    ruk_vma relocation = 0; // its address
    ruk_section* sec = nullptr;
    const char* name = "";
    // Exactly one of entry and local is set after a successful resolve: entry for a symbol found
    // through the hashes, local for one from the file's local table. Code below tests entry for
    // null to tell them apart.
    ppc_elf_link_hash_entry* entry = nullptr;
    const ruk_elf_sym* local = nullptr;
    // Set when no usable address is known. Steps that send the access through a GOT entry, a PLT
    // entry or a dynamic relocation clear it again; if it is still set in apply, an error is
    // reported.
    bool unresolved = false;
    // An undefined symbol was already reported for this relocation, so apply keeps quiet about an
    // overflow that may follow from it.
    bool warned = false;
};

class section_relocation {
public:
    section_relocation(ruk_file* output, ruk_link_info& link, ppc_elf_link_hash_table& table, ruk_file* input,
                       ruk_section* section, std::span<byte> contents, std::span<ruk_elf_rela> relocs,
                       std::span<const ruk_elf_sym> locals, std::span<ruk_section* const> local_sections);
    int run();

private:
    // What run does after per_type: next means the field needs nothing more, plain and final both
    // go on to apply, dynamic_rules asks for the decision on a dynamic relocation first, and fail
    // ends the whole section with 0.
    enum class step { next, plain, dynamic_rules, final, fail };

    std::optional<target> resolve(ruk_elf_rela& relocation);
    bool drop_discarded(size_t& index, const target& what);
    uint8_t tls_mask_of(const ruk_elf_rela& relocation, const target& what) const;
    ppc_tls_step tls_transition(size_t index, const target& what);
    void branch_prediction(const ruk_elf_rela& relocation, const target& what);
    bool indirect_function(const ruk_elf_rela& relocation, target& what);
    step got_entry(const ruk_elf_rela& relocation, target& what, uint8_t kind);
    bool fill_got(uint32_t start, uint8_t kinds, bool shared_ld_pair, uint32_t dyn_index, const target& what);
    bool fill_got_entry(uint8_t now, uint32_t offset, bool shared_ld_pair, uint32_t dyn_index, const target& what);
    step dynamic_rules(const ruk_elf_rela& relocation, target& what);
    step plt_call(const ruk_elf_rela& relocation, target& what);
    step small_data(const ruk_elf_rela& relocation, target& what, int area);
    step sdata_pointer(const ruk_elf_rela& relocation, target& what);
    step sda21(const ruk_elf_rela& relocation, target& what);
    void vle_split(const ruk_elf_rela& relocation, uint32_t value);
    step vle_small_data(const ruk_elf_rela& relocation, target& what);
    step relaxation_marker(size_t& index, target& what);
    bool apply(const ruk_elf_rela& relocation, target& what);
    step per_type(size_t& index, target& what);

    // A word that doesn't lie wholly inside the contents reads as 0, and write drops it in the
    // same case, so callers don't check the offset themselves.
    uint32_t read(ruk_vma offset) const
    {
        return offset + 4 <= contents.size() ? load_u32(&contents[offset], order) : 0;
    }
    void write(ruk_vma offset, uint32_t word)
    {
        if (offset + 4 <= contents.size())
            store_u32(&contents[offset], order, word);
    }
    // The type of the entry found is compared with the type asked for, so an entry of some other
    // kind is never used for its name; the result is then null and kind_text prints the number.
    const char* kind_name(uint32_t type) const
    {
        const ruk_reloc_howto* howto = ppc_elf_info_to_howto(input, ruk_elf_rel{0, type});
        return howto && howto->name && howto->type == type ? howto->name : nullptr;
    }
    std::string kind_text(uint32_t type) const
    {
        const char* name = kind_name(type);
        return name ? std::string(name) : string_printf("%u", type);
    }
    std::string place_text(ruk_vma offset) const
    {
        return string_printf("%s(%s+0x%x)", ruk_display_name(input), ruk_display_name(section), offset);
    }
    // An error only clears ret and the loop goes on, so one run can report several bad relocations
    // before it returns 0. A message with error false leaves the result alone.
    void message(const std::string& text, bool error)
    {
        link.link_callbacks->report_message(ppc_link_message(text), error);
        if (error)
            ret = false;
    }
    ruk_vma place_address(ruk_vma offset) const { return ppc_output_address(section) + offset; }
    ruk_vma tls_base() const { return table.tls_section ? table.tls_section->vma : 0; }
    // A symbol without an output section has no address to subtract, so the small-data steps ask
    // this before they use an area's base symbol.
    bool statically_defined(const ruk_elf_link_hash_entry* entry) const
    {
        return entry && entry->is_defined() && entry->section && entry->section->output_section;
    }
    // The place of an offset in the output; -1 for one that was removed, -2 for a frame pointer that the
    // ".eh_frame" writer makes PC-relative.
    int64_t section_offset(ruk_vma offset) { return ruk_elf_section_offset(link, section, offset); }

    ruk_file* output;
    ruk_link_info& link;
    ppc_elf_link_hash_table& table;
    ruk_file* input;
    ruk_section* section;
    std::span<byte> contents;
    std::span<ruk_elf_rela> relocs;
    // The live length of relocs. It shrinks when drop_discarded removes an entry, so loops and
    // bounds must use it and not relocs.size().
    size_t reloc_count;
    std::span<const ruk_elf_sym> locals;
    std::span<ruk_section* const> local_sections;
    ppc_elf_file_data* data;
    ruk_elf_symbol_hashes hashes;
    // Symbol indexes below this are looked up in locals, the others in hashes after this number is
    // subtracted.
    uint32_t first_global = 0;
    uint32_t string_table = 0;
    // Distance from the start of an instruction to its 16-bit immediate: 2 when the output is
    // big-endian, 0 when it is little-endian. Subtracting it from the offset of a 16-bit field
    // gives the instruction's own offset.
    uint32_t field_offset = 2;
    byte_order order = byte_order::big;
    ruk_section* got2 = nullptr;
    bool vxworks_tls_output = false;
    // Chosen by dynamic_rules the first time a dynamic relocation is needed, and kept for the rest
    // of the section. The flag sreloc_fixed tells "not looked up yet" from "looked up and null".
    ruk_section* sreloc = nullptr;
    bool sreloc_fixed = false;
    bool ret = true;
    // The working addend of the current relocation. It is loaded from r_addend in run after the
    // indirect-function step, adjusted or zeroed by the per-kind steps, and added by apply;
    // r_addend itself keeps the input's value for dynamic relocations and messages.
    ruk_vma addend = 0;
    // Says that indirect_function found a list of PLT entries for this symbol. It is reset for
    // each relocation that gets that far, and plt_call reads it so as not to look for an entry a
    // second time.
    bool ifunc_list_taken = false;
};

section_relocation::section_relocation(ruk_file* output, ruk_link_info& link, ppc_elf_link_hash_table& table,
                                       ruk_file* input, ruk_section* section, std::span<byte> contents,
                                       std::span<ruk_elf_rela> relocs, std::span<const ruk_elf_sym> locals,
                                       std::span<ruk_section* const> local_sections)
    : output(output), link(link), table(table), input(input), section(section), contents(contents), relocs(relocs),
      reloc_count(relocs.size()), locals(locals), local_sections(local_sections), data(ppc_file_data(input))
{
    hashes = table.of(input).symbol_hashes;
    const ruk_elf_file_data& elf = elf_data(input);
    // With a bad symbol table locals and globals may be mixed, so no index is treated as local and
    // each lookup goes through hashes.
    first_global = elf.bad_symtab ? 0 : static_cast<uint32_t>(locals.size());
    string_table = elf.symtab_index ? elf.section_headers[elf.symtab_index].sh_link : 0;
    field_offset = output->target->data_order() == byte_order::little ? 0 : 2;
    order = input->target->data_order();
    got2 = ruk_get_section_by_name(input, ".got2");
    // On VxWorks a shared output's ".tls_vars" section gets no dynamic relocations; dynamic_rules
    // tests this flag before anything else is decided.
    vxworks_tls_output = table.is_vxworks && link.make_shared && section->output_section &&
                         std::strcmp(section->output_section->name, ".tls_vars") == 0;
}

// Finds the symbol's section and final address. An empty result means the index has no symbol or
// the callback for undefined symbols asked to stop, and run then gives up on the section. An
// undefined symbol that is tolerated resolves to address 0.
std::optional<target> section_relocation::resolve(ruk_elf_rela& relocation)
{
    target what;
    const uint32_t index = relocation.symbol_index();
    if (index < first_global) {
        const ruk_elf_sym& symbol = locals[index];
        what.local = &symbol;
        ruk_section* home = local_sections[index];
        const char* name = ruk_elf_string_from_elf_section(input, string_table, symbol.st_name);
        // Section symbols often have no name of their own, so messages fall back to the name of
        // the section.
        what.name = name && *name ? name : home ? home->name : "";
        if (home && home->output_section == ruk_absolute_section() && home->kept_section)
            home = home->kept_section; // a link-once duplicate: refer to the copy that was kept
        what.sec = home;
        if (!home || home == ruk_undefined_section()) {
            what.relocation = 0;
        } else if (home == ruk_absolute_section()) {
            // An absolute symbol's value is already its address, with no section place to add.
            what.relocation = symbol.st_value;
        } else if (home->sec_info_type == ruk_section_info_type::merged && symbol.type() != STT_SECTION) {
            // A symbol that names a place of merged contents goes where that place went.
            ruk_section* holder = home;
            const ruk_vma offset = ruk_merged_section_offset(output, holder, table.of(home).merge, symbol.st_value);
            what.relocation = ppc_output_address(holder) + offset;
            what.sec = holder;
        } else {
            // Section symbols of merged sections come here as well: for them the addend picks the
            // place, so the relocation is needed to work it out and st_value alone isn't enough.
            what.relocation = ruk_elf_rela_local_sym(output, link, symbol, home, relocation);
            what.sec = home;
        }
        return what;
    }
    if (index - first_global >= hashes.size() || !hashes[index - first_global])
        return std::nullopt;
    // An indirect or warning entry may stand in the table, so the entry that really holds the
    // definition is used from here on.
    ppc_elf_link_hash_entry* entry = ppc_entry(hashes[index - first_global]->real_entry());
    what.entry = entry;
    what.name = entry->string.data();
    if (entry->is_defined()) {
        what.sec = entry->section;
        // Defined, but in a section that has no place in the output. This isn't an error yet, as a
        // GOT or PLT entry or a dynamic relocation may still supply the address.
        if (!what.sec || !what.sec->output_section)
            what.unresolved = true;
        else
            what.relocation = ppc_symbol_address(entry);
    } else if (entry->type == ruk_link_hash_type::weak_undefined) {
        what.relocation = 0;
    } else {
        const bool ignore = link.unresolved_in_objects == ruk_unresolved_policy::ignore;
        if ((ignore && entry->visibility() == STV_DEFAULT) || link.relocatable_output) {
            what.relocation = 0;
        } else {
            // With no policy set the report is an error, just as with the error policy. A symbol
            // of other than default visibility is an error under any policy, because no other
            // module can supply it.
            const bool error = link.unresolved_in_objects == ruk_unresolved_policy::error ||
                               entry->visibility() != STV_DEFAULT || link.unresolved_in_objects ==
                                                                          ruk_unresolved_policy::unset;
            if (!link.link_callbacks->report_undefined_symbol(entry->string, {input, section, relocation.r_offset},
                                                               error))
                return std::nullopt;
            what.warned = true;
        }
    }
    return what;
}

// Handles a relocation whose symbol lies in a section left out of the link. The field is cleared,
// then the relocation is either removed from the array or turned into a null one. It moves index
// itself, since run continues the loop without stepping after this call.
bool section_relocation::drop_discarded(size_t& index, const target& what)
{
    ruk_elf_rela& relocation = relocs[index];
    // The span passed on starts at the relocated field, so the offset must be inside the contents
    // first. An entry of another type is not used, as its field could be the wrong size.
    if (const ruk_reloc_howto* howto = ppc_elf_info_to_howto(input, relocation);
        howto && howto->type == relocation.type() && relocation.r_offset < contents.size())
        ruk_clear_contents(*howto, input, section, contents.subspan(relocation.r_offset));
    (void)what;
    if (link.relocatable_output && section->has(ruk_section::DEBUGGING)) {
        ruk_elf_section_data* data_of = elf_section_data(section);
        ruk_elf_section_header* header =
            section->output_section ? ruk_elf_single_rel_hdr(section->output_section) : nullptr;
        // The entry is removed only while the output header has room for more than one, so the
        // header never shrinks to nothing. Otherwise the code below keeps the entry and makes it
        // null.
        if (header && header->sh_entsize && header->sh_size > header->sh_entsize) {
            header->sh_size -= header->sh_entsize;
            ruk_elf_file_data& elf = elf_data(input);
            const uint32_t own = data_of ? (data_of->rel_index ? data_of->rel_index : data_of->rela_index) : 0;
            // The input's own relocation header shrinks by the same amount, which keeps its size
            // in step with the shorter array.
            if (own && own < elf.section_headers.size())
                elf.section_headers[own].sh_size -= header->sh_entsize;
            // Later entries move down one place over the removed one. With 5 entries and index 2,
            // entries 3 and 4 go to 2 and 3, the count becomes 4 and the freed last entry is
            // zeroed.
            std::copy(relocs.begin() + static_cast<ptrdiff_t>(index) + 1,
                      relocs.begin() + static_cast<ptrdiff_t>(reloc_count), relocs.begin() + static_cast<ptrdiff_t>(index));
            --reloc_count;
            relocs[reloc_count] = {};
            if (section->reloc_count > 0)
                --section->reloc_count;
            return true; // the same place holds the next one
        }
    }
    // A zero r_info is R_PPC_NONE against symbol 0, which keeps the array's length while asking
    // for nothing.
    relocation.r_info = 0;
    relocation.r_addend = 0;
    ++index;
    return true;
}

// The mask says which kinds of thread-local access a symbol has. Globals carry it in their entry
// and locals have it by symbol index; a local beyond the array, or a file without this data,
// counts as having none.
uint8_t section_relocation::tls_mask_of(const ruk_elf_rela& relocation, const target& what) const
{
    if (what.entry)
        return what.entry->tls_mask;
    const uint32_t index = relocation.symbol_index();
    return data && index < data->local_tls_mask.size() ? data->local_tls_mask[index] : 0;
}

// Gathers what the rewriting of a thread-local sequence needs and returns its verdict. It must run
// before per_type, because it can change the relocation's type and symbol in place; run then reads
// the type afresh.
ppc_tls_step section_relocation::tls_transition(size_t index, const target& what)
{
    const uint8_t mask = tls_mask_of(relocs[index], what);
    if (!(mask & tls_tls))
        return ppc_tls_step::go_on;
    // An argument setup is tied to its call only by position: the very next relocation must be a
    // branch to the symbol in tls_get_addr_sym. The test on reloc_count keeps that look ahead
    // inside the live entries.
    const bool old_style = table.marked(section, ppc_elf_link_hash_table::has_tls_get_addr_call) &&
                           index + 1 < reloc_count && table.tls_get_addr_sym &&
                           ppc_elf_branch_reloc_hash_match(input, relocs[index + 1], table.tls_get_addr_sym, link);
    const ppc_tls_transition step = {
        .contents = contents,
        .relocs = relocs.first(reloc_count),
        .index = index,
        .mask = mask,
        .sec = what.sec,
        .locals = locals,
        .local_sections = local_sections,
        .old_style_call = old_style,
        .tls_address = tls_base(),
        .field_offset = field_offset,
        .order = order,
    };
    return ppc_elf_tls_transition_step(step);
}

// Sets the static prediction bit of conditional branches that say whether they are expected to be
// taken. Other types return at once.
void section_relocation::branch_prediction(const ruk_elf_rela& relocation, const target& what)
{
    const uint32_t type = relocation.type();
    if (type != R_PPC_ADDR14_BRTAKEN && type != R_PPC_REL14_BRTAKEN && type != R_PPC_ADDR14_BRNTAKEN &&
        type != R_PPC_REL14_BRNTAKEN)
        return;
    constexpr uint32_t predict = 0x00200000;
    const bool taken = type == R_PPC_ADDR14_BRTAKEN || type == R_PPC_REL14_BRTAKEN;
    // The old bit is cleared before the wanted one goes in, so the result doesn't depend on the
    // input. A branch marked taken ends with the bit set if it goes forward, and with it clear if
    // it goes backward, where the flip below undoes it.
    uint32_t insn = (read(relocation.r_offset) & ~predict) | (taken ? predict : 0);
    const int32_t distance =
        static_cast<int32_t>(what.relocation + static_cast<ruk_vma>(relocation.r_addend) - place_address(relocation.r_offset));
    if (distance < 0)
        insn ^= predict; // a backward branch is predicted the other way by default
    write(relocation.r_offset, insn);
}

// Sends references to an indirect function to its PLT entry or call stub, since the address to use
// is known only at run time. It returns false only on a failure that must end the run; with
// nothing to do it returns true and leaves the target alone.
bool section_relocation::indirect_function(const ruk_elf_rela& relocation, target& what)
{
    ifunc_list_taken = false;
    if (table.is_vxworks)
        return true;
    const uint32_t type = relocation.type();
    const uint32_t index = relocation.symbol_index();
    ppc_plt_entry* list = nullptr;
    if (what.entry && what.entry->sym_type == STT_GNU_IFUNC)
        list = what.entry->plt_entries();
    else if (!what.entry && what.local && what.local->type() == STT_GNU_IFUNC && data && index < data->local_plt.size())
        list = data->local_plt[index];
    else
        return true;
    // In a shared output only branches are redirected here. Other references keep the function's
    // own address, and dynamic_rules can make an R_PPC_IRELATIVE from it.
    if (!list || !(!link.make_shared || ppc_elf_is_branch_reloc(type)))
        return true;
    ifunc_list_taken = true;
    ppc_plt_entry* found =
        ppc_find_call_plt_entry(list, link, got2, type, static_cast<uint32_t>(relocation.r_addend));
    if (!found)
        return true;
    // The slot and the stub of a local function are completed here by the first relocation that
    // needs them. Bit 0 of plt and of glink_offset records that each is done, so a second call to
    // the same function adds no second dynamic relocation. Uses of either offset must mask that
    // bit.
    if (!what.entry) {
        if (!(found->plt & 1)) {
            const ruk_vma slot = ppc_output_address(table.iplt_sec) + (found->plt & ~1);
            // This must come before what.relocation is replaced below, because the dynamic
            // relocation needs the address of the function itself and not that of its stub.
            if (!ppc_append_rela(output, table.rela_iplt_sec, slot, 0, R_PPC_IRELATIVE,
                                 static_cast<int32_t>(what.relocation)))
                return false;
            found->plt |= 1;
        }
        if (!(found->glink_offset & 1)) {
            const uint32_t at = found->glink_offset & ~1u;
            if (!table.glink_sec || uint64_t{at} + 16 > table.glink_sec->contents.size())
                return ruk_fail(ruk_error_type::bad_value);
            ppc_elf_write_glink_stub(*found, table.iplt_sec, &table.glink_sec->contents[at], link);
            found->glink_offset |= 1;
        }
    }
    what.unresolved = false;
    // Locals, links without dynamic sections and the new PLT layout all branch to a stub; in the
    // remaining case the PLT entry itself is the target.
    if (table.plt_layout == plt_new || !table.dynamic_sections_made || !what.entry)
        what.relocation = ppc_output_address(table.glink_sec) + (found->glink_offset & ~1u);
    else
        what.relocation = ppc_output_address(table.plt_sec) + (found->plt & ~1);
    return true;
}

// A symbol's GOT words, written by its first relocation: one entry for each kind of access it has, in the order
// module pair, general-dynamic pair, offset from the module, offset from the thread pointer.
bool section_relocation::fill_got(uint32_t start, uint8_t kinds, bool shared_ld_pair, uint32_t dyn_index,
                                  const target& what)
{
    // With general-dynamic and thread pointer access and a start of 0x20, the pair fills 0x20 to
    // 0x27 and the single word goes to 0x28. The loop tests at the end so that a plain entry,
    // whose kinds are 0, is still written once. got_entry works out its offsets from the same
    // order, so the two must change together.
    uint32_t offset = start;
    do {
        uint8_t now = 0;
        for (uint8_t each : {uint8_t(tls_ld), uint8_t(tls_gd), uint8_t(tls_dtprel)})
            if (kinds & each) {
                now = each;
                break;
            }
        // The two flags for thread pointer access share a single word. It is the last entry, so
        // kinds is emptied to end the loop.
        if (!now && (kinds & (tls_tprel | tls_tprelgd)))
            now = tls_tprel;
        if (now == tls_tprel)
            kinds = 0;
        else
            kinds &= ~now;
        if (!fill_got_entry(now, offset, shared_ld_pair, dyn_index, what))
            return false;
        offset += now == tls_ld || now == tls_gd ? 8 : 4;
    } while (kinds != 0);
    return true;
}

// One entry of a symbol's GOT words: a dynamic relocation when the dynamic linker must fill it, else its value.
bool section_relocation::fill_got_entry(uint8_t now, uint32_t offset, bool shared_ld_pair, uint32_t dyn_index,
                                        const target& what)
{
    ppc_elf_link_hash_entry* entry = what.entry;
    ruk_section* got = table.got_sec;
    const uint32_t size = now == tls_ld || now == tls_gd ? 8 : 4;
    // A weak symbol that stays undefined and has other than default visibility can't be supplied
    // from outside, so its words are written now. The shared module pair has no such limit,
    // whatever symbol led here.
    const bool dynamic_reloc =
        (link.make_shared || dyn_index != 0) && (shared_ld_pair || !entry || entry->visibility() == STV_DEFAULT ||
                                                 entry->type != ruk_link_hash_type::weak_undefined);
    if (dynamic_reloc) {
        const ruk_vma place = ppc_output_address(got) + offset;
        uint32_t type = R_PPC_GLOB_DAT;
        uint32_t index = dyn_index;
        int32_t value = 0;
        switch (now) {
        case tls_ld: type = R_PPC_DTPMOD32; break;
        case tls_gd:
            // This pair takes two dynamic relocations: the module number for the first word here,
            // and the offset for the second word through the common call below, which uses place +
            // 4.
            if (!ppc_append_rela(output, table.rela_got_sec, place, dyn_index, R_PPC_DTPMOD32, 0))
                return false;
            type = R_PPC_DTPREL32;
            break;
        case tls_dtprel: type = R_PPC_DTPREL32; break;
        case tls_tprel: type = R_PPC_TPREL32; break;
        default:
            if (dyn_index == 0) {
                const bool ifunc =
                    entry ? entry->sym_type == STT_GNU_IFUNC : what.local && what.local->type() == STT_GNU_IFUNC;
                type = ifunc ? R_PPC_IRELATIVE : R_PPC_RELATIVE;
                index = 0;
            }
            break;
        }
        // Without a symbol for the dynamic linker the addend must carry the value. For
        // thread-local kinds that is the distance from the start of the block with no bias: a
        // variable at 0x10010 with a base of 0x10000 gives 0x10. The module number needs no value.
        if (dyn_index == 0 && now != tls_ld) {
            value = static_cast<int32_t>(what.relocation);
            if (now == tls_gd || now == tls_dtprel || now == tls_tprel)
                value -= static_cast<int32_t>(tls_base());
        }
        const ruk_vma at = now == tls_gd ? place + 4 : place;
        if (!ppc_append_rela(output, table.rela_got_sec, at, index, type, value))
            return false;
    } else if (uint64_t{offset} + size <= got->contents.size()) {
        const auto put = [&](uint32_t where, uint32_t word) {
            store_u32(&got->contents[where], output->target->data_order(), word);
        };
        switch (now) {
        // Module number 1 stands for the executable itself. The second word of the pair isn't
        // written here.
        case tls_ld: put(offset, 1); break;
        case tls_gd:
            put(offset, 1);
            put(offset + 4, what.relocation - tls_base() - dtp_offset);
            break;
        case tls_dtprel: put(offset, what.relocation - tls_base() - dtp_offset); break;
        case tls_tprel: put(offset, what.relocation - tls_base() - tp_offset); break;
        default: put(offset, what.relocation); break;
        }
    } else {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    return true;
}

// Finds or fills the symbol's GOT entry for one kind of access, then makes the target the entry's
// distance from the GOT symbol. A kind of 0 is an ordinary address entry. The offset must have
// been handed out earlier in the link; a missing one is an error.
section_relocation::step section_relocation::got_entry(const ruk_elf_rela& relocation, target& what, uint8_t kind)
{
    if (!table.got_sec) {
        RUK_ASSERT(table.got_sec);
        ruk_set_error(ruk_error_type::bad_value);
        return step::fail;
    }
    const uint32_t symbol = relocation.symbol_index();
    const uint8_t mask = kind == 0 ? 0 : tls_mask_of(relocation, what);
    ppc_elf_link_hash_entry* entry = what.entry;
    int32_t* offset_word = nullptr;
    uint32_t dyn_index = 0;
    const bool shared_entry = entry && entry->shared_def;
    // All module pair accesses share one pair from the table, unless the symbol is defined in a
    // shared library; then the pair must name that library and belongs to the symbol.
    if (kind == (tls_tls | tls_ld) && !shared_entry) {
        offset_word = &table.tls_ld_got;
    } else if (entry) {
        offset_word = &entry->got;
        // The dynamic linker fills the entry by symbol only if the symbol is in the dynamic table
        // and, in a shared output, may be bound elsewhere. Otherwise dyn_index stays 0 and the
        // entry depends on the address resolved here.
        if (table.dynamic_sections_made && (link.make_shared || !entry->made_local) &&
            (entry->dynsym_index != -1 || entry->made_local) &&
            !(link.make_shared && ruk_elf_symbol_refs_local_p(entry, link, false))) {
            dyn_index = entry->dynsym_index == -1 ? 0 : static_cast<uint32_t>(entry->dynsym_index);
            what.unresolved = false;
        }
    } else {
        if (!data || symbol >= data->local_got.size()) {
            RUK_ASSERT(false);
            ruk_set_error(ruk_error_type::bad_value);
            return step::fail;
        }
        offset_word = &data->local_got[symbol];
    }
    if (*offset_word < 0 || static_cast<uint32_t>(*offset_word) >= 0xfffffffe) {
        RUK_ASSERT(false);
        ruk_set_error(ruk_error_type::bad_value);
        return step::fail;
    }
    // Bit 0 of the stored offset marks an entry already written, so it is masked off before the
    // offset is used. Real offsets are therefore always even.
    const uint32_t start = static_cast<uint32_t>(*offset_word) & ~1u;

    if (!(*offset_word & 1)) {
        const bool shared_ld_pair = offset_word == &table.tls_ld_got;
        uint8_t kinds = shared_ld_pair ? tls_ld : mask & (tls_gd | tls_ld | tls_dtprel | tls_tprel | tls_tprelgd);
        // Unless the entry is the symbol's own for a shared definition, its module pair lives in
        // the shared slot and takes up no space here.
        if (!shared_ld_pair && !shared_entry)
            kinds &= ~tls_ld;
        if (!fill_got(start, kinds, shared_ld_pair, dyn_index, what))
            return step::fail;
        *offset_word |= 1;
    }

    // Skips the entries laid out before the wanted one. If a symbol has a general-dynamic pair, a
    // module offset and a thread pointer offset, the last is at start + 8 + 4 = start + 12. The
    // shared pair and plain entries sit at start itself.
    uint32_t off = start;
    if (kind != 0 && kind != (tls_tls | tls_ld)) {
        if ((mask & tls_ld) && shared_entry)
            off += 8;
        if (kind != (tls_tls | tls_gd)) {
            if (mask & tls_gd)
                off += 8;
            if (kind != (tls_tls | tls_dtprel) && (mask & tls_dtprel))
                off += 4;
        }
    }
    // The field holds an offset from the GOT symbol and not an address, as the code reaches the
    // entry through its GOT pointer.
    what.relocation = ppc_output_address(table.got_sec) + off - ppc_symbol_address(table.got_symbol);
    if (addend != 0)
        message(string_printf("%s: non-zero addend on %s reloc against `%s'\n", place_text(relocation.r_offset),
                              kind_text(relocation.type()), what.name),
                false);
    return step::final;
}

// Decides whether the dynamic linker must finish this field, and if so adds the relocation for it.
// plain means the link can settle the value itself, and next means the place is gone.
section_relocation::step section_relocation::dynamic_rules(const ruk_elf_rela& relocation, target& what)
{
    const uint32_t type = relocation.type();
    if (!section->has(ruk_section::ALLOC) || vxworks_tls_output)
        return step::plain;
    ppc_elf_link_hash_entry* entry = what.entry;
    bool needed = false;
    if (link.make_shared) {
        const bool hidden_undefined =
            entry && entry->type == ruk_link_hash_type::undefined &&
            (entry->visibility() == STV_HIDDEN || entry->visibility() == STV_INTERNAL);
        const bool hidden_weak = entry && entry->type == ruk_link_hash_type::weak_undefined &&
                                 entry->visibility() != STV_DEFAULT;
        // Most kinds need a dynamic relocation in a shared output. Relative branches and
        // R_PPC_REL32 can do without when the symbol binds locally, because the distance is fixed;
        // so can thread pointer offsets when the output is also an executable.
        bool must = true;
        if ((type >= R_PPC_REL24 && type <= R_PPC_REL14_BRNTAKEN) || type == R_PPC_REL32)
            must = false;
        else if (type >= R_PPC_TPREL16 && type <= R_PPC_TPREL32)
            must = !link.make_executable;
        needed = !hidden_undefined && !hidden_weak && (must || !ruk_elf_symbol_refs_local_p(entry, link, true));
    } else {
        // In other outputs one is needed only for a symbol in the dynamic table that no regular
        // object defines and that has no non_got_ref_seen mark.
        needed = entry && entry->dynsym_index != -1 && !entry->non_got_ref_seen && !entry->regular_def;
    }
    if (!needed)
        return step::plain;

    if (!sreloc_fixed) {
        sreloc = table.dynamic_sections_made ? table.of(section).dynamic_reloc : table.rela_iplt_sec;
        sreloc_fixed = true;
    }
    if (!sreloc) {
        ruk_set_error(ruk_error_type::bad_value);
        return step::fail;
    }
    // A place that needs no dynamic relocation still fills the slot it was given, with a null one; a pointer that is
    // made PC-relative keeps its static relocation, a removed place loses both.
    const int64_t offset = section_offset(relocation.r_offset);
    if (offset < 0) {
        if (!ppc_append_rela(output, sreloc, 0, 0, 0, 0))
            return step::fail;
        return offset == -2 ? step::plain : step::next;
    }
    const ruk_vma place = place_address(static_cast<ruk_vma>(offset));
    uint32_t index = 0;
    uint32_t dynamic_type = type;
    int32_t value = relocation.r_addend;
    // The symbol is undefined or may be bound to another module, so the dynamic relocation names
    // it and keeps the plain addend. A dynsym_index of -1 becomes 0, as a negative index can't be
    // stored.
    if (entry && (entry->is_undefined() || !ruk_elf_symbol_refs_local_p(entry, link, false))) {
        index = static_cast<uint32_t>(std::max(entry->dynsym_index, 0));
        what.unresolved = false;
    } else {
        value = static_cast<int32_t>(what.relocation + static_cast<ruk_vma>(relocation.r_addend));
        const bool ifunc = entry ? entry->sym_type == STT_GNU_IFUNC : what.local && what.local->type() == STT_GNU_IFUNC;
        if (type == R_PPC_ADDR32) {
            // The addend is now the full address, so the relocation needs no symbol: it is the
            // load address plus this value, or, for an indirect function, the result of calling
            // it.
            dynamic_type = ifunc ? R_PPC_IRELATIVE : R_PPC_RELATIVE;
        } else if (ifunc) {
            message(string_printf("%s: relocation %s for indirect function %s unsupported\n",
                                  place_text(relocation.r_offset), kind_text(type), what.name),
                    true);
        } else if (relocation.symbol_index() == 0 || what.sec == ruk_absolute_section()) {
            index = 0;
        } else if (!what.sec || !what.sec->owner) {
            ruk_set_error(ruk_error_type::bad_value);
            ret = false;
        } else {
            const ruk_section* out = what.sec->output_section;
            // Other types need a symbol, so the output section's own dynamic symbol stands in, or
            // that of the table's text section if the output section has none.
            index = out ? static_cast<uint32_t>(table.of(out).dynsym_index) : 0;
            if (index == 0 && table.text_index_sec)
                index = static_cast<uint32_t>(table.of(table.text_index_sec).dynsym_index);
            RUK_ASSERT(index != 0);
        }
    }
    if (!ppc_append_rela(output, sreloc, place, index, dynamic_type, value))
        return step::fail;
    const ruk_reloc_howto* howto = ppc_elf_info_to_howto(input, relocation);
    // Makes the static value come out as 0, since the dynamic linker writes the real one: for a
    // PC-relative field the arithmetic subtracts the place again, so the place itself is used as
    // the target.
    what.relocation = howto && howto->pc_relative ? place : 0;
    addend = 0;
    return step::final;
}

// Points a call at its PLT entry or call stub. A local symbol, or one that indirect_function has
// dealt with, keeps its target and addend, and so does the addend of a symbol without a list to
// search.
section_relocation::step section_relocation::plt_call(const ruk_elf_rela& relocation, target& what)
{
    if (!what.entry || ifunc_list_taken)
        return step::plain;
    // Here the addend is a key that helps choose among a symbol's PLT entries, not a distance to
    // add. It is zeroed right after, or the branch would land that far past its target.
    ppc_plt_entry* found = ppc_find_call_plt_entry(what.entry->plt_entries(), link, got2, R_PPC_PLTREL24,
                                                   static_cast<uint32_t>(addend));
    addend = 0;
    if (!found || !table.plt_sec)
        return step::plain;
    what.unresolved = false;
    if (table.plt_layout == plt_new)
        what.relocation = ppc_output_address(table.glink_sec) + (found->glink_offset & ~1u);
    else
        what.relocation = ppc_output_address(table.plt_sec) + (found->plt & ~1);
    (void)relocation;
    return step::final;
}

// Makes the field an offset from the base symbol of the given area. A target outside the area gets
// only a warning, and the offset is still written.
section_relocation::step section_relocation::small_data(const ruk_elf_rela& relocation, target& what, int area)
{
    ruk_elf_link_hash_entry* base = table.small_data[area].base_sym;
    if (!what.sec || !what.sec->output_section || !statically_defined(base)) {
        what.unresolved = true;
        return step::plain;
    }
    // The base is taken off the addend and not off the target, as apply adds the two: a symbol at
    // 0x20010 with its base at 0x28000 gives -0x7ff0.
    addend -= ppc_symbol_address(base);
    const std::string_view out = what.sec->output_section->name;
    if (!(area == 0 ? in_first_area(out) : in_second_area(out)))
        message(string_printf("%s: the target (%s) of a %s relocation is in the wrong output section (%s)\n",
                              ruk_display_name(input), what.name, kind_text(relocation.type()), std::string(out)),
                false);
    return step::plain;
}

// Swaps the symbol's address for the value of its pointer slot in the small-data section, area 0
// for R_PPC_EMB_SDAI16 and area 1 for the other type. The area's base symbol must have a place in
// the output first.
section_relocation::step section_relocation::sdata_pointer(const ruk_elf_rela& relocation, target& what)
{
    ppc_sdata_area& area = table.small_data[relocation.type() == R_PPC_EMB_SDAI16 ? 0 : 1];
    if (!area.section) {
        RUK_ASSERT(area.section);
        return step::plain;
    }
    if (!statically_defined(area.base_sym)) {
        what.unresolved = true;
        return step::plain;
    }
    const std::optional<ruk_vma> value =
        ppc_elf_finish_sdata_pointer(input, area, what.entry, what.relocation, relocation);
    if (!value) {
        ruk_set_error(ruk_error_type::bad_value);
        return step::fail;
    }
    // The finisher took the addend off the slot's offset, and the arithmetic adds it back: the addend stays.
    what.relocation = *value;
    return step::plain;
}

// Picks the base register from the output section that holds the target: 13 for the first area, 2
// for the second, and 0 for the embedded zero area, whose data is addressed from 0. Any other
// section is an error, and the field is left as it was.
section_relocation::step section_relocation::sda21(const ruk_elf_rela& relocation, target& what)
{
    const uint32_t type = relocation.type();
    if (!what.sec || !what.sec->output_section) {
        what.unresolved = true;
        return step::plain;
    }
    const std::string_view out = what.sec->output_section->name;
    uint32_t reg = 13;
    ruk_elf_link_hash_entry* base = nullptr;
    bool has_area = true;
    if (in_first_area(out)) {
        base = table.small_data[0].base_sym;
    } else if (in_second_area(out)) {
        reg = 2;
        base = table.small_data[1].base_sym;
    } else if (out == ".PPC.EMB.sdata0" || out == ".PPC.EMB.sbss0") {
        reg = 0;
        has_area = false;
    } else {
        ruk_set_error(ruk_error_type::bad_value);
        message(string_printf("%s: the target (%s) of a %s relocation is in the wrong output section (%s)\n",
                              ruk_display_name(input), what.name, kind_text(type), std::string(out)),
                true);
        return step::next;
    }
    if (has_area && base) {
        if (!statically_defined(base))
            what.unresolved = true;
        else
            addend -= ppc_symbol_address(base);
    }
    if (reg == 0 && (type == R_PPC_VLE_SDA21 || type == R_PPC_VLE_SDA21_LO)) {
        // The value goes into the split immediate of an e_li, which keeps its target register.
        const uint32_t value = (what.relocation + addend) & 0xffff;
        const uint32_t insn = (read(relocation.r_offset) & 0x03e00000) | (value & 0x8000 ? 0x70107800 : 0x70000000) |
                              (value & 0x7ff);
        write(relocation.r_offset, insn);
        return step::next;
    }
    // Puts the register number into the base register field, so register 13 becomes 0x000d0000
    // there. R_PPC_EMB_RELSDA asks for the offset only and leaves the word's register bits alone.
    if (type != R_PPC_EMB_RELSDA)
        write(relocation.r_offset, (read(relocation.r_offset) & ~0x001f0000u) | (reg << 16));
    return step::plain;
}

// Places a 16-bit value whose immediate is divided between two fields. The types alternate between
// the A and D forms from R_PPC_VLE_LO16A on, so an even distance from it means an A form.
void section_relocation::vle_split(const ruk_elf_rela& relocation, uint32_t value)
{
    const uint32_t type = relocation.type();
    // The A forms put the high five bits of the immediate in the RT field, the D forms in the RA field.
    const bool a_form = (type - R_PPC_VLE_LO16A) % 2 == 0;
    // For 0x1235 the high five bits are 2 and the low eleven are 0x235. Both parts are ORed in, so
    // the fields must be zero in the input.
    const uint32_t high = (value >> 11) & 0x1f;
    const uint32_t insn = read(relocation.r_offset) | (a_form ? high << 21 : high << 16) | (value & 0x7ff);
    write(relocation.r_offset, insn);
}

// Does the work of small_data and vle_split in one step for the split-immediate kinds. A finished
// field returns next, so apply never sees it; an unresolved one returns plain so that apply
// reports it.
section_relocation::step section_relocation::vle_small_data(const ruk_elf_rela& relocation, target& what)
{
    if (!what.sec || !what.sec->output_section) {
        what.unresolved = true;
        return step::plain;
    }
    const std::string_view out = what.sec->output_section->name;
    int area = 0;
    if (in_first_area(out)) {
        area = 0;
    } else if (in_second_area(out)) {
        area = 1;
    } else {
        ruk_error_handler("%s: the target (%s) of a %s relocation is in the wrong output section (%s)",
                          ruk_display_name(input), what.name, kind_text(relocation.type()), std::string(out));
        ruk_set_error(ruk_error_type::bad_value);
        ret = false;
        return step::next;
    }
    ruk_elf_link_hash_entry* base = table.small_data[area].base_sym;
    if (!statically_defined(base)) {
        what.unresolved = true;
        return step::plain;
    }
    const uint32_t value = what.relocation + addend - ppc_symbol_address(base);
    const uint32_t type = relocation.type();
    // The choice rests on the numeric order of the types: low half first, then high half, then
    // adjusted high half. An offset of 0x18010 gives 0x8010, 1 and 2 for the three.
    const uint32_t part = type <= R_PPC_VLE_SDAREL_LO16D   ? value & 0xffff
                          : type <= R_PPC_VLE_SDAREL_HI16D ? value >> 16
                                                            : ((value + 0x8000) >> 16) & 0xffff;
    const uint32_t high = (part >> 11) & 0x1f;
    const bool a_form = (type - R_PPC_VLE_SDAREL_LO16A) % 2 == 0;
    write(relocation.r_offset, read(relocation.r_offset) | (a_form ? high << 21 : high << 16) | (part & 0x7ff));
    return step::next;
}

// Fills the address into the instruction pair of a long branch that relaxation made, one half in
// each word. The entry may grow into two kept relocations, so this step moves index itself.
section_relocation::step section_relocation::relaxation_marker(size_t& index, target& what)
{
    ruk_elf_rela& relocation = relocs[index];
    const uint32_t type = relocation.type();
    if ((type == ppc_reloc_relax_plt || type == ppc_reloc_relax_plt_rel24) && what.entry) {
        // Only the variant made from R_PPC_PLTREL24 uses its addend to choose the entry, and that
        // addend is then cleared so it isn't added to the address. The other is looked up with no
        // section and 0.
        const ppc_plt_entry* found =
            type == ppc_reloc_relax_plt_rel24
                ? ppc_find_call_plt_entry(what.entry->plt_entries(), link, got2, R_PPC_PLTREL24,
                                          static_cast<uint32_t>(addend))
                : ppc_find_plt_entry(what.entry->plt_entries(), nullptr, 0);
        if (type == ppc_reloc_relax_plt_rel24)
            addend = 0;
        if (!found) {
            what.unresolved = true;
        } else {
            what.unresolved = false;
            what.relocation = table.plt_layout == plt_new
                                  ? ppc_output_address(table.glink_sec) + (found->glink_offset & ~1u)
                                  : ppc_output_address(table.plt_sec) + (found->plt & ~1);
        }
    }
    if (what.unresolved) {
        message(string_printf("%s: unresolvable %s relocation against symbol `%s'\n", place_text(relocation.r_offset),
                              kind_text(type), what.name),
                true);
        ++index;
        return step::next;
    }
    // Shared code can't hold an absolute address, so the pair gets a distance instead, counted
    // from four bytes before its first instruction.
    if (link.make_shared)
        what.relocation -= place_address(relocation.r_offset) - 4;
    const uint32_t value = what.relocation + addend;
    const ruk_vma at = relocation.r_offset;
    // The low half is added as a signed number, hence the 0x8000. A value of 0x8010 gives a high
    // half of 1 and a low half of 0x8010, which counts as -0x7ff0; 0x10000 - 0x7ff0 is 0x8010
    // again.
    write(at, (read(at) & 0xffff0000) | (((value + 0x8000) >> 16) & 0xffff));
    write(at + 4, (read(at + 4) & 0xffff0000) | (value & 0xffff));

    // Kept relocations name the two halves; the relaxation left a spare entry at the end for the second.
    if (!link.emit_relocations && !link.relocatable_output) {
        ++index;
        return step::next;
    }
    if (relocs[reloc_count - 1].type() != R_PPC_NONE) {
        RUK_ASSERT(false);
        ++index;
        return step::next;
    }
    const uint32_t symbol = relocation.symbol_index();
    // Opens a place after this entry by moving it and the later ones up by one, over the spare at
    // the end. The ranges overlap, so the copy must run from the back. Symbol and offset were
    // saved first, because relocation refers to an array element.
    std::copy_backward(relocs.begin() + static_cast<ptrdiff_t>(index),
                       relocs.begin() + static_cast<ptrdiff_t>(reloc_count) - 1,
                       relocs.begin() + static_cast<ptrdiff_t>(reloc_count));
    relocs[index].r_info = (symbol << 8) | R_PPC_ADDR16_HA;
    relocs[index].r_offset = at + 2;
    relocs[index + 1] = relocs[index];
    relocs[index + 1].r_info = (symbol << 8) | R_PPC_ADDR16_LO;
    relocs[index + 1].r_offset = at + 6;
    // Steps over both new relocations. Their fields already hold the final halves, so they must
    // not be processed again.
    index += 2;
    return step::next;
}

// Adds the address and the addend and places them by the kind's description. Most errors here are
// only recorded through message and still return true, so the loop goes on; false comes only from
// the overflow callback.
bool section_relocation::apply(const ruk_elf_rela& relocation, target& what)
{
    const uint32_t type = relocation.type();
    // For 0x12348000 the sum is 0x12350000, so the high half is 0x1235; the low half 0x8000 counts
    // as -0x8000 and brings the total back to 0x12348000.
    if ((is_high_adjusted_with_symbol(type) && what.sec) || is_high_adjusted_always(type))
        addend += 0x8000;
    const bool global_shared =
        what.entry && what.entry->shared_def;
    // Nothing is reported for a place removed from the output, nor for debugging data that refers
    // to a symbol defined in a shared library, where the address isn't known at link time.
    if (what.unresolved && !(section->has(ruk_section::DEBUGGING) && global_shared) &&
        section_offset(relocation.r_offset) != -1)
        message(string_printf("%s: unresolvable %s relocation against symbol `%s'\n", place_text(relocation.r_offset),
                              kind_text(type), what.name),
                true);
    const ruk_reloc_howto* howto = ppc_elf_info_to_howto(input, relocation);
    if (!howto || howto->type != type) {
        message(string_printf("%s: unknown relocation type %u for symbol %s\n", ruk_display_name(input), type,
                              what.name),
                true);
        ruk_set_error(ruk_error_type::bad_value);
        return true;
    }
    ruk_reloc_context context{.file = input, .data = contents, .input_section = section};
    const ruk_reloc_status status = ruk_final_link_relocate(*howto, context, relocation.r_offset, what.relocation, addend);
    if (status == ruk_reloc_status::ok)
        return true;
    if (status == ruk_reloc_status::overflow) {
        // A weak undefined symbol is at address 0, which a PC-relative field often can't reach, so
        // that overflow is no error.
        if (what.warned ||
            (what.entry && what.entry->type == ruk_link_hash_type::weak_undefined && howto->pc_relative))
            return true;
        return link.link_callbacks->report_reloc_overflow(what.entry, what.name, howto->name ? howto->name : "",
                                                          static_cast<ruk_vma>(relocation.r_addend),
                                                          {input, section, relocation.r_offset});
    }
    message(string_printf("%s: %s reloc against `%s': error %d\n", place_text(relocation.r_offset), kind_text(type),
                          what.name, static_cast<int>(status)),
            true);
    return true;
}

// Chooses the treatment by relocation type and mostly changes only the addend, leaving the write
// to apply. index is passed by reference for the relaxation types alone, which may move it.
section_relocation::step section_relocation::per_type(size_t& index, target& what)
{
    ruk_elf_rela& relocation = relocs[index];
    const uint32_t type = relocation.type();
    switch (type) {
    case R_PPC_NONE:
    case R_PPC_TLS:
    case R_PPC_TLSGD:
    case R_PPC_TLSLD:
    case 110:
    case R_PPC_GNU_VTINHERIT:
    case R_PPC_GNU_VTENTRY: return step::next;

    case R_PPC_GOT16:
    case R_PPC_GOT16_LO:
    case R_PPC_GOT16_HI:
    case R_PPC_GOT16_HA: return got_entry(relocation, what, 0);
    case R_PPC_GOT_TLSGD16:
    case R_PPC_GOT_TLSGD16_LO:
    case R_PPC_GOT_TLSGD16_HI:
    case R_PPC_GOT_TLSGD16_HA: return got_entry(relocation, what, tls_tls | tls_gd);
    case R_PPC_GOT_TLSLD16:
    case R_PPC_GOT_TLSLD16_LO:
    case R_PPC_GOT_TLSLD16_HI:
    case R_PPC_GOT_TLSLD16_HA: return got_entry(relocation, what, tls_tls | tls_ld);
    case R_PPC_GOT_TPREL16:
    case R_PPC_GOT_TPREL16_LO:
    case R_PPC_GOT_TPREL16_HI:
    case R_PPC_GOT_TPREL16_HA: return got_entry(relocation, what, tls_tls | tls_tprel);
    case R_PPC_GOT_DTPREL16:
    case R_PPC_GOT_DTPREL16_LO:
    case R_PPC_GOT_DTPREL16_HI:
    case R_PPC_GOT_DTPREL16_HA: return got_entry(relocation, what, tls_tls | tls_dtprel);

    case R_PPC_TOC16:
        if (!what.sec || !what.sec->output_section) {
            what.unresolved = true;
            return step::plain;
        }
        RUK_ASSERT(std::strcmp(what.sec->name, ".got") == 0 || std::strcmp(what.sec->name, ".cgot") == 0);
        // The value becomes an offset from a point 0x8000 past the start of the output section, so
        // a signed 16-bit field covers its first 64 KiB.
        addend -= ppc_output_address(what.sec) + 0x8000;
        return step::plain;

    case R_PPC_TPREL16:
    case R_PPC_TPREL16_LO:
    case R_PPC_TPREL16_HI:
    case R_PPC_TPREL16_HA:
        if (what.entry && what.entry->type == ruk_link_hash_type::weak_undefined && what.entry->dynsym_index == -1) {
            // A thread-local variable that nothing defines is at address 0: the access loses its thread pointer.
            const ruk_vma at = relocation.r_offset - field_offset;
            if (const uint32_t changed = ppc_tls_tprel_to_dform(read(at), 2))
                write(at, changed);
            return step::plain;
        }
        // Base and bias come off the addend, not off the target: if dynamic_rules makes a dynamic
        // relocation it starts again from the target and r_addend, which must stay free of them.
        addend -= tls_base() + tp_offset;
        return step::dynamic_rules;
    case R_PPC_TPREL32: addend -= tls_base() + tp_offset; return step::dynamic_rules;
    case R_PPC_DTPREL16:
    case R_PPC_DTPREL16_LO:
    case R_PPC_DTPREL16_HI:
    case R_PPC_DTPREL16_HA: addend -= tls_base() + dtp_offset; return step::plain;
    case R_PPC_DTPREL32: addend -= tls_base() + dtp_offset; return step::dynamic_rules;
    case R_PPC_DTPMOD32:
        // The number of the executable's own module, which stays in the field if dynamic_rules
        // finds that no dynamic relocation is needed.
        what.relocation = 1;
        addend = 0;
        return step::dynamic_rules;

    case R_PPC_REL24:
    case R_PPC_REL14:
    case R_PPC_REL14_BRTAKEN:
    case R_PPC_REL14_BRNTAKEN:
    case R_PPC_VLE_REL8:
    case R_PPC_VLE_REL15:
    case R_PPC_VLE_REL24:
        // A branch to a symbol bound inside the output has a fixed distance and is settled now.
        // The rest share the rule of the absolute branches below.
        if (!what.entry || ruk_elf_symbol_refs_local_p(what.entry, link, true) || what.entry == table.got_symbol)
            return step::plain;
        [[fallthrough]];
    case R_PPC_ADDR24:
    case R_PPC_ADDR14:
    case R_PPC_ADDR14_BRTAKEN:
    case R_PPC_ADDR14_BRNTAKEN:
        if (what.entry && !link.make_shared)
            return step::plain;
        return step::dynamic_rules;
    case R_PPC_ADDR32:
    case R_PPC_ADDR16:
    case R_PPC_ADDR16_LO:
    case R_PPC_ADDR16_HI:
    case R_PPC_ADDR16_HA:
    case R_PPC_UADDR32:
    case R_PPC_UADDR16: return step::dynamic_rules;
    case R_PPC_REL32:
        if (!what.entry || what.entry == table.got_symbol)
            return step::plain;
        return step::dynamic_rules;

    case R_PPC_PLTREL24: return plt_call(relocation, what);
    case R_PPC_LOCAL24PC:
        if (what.unresolved) {
            if (!link.link_callbacks->report_undefined_symbol(what.name, {input, section, relocation.r_offset}, true))
                return step::fail;
            return step::next;
        }
        return step::plain;

    case R_PPC_SDAREL16: return small_data(relocation, what, 0);
    case R_PPC_EMB_SDA2REL: return small_data(relocation, what, 1);
    case R_PPC_SECTOFF:
    case R_PPC_SECTOFF_LO:
    case R_PPC_SECTOFF_HI:
    case R_PPC_SECTOFF_HA:
        if (!what.sec || !what.sec->output_section) {
            what.unresolved = true;
            return step::plain;
        }
        addend -= what.sec->output_section->vma;
        return step::plain;
    case R_PPC_EMB_NADDR32:
    case R_PPC_EMB_NADDR16:
    case R_PPC_EMB_ADDR16_LO:
    case R_PPC_EMB_NADDR16_HI:
    // Gives the negated address: the target S is added later, so S + A - 2S is A - S. With S =
    // 0x1000 and A = 0x10 the result is -0xff0.
    case R_PPC_EMB_NADDR16_HA: addend -= 2 * what.relocation; return step::plain;
    case R_PPC_EMB_SDAI16:
    case R_PPC_EMB_SDA2I16: return sdata_pointer(relocation, what);
    case R_PPC_EMB_SDA21:
    case R_PPC_EMB_RELSDA:
    case R_PPC_VLE_SDA21:
    case R_PPC_VLE_SDA21_LO: return sda21(relocation, what);
    case R_PPC_VLE_LO16A:
    case R_PPC_VLE_LO16D:
    case R_PPC_VLE_HI16A:
    case R_PPC_VLE_HI16D:
    case R_PPC_VLE_HA16A:
    case R_PPC_VLE_HA16D: {
        const uint32_t v = what.relocation + addend;
        // Chosen by numeric order of the types: low half, high half, adjusted high half. The last
        // adds bit 15 to the high half, so 0x12348000 gives 0x1234 + 1 = 0x1235.
        const uint32_t value = type <= R_PPC_VLE_LO16D   ? v & 0xffff
                               : type <= R_PPC_VLE_HI16D ? v >> 16
                                                          : ((v >> 16) + ((v >> 15) & 1)) & 0xffff;
        vle_split(relocation, value);
        return step::next;
    }
    case R_PPC_VLE_SDAREL_LO16A:
    case R_PPC_VLE_SDAREL_LO16D:
    case R_PPC_VLE_SDAREL_HI16A:
    case R_PPC_VLE_SDAREL_HI16D:
    case R_PPC_VLE_SDAREL_HA16A:
    case R_PPC_VLE_SDAREL_HA16D: return vle_small_data(relocation, what);

    case ppc_reloc_relax:
    case ppc_reloc_relax_plt:
    case ppc_reloc_relax_plt_rel24: return relaxation_marker(index, what);

    case R_PPC_REL16:
    case R_PPC_REL16_LO:
    case R_PPC_REL16_HI:
    case R_PPC_REL16_HA: return step::plain;

    case R_PPC_COPY:
    case R_PPC_GLOB_DAT:
    case R_PPC_JMP_SLOT:
    case R_PPC_RELATIVE:
    case R_PPC_PLT32:
    case R_PPC_PLTREL32:
    case R_PPC_PLT16_LO:
    case R_PPC_PLT16_HI:
    case R_PPC_PLT16_HA:
    case 37:
    case 111:
    case 112:
    case 113:
    case 114:
    case 115:
    case R_PPC_IRELATIVE:
        message(string_printf("%s: relocation %s is not yet supported for symbol %s\n", ruk_display_name(input),
                              kind_text(type), what.name),
                true);
        // These types are known but not handled here. The error is recorded and the loop
        // continues, with the field left unchanged.
        ruk_set_error(ruk_error_type::invalid_operation);
        return step::next;
    default:
        message(string_printf("%s: unknown relocation type %u for symbol %s\n", ruk_display_name(input), type,
                              what.name),
                true);
        ruk_set_error(ruk_error_type::bad_value);
        return step::next;
    }
}

// Returns 1 when all went well and 0 on any error. Some failures stop at once; the others only
// clear ret, so that later relocations are still checked. Each pass must move index, remove an
// entry or change the relocation, or the loop would not end.
int section_relocation::run()
{
    for (size_t index = 0; index < reloc_count;) {
        ruk_elf_rela& relocation = relocs[index];
        std::optional<target> what = resolve(relocation);
        if (!what)
            return ruk_fail(ruk_error_type::bad_value);
        // Tested before the split for relocatable output, because references to discarded sections
        // must be dropped in both kinds of link.
        if (elf_is_discarded(what->sec)) {
            if (!drop_discarded(index, *what))
                return 0;
            continue;
        }
        if (link.relocatable_output) {
            // In a relocatable output the fields are left for the final link. An addend above
            // 0x7fff on this type is an offset into the file's ".got2", so it moves with that
            // section's place in the combined one.
            if (relocation.type() == R_PPC_PLTREL24 && got2 && relocation.r_addend > 0x7fff)
                relocation.r_addend += static_cast<int32_t>(got2->output_offset);
            ++index;
            continue;
        }
        const ppc_tls_step transition = tls_transition(index, *what);
        if (transition == ppc_tls_step::restart)
            continue; // the relocation names another symbol now
        if (transition == ppc_tls_step::failed) {
            message(string_printf("%s: %s reloc against `%s': error %d\n", place_text(relocation.r_offset),
                                  kind_text(relocation.type()), what->name,
                                  static_cast<int>(ruk_reloc_status::dangerous)),
                    true);
            ruk_set_error(ruk_error_type::bad_value);
            // The sequence could not be rewritten, so the relocation is skipped and its field is
            // not touched.
            ++index;
            continue;
        }
        // Runs on the address of the symbol itself, before a PLT entry or stub can take its place.
        branch_prediction(relocation, *what);
        if (!indirect_function(relocation, *what))
            return 0;
        addend = static_cast<ruk_vma>(relocation.r_addend);

        // Remembered because a relaxation marker may move index by itself; the step at the end of
        // the loop is taken only if it has not moved.
        const size_t before = index;
        step next = per_type(index, *what);
        if (next == step::dynamic_rules)
            next = dynamic_rules(relocs[index], *what);
        if (next == step::fail)
            return 0;
        if (next == step::plain || next == step::final) {
            if (!apply(relocs[index], *what))
                return 0;
        }
        if (index == before)
            ++index;
    }
    return ret ? 1 : 0;
}

} // namespace

// Builds a fresh worker for each input section, so the addend, the error flag and the chosen
// dynamic section never carry over to another. A section without relocations succeeds at once; a
// link without a PowerPC table returns 0.
int ppc_elf_relocate_section(ruk_file* output, ruk_link_info& link, ruk_file* input, ruk_section* section,
                             std::span<byte> contents, std::span<ruk_elf_rela> relocs,
                             std::span<const ruk_elf_sym> locals, std::span<ruk_section* const> local_sections)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return 0;
    if (relocs.empty())
        return 1;
    return section_relocation(output, link, *table, input, section, contents, relocs, locals, local_sections).run();
}

} // namespace kiv

// The sections that hold an input section's dynamic relocations, the appending of relocations to them, and the
// symbols that a linker script assigns.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/link_internal.h"
#include "ruk/file.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

// Writes RECORD as entry COUNT of SECTION, which must have room for it.
template <typename Record>
bool append(ruk_file* output, ruk_section* section, uint32_t entry_size, const Record& record)
{
    // The end is worked out in 64 bits, so a large count times the entry size cannot wrap round
    // and pass the check. With an entry size of 12 and a count of 2, end is 36 and the record
    // fills bytes 24 to 35.
    const uint64_t end = (uint64_t(section->reloc_count) + 1) * entry_size;
    if (end > section->size) {
        RUK_ASSERT(end <= section->size);
        return ruk_fail(ruk_error_type::bad_value);
    }
    // The buffer is brought to the section's full size at the first append, so the size has to be
    // settled before any relocation is added. Later appends only write into it.
    if (section->contents.size() < section->size)
        section->contents.resize(section->size);
    std::vector<byte> bytes;
    ruk_elf_swap_out(bytes, output->target->data_order(), record);
    std::copy(bytes.begin(), bytes.end(), section->contents.begin() + (end - entry_size));
    // The count is also the index of the next free entry. It rises only after the copy, so an
    // append that fails leaves the section as it was.
    ++section->reloc_count;
    return true;
}

} // namespace

// The kind of relocation is put before the input's whole name: ".text" gives ".rela.text" or
// ".rel.text". A null name gives null, which both callers below take as having no section.
const char* ruk_elf_dynamic_reloc_section_name(ruk_file* file, const char* name, bool rela)
{
    if (!name)
        return nullptr;
    return ruk_copy_string(file, std::string(rela ? ".rela" : ".rel") + name);
}

// The answer is kept in the input's link data, so the name is built and searched for once. A
// search that finds nothing leaves null there and is repeated by the next call. Once a section is
// held it is returned whatever rela says.
ruk_section* ruk_elf_get_dynamic_reloc_section(ruk_link_info& link, ruk_file* dynamic, ruk_section* input, bool rela)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return nullptr;
    ruk_elf_link_section_data& data = table->of(input);
    if (!data.dynamic_reloc) {
        const char* name = ruk_elf_dynamic_reloc_section_name(dynamic, input->name, rela);
        data.dynamic_reloc = name ? ruk_get_linker_section(dynamic, name) : nullptr;
    }
    return data.dynamic_reloc;
}

// An existing section is looked for first, and creation is the fallback. The alignment applies
// only to a section made here; one that was found keeps its own.
ruk_section* ruk_elf_make_dynamic_reloc_section(ruk_link_info& link, ruk_section* input, ruk_file* dynamic,
                                                unsigned alignment_power, bool rela)
{
    ruk_section* found = ruk_elf_get_dynamic_reloc_section(link, dynamic, input, rela);
    if (found)
        return found;
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return nullptr;
    const char* name = ruk_elf_dynamic_reloc_section_name(dynamic, input->name, rela);
    if (!name)
        return nullptr;
    uint32_t flags = ruk_section::HAS_CONTENTS | ruk_section::READONLY | ruk_section::IN_MEMORY |
                     ruk_section::LINKER_CREATED;
    // Relocations are loaded at run time only if the section they apply to is loaded too.
    if (input->has(ruk_section::ALLOC))
        flags |= ruk_section::ALLOC | ruk_section::LOAD;
    ruk_section* made = ruk_make_section_anyway_with_flags(dynamic, name, flags);
    if (made)
        made->alignment_power = alignment_power;
    // A failed creation stores null, so the next call starts afresh instead of returning a bad
    // section.
    table->of(input).dynamic_reloc = made;
    return made;
}

bool ruk_elf_append_rela(ruk_file* output, ruk_section* section, const ruk_elf_rela& relocation)
{
    return append(output, section, sizes::rela_size, relocation);
}

bool ruk_elf_append_rel(ruk_file* output, ruk_section* section, const ruk_elf_rel& relocation)
{
    return append(output, section, sizes::rel_size, relocation);
}

// With provide set, the name is only looked up: a symbol that nothing has mentioned is not
// created, and the call still succeeds. Without it the entry is created on demand, and a null
// entry means failure.
bool ruk_elf_record_link_assignment(ruk_file*, ruk_link_info& link, const char* name, bool provide, bool hidden)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    ruk_elf_link_hash_entry* entry =
        table->lookup_entry(name, provide ? ruk_hash_mode::find : ruk_hash_mode::create_copy, false);
    if (!entry)
        return provide;
    switch (entry->type) {
    case ruk_link_hash_type::fresh:
        ruk_elf_link_mark_dynamic_symbol(link, *entry, nullptr);
        entry->from_non_elf = false;
        break;
    case ruk_link_hash_type::undefined:
    case ruk_link_hash_type::weak_undefined: {
        // Membership has to be read while the type still says undefined. The symbol is about to be
        // defined, so it must not stay on the list of undefined symbols, which is repaired only if
        // it was there.
        const bool listed = table->is_referenced(entry);
        entry->type = ruk_link_hash_type::fresh;
        if (listed)
            ruk_link_repair_undef_list(*table);
        break;
    }
    case ruk_link_hash_type::indirect: {
        // The two entries trade roles: the assigned name becomes the real symbol and its former
        // target now points to it. Otherwise the assignment would land on an entry that merely
        // forwards to another.
        ruk_elf_link_hash_entry* target = entry->real_entry();
        entry->type = ruk_link_hash_type::undefined;
        target->type = ruk_link_hash_type::indirect;
        target->real = entry;
        elf_copy_indirect(link, *entry, *target);
        break;
    }
    case ruk_link_hash_type::warning: RUK_ABORT();
    default: break;
    }
    // So far only a shared library defines the symbol. A provided symbol goes back to undefined so
    // that the script's value can take over; a plain assignment drops the version, which belonged
    // to the library's definition.
    if (entry->shared_def && !entry->regular_def) {
        if (provide)
            entry->type = ruk_link_hash_type::undefined;
        else
            entry->version_def = nullptr;
    }
    entry->regular_def = true;
    if (provide && hidden) {
        // Visibility is the low two bits of the field, and the other bits are kept: 0x83 becomes
        // 0x82.
        entry->sym_other = static_cast<uint8_t>((entry->sym_other & ~3) | STV_HIDDEN);
        elf_hide_symbol(link, *entry, true);
    }
    // ELF wants hidden and internal symbols to be local in a final output, even one that already
    // has a dynamic index. Relocatable output leaves that to the later link.
    if (!link.relocatable_output && entry->dynsym_index != -1 &&
        (entry->visibility() == STV_INTERNAL || entry->visibility() == STV_HIDDEN))
        entry->made_local = true;
    // An index of -1 means that the symbol has no dynamic entry yet. It gets one if a shared
    // library defines or refers to it, or if the output itself needs its symbols at run time.
    if (entry->dynsym_index == -1 &&
        (entry->shared_def || entry->shared_ref || link.make_shared ||
         (link.make_executable && table->relocatable_exec))) {
        if (!ruk_elf_link_record_dynamic_symbol(link, *entry))
            return false;
        // The strong symbol behind a weak one has to be dynamic as well, so that both names
        // resolve to the same place at run time.
        if (entry->weak_alias && entry->weak_alias->dynsym_index == -1 &&
            !ruk_elf_link_record_dynamic_symbol(link, *entry->weak_alias))
            return false;
    }
    return true;
}

} // namespace kiv

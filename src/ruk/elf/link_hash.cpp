// The ELF linker's table of global symbols, and the questions of binding that the rest of the linker asks of it.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/strtab.h"
#include "ruk/link/link_info.h"
#include "ruk/link/version.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

// The starting counts chosen here are what new_entry gives a fresh symbol and what
// ruk_elf_link_hash_copy_indirect reads as "nothing counted yet": 0 when the backend counts
// references, -1 otherwise. A table without an output file, or whose target has no ELF backend
// data, gets -1 as well.
ruk_elf_link_hash_table::ruk_elf_link_hash_table(ruk_file* output, uint32_t target_id)
    : output(output), target_id(target_id)
{
    type = kind::elf;
    // The order of the tests matters: elf_backend is asked after the output and its backend data
    // are known to exist.
    const bool counts = output && output->target->backend_data && elf_backend(output).flags.can_refcount;
    got_init_count = plt_init_count = counts ? 0 : -1;
}

ruk_elf_link_hash_table::~ruk_elf_link_hash_table() = default;

// The casts are unchecked, so both entries must come from an ELF table. The symbol type and the
// target's flags are carried over; binding, visibility and reference flags stay as they were.
void ruk_elf_copy_link_hash_symbol_type(ruk_link_hash_entry& to, const ruk_link_hash_entry& from)
{
    auto& destination = static_cast<ruk_elf_link_hash_entry&>(to);
    const auto& source = static_cast<const ruk_elf_link_hash_entry&>(from);
    destination.sym_type = source.sym_type;
    destination.target_flags = source.target_flags;
}

ruk_link_hash_entry* ruk_elf_link_hash_table::new_entry()
{
    ruk_elf_link_hash_entry* entry = memory.make<ruk_elf_link_hash_entry>();
    // Taken from the table rather than set to zero, so that an untouched entry compares equal to
    // the table's initial count when symbols are merged later.
    entry->got = got_init_count;
    entry->plt = plt_init_count;
    entry->from_non_elf = true;
    return entry;
}

// Gives null when the link has no table or a table of another kind, so callers must test the
// result before they use ELF-only fields. The kind set by the table's constructor is what makes
// the downcast valid.
ruk_elf_link_hash_table* ruk_elf_hash_table(ruk_link_info& link)
{
    return link.link_hash && link.link_hash->type == ruk_link_hash_table::kind::elf
               ? static_cast<ruk_elf_link_hash_table*>(link.link_hash)
               : nullptr;
}

ruk_link_hash_table_ptr ruk_elf_link_hash_table_new(ruk_file* output)
{
    return ruk_link_hash_table_ptr(new ruk_elf_link_hash_table(output, elf_generic_target_id));
}

const ruk_elf_link_hooks& elf_link_hooks(const ruk_file* file)
{
    return elf_backend(file).link;
}

// A backend hook replaces the default test entirely. Without a file, without ELF backend data or
// without a hook, STT_FUNC and STT_GNU_IFUNC count as functions.
bool elf_is_function_type(const ruk_file* file, uint8_t type)
{
    auto* hook = file && file->target->backend_data ? elf_link_hooks(file).is_function_type : nullptr;
    return hook ? hook(type) : type == STT_FUNC || type == STT_GNU_IFUNC;
}

// Takes away the symbol's need for a PLT entry and, with force_local, its place among the dynamic
// symbols. Calling it again is harmless: once dynsym_index is -1 the name's reference is not
// dropped a second time.
void ruk_elf_link_hash_hide_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry, bool force_local)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    // An STT_GNU_IFUNC symbol keeps its PLT state even when hidden, because its address is found
    // by running a resolver and calls still have to go through an entry.
    if (entry.sym_type != STT_GNU_IFUNC) {
        entry.plt = table ? table->plt_init_offset : -1;
        entry.plt_needed = false;
    }
    if (force_local) {
        entry.made_local = true;
        if (entry.dynsym_index != -1) {
            entry.dynsym_index = -1;
            // The reference taken in ruk_elf_link_record_dynamic_symbol is given back, so that a
            // name no other symbol uses need not stay in the dynamic string table.
            if (table && table->dynamic_strings)
                table->dynamic_strings->delref(entry.dynstr_offset);
        }
    }
}

// Callers that want the target's behaviour go through here; the generic version serves a backend
// that sets no hook.
void elf_hide_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry, bool force_local)
{
    auto* hook = elf_link_hooks(link.output_file).hide_symbol;
    (hook ? hook : ruk_elf_link_hash_hide_symbol)(link, entry, force_local);
}

// Merges what was learned about one entry into another. The reference flags are merged for
// whatever kind of entry is passed, while counts and the dynamic symbol move when the source is
// truly indirect.
void ruk_elf_link_hash_copy_indirect(ruk_link_info& link, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from)
{
    // The flags of references follow the symbol to the entry that now stands for it.
    to.shared_ref |= from.shared_ref;
    to.regular_ref |= from.regular_ref;
    to.regular_nonweak_ref |= from.regular_nonweak_ref;
    to.non_got_ref_seen |= from.non_got_ref_seen;
    to.plt_needed |= from.plt_needed;
    to.address_compared |= from.address_compared;
    // An entry that is not indirect remains a symbol in its own right, so it keeps its GOT and PLT
    // counts and its dynamic index.
    if (from.type != ruk_link_hash_type::indirect)
        return;
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    const int32_t got_init = table ? table->got_init_count : 0;
    const int32_t plt_init = table ? table->plt_init_count : 0;
    // The max keeps a -1 in the target from eating one reference: with an initial count of 0,
    // from.got of 3 and to.got of -1, the result is 3 and not 2. Resetting the source prevents the
    // same references from being counted twice.
    if (from.got > got_init) {
        to.got = std::max(to.got, 0) + from.got;
        from.got = got_init;
    }
    if (from.plt > plt_init) {
        to.plt = std::max(to.plt, 0) + from.plt;
        from.plt = plt_init;
    }
    if (from.dynsym_index != -1) {
        // Both entries had a dynamic name and one index survives, so the target's own string
        // reference is released before its offset is overwritten.
        if (to.dynsym_index != -1 && table && table->dynamic_strings)
            table->dynamic_strings->delref(to.dynstr_offset);
        to.dynsym_index = from.dynsym_index;
        to.dynstr_offset = from.dynstr_offset;
        from.dynsym_index = -1;
        from.dynstr_offset = 0;
    }
}

void elf_copy_indirect(ruk_link_info& link, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from)
{
    auto* hook = elf_link_hooks(link.output_file).copy_indirect_symbol;
    (hook ? hook : ruk_elf_link_hash_copy_indirect)(link, to, from);
}

// Marks symbols that are to stay open to dynamic binding even under a dynamic list;
// binds_symbolically reads the mark. The symbol argument may be null, in which case the type
// stored in the entry decides alone.
void ruk_elf_link_mark_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry, const ruk_elf_sym* symbol)
{
    if (entry.dynamic_listed || link.relocatable_output)
        return;
    if (link.dynamic_data && (entry.sym_type == STT_OBJECT || (symbol && symbol->type() == STT_OBJECT)))
        entry.dynamic_listed = true;
    else if (link.dynamic_list && entry.type == ruk_link_hash_type::fresh && link.dynamic_list(entry.string))
        entry.dynamic_listed = true;
}

// Gives the symbol a dynamic index and a name in the dynamic string table, once; a later call
// finds the index and returns. Success does not imply an index: a defined hidden symbol is made
// local and usually returns true without one.
bool ruk_elf_link_record_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    if (entry.dynsym_index != -1)
        return true;
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    // An undefined symbol is exempt from this shortcut and is recorded in spite of its visibility.
    if ((entry.visibility() == STV_INTERNAL || entry.visibility() == STV_HIDDEN) && !entry.is_undefined()) {
        entry.made_local = true;
        if (!table || !table->relocatable_exec)
            return true;
    }
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    entry.dynsym_index = static_cast<int32_t>(table->dynsym_count++);
    if (!table->dynamic_strings)
        table->dynamic_strings = std::make_unique<ruk_elf_strtab>();
    // The dynamic string table names the symbol without its version.
    const std::string_view name = entry.string;
    const size_t at = name.find('@');
    // For "read@V1" the '@' is at 4, so "read" is added. Without an '@', find yields npos and
    // substr keeps the whole name.
    const size_t index = table->dynamic_strings->add(name.substr(0, at), at != name.npos);
    if (index == ruk_elf_strtab::failed)
        return false;
    entry.dynstr_offset = static_cast<uint32_t>(index);
    return true;
}

// True when references from inside the output bind to its own definition: either symbolic binding
// was requested, or a dynamic list exists and does not name this symbol. A unique symbol is
// excluded, since it must resolve to one definition in the whole process.
static bool binds_symbolically(const ruk_link_info& link, const ruk_elf_link_hash_entry& entry)
{
    return !entry.unique_binding && (link.bind_symbolic || (link.dynamic_list_given && !entry.dynamic_listed));
}

// A common symbol that was given space ends up defined although neither a regular nor a shared
// object defined it; the two questions below treat it as defined in the output.
static bool is_common_definition(const ruk_elf_link_hash_entry& entry)
{
    return !entry.regular_def && !entry.shared_def && entry.type == ruk_link_hash_type::defined;
}

// Answers whether the dynamic linker may have to resolve the symbol. A null entry stands for a
// local symbol and gives false.
bool ruk_elf_dynamic_symbol_p(ruk_elf_link_hash_entry* entry, ruk_link_info& link, bool ignore_protected)
{
    if (!entry)
        return false;
    entry = entry->real_entry();
    if (entry->dynsym_index == -1 || entry->made_local)
        return false;
    bool binding_stays_local = link.make_executable || binds_symbolically(link, *entry);
    switch (entry->visibility()) {
    case STV_INTERNAL:
    case STV_HIDDEN: return false;
    case STV_PROTECTED: {
        ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
        if (!table)
            return false;
        // A protected symbol binds locally, except that a function may be treated as open when the
        // caller passes ignore_protected, which matters where function addresses are compared
        // across modules.
        if (!ignore_protected || !elf_is_function_type(table->dynamic_owner, entry->sym_type))
            binding_stays_local = true;
        break;
    }
    default: break;
    }
    // Nothing in the output defines the symbol, so it is dynamic no matter how local definitions
    // would bind.
    if (!entry->regular_def && !is_common_definition(*entry))
        return true;
    return !binding_stays_local;
}

// Answers whether a reference surely reaches the output's own definition. It is not a plain
// negation of ruk_elf_dynamic_symbol_p: an undefined symbol without a dynamic index is neither
// dynamic there nor local here.
bool ruk_elf_symbol_refs_local_p(ruk_elf_link_hash_entry* entry, ruk_link_info& link, bool local_protected)
{
    if (!entry)
        return true;
    if (entry->visibility() == STV_INTERNAL || entry->visibility() == STV_HIDDEN)
        return true;
    // This test must precede the one for a missing dynamic index, which would otherwise report an
    // undefined symbol as local.
    if (!is_common_definition(*entry) && !entry->regular_def)
        return false;
    if (entry->made_local || entry->dynsym_index == -1)
        return true;
    if (link.make_executable || binds_symbolically(link, *entry))
        return true;
    // Internal and hidden symbols have already returned, so what passes this point is protected.
    // Protected data is local; for protected functions the caller's local_protected decides.
    if (entry->visibility() == STV_DEFAULT)
        return false;
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    if (!elf_is_function_type(table->dynamic_owner, entry->sym_type))
        return true;
    return local_protected;
}

// Finds the first run of thread-local sections and records its start in the table. The result is
// null, and is stored as such, when the output has none.
ruk_section* ruk_elf_tls_setup(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    ruk_section* first = nullptr;
    unsigned alignment = 0;
    for (ruk_section* section : output->sections) {
        if (!first && !section->has(ruk_section::THREAD_LOCAL))
            continue;
        // The run ends at the first section that is not thread-local, so the sections of the TLS
        // segment have to lie next to each other.
        if (first && !section->has(ruk_section::THREAD_LOCAL))
            break;
        if (!first)
            first = section;
        alignment = std::max(alignment, section->alignment_power);
    }
    if (first)
        first->alignment_power = alignment;
    if (table)
        table->tls_section = first;
    return first;
}

bool ruk_elf_default_relocs_compatible(const ruk_target* input, const ruk_target* output)
{
    return input == output;
}

// Different targets are compatible when they share an architecture and the same compatibility
// hook; two backends that both leave it null also compare equal here.
bool ruk_elf_relocs_compatible(const ruk_target* input, const ruk_target* output)
{
    if (input == output)
        return true;
    const ruk_elf_backend* in = input->backend_data;
    const ruk_elf_backend* out = output->backend_data;
    if (!in || !out || in->arch != out->arch)
        return false;
    return in->link.relocs_compatible == out->link.relocs_compatible;
}

// Runs after sections have been marked and takes symbols of discarded sections out of the dynamic
// symbol table. It returns true in both cases, so a table walk goes on to the next symbol.
bool ruk_elf_gc_sweep_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    // Absolute symbols and sections without an owning file cannot be marked through an input file,
    // so they count as kept.
    const bool in_kept_section = entry.is_defined() && entry.regular_def && entry.section &&
                                 (entry.section->gc_mark || !entry.section->owner ||
                                  entry.section == ruk_absolute_section());
    if (entry.gc_marked || !(entry.is_defined() ? !in_kept_section : entry.is_undefined()))
        return true;
    // Hiding comes before the flags are cleared, so a target's hook still sees how the symbol was
    // defined and referenced.
    elf_hide_symbol(link, entry, true);
    entry.regular_def = entry.regular_ref = entry.regular_nonweak_ref = false;
    return true;
}

} // namespace kiv

// The steps over every linker symbol before dynamic sections are sized: settling whether a regular object or a
// shared library defines and refers to each, handing those that a program takes from a library to the back end, and
// recording the versions that they need.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/symbols.h"
#include "ruk/file.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

namespace kiv {

namespace {

bool is_elf(const ruk_file* file)
{
    return file && file->flavour() == ruk_flavour::elf;
}

// Unique binding overrides both options, since such a symbol must stay one object across the whole
// process. With a dynamic list, the symbols that are not on it bind within the output.
bool binds_symbolically(const ruk_link_info& link, const ruk_elf_link_hash_entry& entry)
{
    return !entry.unique_binding && (link.bind_symbolic || (link.dynamic_list_given && !entry.dynamic_listed));
}

} // namespace

// The adjustment of dynamic symbols below calls this first, because its choices rest on the
// regular and shared flags settled here. The steps build on each other: the hiding and alias steps
// read regular_def after the earlier ones may have set it.
bool ruk_elf_fix_symbol_flags(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    // For a symbol first met in a file that is not ELF, the flags are worked out from the result
    // of symbol resolution. If it is undefined or an ELF file defines it, the other file can only
    // have referred to it; otherwise the definition is taken as a regular one.
    if (entry.from_non_elf) {
        const ruk_elf_link_hash_entry* real = entry.real_entry();
        const ruk_file* owner = real->section ? real->section->owner : nullptr;
        if (!real->is_defined() || is_elf(owner)) {
            entry.regular_ref = entry.regular_nonweak_ref = true;
        } else {
            entry.regular_def = true;
        }
        if (entry.dynsym_index == -1 && (entry.shared_def || entry.shared_ref) &&
            !ruk_elf_link_record_dynamic_symbol(link, entry))
            return false;
    } else if (entry.is_defined() && !entry.regular_def && entry.section) {
        const ruk_file* owner = entry.section->owner;
        // An entry first seen in an ELF file may still have got its definition from a file of
        // another format, or from an absolute value that no file owns. Both count as regular
        // definitions, unless a shared library supplied the absolute one.
        if ((owner && !is_elf(owner)) ||
            (!owner && entry.section == ruk_absolute_section() && !entry.shared_def))
            entry.regular_def = true;
    }

    // The back end's fixup runs after the flags above are settled and before the tests below, so
    // its changes to the entry take effect there.
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (table && table->dynamic_owner)
        if (auto* fixup = elf_link_hooks(table->dynamic_owner).fixup_symbol; fixup && !fixup(link, entry))
            return false;

    if (entry.type == ruk_link_hash_type::defined && entry.regular_ref && !entry.regular_def && !entry.shared_def &&
        entry.section && !(entry.section->owner && (entry.section->owner->flags & FILE_DYNAMIC)))
        entry.regular_def = true; // a common symbol of a regular object

    // Calls that are certain to reach the output's own definition need no PLT entry. The last
    // argument makes the symbol local only for hidden and internal visibility; a protected or
    // symbolically bound one is still exported.
    if (entry.plt_needed && link.make_shared && table && entry.regular_def &&
        (entry.visibility() != STV_DEFAULT || (binds_symbolically(link, entry) && !entry.unique_binding)))
        elf_hide_symbol(link, entry, entry.visibility() == STV_INTERNAL || entry.visibility() == STV_HIDDEN);

    // No other module may supply a symbol whose visibility is not the default, so an undefined
    // weak one can never be resolved at run time and is made local.
    if (entry.type == ruk_link_hash_type::weak_undefined && entry.visibility() != STV_DEFAULT)
        elf_hide_symbol(link, entry, true);

    if (ruk_elf_link_hash_entry* alias = entry.weak_alias) {
        // If a regular object defines the strong symbol, the library's pair no longer describes
        // one place and the tie is cut. Otherwise what is known of the weak name is passed on to
        // the strong one.
        if (alias->regular_def) {
            entry.weak_alias = nullptr;
        } else {
            ruk_elf_link_hash_entry* real = entry.real_entry();
            RUK_ASSERT(real->is_defined() && alias->shared_def && alias->is_defined());
            if (real->is_defined() && alias->shared_def && alias->is_defined())
                elf_copy_indirect(link, *alias, *real);
        }
    }
    return true;
}

// Settles the symbol's flags, returns early if the output needs nothing special for it, and
// otherwise hands it to the back end once. It calls itself for the strong symbol behind a weak
// one.
bool ruk_elf_link_adjust_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (entry.type == ruk_link_hash_type::indirect)
        return true;
    if (!ruk_elf_fix_symbol_flags(link, entry))
        return false;
    const bool alias_is_dynamic = entry.weak_alias && entry.weak_alias->dynsym_index != -1;
    // The back end is needed for PLT calls, for indirect functions, and for a library's symbol
    // that a regular object uses, directly or through an alias that is already dynamic. A library
    // symbol that only libraries refer to stops here.
    if (!entry.plt_needed && entry.sym_type != STT_GNU_IFUNC &&
        (entry.regular_def || !entry.shared_def || (!entry.regular_ref && !alias_is_dynamic))) {
        entry.plt = table->plt_init_offset;
        return true;
    }
    if (entry.adjusted)
        return true;
    // Set before the recursion, so that a symbol reached both through its alias and in its own
    // right goes to the back end a single time.
    entry.adjusted = true;
    if (ruk_elf_link_hash_entry* alias = entry.weak_alias) {
        // The strong symbol goes first, so that the back end sees it before its weak alias.
        alias->regular_ref = true;
        if (!ruk_elf_link_adjust_dynamic_symbol(link, *alias))
            return false;
    }
    // With neither a type nor a size, nothing tells whether the symbol is data or a function, or
    // how many bytes a copy would need. The link goes on after the warning.
    if (entry.size == 0 && entry.sym_type == STT_NOTYPE && !entry.plt_needed)
        ruk_error_handler("warning: type and size of dynamic symbol `%s' are not defined", std::string(entry.string));
    auto* adjust = table->dynamic_owner ? elf_link_hooks(table->dynamic_owner).adjust_dynamic_symbol : nullptr;
    if (!adjust)
        return ruk_fail(ruk_error_type::invalid_operation);
    return adjust(link, entry);
}

// Whether a library that the link has loaded, other than the one that refers to the symbol, defines it in its base
// or first version while hiding it otherwise: then the reference is satisfied without being exported.
bool ruk_elf_link_check_versioned_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& given)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return false;
    ruk_elf_link_hash_entry& entry = *given.real_entry();
    const ruk_file* against = nullptr;
    switch (entry.type) {
    case ruk_link_hash_type::undefined:
    case ruk_link_hash_type::weak_undefined:
        against = entry.referrer;
        // An undefined symbol is looked into only when the file that refers to it is a shared
        // library whose link data has this class bit set; a regular object's reference ends here.
        if (!against || !(against->flags & FILE_DYNAMIC) || !(table->of(against).library_class & 2))
            return false;
        break;
    case ruk_link_hash_type::defined:
    case ruk_link_hash_type::weak_defined:
    case ruk_link_hash_type::common: against = entry.section ? entry.section->owner : nullptr; break;
    default: RUK_ASSERT(false); return false;
    }
    // The version suffix is cut off, because a library's own string table holds bare names:
    // "foo@V1" is compared as "foo". Without an "@" the whole name is taken.
    const std::string_view name = entry.string.substr(0, entry.string.find('@'));
    for (ruk_file* library : table->loaded_files) {
        const ruk_elf_file_data* elf = find_elf_data(library);
        if (library == against || !(library->flags & FILE_DYNAMIC) || !elf || elf->versym_index == 0 ||
            elf->dynsym_index == 0)
            continue;
        const ruk_elf_section_header& header = elf->section_headers[elf->dynsym_index];
        const uint32_t count = ruk_elf_entry_count(header);
        // In ELF, sh_info is the index of the first symbol that is not local, so the locals are
        // skipped. A table with mixed order is read from 0 and relies on the binding test below.
        // The limit to count keeps the subtraction from wrapping.
        const uint32_t first = elf->bad_symtab ? 0 : std::min(header.sh_info, count);
        const auto symbols = ruk_elf_get_elf_syms(library, elf->dynsym_index, first, count - first);
        const ruk_elf_section_header& versions = elf->section_headers[elf->versym_index];
        const auto bytes = symbols ? ruk_read_block(library, versions.sh_offset, versions.sh_size) : std::nullopt;
        if (!symbols || !bytes)
            return false;
        for (size_t at = 0; at < symbols->size(); ++at) {
            const ruk_elf_sym& symbol = (*symbols)[at];
            if (symbol.binding() == STB_LOCAL || symbol.st_shndx == SHN_UNDEF)
                continue;
            const char* own = ruk_elf_string_from_elf_section(library, header.sh_link, symbol.st_name);
            if (!own || name != own)
                continue;
            // The version table runs parallel to the dynamic symbols with two bytes for each. The
            // position within the symbols read is turned back into a table index: with first 3 and
            // at 4, the version is in bytes 14 and 15.
            const size_t place = 2 * (first + at);
            if (place + 2 > bytes->size())
                continue;
            const uint16_t version = load_u16(bytes->data() + place, library->target->data_order());
            // A visible definition would have satisfied the symbol when the library was added; only a damaged
            // table can show one here, and it satisfies nothing.
            if (!(version & 0x8000) && !(entry.regular_def && entry.made_local))
                return false;
            // The top bit marks a hidden version and the other 15 hold its index. 0x8002 is hidden
            // with index 2 and satisfies the reference; 0x8003 does not, and the search goes on.
            if ((version & 0x7fff) == 1 || (version & 0x7fff) == 2)
                return true;
        }
    }
    return false;
}

} // namespace kiv

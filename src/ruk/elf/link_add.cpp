// Adding an ELF input to a link: the members of an archive that the link needs, or the global symbols of an object,
// each merged with what the table already holds under its name.
#include "ruk/archive.h"
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/output.h"
#include "ruk/elf/symbols.h"
#include "ruk/format.h"
#include "ruk/io.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "ruk/target.h"
#include "utility/ascii.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace kiv {

namespace {

using entry_type = ruk_link_hash_type;

const char* tls_side(bool defined)
{
    return defined ? "definition" : "reference";
}

ruk_elf_link_hash_entry* as_elf(ruk_link_hash_entry* entry)
{
    // The cast is unchecked, so the entry must come from an ELF link table. add_archive_members
    // and ruk_elf_link_add_symbols test the kind of the table before they let any symbol in.
    return static_cast<ruk_elf_link_hash_entry*>(entry);
}

// The plain name HI, which stood for the default version VERSIONED of a shared definition that a regular object
// refers to, takes the references over. A protected definition leaves the version another name for the plain one;
// any other gives the version its definition back and keeps the plain name out of the dynamic symbols.
void take_over_default_version(ruk_link_info& link, ruk_elf_link_hash_entry& versioned, ruk_elf_link_hash_entry& hi,
                               bool is_protected)
{
    // The definition is saved in hi before versioned is turned into an indirect entry for the
    // copy. That is why the old type can be put back from hi.type further down when the symbol is
    // not protected.
    hi.type = versioned.type;
    hi.section = versioned.section;
    hi.value = versioned.value;
    versioned.type = entry_type::indirect;
    elf_copy_indirect(link, hi, versioned);
    if (is_protected) {
        versioned.real = &hi;
        hi.shared_ref = hi.has_shared_def = true;
        return;
    }
    versioned.type = hi.type;
    hi.shared_ref = false;
    elf_hide_symbol(link, hi, true);
}

bool is_common_entry(const ruk_elf_link_hash_entry& entry)
{
    return entry.type == entry_type::common;
}

// Strips an entry of its definition, so that the symbol which the caller adds next meets a mere
// reference and takes the name over without a clash. OWNER becomes the file that is said to refer
// to it, and may be null.
void make_undefined(ruk_elf_link_hash_entry& entry, ruk_file* owner)
{
    entry.type = entry_type::undefined;
    entry.referrer = owner;
    entry.section = nullptr;
    entry.value = 0;
}

} // namespace

// What the merge of a symbol decided.
struct elf_merge_result {
    ruk_elf_link_hash_entry* entry = nullptr; // the name's entry, before indirection is followed
    // The caller must not add the symbol, though entry may still be set for its relocations.
    bool skip = false;
    // What the table holds wins. The merge has then also changed the section, so that the symbol
    // is added as a reference or as a common symbol and not as a definition.
    bool override = false;
    // These two silence the warnings about a changed type or size. The merge sets them but does
    // not clear them, so a value that the caller puts in beforehand survives.
    bool type_change_ok = false;
    bool size_change_ok = false;
};

// Merges the visibility bits of one more symbol into the entry. A shared library's visibility says
// nothing about this output and is ignored. The other bits of sym_other stay as they are.
void ruk_elf_merge_st_other(ruk_file* file, ruk_elf_link_hash_entry& entry, const ruk_elf_sym& symbol, bool definition,
                            bool dynamic)
{
    if (dynamic)
        return;
    uint8_t visibility = symbol.st_other & 3;
    const bool no_export = file->no_export || (file->my_archive && file->my_archive->no_export);
    // A definition from a file or archive that must not export becomes hidden, unless it is
    // internal already, which is stricter.
    if (definition && no_export && visibility != STV_INTERNAL)
        visibility = STV_HIDDEN;
    if (visibility == STV_DEFAULT)
        return;
    const uint8_t old = entry.visibility();
    // Apart from default, which is 0, a smaller number is more restrictive: internal 1, hidden 2,
    // protected 3. So hidden and protected give min(2, 3) = 2, hidden. Default has to be handled
    // apart, or the minimum would let it win over every restriction.
    const uint8_t merged = old == STV_DEFAULT ? visibility : std::min(old, visibility);
    entry.sym_other = static_cast<uint8_t>((entry.sym_other & ~3) | merged);
}

// How a symbol of FILE named NAME meets the entry of that name.
bool ruk_elf_merge_symbol(ruk_file* file, ruk_link_info& link, std::string_view name, const ruk_elf_sym& symbol,
                          ruk_section*& section, ruk_vma& value, unsigned* old_alignment, elf_merge_result& result)
{
    // Only these two are reset. type_change_ok comes in from add_symbol with the back end's own
    // setting.
    result.skip = result.override = false;
    if (symbol.type() == STT_TLS && section->sec_info_type == ruk_section_info_type::just_symbols) {
        result.skip = true;
        return true;
    }
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    // Only a reference goes through the wrapping lookup; a definition is entered under its own
    // name. Neither lookup follows indirection, because the code below must tell the name's own
    // entry, hi, from the one that it leads to, h.
    ruk_link_hash_entry* found = section == ruk_undefined_section()
                                     ? ruk_wrapped_link_hash_lookup(file, link, name, ruk_hash_mode::create, false)
                                     : ruk_link_hash_lookup(*link.link_hash, name, ruk_hash_mode::create, false);
    if (!found)
        return false;
    ruk_elf_link_hash_entry* hi = as_elf(found);
    result.entry = hi;
    // With relocations that do not fit the output's target, the ELF rules below are not applied.
    // The caller gets the entry and adds the symbol by the generic rules alone.
    if (!elf_link_hooks(file).relocs_compatible(file->target, link.output_file->target))
        return true;

    ruk_elf_link_hash_entry* h = hi->real_entry();
    ruk_elf_link_mark_dynamic_symbol(link, *h, &symbol);
    // A name that was not in the table before has nothing to be merged with. It is now known from
    // an ELF file, hence the cleared flag.
    if (h->type == entry_type::fresh) {
        h->from_non_elf = false;
        return true;
    }

    ruk_file* old_file = nullptr;
    ruk_section* old_section = nullptr;
    // Finds who is behind the present state: the referring file for a reference, the section's
    // owner for a definition or common symbol. The owner may be null, so old_file has to be tested
    // before use.
    switch (h->type) {
    case entry_type::undefined:
    case entry_type::weak_undefined: old_file = h->referrer; break;
    case entry_type::defined:
    case entry_type::weak_defined:
    case entry_type::common:
        old_section = h->section;
        old_file = old_section ? old_section->owner : nullptr;
        break;
    default: break;
    }

    const bool newweak = symbol.binding() == STB_WEAK;
    bool oldweak = h->type == entry_type::weak_defined || h->type == entry_type::weak_undefined;
    const bool newdyn = file->flags & FILE_DYNAMIC;
    // The plain name of a default version is merged right after the versioned name, so a weak
    // symbol can meet itself here. Going on would let it override itself. A shared library's
    // symbol that meets a regular definition does go on, since there the two really compete.
    if (old_file == file && (newweak || oldweak) && (!newdyn || !h->regular_def))
        return true;

    // A section without an owning file can still belong to a shared object; then the flags of its
    // section symbol tell.
    const bool olddyn = old_file ? (old_file->flags & FILE_DYNAMIC) != 0
                                 : old_section && old_section->symbol && (old_section->symbol->flags & SYM_DYNAMIC);
    // A common symbol counts as neither a definition nor a reference in newdef and olddef, and the
    // cases below name it explicitly where it matters.
    bool newdef = section != ruk_undefined_section() && !section->has(ruk_section::IS_COMMON);
    bool olddef = h->type != entry_type::undefined && h->type != entry_type::weak_undefined &&
                  h->type != entry_type::common;
    const bool newfunc = symbol.type() != STT_NOTYPE && elf_is_function_type(link.output_file, symbol.type());
    const bool oldfunc = h->sym_type != STT_NOTYPE && elf_is_function_type(link.output_file, h->sym_type);

    // A null old_alignment marks a call from merge_alias. The plain name of a library's versioned
    // definition is then not tied to an unrelated regular symbol: an executable's variable "time"
    // does not stand in for a library's function "time@@V". Two function types count as matching,
    // and an untyped symbol matches anything.
    if (!old_alignment && !link.make_shared && !link.export_all_dynamic && !h->shared_ref && newdyn && newdef &&
        !olddyn && (olddef || is_common_entry(*h)) && symbol.type() != STT_NOTYPE && h->sym_type != STT_NOTYPE &&
        symbol.type() != h->sym_type && !(newfunc && oldfunc)) {
        result.skip = true;
        return true;
    }

    if (old_file) {
        if (old_file->flags & FILE_PLUGIN) {
            result.type_change_ok = true;
        } else if ((symbol.type() == STT_TLS) != (h->sym_type == STT_TLS)) {
            // Exactly one of the two is thread-local here. Thread-local and ordinary variables are
            // addressed in different ways, so no merge can serve both and the link fails. An
            // untyped old symbol counts as not thread-local.
            const bool new_is_tls = symbol.type() == STT_TLS;
            if (new_is_tls || h->sym_type == STT_TLS) {
                ruk_file* tls_file = new_is_tls ? file : old_file;
                ruk_file* other_file = new_is_tls ? old_file : file;
                const ruk_section* tls_section = new_is_tls ? section : old_section;
                const ruk_section* other_section = new_is_tls ? old_section : section;
                const bool tls_defined = new_is_tls ? newdef : olddef;
                const bool other_defined = new_is_tls ? olddef : newdef;
                std::string message = string_printf("%s: TLS %s in %s", std::string(name), tls_side(tls_defined),
                                                    ruk_display_name(tls_file));
                if (tls_defined && tls_section)
                    string_appendf(message, " section %s", ruk_display_name(tls_section));
                string_appendf(message, " mismatches non-TLS %s in %s", tls_side(other_defined),
                               ruk_display_name(other_file));
                if (other_defined && other_section)
                    string_appendf(message, " section %s", ruk_display_name(other_section));
                ruk_report_message(message);
                return ruk_fail(ruk_error_type::bad_value);
            }
        }
    }

    if (newdyn) {
        // Both the plain name and the entry behind it record what shared libraries do with the
        // symbol; when they are one entry, the second round is left out. shared_ref still speaks
        // of earlier libraries, because add_symbol sets it after the merge. So weak_in_shared
        // starts with a first weak mention and ends with a later strong one, until some library
        // defines the symbol.
        for (ruk_elf_link_hash_entry* each : {h, hi}) {
            if (each == hi && hi == h)
                break;
            if (each->has_shared_def)
                continue;
            if (newdef)
                each->has_shared_def = true;
            else if (!each->shared_ref && newweak)
                each->weak_in_shared = true;
            else if (each->shared_ref && !newweak)
                each->weak_in_shared = false;
        }
        // A regular object has restricted the symbol, so a library's definition cannot bind to it
        // and is skipped. A protected symbol remains visible to the library and therefore has to
        // be among the dynamic symbols; a hidden or internal one does not.
        if (h->visibility() != STV_DEFAULT && newdef) {
            result.skip = true;
            h->shared_ref = hi->shared_ref = true;
            return h->visibility() == STV_PROTECTED ? ruk_elf_link_record_dynamic_symbol(link, *h) : true;
        }
    } else if ((symbol.st_other & 3) != STV_DEFAULT && h->shared_def) {
        // A regular object overrides a shared definition with a restricted symbol.
        ruk_elf_link_hash_entry* work = h;
        if (hi->type == entry_type::indirect) {
            // The shared definition was a default version, which the plain name stood for.
            if (h->regular_ref)
                take_over_default_version(link, *h, *hi, (symbol.st_other & 3) == STV_PROTECTED);
            work = hi;
        }
        // Either way the library's definition is gone from the entry before the regular symbol is
        // added. A name that the table counts as referenced goes back to undefined, so that the
        // reference is not forgotten; any other starts afresh.
        if (table && table->is_referenced(work))
            make_undefined(*work, file);
        else {
            work->type = entry_type::fresh;
            work->referrer = nullptr;
        }
        // Libraries may still bind to a protected symbol, so it keeps a reference from them. A
        // hidden or internal one leaves the dynamic symbols, and its made_local flag is cleared
        // again for add_symbol to work from.
        if ((symbol.st_other & 3) == STV_PROTECTED) {
            work->shared_ref = true;
        } else {
            elf_hide_symbol(link, *work, true);
            work->made_local = work->shared_ref = false;
        }
        work->shared_def = work->has_shared_def = false;
        // With no type and no size left, add_symbol takes both from the new symbol and has no old
        // values to warn about.
        work->sym_type = 0;
        work->size = 0;
        return true;
    }

    if (symbol.binding() == STB_GNU_UNIQUE)
        h->unique_binding = true;

    // Between a regular file and a shared library weakness does not decide: the regular definition
    // wins even if it is weak. So a weak regular definition is treated as strong against a
    // library's, and an old weak one as strong against a library's new one.
    bool newweak_effective = newweak;
    if (newdef && !newdyn && olddyn)
        newweak_effective = false;
    if (olddef && newdyn)
        oldweak = false;

    if (newfunc && oldfunc)
        result.type_change_ok = true;
    // A weak symbol gives way to another, and a definition fills in a bare reference. In both
    // cases a different type or size is to be expected and no warning is due.
    if (newweak_effective || oldweak || (newdef && h->type == entry_type::undefined))
        result.type_change_ok = result.size_change_ok = true;
    else if (result.type_change_ok || h->type == entry_type::undefined)
        result.size_change_ok = true;

    // A library's data symbol in memory without file contents, as in ".bss", may have been a
    // common symbol when the library was linked: "int buf[10];" gives one of 40 bytes. It is
    // therefore merged much as a common symbol would be. A weak symbol, a function and one of size
    // 0 do not qualify.
    bool newdyncommon = newdyn && newdef && !newweak_effective && section->has(ruk_section::ALLOC) &&
                        !section->has(ruk_section::LOAD) && symbol.st_size > 0 && !newfunc;
    const bool olddyncommon = olddyn && olddef && h->type == entry_type::defined && h->shared_def && old_section &&
                              old_section->has(ruk_section::ALLOC) && !old_section->has(ruk_section::LOAD) &&
                              h->size > 0 && !oldfunc;

    // Two libraries that hold such a variable in different sizes: the larger size is kept, so 40
    // and 64 bytes give 64. The callback hears of it first and can stop the link.
    if (newdyncommon && olddyncommon && symbol.st_size != h->size) {
        if (!link.link_callbacks->report_multiple_common(*h, file, entry_type::common, symbol.st_size))
            return false;
        h->size = std::max(h->size, symbol.st_size);
        result.size_change_ok = true;
    }

    // What is there wins over the library's definition. SECTION is a reference to the caller's
    // variable, so from here on add_symbol sees an undefined symbol and records a reference by the
    // library. A common symbol gives way only to a strong data definition, which does not come in
    // here.
    if (newdyn && newdef && (olddef || (is_common_entry(*h) && (newweak_effective || newfunc)))) {
        result.override = true;
        section = ruk_undefined_section();
        result.size_change_ok = true;
        if (is_common_entry(*h))
            result.type_change_ok = true;
        return true;
    }

    // A common symbol meets a library's variable of the ".bss" kind: the library's one enters as a
    // common symbol of st_size bytes. A 4-byte common symbol and a 40-byte library variable thus
    // meet as two commons, and the space can be made large enough for both.
    if (newdyncommon && is_common_entry(*h)) {
        result.override = true;
        value = symbol.st_size;
        section = ruk_common_section();
        result.size_change_ok = true;
        newdef = newdyncommon = false;
    }

    // The first definition stays when a weak one follows, except that one from a plugin's file
    // gives way to one from a real file. The visibility must be merged here, because a skipped
    // symbol leaves add_symbol before its own merge, and the entry may have to leave the dynamic
    // symbols on that account.
    if (newdef && olddef && newweak_effective) {
        if (!(old_file && (old_file->flags & FILE_PLUGIN) && !(file->flags & FILE_PLUGIN)))
            result.skip = true;
        ruk_elf_merge_st_other(file, *h, symbol, newdef, newdyn);
        if (h->dynsym_index != -1 && (h->visibility() == STV_INTERNAL || h->visibility() == STV_HIDDEN))
            elf_hide_symbol(link, *h, true);
    }

    if (newdyn)
        return true;

    // Turns the direction of a default version round. The plain name hi pointed to the versioned
    // h; now hi holds the state and h points to it, so that the regular object's symbol lands on
    // the plain name and references to the version reach it as well. It runs after make_undefined,
    // so the state that moves is that of a reference.
    auto flip = [&] {
        hi->type = h->type;
        hi->referrer = h->referrer;
        h->type = entry_type::indirect;
        h->real = hi;
        elf_copy_indirect(link, *hi, *h);
        if (h->shared_def) {
            h->shared_def = false;
            hi->shared_ref = true;
        }
    };

    const bool new_common = !newdef && section != ruk_undefined_section();
    // A regular definition replaces a library's. A regular common symbol does so too when the old
    // one is weak or a function, in which case the function's type must go, since a variable takes
    // its place. When there is no indirection to turn round, the library's version is dropped from
    // the entry.
    if ((newdef || (new_common && (oldweak || oldfunc))) && olddyn && olddef && h->shared_def) {
        make_undefined(*h, old_section ? old_section->owner : nullptr);
        result.size_change_ok = true;
        olddef = false;
        if (new_common) {
            if (oldfunc) {
                h->shared_def = false;
                h->sym_type = 0;
            }
            result.type_change_ok = true;
        }
        if (hi->type == entry_type::indirect && hi != h)
            flip();
        else
            h->version_def = nullptr;
        return true;
    }

    // A regular common symbol replaces a library's ".bss" variable but must have room for both
    // uses. VALUE, the common symbol's size, grows to the library's size, and the alignment of the
    // library's section is handed back: 8 bytes against 32 in a section of power 4 gives 32 bytes
    // and power 4.
    if (new_common && olddyncommon) {
        if (!link.link_callbacks->report_multiple_common(*h, file, entry_type::common, value))
            return false;
        value = std::max<ruk_vma>(value, h->size);
        RUK_ASSERT(old_alignment);
        if (old_alignment && old_section)
            *old_alignment = old_section->alignment_power;
        make_undefined(*h, old_section ? old_section->owner : nullptr);
        result.size_change_ok = result.type_change_ok = true;
        if (hi->type == entry_type::indirect && hi != h)
            flip();
        else
            h->version_def = nullptr;
    }
    return true;
}

namespace {

bool is_global_data_definition(ruk_file* member, const ruk_elf_sym& symbol)
{
    const uint8_t binding = symbol.binding();
    auto* common_definition = elf_link_hooks(member).common_definition;
    const bool common = common_definition ? common_definition(symbol) : symbol.st_shndx == SHN_COMMON;
    // Bindings from 10 on are the system's and the processor's own and count as global; weak and
    // local ones do not. Of the reserved section indices below SHN_ABS none names a place for
    // data, whereas an absolute symbol is accepted.
    return (binding == STB_GLOBAL || binding >= 10) && !elf_is_function_type(member, symbol.type()) &&
           symbol.st_shndx != SHN_UNDEF && !common &&
           !(symbol.st_shndx >= SHN_LORESERVE && symbol.st_shndx < SHN_ABS);
}

// Decides whether a member should be loaded for a name that the table holds as a common symbol:
// only if the member really defines it as data. A function, another common symbol or a weak one is
// no reason. A member that cannot be read, or that an earlier pass has taken, counts as a no and
// not as an error.
bool member_defines_data_symbol(ruk_file* archive, const ruk_archive_index_entry& index)
{
    ruk_file* member = ruk_get_elt_at_filepos(archive, index.member_position);
    if (!member || !ruk_check_format(member, ruk_format::object) || member->archive_pass != 0 ||
        member->flavour() != ruk_flavour::elf)
        return false;
    const ruk_elf_file_data& elf = elf_data(member);
    const uint32_t table =
        (member->flags & FILE_DYNAMIC) && elf.dynsym_index != 0 ? elf.dynsym_index : elf.symtab_index;
    if (table == 0)
        return false;
    const ruk_elf_section_header& header = elf.section_headers[table];
    const uint32_t count = ruk_elf_entry_count(header);
    // sh_info is the index of the first symbol that is not local. With a bad table the local ones
    // may be anywhere, so the search starts at 0. The minimum keeps count - first from wrapping
    // when the header claims too much.
    const uint32_t first = elf.bad_symtab ? 0 : std::min(header.sh_info, count);
    const auto symbols = ruk_elf_get_elf_syms(member, table, first, count - first);
    if (!symbols)
        return false;
    for (const ruk_elf_sym& symbol : *symbols) {
        const char* name = ruk_elf_string_from_elf_section(member, header.sh_link, symbol.st_name);
        if (!name)
            return false;
        // The first symbol of that name decides; later ones are not looked at.
        if (std::strcmp(name, index.name) == 0)
            return is_global_data_definition(member, symbol);
    }
    return false;
}

// The entry that an archive's index names, trying a default version's name without its version as well.
ruk_elf_link_hash_entry* archive_symbol_lookup(ruk_link_info& link, std::string_view name)
{
    // For "foo@@V" the names tried are "foo@@V", then "foo@V", then "foo", since an object may
    // refer to the default version in any of these forms. A name without "@@" gets only the first
    // try. Lookups do not create entries, so asking leaves no trace in the table.
    auto* table = static_cast<ruk_elf_link_hash_table*>(link.link_hash);
    if (ruk_elf_link_hash_entry* entry = table->lookup_entry(name, ruk_hash_mode::find, false))
        return entry;
    const size_t at = name.find('@');
    if (at == name.npos || at + 1 >= name.size() || name[at + 1] != '@')
        return nullptr;
    const std::string single = std::string(name.substr(0, at + 1)) + std::string(name.substr(at + 2));
    if (ruk_elf_link_hash_entry* entry = table->lookup_entry(single, ruk_hash_mode::find, false))
        return entry;
    return table->lookup_entry(name.substr(0, at), ruk_hash_mode::find, false);
}

bool add_archive_members(ruk_file* archive, ruk_link_info& link)
{
    // An archive without an index is acceptable only if it has no members; otherwise there is no
    // way to tell which of them are needed.
    if (!archive->has_armap) {
        if (!archive->target->archive.openr_next_archived_file(archive, nullptr))
            return true;
        ruk_set_error(ruk_error_type::no_armap);
        return false;
    }
    const std::span<const ruk_archive_index_entry> index = ruk_archive_index(archive);
    if (index.empty())
        return true;
    if (!ruk_elf_hash_table(link))
        return ruk_fail(ruk_error_type::wrong_format);
    // Two reasons to leave an index entry alone for good: its symbol has been settled elsewhere,
    // or its member is in the link.
    std::vector<bool> defined(index.size());
    std::vector<bool> included(index.size());
    ruk_link_hash_table& table = *link.link_hash;
    // A member may need another whose index entries have been passed already. If the index lists
    // A, defining a, before B, defining b and using a, and only b is wanted, the first pass takes
    // B and the second takes A. The passes end when no member that was loaded has added to the
    // undefined symbols.
    for (bool again = true; again;) {
        again = false;
        std::optional<ruk_position> last;
        for (size_t at = 0; at < index.size(); ++at) {
            if (defined[at] || included[at])
                continue;
            // Entries of one member that follow each other are settled together, without a lookup,
            // once the member has been taken.
            if (last && index[at].member_position == *last) {
                included[at] = true;
                continue;
            }
            ruk_elf_link_hash_entry* entry = archive_symbol_lookup(link, index[at].name);
            if (!entry)
                continue;
            if (entry->type == entry_type::common) {
                if (!member_defines_data_symbol(archive, index[at]))
                    continue;
            } else if (entry->type != entry_type::undefined) {
                // A weak reference does not load a member, but it stays open, because a member
                // loaded later may refer to the symbol strongly. Any other state settles the
                // entry.
                if (entry->type != entry_type::weak_undefined)
                    defined[at] = true;
                continue;
            }
            ruk_file* member = ruk_get_elt_at_filepos(archive, index[at].member_position);
            if (!member || !ruk_check_format(member, ruk_format::object))
                return false;
            // The member has been taken before and its symbol is still wanted, so the index
            // promises something that the member does not define. Loading it once more could not
            // help.
            if (member->archive_pass != 0)
                return ruk_fail(ruk_error_type::bad_value);
            member->archive_pass = 1;
            // The tail is noted before the member is loaded; a different one afterwards means that
            // new undefined symbols were appended.
            const ruk_link_hash_entry* tail = table.undefined_tail;
            if (!link.link_callbacks->add_archive_member(member, index[at].name) ||
                !member->target->link.link_add_symbols(member, link))
                return false;
            if (table.undefined_tail != tail)
                again = true;
            // Marks this entry and those directly before it that belong to the same member, which
            // may have been passed over because nothing wanted them. Those behind it are caught
            // through last.
            for (size_t back = at + 1; back-- > 0 && index[back].member_position == index[at].member_position;)
                included[back] = true;
            last = index[at].member_position;
        }
    }
    return true;
}

// What one call of elf_link_add_object_symbols works with.
class object_symbols {
public:
    object_symbols(ruk_file* file, ruk_link_info& link)
        : file(file), link(link), table(*ruk_elf_hash_table(link)), hooks(elf_link_hooks(file)),
          elf(elf_data(file))
    {
    }

    bool add();

private:
    bool read_dynamic(bool& already_linked);
    bool versioned_name(uint32_t index, const ruk_elf_sym& symbol, bool definition, const char*& name,
                        const ruk_elf_verdef*& version);
    bool add_default_version(ruk_elf_link_hash_entry& entry, const char* name, const ruk_elf_sym& symbol,
                             ruk_section* section, bool override, bool& dynamic);
    bool add_non_default_alias(ruk_elf_link_hash_entry& entry, const char* name, const ruk_elf_sym& symbol,
                               ruk_section* section, bool& dynamic);
    std::optional<elf_merge_result> merge_alias(const char* alias_name, const ruk_elf_sym& symbol,
                                                ruk_section* section);
    ruk_elf_link_hash_entry* add_indirect(const char* alias_name, const char* name, ruk_elf_link_hash_entry* existing);
    bool makes_dynamic(const ruk_elf_link_hash_entry& entry) const;
    bool add_warning_sections();
    bool add_symbol(uint32_t index, const ruk_elf_sym& symbol);
    void check_alignment(ruk_elf_link_hash_entry& entry, unsigned old_alignment, ruk_file* old_file,
                         const ruk_elf_sym& symbol, std::string_view name, ruk_section* section);
    bool scan_relocations();
    bool link_stabs();
    bool pair_weak_aliases();
    bool fold_non_default_versions();
    void save_for_as_needed();
    void roll_back_as_needed();
    bool adopt_as_needed(ruk_elf_link_hash_entry& entry, ruk_file* undefined_by, const char* name);

    ruk_file* file;
    ruk_link_info& link;
    ruk_elf_link_hash_table& table;
    const ruk_elf_link_hooks& hooks;
    ruk_elf_file_data& elf;
    ruk_elf_symbol_hashes hashes;
    uint32_t first_global = 0;
    uint32_t string_table = 0;
    bool dynamic_input = false;
    std::vector<byte> versions; // of the external symbols, two bytes each
    std::vector<ruk_elf_link_hash_entry*> new_weak;      // weak data definitions of a shared library
    std::vector<ruk_elf_link_hash_entry*> non_default;   // "name@version" definitions of a regular object
    bool add_needed = true; // the library is needed whatever its symbols do
    // Compares text, as the list holds names that libraries ask for and not files.
    bool needed_by_name(std::string_view soname) const
    {
        for (const ruk_link_needed_entry* each = table.needed_list; each; each = each->next)
            if (soname == each->name)
                return true;
        return false;
    }

    // The table as it was before an as-needed library added its symbols, to go back to when nothing needs it.
    struct as_needed_state {
        ruk_hash_table_base::layout layout;
        std::vector<std::pair<ruk_elf_link_hash_entry*, ruk_elf_link_hash_entry>> entries;
        ruk_link_hash_entry* undefined_head = nullptr;
        ruk_link_hash_entry* undefined_tail = nullptr;
        uint32_t dynsym_count = 0;
    };
    std::optional<as_needed_state> saved;
};

// Reads what a shared library says of itself before any of its symbols are added: its name, the
// libraries that it needs and its search paths. It also enters the library among the output's
// needed ones, unless its class leaves that to be decided by its symbols.
bool object_symbols::read_dynamic(bool& already_linked)
{
    already_linked = false;
    // A relocatable output cannot take in a shared library, and a library for another target could
    // not be bound to at run time.
    if (link.relocatable_output)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (file->target != link.output_file->target)
        return ruk_fail(ruk_error_type::wrong_format);
    std::string soname;
    if (ruk_section* dynamic = ruk_get_section_by_name(file, ".dynamic")) {
        const auto bytes = ruk_malloc_and_get_section(file, dynamic);
        const ruk_elf_section_header* header = ruk_get_elf_section_header(dynamic);
        if (!bytes || !header)
            return false;
        ruk_link_needed_entry* runpath = nullptr;
        ruk_link_needed_entry* rpath = nullptr;
        ruk_link_needed_entry** runpath_tail = &runpath;
        ruk_link_needed_entry** rpath_tail = &rpath;
        byte_cursor in = elf_cursor(file, *bytes);
        // The section may be larger than its list, so the walk ends at the null entry, or when
        // less than a whole entry is left.
        while (in.remaining() >= ruk_elf_size_info::dyn_size) {
            const auto entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
            if (entry.d_tag == DT_NULL)
                break;
            // Entries for the rpath list are no longer collected once a runpath entry has been
            // seen.
            const bool wanted = entry.d_tag == DT_SONAME || entry.d_tag == DT_NEEDED || entry.d_tag == 29 ||
                                (entry.d_tag == 15 && !runpath) || entry.d_tag == 0x6ffffefc;
            if (!wanted)
                continue;
            const char* text = ruk_elf_string_from_elf_section(file, header->sh_link, entry.d_val);
            if (!text)
                return ruk_fail(ruk_error_type::bad_value);
            if (entry.d_tag == DT_SONAME) {
                soname = text;
                continue;
            }
            if (entry.d_tag == 0x6ffffefc)
                continue; // the audit library is a runtime matter
            ruk_link_needed_entry* needed = file->memory.make<ruk_link_needed_entry>();
            needed->by = file;
            needed->name = ruk_copy_string(file, text);
            if (entry.d_tag == DT_NEEDED) {
                // Appending at the end keeps the order in which the libraries name their needs.
                // The records live in the file's own pool, and the list in the table links them
                // across files.
                ruk_link_needed_entry** tail = &table.needed_list;
                while (*tail)
                    tail = &(*tail)->next;
                *tail = needed;
            } else if (entry.d_tag == 29) {
                *runpath_tail = needed;
                runpath_tail = &needed->next;
            } else {
                *rpath_tail = needed;
                rpath_tail = &needed->next;
            }
        }
        // A runpath replaces the rpath list altogether, even if rpath entries came first; the two
        // are not mixed. The chosen list is appended as a whole and may be empty.
        ruk_link_needed_entry** tail = &table.runpath_list;
        while (*tail)
            tail = &(*tail)->next;
        *tail = runpath ? runpath : rpath;
    }
    ruk_elf_link_file_data& data = table.of(file);
    // The name comes from the library itself, then from a name set on the file earlier, then from
    // the file's own name. It is stored in both places, because adopt_as_needed and needed_by_name
    // use the one in the table.
    if (soname.empty())
        soname = elf.dt_name.value_or("");
    if (soname.empty())
        soname = file->filename;
    data.soname = soname;
    elf.dt_name = soname;
    // With any of the bits 1, 2 and 8 set, the name is only looked for and not added;
    // adopt_as_needed adds it if a symbol turns out to be wanted. A positive answer means that a
    // library of this name is needed already, and add() then leaves this file's symbols out.
    add_needed = (data.library_class & (1 | 2 | 8)) == 0;
    const int recorded = ruk_elf_add_dt_needed_tag(file, link, ruk_copy_string(file, soname), add_needed);
    if (recorded < 0)
        return false;
    already_linked = recorded > 0;
    return true;
}

// NAME with the version that the library gives it, in the table's pool: "@@" for a definition of the default version.
bool object_symbols::versioned_name(uint32_t index, const ruk_elf_sym& symbol, bool definition, const char*& name,
                                    const ruk_elf_verdef*& version)
{
    version = nullptr;
    // INDEX counts from the first external symbol, as versions does after add() has cut off the
    // local ones. A symbol without an entry keeps its plain name.
    if (index >= versions.size() / 2)
        return true;
    const uint16_t entry = load_u16(&versions[2 * size_t(index)], file->target->data_order());
    // The low 15 bits are the version's number and the top bit hides it from references that name
    // no version. For a definition of "foo" whose version 3 is "V", 0x0003 gives "foo@@V" and
    // 0x8003 gives "foo@V". A reference gets a single "@" in either case.
    const uint16_t number = entry & 0x7fff;
    const bool hidden = entry & 0x8000;
    // Numbers 0 and 1 stand for local and for unversioned global symbols, so a visible one stays
    // plain. So does an absolute symbol that is no function, such as the one that a library
    // defines for the name of each version.
    if (!hidden && !(number > 1 && (symbol.st_shndx != SHN_ABS || elf_is_function_type(file, symbol.type()))))
        return true;
    const char* version_name = "";
    if (definition) {
        // Definitions are numbered from 1, so number 3 is at index 2. The number comes from the
        // file and has to be checked before it is used as an index. A hidden 0 or 1 has no version
        // name and ends in a bare "@".
        if (number > elf.verdefs.size() || (number >= 2 && !elf.verdefs[number - 1].vd_nodename)) {
            ruk_file_error(file, "%s: invalid version %u (max %d)", name, unsigned(number), int(elf.verdefs.size()));
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (number >= 2) {
            version = &elf.verdefs[number - 1];
            version_name = version->vd_nodename;
        }
    } else {
        const char* found = nullptr;
        for (const ruk_elf_verneed& need : elf.verneeds)
            for (const ruk_elf_vernaux& auxiliary : need.auxiliaries)
                if (auxiliary.vna_other == number)
                    found = auxiliary.vna_nodename;
        if (!found) {
            ruk_file_error(file, "%s: invalid needed version %d", name, int(number));
            return ruk_fail(ruk_error_type::bad_value);
        }
        version_name = found;
    }
    name = table.memory.copy_string(
        string_printf("%s%s%s", name, hidden || !definition ? "@" : "@@", version_name));
    return true;
}

// A definition of a default version also stands for the plain name.
bool object_symbols::add_default_version(ruk_elf_link_hash_entry& entry, const char* name, const ruk_elf_sym& symbol,
                                         ruk_section* section, bool override, bool& dynamic)
{
    // Works out what the plain name should mean once "foo@@V" is in the table. Skipped, the plain
    // name is left alone; overridden, "foo@@V" becomes another name for what "foo" has; otherwise
    // "foo" becomes another name for "foo@@V". In each of these cases "foo@V" is dealt with as
    // well.
    const std::string_view full = name;
    const size_t at = full.find("@@");
    if (at == full.npos || override)
        return true;
    const char* short_name = table.memory.copy_string(full.substr(0, at));
    const std::optional<elf_merge_result> merge = merge_alias(short_name, symbol, section);
    if (!merge)
        return false;
    if (merge->skip)
        return add_non_default_alias(entry, name, symbol, section, dynamic);
    if (merge->override) {
        // The plain name has a definition that wins: the versioned name becomes another name for it.
        ruk_elf_link_hash_entry* real = merge->entry ? merge->entry->real_entry() : nullptr;
        // An entry made indirect to itself could never be followed to an end.
        if (!real || real == &entry)
            return true;
        entry.type = entry_type::indirect;
        entry.real = real;
        // The library's definition lost to the one behind the plain name, so the library now
        // counts as referring to that one. If a regular object takes part, the symbol must be
        // dynamic, or the library could not find it at run time.
        if (entry.shared_def) {
            entry.shared_def = false;
            real->shared_ref = true;
            if ((real->regular_ref || real->regular_def) && real->dynsym_index == -1 &&
                !ruk_elf_link_record_dynamic_symbol(link, *real))
                return false;
        }
        elf_copy_indirect(link, *real, entry);
        if (!dynamic)
            dynamic = makes_dynamic(*real);
        return add_non_default_alias(*real, name, symbol, section, dynamic);
    }
    ruk_elf_link_hash_entry* alias = add_indirect(short_name, name, merge->entry);
    if (!alias)
        return false;
    // A warning entry wraps the real one, so the test for indirection must look behind it.
    if (alias->type == entry_type::warning)
        alias = as_elf(alias->real);
    if (alias->type == entry_type::indirect) {
        elf_copy_indirect(link, entry, *alias);
        if (!dynamic)
            dynamic = makes_dynamic(entry);
    }
    return add_non_default_alias(entry, name, symbol, section, dynamic);
}

// "name@version" stands for the default "name@@version" too, for references that name the version.
bool object_symbols::add_non_default_alias(ruk_elf_link_hash_entry& entry, const char* name, const ruk_elf_sym& symbol,
                                           ruk_section* section, bool& dynamic)
{
    // The callers pass only names that contain "@@". For "foo@@V", at is 3, and "foo@" and "V" are
    // joined to "foo@V".
    const std::string_view full = name;
    const size_t at = full.find("@@");
    const char* alias_name =
        table.memory.copy_string(std::string(full.substr(0, at + 1)) + std::string(full.substr(at + 2)));
    const std::optional<elf_merge_result> merge = merge_alias(alias_name, symbol, section);
    if (!merge)
        return false;
    if (merge->skip)
        return true;
    if (merge->override) {
        const ruk_elf_link_hash_entry* found = merge->entry;
        // Another definition of "foo@V" may keep the name. If the name is held by something that
        // is not a definition, this is reported, but the link goes on.
        if (!found || !found->is_defined())
            ruk_file_error(file, "unexpected redefinition of indirect versioned symbol `%s'", alias_name);
        return true;
    }
    ruk_elf_link_hash_entry* alias = add_indirect(alias_name, name, merge->entry);
    if (!alias)
        return false;
    if (alias->type != entry_type::indirect)
        return true; // a definition of its own, which has been reported
    elf_copy_indirect(link, entry, *alias);
    if (!dynamic)
        dynamic = dynamic_input ? alias->regular_ref : (!link.make_executable || alias->shared_ref);
    return true;
}

// How SYMBOL, defined under another name, merges with what the table holds for ALIAS_NAME; none on failure.
std::optional<elf_merge_result> object_symbols::merge_alias(const char* alias_name, const ruk_elf_sym& symbol,
                                                             ruk_section* section)
{
    // VALUE and SECTION are copies here. The merge may change them for the alias, and the symbol
    // that add_symbol is working on must not see that. The null alignment tells
    // ruk_elf_merge_symbol that it deals with an alias.
    ruk_vma value = symbol.st_value;
    elf_merge_result merge;
    if (!ruk_elf_merge_symbol(file, link, alias_name, symbol, section, value, nullptr, merge))
        return std::nullopt;
    return merge;
}

// ALIAS_NAME as another name for NAME; null on failure.
ruk_elf_link_hash_entry* object_symbols::add_indirect(const char* alias_name, const char* name,
                                                      ruk_elf_link_hash_entry* existing)
{
    // The entry found by the merge is handed on, so that the indirection is put on that very
    // entry. The string is the name that the alias leads to.
    ruk_link_hash_entry* made = ruk_generic_link_add_one_symbol(link,
                                                                {.file = file,
                                                                 .name = alias_name,
                                                                 .flags = SYM_INDIRECT,
                                                                 .section = ruk_indirect_section(),
                                                                 .string = name,
                                                                 .collect = elf_backend(file).flags.collect},
                                                                existing);
    return made ? as_elf(made) : nullptr;
}

// Whether an entry that a default version is joined to makes the symbol dynamic.
bool object_symbols::makes_dynamic(const ruk_elf_link_hash_entry& entry) const
{
    // A library's symbol matters to the dynamic linker once a regular object uses or defines it. A
    // regular object's symbol does if the output is not an executable, or if some shared library
    // uses or defines it too.
    return dynamic_input ? entry.regular_ref || entry.regular_def
                         : !link.make_executable || entry.shared_ref || entry.shared_def;
}

// The contents of a section ".gnu.warning.foo" are the text to be shown when "foo" is used. They
// become a warning symbol on that name, copied into the file's pool. This precedes the file's own
// symbols, so the warning is in place when they are added.
bool object_symbols::add_warning_sections()
{
    if (!link.make_shared && !link.make_executable)
        return true;
    constexpr std::string_view prefix = ".gnu.warning.";
    for (ruk_section* section : file->sections) {
        const std::string_view name = section->name;
        if (!name.starts_with(prefix))
            continue;
        const std::string_view symbol = name.substr(prefix.size());
        const auto contents = ruk_get_full_section_contents(file, section);
        if (!contents)
            return false;
        const char* text = ruk_copy_string(
            file, std::string_view(reinterpret_cast<const char*>(contents->data()), contents->size()));
        if (!ruk_generic_link_add_one_symbol(link, {.file = file,
                                                     .name = symbol,
                                                     .flags = SYM_WARNING,
                                                     .section = section,
                                                     .string = text,
                                                     .collect = elf_backend(file).flags.collect}))
            return false;
        if (!link.relocatable_output) {
            // The text has done its work and must not take up room in the output.
            section->size = 0;
            section->flags |= ruk_section::EXCLUDE;
        }
    }
    return true;
}

void object_symbols::check_alignment(ruk_elf_link_hash_entry& entry, unsigned old_alignment, ruk_file* old_file,
                                     const ruk_elf_sym& symbol, std::string_view name, ruk_section* section)
{
    const bool new_common = symbol.st_shndx == SHN_COMMON;
    // Only a pair of which one was a common symbol and the other is a definition is of interest:
    // code compiled against the common symbol may rely on an alignment that the definition does
    // not give.
    if (!(old_alignment != 0 || new_common) || entry.type == entry_type::common)
        return;
    // The number of low zero bits in the value is the alignment that the place itself shows: 0x14
    // gives 2, that is 4 bytes. A value of 0 fits any alignment and counts as 32. The section's
    // own alignment then limits it, unless the section belongs to a shared library.
    const unsigned symbol_alignment = entry.value == 0 ? 32 : static_cast<unsigned>(std::countr_zero(entry.value));
    unsigned normal = symbol_alignment;
    if (entry.section && entry.section->owner && !(entry.section->owner->flags & FILE_DYNAMIC))
        normal = std::min(symbol_alignment, entry.section->alignment_power);
    unsigned common = 0;
    ruk_file* normal_file = nullptr;
    ruk_file* common_file = nullptr;
    // An old alignment means that the earlier symbol was the common one. Otherwise the new one is,
    // and its alignment is taken from its size: 16 bytes give 4, which is more than the 2 above
    // and leads to a warning.
    if (old_alignment != 0) {
        common = old_alignment;
        normal_file = file;
        common_file = old_file;
    } else {
        common = ruk_log2(static_cast<uint32_t>(symbol.st_size ? symbol.st_size : entry.value));
        common_file = file;
        normal_file = old_file;
    }
    if (normal >= common)
        return;
    // The defined symbol may belong to no file, in which case the message names the section.
    // Shifts are limited to 31 because normal can be 32, which would be too far for a 32-bit
    // number.
    if (!normal_file)
        ruk_error_handler("Warning: alignment %u of common symbol `%s' in %s is greater than the alignment (%u) of "
                          "its section %s",
                          1u << common, std::string(name), ruk_display_name(common_file), 1u << std::min(normal, 31u),
                          entry.section ? ruk_display_name(entry.section) : std::string());
    else
        ruk_error_handler("Warning: alignment %u of symbol `%s' in %s is smaller than %u in %s",
                          1u << std::min(normal, 31u), std::string(name), ruk_display_name(normal_file), 1u << common,
                          ruk_display_name(common_file));
    (void)section;
}

bool object_symbols::add_symbol(uint32_t index, const ruk_elf_sym& read)
{
    ruk_elf_sym symbol = read; // the back end may change it
    ruk_elf_link_hash_entry*& slot = hashes[index];
    // Local symbols turn up here only when the table mixes them with global ones. Their slot is
    // left as it is, since no entry of the table stands for them.
    if (symbol.binding() == STB_LOCAL)
        return true;

    auto* common_definition = hooks.common_definition;
    const bool is_common = common_definition ? common_definition(symbol) : symbol.st_shndx == SHN_COMMON;
    // An undefined or common global symbol keeps flags of 0; its section alone tells the generic
    // code what it is.
    uint32_t flags = 0;
    if (symbol.binding() == STB_GLOBAL && symbol.st_shndx != SHN_UNDEF && !is_common)
        flags = SYM_GLOBAL;
    else if (symbol.binding() == STB_WEAK)
        flags = SYM_WEAK;
    else if (symbol.binding() == STB_GNU_UNIQUE)
        flags = SYM_UNIQUE;

    ruk_vma value = symbol.st_value;
    ruk_section* section = nullptr;
    if (symbol.st_shndx == SHN_UNDEF) {
        section = ruk_undefined_section();
    } else if (symbol.st_shndx == SHN_ABS) {
        section = ruk_absolute_section();
    } else if (symbol.st_shndx == SHN_COMMON) {
        section = ruk_common_section();
        value = symbol.st_size;
    } else {
        // A reserved index or one without a section makes the symbol absolute. One in a discarded
        // section becomes a reference, to be met by the copy that was kept. Executables and shared
        // libraries store addresses while the table wants offsets: 0x2010 in a section at 0x2000
        // becomes 0x10.
        section = symbol.st_shndx >= SHN_LORESERVE ? nullptr : ruk_section_from_elf_index(file, symbol.st_shndx);
        if (!section)
            section = ruk_absolute_section();
        else if (elf_is_discarded(section))
            section = ruk_undefined_section();
        else if (file->flags & (FILE_EXEC_P | FILE_DYNAMIC))
            value -= section->vma;
    }

    const char* name = ruk_elf_string_from_elf_section(file, string_table, symbol.st_name);
    if (!name)
        return false;

    // An ordinary common section would place the variable in memory shared by all threads, so
    // thread-local ones get a section of their own. The file's first such symbol makes it and
    // later ones find it by name.
    if (symbol.st_shndx == SHN_COMMON && symbol.type() == STT_TLS && !link.relocatable_output) {
        ruk_section* tcommon = ruk_get_section_by_name(file, ".tcommon");
        if (!tcommon)
            tcommon = ruk_make_section_with_flags(file, ".tcommon",
                                                  ruk_section::ALLOC | ruk_section::THREAD_LOCAL |
                                                      ruk_section::IS_COMMON | ruk_section::LINKER_CREATED);
        if (!tcommon)
            return false;
        section = tcommon;
    } else if (hooks.add_symbol_hook) {
        // The hook may change any of these. A null name drops the symbol without an error, whereas
        // a null section is a failure. Whether the symbol is a definition can therefore be told
        // only afterwards.
        if (!hooks.add_symbol_hook(file, link, symbol, name, flags, section, value))
            return false;
        if (!name)
            return true;
        if (!section)
            return ruk_fail(ruk_error_type::bad_value);
    }

    const bool definition = section != ruk_undefined_section() && !section->has(ruk_section::IS_COMMON);
    const ruk_elf_verdef* version = nullptr;
    if (dynamic_input && !versioned_name(index, symbol, definition, name, version))
        return false;
    unsigned old_alignment = 0;
    ruk_file* old_file = nullptr;
    ruk_file* undefined_by = nullptr;
    // The file that refers to the name has to be noted now, since adding the definition replaces
    // that state in the entry. adopt_as_needed names it in its message.
    if (definition)
        if (const ruk_elf_link_hash_entry* before = table.lookup_entry(name, ruk_hash_mode::find, false);
            before && before->is_undefined())
            undefined_by = before->referrer;

    elf_merge_result merge;
    merge.type_change_ok = elf_backend(file).flags.type_change_ok;
    if (!ruk_elf_merge_symbol(file, link, name, symbol, section, value, &old_alignment, merge))
        return false;
    // A skipped symbol still names its entry, through which the file's relocations against it resolve.
    slot = merge.entry ? merge.entry->real_entry() : nullptr;
    if (merge.skip)
        return true;
    // An overridden symbol no longer defines anything, whatever its table entry says. The later
    // steps use this flag for size, type and references.
    bool is_definition = definition && !merge.override;

    // The earlier owner and alignment are read after the merge and before the symbol is added,
    // because adding it overwrites them. The merge may already have set old_alignment, where a
    // common symbol replaced a library's variable.
    if (ruk_elf_link_hash_entry* real = merge.entry ? merge.entry->real_entry() : nullptr) {
        if (real->is_defined()) {
            old_file = real->section ? real->section->owner : nullptr;
        } else if (real->type == entry_type::common) {
            old_file = real->section ? real->section->owner : nullptr;
            old_alignment = real->alignment_power;
        }
    }

    ruk_link_hash_entry* added = ruk_generic_link_add_one_symbol(link,
                                                                 {.file = file,
                                                                  .name = name,
                                                                  .flags = flags,
                                                                  .section = section,
                                                                  .value = value,
                                                                  .collect = elf_backend(file).flags.collect},
                                                                 merge.entry);
    if (!added)
        return false;
    // first is the entry of the name as it was given, entry the one at the end of any indirection.
    // File relocations go through the slot and so need the latter.
    ruk_elf_link_hash_entry* first = as_elf(added);
    ruk_elf_link_hash_entry* entry = first->real_entry();
    slot = entry;
    entry->unique_binding = (flags & SYM_UNIQUE) != 0;

    // A common symbol is placed by its strictest user, so the alignment only grows. It comes from
    // the size, such as 3 for 8 bytes, or from the special common section that holds the symbol.
    if (entry->type == entry_type::common) {
        unsigned alignment = 0;
        if (symbol.st_shndx == SHN_COMMON)
            alignment = ruk_log2(static_cast<uint32_t>(value));
        else if (section->has(ruk_section::IS_COMMON))
            alignment = section->alignment_power;
        entry->alignment_power = std::max(entry->alignment_power, std::max(alignment, old_alignment));
    }

    check_alignment(*entry, old_alignment, old_file, symbol, name, section);

    // A definition sets the size; another symbol only fills in a missing one. The warning needs
    // two different sizes that the merge did not expect. For a common symbol the value, which is
    // the space to be reserved, is the size that counts in the end.
    if (symbol.st_size != 0 && symbol.st_shndx != SHN_UNDEF && (is_definition || entry->size == 0)) {
        if (entry->size != 0 && entry->size != symbol.st_size && !merge.size_change_ok)
            ruk_error_handler("Warning: size of symbol `%s' changed from %lu in %s to %lu in %s", name,
                              static_cast<unsigned long>(entry->size), ruk_display_name(old_file),
                              static_cast<unsigned long>(symbol.st_size), ruk_display_name(file));
        entry->size = symbol.st_size;
    }
    if (entry->type == entry_type::common)
        entry->size = entry->value;

    // The type follows the same rule as the size. A library resolves its own indirect functions,
    // so to this output they are ordinary ones.
    if (symbol.type() != STT_NOTYPE && (is_definition || entry->sym_type == STT_NOTYPE)) {
        uint8_t type = symbol.type();
        if (type == STT_GNU_IFUNC && (file->flags & FILE_DYNAMIC))
            type = STT_FUNC;
        if (entry->sym_type != type) {
            if (entry->sym_type != STT_NOTYPE && !merge.type_change_ok)
                ruk_error_handler("Warning: type of symbol `%s' changed from %d to %d in %s", name,
                                  int(entry->sym_type), int(type), ruk_display_name(file));
            entry->sym_type = type;
        }
    }

    ruk_elf_merge_st_other(file, *entry, symbol, is_definition, dynamic_input);

    bool dynamic = false;
    if (dynamic_input) {
        // The name as given and the entry behind it are both marked, as later code may look at
        // either.
        for (ruk_elf_link_hash_entry* each : {entry, first}) {
            if (section == ruk_undefined_section()) {
                each->shared_ref = true;
            } else if (is_definition) {
                each->shared_def = true;
                each->has_shared_def = true;
            }
        }
        if (is_definition && version)
            entry->version_def = version;
        // The strong symbol at the same place may come later in the table, so the weak ones are
        // only collected here and paired by pair_weak_aliases at the end.
        const bool new_weak_alias = is_definition && (flags & SYM_WEAK) && !elf_is_function_type(file, symbol.type()) &&
                                    !entry->weak_alias;
        if (new_weak_alias)
            new_weak.push_back(entry);
        // A library's symbol is dynamic if a regular object takes part in it, or if the alias
        // found for it in an earlier library is dynamic. A plain name that was made local blocks
        // this.
        dynamic = (first == entry || !first->made_local) &&
                  (entry->regular_def || entry->regular_ref ||
                   (entry->weak_alias && !new_weak_alias && entry->weak_alias->dynsym_index != -1));
    } else {
        // A common symbol is a reference until the link gives it a place; the flags are settled before sizing.
        if (!is_definition) {
            entry->regular_ref = true;
            if (symbol.binding() != STB_WEAK)
                entry->regular_nonweak_ref = true;
        } else if (is_definition) {
            entry->regular_def = true;
            // The library's definition gave way to this one, so what is left of it is a reference.
            if (entry->shared_def) {
                entry->shared_def = false;
                entry->shared_ref = true;
            }
        }
        dynamic = (first == entry || !first->made_local) &&
                  (!link.make_executable || entry->shared_def || entry->shared_ref);
        const std::string_view text = name;
        const size_t at = text.find('@');
        // "foo@V" is collected and "foo@@V" is not: the character behind the first "@" tells them
        // apart.
        if (is_definition && at != std::string_view::npos && text.substr(at + 1, 1) != "@")
            non_default.push_back(entry);
    }
    // Debugging symbols are of no use to the dynamic linker, and a plugin's file is not what ends
    // up in the output.
    if ((is_definition && section->has(ruk_section::DEBUGGING) && !link.relocatable_output) ||
        (file->flags & FILE_PLUGIN))
        dynamic = false;
    if (is_definition)
        entry->target_flags = symbol.st_target_internal;
    if ((is_definition || entry->type == entry_type::common) &&
        !add_default_version(*entry, name, symbol, section, merge.override, dynamic))
        return false;
    if (entry->type == entry_type::indirect) {
        // The versioned name gave way to a plain one that was defined first.
        entry = entry->real_entry();
        slot = entry;
    }

    if (dynamic && table.dynamic_sections_made) {
        if (entry->dynsym_index == -1 && !ruk_elf_link_record_dynamic_symbol(link, *entry))
            return false;
        // A variable and its alias go into the dynamic symbols together; with only one of them
        // there, a copy of the variable would not serve both names.
        if (ruk_elf_link_hash_entry* alias = entry->weak_alias;
            alias && alias->dynsym_index == -1 && !ruk_elf_link_record_dynamic_symbol(link, *alias))
            return false;
        if (entry->dynsym_index != -1 &&
            (entry->visibility() == STV_INTERNAL || entry->visibility() == STV_HIDDEN))
            elf_hide_symbol(link, *entry, true);
    }
    // Two things make an undecided library needed: a regular object refers to this definition, or
    // another shared library does while the library is of the as-needed class and not on the list
    // of names that libraries ask for themselves. Once it is adopted, add_needed is true and this
    // is not entered again.
    if (dynamic_input && !add_needed && is_definition &&
        ((dynamic && entry->regular_ref) || (entry->shared_ref && (table.of(file).library_class & 1) &&
                                             !needed_by_name(table.of(file).soname)))) {
        if (!adopt_as_needed(*entry, undefined_by, name))
            return false;
        if (entry->dynsym_index == -1 && dynamic && !ruk_elf_link_record_dynamic_symbol(link, *entry))
            return false;
    }
    return true;
}

bool object_symbols::scan_relocations()
{
    if (!hooks.check_relocs || !hooks.relocs_compatible(file->target, link.output_file->target))
        return true;
    // The scan may make the linker's own sections in this very file, behind the ones that it walks.
    const size_t count = file->sections.size();
    for (size_t index = 0; index < count; ++index) {
        ruk_section* section = file->sections[index];
        if (!section->has(ruk_section::RELOC) || section->reloc_count == 0)
            continue;
        // What is stripped needs no GOT or PLT entries, and neither does a section that the link
        // has thrown out, so their relocations are not counted.
        if (section->has(ruk_section::DEBUGGING) &&
            (link.strip == ruk_strip_mode::all || link.strip == ruk_strip_mode::debugging))
            continue;
        if (section->output_section == ruk_absolute_section())
            continue;
        const auto relocations = ruk_elf_link_read_relocs(link, section);
        if (!relocations || !hooks.check_relocs(file, link, section, *relocations))
            return false;
    }
    return true;
}

bool object_symbols::link_stabs()
{
    if (link.traditional_format || link.strip == ruk_strip_mode::all || link.strip == ruk_strip_mode::debugging)
        return true;
    ruk_section* stabstr = ruk_get_section_by_name(file, ".stabstr");
    if (!stabstr)
        return true;
    // One offset runs through the whole loop, as the file's stabs sections share a single string
    // section and each goes on where the last one stopped.
    ruk_vma string_offset = 0;
    // The first stabs of a link make the output's string section in this file, behind the walk.
    const std::vector<ruk_section*> sections(file->sections.begin(), file->sections.end());
    for (ruk_section* section : sections) {
        const std::string_view name = section->name;
        // ".stab" and names such as ".stab.2" qualify; ".stabstr" does not, nor does a name
        // without a digit behind the second dot.
        const bool stab =
            name == ".stab" || (name.starts_with(".stab.") && name.size() > 6 && is_digit(name[6]));
        if (!stab || section->has(ruk_section::MERGE) || section->output_section == ruk_absolute_section())
            continue;
        ruk_elf_link_section_data& data = table.of(section);
        if (!ruk_link_section_stabs(file, table.stab_data, section, stabstr, data.stabs, &string_offset))
            return false;
        // Marks the section as one whose contents the link edits, so that it is not copied as it
        // stands.
        if (data.stabs)
            section->sec_info_type = ruk_section_info_type::stabs;
    }
    return true;
}

// A weak data symbol of a shared library that shares its place with a strong one is that one's alias: a program
// that copies the variable must copy it for both names.
bool object_symbols::pair_weak_aliases()
{
    if (new_weak.empty())
        return true;
    // An example is a C library's weak "environ" beside a strong "__environ" at one address. Only
    // definitions that are not functions are collected, because only data is copied into a
    // program. The hashes must still be filled, which holds because add() returns early after a
    // roll-back.
    std::vector<ruk_elf_link_hash_entry*> strong;
    for (ruk_elf_link_hash_entry* entry : hashes)
        if (entry && entry->type == entry_type::defined && !elf_is_function_type(file, entry->sym_type))
            strong.push_back(entry);
    const auto by_place = [](const ruk_elf_link_hash_entry* a, const ruk_elf_link_hash_entry* b) {
        return ruk_elf_compare_defined_symbols(*a, *b) < 0;
    };
    std::stable_sort(strong.begin(), strong.end(), by_place);
    const auto same_place = [](const ruk_elf_link_hash_entry* a, const ruk_elf_link_hash_entry* b) {
        return a->value == b->value && a->section == b->section;
    };
    for (ruk_elf_link_hash_entry* weak : new_weak) {
        weak->weak_alias = nullptr;
        RUK_ASSERT(weak->is_defined() || weak->type == entry_type::common || weak->type == entry_type::indirect);
        // The run of strong symbols at the weak one's place; the last of them, the largest, is its alias.
        const auto first = std::partition_point(strong.begin(), strong.end(), [&](const ruk_elf_link_hash_entry* e) {
            if (e->value != weak->value)
                return e->value < weak->value;
            const uint32_t a = e->section ? e->section->id : 0, b = weak->section ? weak->section->id : 0;
            return a < b;
        });
        auto last = first;
        while (last != strong.end() && same_place(*last, weak))
            ++last;
        ruk_elf_link_hash_entry* alias = nullptr;
        // Walking back from the end meets the largest symbol first. The weak entry itself can be
        // in the list and must not become its own alias.
        for (auto at = last; at != first;) {
            --at;
            if (*at != weak) {
                alias = *at;
                break;
            }
        }
        if (!alias)
            continue;
        weak->weak_alias = alias;
        // If either name is dynamic, the other must be too, so that both reach the one copy at run
        // time.
        if (weak->dynsym_index != -1 && alias->dynsym_index == -1 && !ruk_elf_link_record_dynamic_symbol(link, *alias))
            return false;
        if (alias->dynsym_index != -1 && weak->dynsym_index == -1 && !ruk_elf_link_record_dynamic_symbol(link, *weak))
            return false;
    }
    return true;
}

// A regular object that defines both "name" and "name@version" at one place means one symbol: the plain name
// becomes an indirect one to the versioned.
bool object_symbols::fold_non_default_versions()
{
    for (ruk_elf_link_hash_entry* versioned : non_default) {
        if (!versioned->is_defined())
            continue;
        const std::string_view text = versioned->string;
        const size_t at = text.find('@');
        if (at == std::string_view::npos)
            continue;
        ruk_elf_link_hash_entry* plain = table.lookup_entry(text.substr(0, at), ruk_hash_mode::find, false);
        // Same type, value and section are the proof that both names mean one thing, as when an
        // assembler directive gives "foo" the further name "foo@V". A plain name that differs in
        // any of them is a symbol of its own and is left alone.
        if (!plain || plain == versioned || !plain->is_defined() || plain->sym_type != versioned->sym_type ||
            plain->value != versioned->value || plain->section != versioned->section)
            continue;
        // The plain name leaves the dynamic symbols while it is still a definition; after that it
        // is turned into another name, and its references are handed over.
        elf_hide_symbol(link, *plain, true);
        plain->type = entry_type::indirect;
        plain->real = versioned;
        elf_copy_indirect(link, *versioned, *plain);
        // The file's relocations against the plain name must find the versioned entry directly.
        for (ruk_elf_link_hash_entry*& slot : hashes)
            if (slot == plain) {
                slot = versioned;
                break;
            }
    }
    return true;
}

void object_symbols::save_for_as_needed()
{
    // Copies every entry by value together with its address, so that roll_back_as_needed can write
    // the old state back in place and pointers to old entries stay good. It must run before the
    // library's first symbol is added.
    as_needed_state state;
    state.layout = table.save_layout();
    table.traverse([&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        state.entries.emplace_back(&entry, entry);
        return true;
    });
    state.undefined_head = table.undefined_head;
    state.undefined_tail = table.undefined_tail;
    state.dynsym_count = table.dynsym_count;
    saved = std::move(state);
}

// An as-needed library that no regular object needed leaves the table as it found it, but for the larger size and
// alignment of common symbols that it saw.
void object_symbols::roll_back_as_needed()
{
    if (hooks.as_needed_cleanup)
        hooks.as_needed_cleanup(file, link);
    std::unordered_set<const ruk_elf_link_hash_entry*> old;
    for (const auto& [entry, copy] : saved->entries)
        old.insert(entry);
    ruk_elf_strtab* strings = table.dynamic_strings.get();
    // Entries that the library brought in vanish with the old layout, so their hold on dynamic
    // strings has to be released while they can still be reached.
    table.traverse([&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (!old.contains(&entry) && entry.dynsym_index != -1 && strings)
            strings->delref(entry.dynstr_offset);
        return true;
    });
    table.restore_layout(std::move(saved->layout));
    table.undefined_head = saved->undefined_head;
    table.undefined_tail = saved->undefined_tail;
    for (auto& [entry, copy] : saved->entries) {
        // An old entry that became dynamic through this library also holds a string. It is told by
        // an index at or past the saved count where the copy has none, and has to be released
        // before the copy overwrites the offset.
        if (entry->dynsym_index != -1 && entry->dynsym_index >= static_cast<int32_t>(saved->dynsym_count) &&
            copy.dynsym_index == -1 && strings)
            strings->delref(entry->dynstr_offset);
        // If the program has a common symbol of 4 bytes and the library made it 16, it stays at
        // 16. This holds only if the entry was common both before and after.
        const bool common = entry->type == entry_type::common;
        const ruk_vma size = entry->value;
        const unsigned alignment = entry->alignment_power;
        static_cast<ruk_elf_link_hash_entry&>(*entry) = copy;
        if (common && entry->type == entry_type::common) {
            entry->value = std::max(entry->value, size);
            entry->alignment_power = std::max(entry->alignment_power, alignment);
        }
    }
    table.dynsym_count = saved->dynsym_count;
    // Some of these entries are no longer in the table, so nothing may reach them through this
    // file.
    for (ruk_elf_link_hash_entry*& slot : hashes)
        slot = nullptr;
    saved.reset();
}

// A definition that a regular object wants makes an as-needed library needed after all.
bool object_symbols::adopt_as_needed(ruk_elf_link_hash_entry& entry, ruk_file* undefined_by, const char* name)
{
    ruk_elf_link_file_data& data = table.of(file);
    // With bit 8 set, the library was not given for the program's own use, so a file that relies
    // on it gets an error with advice. Without a known referring file the library is adopted.
    if (undefined_by && (data.library_class & 8)) {
        ruk_error_handler("%s: undefined reference to symbol '%s'", ruk_display_name(undefined_by), name);
        ruk_error_handler("note: '%s' is defined in DSO %s so try adding it to the linker command line", name,
                          ruk_display_name(file));
        return ruk_fail(ruk_error_type::invalid_operation);
    }
    (void)entry;
    // Clearing the bit is what tells add() to keep the symbols. read_dynamic found the name not
    // yet needed, so adding it now is expected to give 0, newly added.
    data.library_class &= ~1u;
    add_needed = true;
    const int recorded = ruk_elf_add_dt_needed_tag(file, link, ruk_copy_string(file, data.soname), true);
    if (recorded < 0)
        return false;
    RUK_ASSERT(recorded == 0);
    return true;
}

// The order matters: the sections are checked before their contents are read, a library's name and
// versions are known before its symbols are added, and relocations are scanned only when the
// entries are final.
bool object_symbols::add()
{
    dynamic_input = file->flags & FILE_DYNAMIC;
    const ruk_elf_backend& backend = elf_backend(link.output_file);
    if (link.warn_alternate_machine && elf.header.e_machine != backend.machine &&
        (elf.header.e_machine == backend.machine_alt1 || elf.header.e_machine == backend.machine_alt2) &&
        elf.header.e_machine != EM_NONE)
        link.link_callbacks->report_message(string_printf("alternate ELF machine code found (%d) in %s, expecting %d\n",
                                                          int(elf.header.e_machine), ruk_display_name(file),
                                                          int(backend.machine)),
                                            false);
    // A section that claims more than its file holds can be neither read nor laid out.
    for (const ruk_section* section : file->sections) {
        if (section->has(ruk_section::HAS_CONTENTS) && !ruk_section_size_is_credible(file, section)) {
            // A compressed section whose size could not be found out has set its error already,
            // which must not be replaced by the one for a truncated file.
            if (section->compress_status == ruk_compress_status::sized &&
                ruk_get_error() == ruk_error_type::bad_value) {
                ruk_file_error(file, "unable to get decompressed section %s", ruk_display_name(section));
                return false;
            }
            ruk_file_error(file, "section `%s' extends past the end of the file", ruk_display_name(section).c_str());
            return ruk_fail(ruk_error_type::file_truncated);
        }
        // ELF allows no other alignments, and laying one out would place the output's sections at random.
        const ruk_elf_section_header* header = ruk_get_elf_section_header(section);
        // An alignment of 0 means none, and 24, for example, is refused.
        if (header && header->sh_addralign != 0 && !std::has_single_bit(header->sh_addralign)) {
            ruk_file_error(file, "section `%s' has an alignment of %u, which is not a power of two",
                           ruk_display_name(section).c_str(), unsigned(header->sh_addralign));
            return ruk_fail(ruk_error_type::bad_value);
        }
    }
    if (!add_warning_sections())
        return false;
    // The first regular object of a shared link holds the sections that the dynamic linker reads.
    if (!dynamic_input && link.make_shared && !table.dynamic_sections_made && file->target == link.output_file->target &&
        !ruk_elf_link_create_dynamic_sections(file, link))
        return false;

    if (dynamic_input) {
        bool already_linked = false;
        if (!read_dynamic(already_linked))
            return false;
        // A library of the same name is in the link already; its symbols have been added and a
        // second set would only compete with them.
        if (already_linked)
            return true;
        if (!ruk_elf_read_version_tables(file, false))
            return false;
        if (elf.versym_index != 0) {
            const ruk_elf_section_header& header = elf.section_headers[elf.versym_index];
            const auto bytes = ruk_read_block(file, header.sh_offset, header.sh_size);
            if (!bytes)
                return false;
            versions = *bytes;
        }
    }
    // A shared library's dynamic symbols are what others can bind to, so they are preferred;
    // without them the full table serves.
    const uint32_t table_index = dynamic_input && elf.dynsym_index ? elf.dynsym_index : elf.symtab_index;
    if (table_index != 0) {
        const ruk_elf_section_header& header = elf.section_headers[table_index];
        string_table = header.sh_link;
        const uint32_t count = ruk_elf_entry_count(header);
        first_global = elf.bad_symtab ? 0 : std::min(header.sh_info, count);
        const uint32_t external = count - first_global;
        if (external > 0) {
            const auto symbols = ruk_elf_get_elf_syms(file, table_index, first_global, external);
            if (!symbols)
                return false;
            // The version table also covers the local symbols, at two bytes each. With 3 of them
            // the first 6 bytes go, and entry 0 then belongs to the first external symbol.
            if (first_global > 0 && !versions.empty())
                versions.erase(versions.begin(), versions.begin() + std::min(versions.size(), 2 * size_t(first_global)));
            hashes = file->memory.make_array<ruk_elf_link_hash_entry*>(external);
            table.of(file).symbol_hashes = hashes;
            const bool as_needed = dynamic_input && (table.of(file).library_class & 1);
            if (as_needed) {
                save_for_as_needed();
                // The callback gets 0 before the symbols are added, 1 when they have been taken
                // back, and 2 when the library is kept.
                if (!link.link_callbacks->notice_as_needed(file, 0))
                    return false;
            }
            for (uint32_t at = 0; at < external; ++at)
                if (!add_symbol(at, (*symbols)[at]))
                    return false;
            // The bit is still set, so no symbol led to adopt_as_needed. After the roll-back
            // nothing of the file is left to pair, scan or list, and this is a success.
            if (as_needed && (table.of(file).library_class & 1)) {
                roll_back_as_needed();
                return link.link_callbacks->notice_as_needed(file, 1);
            }
            if (as_needed && !link.link_callbacks->notice_as_needed(file, 2))
                return false;
            saved.reset();
        }
    }

    // Folding replaces entries in hashes, so it precedes the relocation scan, which would
    // otherwise count references on the plain name. It also precedes the pairing, which collects
    // its strong symbols from the same slots.
    if (!fold_non_default_versions() || !pair_weak_aliases())
        return false;
    if (!dynamic_input && (!scan_relocations() || !link_stabs()))
        return false;
    // A library that is still not needed stays out of the list. Regular objects go in, as
    // add_needed starts out true.
    if (add_needed)
        table.loaded_files.insert(table.loaded_files.begin(), file);
    return true;
}

} // namespace

bool ruk_elf_link_add_symbols(ruk_file* file, ruk_link_info& link)
{
    switch (file->format) {
    case ruk_format::object:
        // The constructor of object_symbols dereferences the ELF table and reads the file's ELF
        // data, so both have to be checked before it runs.
        if (!ruk_elf_hash_table(link) || file->flavour() != ruk_flavour::elf)
            return ruk_fail(ruk_error_type::wrong_format);
        return object_symbols(file, link).add();
    case ruk_format::archive: return add_archive_members(file, link);
    default: return ruk_fail(ruk_error_type::wrong_format);
    }
}

} // namespace kiv

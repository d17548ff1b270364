// Section garbage collection: the sections that relocations reach from the roots stay, the others are excluded.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/output.h"
#include "ruk/link/link_info.h"
#include "ruk/link/version.h"
#include "ruk/report.h"
#include "ruk/section.h"

#include <algorithm>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

// Bytes in one virtual table slot. The recording of used entries below rounds table sizes to it
// and divides offsets by it.
constexpr uint32_t slot_size = 4;

// The inputs whose sections are linked: no section of a shared library reaches the output.
std::vector<ruk_file*> elf_inputs(ruk_link_info& link)
{
    std::vector<ruk_file*> inputs;
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        if (input->flavour() == ruk_flavour::elf && input->format == ruk_format::object &&
            !(input->flags & FILE_DYNAMIC))
            inputs.push_back(input);
    return inputs;
}

// Null means that the section is in no group. Callers also allow for a ring that leads back to the
// section itself.
ruk_section* next_in_group(const ruk_section* section)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    return data ? data->next_in_group : nullptr;
}

// Returns a function pointer: the back end's own hook if it has one, else the generic
// ruk_elf_gc_mark_hook.
ruk_section* (*mark_hook_of(ruk_link_info& link))(ruk_section*, ruk_link_info&, const ruk_elf_rela&,
                                                   ruk_elf_link_hash_entry*, const ruk_elf_sym*)
{
    auto* hook = elf_link_hooks(link.output_file).gc_mark_hook;
    return hook ? hook : ruk_elf_gc_mark_hook;
}

bool mark(ruk_link_info& link, ruk_section* section);

// Follows everything that one kept section refers to. The .eh_frame section is left out of the
// first step, because its relocations point to every function it describes and following them all
// would keep every one.
bool mark_relocations(ruk_link_info& link, ruk_section* section, ruk_elf_link_hash_table& table)
{
    ruk_elf_link_file_data& file_data = table.of(section->owner);
    if (section->has(ruk_section::RELOC) && section->reloc_count > 0 && section != file_data.eh_frame) {
        ruk_elf_reloc_cookie cookie;
        if (!ruk_elf_init_reloc_cookie_for_section(cookie, link, section))
            return false;
        for (const ruk_elf_rela& relocation : cookie.relocs)
            if (!ruk_elf_gc_mark_reloc(link, section, cookie, relocation))
                return false;
    }
    ruk_elf_link_section_data& data = table.of(section);
    // Only the frame entries that describe this section are followed, so that what they need, such
    // as exception tables, stays along with the code.
    if (file_data.eh_frame && data.fde_list) {
        ruk_elf_reloc_cookie cookie;
        if (!ruk_elf_init_reloc_cookie_for_section(cookie, link, file_data.eh_frame))
            return false;
        if (!ruk_elf_gc_mark_fdes(link, section, file_data.eh_frame, cookie))
            return false;
    }
    return true;
}

// The outermost call drains the list. Marking relocations can lead back here through
// ruk_elf_gc_mark_reloc, and such a nested call just queues its section and returns true; any
// failure in it shows up in the outermost call.
bool mark(ruk_link_info& link, ruk_section* section)
{
    // The sections that relocations reach wait on a list rather than in a recursion, whose depth a file could set.
    ruk_elf_link_hash_table& table = *ruk_elf_hash_table(link);
    const bool outermost = table.gc_pending.empty() && !table.gc_marking;
    // The mark is set when the section is queued, not when it is processed, so that callers which
    // test it do not queue the section twice, even where sections refer to each other in a circle.
    section->gc_mark = true;
    table.gc_pending.push_back(section);
    if (!outermost)
        return true;
    table.gc_marking = true;
    bool ok = true;
    while (ok && !table.gc_pending.empty()) {
        ruk_section* each = table.gc_pending.back();
        table.gc_pending.pop_back();
        // A group stays or goes as a whole, so reaching one member brings in the others. The walk
        // stops at a marked member, which also ends it when the members form a ring.
        for (ruk_section* member = next_in_group(each); member && !member->gc_mark; member = next_in_group(member)) {
            member->gc_mark = true;
            table.gc_pending.push_back(member);
        }
        ok = mark_relocations(link, each, table);
    }
    // After a failure sections may still be waiting. Both fields are reset so that the next call
    // counts as outermost again.
    table.gc_pending.clear();
    table.gc_marking = false;
    return ok;
}

} // namespace

// Sections are only flagged here; the walk over the roots in ruk_elf_gc_sections marks them later.
// An absolute symbol has no section to keep.
void ruk_elf_gc_keep(ruk_link_info& link)
{
    ruk_elf_link_hash_table& table = *ruk_elf_hash_table(link);
    for (const std::string& name : link.keep_symbols) {
        ruk_elf_link_hash_entry* entry = table.lookup_entry(name, ruk_hash_mode::find, false);
        if (entry && entry->is_defined() && entry->section && entry->section != ruk_absolute_section())
            entry->section->flags |= ruk_section::KEEP;
    }
}

// Keeps definitions that can be used from outside the output, where no relocation in the link
// would show it. It returns true in every case, so the walk over the symbols never stops early.
bool ruk_elf_gc_mark_dynamic_ref_symbol(ruk_elf_link_hash_entry& entry, ruk_link_info& link)
{
    if (!entry.is_defined() || !entry.section)
        return true;
    // An executable exports its symbols only on request, while other outputs do so by default. A
    // name with "@" already carries its version, so the version script is not asked whether to
    // hide it.
    const bool exported = (!link.make_executable || link.export_all_dynamic) && entry.regular_def &&
                          entry.visibility() != STV_INTERNAL && entry.visibility() != STV_HIDDEN &&
                          (entry.string.find('@') != std::string_view::npos ||
                           !ruk_hide_sym_by_version(link.version_script, entry.string));
    if (entry.shared_ref || exported)
        entry.section->flags |= ruk_section::KEEP;
    return true;
}

// Keeps sections that no relocation leads to, such as debugging data, but only for inputs that
// contribute something else. It therefore has to run after the marking from the roots. Sections
// that the linker made are marked whether or not the rest of the input is used.
bool ruk_elf_gc_mark_extra_sections(ruk_link_info& link, ruk_elf_link_hooks::gc_mark_hook_type)
{
    for (ruk_file* input : elf_inputs(link)) {
        bool some_marked = false;
        for (ruk_section* section : input->sections) {
            if (section->has(ruk_section::LINKER_CREATED))
                section->gc_mark = true;
            else if (section->gc_mark)
                some_marked = true;
        }
        if (!some_marked)
            continue;
        for (ruk_section* section : input->sections) {
            ruk_section* member = next_in_group(section);
            // A member of a larger group shares the fate of that group and is not kept on its own.
            // A group whose only member points to itself counts as alone.
            const bool alone = !member || member == section;
            // Sections that take no memory and have no relocations, such as .comment, cost nothing
            // at run time and lead to no other section.
            const bool unloaded = !(section->flags & (ruk_section::ALLOC | ruk_section::LOAD | ruk_section::RELOC));
            if (alone && (section->has(ruk_section::DEBUGGING) || unloaded))
                section->gc_mark = true;
        }
    }
    return true;
}

// Finds the symbol that a relocation names and asks the hook which section it stands for. Null
// means that there is nothing to follow.
ruk_section* ruk_elf_gc_mark_reloc_section(ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie,
                                           const ruk_elf_rela& relocation)
{
    // The symbol index is held above the relocation type. With a shift of 8, 0x501 names symbol 5.
    // Index 0 means that the relocation has no symbol.
    const uint32_t index = relocation.r_info >> cookie.shift;
    if (index == 0)
        return nullptr;
    auto* hook = mark_hook_of(link);
    const ruk_elf_sym* local = cookie.local(index);
    // Where locals and globals are mixed, an index in the local range can still be a global
    // symbol, so the binding is tested as well and a global one goes on to the hash entries.
    if (index < cookie.local_count && local && local->binding() == STB_LOCAL)
        return hook(section, link, relocation, nullptr, local);
    // The hash entries begin at the first global symbol. With first_global 10 and five entries,
    // index 12 takes entry 2, while 9 and 15 are out of range and lead nowhere.
    if (index < cookie.first_global || index - cookie.first_global >= cookie.hashes.size())
        return nullptr;
    ruk_elf_link_hash_entry* entry = cookie.hashes[index - cookie.first_global];
    if (!entry)
        return nullptr;
    entry = entry->real_entry();
    // The symbol is marked separately from its section, and so is the strong symbol behind a weak
    // one, because both names stand for the same definition.
    entry->gc_marked = true;
    if (entry->weak_alias)
        entry->weak_alias->gc_marked = true;
    return hook(section, link, relocation, entry, nullptr);
}

// The default choice: a local symbol leads to the section of its index and a defined global one to
// the section that defines it. References to the bounds of a section are dealt with by setting a
// flag instead.
ruk_section* ruk_elf_gc_mark_hook(ruk_section* section, ruk_link_info& link, const ruk_elf_rela&,
                                  ruk_elf_link_hash_entry* entry, const ruk_elf_sym* symbol)
{
    if (!entry)
        return symbol ? elf_section_of_index(section->owner, symbol->st_shndx) : nullptr;
    switch (entry->type) {
    case ruk_link_hash_type::defined:
    case ruk_link_hash_type::weak_defined:
    case ruk_link_hash_type::common: return entry->section;
    case ruk_link_hash_type::undefined:
    case ruk_link_hash_type::weak_undefined: {
        std::string_view name = entry->string;
        for (std::string_view prefix : {"__start_", "__stop_"}) {
            // A bare "__start_" names no section and is passed over, whereas "__start_foo" and
            // "__stop_foo" both ask for sections called "foo".
            if (name.size() <= prefix.size() || !name.starts_with(prefix))
                continue;
            const std::string_view wanted = name.substr(prefix.size());
            // Several inputs can have a section of this name, but the hook can return only one.
            // All of them get KEEP instead, and the repeated pass in ruk_elf_gc_sections marks
            // them.
            for (ruk_file* input = link.input_files; input; input = input->link_next)
                if (input->format == ruk_format::object)
                    for (ruk_section* each = ruk_get_section_by_name(input, wanted); each;
                         each = ruk_get_next_section_by_name(each))
                        each->flags |= ruk_section::KEEP;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

// Does nothing for a relocation with no target, or with one that is already marked, absolute or
// without an owner. These cases count as success.
bool ruk_elf_gc_mark_reloc(ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie,
                           const ruk_elf_rela& relocation)
{
    ruk_section* target = ruk_elf_gc_mark_reloc_section(link, section, cookie, relocation);
    if (!target || target->gc_mark || target == ruk_absolute_section() || !target->owner)
        return true;
    // The relocations of such a file are not followed here, so the section is marked without being
    // queued.
    if (target->owner->flavour() != ruk_flavour::elf || (target->owner->flags & FILE_DYNAMIC)) {
        target->gc_mark = true;
        return true;
    }
    return mark(link, target);
}

bool ruk_elf_gc_mark(ruk_link_info& link, ruk_section* section)
{
    return mark(link, section);
}

// The order matters. Roots are flagged and frame data parsed before any marking, virtual table
// relocations are thinned out before they can be followed, and exclusion waits until all marks are
// final. Without back end support the link goes on with nothing removed.
bool ruk_elf_gc_sections(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!elf_backend(output).flags.can_gc_sections || !table) {
        ruk_error_handler("Warning: gc-sections option ignored");
        return true;
    }
    const ruk_elf_link_hooks& hooks = elf_link_hooks(output);
    (hooks.gc_keep ? hooks.gc_keep : ruk_elf_gc_keep)(link);

    const std::vector<ruk_file*> inputs = elf_inputs(link);
    ruk_elf_begin_eh_frame_parsing(link);
    for (ruk_file* input : inputs) {
        for (ruk_section* section = ruk_get_section_by_name(input, ".eh_frame"); section;
             section = ruk_get_next_section_by_name(section)) {
            ruk_elf_reloc_cookie cookie;
            // A section whose relocations cannot be read ends the parsing for this input only; the
            // other inputs are still handled.
            if (!ruk_elf_init_reloc_cookie_for_section(cookie, link, section))
                break;
            ruk_elf_parse_eh_frame(input, link, section, cookie);
            // Only a section from which parsing produced data is recorded. mark_relocations then
            // treats it as frame data instead of following all its relocations.
            if (table->of(section).eh_frame && !section->has(ruk_section::LINKER_CREATED))
                table->of(input).eh_frame = section;
        }
    }
    ruk_elf_end_eh_frame_parsing(link);

    bool ok = true;
    // Slots used through a parent class have to reach the derived tables before the next walk
    // drops the relocations of unused slots. That is why these are two full walks and not one.
    ruk_link_hash_traverse(*link.link_hash, [&](ruk_link_hash_entry& entry) {
        ok = ruk_elf_gc_propagate_vtable_entries_used(*table, static_cast<ruk_elf_link_hash_entry&>(entry));
        return ok;
    });
    if (ok)
        ruk_link_hash_traverse(*link.link_hash, [&](ruk_link_hash_entry& entry) {
            ok = ruk_elf_gc_smash_unused_vtentry_relocs(link, static_cast<ruk_elf_link_hash_entry&>(entry));
            return ok;
        });
    if (!ok)
        return false;

    // Without dynamic sections no shared library can refer to the output's symbols, so there are
    // no such roots to add.
    if (table->dynamic_sections_made) {
        auto* mark_dynamic = hooks.gc_mark_dynamic_ref ? hooks.gc_mark_dynamic_ref : ruk_elf_gc_mark_dynamic_ref_symbol;
        ruk_link_hash_traverse(*link.link_hash, [&](ruk_link_hash_entry& entry) {
            return mark_dynamic(static_cast<ruk_elf_link_hash_entry&>(entry), link);
        });
    }

    // The roots.
    for (ruk_file* input : inputs) {
        for (ruk_section* section : input->sections) {
            if (section->gc_mark || section->has(ruk_section::EXCLUDE))
                continue;
            const ruk_elf_section_data* data = elf_section_data(section);
            // Nothing refers to a note, yet tools and loaders read it, so it counts as a root. A
            // note inside a group depends on the group instead.
            const bool note = data && data->this_hdr.sh_type == SHT_NOTE && !data->next_in_group;
            if ((section->has(ruk_section::KEEP) || note) && !mark(link, section))
                return false;
        }
    }
    // A reference to "__start_X" keeps X, which the walk may have passed already: go round until nothing changes.
    for (bool again = true; again;) {
        // Marking can set KEEP on a section in an input that this round has already passed. The
        // loop ends because each repeated round has marked at least one more section.
        again = false;
        for (ruk_file* input : inputs)
            for (ruk_section* section : input->sections)
                if (!section->gc_mark && section->has(ruk_section::KEEP) && !section->has(ruk_section::EXCLUDE)) {
                    if (!mark(link, section))
                        return false;
                    again = true;
                }
    }
    auto* mark_extra = hooks.gc_mark_extra_sections ? hooks.gc_mark_extra_sections : ruk_elf_gc_mark_extra_sections;
    if (!mark_extra(link, mark_hook_of(link)))
        return false;

    // From here on the marks decide: a section without one is excluded from the output.
    auto* sweep_hook = hooks.gc_sweep_hook;
    for (ruk_file* input : inputs) {
        for (ruk_section* section : input->sections) {
            const ruk_elf_section_data* data = elf_section_data(section);
            // The section that describes a group has no relocations leading to it, so it takes the
            // mark of the group's first linked member.
            if (section->has(ruk_section::GROUP) && data && data->next_in_group)
                section->gc_mark = data->next_in_group->gc_mark;
            if (section->gc_mark || section->has(ruk_section::EXCLUDE))
                continue;
            section->flags |= ruk_section::EXCLUDE;
            if (link.print_removed_sections && section->size != 0)
                ruk_error_handler("Removing unused section '%s' in file '%s'", section->name,
                                  ruk_display_name(input));
            // The back end may have counted needs, such as GOT or PLT entries, for relocations
            // that now disappear. The hook gets them so that it can take those counts back.
            if (sweep_hook && section->has(ruk_section::RELOC) && section->reloc_count > 0 &&
                section->output_section != ruk_absolute_section()) {
                const auto relocations = ruk_elf_link_read_relocs(link, section);
                if (!relocations || !sweep_hook(input, link, section, *relocations))
                    return false;
            }
        }
    }
    ruk_link_hash_traverse(*link.link_hash, [&](ruk_link_hash_entry& entry) {
        return ruk_elf_gc_sweep_symbol(link, static_cast<ruk_elf_link_hash_entry&>(entry));
    });
    // The symbols that went leave no gaps in the dynamic symbols' numbers.
    uint32_t section_count = 0;
    // The count of section symbols is required by the call but not used here.
    ruk_elf_link_renumber_dynsyms(output, link, section_count);
    return true;
}

// Ties a virtual table to that of its parent class. The child is the symbol defined exactly at the
// offset in the section; finding none is an error.
bool ruk_elf_gc_record_vtinherit(ruk_file* file, ruk_link_info& link, ruk_section* section,
                                 ruk_elf_link_hash_entry* parent, ruk_vma offset)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    for (ruk_elf_link_hash_entry* child : table->of(file).symbol_hashes) {
        if (!child || !child->is_defined() || child->section != section || child->value != offset)
            continue;
        if (!child->vtable)
            child->vtable = file->memory.make<ruk_elf_vtable_info>();
        child->vtable->parent = parent;
        // A null parent is recorded as a fact of its own, which sets a table known to be at the
        // top of its hierarchy apart from one about which nothing was recorded.
        child->vtable->has_no_parent = !parent;
        return true;
    }
    ruk_error_handler("%s: %s+%lu: No symbol found for INHERIT", ruk_display_name(file), ruk_display_name(section),
                      static_cast<unsigned long>(offset));
    return ruk_fail(ruk_error_type::invalid_operation);
}

// Notes that the slot at byte offset addend is used, enlarging the map when needed. For a defined
// table of 16 bytes and addend 8, the first call makes a map for four slots and sets slot 2.
bool ruk_elf_gc_record_vtentry(ruk_file* file, ruk_elf_link_hash_entry& entry, ruk_vma addend)
{
    if (!entry.vtable)
        entry.vtable = file->memory.make<ruk_elf_vtable_info>();
    ruk_elf_vtable_info& info = *entry.vtable;
    if (addend >= info.size) {
        // An undefined symbol has no usable size yet, and an offset may lie past the stated one;
        // the map then reaches just beyond the offset. Addend 10 gives 14, rounded up to 16. The
        // sum is taken in 64 bits so that a large addend does not wrap.
        uint64_t size = entry.type == ruk_link_hash_type::undefined || addend >= entry.size
                            ? uint64_t(addend) + slot_size
                            : entry.size;
        size = (size + slot_size - 1) / slot_size * slot_size;
        // The addend comes from an input file, so the map is limited before memory is taken for
        // it. The largest table accepted is 67108860 bytes.
        if (size / slot_size + 1 > (1u << 24))
            return ruk_fail(ruk_error_type::bad_value);
        // The map has one element more than there are slots. Earlier marks are copied to the same
        // positions, so enlarging it loses none.
        std::span<uint32_t> used = file->memory.make_array<uint32_t>(size / slot_size + 1);
        std::copy(info.used.begin(), info.used.end(), used.begin());
        info.used = used;
        info.size = static_cast<uint32_t>(size);
    }
    info.slots()[addend / slot_size] = 1;
    return true;
}

// Tells whether a section fits the flags that a linker script asks for. The names are turned into
// two masks on the first call and reused for later sections; a null request accepts every section.
bool ruk_elf_lookup_section_flags(ruk_link_info& link, ruk_flag_info* flags, const ruk_section* section)
{
    if (!flags)
        return true;
    if (!flags->initialized) {
        static constexpr std::pair<std::string_view, uint32_t> names[] = {
            {"SHF_WRITE", 0x1},          {"SHF_ALLOC", 0x2},     {"SHF_EXECINSTR", 0x4},
            {"SHF_MERGE", 0x10},         {"SHF_STRINGS", 0x20},  {"SHF_INFO_LINK", 0x40},
            {"SHF_LINK_ORDER", 0x80},    {"SHF_OS_NONCONFORMING", 0x100},
            {"SHF_GROUP", 0x200},        {"SHF_TLS", 0x400},     {"SHF_MASKOS", 0x0ff00000},
            {"SHF_EXCLUDE", 0x80000000},
        };
        auto* by_name = elf_backend(link.output_file).section_flag_by_name;
        uint32_t only_with = 0;
        uint32_t not_with = 0;
        for (ruk_flag_info_entry& entry : flags->entries) {
            // The back end's own names come first, and the common table is tried only if they give
            // 0. A name that is still 0 is unknown and ends the call with false.
            uint32_t value = by_name ? by_name(entry.name) : 0;
            for (const auto& [name, bits] : names)
                if (!value && entry.name == name)
                    value = bits;
            entry.valid = value != 0;
            if (!entry.valid) {
                link.link_callbacks->report_message(string_printf("Unrecognized INPUT_SECTION_FLAG %s\n", entry.name),
                                                    true);
                // The masks are still in local variables and initialized is still unset, so a
                // later call starts over from the names and reports the error again.
                return false;
            }
            (entry.must_lack ? not_with : only_with) |= value;
        }
        flags->initialized = true;
        flags->only_with |= only_with;
        flags->not_with |= not_with;
    }
    // A section without an ELF header counts as having no flags, so it fits only if none are
    // required.
    const ruk_elf_section_header* header = ruk_get_elf_section_header(section);
    const uint32_t have = header ? header->sh_flags : 0;
    // All the required bits must be present and none of the forbidden ones. With 0x6 required and
    // 0x1 forbidden, 0x6 fits, while 0x2 lacks a bit and 0x7 has one too many.
    return (have & flags->only_with) == flags->only_with && (have & flags->not_with) == 0;
}

// The GOT offsets have to be final before the link writes relocated contents that use them. If
// settling them fails, nothing is written.
bool ruk_elf_gc_final_link(ruk_file* output, ruk_link_info& link)
{
    return ruk_elf_gc_finalize_got_offsets(output, link) && ruk_elf_final_link(output, link);
}

} // namespace kiv

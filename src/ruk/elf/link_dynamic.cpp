// What dynamic linking needs of a link: its linkage symbols, the sections that the linker makes for it, the entries of
// ".dynamic", the numbering of dynamic symbols, and the versions that regular symbols are bound to.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/strtab.h"
#include "ruk/elf/symbols.h"
#include "ruk/file.h"
#include "ruk/link/link_info.h"
#include "ruk/link/version.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <cstring>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;
constexpr unsigned file_alignment_power = 2;

ruk_elf_strtab& dynamic_strings(ruk_elf_link_hash_table& table)
{
    if (!table.dynamic_strings)
        table.dynamic_strings = std::make_unique<ruk_elf_strtab>();
    return *table.dynamic_strings;
}

ruk_section* make(ruk_file* file, const char* name, uint32_t flags, unsigned alignment_power)
{
    ruk_section* section = ruk_make_section_anyway_with_flags(file, name, flags);
    if (section)
        section->alignment_power = alignment_power;
    return section;
}

// The file that is to hold the sections of the link's own making: FILE, unless it is a shared library, whose
// sections never reach the output; then a regular object that the link has already taken in, when there is one.
ruk_file* linked_owner(ruk_link_info& link, ruk_file* file)
{
    if (!(file->flags & FILE_DYNAMIC))
        return file;
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        if (input->format == ruk_format::object && !(input->flags & FILE_DYNAMIC) && input->target == file->target)
            return input;
    return file;
}

} // namespace

ruk_elf_link_hash_entry* ruk_elf_define_linkage_symbol(ruk_file* file, ruk_link_info& link, ruk_section* section,
                                                       const char* name)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail_null(ruk_error_type::invalid_operation);
    ruk_elf_link_hash_entry* entry = table->lookup_entry(name, ruk_hash_mode::find, false);
    if (entry)
        entry->type = ruk_link_hash_type::fresh; // a shared library's, which was not linked
    ruk_link_hash_entry* added = ruk_generic_link_add_one_symbol(
        link, {.file = file, .name = name, .flags = SYM_GLOBAL, .section = section,
               .collect = elf_backend(file).flags.collect},
        entry);
    if (!added)
        return nullptr;
    entry = static_cast<ruk_elf_link_hash_entry*>(added);
    entry->regular_def = true;
    entry->from_non_elf = false;
    entry->sym_type = STT_OBJECT;
    entry->sym_other = static_cast<uint8_t>((entry->sym_other & ~3) | STV_HIDDEN);
    elf_hide_symbol(link, *entry, true);
    return entry;
}

bool ruk_elf_create_got_section(ruk_file* file, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (ruk_get_linker_section(file, ".got"))
        return true;
    const ruk_elf_backend& backend = elf_backend(file);
    const uint32_t flags = backend.dynamic_section_flags;
    const bool rela = backend.flags.rela_plts_and_copies;
    table->got_reloc_section =
        make(file, rela ? ".rela.got" : ".rel.got", flags | ruk_section::READONLY, file_alignment_power);
    table->got_section = make(file, ".got", flags, file_alignment_power);
    if (!table->got_reloc_section || !table->got_section)
        return false;
    ruk_section* last = table->got_section;
    if (backend.flags.want_got_plt) {
        table->got_plt_section = make(file, ".got.plt", flags, file_alignment_power);
        if (!table->got_plt_section)
            return false;
        last = table->got_plt_section;
    }
    last->size += backend.got_header_size;
    if (backend.flags.want_got_symbol) {
        table->got_symbol = ruk_elf_define_linkage_symbol(file, link, last, "_GLOBAL_OFFSET_TABLE_");
        if (!table->got_symbol)
            return false;
    }
    return true;
}

bool ruk_elf_create_dynamic_sections(ruk_file* file, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    const ruk_elf_backend& backend = elf_backend(file);
    const uint32_t flags = backend.dynamic_section_flags;
    uint32_t plt_flags = flags | ruk_section::ALLOC | ruk_section::CODE | ruk_section::LOAD;
    if (backend.flags.plt_not_loaded)
        plt_flags = flags & ~(ruk_section::CODE | ruk_section::LOAD | ruk_section::HAS_CONTENTS);
    if (backend.flags.plt_readonly)
        plt_flags |= ruk_section::READONLY;
    table->plt_section = make(file, ".plt", plt_flags, backend.flags.plt_alignment);
    if (!table->plt_section)
        return false;
    if (backend.flags.wants_plt_symbol) {
        table->plt_symbol = ruk_elf_define_linkage_symbol(file, link, table->plt_section, "_PROCEDURE_LINKAGE_TABLE_");
        if (!table->plt_symbol)
            return false;
    }
    const bool rela = backend.flags.rela_plts_and_copies;
    table->plt_reloc_section =
        make(file, rela ? ".rela.plt" : ".rel.plt", flags | ruk_section::READONLY, file_alignment_power);
    if (!table->plt_reloc_section || !ruk_elf_create_got_section(file, link))
        return false;
    if (backend.flags.want_dynbss) {
        if (!make(file, ".dynbss", ruk_section::ALLOC | ruk_section::LINKER_CREATED, 0))
            return false;
        if (!link.make_shared &&
            !make(file, rela ? ".rela.bss" : ".rel.bss", flags | ruk_section::READONLY, file_alignment_power))
            return false;
    }
    return true;
}

bool ruk_elf_link_create_dynamic_sections(ruk_file* file, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (table->dynamic_sections_made)
        return true;
    if (!table->dynamic_owner)
        table->dynamic_owner = linked_owner(link, file);
    dynamic_strings(*table);
    ruk_file* owner = table->dynamic_owner;
    const ruk_elf_backend& backend = elf_backend(owner);
    const uint32_t flags = backend.dynamic_section_flags;
    const uint32_t readonly = flags | ruk_section::READONLY;

    if (link.make_executable && !make(owner, ".interp", readonly, 0))
        return false;
    const struct {
        const char* name;
        uint32_t flags;
        unsigned alignment_power;
    } sections[] = {
        {".gnu.version_d", readonly, file_alignment_power}, {".gnu.version", readonly, 1},
        {".gnu.version_r", readonly, file_alignment_power}, {".dynsym", readonly, file_alignment_power},
        {".dynstr", readonly, 0},                           {".dynamic", flags, file_alignment_power},
    };
    ruk_section* dynamic = nullptr;
    for (const auto& each : sections) {
        ruk_section* made = make(owner, each.name, each.flags, each.alignment_power);
        if (!made)
            return false;
        if (std::strcmp(each.name, ".dynamic") == 0)
            dynamic = made;
    }
    if (!ruk_elf_define_linkage_symbol(owner, link, dynamic, "_DYNAMIC"))
        return false;
    if (link.emit_hash_section) {
        ruk_section* hash = make(owner, ".hash", readonly, file_alignment_power);
        if (!hash)
            return false;
        hash->entsize = sizes::word_size;
    }
    if (link.emit_bloom_hash) {
        ruk_section* hash = make(owner, ".gnu.hash", readonly, file_alignment_power);
        if (!hash)
            return false;
        hash->entsize = 4;
    }
    auto* hook = backend.link.create_dynamic_sections;
    if (!(hook ? hook : ruk_elf_create_dynamic_sections)(owner, link))
        return false;
    table->dynamic_sections_made = true;
    return true;
}

bool ruk_elf_add_dynamic_entry(ruk_link_info& link, uint32_t tag, uint32_t value)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    ruk_section* dynamic = table->dynamic_owner ? ruk_get_linker_section(table->dynamic_owner, ".dynamic") : nullptr;
    if (!dynamic) {
        RUK_ASSERT(dynamic);
        return ruk_fail(ruk_error_type::bad_value);
    }
    ruk_elf_swap_out(dynamic->contents, table->dynamic_owner->target->data_order(), ruk_elf_dyn{tag, value});
    dynamic->size += sizes::dyn_size;
    return true;
}

int ruk_elf_add_dt_needed_tag(ruk_file* file, ruk_link_info& link, const char* name, bool do_it)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return -1;
    if (!table->dynamic_owner)
        table->dynamic_owner = linked_owner(link, file);
    ruk_elf_strtab& strings = dynamic_strings(*table);
    const size_t before = strings.size();
    const size_t index = strings.add(name, false);
    if (index == ruk_elf_strtab::failed)
        return -1;
    if (strings.size() == before) {
        // The name was there: perhaps as a needed library already.
        const ruk_section* dynamic =
            table->dynamic_owner ? ruk_get_linker_section(table->dynamic_owner, ".dynamic") : nullptr;
        if (dynamic) {
            byte_cursor in = elf_cursor(table->dynamic_owner, dynamic->contents);
            while (in.remaining() >= sizes::dyn_size) {
                const auto entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
                if (entry.d_tag == DT_NEEDED && entry.d_val == index) {
                    strings.delref(index);
                    return 1;
                }
            }
        }
    }
    if (!do_it) {
        strings.delref(index);
        return 0;
    }
    if (!ruk_elf_link_create_dynamic_sections(file, link) ||
        !ruk_elf_add_dynamic_entry(link, DT_NEEDED, static_cast<uint32_t>(index)))
        return -1;
    return 0;
}

uint32_t ruk_elf_link_renumber_dynsyms(ruk_file* output, ruk_link_info& link, uint32_t& section_count)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    uint32_t count = 0;
    if (table && (link.make_shared || table->relocatable_exec)) {
        auto* omit = elf_link_hooks(output).omit_section_dynamic_symbol;
        for (ruk_section* section : output->sections) {
            const bool numbered = section->has(ruk_section::ALLOC) && !section->has(ruk_section::EXCLUDE) &&
                                  !(omit ? omit : ruk_elf_link_omit_section_dynsym)(output, link, section);
            table->of(section).dynsym_index = numbered ? static_cast<int32_t>(++count) : 0;
        }
    }
    section_count = count;
    if (!table)
        return 0;
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.made_local && entry.dynsym_index != -1)
            entry.dynsym_index = static_cast<int32_t>(++count);
        return true;
    });
    for (ruk_elf_link_local_dynamic_entry* each = table->local_dynsyms; each; each = each->next)
        each->dynindx = static_cast<int32_t>(++count);
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (!entry.made_local && entry.dynsym_index != -1)
            entry.dynsym_index = static_cast<int32_t>(++count);
        return true;
    });
    if (count != 0)
        ++count;
    table->dynsym_count = count;
    return count;
}

bool ruk_elf_link_omit_section_dynsym(ruk_file*, ruk_link_info& link, ruk_section* section)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    const ruk_elf_section_header* header = ruk_get_elf_section_header(section);
    const uint32_t type = header ? header->sh_type : SHT_PROGBITS;
    if (type != SHT_NULL && type != SHT_PROGBITS && type != SHT_NOBITS)
        return true;
    if (!table)
        return false;
    if (table->tls_section == section)
        return false;
    if (table->text_index_sec)
        return section != table->text_index_sec && section != table->data_index_sec;
    for (const char* name : {".got", ".got.plt", ".plt"}) {
        if (std::strcmp(section->name, name) != 0 || !table->dynamic_owner)
            continue;
        const ruk_section* made = ruk_get_linker_section(table->dynamic_owner, name);
        return made && made->output_section == section;
    }
    return false;
}

bool ruk_elf_export_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    if (entry.type == ruk_link_hash_type::indirect)
        return true;
    if ((link.export_all_dynamic || entry.dynamic_listed) && entry.dynsym_index == -1 &&
        (entry.regular_def || entry.regular_ref) && !ruk_hide_sym_by_version(link.version_script, entry.string))
        return ruk_elf_link_record_dynamic_symbol(link, entry);
    return true;
}

bool ruk_elf_link_assign_sym_version(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    // Only once its flags are settled is it known whether a regular object defines it.
    if (!ruk_elf_fix_symbol_flags(link, entry))
        return false;
    if (!entry.regular_def)
        return true;
    const size_t at = entry.version_node ? std::string_view::npos : entry.string.find('@');
    if (at != std::string_view::npos) {
        std::string_view version = entry.string.substr(at + 1);
        bool hidden = true;
        if (version.starts_with('@')) {
            hidden = false;
            version.remove_prefix(1);
        }
        if (version.empty()) {
            if (hidden)
                entry.hidden_version = true;
            return true;
        }
        ruk_version_node* node = link.version_script;
        ruk_version_node* last = nullptr;
        size_t count = 0;
        for (; node && version != node->name; node = node->next) {
            last = node;
            ++count;
        }
        if (node) {
            entry.version_node = node;
            node->used = true;
            const std::string_view bare = entry.string.substr(0, at);
            const bool global = node->globals.first && node->match(node->globals, nullptr, bare);
            if (!global && node->locals.first && node->match(node->locals, nullptr, bare) &&
                entry.dynsym_index != -1 && !link.export_all_dynamic)
                elf_hide_symbol(link, entry, true);
        } else if (link.make_executable) {
            if (entry.dynsym_index == -1)
                return true;
            ruk_version_node* made = link.output_file->memory.make<ruk_version_node>();
            made->name = ruk_copy_string(link.output_file, version);
            made->name_index = ~0u;
            made->used = true;
            made->match = ruk_version_pattern_match;
            const bool zero_first = link.version_script && link.version_script->version_number == 0;
            made->version_number = static_cast<uint32_t>(count + (zero_first ? 0 : 1));
            (last ? last->next : link.version_script) = made;
            entry.version_node = made;
        } else {
            ruk_error_handler("%s: version node not found for symbol %s", ruk_display_name(link.output_file),
                              std::string(entry.string));
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (hidden)
            entry.hidden_version = true;
    }
    if (!entry.version_node && link.version_script) {
        bool hide = false;
        entry.version_node = ruk_find_version_for_sym(link.version_script, entry.string, hide);
        if (entry.version_node && hide)
            elf_hide_symbol(link, entry, true);
    }
    return true;
}

int ruk_elf_link_record_local_dynamic_symbol(ruk_link_info& link, ruk_file* input, uint32_t symbol_index)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return 0;
    for (const ruk_elf_link_local_dynamic_entry* each = table->local_dynsyms; each; each = each->next)
        if (each->input == input && each->input_index == symbol_index)
            return 1;
    const ruk_elf_file_data& elf = elf_data(input);
    const auto symbols = ruk_elf_get_elf_syms(input, elf.symtab_index, symbol_index, 1);
    if (!symbols || symbols->empty())
        return 0;
    ruk_elf_sym symbol = symbols->front();
    if (symbol.st_shndx != SHN_UNDEF && symbol.st_shndx < SHN_LORESERVE) {
        const ruk_section* section = ruk_section_from_elf_index(input, symbol.st_shndx);
        if (!section || section->output_section == ruk_absolute_section())
            return 2;
    }
    const uint32_t strings = elf.section_headers[elf.symtab_index].sh_link;
    const char* name = ruk_elf_string_from_elf_section(input, strings, symbol.st_name);
    if (!name)
        return 0;
    const size_t index = dynamic_strings(*table).add(name, false);
    if (index == ruk_elf_strtab::failed)
        return 0;
    auto* entry = input->memory.make<ruk_elf_link_local_dynamic_entry>();
    entry->input = input;
    entry->input_index = symbol_index;
    symbol.st_name = static_cast<uint32_t>(index);
    symbol.st_info = static_cast<uint8_t>((STB_LOCAL << 4) | symbol.type());
    entry->symbol = symbol;
    entry->next = table->local_dynsyms;
    table->local_dynsyms = entry;
    ++table->dynsym_count;
    return 1;
}

int32_t ruk_elf_link_lookup_local_dynindx(ruk_link_info& link, const ruk_file* input, uint32_t symbol_index)
{
    const ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    for (const ruk_elf_link_local_dynamic_entry* each = table ? table->local_dynsyms : nullptr; each; each = each->next)
        if (each->input == input && each->input_index == symbol_index)
            return each->dynindx;
    return -1;
}

bool ruk_elf_adjust_dynamic_copy(ruk_elf_link_hash_entry& entry, ruk_section* dynbss)
{
    unsigned power = entry.section ? entry.section->alignment_power : 0;
    while (power > 0 && (entry.value & ((ruk_vma{1} << std::min(power, 31u)) - 1)) != 0)
        --power;
    dynbss->alignment_power = std::max(dynbss->alignment_power, power);
    const uint64_t alignment = uint64_t{1} << std::min(power, 31u);
    const uint64_t place = (uint64_t{dynbss->size} + alignment - 1) & ~(alignment - 1);
    entry.section = dynbss;
    entry.value = place > 0xffffffffu ? ~ruk_vma{0} : static_cast<ruk_vma>(place);
    dynbss->size = static_cast<uint32_t>(entry.value + entry.size);
    return true;
}

bool ruk_elf_link_pie_undefweak_dynamic(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    if (link.make_pie && entry.type == ruk_link_hash_type::weak_undefined && entry.dynsym_index == -1)
        return ruk_elf_link_record_dynamic_symbol(link, entry);
    return true;
}

bool ruk_elf_get_needed_list_of_file(ruk_file* file, ruk_link_needed_entry*& list)
{
    list = nullptr;
    if (file->flavour() != ruk_flavour::elf || file->format != ruk_format::object)
        return true;
    ruk_section* dynamic = ruk_get_section_by_name(file, ".dynamic");
    if (!dynamic || dynamic->size == 0)
        return true;
    const auto bytes = ruk_malloc_and_get_section(file, dynamic);
    const ruk_elf_section_header* header = ruk_get_elf_section_header(dynamic);
    if (!bytes || !header)
        return false;
    byte_cursor in = elf_cursor(file, *bytes);
    while (in.remaining() >= sizes::dyn_size) {
        const auto entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag != DT_NEEDED)
            continue;
        const char* name = ruk_elf_string_from_elf_section(file, header->sh_link, entry.d_val);
        if (!name)
            return false;
        auto* needed = file->memory.make<ruk_link_needed_entry>();
        needed->by = file;
        needed->name = name;
        needed->next = list;
        list = needed;
    }
    return true;
}

} // namespace kiv

// The version sections of a dynamic link: ".gnu.version_d", made from the version script, and ".gnu.version_r",
// made from the versions that the output takes from its shared libraries.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/strtab.h"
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

ruk_section* linker_section(ruk_elf_link_hash_table& table, const char* name)
{
    ruk_section* section = table.dynamic_owner ? ruk_get_linker_section(table.dynamic_owner, name) : nullptr;
    RUK_ASSERT(section);
    return section;
}

std::string_view base_name(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a shared library alone defines the entry, as an absolute symbol such as its own version's name: itself,
// or as the default version that the name stands for. A library's function or variable of that name is another
// matter: the program may use it, and a symbol of the program's in its place would take its calls to address 0.
bool defined_by_shared_library_alone(ruk_elf_link_hash_entry& entry)
{
    if (entry.type == ruk_link_hash_type::warning)
        return false; // the warning stays, and with it the library's symbol
    ruk_elf_link_hash_entry* real = entry.real_entry();
    return !entry.regular_def && !real->regular_def && real->shared_def && real->is_defined() &&
           real->section == ruk_absolute_section();
}

// Whether a shared library defines the entry as a function or variable, which stands for the name.
bool defined_by_shared_library_in_a_section(ruk_elf_link_hash_entry& entry)
{
    const ruk_elf_link_hash_entry* real = entry.real_entry();
    return real->shared_def && real->is_defined() && real->section != ruk_absolute_section();
}

// Whether the objects of the link define the entry themselves.
bool defined_by_the_objects(ruk_elf_link_hash_entry& entry)
{
    const ruk_elf_link_hash_entry* real = entry.real_entry();
    return entry.type != ruk_link_hash_type::warning && real->regular_def && real->is_defined();
}

// A version's name is also an absolute symbol of the output, which the dynamic linker can look for. A library that
// defines a version of that name has the same symbol, which gives way to the output's own, as a library's
// definitions give way to those of the objects. A definition of the objects of that name stands, and is exported
// or not as the script says; so does a library's function or variable.
bool define_version_symbol(ruk_link_info& link, ruk_elf_link_hash_table& table, const char* name,
                           ruk_version_node* node)
{
    ruk_elf_link_hash_entry* existing = table.lookup_entry(name, ruk_hash_mode::find, false);
    if (existing && (defined_by_the_objects(*existing) || defined_by_shared_library_in_a_section(*existing)))
        return true;
    if (existing && defined_by_shared_library_alone(*existing)) {
        existing->type = ruk_link_hash_type::fresh;
        existing->real = nullptr;
    }
    const ruk_link_symbol symbol{.file = link.output_file,
                                 .name = name,
                                 .flags = SYM_GLOBAL,
                                 .section = ruk_absolute_section(),
                                 .collect = elf_backend(table.dynamic_owner).flags.collect};
    ruk_link_hash_entry* added = ruk_generic_link_add_one_symbol(link, symbol, existing);
    if (!added)
        return false;
    auto* entry = static_cast<ruk_elf_link_hash_entry*>(added);
    entry->from_non_elf = false;
    entry->sym_type = STT_OBJECT;
    entry->regular_def = true;
    entry->version_node = node;
    return ruk_elf_link_record_dynamic_symbol(link, *entry);
}

void put16(std::span<byte> at, byte_order order, uint16_t value)
{
    store_u16(at.data(), order, value);
}

void put32(std::span<byte> at, byte_order order, uint32_t value)
{
    store_u32(at.data(), order, value);
}

struct definition_writer {
    std::span<byte> out;
    byte_order order;
    size_t at = 0;

    void definition(uint16_t flags, uint16_t index, uint16_t count, uint32_t hash, uint32_t next)
    {
        std::span<byte> here = out.subspan(at, sizes::verdef_size);
        put16(here.subspan(0), order, 1);
        put16(here.subspan(2), order, flags);
        put16(here.subspan(4), order, index);
        put16(here.subspan(6), order, count);
        put32(here.subspan(8), order, hash);
        put32(here.subspan(12), order, sizes::verdef_size);
        put32(here.subspan(16), order, next);
        at += sizes::verdef_size;
    }
    void auxiliary(uint32_t name, uint32_t next)
    {
        put32(out.subspan(at), order, name);
        put32(out.subspan(at + 4), order, next);
        at += sizes::verdaux_size;
    }
};

} // namespace

bool ruk_elf_build_version_definitions(ruk_file* output, ruk_link_info& link, const char* soname,
                                       int64_t soname_index)
{
    ruk_elf_link_hash_table& table = *ruk_elf_hash_table(link);
    ruk_section* section = linker_section(table, ".gnu.version_d");
    if (!section)
        return ruk_fail(ruk_error_type::bad_value);
    ruk_version_node* first = link.version_script;
    if (first && first->version_number == 0)
        first = first->next;
    if (!first && !link.create_default_version) {
        section->flags |= ruk_section::EXCLUDE;
        return true;
    }
    ruk_elf_strtab& strings = *table.dynamic_strings;

    uint32_t size = link.create_default_version ? 2 * sizes::verdef_size + sizes::verdaux_size
                                                : sizes::verdef_size + sizes::verdaux_size;
    uint32_t count = link.create_default_version ? 2 : 1;
    for (const ruk_version_node* node = first; node; node = node->next) {
        if (node->version_number == 0)
            continue;
        size += sizes::verdef_size + sizes::verdaux_size;
        for (const ruk_version_dependency* dep = node->dependencies; dep; dep = dep->next)
            size += sizes::verdaux_size;
        ++count;
    }
    section->contents.assign(size, 0);
    section->size = size;
    definition_writer out{section->contents, output->target->data_order()};

    // The base version names the output itself.
    size_t base_index = 0;
    uint32_t base_hash = 0;
    const char* base_text = nullptr;
    if (soname_index >= 0) {
        base_index = static_cast<size_t>(soname_index);
        strings.addref(base_index);
        base_text = soname;
    } else {
        base_text = ruk_copy_string(output, base_name(output->filename));
        base_index = strings.add(base_text, false);
    }
    if (base_index == ruk_elf_strtab::failed)
        return false;
    base_hash = ruk_elf_hash(base_text ? base_text : "");
    const bool more = first != nullptr;
    if (link.create_default_version) {
        out.definition(VER_FLG_BASE, 1, 1, base_hash, sizes::verdef_size);
        if (!define_version_symbol(link, table, base_text, nullptr))
            return false;
        out.definition(0, 2, 1, base_hash, more ? sizes::verdef_size + sizes::verdaux_size : 0);
        // Both share the auxiliary entry behind them.
        put32(std::span(section->contents).subspan(12), out.order, 2 * sizes::verdef_size);
    } else {
        out.definition(VER_FLG_BASE, 1, 1, base_hash, more ? sizes::verdef_size + sizes::verdaux_size : 0);
    }
    out.auxiliary(static_cast<uint32_t>(base_index), 0);

    for (ruk_version_node* node = first; node; node = node->next) {
        if (node->version_number == 0)
            continue;
        uint16_t dependencies = 0;
        for (const ruk_version_dependency* dep = node->dependencies; dep; dep = dep->next)
            ++dependencies;
        if (!define_version_symbol(link, table, node->name, node))
            return false;
        const ruk_elf_link_hash_entry* own = table.lookup_entry(node->name, ruk_hash_mode::find, false);
        if (own && own->dynsym_index == -1)
            own = nullptr; // the objects' own definition of that name, kept out of the dynamic symbols
        const ruk_version_node* next = node->next;
        RUK_ASSERT(!next || next->version_number != 0 || !next->next);
        const bool last = !next || next->version_number == 0;
        const bool weak = !node->globals.first && !node->locals.first && !node->used;
        const uint16_t index =
            static_cast<uint16_t>(node->version_number + (link.create_default_version ? 2 : 1));
        out.definition(weak ? VER_FLG_WEAK : 0, index, static_cast<uint16_t>(dependencies + 1),
                       ruk_elf_hash(node->name),
                       last ? 0 : sizes::verdef_size + sizes::verdaux_size * (dependencies + 1u));
        if (own) {
            node->name_index = own->dynstr_offset;
            strings.addref(node->name_index);
        } else {
            const size_t added = strings.add(node->name, false);
            if (added == ruk_elf_strtab::failed)
                return false;
            node->name_index = static_cast<uint32_t>(added);
        }
        out.auxiliary(node->name_index, dependencies ? sizes::verdaux_size : 0);
        for (const ruk_version_dependency* dep = node->dependencies; dep; dep = dep->next) {
            const uint32_t name = dep->version ? dep->version->name_index : 0;
            strings.addref(name);
            out.auxiliary(name, dep->next ? sizes::verdaux_size : 0);
        }
    }
    if (!ruk_elf_add_dynamic_entry(link, DT_VERDEF, 0) || !ruk_elf_add_dynamic_entry(link, DT_VERDEFNUM, count))
        return false;
    elf_data(output).verdef_count = count;
    return true;
}

bool ruk_elf_link_find_version_dependencies(ruk_link_info& link, ruk_elf_link_hash_entry& entry, uint32_t& next_index)
{
    if (!entry.shared_def || entry.regular_def || entry.dynsym_index == -1 || !entry.version_def)
        return true;
    ruk_elf_link_hash_table& table = *ruk_elf_hash_table(link);
    const ruk_elf_verdef* version = entry.version_def;
    // The library whose definitions hold the version: a copied variable's section is the program's by now.
    ruk_file* library = nullptr;
    for (ruk_file* each : table.loaded_files) {
        const ruk_elf_file_data* elf = (each->flags & FILE_DYNAMIC) ? find_elf_data(each) : nullptr;
        if (elf && !elf->verdefs.empty() && version >= elf->verdefs.data() &&
            version < elf->verdefs.data() + elf->verdefs.size())
            library = each;
    }
    if (!library)
        return true;
    ruk_elf_link_version_need* need = nullptr;
    for (ruk_elf_link_version_need& each : table.version_needs)
        if (each.file == library)
            need = &each;
    if (need)
        for (const ruk_elf_link_version_aux& aux : need->auxiliaries)
            if (aux.name == version->vd_nodename)
                return true;
    if (!need) {
        table.version_needs.insert(table.version_needs.begin(), ruk_elf_link_version_need{.file = library});
        need = &table.version_needs.front();
    }
    table.version_references[version] = next_index;
    need->auxiliaries.insert(need->auxiliaries.begin(),
                             ruk_elf_link_version_aux{.name = version->vd_nodename,
                                                      .flags = version->vd_flags,
                                                      .other = static_cast<uint16_t>(next_index + 1)});
    ++next_index;
    return true;
}

bool ruk_elf_build_version_needs(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table& table = *ruk_elf_hash_table(link);
    ruk_section* section = linker_section(table, ".gnu.version_r");
    if (!section)
        return ruk_fail(ruk_error_type::bad_value);
    ruk_elf_file_data& elf = elf_data(output);
    uint32_t next_index = elf.verdef_count ? elf.verdef_count : 1;
    bool ok = true;
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& base) {
        ok = ruk_elf_link_find_version_dependencies(link, static_cast<ruk_elf_link_hash_entry&>(base), next_index);
        return ok;
    });
    if (!ok)
        return false;
    if (table.version_needs.empty()) {
        section->flags |= ruk_section::EXCLUDE;
        return true;
    }
    uint32_t size = 0;
    for (const ruk_elf_link_version_need& need : table.version_needs)
        size += sizes::verneed_size * (1 + static_cast<uint32_t>(need.auxiliaries.size()));
    section->contents.assign(size, 0);
    section->size = size;
    const byte_order order = output->target->data_order();
    ruk_elf_strtab& strings = *table.dynamic_strings;
    const std::span<byte> out = section->contents;
    size_t at = 0;
    for (size_t n = 0; n < table.version_needs.size(); ++n) {
        const ruk_elf_link_version_need& need = table.version_needs[n];
        const ruk_elf_file_data* library = find_elf_data(need.file);
        std::string_view soname = library && library->dt_name ? std::string_view(*library->dt_name) : "";
        if (soname.empty())
            soname = base_name(need.file->filename);
        const size_t file_index = strings.add(ruk_copy_string(output, soname), false);
        if (file_index == ruk_elf_strtab::failed)
            return false;
        const uint32_t count = static_cast<uint32_t>(need.auxiliaries.size());
        put16(out.subspan(at), order, 1);
        put16(out.subspan(at + 2), order, static_cast<uint16_t>(count));
        put32(out.subspan(at + 4), order, static_cast<uint32_t>(file_index));
        put32(out.subspan(at + 8), order, sizes::verneed_size);
        put32(out.subspan(at + 12), order, n + 1 < table.version_needs.size() ? sizes::verneed_size * (count + 1) : 0);
        at += sizes::verneed_size;
        for (size_t a = 0; a < count; ++a) {
            const ruk_elf_link_version_aux& aux = need.auxiliaries[a];
            const size_t name = strings.add(aux.name, false);
            if (name == ruk_elf_strtab::failed)
                return false;
            put32(out.subspan(at), order, ruk_elf_hash(aux.name));
            put16(out.subspan(at + 4), order, aux.flags);
            put16(out.subspan(at + 6), order, aux.other);
            put32(out.subspan(at + 8), order, static_cast<uint32_t>(name));
            put32(out.subspan(at + 12), order, a + 1 < count ? sizes::verneed_size : 0);
            at += sizes::verneed_size;
        }
    }
    const uint32_t needs = static_cast<uint32_t>(table.version_needs.size());
    if (!ruk_elf_add_dynamic_entry(link, DT_VERNEED, 0) || !ruk_elf_add_dynamic_entry(link, DT_VERNEEDNUM, needs))
        return false;
    elf.verneed_count = needs;
    return true;
}

// Once ".dynstr" is final, the names in the version sections become offsets into it.
void ruk_elf_finalize_version_names(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table& table = *ruk_elf_hash_table(link);
    ruk_elf_strtab& strings = *table.dynamic_strings;
    const byte_order order = output->target->data_order();
    const ruk_elf_file_data& elf = elf_data(output);
    const auto rewrite = [&](std::span<byte> contents, size_t at) {
        if (at + 4 <= contents.size())
            store_u32(&contents[at], order, strings.offset(load_u32(&contents[at], order)));
    };
    if (elf.verdef_count) {
        ruk_section* section = linker_section(table, ".gnu.version_d");
        std::span<byte> contents = section ? std::span<byte>(section->contents) : std::span<byte>();
        for (size_t at = 0, guard = 0; at + sizes::verdef_size <= contents.size() && guard < elf.verdef_count;
             ++guard) {
            const uint16_t count = load_u16(&contents[at + 6], order);
            const uint32_t aux = load_u32(&contents[at + 12], order);
            const uint32_t next = load_u32(&contents[at + 16], order);
            if (aux == sizes::verdef_size)
                for (size_t a = 0, place = at + aux; a < count && place + 8 <= contents.size(); ++a) {
                    rewrite(contents, place);
                    const uint32_t step = load_u32(&contents[place + 4], order);
                    if (step == 0)
                        break;
                    place += step;
                }
            if (next == 0)
                break;
            at += next;
        }
    }
    if (elf.verneed_count) {
        ruk_section* section = linker_section(table, ".gnu.version_r");
        std::span<byte> contents = section ? std::span<byte>(section->contents) : std::span<byte>();
        for (size_t at = 0, guard = 0; at + sizes::verneed_size <= contents.size() && guard < elf.verneed_count;
             ++guard) {
            const uint16_t count = load_u16(&contents[at + 2], order);
            rewrite(contents, at + 4);
            size_t place = at + load_u32(&contents[at + 8], order);
            for (size_t a = 0; a < count && place + sizes::verneed_size <= contents.size(); ++a) {
                rewrite(contents, place + 8);
                const uint32_t step = load_u32(&contents[place + 12], order);
                if (step == 0)
                    break;
                place += step;
            }
            const uint32_t next = load_u32(&contents[at + 12], order);
            if (next == 0)
                break;
            at += next;
        }
    }
}

} // namespace kiv

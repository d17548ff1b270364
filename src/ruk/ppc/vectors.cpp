// The PowerPC ELF formats. Nothing in a file marks it as being for AmigaOS: that vector differs from the System V
// one only in what a link writes, and claims the files because it is the default.
#include "ruk/elf/vector.h"
#include "ruk/elf/vxworks.h"
#include "ruk/ppc/link_table.h"

namespace kiv {

namespace {

constexpr const char* sysv_interpreter = "/usr/lib/ld.so.1";

bool ppc_elf_mkobject(ruk_file* file)
{
    return ruk_elf_allocate_object(file, std::make_unique<ppc_elf_file_data>());
}

constexpr ruk_elf_backend make_backend(const char* interpreter, uint8_t os_abi = ELFOSABI_NONE)
{
    return {
        .arch = ruk_architecture::powerpc,
        .target_id = 0x12,
        .machine = EM_PPC,
        .machine_alt1 = EM_PPC_UNOFFICIAL,
        .machine_alt2 = EM_PPC_OLD,
        .os_abi = os_abi,
        .max_page_size = 0x10000,
        .min_page_size = 0x1000,
        .common_page_size = 0x1000,
        .flags = {.rela_normal = true, .plt_not_loaded = true, .can_gc_sections = true, .can_refcount = true},
        .section_from_header_hook = ppc_elf_section_from_header,
        .special_section_lookup = ppc_elf_special_section_lookup,
        .rela_info_to_howto = ppc_elf_info_to_howto,
        .plt_symbol_value = ppc_elf_plt_symbol_value,
        .parse_prstatus_note = ppc_elf_parse_prstatus,
        .parse_psinfo_note = ppc_elf_parse_psinfo,
        .write_core_note = ppc_elf_write_core_note,
        .begin_write_processing = ppc_elf_apuinfo_collect,
        .final_write_processing = ppc_elf_apuinfo_write,
        .fake_sections_hook = ppc_elf_fake_sections,
        .section_processing_hook = ppc_elf_section_processing,
        .additional_program_headers = ppc_elf_additional_program_headers,
        .modify_segment_map = ppc_elf_modify_segment_map,
        .post_process_headers = ruk_elf_set_osabi,
        .section_flag_by_name = ppc_elf_section_flag_by_name,
        .reloc_type_class = ppc_elf_reloc_type_class,
        .interpreter = interpreter,
        .link =
            {
                .copy_indirect_symbol = ppc_elf_copy_indirect_symbol,
                .add_symbol_hook = ppc_elf_add_symbol_hook,
                .check_relocs = ppc_elf_check_relocs,
                .relocate_section = ppc_elf_relocate_section,
                .discarded_reloc_action = ppc_elf_discarded_reloc_action,
                .write_section = ppc_elf_apuinfo_write_section,
                .gc_mark_hook = ppc_elf_gc_mark_hook,
                .gc_sweep_hook = ppc_elf_gc_sweep_hook,
                .finish_dynamic_symbol = ppc_elf_finish_dynamic_symbol,
                .finish_dynamic_sections = ppc_elf_finish_dynamic_sections,
                .size_dynamic_sections = ppc_elf_size_dynamic_sections,
                .adjust_dynamic_symbol = ppc_elf_adjust_dynamic_symbol,
                .create_dynamic_sections = ppc_elf_create_dynamic_sections,
                .symbol_in_dynamic_hash = ppc_elf_hash_symbol,
            },
    };
}

constinit ruk_elf_backend amiga_backend = make_backend("sys:libs/runtime-linker");
constinit ruk_elf_backend sysv_backend = make_backend(sysv_interpreter);
constinit ruk_elf_backend freebsd_backend = make_backend(sysv_interpreter, ELFOSABI_FREEBSD);

void ppc_elf_vxworks_final_write_processing(ruk_file* file, bool made_by_linker)
{
    ppc_elf_apuinfo_write(file, made_by_linker);
    ruk_elf_vxworks_final_write_processing(file, made_by_linker);
}

bool ppc_elf_vxworks_add_symbol_hook(ruk_file* file, ruk_link_info& link, ruk_elf_sym& symbol, const char*& name,
                                     uint32_t& flags, ruk_section*& section, ruk_vma& value)
{
    return ruk_elf_vxworks_add_symbol_hook(file, link, symbol, name, flags, section, value) &&
           ppc_elf_add_symbol_hook(file, link, symbol, name, flags, section, value);
}

constinit ruk_elf_backend vxworks_backend = [] {
    ruk_elf_backend backend = make_backend(sysv_interpreter);
    backend.flags.want_got_plt = backend.flags.plt_readonly = backend.flags.wants_plt_symbol = true;
    backend.flags.plt_not_loaded = false;
    backend.special_section_lookup = ppc_elf_vxworks_special_section_lookup;
    backend.post_process_headers = nullptr;
    backend.final_write_processing = ppc_elf_vxworks_final_write_processing;
    backend.link.add_symbol_hook = ppc_elf_vxworks_add_symbol_hook;
    backend.link.output_symbol_hook = ruk_elf_vxworks_link_output_symbol_hook;
    backend.link.emit_relocs = ruk_elf_vxworks_emit_relocs;
    backend.got_header_size = 12;
    return backend;
}();

constexpr ruk_target make_vector(const char* name, byte_order order, ruk_elf_backend& backend,
                                 const ruk_target* alternative = nullptr)
{
    ruk_target vector = ruk_make_elf_vector(name, order, backend, alternative);
    vector.set_format.object = ppc_elf_mkobject;
    vector.private_data.merge_private_file_data = ppc_elf_merge_private_file_data;
    vector.private_data.set_private_flags = ppc_elf_set_private_flags;
    vector.symbols.get_synthetic_symtab = ppc_elf_get_synthetic_symtab;
    vector.relocs.reloc_type_lookup = ppc_elf_reloc_type_lookup;
    vector.relocs.reloc_name_lookup = ppc_elf_reloc_name_lookup;
    vector.link.relax_section = ppc_elf_relax_section;
    vector.link.link_hash_table_create = ppc_elf_link_hash_table_create;
    vector.link.final_link = ruk_elf_final_link;
    return vector;
}

} // namespace

constexpr ruk_target ruk_elf32_amiga_vector = make_vector("elf32-amiga", byte_order::big, amiga_backend);

constexpr ruk_target ruk_elf32_powerpc_vector =
    make_vector("elf32-powerpc", byte_order::big, sysv_backend, &ruk_elf32_powerpcle_vector);

constexpr ruk_target ruk_elf32_powerpcle_vector =
    make_vector("elf32-powerpcle", byte_order::little, sysv_backend, &ruk_elf32_powerpc_vector);

constexpr ruk_target ruk_elf32_powerpc_freebsd_vector = [] {
    ruk_target vector = make_vector("elf32-powerpc-freebsd", byte_order::big, freebsd_backend);
    vector.match_priority = 0; // it asks more of a file than the others do
    return vector;
}();

constexpr ruk_target ruk_elf32_powerpc_vxworks_vector = [] {
    ruk_target vector = make_vector("elf32-powerpc-vxworks", byte_order::big, vxworks_backend);
    vector.symbols.get_synthetic_symtab = ruk_elf_get_synthetic_symtab;
    vector.link.link_hash_table_create = ppc_elf_vxworks_link_hash_table_create;
    return vector;
}();

} // namespace kiv

// What the driver of a link tells the library, and how the library talks back.
#pragma once

#include "ruk/hash_table.h"
#include "ruk/link/link_hash.h"
#include "ruk/types.h"

#include <span>
#include <string>
#include <vector>
#include <string_view>

namespace kiv {

enum ruk_reloc_code : int;
struct ruk_version_node;

// A place in an input file.
struct ruk_link_place {
    ruk_file* file = nullptr;
    ruk_section* section = nullptr;
    ruk_vma offset = 0;
};

// An answer of false stops the link. Whatever a driver does not override is ignored.
class ruk_link_callbacks {
public:
    virtual ~ruk_link_callbacks() = default;

    // MEMBER is to be linked for the sake of SYMBOL; the driver may put another file in its place.
    virtual bool add_archive_member(ruk_file*& /*member*/, std::string_view /*symbol*/) { return true; }
    virtual bool report_multiple_definition(ruk_link_hash_entry&, const ruk_link_place&) { return true; }
    virtual bool report_multiple_common(ruk_link_hash_entry&, ruk_file*, ruk_link_hash_type /*newcomer*/,
                                        ruk_vma /*size*/)
    {
        return true;
    }
    virtual bool report_set_element(ruk_link_hash_entry&, ruk_reloc_code, const ruk_link_place&) { return true; }
    virtual bool report_constructor(bool /*is_constructor*/, std::string_view /*name*/, const ruk_link_place&)
    {
        return true;
    }
    virtual bool report_link_warning(std::string_view /*text*/, std::string_view /*symbol*/, const ruk_link_place&)
    {
        return true;
    }
    virtual bool report_undefined_symbol(std::string_view /*name*/, const ruk_link_place&, bool /*fatal*/)
    {
        return true;
    }
    virtual bool report_reloc_overflow(ruk_link_hash_entry*, std::string_view /*symbol*/, std::string_view /*kind*/,
                                       ruk_vma /*addend*/, const ruk_link_place&)
    {
        return true;
    }
    virtual bool report_reloc_dangerous(std::string_view /*message*/, const ruk_link_place&) { return true; }
    virtual bool report_unattached_reloc(std::string_view /*name*/, const ruk_link_place&) { return true; }
    virtual bool notice_symbol(ruk_link_hash_entry&, const ruk_link_place&, uint32_t /*flags*/,
                               std::string_view /*string*/)
    {
        return true;
    }
    // The link has failed; when FATAL, it cannot even go on to find further errors.
    virtual void report_error(std::string_view /*message*/, bool /*fatal*/) {}
    // A message for the user that need not stop the link: a warning, or an error that FAILED marks.
    virtual void report_message(std::string_view /*message*/, bool /*failed*/) {}
    // A line for the link map, which only a link that writes one shows.
    virtual void report_map_line(std::string_view /*line*/) {}
    // What the ELF linker says of a shared library that a link is offered as needed: about to add (0), not needed
    // (1), needed (2).
    virtual bool notice_as_needed(ruk_file*, int /*event*/) { return true; }
};

// What to do about symbols that a link leaves undefined.
enum class ruk_unresolved_policy { unset, ignore, warn, error };

enum class ruk_strip_mode { none, debugging, some, all };
enum class ruk_discard_mode { merged_labels, none, labels, all };

struct ruk_link_info {
    bool relocatable_output = false;
    bool notice_all_symbols = false;
    bool loading_plugin_outputs = false;
    bool import_thunk_search = false; // an archive's "__imp_NAME" also satisfies NAME
    ruk_strip_mode strip = ruk_strip_mode::none;
    ruk_discard_mode discard = ruk_discard_mode::merged_labels;
    char wrap_prefix_char = 0;

    ruk_link_callbacks* link_callbacks = nullptr;
    ruk_link_hash_table* link_hash = nullptr;
    ruk_hash_table<>* keep_names = nullptr;
    ruk_hash_table<>* notice_names = nullptr;
    ruk_hash_table<>* wrap_names = nullptr;

    ruk_file* output_file = nullptr;
    ruk_file* input_files = nullptr; // chained through link_next
    ruk_file** input_files_tail = nullptr;
    ruk_section* file_symbol_section = nullptr;

    // What the ELF linker asks besides.
    bool make_shared = false;
    bool make_executable = false;
    bool make_pie = false;
    bool link_static = false;
    bool bind_symbolic = false;
    bool export_all_dynamic = false;
    bool default_symver_for_exports = false;
    bool emit_relocations = false;
    bool make_relro = false;
    bool keep_input_memory = false;
    bool traditional_format = false;
    bool optimize_hash = false;
    bool make_eh_frame_hdr = false;
    bool emit_hash_section = true;
    bool emit_bloom_hash = false;
    bool cache_inputs = false;
    bool dynamic_data = false;
    bool dynamic_list_given = false;
    bool save_memory = false;
    bool no_unwind_info = false;
    bool gc_sections = false;
    bool print_removed_sections = false;
    bool warn_alternate_machine = false;
    bool allow_undefined_version = true;
    bool combine_dynamic_relocs = false;
    bool warn_shared_textrel = false;
    bool error_textrel = false;
    ruk_unresolved_policy unresolved_in_objects = ruk_unresolved_policy::unset;
    ruk_unresolved_policy unresolved_in_shared = ruk_unresolved_policy::unset;
    const char* init_symbol_name = "_init";
    const char* fini_symbol_name = "_fini";
    uint32_t spare_dynamic_tags = 5;
    uint32_t dynamic_flags = 0;   // DT_FLAGS
    uint32_t dynamic_flags_1 = 0; // DT_FLAGS_1, which the linker adds to
    bool new_dtags = false;              // DT_RUNPATH and DT_FLAGS besides the old tags
    bool create_default_version = false; // a version named after the output, for its unversioned symbols
    bool execstack = false;
    bool noexecstack = false;
    bool (*dynamic_list)(std::string_view name) = nullptr;
    ruk_version_node* version_script = nullptr;
    std::vector<std::string> keep_symbols; // the entry symbol and those that the driver adds
    ruk_vma relro_start = 0;
    ruk_vma relro_end = 0;
};

// A relocation that a relocatable link is to emit at a place of its own choosing.
struct ruk_link_reloc_request {
    ruk_reloc_code code;
    ruk_section* section = nullptr; // of a section relocation
    const char* name = nullptr;     // of a symbol relocation
    ruk_vma addend = 0;
};

// One piece of an output section.
struct ruk_link_order {
    enum class kind { undefined, indirect, data, section_reloc, symbol_reloc };

    ruk_link_order* next = nullptr;
    kind type = kind::undefined;
    ruk_vma offset = 0;
    uint32_t size = 0;
    ruk_section* section = nullptr;       // the input section of an indirect order
    std::span<const byte> fill = {};      // of a data order; empty asks the architecture for its filler
    ruk_link_reloc_request* reloc = nullptr; // of a relocation order

    bool is_reloc() const { return type == kind::section_reloc || type == kind::symbol_reloc; }
};

// A new order at the end of the section's list, from the file's pool.
ruk_link_order* ruk_new_link_order(ruk_file* file, ruk_section* section);
uint32_t ruk_count_link_order_relocs(const ruk_link_order* first);

// The orders that every format's linker leaves to the generic code: input sections and fill. An indirect order is
// taken as coming from another format's linker, whose symbols still have their input values.
bool ruk_default_link_order(ruk_file* output, ruk_link_info& link, ruk_section* section, const ruk_link_order& order);
bool ruk_generic_reloc_link_order(ruk_file* output, ruk_link_info& link, ruk_section* section,
                                  const ruk_link_order& order);
bool ruk_generic_link_output_symbols(ruk_file* output, ruk_file* input, ruk_link_info& link);

// Through the format of the order's input section.
bool ruk_get_relocated_section_contents(ruk_link_info& link, const ruk_link_order& order, std::span<byte> data,
                                        bool relocatable, std::span<ruk_symbol* const> symbols);

} // namespace kiv

// A section's contents with its relocations applied: in a link, and without one for the debugging sections of an
// unlinked object.
#include "ruk/file.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

namespace {

// Reads a section's bytes and applies its relocations to them, reporting failures through the
// link's callbacks. ruk_get_relocated_section_contents picks the target's method, and the generic
// one here loads the contents, canonicalizes the relocations and runs each through apply and
// report. To read an unlinked object, ruk_simple_get_relocated_section_contents builds a throwaway
// link around that same path and places sections in themselves meanwhile. The short functions at
// the end are defaults for link steps that need no work here.
constexpr ruk_reloc_howto discarded_howto = {.name = "unused"};

// Being sent to the absolute section marks a section as discarded, but merged sections and those
// that lend just their symbols are excepted, and so is the absolute section itself.
bool is_discarded(const ruk_section* section)
{
    return section && section != ruk_absolute_section() && section->output_section == ruk_absolute_section() &&
           section->sec_info_type != ruk_section_info_type::merged &&
           section->sec_info_type != ruk_section_info_type::just_symbols;
}

// A relocation against a discarded section has no address to compute, so its field is cleared. In
// a relocatable link the entry is also turned into one against the absolute symbol at the same
// address. It is rewritten in place because the caller goes on to hand this very entry to the
// output.
ruk_reloc_status apply(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    if (!is_discarded(entry.symbol->section))
        return ruk_perform_relocation(entry, context);
    // An address beyond the data yields an empty field, where subspan with the raw address would
    // be undefined.
    const std::span<byte> field = context.data.subspan(std::min<size_t>(entry.address, context.data.size()));
    const ruk_reloc_status status = ruk_clear_contents(*entry.howto, context.file, context.input_section, field);
    if (context.output_file)
        entry = {.symbol = ruk_absolute_section()->symbol, .address = entry.address, .howto = &discarded_howto};
    return status;
}

// False when the work cannot go on.
bool report(ruk_link_info& link, ruk_reloc_status status, const ruk_reloc_entry& entry,
            const ruk_reloc_context& context)
{
    ruk_link_callbacks& callbacks = *link.link_callbacks;
    const ruk_link_place place = {context.file, context.input_section, entry.address};
    switch (status) {
    case ruk_reloc_status::ok: return true;
    case ruk_reloc_status::undefined: return callbacks.report_undefined_symbol(entry.symbol->name, place, true);
    case ruk_reloc_status::dangerous: return callbacks.report_reloc_dangerous(context.error_message, place);
    case ruk_reloc_status::overflow:
        return callbacks.report_reloc_overflow(nullptr, entry.symbol->name, entry.howto->name, entry.addend, place);
    case ruk_reloc_status::out_of_range:
        callbacks.report_error(string_printf("%s(%s): relocation \"%s\" goes out of range\n",
                                             ruk_display_name(link.output_file),
                                             ruk_display_name(context.input_section), entry.howto->name),
                               false);
        return ruk_fail(ruk_error_type::bad_value);
    default: return ruk_fail(ruk_error_type::bad_value);
    }
}

bool is_unlinked_and_relocated(const ruk_file* file, const ruk_section* section)
{
    // The comparison wants relocations present and both other flags absent, so executables and
    // shared objects fail it even if they carry relocations.
    const bool unlinked = (file->flags & (FILE_HAS_RELOC | FILE_EXEC_P | FILE_DYNAMIC)) == FILE_HAS_RELOC;
    return unlinked && section->has(ruk_section::RELOC);
}

// Makes every section that has no place in an output, and every debugging section, its own output for a while.
class scoped_self_placement {
public:
    // Relocating goes by a symbol's output section and offset. With a section as its own output at
    // offset 0, values come out relative to the object itself. Debugging sections are moved even
    // if they already have an output, so the old placement has to be saved.
    explicit scoped_self_placement(ruk_file* file)
    {
        for (ruk_section* section : file->sections)
            if (section->has(ruk_section::DEBUGGING) || !section->output_section)
                saved.push_back({section, std::exchange(section->output_section, section),
                                 std::exchange(section->output_offset, 0)});
    }

    // Runs on failure as well, so a link already under way finds its layout unchanged.
    ~scoped_self_placement()
    {
        for (const placement& old : saved) {
            old.section->output_section = old.output_section;
            old.section->output_offset = old.output_offset;
        }
    }

private:
    struct placement {
        ruk_section* section;
        ruk_section* output_section;
        ruk_vma output_offset;
    };

    std::vector<placement> saved;
};

} // namespace

// DATA must have room for the section's full limit and receives the relocated bytes. After a
// failure it may hold contents that are only partly relocated.
bool ruk_generic_get_relocated_section_contents(ruk_link_info& link, const ruk_link_order& order, std::span<byte> data,
                                                bool relocatable, ruk_symbol_span symbols)
{
    ruk_section* section = order.section;
    ruk_file* file = section->owner;
    const uint32_t size = ruk_section_limit(file, section);
    if (data.size() < size)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (section->compress_status == ruk_compress_status::none) {
        if (!ruk_get_section_contents(file, section, data.first(size), 0))
            return false;
    } else if (const auto inflated = ruk_get_full_section_contents(file, section)) {
        std::ranges::copy(*inflated, data.begin());
    } else {
        return false;
    }

    const std::optional<std::span<ruk_reloc_entry>> entries = ruk_canonicalize_reloc(file, section, symbols);
    if (!entries)
        return false;
    // A set output file is what tells the relocation code that the output stays relocatable.
    ruk_reloc_context context = {file, data, section, relocatable ? link.output_file : nullptr};
    for (ruk_reloc_entry& entry : *entries) {
        const ruk_reloc_status status = apply(entry, context);
        if (relocatable) {
            // The output section keeps pointers to the entries, so they must live until it is
            // written. They are added before the status is looked at, and the count moves in step
            // with the list.
            section->output_section->orelocation.push_back(&entry);
            ++section->output_section->reloc_count;
        }
        if (!report(link, status, entry, context))
            return false;
    }
    return true;
}

bool ruk_get_relocated_section_contents(ruk_link_info& link, const ruk_link_order& order, std::span<byte> data,
                                        bool relocatable, ruk_symbol_span symbols)
{
    // An order that copies an input section is handled by that input's target, which knows its
    // relocations; other orders go to the output's target.
    const bool from_input = order.type == ruk_link_order::kind::indirect && order.section->owner;
    const ruk_file* file = from_input ? order.section->owner : link.output_file;
    return file->target->link.get_relocated_section_contents(link, order, data, relocatable, symbols);
}

// The relocations name their symbols directly, so the pretended link needs no table of them; its callbacks ignore
// every complaint.
std::optional<std::span<const byte>> ruk_simple_get_relocated_section_contents(ruk_file* file, ruk_section* section,
                                                                               ruk_symbol_span symbols)
{
    // With nothing to apply, the plain contents are already the answer.
    if (!is_unlinked_and_relocated(file, section))
        return ruk_get_full_section_contents(file, section);

    // Declared out here because SYMBOLS may refer to it until the relocations are done.
    std::optional<ruk_symbol_table> own_symbols;
    if (symbols.empty()) {
        if (!(own_symbols = ruk_canonicalize_symtab(file)))
            return std::nullopt;
        symbols = *own_symbols;
    }
    // Must come before the allocation below, whose size is taken from the file.
    if (!ruk_section_size_is_credible(file, section))
        return std::nullopt;

    ruk_link_callbacks deaf_callbacks;
    ruk_link_info link = {.link_callbacks = &deaf_callbacks,
                          .output_file = file,
                          .input_files = file,
                          .input_files_tail = &file->link_next};
    const ruk_link_order order = {.type = ruk_link_order::kind::indirect, .size = section->size, .section = section};
    const std::span<byte> data = file->memory.make_array<byte>(ruk_section_limit(file, section));
    // Has to be in force before the call and is undone when the function returns, after the last
    // use of the changed placement.
    const scoped_self_placement placement(file);
    if (!ruk_get_relocated_section_contents(link, order, data, false, symbols))
        return std::nullopt;
    return data;
}

// Gives the section of the symbol named by the first relocation exactly at ADDRESS. Null covers a
// missing match, a relocation without a symbol and a failed reading alike.
ruk_section* ruk_simple_relocation_target(ruk_file* file, ruk_section* section, ruk_vma address)
{
    if (!is_unlinked_and_relocated(file, section))
        return nullptr;
    // The relocations are read once; the symbol table is only needed for that first reading.
    std::optional<ruk_symbol_table> symbols;
    if (section->relocation.empty() && !(symbols = ruk_canonicalize_symtab(file)))
        return nullptr;
    const std::optional<std::span<ruk_reloc_entry>> entries =
        ruk_canonicalize_reloc(file, section, symbols ? ruk_symbol_span(*symbols) : ruk_symbol_span());
    if (!entries)
        return nullptr;
    const auto found = std::ranges::find(*entries, address, &ruk_reloc_entry::address);
    return found != entries->end() && found->symbol ? found->symbol->section : nullptr;
}

bool ruk_generic_relax_section(ruk_section*, ruk_link_info& link, bool& again)
{
    if (link.relocatable_output)
        link.link_callbacks->report_error("--relax and -r may not be used together\n", true);
    // Nothing was shrunk, so the caller is told that no further pass is needed.
    again = false;
    return true;
}

// Succeeds only when no flags were asked for.
bool ruk_generic_lookup_section_flags(ruk_link_info&, ruk_flag_info* flags, const ruk_section*)
{
    if (flags)
        ruk_error_handler("INPUT_SECTION_FLAGS are not supported.\n");
    return !flags;
}

// Nothing is collected, and that counts as success.
bool ruk_generic_gc_sections(ruk_file*, ruk_link_info&)
{
    return true;
}

bool ruk_generic_merge_sections(ruk_file*, ruk_link_info&)
{
    return true;
}

} // namespace kiv

// The final link of the formats without a linker of their own: the output symbol table, and the contents of each
// output section from its list of link orders. The orders of input sections and fill serve every format's linker.
#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/reloc.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "ruk/target.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

// Writes the output symbol table first and the section contents after it, because a symbol
// relocation can only attach to a symbol already dealt with. Each input file passes on its own
// symbols, updated from the hash table; the names of a generic table that are still unwritten
// follow in one traversal. A relocatable link then counts its relocations, and last the link
// orders fill their output sections. The is_written flag joins these passes: it keeps a name from
// going out twice and is checked by relocation orders.
constexpr size_t first_symbol_room = 124;

void append_output_symbol(ruk_file* output, ruk_symbol* symbol)
{
    // Room grows from 124 to 248 to 496 and so on, so that adding many symbols one at a time
    // seldom moves the array.
    if (output->outsymbols.capacity() == 0)
        output->outsymbols.reserve(first_symbol_room);
    else if (output->outsymbols.size() == output->outsymbols.capacity())
        output->outsymbols.reserve(2 * output->outsymbols.capacity());
    output->outsymbols.push_back(symbol);
    // Kept in step with the array after each addition, so the count is right at whatever point the
    // link stops.
    output->symcount = static_cast<uint32_t>(output->outsymbols.size());
}

// With strip mode some and no keep_names table, every name counts as stripped. The none and
// debugging modes strip nothing here; debugging symbols are dealt with in wants_output.
bool is_stripped(const ruk_link_info& link, std::string_view name)
{
    return link.strip == ruk_strip_mode::all ||
           (link.strip == ruk_strip_mode::some && !(link.keep_names && link.keep_names->lookup(name)));
}

// Tells which symbols the hash table may know about. The section counts as well as the flags,
// since an undefined or common symbol need not carry a global flag.
bool is_global_like(const ruk_symbol* symbol)
{
    const ruk_section* home = symbol->section;
    return (symbol->flags & (SYM_INDIRECT | SYM_WARNING | SYM_GLOBAL | SYM_CONSTRUCTOR | SYM_WEAK)) ||
           home == ruk_undefined_section() || home == ruk_common_section() || home == ruk_indirect_section() ||
           (home && home->has(ruk_section::IS_COMMON));
}

bool is_common(const ruk_section* section)
{
    return section == ruk_common_section() || (section && section->has(ruk_section::IS_COMMON));
}

// The linker's entry for a global-like symbol of INPUT, or null.
ruk_link_hash_entry* entry_of(ruk_file* input, ruk_link_info& link, const ruk_symbol* symbol)
{
    // An entry already attached to the symbol saves the lookup. It is returned as it is, without
    // following forwarders, so callers can still meet an indirect or warning entry.
    if (symbol->udata)
        return static_cast<ruk_link_hash_entry*>(symbol->udata);
    if (symbol->flags & SYM_CONSTRUCTOR)
        return nullptr;
    // Only references are subject to wrapping; a definition is looked up under its own name. Both
    // use find mode, so asking about a symbol never adds an entry.
    if (symbol->section == ruk_undefined_section())
        return ruk_wrapped_link_hash_lookup(input, link, symbol->name, ruk_hash_mode::find, true);
    return ruk_link_hash_lookup(*link.link_hash, symbol->name, ruk_hash_mode::find, true);
}

// Gives SYMBOL what the linker knows of its name.
void set_symbol_from_hash(ruk_symbol* symbol, const ruk_link_hash_entry& entry)
{
    switch (entry.type) {
    // A fresh entry has no definition to offer. A symbol that already has a section must be a
    // constructor and stays as it is; one without a section becomes an absolute constructor symbol
    // of value 0.
    case ruk_link_hash_type::fresh:
        if (symbol->section) {
            RUK_ASSERT(symbol->flags & SYM_CONSTRUCTOR);
        } else {
            symbol->flags |= SYM_CONSTRUCTOR;
            symbol->section = ruk_absolute_section();
            symbol->value = 0;
        }
        break;
    // Weak types add their flag and then share the assignments of the strong type below.
    case ruk_link_hash_type::weak_undefined: symbol->flags |= SYM_WEAK; [[fallthrough]];
    case ruk_link_hash_type::undefined:
        symbol->section = ruk_undefined_section();
        symbol->value = 0;
        break;
    case ruk_link_hash_type::weak_defined: symbol->flags |= SYM_WEAK; [[fallthrough]];
    case ruk_link_hash_type::defined:
        symbol->section = entry.section;
        symbol->value = entry.value;
        break;
    case ruk_link_hash_type::common:
        // For a common symbol the value is its size, so a common of 24 bytes gets value 24, not an
        // offset.
        symbol->value = entry.value;
        // A symbol already in a common section keeps it, as it may be a special one marked
        // IS_COMMON. A newly made symbol has no section yet, and one that was a reference moves
        // over from the undefined section.
        if (!symbol->section) {
            symbol->section = ruk_common_section();
        } else if (!is_common(symbol->section)) {
            RUK_ASSERT(symbol->section == ruk_undefined_section());
            symbol->section = ruk_common_section();
        }
        break;
    case ruk_link_hash_type::indirect:
    case ruk_link_hash_type::warning: break;
    }
}

// Whether an input symbol goes into the output's table from its own file, rather than from the hash table at the end.
bool wants_output(ruk_file* input, const ruk_link_info& link, const ruk_symbol* symbol)
{
    if (is_stripped(link, symbol->name))
        return false;
    // Globals normally wait for the traversal of the hash table. The owner test matters because
    // the symbol may have been replaced by the best symbol of another file, and only that file may
    // write it.
    if (symbol->flags & (SYM_GLOBAL | SYM_WEAK))
        return symbol->owner == input && (symbol->flags & SYM_NOT_AT_END);
    if (symbol->section == ruk_indirect_section())
        return false;
    // Any stripping at all drops debugging symbols, even strip mode some with the name on the keep
    // list.
    if (symbol->flags & SYM_DEBUGGING)
        return link.strip == ruk_strip_mode::none;
    if (symbol->section == ruk_undefined_section() || is_common(symbol->section))
        return false;
    if (symbol->flags & SYM_LOCAL) {
        if (symbol->flags & SYM_WARNING)
            return false;
        switch (link.discard) {
        case ruk_discard_mode::all: return false;
        case ruk_discard_mode::none: return true;
        case ruk_discard_mode::labels: return !ruk_is_local_label(input, symbol);
        case ruk_discard_mode::merged_labels:
            // In this mode a local label is dropped only when the output is final and the label
            // lies in a mergeable section; elsewhere it stays.
            return link.relocatable_output || !symbol->section || !symbol->section->has(ruk_section::MERGE) ||
                   !ruk_is_local_label(input, symbol);
        }
    }
    if (symbol->flags & SYM_CONSTRUCTOR)
        return link.strip != ruk_strip_mode::all;
    // Reached by a symbol that is neither global, weak, local, debugging nor a constructor and
    // lies in no special section.
    RUK_ABORT();
}

// A symbol without an output section, or an absolute one, has nothing that could be removed and is
// kept.
bool output_section_is_gone(const ruk_symbol* symbol)
{
    const ruk_section* home = symbol->section;
    return home && home != ruk_absolute_section() && home->output_section && home->output_section->removed;
}

// The contents of INPUT as they are to appear in the output: relocated, or those of a group section.
bool write_indirect_order(ruk_file* output, ruk_link_info& link, ruk_section* section, const ruk_link_order& order,
                          bool from_generic_linker)
{
    ruk_section* input = order.section;
    RUK_ASSERT(section->has(ruk_section::HAS_CONTENTS));
    // Comes before the placement checks, so an empty input section need not agree with its order.
    if (input->size == 0)
        return true;
    RUK_ASSERT(input->output_section == section && input->output_offset == order.offset && input->size == order.size);

    ruk_file* input_file = input->owner;
    if (link.relocatable_output && input->reloc_count > 0 && section->orelocation.empty()) {
        ruk_error_handler("Attempt to do relocatable link with %s input and %s output", input_file->target_name(),
                          output->target_name());
        return ruk_fail(ruk_error_type::wrong_format);
    }

    // With the generic linker this step is not needed, because ruk_generic_link_output_symbols has
    // already given the symbols their final values.
    if (!from_generic_linker) {
        // The symbols still carry their input values; give them the linker's.
        if (!ruk_generic_link_read_symbols(input_file))
            return false;
        for (ruk_symbol* symbol : input_file->outsymbols)
            if (is_global_like(symbol))
                if (ruk_link_hash_entry* entry = entry_of(input_file, link, symbol))
                    set_symbol_from_hash(symbol, *entry);
    }

    // Offsets count the machine's addressable units while the writer takes octets: with two octets
    // to a unit, offset 16 is written at 32.
    const unsigned octets = ruk_octets_per_byte(output);
    if (section->has(ruk_section::GROUP) && !section->has(ruk_section::LINKER_CREATED)) {
        // The writer makes a group's contents itself.
        if (!output->output_has_begun) {
            // A single zero byte at offset 0 is written just to make the output begin. The group's
            // contents must exist afterwards, as the assertion below demands.
            const byte nothing[1] = {};
            if (!ruk_set_section_contents(output, section, nothing, 0))
                return false;
        }
        RUK_ASSERT(!section->contents.empty());
        RUK_ASSERT(input->output_offset == 0);
        if (section->contents.size() < input->size)
            return ruk_fail(ruk_error_type::bad_value);
        // Copied to a buffer of its own, so that the source of the write is not the section's own
        // contents.
        const std::vector<byte> group(section->contents.begin(), section->contents.begin() + input->size);
        return ruk_set_section_contents(output, section, group, ruk_position(input->output_offset) * octets);
    }

    // Has room for both sizes: with rawsize 120 and size 100 it holds 120 bytes, of which only the
    // first 100 are written out.
    std::vector<byte> buffer(std::max(input->rawsize, input->size));
    // The output's format does the relocating, working from the input file's symbol array; hence
    // the symbols had to be given their final values first.
    if (!output->target->link.get_relocated_section_contents(link, order, buffer, link.relocatable_output,
                                                             input_file->outsymbols))
        return false;
    return ruk_set_section_contents(output, section, std::span<const byte>(buffer).first(input->size),
                                    ruk_position(input->output_offset) * octets);
}

// Brings the fill to the size of the order: no fill takes the architecture's filler, a short one
// is repeated and a long one is cut off.
bool write_data_order(ruk_file* output, ruk_section* section, const ruk_link_order& order)
{
    RUK_ASSERT(section->has(ruk_section::HAS_CONTENTS));
    if (order.size == 0)
        return true;
    std::vector<byte> filled;
    std::span<const byte> bytes = order.fill;
    // The filler depends on whether the section holds code. Any byte order other than little is
    // passed as big.
    if (order.fill.empty()) {
        filled = ruk_get_arch_info(output)->fill(order.size, output->byteorder() != byte_order::little,
                                                 section->has(ruk_section::CODE));
        bytes = filled;
    } else if (order.fill.size() < order.size) {
        filled.resize(order.size);
        // For size 10 and a fill of 4 bytes the copies start at 0, 4 and 8 and take 4, 4 and 2
        // bytes. The step cannot be zero, as an empty fill took the first branch.
        for (size_t at = 0; at < filled.size(); at += order.fill.size())
            std::copy_n(order.fill.begin(), std::min(order.fill.size(), filled.size() - at), filled.begin() + at);
        bytes = filled;
    }
    bytes = bytes.first(std::min<size_t>(bytes.size(), order.size));
    return ruk_set_section_contents(output, section, bytes, ruk_position(order.offset) * ruk_octets_per_byte(output));
}

// Counts what each output section may receive: one for a relocation order, and all relocations of
// the input section for an indirect one. Inputs with 3 and 5 relocations and one relocation order
// make 9. On failure it clears ok and returns at once; on success ok is left untouched.
void size_output_relocations(ruk_file* output, bool& ok)
{
    for (ruk_section* section : output->sections) {
        uint32_t count = 0;
        for (const ruk_link_order* order = section->map_head; order; order = order->next) {
            if (order->is_reloc()) {
                ++count;
            } else if (order->type == ruk_link_order::kind::indirect) {
                ruk_section* input = order->section;
                ruk_file* input_file = input->owner;
                // The relocations are resolved against the file's symbols, so these have to be
                // read first.
                if (!ruk_generic_link_read_symbols(input_file)) {
                    ok = false;
                    return;
                }
                const auto relocations = ruk_canonicalize_reloc(input_file, input, input_file->outsymbols);
                if (!relocations) {
                    ok = false;
                    return;
                }
                RUK_ASSERT(relocations->size() == input->reloc_count);
                count += static_cast<uint32_t>(relocations->size());
            }
        }
        if (count > 0) {
            section->orelocation.clear();
            section->orelocation.reserve(count);
            // ruk_generic_reloc_link_order aborts on a section without this flag.
            section->flags |= ruk_section::RELOC;
        }
        // Starts again from zero, because the count goes up as each relocation is really added.
        section->reloc_count = 0;
    }
}

} // namespace

ruk_link_order* ruk_new_link_order(ruk_file* file, ruk_section* section)
{
    // The order lives in the file's memory pool, so nobody deletes it singly. A null map_tail
    // means an empty list, and the order then becomes its head as well.
    ruk_link_order* order = file->memory.make<ruk_link_order>();
    (section->map_tail ? section->map_tail->next : section->map_head) = order;
    section->map_tail = order;
    return order;
}

// Counts only orders that are themselves relocations. Those inside input sections are left out,
// unlike in size_output_relocations.
uint32_t ruk_count_link_order_relocs(const ruk_link_order* first)
{
    uint32_t count = 0;
    for (const ruk_link_order* order = first; order; order = order->next)
        count += order->is_reloc();
    return count;
}

// Updates the symbols of one input file from the hash table and appends those that belong in the
// output now. The updates reach symbols that are not appended too, since relocations still refer
// to them.
bool ruk_generic_link_output_symbols(ruk_file* output, ruk_file* input, ruk_link_info& link)
{
    if (!ruk_generic_link_read_symbols(input))
        return false;

    // The file gets one symbol with its name, placed in its first section that goes to the chosen
    // output section; the break keeps further sections from adding more.
    if (link.file_symbol_section) {
        for (ruk_section* section : input->sections) {
            if (section->output_section != link.file_symbol_section)
                continue;
            ruk_symbol* file_symbol = ruk_make_empty_symbol(input);
            if (!file_symbol)
                return false;
            file_symbol->name = ruk_copy_string(input, input->filename);
            file_symbol->value = 0;
            file_symbol->flags = SYM_LOCAL | SYM_FILE;
            file_symbol->section = section;
            append_output_symbol(output, file_symbol);
            break;
        }
    }

    // The slot is taken by reference so that a replacement lands in the file's own array, which is
    // later handed to the relocation code.
    for (ruk_symbol*& slot : input->outsymbols) {
        ruk_symbol* symbol = slot;
        ruk_generic_link_hash_entry* entry = nullptr;
        if (is_global_like(symbol)) {
            // The cast holds only for a generic table. For another kind, only the members of the
            // base entry may be used, hence the checks of the table's type before best_symbol and
            // is_written.
            entry = static_cast<ruk_generic_link_hash_entry*>(entry_of(input, link, symbol));
            if (entry && link.link_hash->type == ruk_link_hash_table::kind::generic) {
                // All files that name the symbol then share one object, so relocations agree on
                // it. Symbols of another format are not exchanged.
                if (output->target == input->target && entry->best_symbol) {
                    slot = symbol = entry->best_symbol;
                }
            }
            if (entry) {
                const ruk_link_hash_entry* real = entry;
                // An entry taken from udata was not followed, so one indirect step is made here.
                if (real->type == ruk_link_hash_type::indirect)
                    real = real->real;
                switch (real->type) {
                // A name seen in an input file must have got a type when its symbols were added.
                case ruk_link_hash_type::fresh: RUK_ABORT();
                case ruk_link_hash_type::undefined: break;
                case ruk_link_hash_type::weak_undefined: symbol->flags |= SYM_WEAK; break;
                case ruk_link_hash_type::defined:
                    // Once defined, the symbol is an ordinary global, so the constructor mark
                    // goes.
                    symbol->flags = (symbol->flags | SYM_GLOBAL) & ~SYM_CONSTRUCTOR;
                    symbol->value = real->value;
                    symbol->section = real->section;
                    break;
                case ruk_link_hash_type::weak_defined:
                    symbol->flags = (symbol->flags | SYM_WEAK) & ~SYM_CONSTRUCTOR;
                    symbol->value = real->value;
                    symbol->section = real->section;
                    break;
                case ruk_link_hash_type::common:
                    symbol->value = real->value;
                    symbol->flags |= SYM_GLOBAL;
                    // A reference that met a common symbol elsewhere becomes common itself; a
                    // special common section is kept.
                    if (!is_common(symbol->section)) {
                        RUK_ASSERT(symbol->section == ruk_undefined_section());
                        symbol->section = ruk_common_section();
                    }
                    break;
                case ruk_link_hash_type::indirect:
                case ruk_link_hash_type::warning: break;
                }
            }
        }

        if (!wants_output(input, link, symbol) || output_section_is_gone(symbol))
            continue;
        append_output_symbol(output, symbol);
        // Marks the name so that the traversal in ruk_generic_final_link passes over it.
        if (entry && link.link_hash->type == ruk_link_hash_table::kind::generic)
            entry->is_written = true;
    }
    return true;
}

// Takes only indirect and data orders. Callers must handle relocation orders themselves, as any
// other kind aborts.
bool ruk_default_link_order(ruk_file* output, ruk_link_info& link, ruk_section* section, const ruk_link_order& order)
{
    switch (order.type) {
    case ruk_link_order::kind::indirect: return write_indirect_order(output, link, section, order, false);
    case ruk_link_order::kind::data: return write_data_order(output, section, order);
    default: RUK_ABORT();
    }
}

bool ruk_generic_reloc_link_order(ruk_file* output, ruk_link_info& link, ruk_section* section,
                                  const ruk_link_order& order)
{
    // Relocations can be emitted only into a relocatable output, and into a section already marked
    // as having them.
    if (!link.relocatable_output || !section->has(ruk_section::RELOC))
        RUK_ABORT();
    const ruk_link_reloc_request& request = *order.reloc;
    ruk_reloc_entry* entry = output->memory.make<ruk_reloc_entry>();
    entry->address = order.offset;
    entry->howto = ruk_reloc_type_lookup(output, request.code);
    if (!entry->howto)
        return ruk_fail(ruk_error_type::bad_value);

    const char* name = "";
    if (order.type == ruk_link_order::kind::section_reloc) {
        entry->symbol = request.section->symbol;
        name = request.section->name;
    } else {
        name = request.name;
        auto* found = static_cast<ruk_generic_link_hash_entry*>(
            ruk_wrapped_link_hash_lookup(output, link, request.name, ruk_hash_mode::find, true));
        // The relocation needs a symbol object that stands for the name, so a known name without a
        // best symbol fails like an unknown one.
        if (!found || !found->is_written || !found->best_symbol) {
            // The link stops either way; the error is set here only when the driver did not itself
            // ask to stop.
            if (link.link_callbacks->report_unattached_reloc(request.name, {}))
                ruk_set_error(ruk_error_type::bad_value);
            return false;
        }
        entry->symbol = found->best_symbol;
    }

    // The addend is kept in one place only, either in the relocation entry or in the section's
    // bytes, so that it is not added twice.
    if (!entry->howto->partial_in_place) {
        entry->addend = request.addend;
    } else {
        // The field starts as zeros, so after the call it holds nothing but the addend.
        std::vector<byte> field(ruk_get_reloc_size(*entry->howto));
        switch (ruk_relocate_contents(*entry->howto, output, request.addend, field)) {
        case ruk_reloc_status::ok: break;
        // An overflow is the driver's decision: if it answers true, the field is written as it is
        // and the link goes on.
        case ruk_reloc_status::overflow:
            if (!link.link_callbacks->report_reloc_overflow(nullptr, name, entry->howto->name, request.addend, {}))
                return false;
            break;
        default: RUK_ABORT();
        }
        if (!ruk_set_section_contents(output, section, field,
                                      ruk_position(order.offset) * ruk_octets_per_byte(output)))
            return false;
        entry->addend = 0;
    }
    section->orelocation.push_back(entry);
    // Goes up together with the array, following the reset in size_output_relocations.
    ++section->reloc_count;
    return true;
}

bool ruk_generic_final_link(ruk_file* output, ruk_link_info& link)
{
    output->outsymbols.clear();
    // Asks for the old room to be given back, so that append_output_symbol can begin with its
    // first reservation.
    output->outsymbols.shrink_to_fit();
    output->symcount = 0;

    // Marks the input sections that have a place in the output, before any symbol is written.
    for (ruk_section* section : output->sections)
        for (const ruk_link_order* order = section->map_head; order; order = order->next)
            if (order->type == ruk_link_order::kind::indirect)
                order->section->linker_mark = true;

    for (ruk_file* input = link.input_files; input; input = input->link_next)
        if (!ruk_generic_link_output_symbols(output, input, link))
            return false;

    // Only generic entries have is_written and best_symbol, so a table of another kind is not
    // traversed.
    if (link.link_hash->type == ruk_link_hash_table::kind::generic) {
        ruk_link_hash_traverse(*link.link_hash, [&](ruk_link_hash_entry& base) {
            auto& entry = static_cast<ruk_generic_link_hash_entry&>(base);
            if (entry.is_written)
                return true;
            // Set before the strip test, so an entry met again, for instance through a warning
            // entry, is not considered twice.
            entry.is_written = true;
            if (is_stripped(link, entry.string))
                return true;
            ruk_symbol* symbol = entry.best_symbol;
            // A name without a symbol from any file gets a new one. Its flags start at zero and
            // its section is left for set_symbol_from_hash to fill in.
            if (!symbol) {
                symbol = ruk_make_empty_symbol(output);
                if (!symbol)
                    RUK_ABORT();
                symbol->name = ruk_copy_string(output, entry.string);
                symbol->flags = 0;
            }
            set_symbol_from_hash(symbol, entry);
            // Added to weak names too, beside their SYM_WEAK.
            symbol->flags |= SYM_GLOBAL;
            append_output_symbol(output, symbol);
            return true;
        });
    }

    if (link.relocatable_output) {
        bool ok = true;
        // Has to run before the orders below, as it empties the relocation arrays that they add
        // to.
        size_output_relocations(output, ok);
        if (!ok)
            return false;
    }

    for (ruk_section* section : output->sections) {
        for (const ruk_link_order* order = section->map_head; order; order = order->next) {
            bool done = false;
            if (order->is_reloc())
                done = ruk_generic_reloc_link_order(output, link, section, *order);
            else if (order->type == ruk_link_order::kind::indirect)
                done = write_indirect_order(output, link, section, *order, true);
            else
                done = ruk_default_link_order(output, link, section, *order);
            if (!done)
                return false;
        }
    }
    return true;
}

} // namespace kiv

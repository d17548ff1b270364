// Adding inputs to an XCOFF link: objects are cut into csects whose symbols enter the link, duplicate TOC entries
// are merged, function code is paired with its descriptor, shared objects give their loader symbols, and archive
// members are linked when they define what is still wanted. The driver's imports, exports, sizes and assignments
// come in here too.
#include "ruk/coff/xcoff_link.h"

#include "ruk/archive.h"
#include "ruk/format.h"
#include "ruk/report.h"

#include <algorithm>

namespace kiv {

namespace {

// Reports a fault of INPUT, whose name the message starts with.
template <typename... Args>
bool bad_input(format_text<std::string, Args...> format, const ruk_file* input, const Args&... args)
{
    // The display name goes in first, so a format passed here starts with a %s for it and the
    // remaining placeholders match args. The result is the failure itself, which callers return as
    // it is.
    ruk_error_handler(format, ruk_display_name(input), args...);
    return ruk_fail(ruk_error_type::bad_value);
}

// The callers in this file pass creating modes, so they take null as a failure to make the entry,
// not as an absent name.
xcoff_link_entry* lookup(ruk_link_info& link, std::string_view name, ruk_hash_mode mode, bool follow)
{
    return xcoff_entry(ruk_link_hash_lookup(*link.link_hash, name, mode, follow));
}

// Makes the linker's own sections once per link and hangs them on the first input of the output's
// format. Later inputs find the slots filled and add nothing. On failure the slots filled so far
// stay filled.
bool xcoff_create_linker_sections(ruk_file* input, ruk_link_info& link)
{
    xcoff_link_table* table = xcoff_link_table_of(link);
    constexpr uint32_t in_memory = ruk_section::HAS_CONTENTS | ruk_section::IN_MEMORY | ruk_section::LINKER_CREATED;
    constexpr uint32_t loaded = in_memory | ruk_section::ALLOC | ruk_section::LOAD;
    auto make = [&](ruk_section*& slot, const char* name, uint32_t flags, unsigned alignment) {
        if (slot)
            return true;
        slot = ruk_make_section_anyway_with_flags(input, name, flags);
        if (!slot)
            return false;
        // The alignment is a power of two: 2 asks for 4-byte alignment, and the 0 given to .debug
        // asks for none.
        slot->alignment_power = alignment;
        slot->target_index = 0;
        return true;
    };
    // Relocatable output gets no .loader and a link that strips all symbols gets no .debug, so
    // these two slots can stay null for the whole link. Code that uses them has to test first, as
    // xcoff_count_loader_reloc does.
    return (link.relocatable_output || make(table->loader_section, ".loader", in_memory, 2)) &&
           make(table->linkage_section, ".gl", loaded | ruk_section::CODE, 2) &&
           make(table->toc_section, ".tc", loaded | ruk_section::DATA, 2) &&
           make(table->descriptor_section, ".ds", loaded | ruk_section::DATA, 2) &&
           (link.strip == ruk_strip_mode::all || make(table->debug_section, ".debug", in_memory, 0));
}

// The scratch of one real section while its csects are cut out.
struct xcoff_reloc_scratch {
    // Sorted by address once read_sections has filled it; xcoff_first_reloc_at relies on that
    // order.
    std::vector<coff_internal_reloc> relocs;
    // Runs parallel to relocs. Null means that no csect has claimed the relocation yet, and the
    // undefined section marks one that went away with a dropped TOC entry.
    std::vector<ruk_section*> csect_of_reloc;
    std::vector<coff_internal_line> lines;
    // Set even when the section has no line records, so the read is tried once only.
    bool lines_read = false;
};

// Cuts one object into csects and enters its global symbols.
class object_adder {
public:
    // The table and the input's private data are dereferenced at once, so the link must already be
    // known to use an XCOFF hash table. xcoff_link_add_symbols checks that before anything gets
    // here.
    object_adder(ruk_file* input, ruk_link_info& link)
        : input(input), link(link), table(*xcoff_link_table_of(link)), output(link.output_file),
          same_format(input->target == link.output_file->target), data(*xcoff_data(input))
    {}

    bool run();

private:
    bool read_sections();
    bool add_symbol(uint32_t index);
    bool make_csect(uint32_t index, const coff_internal_symbol& symbol, const coff_internal_aux& csect_aux,
                    const char* name, ruk_section*& made);
    bool merge_toc_entry(uint32_t index, const coff_internal_symbol& symbol, const char* name, bool& dropped,
                         xcoff_link_entry*& pending_toc);
    bool enter_external(uint32_t index, const coff_internal_symbol& symbol, uint8_t csect_type, uint8_t mapping_class,
                        const char* name, ruk_section*& section, ruk_vma& value, ruk_section* csect);
    bool note_line_numbers(uint32_t index, const coff_internal_symbol& symbol, const char* name);
    bool add_section_definition(uint32_t index, const coff_internal_symbol& symbol, const coff_internal_aux& csect_aux,
                                const char* name, ruk_section*& section, ruk_vma& value, ruk_section*& csect);
    bool add_common(uint32_t index, const coff_internal_symbol& symbol, const coff_internal_aux& csect_aux,
                    ruk_section*& section, ruk_vma& value, ruk_section*& csect);
    bool finish_real_sections();
    bool count_lines(uint32_t index, ruk_section* enclosing, uint32_t pointer);
    xcoff_reloc_scratch* scratch_of(ruk_section* section);

    ruk_file* input;
    ruk_link_info& link;
    xcoff_link_table& table;
    ruk_file* output;
    // When false, the symbols still enter the link through the generic code, but TOC merging,
    // descriptor pairing and the XLF flags are left out, since they need XCOFF entries.
    bool same_format;
    xcoff_private_data& data;
    // Belongs to the input, not to this object, and is null until run() has loaded the symbols.
    std::vector<coff_entry>* entries = nullptr;
    std::vector<ruk_section*> real_sections;
    std::vector<xcoff_reloc_scratch> scratch; // by the real section's place in real_sections
    ruk_section* current = nullptr;           // the csect that symbols without one of their own belong to
    // Only tested for null: it tells symbols that come before the first csect from later ones.
    ruk_section* first_csect = nullptr;
};

// Gives null for a section that is not one of the input's real ones, such as the absolute section;
// callers take that as having no relocations or lines. The pointer stays good because scratch is
// sized once, in read_sections.
xcoff_reloc_scratch* object_adder::scratch_of(ruk_section* section)
{
    const auto at = std::ranges::find(real_sections, section);
    return at == real_sections.end() ? nullptr : &scratch[at - real_sections.begin()];
}

bool object_adder::read_sections()
{
    // The list is copied before any symbol is handled, because csects are made as further sections
    // of the same input and must not be taken for real ones later.
    for (ruk_section* section : input->sections)
        real_sections.push_back(section);
    scratch.resize(real_sections.size());
    for (size_t i = 0; i < real_sections.size(); ++i) {
        ruk_section* section = real_sections[i];
        // A section without relocations keeps an empty scratch entry, so that scratch and
        // real_sections share their indexes.
        if (!(section->flags & ruk_section::RELOC) || section->reloc_count == 0)
            continue;
        auto relocs = xcoff_read_csect_relocs(input, section, true);
        if (!relocs)
            return false;
        // The csects take their relocations as slices of these, in the order of their addresses.
        std::ranges::stable_sort(*relocs, {}, &coff_internal_reloc::address);
        // The cached copy must take the sorted order too. make_csect turns a position in the
        // sorted list into rel_filepos, and xcoff_read_csect_relocs turns that back into a
        // position in this cache; with the file's order there it would hand out the wrong slice.
        if (auto* cached = dynamic_cast<coff_section_data*>(section->used_by_format.get());
            cached && cached->relocs_cached)
            cached->relocs = *relocs;
        scratch[i].relocs = std::move(*relocs);
        scratch[i].csect_of_reloc.assign(scratch[i].relocs.size(), nullptr);
    }
    return true;
}

// A function's line records follow the one with line number 0 that names the function itself.
bool object_adder::count_lines(uint32_t index, ruk_section* enclosing, uint32_t pointer)
{
    // Absolute and other foreign sections have no scratch and so no lines to count, which is no
    // error.
    xcoff_reloc_scratch* lines = scratch_of(enclosing);
    if (!lines)
        return true;
    const ruk_coff_backend& backend = coff_backend(input);
    if (!lines->lines_read) {
        // Set before the read, so that the functions after this one in the same section reuse the
        // records and don't read them again.
        lines->lines_read = true;
        if (enclosing->lineno_count) {
            auto raw = ruk_read_block(input, enclosing->line_filepos,
                                      uint64_t(enclosing->lineno_count) * backend.line_entry_size);
            if (!raw)
                return false;
            lines->lines.resize(enclosing->lineno_count);
            for (uint32_t i = 0; i < enclosing->lineno_count; ++i)
                backend.read_line_entry(std::span(*raw).subspan(i * backend.line_entry_size, backend.line_entry_size),
                                        lines->lines[i]);
        }
    }
    // A pointer below the table names no record here. Leaving now also keeps the subtraction below
    // from wrapping round.
    if (pointer < enclosing->line_filepos)
        return true;
    const uint64_t first = (pointer - enclosing->line_filepos) / backend.line_entry_size;
    if (first >= lines->lines.size() || lines->lines[first].line != 0 || lines->lines[first].address != index)
        return true;
    // The count takes in the function's own record, which the final link copies with the others.
    uint32_t count = 1;
    for (uint64_t at = first + 1; at < lines->lines.size() && lines->lines[at].line != 0; ++at)
        ++count;
    data.line_counts[index] = count;
    // The first function counted in a csect fixes where its lines start; later ones leave that
    // alone. note_line_numbers has already made sure that current is not null.
    if (current->line_filepos == 0)
        current->line_filepos = pointer;
    return true;
}

// The order matters: sections and relocations are read first, then the symbols are walked once in
// file order, and only then can the relocations be checked and matched with link entries.
bool object_adder::run()
{
    if (same_format && !xcoff_create_linker_sections(input, link))
        return false;
    entries = coff_load_symbol_entries(input);
    if (!entries)
        return false;
    const xcoff_entries_kept kept(input);
    const size_t count = entries->size();
    // These tables have a slot for each raw index, aux entries included, so the symbol index in a
    // relocation or in an XTY_LD aux entry can be used on them directly.
    data.csects.assign(count, nullptr);
    data.link_entries.assign(count, nullptr);
    data.line_counts.assign(count, 0);
    if (!read_sections())
        return false;
    // Aux entries take up indexes of their own: after symbol 4 with two of them, the next symbol
    // is 7.
    for (uint32_t index = 0; index < count; index += 1 + (*entries)[index].symbol.aux_count)
        if (!add_symbol(index))
            return false;
    // This needs the link entry of each symbol and the csect of each relocation, so it can't run
    // before the loop is done.
    return finish_real_sections();
}

bool object_adder::merge_toc_entry(uint32_t index, const coff_internal_symbol& symbol, const char* name, bool& dropped,
                                   xcoff_link_entry*& pending_toc)
{
    // An entry qualifies when it holds nothing but the address of an external symbol of the same
    // name. When it doesn't, the function returns true with both outputs untouched and the caller
    // makes an ordinary csect. False means only that the link entry could not be made.
    ruk_section* enclosing = coff_section_by_number(input, symbol.section_number);
    xcoff_reloc_scratch* relocs = scratch_of(enclosing);
    if (!relocs)
        return true;
    // This finds the first relocation at or after the entry, which may lie beyond it, so the
    // address is compared again below.
    const size_t at = xcoff_first_reloc_at(relocs->relocs, symbol.value);
    if (at >= relocs->relocs.size())
        return true;
    const coff_internal_reloc& reloc = relocs->relocs[at];
    // The low six bits of size hold the field's length in bits less one, so 31 stands for a full
    // 32-bit word. A narrower field or another relocation type means that the entry is not a plain
    // address.
    if (reloc.address != symbol.value || reloc.type != R_POS || (reloc.size & 0x3f) != 31 ||
        reloc.symbol_index >= entries->size())
        return true;
    const coff_entry& target = (*entries)[reloc.symbol_index];
    if (target.is_aux || !xcoff_is_external_class(target.symbol.storage_class) || std::string_view(target.name) != name)
        return true;
    xcoff_link_entry* entry = lookup(link, name, ruk_hash_mode::create_copy, false);
    if (!entry)
        return false;
    // The TOC symbol itself is hidden and would otherwise have no link entry; this ties it to the
    // entry of the symbol whose address it holds.
    data.link_entries[index] = entry;
    if (entry->toc_section) {
        // The first TOC entry for a name serves every input.
        relocs->csect_of_reloc[at] = ruk_undefined_section();
        dropped = true;
    } else {
        // There is no csect to record yet. add_section_definition sets toc_section once make_csect
        // has succeeded, so a failure leaves no entry pointing at nothing.
        pending_toc = entry;
    }
    return true;
}

bool object_adder::make_csect(uint32_t index, const coff_internal_symbol& symbol, const coff_internal_aux& csect_aux,
                              const char* name, ruk_section*& made)
{
    // The new section lies over part of the enclosing one: it takes its contents, its relocations
    // and some of its flags from there, by address.
    ruk_section* enclosing = coff_section_by_number(input, symbol.section_number);
    if (enclosing == ruk_undefined_section())
        return bad_input("%s: csect `%s' not in enclosing section", input, name);
    const uint32_t length = csect_aux.csect_length;
    // The ends are compared in 64 bits, so a large length can't wrap round and seem to fit. In a
    // section at 0x1000 of size 0x200, a csect at 0x1180 may be 0x80 long, ending exactly at
    // 0x1200, but not 0x84. The absolute section has no bounds to check.
    if (enclosing != ruk_absolute_section() &&
        (symbol.value < enclosing->vma || uint64_t(symbol.value) + length > uint64_t(enclosing->vma) + enclosing->size))
        return bad_input("%s: csect `%s' not in enclosing section", input, name);
    ruk_section* csect = xcoff_csect_section(input, csect_aux, name);
    if (!csect)
        return false;
    csect->target_index = 0;
    csect->vma = csect->lma = symbol.value;
    // The contents stay where they are in the file: a csect 0x180 bytes into a section stored at
    // 0x400 is read from 0x580.
    csect->filepos = enclosing->filepos + symbol.value - enclosing->vma;
    csect->size = length;
    csect->flags |= ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS;
    csect->flags |= enclosing->flags & (ruk_section::CODE | ruk_section::DATA | ruk_section::READONLY);
    // The low three bits of symbol_type are the csect type and the rest is the alignment as a
    // power of two: 0x11 is type 1 with alignment 2, that is 4 bytes.
    csect->alignment_power = csect_aux.symbol_type >> 3;
    auto record = std::make_unique<xcoff_csect_data>();
    record->enclosing = enclosing;
    record->enclosing_line_count = enclosing->lineno_count;
    // The csect starts out with just its own symbol; add_symbol moves last_symbol on as labels in
    // it turn up.
    record->first_symbol = record->last_symbol = index;
    csect->used_by_format = std::move(record);
    if (xcoff_reloc_scratch* relocs = scratch_of(enclosing); relocs && enclosing->owner == input) {
        size_t at = xcoff_first_reloc_at(relocs->relocs, csect->vma);
        // This is a position in the sorted relocations written as a file offset: with the
        // section's table at 2000, entries of 10 bytes and at 7, it is 2070.
        // xcoff_read_csect_relocs undoes the sum, so the two must stay in step.
        csect->rel_filepos = enclosing->rel_filepos + at * coff_backend(input).reloc_entry_size;
        for (; at < relocs->relocs.size() && relocs->relocs[at].address < uint64_t(csect->vma) + csect->size; ++at) {
            // Already claimed, by a csect that overlaps this one or by a dropped TOC entry. The
            // first claim stands and the relocation isn't counted twice.
            if (relocs->csect_of_reloc[at])
                continue;
            relocs->csect_of_reloc[at] = csect;
            csect->flags |= ruk_section::RELOC;
            ++csect->reloc_count;
        }
    }
    if (!first_csect)
        first_csect = csect;
    made = csect;
    return true;
}

// Settles how the symbol stands against what the link already knows, hands it to the generic code,
// and then records the XCOFF flags. Turning section into the undefined one along the way makes a
// definition into a mere reference.
bool object_adder::enter_external(uint32_t index, const coff_internal_symbol& symbol, uint8_t csect_type,
                                  uint8_t mapping_class, const char* name, ruk_section*& section, ruk_vma& value,
                                  ruk_section* csect)
{
    // Each case of add_symbol that lets an external symbol through has set its section.
    RUK_ASSERT(section != nullptr);
    const uint8_t storage_class = symbol.storage_class;
    xcoff_link_entry* entry = nullptr;
    if (link.link_static && (csect_type == XTY_SD || csect_type == XTY_LD) && mapping_class == XMC_GL) {
        // Glue code of an earlier link: here the function comes from its own definition.
        section = ruk_undefined_section();
        value = 0;
    } else if (same_format) {
        // Only references go through the wrapping lookup; a definition is entered under its own
        // name.
        entry = xcoff_entry(section == ruk_undefined_section()
                                ? ruk_wrapped_link_hash_lookup(input, link, name, ruk_hash_mode::create_copy, false)
                                : ruk_link_hash_lookup(table, name, ruk_hash_mode::create_copy, false));
        if (!entry)
            return false;
        // A common symbol doesn't count as a definition here; merging commons is left to the
        // generic code.
        const bool definition = section != ruk_undefined_section() && !(section->flags & ruk_section::IS_COMMON);
        if (entry->is_defined() && definition) {
            if ((entry->flags & XLF_DEFINED_SHARED) && !(entry->flags & XLF_DEFINED)) {
                // A regular definition takes the place of a shared object's.
                entry->type = ruk_link_hash_type::undefined;
                entry->referrer = section->owner;
            } else if (input->my_archive) {
                section = ruk_undefined_section(); // the first definition wins
                value = 0;
            } else if (table.is_referenced(entry)) {
                // The generic code reports the second definition.
            } else if (storage_class != C_WEAKEXT && entry->type != ruk_link_hash_type::weak_defined &&
                       entry->mapping_class == mapping_class) {
                // Two strong definitions of the same mapping class, with no reference so far, are
                // no error yet. The later one becomes a reference and the flag remembers the
                // clash, which is reported only if somebody does refer to the name. Weak ones and
                // other mapping classes go on to the generic code.
                section = ruk_undefined_section();
                value = 0;
                entry->flags |= XLF_MULTIPLY_DEFINED;
            }
        } else if (entry->type == ruk_link_hash_type::defined && (entry->flags & XLF_MULTIPLY_DEFINED) &&
                   (section == ruk_undefined_section() || (section->flags & ruk_section::IS_COMMON))) {
            // Now the name with two definitions is really used, so the clash held back earlier is
            // reported. Clearing the flag keeps further references from reporting it again.
            if (!link.link_callbacks->report_multiple_definition(*entry, {}))
                return false;
            entry->flags &= ~XLF_MULTIPLY_DEFINED;
        }
    }
    ruk_link_symbol adding{.file = input,
                           .name = name,
                           .flags = storage_class == C_EXT ? uint32_t(SYM_GLOBAL) : uint32_t(SYM_WEAK),
                           .section = section,
                           .value = value,
                           .copy = true};
    // Until here entry is null for static glue and for an input of another format; what the call
    // returns is the entry to use from now on.
    entry = xcoff_entry(ruk_generic_link_add_one_symbol(link, adding, entry));
    if (!entry)
        return false;
    data.link_entries[index] = entry;
    if (csect_type == XTY_CM) {
        // The generic code has just chosen between this common and those before it. If it kept
        // this csect, the entry takes over its alignment.
        if (entry->type == ruk_link_hash_type::common && entry->section == csect)
            entry->alignment_power = csect->alignment_power;
        else
            csect->size = 0; // another input's copy is the one kept
    }
    if (same_format) {
        // The section is tested after the changes above, so a definition that lost to an earlier
        // one counts as a reference.
        const uint32_t flag = csect_type == XTY_ER || csect_type == XTY_CM || section == ruk_undefined_section()
                                  ? XLF_REFERENCED
                                  : XLF_DEFINED;
        entry->flags |= flag;
        // XMC_UA stands for a class not known yet. A reference may fill it in but not change a
        // known one, while a definition overrides whatever was there.
        if (entry->mapping_class == XMC_UA || flag == XLF_DEFINED)
            entry->mapping_class = mapping_class;
    }
    return true;
}

// Takes one symbol in file order. A csect symbol is sorted by its csect type, then entered in the
// link if external, and last recorded in data.csects, where later XTY_LD symbols look for their
// holder.
bool object_adder::add_symbol(uint32_t index)
{
    const coff_entry& entry = (*entries)[index];
    const coff_internal_symbol& symbol = entry.symbol;
    const uint8_t storage_class = symbol.storage_class;
    if (!xcoff_is_csect_class(storage_class)) {
        // These symbols end the run of the csect before them, so that it doesn't take in what
        // follows.
        if (storage_class == C_FILE || storage_class == C_DWARF)
            current = nullptr;
        // Symbols with no csect aux entry follow the csect in force. Without one they get the real
        // section, but only before the first csect or for the two classes above; otherwise the
        // slot stays null.
        if (current)
            data.csects[index] = current;
        else if (!first_csect || storage_class == C_FILE || storage_class == C_DWARF)
            data.csects[index] = coff_section_by_number(input, symbol.section_number);
        return true;
    }
    const char* name = entry.name ? entry.name : "";
    if (symbol.aux_count == 0)
        return bad_input("%s: class %d symbol `%s' has no aux entries", input, int(storage_class), name);
    // The csect aux entry is the last one: for a symbol at 10 with two aux entries it is at 12,
    // and a function's own entry is at 11.
    const coff_internal_aux& csect_aux = (*entries)[index + symbol.aux_count].aux;
    const uint8_t csect_type = csect_aux.symbol_type & 7;
    const uint8_t mapping_class = csect_aux.mapping_class;
    // The meaning depends on the type: a size for XTY_SD and XTY_CM, but for XTY_LD the symbol
    // index of the csect that holds the label.
    const uint32_t length = csect_aux.csect_length;

    // Done before the switch changes current, so the lines go to the csect in force when the
    // symbol is reached.
    if (!note_line_numbers(index, symbol, name))
        return false;

    // section and value are what an external symbol enters the link with. csect is the section
    // made for this symbol; it stays null for XTY_ER, for XTY_LD and for a dropped TOC entry.
    ruk_section* section = nullptr;
    ruk_vma value = 0;
    ruk_section* csect = nullptr;
    switch (csect_type) {
    case XTY_ER:
        if (storage_class == C_HIDEXT || symbol.section_number != 0 || length != 0)
            return bad_input("%s: bad XTY_ER symbol `%s': class %d scnum %d scnlen %d", input, name, int(storage_class),
                             int(symbol.section_number), int(length));
        if (mapping_class == XMC_XO) {
            // An XMC_XO symbol has a fixed address, so it needs no definition elsewhere and enters
            // as an absolute one.
            section = ruk_absolute_section();
            value = symbol.value;
        } else {
            section = ruk_undefined_section();
        }
        break;
    case XTY_SD:
        if (!add_section_definition(index, symbol, csect_aux, name, section, value, csect))
            return false;
        break;
    case XTY_LD: {
        // The holder must come before its label. The comparison keeps the index in range and also
        // keeps to slots that are filled already: a label at 12 with length 8 looks at csects[8].
        ruk_section* holder = length < index ? data.csects[length] : nullptr;
        if (!holder || holder == ruk_undefined_section() || holder == ruk_absolute_section() ||
            !(holder->flags & ruk_section::HAS_CONTENTS) || !xcoff_csect_of(holder))
            return bad_input("%s: misplaced XTY_LD `%s'", input, name);
        // The symbols after the label belong to its holder too, which need not be the csect made
        // last.
        current = holder;
        section = holder;
        // Link values are offsets in the csect: a label at 0x1190 in a csect at 0x1180 has the
        // value 0x10.
        value = symbol.value - holder->vma;
        break;
    }
    case XTY_CM:
        if (!add_common(index, symbol, csect_aux, section, value, csect))
            return false;
        break;
    default: return bad_input("%s: symbol `%s' has unrecognized csect type %d", input, name, int(csect_type));
    }

    if ((csect_type == XTY_SD || csect_type == XTY_CM) && csect && mapping_class != XMC_TC && mapping_class != XMC_TD) {
        // The place in this list is the index into table.special_sections, so _etext is 1 and end
        // is 5. Reordering the names would change what the other users of that array get.
        static constexpr std::string_view special[] = {"_text", "_etext", "_data", "_edata", "_end", "end"};
        const auto at = std::ranges::find(special, std::string_view(name));
        if (at != std::end(special))
            table.special_sections[at - std::begin(special)] = csect;
    }

    if (xcoff_is_external_class(storage_class) &&
        !enter_external(index, symbol, csect_type, mapping_class, name, section, value, csect ? csect : current))
        return false;

    if (csect_type == XTY_ER) {
        // A reference lies in no csect, so current is left as it is for the symbols after it.
        data.csects[index] = section;
    } else {
        // After a dropped TOC entry current is null, and so is this slot; an XTY_LD that names it
        // is then refused as misplaced.
        data.csects[index] = current;
        if (xcoff_csect_data* record = xcoff_csect_of(current))
            record->last_symbol = index;
    }
    return true;
}

// Line numbers belong to the function that the first record names.
bool object_adder::note_line_numbers(uint32_t index, const coff_internal_symbol& symbol, const char* name)
{
    // Lines matter only when debugging symbols can survive the strip mode. With a single aux entry
    // there is just the csect one and no function entry to hold a line pointer.
    if ((link.strip != ruk_strip_mode::none && link.strip != ruk_strip_mode::some) || symbol.aux_count <= 1 ||
        !current || !xcoff_is_function_type(symbol.type))
        return true;
    const uint32_t pointer = (*entries)[index + 1].aux.line_pointer;
    if (pointer == 0)
        return true;
    const xcoff_csect_data* csect = xcoff_csect_of(current);
    // A common csect has a record but no enclosing section, and one without contents can't have
    // line numbers, so that is refused below.
    ruk_section* enclosing = csect ? csect->enclosing : nullptr;
    if (!enclosing)
        return bad_input("%s: `%s' has line numbers but no enclosing section", input, name);
    return count_lines(index, enclosing, pointer);
}

// A csect with contents of its own; a TOC entry that another input made already is dropped in its favour.
bool object_adder::add_section_definition(uint32_t index, const coff_internal_symbol& symbol,
                                          const coff_internal_aux& csect_aux, const char* name,
                                          ruk_section*& section, ruk_vma& value, ruk_section*& csect)
{
    const uint8_t storage_class = symbol.storage_class, mapping_class = csect_aux.mapping_class;
    const uint32_t length = csect_aux.csect_length;
    // Cleared first, so that the symbols after a dropped TOC entry aren't counted to the csect
    // before it.
    current = nullptr;
    // The TOC anchor marks an address and holds nothing, hence the demands on its class and
    // length. Its address is kept as the object's TOC base.
    if (mapping_class == XMC_TC0) {
        if (storage_class != C_HIDEXT || length != 0)
            return bad_input("%s: XMC_TC0 symbol `%s' is class %d scnlen %d", input, name, int(storage_class),
                             int(length));
        data.toc = symbol.value;
    }
    bool dropped = false;
    xcoff_link_entry* pending_toc = nullptr;
    // Merging is tried only for hidden entries of exactly one TOC slot, in an input of the
    // output's format. A longer one may hold more than an address.
    if (mapping_class == XMC_TC && storage_class == C_HIDEXT && same_format && length == xcoff_toc_entry_size &&
        !merge_toc_entry(index, symbol, name, dropped, pending_toc))
        return false;
    // No csect is made, and the caller finds csect and current null.
    if (dropped)
        return true;
    if (!make_csect(index, symbol, csect_aux, name, csect))
        return false;
    if (xcoff_is_external_class(storage_class)) {
        section = csect;
        // The symbol marks the start of its own csect, so its offset is 0 whatever its address in
        // the file.
        value = 0;
    }
    if (pending_toc)
        pending_toc->toc_section = csect;
    current = csect;
    return true;
}

// A common csect: an external one is the link's common symbol, which the link gives its place.
bool object_adder::add_common(uint32_t index, const coff_internal_symbol& symbol, const coff_internal_aux& csect_aux,
                              ruk_section*& section, ruk_vma& value, ruk_section*& csect)
{
    const uint32_t length = csect_aux.csect_length;
    csect = ruk_make_section_anyway_with_flags(input, csect_aux.mapping_class == XMC_TD ? ".td" : ".bss",
                                               ruk_section::ALLOC);
    if (!csect)
        return false;
    csect->target_index = 0;
    csect->vma = csect->lma = symbol.value;
    csect->size = length;
    csect->alignment_power = csect_aux.symbol_type >> 3;
    // No enclosing section is set, as a common csect has no contents, relocations or lines in the
    // file.
    auto record = std::make_unique<xcoff_csect_data>();
    record->first_symbol = record->last_symbol = index;
    csect->used_by_format = std::move(record);
    if (!first_csect)
        first_csect = csect;
    if (xcoff_is_external_class(symbol.storage_class)) {
        csect->flags |= ruk_section::IS_COMMON;
        // The size travels in value, as a common symbol is entered with its size where others have
        // an offset. The section itself is empty until the link picks one of the commons. A hidden
        // common skips this branch and keeps its size.
        csect->size = 0;
        section = csect;
        value = length;
    }
    current = csect;
    return true;
}

// Empties the real sections once the csects have taken over, and checks that nothing was left
// behind. It also pairs function code with descriptors, which needs the link entries of all the
// symbols.
bool object_adder::finish_real_sections()
{
    for (size_t i = 0; i < real_sections.size(); ++i) {
        ruk_section* section = real_sections[i];
        if (section->flags & ruk_section::DEBUGGING)
            continue;
        if (std::string_view(section->name) != ".debug")
            section->size = 0; // the csects own the contents now
        section->lineno_count = 0;
        xcoff_reloc_scratch& relocs = scratch[i];
        // A relocation outside the csects would be lost without a word once the section is
        // emptied, so the whole section is checked before any of its targets are touched.
        for (size_t at = 0; at < relocs.relocs.size(); ++at)
            if (!relocs.csect_of_reloc[at])
                return bad_input("%s: reloc %s:%d not in csect", input, section->name, int(at));
        for (size_t at = 0; at < relocs.relocs.size(); ++at) {
            const uint32_t symbol_index = relocs.relocs[at].symbol_index;
            // Relocations of dropped TOC entries don't count as uses, and an index beyond the
            // symbol table names no symbol to pair.
            if (!same_format || relocs.csect_of_reloc[at] == ruk_undefined_section() ||
                symbol_index >= data.link_entries.size())
                continue;
            xcoff_link_entry* code = data.link_entries[symbol_index];
            // A leading dot marks function code: a relocation against .foo pairs it with the
            // descriptor foo and marks .foo as called.
            if (!code || !code->string.starts_with('.'))
                continue;
            if (!code->descriptor) {
                xcoff_link_entry* descriptor = lookup(link, code->string.substr(1), ruk_hash_mode::create, true);
                if (!descriptor)
                    return false;
                // A descriptor that nobody has named yet enters as undefined, so that the link
                // looks for its definition as for any other symbol.
                if (descriptor->type == ruk_link_hash_type::fresh &&
                    !ruk_generic_link_add_one_symbol(
                        link, {.file = input, .name = descriptor->string, .section = ruk_undefined_section()},
                        descriptor))
                    return false;
                descriptor->flags |= XLF_DESCRIPTOR;
                RUK_ASSERT(!(code->flags & XLF_DESCRIPTOR));
                // The link goes both ways, so either entry leads to the other. The pair is made
                // once, and later relocations against the same code skip to the flag below.
                code->descriptor = descriptor;
                descriptor->descriptor = code;
            }
            code->flags |= XLF_CALLED;
        }
        if (!relocs.relocs.empty()) {
            // With the flag or the count left set, the same relocations would belong to the real
            // section and to its csects as well.
            section->flags &= ~ruk_section::RELOC;
            section->reloc_count = 0; // the csects own the relocations now
        }
    }
    return true;
}

} // namespace

namespace {

bool xcoff_add_object_symbols(ruk_file* input, ruk_link_info& link);

// One symbol that a shared object exports enters the link as its definition, or as what the program imports from
// it; a descriptor brings its code entry along.
bool enter_shared_export(ruk_link_info& link, ruk_file* input, const xcoff_loader_symbol& symbol,
                         const std::string& name)
{
    xcoff_link_entry* entry = xcoff_entry(ruk_link_hash_lookup(*link.link_hash, name, ruk_hash_mode::create_copy, true));
    if (!entry)
        return false;
    // The entry already has something better or equal, so this export is passed over without an
    // error.
    if (!xcoff_shared_definition_p(entry, symbol))
        return true;
    const bool weak = symbol.type & 0x08;
    entry->flags |= XLF_DEFINED_SHARED;
    entry->mapping_class = symbol.mapping_class;
    if (symbol.mapping_class == XMC_XO) {
        entry->type = weak ? ruk_link_hash_type::weak_defined : ruk_link_hash_type::defined;
        entry->section = ruk_absolute_section();
        // The address is fixed, so the entry can be defined at once and needs no import to be
        // resolved.
        entry->value = symbol.value;
        if (!name.starts_with('.'))
            entry->flags |= XLF_DESCRIPTOR; // an absolute export defines code
    } else {
        // Only a fresh entry goes on the list of undefined symbols; one that is undefined already
        // was put there before. The test has to come before the type is changed below.
        if (entry->type == ruk_link_hash_type::fresh)
            link.link_hash->add_undefined(entry);
        entry->type = weak ? ruk_link_hash_type::weak_undefined : ruk_link_hash_type::undefined;
        entry->referrer = input; // it is imported from here
        if (symbol.mapping_class == XMC_DS)
            entry->flags |= XLF_DESCRIPTOR;
    }
    if (!(entry->flags & XLF_DESCRIPTOR))
        return true;
    // The code entry may exist already, paired by an earlier relocation or export; otherwise it is
    // looked up under the dotted name, so foo brings .foo.
    xcoff_link_entry* code = entry->descriptor;
    if (!code) {
        code = xcoff_entry(ruk_link_hash_lookup(*link.link_hash, "." + name, ruk_hash_mode::create_copy, true));
        if (!code)
            return false;
        code->descriptor = entry;
        entry->descriptor = code;
    }
    // The code is judged on its own, since the program may define .foo itself while it imports
    // foo.
    if (xcoff_shared_definition_p(code, symbol)) {
        code->flags |= XLF_DEFINED_SHARED;
        // Noted now, because the next line overwrites the type that tells whether the entry still
        // has to join the undefined list.
        const bool was_fresh = code->type == ruk_link_hash_type::fresh;
        code->type = entry->type;
        if (entry->mapping_class == XMC_XO) {
            code->mapping_class = XMC_XO;
            code->section = ruk_absolute_section();
            code->value = symbol.value;
        } else {
            code->mapping_class = XMC_PR;
            code->referrer = input;
            if (was_fresh)
                link.link_hash->add_undefined(code);
        }
    }
    return true;
}

// A shared object gives the symbols that its loader section exports, and becomes an import file.
bool xcoff_add_shared_object_symbols(ruk_file* input, ruk_link_info& link)
{
    ruk_file* output = link.output_file;
    xcoff_link_table* table = xcoff_link_table_of(link);
    // The entries made here carry XCOFF flags and import data, which another kind of output has no
    // use for.
    if (input->target != output->target) {
        ruk_error_handler("%s: XCOFF shared object when not producing XCOFF output", ruk_display_name(input));
        return ruk_fail(ruk_error_type::invalid_operation);
    }
    ruk_section* loader = ruk_get_section_by_name(input, ".loader");
    if (!loader) {
        ruk_error_handler("%s: dynamic object with no .loader section", ruk_display_name(input));
        return ruk_fail(ruk_error_type::no_symbols);
    }
    const auto loaded = ruk_get_full_section_contents(input, loader);
    if (!loaded)
        return false;
    // None of its sections is linked, and the loader's contents go with them.
    const std::vector<byte> kept(loaded->begin(), loaded->end());
    const std::optional<std::span<const byte>> contents = std::span<const byte>(kept);
    ruk_section_list_clear(input);
    if (contents->size() < xcoff_loader_header_size)
        return ruk_fail(ruk_error_type::bad_value);
    const xcoff_loader_header header = xcoff_read_loader_header(*contents);
    // One check in 64 bits covers the whole symbol table, so the loop can take its slices without
    // testing each.
    if (uint64_t(header.symbol_offset) + uint64_t(header.symbol_count) * xcoff_loader_symbol_size > contents->size())
        return ruk_fail(ruk_error_type::bad_value);

    for (uint32_t i = 0; i < header.symbol_count; ++i) {
        const xcoff_loader_symbol symbol = xcoff_read_loader_symbol(
            contents->subspan(header.symbol_offset + i * xcoff_loader_symbol_size, xcoff_loader_symbol_size));
        // Symbols without the export bit are the object's own imports or private ones, and give
        // this link nothing.
        if ((symbol.type & 0x10) &&
            !enter_shared_export(link, input, symbol, xcoff_loader_symbol_name(*contents, header, symbol)))
            return false;
    }

    // The object becomes an import file.
    xcoff_import_record record;
    if (!input->my_archive) {
        xcoff_split_import_path(input->filename, record.path, record.file);
    } else {
        // The archive's name is split once and kept in its record, so its members share one path
        // and file and differ only in member.
        xcoff_archive_record& archive = xcoff_archive_record_lookup(*table, input->my_archive);
        if (archive.import_file.empty())
            xcoff_split_import_path(input->my_archive->filename, archive.import_path, archive.import_file);
        record.path = archive.import_path;
        record.file = archive.import_file;
        record.member = input->filename;
    }
    table->imports.push_back(std::move(record));
    // The id is taken after the push, so the first import file gets 1 and the id is one more than
    // its place in imports.
    xcoff_data(input)->import_file_id = static_cast<uint32_t>(table->imports.size());
    return true;
}

bool xcoff_add_object_symbols(ruk_file* input, ruk_link_info& link)
{
    // In a static link a shared object is read like any other object, through its csects.
    if ((input->flags & FILE_DYNAMIC) && !link.link_static) {
        if (!xcoff_add_shared_object_symbols(input, link))
            return false;
        return true;
    }
    return object_adder(input, link).run();
}

bool external_symbol_wanted(ruk_link_info& link, ruk_file* member, std::string_view name)
{
    // Only a plain undefined symbol pulls a member in: a weak reference doesn't, nor does a name
    // the link has not met.
    ruk_link_hash_entry* found = ruk_link_hash_lookup(*link.link_hash, name, ruk_hash_mode::find, true);
    if (!found || found->type != ruk_link_hash_type::undefined)
        return false;
    // A name that a shared object supplies stays undefined here but is not looked for any more.
    // The flag exists only on XCOFF entries, so the target is compared before the cast.
    return member->target != link.output_file->target || !(xcoff_entry(found)->flags & XLF_DEFINED_SHARED);
}

// Looks for one wanted symbol that the member defines, and links the member as soon as one is
// found. Most ways out go through answer, which gives back what was loaded on the way.
ruk_member_verdict xcoff_check_archive_member(ruk_file* member, ruk_link_info& link)
{
    // What was loaded only to answer goes again, and what a needed member loaded unless the link keeps it.
    const coff_private_data* data = coff_data(member);
    // Taken before anything is loaded, so that symbols somebody else had loaded are not thrown
    // away here.
    const bool loaded_before = data && data->entries_loaded;
    auto answer = [&](ruk_member_verdict verdict, ruk_file* linked) {
        if (!loaded_before && (verdict != ruk_member_verdict::needed || !link.keep_input_memory))
            coff_free_symbol_buffers(member);
        // Applies when the callback put another file in the member's place; nobody else would
        // release the entries of that one.
        if (linked != member && verdict != ruk_member_verdict::failed)
            xcoff_release_entries(link, linked);
        return verdict;
    };
    std::optional<std::string> wanted;
    // A shared member is judged by its loader exports, as these are all that it would give the
    // link.
    if ((member->flags & FILE_DYNAMIC) && !link.link_static && member->target == link.output_file->target) {
        ruk_section* loader = ruk_get_section_by_name(member, ".loader");
        if (!loader)
            return ruk_member_verdict::not_needed;
        const auto contents = ruk_get_full_section_contents(member, loader);
        if (!contents || contents->size() < xcoff_loader_header_size)
            return answer(ruk_member_verdict::failed, member);
        const xcoff_loader_header header = xcoff_read_loader_header(*contents);
        for (uint32_t i = 0; i < header.symbol_count && !wanted; ++i) {
            // A table that runs past the section just ends the search here; linking the member is
            // where it counts as an error.
            if (uint64_t(header.symbol_offset) + uint64_t(i + 1) * xcoff_loader_symbol_size > contents->size())
                break;
            const xcoff_loader_symbol symbol = xcoff_read_loader_symbol(
                contents->subspan(header.symbol_offset + i * xcoff_loader_symbol_size, xcoff_loader_symbol_size));
            if (!(symbol.type & 0x10))
                continue;
            const std::string name = xcoff_loader_symbol_name(*contents, header, symbol);
            if (external_symbol_wanted(link, member, name))
                wanted = name;
        }
    } else {
        std::vector<coff_entry>* entries = coff_load_symbol_entries(member);
        if (!entries)
            return answer(ruk_member_verdict::failed, member);
        for (uint32_t i = 0; i < entries->size() && !wanted; i += 1 + (*entries)[i].symbol.aux_count) {
            const coff_entry& entry = (*entries)[i];
            // Section number 0 marks a reference, which is no reason to link a member.
            if (xcoff_is_external_class(entry.symbol.storage_class) && entry.symbol.section_number != 0 && entry.name &&
                external_symbol_wanted(link, member, entry.name))
                wanted = entry.name;
        }
    }
    if (!wanted)
        return answer(ruk_member_verdict::not_needed, member);
    ruk_file* linked = member;
    // The callback may put another file into linked, so what follows works on linked and not on
    // member.
    if (!link.link_callbacks->add_archive_member(linked, *wanted))
        return answer(ruk_member_verdict::failed, member);
    if (!xcoff_add_object_symbols(linked, link))
        return answer(ruk_member_verdict::failed, linked);
    return answer(ruk_member_verdict::needed, linked);
}

} // namespace

// A new section, named after the csect's storage-mapping class.
ruk_section* xcoff_csect_section(ruk_file* file, const coff_internal_aux& csect, const char* symbol_name)
{
    static constexpr const char* names[] = {".pr",   ".ro",  ".db", ".tc",   ".ua",    ".rw", ".gl",
                                            ".xo",   ".sv",  ".bs", ".ds",   ".uc",    ".ti", ".tb",
                                            nullptr, ".tc0", ".td", nullptr, ".sv3264"};
    // The mapping class is the index: 0 gives .pr and 5 gives .rw. The null entries at 14 and 17
    // hold the places of the names after them, and like classes from 19 up they are refused.
    const char* name = csect.mapping_class < std::size(names) ? names[csect.mapping_class] : nullptr;
    if (!name) {
        ruk_error_handler("%s: symbol `%s' has unrecognized smclas %d", ruk_display_name(file), symbol_name,
                          int(csect.mapping_class));
        return ruk_fail_null(ruk_error_type::bad_value);
    }
    return ruk_make_section_anyway(file, name);
}

bool xcoff_link_add_symbols(ruk_file* input, ruk_link_info& link)
{
    // The casts to XCOFF tables and entries further down depend on this test.
    if (!xcoff_link_table_of(link))
        return ruk_fail(ruk_error_type::invalid_operation);
    switch (input->format) {
    case ruk_format::object: {
        const bool added = xcoff_add_object_symbols(input, link);
        // Done whether the object was added or not, since a failed one has loaded its symbols too.
        xcoff_release_entries(link, input);
        return added;
    }
    case ruk_format::archive: {
        auto check = [&](ruk_file* member) { return xcoff_check_archive_member(member, link); };
        // With an index, members are picked through it first; the loop below then asks only the
        // shared ones. Without an index the loop asks each member of the output's format once, in
        // archive order, so a need that arises later doesn't bring back one already passed over.
        if (input->has_armap && !ruk_generic_link_add_archive_symbols(input, link, check))
            return false;
        // Shared objects may be missing from the index, so they are asked in any case.
        for (ruk_file* member = ruk_openr_next_archived_file(input, nullptr); member;
             member = ruk_openr_next_archived_file(input, member)) {
            // An archive_pass of -1 marks a member that has been linked already; adding it again
            // would define its symbols twice.
            if (member->archive_pass == -1 || !ruk_check_format(member, ruk_format::object) ||
                member->target != link.output_file->target || (input->has_armap && !(member->flags & FILE_DYNAMIC)))
                continue;
            const ruk_member_verdict verdict = xcoff_check_archive_member(member, link);
            if (verdict == ruk_member_verdict::failed)
                return false;
            if (verdict == ruk_member_verdict::needed)
                member->archive_pass = -1;
        }
        return true;
    }
    default: return ruk_fail(ruk_error_type::wrong_format);
    }
}

bool xcoff_define_common_symbol(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry& entry)
{
    if (!ruk_generic_define_common_symbol(output, link, entry))
        return false;
    // Until now the common counted only as referenced; once it has a place, it is the program's
    // own definition.
    xcoff_entry(&entry)->flags |= XLF_DEFINED;
    return true;
}

// Tells whether a shared object's symbol may take over the entry. A definition in a regular object
// wins over it, and between shared objects the first one wins, unless it was weak and the new one
// is strong.
bool xcoff_shared_definition_p(const xcoff_link_entry* entry, const xcoff_loader_symbol& symbol)
{
    if (entry->type == ruk_link_hash_type::fresh)
        return true;
    // The entry is known from shared objects alone, so replacing it takes nothing from the
    // program.
    const bool only_shared = (entry->flags & XLF_DEFINED_SHARED) && !(entry->flags & XLF_DEFINED);
    if (!(symbol.type & 0x08) && only_shared &&
        (entry->type == ruk_link_hash_type::weak_defined || entry->type == ruk_link_hash_type::weak_undefined))
        return true;
    // What is left is a plain reference that no shared object has answered yet.
    return !(entry->flags & XLF_DEFINED_SHARED) && entry->is_undefined();
}

// Needs relocations sorted by address. With addresses 0x10, 0x18, 0x18 and 0x20, asking for 0x18
// gives 1, and asking for 0x30 gives 4, the size, which callers must test for.
size_t xcoff_first_reloc_at(std::span<const coff_internal_reloc> relocs, ruk_vma address)
{
    return std::ranges::lower_bound(relocs, address, {}, &coff_internal_reloc::address) - relocs.begin();
}

std::optional<std::vector<coff_internal_reloc>> xcoff_read_csect_relocs(ruk_file* file, ruk_section* section,
                                                                        bool cache)
{
    const xcoff_csect_data* csect = xcoff_csect_of(section);
    // A csect's relocations are a run of its enclosing section's, so they can be cut from the
    // sorted cache without reading the file.
    if (csect && !csect->relocs_cached && csect->enclosing) {
        auto* enclosing = dynamic_cast<coff_section_data*>(csect->enclosing->used_by_format.get());
        if (enclosing && enclosing->relocs_cached) {
            const size_t entry_size = coff_backend(file).reloc_entry_size;
            // Undoes the sum in make_csect: (2070 - 2000) / 10 is 7, and reloc_count entries from
            // there belong to the csect.
            const size_t first = (section->rel_filepos - csect->enclosing->rel_filepos) / entry_size;
            if (first + section->reloc_count <= enclosing->relocs.size())
                return std::vector<coff_internal_reloc>(enclosing->relocs.begin() + first,
                                                        enclosing->relocs.begin() + first + section->reloc_count);
        }
    }
    // Used for real sections, and for csects whose enclosing section has no cached relocations or
    // too few of them.
    return coff_read_internal_relocs(file, section, cache);
}

bool xcoff_get_section_contents(ruk_file* file, ruk_section* section)
{
    return ruk_get_full_section_contents(file, section).has_value();
}

namespace {

// The driver calls the functions below for any output. For other formats they succeed without
// doing anything, as the entries are then not XCOFF ones and must not be cast.
bool is_xcoff_output(const ruk_file* output)
{
    return output->flavour() == ruk_flavour::xcoff;
}

} // namespace

bool xcoff_record_symbol_size(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry* entry, uint32_t size)
{
    if (!is_xcoff_output(output))
        return true;
    xcoff_link_entry* xentry = xcoff_entry(entry);
    // New sizes go in at the front, so the list runs from the latest to the earliest.
    xcoff_link_table_of(link)->sizes.insert(xcoff_link_table_of(link)->sizes.begin(), {xentry, size});
    xentry->flags |= XLF_HAS_SIZE;
    return true;
}

bool xcoff_import_entry(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry* given, ruk_vma value,
                        const char* path, const char* file, const char* member, uint32_t syscall_flags)
{
    if (!is_xcoff_output(output))
        return true;
    xcoff_link_entry* entry = xcoff_entry(given);
    // Importing function code imports its descriptor.
    if (entry->string.starts_with('.') && entry->is_undefined() && value == xcoff_no_value) {
        // This is for undefined code named without an address: importing .foo turns into importing
        // foo, whose descriptor leads to the code at run time.
        xcoff_link_entry* descriptor = entry->descriptor;
        if (!descriptor) {
            descriptor = xcoff_entry(
                ruk_link_hash_lookup(*link.link_hash, entry->string.substr(1), ruk_hash_mode::create, true));
            if (!descriptor)
                return false;
            // The new descriptor takes over the referrer of the code, so a later complaint about
            // it can name the same input.
            if (descriptor->type == ruk_link_hash_type::fresh) {
                descriptor->type = ruk_link_hash_type::undefined;
                descriptor->referrer = entry->referrer;
                link.link_hash->add_undefined(descriptor);
            }
            descriptor->flags |= XLF_DESCRIPTOR;
            RUK_ASSERT(!(entry->flags & XLF_DESCRIPTOR));
            entry->descriptor = descriptor;
            descriptor->descriptor = entry;
        }
        // A descriptor that the program defines itself is not imported; the import then stays with
        // the code entry.
        if (descriptor->is_undefined())
            entry = descriptor;
    }
    entry->flags |= XLF_IMPORTED | (syscall_flags & (XLF_SYSCALL32 | XLF_SYSCALL64));
    if (value != xcoff_no_value) {
        // Giving the same absolute address again is no clash. Any other earlier definition is
        // reported, and if the callback lets the link go on, the imported address replaces it.
        if (entry->is_defined() && (entry->section != ruk_absolute_section() || entry->value != value) &&
            !link.link_callbacks->report_multiple_definition(*entry, {output, ruk_absolute_section(), value}))
            return false;
        entry->type = ruk_link_hash_type::defined;
        entry->section = ruk_absolute_section();
        entry->value = value;
        entry->mapping_class = XMC_XO;
    }
    return xcoff_set_import_file(link, entry, path ? std::string_view(path) : std::string_view(), file ? file : "",
                                 member ? member : "");
}

// An exported symbol has to survive even if nothing in the program refers to it, so it is kept
// here at once.
bool xcoff_export_entry(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry* given)
{
    if (!is_xcoff_output(output))
        return true;
    xcoff_link_entry* entry = xcoff_entry(given);
    entry->flags |= XLF_EXPORTED;
    if (!xcoff_keep_symbol(link, entry))
        return false;
    // A descriptor that the linker makes has no relocations through which marking would find its code.
    return !(entry->flags & XLF_DESCRIPTOR) || !entry->descriptor || xcoff_keep_symbol(link, entry->descriptor);
}

bool xcoff_count_loader_reloc(ruk_file* output, ruk_link_info& link, std::string_view name)
{
    if (!is_xcoff_output(output))
        return true;
    // The name is only looked up, not made: a loader relocation against a symbol that no input has
    // mentioned is an error.
    xcoff_link_entry* entry = xcoff_entry(ruk_wrapped_link_hash_lookup(output, link, name, ruk_hash_mode::find, false));
    if (!entry) {
        ruk_error_handler("%s: no such symbol", std::string(name));
        return ruk_fail(ruk_error_type::no_symbols);
    }
    entry->flags |= XLF_REFERENCED;
    xcoff_link_table* table = xcoff_link_table_of(link);
    // Relocatable output has no loader section, so nothing is counted there, but the symbol is
    // still marked and kept.
    if (table->loader_section) {
        entry->flags |= XLF_LOADER_RELOC;
        ++table->loader_reloc_count;
    }
    return xcoff_keep_symbol(link, entry);
}

bool xcoff_record_assignment(ruk_file* output, ruk_link_info& link, std::string_view name)
{
    if (!is_xcoff_output(output))
        return true;
    xcoff_link_entry* entry =
        xcoff_entry(ruk_link_hash_lookup(*link.link_hash, name, ruk_hash_mode::create_copy, false));
    if (!entry)
        return false;
    // The flag makes the name count as the program's own, so the entry no longer passes for one
    // that only shared objects define.
    entry->flags |= XLF_DEFINED;
    return true;
}

} // namespace kiv

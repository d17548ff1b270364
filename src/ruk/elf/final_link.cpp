// The ELF final link: the output is laid out, every input section is relocated by the processor's back end and
// written, and the symbol table follows: its null symbol, a symbol for each section, the local symbols of each
// input, then the globals of the hash table.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/output.h"
#include "ruk/elf/strtab.h"
#include "ruk/elf/symbols.h"
#include "ruk/elf/writer.h"
#include "ruk/io.h"
#include "ruk/link/link_info.h"
#include "ruk/link/version.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/string_table.h"
#include "ruk/symbol.h"
#include "ruk/target.h"

#include <algorithm>
#include <unordered_map>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

// A linked output keeps its hidden and internal definitions to itself: they are written among the locals, as the
// symbols are that were made local.
bool is_written_local(const ruk_link_info& link, const ruk_elf_link_hash_entry& entry)
{
    const uint8_t visibility = entry.visibility();
    // An undefined hidden symbol stays global unless it was made local, and a relocatable output
    // keeps hidden definitions global for the link that follows. The local and the global pass of
    // run both ask this question, so the answer must stay the same between them, or a symbol would
    // be written twice or not at all.
    return entry.made_local ||
           (!link.relocatable_output && entry.is_defined() && (visibility == STV_INTERNAL || visibility == STV_HIDDEN));
}

// What the final link carries from one step to the next.
class final_link {
public:
    // The hash table is dereferenced here, so ruk_elf_final_link checks that the link has an ELF
    // one before it makes this object.
    final_link(ruk_file* output, ruk_link_info& link)
        : output(output), link(link), table(*ruk_elf_hash_table(link)), order(output->target->data_order())
    {
    }

    bool run();

private:
    // A symbol that is left out is no error, but it has no index either. Callers that record an
    // index have to tell it apart from one that was written.
    enum class outcome { failed, written, left_out };
    // Writes a symbol to ".symtab", unless the back end leaves it out.
    outcome put_symbol(const char* name, ruk_elf_sym symbol, const ruk_section* input_section = nullptr,
                       ruk_elf_link_hash_entry* entry = nullptr);
    // For callers that need no index: a symbol the back end leaves out counts as success.
    bool output_symbol(const char* name, const ruk_elf_sym& symbol, const ruk_section* input_section = nullptr)
    {
        return put_symbol(name, symbol, input_section) != outcome::failed;
    }
    bool output_section_symbols();
    bool link_input(ruk_file* input);
    bool output_local_symbols(ruk_file* input, std::span<const ruk_elf_sym> locals,
                              std::span<ruk_section* const> sections, uint32_t string_table);
    bool relocate_and_write(ruk_file* input, ruk_section* section, std::span<ruk_elf_sym> locals,
                            std::span<ruk_section*> sections, uint32_t string_table);
    bool evaluate_complex_symbols(ruk_file* input, ruk_section* section, std::span<const ruk_elf_rela> relocs,
                                  std::span<ruk_elf_sym> locals, std::span<ruk_section*> sections,
                                  uint32_t string_table);
    bool check_discarded_references(ruk_file* input, ruk_section* section, std::span<ruk_elf_rela> relocs,
                                    std::span<const ruk_elf_sym> locals, std::span<ruk_section* const> sections);
    bool write_section(ruk_section* section, std::span<byte> contents);
    bool sign_group(ruk_file* input, ruk_section* group, std::span<const ruk_elf_sym> locals,
                    std::span<ruk_section* const> sections, uint32_t string_table);
    bool set_group_contents();
    bool output_global(ruk_elf_link_hash_entry& entry, bool local_pass);
    bool report_unresolved(ruk_elf_link_hash_entry& entry);
    bool output_dynamic_symbol(ruk_elf_link_hash_entry& entry, ruk_elf_sym symbol);
    bool output_local_dynamic_symbols();
    bool finish_dynamic_sections();
    bool fix_dynamic_entry(ruk_elf_dyn& entry, uint32_t relative_count, uint32_t sorted_type, bool& first_null);
    bool write_linker_sections();
    bool write_dynamic_symbol(int32_t index, const ruk_elf_sym& symbol);
    // True when the output keeps the relocations of its inputs. It decides both the counting in
    // run and the writing in relocate_and_write, which have to agree, as the tables are sized from
    // the count.
    bool emitting() const { return link.relocatable_output || link.emit_relocations; }
    byte_order order_of_output() const { return order; }
    void count_output_relocs();
    bool size_output_relocs();
    bool emit_relocs(ruk_file* input, ruk_section* section, std::span<const ruk_elf_rela> relocs,
                     std::span<const ruk_elf_sym> locals, std::span<ruk_section* const> sections,
                     uint32_t string_table);
    bool local_output_index(ruk_file* input, uint32_t index, std::span<const ruk_elf_sym> locals,
                            std::span<ruk_section* const> sections, uint32_t string_table, uint32_t& result);
    void finish_output_relocs();
    bool reloc_link_order(ruk_section* out, const ruk_link_order& order);
    bool write_symbol_table();
    void merge_symbol_values();
    ruk_section* size_attributes_section();
    bool write_attributes_section(ruk_section* section);
    uint32_t output_index(const ruk_section* section);

    ruk_file* output;
    ruk_link_info& link;
    ruk_elf_link_hash_table& table;
    byte_order order;
    std::unique_ptr<ruk_string_table> strings = ruk_elf_stringtab_init();
    // The table grows in memory while the inputs are linked and goes to the file only in
    // write_symbol_table, when its size and thus the place of the strings behind it are known.
    std::vector<byte> symbols; // as they are to be written
    std::vector<byte> extended_indices; // ".symtab_shndx", one word per symbol, when the output has that many sections
    // Also the index that the next symbol will get. Callers read it before put_symbol, which
    // advances it only for a symbol that was written.
    uint32_t symbol_count = 0;
    // Counts the file symbols written for the inputs; with more than one, run adds a nameless one
    // before the globals that are written as locals.
    uint32_t file_symbols = 0;
    bool failed = false;
    // This and the next two stay null unless dynamic sections were made, and the code that fills
    // them tests for that.
    ruk_section* dynsym = nullptr;
    ruk_section* hash = nullptr;
    ruk_section* versym = nullptr;

    // The relocations that the output keeps, by output section.
    struct kept_relocs {
        ruk_elf_section_header* header = nullptr;
        std::vector<byte> bytes;
        std::vector<ruk_elf_link_hash_entry*> entries; // the global symbol of each, renumbered once all are written
        // The room reserved from the count that run made before the layout; a writer that would
        // pass it fails instead of growing the table.
        uint32_t count = 0;
        // The next free slot. Inputs append here in the order in which they are linked.
        uint32_t written = 0;
    };
    // An output section without an entry keeps no relocations, and emit_relocs then has nothing to
    // do for it.
    std::unordered_map<const ruk_section*, kept_relocs> kept;
    std::unordered_map<const ruk_section*, uint32_t> section_symbols; // an output section's symbol in ".symtab"
    std::vector<int64_t> local_indices; // of the input being linked: each local's output index, or -1
};

// Turns an output section into the index for a symbol's st_shndx. The library's shared
// pseudo-sections map to reserved indices, and a section without an ELF record gives SHN_BAD,
// which callers must check before they write the symbol.
uint32_t final_link::output_index(const ruk_section* section)
{
    if (section == ruk_absolute_section())
        return SHN_ABS;
    if (section == ruk_common_section())
        return SHN_COMMON;
    if (!section || section == ruk_undefined_section())
        return SHN_UNDEF;
    const ruk_elf_section_data* data = elf_section_data(section);
    return data ? data->this_index : SHN_BAD;
}

final_link::outcome final_link::put_symbol(const char* name, ruk_elf_sym symbol, const ruk_section* input_section,
                                           ruk_elf_link_hash_entry* entry)
{
    // The back end sees the symbol first. An answer of 1 goes on, 0 is a failure, and anything
    // else drops the symbol before its name or its record has been added, so the count and the
    // indices are undisturbed.
    if (auto* hook = elf_link_hooks(output).output_symbol_hook) {
        const int answer = hook(link, name, symbol, input_section, entry);
        if (answer != 1)
            return answer == 0 ? outcome::failed : outcome::left_out;
    }
    // Offset 0 in the string table is the empty name. A symbol from an excluded input section
    // loses its name as well, so that the string is not kept for it.
    const bool nameless = !name || !*name || (input_section && input_section->has(ruk_section::EXCLUDE));
    symbol.st_name = nameless ? 0 : strings->add(name, true);
    // Appends the symbol's record to the table. A value comes back when the section index does not
    // fit the record's 16-bit field.
    const std::optional<uint32_t> extended = ruk_elf32_swap_symbol_out(symbols, order, symbol);
    if (elf_data(output).symtab_shndx_index != 0) {
        // Each symbol gets a word, 0 where none is needed, because word n of the extended table
        // belongs to symbol n. Skipping one would shift the section of each later symbol.
        ruk_elf_append(extended_indices, order, 4, extended.value_or(0));
    } else if (extended) {
        ruk_set_error(ruk_error_type::nonrepresentable_section);
        return outcome::failed;
    }
    ++symbol_count;
    return outcome::written;
}

bool final_link::output_section_symbols()
{
    // ELF reserves symbol 0 for the null symbol, so it has to be written before anything else.
    // Relocations that use index 0 thereby name no symbol.
    if (!output_symbol(nullptr, {}))
        return false;
    ruk_elf_file_data& elf = elf_data(output);
    for (uint32_t index = 1; index < elf.output_headers.size(); ++index) {
        ruk_elf_section_header* header = elf.output_headers[index];
        ruk_section* section = header ? header->library_section : nullptr;
        // Headers without a library section, such as those of tables that belong to the file
        // itself, get no section symbol.
        if (!section)
            continue;
        ruk_elf_sym symbol;
        // In a relocatable output symbol values are offsets into their section, so a section's own
        // symbol is at 0; in a linked one it holds the address.
        symbol.st_value = link.relocatable_output ? 0 : section->vma;
        symbol.st_info = (STB_LOCAL << 4) | STT_SECTION;
        symbol.st_shndx = index;
        const uint32_t place = symbol_count;
        const outcome done = put_symbol(nullptr, symbol, section);
        if (done == outcome::failed)
            return false;
        // Only a symbol that was written is recorded. A kept relocation that later needs the
        // symbol of an unrecorded section makes emit_relocs fail rather than name a wrong index.
        if (done == outcome::written) {
            section_symbols[section] = place;
            table.of(section).symtab_index = place;
        }
    }
    return true;
}

// Copies one input's surviving locals to the output table, with their values moved to where their
// sections went, and notes each one's new index in local_indices for the relocations written
// afterwards.
bool final_link::output_local_symbols(ruk_file* input, std::span<const ruk_elf_sym> locals,
                                      std::span<ruk_section* const> sections, uint32_t string_table)
{
    // Under a policy of discarding locals, but not of full stripping, local_output_index still
    // writes those that a kept relocation names.
    if (link.strip == ruk_strip_mode::all || link.discard == ruk_discard_mode::all)
        return true;
    bool wrote_any = false;
    for (size_t index = 1; index < locals.size(); ++index) {
        ruk_elf_sym symbol = locals[index];
        // In a damaged symbol table globals lie among the locals, and the span then covers the
        // whole table. The globals are skipped here because they are written from the hash table.
        if (elf_data(input).bad_symtab && symbol.binding() != STB_LOCAL)
            continue;
        ruk_section* section = sections[index];
        // Input section symbols are replaced by the output sections' symbols, which
        // output_section_symbols has already written.
        if (!section || symbol.type() == STT_SECTION)
            continue;
        // Ordinary symbols lie in a real section of the input. Absolute, common and undefined ones
        // have reserved indices and keep both index and value as they are.
        const bool ordinary = symbol.st_shndx != SHN_UNDEF && symbol.st_shndx < SHN_LORESERVE;
        // A symbol goes when its section does: nothing in the output would be at its address.
        if (ordinary && (!section->output_section || section->output_section == ruk_absolute_section() ||
                         section->output_section->removed || section->has(ruk_section::EXCLUDE)))
            continue;
        // Merging moved or folded the section's entities, so the old offset is translated into an
        // offset in the merged contents. The section that holds them may be another one, and its
        // placement is the one used below.
        if (section->sec_info_type == ruk_section_info_type::merged) {
            ruk_section* holder = section;
            symbol.st_value =
                ruk_merged_section_offset(output, holder, table.of(section).merge, symbol.st_value);
            section = holder;
        }
        const char* name = ruk_elf_string_from_elf_section(input, string_table, symbol.st_name);
        if (!name)
            return false;
        // Without a list of names to keep, this mode keeps no local at all.
        if (link.strip == ruk_strip_mode::some && !(link.keep_names && link.keep_names->lookup(name)))
            continue;
        const bool label = ruk_elf_is_local_label_name(input, name);
        if (link.discard == ruk_discard_mode::labels && label)
            continue;
        // This mode drops labels only where the link merges contents, since a label into a merged
        // string or constant tells little. A relocatable link keeps them.
        if (link.discard == ruk_discard_mode::merged_labels && label && !link.relocatable_output &&
            section->has(ruk_section::MERGE))
            continue;

        // An input whose first surviving symbol is not a file symbol gets one with its own name,
        // so that readers of the table do not count its locals to the input before it.
        if (!wrote_any && symbol.type() != STT_FILE) {
            ruk_elf_sym file_symbol;
            file_symbol.st_info = (STB_LOCAL << 4) | STT_FILE;
            file_symbol.st_shndx = SHN_ABS;
            const outcome done = put_symbol(ruk_copy_string(input, input->filename), file_symbol);
            if (done == outcome::failed)
                return false;
            file_symbols += done == outcome::written;
        }
        wrote_any = true;

        const uint32_t place = symbol_count;
        if (ordinary) {
            symbol.st_shndx = output_index(section->output_section);
            if (symbol.st_shndx == SHN_BAD)
                return false;
            // With a value of 0x10, an output offset of 0x200 and a section address of 0x8000, a
            // relocatable output gets 0x210 and a linked one 0x8210.
            symbol.st_value += section->output_offset;
            if (!link.relocatable_output) {
                symbol.st_value += section->output_section->vma;
                // The value of a thread-local symbol in a linked file is its offset from the start
                // of the thread-local data, not an address.
                if (symbol.type() == STT_TLS && table.tls_section)
                    symbol.st_value -= table.tls_section->vma;
            }
        }
        const outcome done = put_symbol(name, symbol, section);
        if (done == outcome::failed)
            return false;
        // A symbol that was left out keeps -1, which tells local_output_index to try again if a
        // relocation needs it.
        if (done == outcome::written && index < local_indices.size())
            local_indices[index] = place;
        file_symbols += done == outcome::written && symbol.type() == STT_FILE;
    }
    return true;
}

// What is to happen to a relocation against a discarded section, when the back end does not say.
unsigned default_discarded_action(const ruk_section* section)
{
    // The answer is a set of bits read by check_discarded_references: 1 reports the reference, and
    // 2 looks for the kept copy of the section. Debugging sections do the second in silence, the
    // two exception tables do neither, and the rest do both.
    const std::string_view name = section->name;
    if (section->has(ruk_section::DEBUGGING))
        return 2;
    if (name == ".eh_frame" || name == ".gcc_except_table")
        return 0;
    return 3;
}

// Looks through a section's relocations, before the back end applies them, for symbols whose
// definition was dropped with a discarded section. Such references are at most reported; only an
// unreadable cookie or a global that does not exist makes it fail.
bool final_link::check_discarded_references(ruk_file* input, ruk_section* section, std::span<ruk_elf_rela> relocs,
                                            std::span<const ruk_elf_sym> locals,
                                            std::span<ruk_section* const> sections)
{
    const ruk_elf_link_hooks& hooks = elf_link_hooks(output);
    // Stabs and exception frames go through writers of their own in write_section and are not
    // examined here, nor are sections that the back end exempts.
    if (section->sec_info_type == ruk_section_info_type::stabs ||
        section->sec_info_type == ruk_section_info_type::eh_frame ||
        (hooks.ignore_discarded_relocs && hooks.ignore_discarded_relocs(section)))
        return true;
    const unsigned action =
        hooks.discarded_reloc_action ? hooks.discarded_reloc_action(section) : default_discarded_action(section);
    ruk_elf_reloc_cookie cookie;
    if (!ruk_elf_init_reloc_cookie(cookie, link, input))
        return false;
    for (const ruk_elf_rela& relocation : relocs) {
        const uint32_t index = relocation.symbol_index();
        if (index == 0)
            continue;
        const ruk_elf_sym* local = index < locals.size() ? &locals[index] : nullptr;
        const bool is_local = local && index < cookie.local_count && local->binding() == STB_LOCAL;
        // Past the first global, an empty hash slot means that the relocation names a symbol the
        // input does not have. The test stands before the one on the action, so that it holds also
        // where discarded references are ignored.
        if (!is_local && index >= cookie.first_global && index - cookie.first_global < cookie.hashes.size() &&
            !cookie.hashes[index - cookie.first_global]) {
            ruk_error_handler("error: %s contains a reloc (0x%08lx) for section %s that references a non-existent "
                              "global symbol",
                              ruk_display_name(input), static_cast<unsigned long>(relocation.r_info),
                              ruk_display_name(section));
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (action == 0)
            continue;
        ruk_section* target = is_local ? sections[index] : nullptr;
        const char* name = "";
        if (!is_local) {
            const ruk_elf_link_hash_entry* entry = cookie.global(index);
            // Only a defined global has a section that could have been discarded.
            if (!entry || !entry->is_defined())
                continue;
            target = entry->section;
            name = entry->string.data();
        } else {
            name = ruk_elf_sym_name(input, elf_data(input).symtab_index, *local, target);
        }
        if (!elf_is_discarded(target))
            continue;
        if (action & 2)
            ruk_elf_check_kept_section(target, link); // settles the copy that the back end relocates against
        // The loop goes on after a message, so that one link shows more than the first bad
        // reference. Whether the message ends the link is up to the callback.
        if (action & 1)
            link.link_callbacks->report_message(
                string_printf("`%s' referenced in section `%s' of %s: defined in discarded section `%s' of %s\n",
                              name ? name : "", ruk_display_name(section), ruk_display_name(input),
                              ruk_display_name(target), ruk_display_name(target->owner)),
                true);
    }
    return true;
}

// Puts a relocated section into the output. The back end may take the whole task; otherwise
// sections that the linker edited go to the writer that knows the edit, and the remaining ones are
// copied to their place in the output section.
bool final_link::write_section(ruk_section* section, std::span<byte> contents)
{
    const ruk_elf_link_hooks& hooks = elf_link_hooks(output);
    if (hooks.write_section && hooks.write_section(output, link, section, contents))
        return true;
    ruk_elf_link_section_data& data = table.of(section);
    switch (section->sec_info_type) {
    // The edited kinds are dealt with before the test for exclusion below, so their writers are
    // called for an excluded section too.
    case ruk_section_info_type::stabs:
        return ruk_write_section_stabs(output, table.stab_data, section, data.stabs, contents);
    case ruk_section_info_type::merged: return ruk_write_merged_section(output, section, data.merge);
    case ruk_section_info_type::eh_frame: return ruk_elf_write_section_eh_frame(output, link, section, contents);
    default: break;
    }
    if (section->has(ruk_section::EXCLUDE))
        return true;
    // The buffer can be longer than the section, as relocate_and_write makes room for the larger
    // of the sizes before and after editing. Only the final size goes out.
    const std::span<byte> bytes = contents.first(std::min<size_t>(contents.size(), section->size));
    // Reverses the order of the 4-byte words in place, meeting in the middle. For 12 bytes holding
    // A B C, the step at 0 swaps A and C, and the step at 4 is refused since 8 is more than 6,
    // which leaves C B A.
    if (data.reverse_copy)
        for (size_t at = 0; at + 4 <= bytes.size() / 2; at += 4)
            std::swap_ranges(bytes.begin() + at, bytes.begin() + at + 4, bytes.end() - at - 4);
    return ruk_set_section_contents(output, section->output_section, bytes, section->output_offset);
}

bool is_complex(uint8_t type)
{
    return type == STT_RELC || type == STT_SRELC;
}

// A symbol whose name is an expression takes the value of the expression where it is used.
bool final_link::evaluate_complex_symbols(ruk_file* input, ruk_section* section, std::span<const ruk_elf_rela> relocs,
                                          std::span<ruk_elf_sym> locals, std::span<ruk_section*> sections,
                                          uint32_t string_table)
{
    // Addresses are not final in a relocatable output, so the expressions are left for the link
    // that makes them so.
    if (link.relocatable_output)
        return true;
    const ruk_elf_symbol_hashes hashes = table.of(input).symbol_hashes;
    // In a well-formed input the globals follow the locals. In a damaged table the hash slots run
    // from symbol 0, so the first global is 0 and no relocation below takes the local branch.
    const uint32_t first_global = elf_data(input).bad_symtab ? 0 : static_cast<uint32_t>(locals.size());
    // Finds the value of a name inside an expression. The input's own locals are searched first,
    // one by one, so a local hides a global of the same name; the search starts at 1 to pass over
    // the null symbol.
    const auto local_value = [&](std::string_view name, ruk_vma& value) {
        for (size_t index = 1; index < locals.size(); ++index) {
            const ruk_elf_sym& symbol = locals[index];
            const char* own = ruk_elf_string_from_elf_section(input, string_table, symbol.st_name);
            ruk_section* home = sections[index];
            if (symbol.binding() != STB_LOCAL || !own || name != own || !home)
                continue;
            value = ruk_elf_rel_local_sym(output, link, symbol, home, 0);
            // The address of the section is added only where there is one: an absolute symbol
            // already has its full value.
            if (home != ruk_absolute_section() && home->output_section)
                value += home->output_offset + home->output_section->vma;
            return true;
        }
        // The lookup only finds and does not create, so a name misspelt in an expression does not
        // become a new symbol of the link. A symbol that is not defined fails the evaluation.
        ruk_elf_link_hash_entry* entry = table.lookup_entry(name, ruk_hash_mode::find, true);
        if (!entry || !entry->is_defined() || !entry->section)
            return false;
        value = entry->value;
        if (entry->section != ruk_absolute_section() && entry->section->output_section)
            value += entry->section->output_offset + entry->section->output_section->vma;
        return true;
    };
    for (const ruk_elf_rela& relocation : relocs) {
        const uint32_t index = relocation.symbol_index();
        ruk_elf_sym* local = index < first_global && index < locals.size() ? &locals[index] : nullptr;
        ruk_elf_link_hash_entry* entry =
            !local && index >= first_global && index - first_global < hashes.size() && hashes[index - first_global]
                ? hashes[index - first_global]->real_entry()
                : nullptr;
        const bool complex = local ? is_complex(local->type()) : entry && is_complex(entry->sym_type);
        if (index == 0 || !complex)
            continue;
        const char* name =
            local ? ruk_elf_string_from_elf_section(input, string_table, local->st_name) : entry->string.data();
        if (!name)
            return false;
        // Within the expression, the dot is the address of the place being relocated: with the
        // output section at 0x1000, the input section at 0x40 in it and a relocation at 8, it is
        // 0x1048.
        const ruk_elf_complex_context context{
            .section = [&](std::string_view wanted, ruk_vma& value) {
                return ruk_elf_resolve_section(wanted, output, value);
            },
            .symbol = local_value,
            .dot = section->output_section->vma + section->output_offset + relocation.r_offset,
            .is_signed = (local ? local->type() : entry->sym_type) == STT_SRELC,
        };
        std::string_view text = name;
        ruk_vma value = 0;
        if (!ruk_elf_eval_symbol(value, text, context))
            return false;
        if (local) {
            // The result is written back as an absolute symbol, in both arrays, because the back
            // end's relocate_section receives these same arrays next and then needs to know
            // nothing about expressions.
            local->st_value = value;
            local->st_shndx = SHN_ABS;
            sections[index] = ruk_absolute_section();
        } else {
            // A global is changed in the hash table itself, so the symbol also goes into the
            // output's tables as an absolute one.
            entry->type = ruk_link_hash_type::defined;
            entry->section = ruk_absolute_section();
            entry->value = value;
        }
    }
    return true;
}

// Carries one input section from its file to the output: a private copy is made, its references
// are checked and resolved, the back end patches the copy, relocations that are to be kept are
// stored, and the result is written.
bool final_link::relocate_and_write(ruk_file* input, ruk_section* section, std::span<ruk_elf_sym> locals,
                                    std::span<ruk_section*> sections, uint32_t string_table)
{
    const auto bytes = ruk_get_full_section_contents(input, section);
    if (!bytes)
        return false;
    // Relocation changes the bytes, so the work is done on a copy. The buffer is stretched with
    // zeros to the larger of the section's two sizes, so that it is long enough both for the
    // contents before editing and for those after.
    std::vector<byte> contents(bytes->begin(), bytes->end());
    contents.resize(std::max<size_t>(contents.size(), std::max(section->rawsize, section->size)));

    if (section->has(ruk_section::RELOC) && section->reloc_count > 0) {
        const auto relocations = ruk_elf_link_read_relocs(link, section);
        if (!relocations)
            return false;
        const std::string_view name = section->name;
        const std::string_view out = section->output_section ? section->output_section->name : "";
        const bool ctors = name == ".ctors" || name.starts_with(".ctors.");
        const bool dtors = name == ".dtors" || name.starts_with(".dtors.");
        // Old-style constructor tables are run from the last entry to the first, but the array
        // sections from the first to the last. Moved into an array section, the table has to be
        // turned round to keep its order of calls. A single 4-byte entry has no order.
        if (section->size > 4 && ((ctors && out == ".init_array") || (dtors && out == ".fini_array"))) {
            // Turning the table round works on whole words, each of which must be one relocated
            // pointer: a section of 12 bytes needs exactly three relocations.
            if (relocations->size() != section->size / 4) {
                ruk_error_handler("error: %s: size of section %s is not multiple of address size",
                                  ruk_display_name(input), ruk_display_name(section));
                return ruk_fail(ruk_error_type::bad_value);
            }
            // Only noted here. write_section swaps the words after relocation, because the
            // relocations' offsets refer to the original order.
            table.of(section).reverse_copy = true;
        }
        // Both steps have to come before relocate_section: the first settles which copy of a
        // discarded section is meant, the second replaces expression symbols by numbers.
        if (!check_discarded_references(input, section, *relocations, locals, sections) ||
            !evaluate_complex_symbols(input, section, *relocations, locals, sections, string_table))
            return false;
        auto* relocate = elf_link_hooks(output).relocate_section;
        if (!relocate)
            return ruk_fail(ruk_error_type::invalid_operation);
        // The answer 0 is a failure. The answer 2 asks for the section's relocations to be kept
        // even though the link as a whole does not keep them.
        const int done = relocate(output, link, input, section, contents, *relocations, locals, sections);
        if (done == 0)
            return false;
        if ((done == 2 || emitting()) &&
            !emit_relocs(input, section, *relocations, locals, sections, string_table))
            return false;
    }
    return write_section(section, contents);
}

// Reserves a zeroed table for each output section that keeps relocations. The size is fixed here,
// so later writers only fill slots.
bool final_link::size_output_relocs()
{
    for (ruk_section* out : output->sections) {
        ruk_elf_section_data* data = elf_section_data(out);
        // Run stores the count in one of the two fields and 0 in the other, so the sum is the
        // count whichever kind the section uses.
        const uint32_t count = data ? data->rel_count + data->rela_count : 0;
        if (!out->has(ruk_section::RELOC) || count == 0)
            continue;
        // The header of the section's preferred kind is taken if it exists, and otherwise
        // whichever one there is.
        ruk_elf_section_header* header = out->use_rela_p && data->rela_hdr ? data->rela_hdr
                                         : data->rel_hdr                    ? data->rel_hdr
                                                                            : data->rela_hdr;
        if (!header)
            continue;
        kept_relocs& each = kept[out];
        each.header = header;
        each.count = count;
        // Three relocations with an addend, at 12 bytes each, reserve 36 bytes. The list of
        // entries runs in parallel, one per slot.
        each.bytes.assign(size_t(count) * header->sh_entsize, 0);
        each.entries.assign(count, nullptr);
        header->sh_size = static_cast<uint32_t>(each.bytes.size());
    }
    return true;
}

// A local symbol that a kept relocation names is written even when it would have been left out.
bool final_link::local_output_index(ruk_file* input, uint32_t index, std::span<const ruk_elf_sym> locals,
                                    std::span<ruk_section* const> sections, uint32_t string_table, uint32_t& result)
{
    // Covers both the locals that output_local_symbols wrote and those that an earlier relocation
    // brought in here.
    if (index < local_indices.size() && local_indices[index] >= 0) {
        result = static_cast<uint32_t>(local_indices[index]);
        return true;
    }
    // With full stripping there is no symbol table that the relocation could refer to.
    if (link.strip == ruk_strip_mode::all)
        return ruk_fail(ruk_error_type::invalid_operation);
    ruk_elf_sym symbol = locals[index];
    ruk_section* section = sections[index];
    const char* name = ruk_elf_string_from_elf_section(input, string_table, symbol.st_name);
    if (!name)
        return false;
    if (section && section != ruk_absolute_section() && section != ruk_undefined_section() &&
        section->output_section) {
        symbol.st_shndx = output_index(section->output_section);
        symbol.st_value += section->output_offset + (link.relocatable_output ? 0 : section->output_section->vma);
    }
    // Symbols added here are appended while inputs are being linked, which is before the first
    // global is written, so they still fall within the local part of the table.
    result = symbol_count;
    switch (put_symbol(name, symbol, section)) {
    case outcome::failed: return false;
    case outcome::left_out: return ruk_fail(ruk_error_type::bad_value); // the relocation would have no symbol
    case outcome::written: break;
    }
    // Noted so that the next relocation against the same local reuses this symbol rather than
    // writing it again.
    local_indices[index] = result;
    return true;
}

// Rewrites a section's relocations for the output: offsets move to the output section, and symbols
// are renumbered to the output's table. Those against globals get symbol 0 for now and are
// completed in finish_output_relocs, since globals have no index yet.
bool final_link::emit_relocs(ruk_file* input, ruk_section* section, std::span<const ruk_elf_rela> relocs,
                             std::span<const ruk_elf_sym> locals, std::span<ruk_section* const> sections,
                             uint32_t string_table)
{
    ruk_section* out = section->output_section;
    const auto found = kept.find(out);
    if (found == kept.end())
        return true;
    kept_relocs& place = found->second;
    const ruk_elf_symbol_hashes hashes = table.of(input).symbol_hashes;
    const uint32_t first_global = elf_data(input).bad_symtab ? 0 : static_cast<uint32_t>(locals.size());
    const bool rela = place.header->sh_type == SHT_RELA;
    const bool section_relative = elf_backend(output).flags.rela_normal;
    std::vector<ruk_elf_rela> renumbered;
    std::vector<ruk_elf_link_hash_entry*> entries;
    // A place that editing removed keeps its count with a null relocation at the place before, which for the first
    // is where this section starts.
    ruk_vma previous = section->output_offset + (link.relocatable_output ? 0 : out->vma);
    for (const ruk_elf_rela& given : relocs) {
        ruk_elf_rela relocation = given;
        // A negative answer means that editing removed the place, as when a duplicate entry was
        // dropped. The slot is still used, as the table was sized with this relocation in it.
        const int64_t offset = ruk_elf_section_offset(link, section, relocation.r_offset);
        if (offset < 0) {
            relocation = {};
            relocation.r_offset = previous;
            renumbered.push_back(relocation);
            entries.push_back(nullptr);
            continue;
        }
        // A relocatable output counts the offset from the start of the section, a linked one gives
        // the address: offset 8 in a section placed at 0x20 becomes 0x28, or 0x8028 when the
        // output section is at 0x8000.
        relocation.r_offset = static_cast<ruk_vma>(offset) + section->output_offset +
                              (link.relocatable_output ? 0 : out->vma);
        previous = relocation.r_offset;
        const uint32_t index = relocation.symbol_index();
        ruk_elf_link_hash_entry* entry = nullptr;
        uint32_t symbol = 0;
        if (index == 0) {
            symbol = 0;
        } else if (index >= first_global) {
            const size_t slot = index - first_global;
            entry = slot < hashes.size() && hashes[slot] ? hashes[slot]->real_entry() : nullptr;
            if (!entry)
                return ruk_fail(ruk_error_type::bad_value);
            // The mark -2 makes output_global write the symbol in spite of the stripping policy.
            // An index of 0 or more is already final and is left alone.
            if (entry->symtab_index < 0)
                entry->symtab_index = -2;
        } else if (locals[index].type() == STT_SECTION) {
            ruk_section* home = sections[index];
            if (!home || !home->owner)
                return ruk_fail(ruk_error_type::bad_value);
            // A reference into a discarded copy is moved to the copy that was kept.
            if (elf_is_discarded(home) && home->kept_section)
                home = home->kept_section;
            // Against merged contents the back end made the addend reach its entity from this section's place.
            ruk_section* home_out = home->output_section;
            // Without a real output section there is no section symbol to name, so the relocation
            // is kept against symbol 0.
            if (!home_out || home_out == ruk_absolute_section() || home == ruk_absolute_section()) {
                symbol = 0;
            } else {
                const auto known = section_symbols.find(home_out);
                if (known == section_symbols.end())
                    return ruk_fail(ruk_error_type::bad_value);
                symbol = known->second;
                // The relocation now starts from the output section rather than the input section,
                // so the addend takes in the distance between them: an addend of 4 for an input
                // section placed at 0x20 becomes 0x24. Tables without addends are not adjusted
                // here, as their addends lie in the section's contents.
                if (rela && section_relative)
                    relocation.r_addend += static_cast<int32_t>(home->output_offset);
            }
        } else if (!local_output_index(input, index, locals, sections, string_table, symbol)) {
            return false;
        }
        // The symbol goes above the low 8 bits, which hold the type: symbol 5 with type 2 gives
        // 0x502. For a global the symbol part is 0 until the end of the link.
        relocation.r_info = (symbol << 8) | relocation.type();
        renumbered.push_back(relocation);
        entries.push_back(entry);
    }

    // The step that stores relocations is a function of its own, so that a back end's hook can
    // change, add or drop some and then store them. It must pass one global, or null, for each
    // relocation.
    const ruk_elf_link_hooks::reloc_writer write = [&](std::span<const ruk_elf_rela> relocs,
                                                       std::span<ruk_elf_link_hash_entry* const> globals) {
        // Refuses to write beyond the reserved table, which would happen if more relocations came
        // than run had counted.
        if (place.written + relocs.size() > place.count || globals.size() != relocs.size()) {
            ruk_error_handler("%s: relocation size mismatch in %s section %s", ruk_display_name(output),
                              ruk_display_name(input), ruk_display_name(section));
            return ruk_fail(ruk_error_type::wrong_format);
        }
        const uint32_t width = place.header->sh_entsize;
        for (size_t i = 0; i < relocs.size(); ++i) {
            byte* to = &place.bytes[size_t(place.written) * width];
            store_u32(to, order, relocs[i].r_offset);
            store_u32(to + 4, order, relocs[i].r_info);
            if (rela)
                store_u32(to + 8, order, static_cast<uint32_t>(relocs[i].r_addend));
            // Remembering the global beside its slot is what allows finish_output_relocs to fill
            // in the index later.
            place.entries[place.written] = globals[i];
            ++place.written;
        }
        return true;
    };
    if (auto* hook = elf_link_hooks(output).emit_relocs)
        return hook(output, link, section, renumbered, entries, write);
    return write(renumbered, entries);
}

// A relocation that the link itself asks for, at a place of its choosing in an output section.
bool final_link::reloc_link_order(ruk_section* out, const ruk_link_order& order)
{
    const ruk_link_reloc_request& request = *order.reloc;
    const ruk_reloc_howto* howto = ruk_reloc_type_lookup(output, request.code);
    if (!howto)
        return ruk_fail(ruk_error_type::bad_value);
    const auto found = kept.find(out);
    // Run counted this request, so its section must have a table by now.
    if (found == kept.end()) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    kept_relocs& place = found->second;
    ruk_vma addend = request.addend;
    uint32_t symbol = 0;
    ruk_elf_link_hash_entry* entry = nullptr;
    if (order.type == ruk_link_order::kind::section_reloc) {
        // The request may name an input section or an output section; either way the relocation
        // uses the output section's symbol.
        ruk_section* target = request.section && request.section->output_section ? request.section->output_section
                                                                                  : request.section;
        const auto known = target ? section_symbols.find(target) : section_symbols.end();
        RUK_ASSERT(known != section_symbols.end());
        symbol = known != section_symbols.end() ? known->second : 0;
    } else {
        // The lookup follows the link's wrapping of symbol names, so the request reaches the same
        // symbol as an ordinary reference would.
        auto* named = static_cast<ruk_elf_link_hash_entry*>(ruk_wrapped_link_hash_lookup(
            output, link, request.name ? request.name : "", ruk_hash_mode::find, true));
        // For a defined symbol the relocation is made against the symbol of its output section
        // instead, with the addend raised by that section's address and the input section's offset
        // in it. The entry stays null, so the index written below is final.
        if (named && named->is_defined() && named->section && named->section->output_section) {
            ruk_section* home = named->section->output_section;
            const auto known = section_symbols.find(home);
            symbol = known != section_symbols.end() ? known->second : 0;
            addend += home->vma + named->section->output_offset;
        } else if (named) {
            // A symbol without a place in the output is named itself. It is marked so that
            // stripping does not drop it, and its index is filled in at the end.
            if (named->symtab_index < 0)
                named->symtab_index = -2;
            entry = named;
        } else if (!link.link_callbacks->report_unattached_reloc(request.name ? request.name : "", {})) {
            return false;
        }
    }

    // Types that keep their addend in the section's contents need it written there. The field
    // starts as zeros, so the addend is all that it holds afterwards. An overflow is reported, and
    // the callback decides whether the link goes on.
    if (howto->partial_in_place && addend != 0) {
        std::vector<byte> field(ruk_get_reloc_size(*howto), 0);
        switch (ruk_relocate_contents(*howto, output, addend, field)) {
        case ruk_reloc_status::ok: break;
        case ruk_reloc_status::overflow:
            if (!link.link_callbacks->report_reloc_overflow(
                    nullptr, request.name ? request.name : ruk_display_name(request.section), howto->name ? howto->name : "",
                    addend, {}))
                return false;
            break;
        default: RUK_ABORT();
        }
        if (!ruk_set_section_contents(output, out, field, order.offset))
            return false;
    }
    if (place.written >= place.count) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    const uint32_t width = place.header->sh_entsize;
    byte* to = &place.bytes[size_t(place.written) * width];
    // As in emit_relocs, the place is an offset for a relocatable output and an address for a
    // linked one.
    store_u32(to, order_of_output(), order.offset + (link.relocatable_output ? 0 : out->vma));
    store_u32(to + 4, order_of_output(), (symbol << 8) | howto->type);
    if (place.header->sh_type == SHT_RELA)
        store_u32(to + 8, order_of_output(), addend);
    place.entries[place.written] = entry;
    ++place.written;
    return true;
}

// Once the globals have their places in ".symtab", the relocations against them name those places.
void final_link::finish_output_relocs()
{
    // Must run after both passes of output_global, which assign the indices. Slots with a null
    // entry were complete when they were written and are passed over.
    for (auto& [out, place] : kept) {
        const uint32_t width = place.header->sh_entsize;
        for (uint32_t i = 0; i < place.written; ++i) {
            const ruk_elf_link_hash_entry* entry = place.entries[i];
            if (!entry)
                continue;
            RUK_ASSERT(entry->symtab_index >= 0);
            // The second word of a record holds the symbol and the type, whether the record has an
            // addend or not. Only the symbol part is replaced: type 2 against symbol 0x1f becomes
            // 0x1f02.
            byte* at = &place.bytes[size_t(i) * width + 4];
            const uint32_t info = load_u32(at, order);
            store_u32(at, order, (static_cast<uint32_t>(std::max(entry->symtab_index, 0)) << 8) | (info & 0xff));
        }
        // The tables here go away with this object, so the header is given a copy in the output's
        // own memory, which is still there when the file is finished.
        place.header->contents = output->memory.copy_array(std::span<const byte>(place.bytes));
        place.header->sh_size = static_cast<uint32_t>(place.bytes.size());
    }
}

// Links one input as a whole: its symbols are read, its locals are written, then each of its
// sections that reaches the output is relocated. Run calls it once per input, at the first of its
// sections that it meets.
bool final_link::link_input(ruk_file* input)
{
    // A shared object is only referred to; none of its contents is copied.
    if (input->flags & FILE_DYNAMIC)
        return true;
    const ruk_elf_file_data& elf = elf_data(input);
    uint32_t local_count = 0;
    uint32_t string_table = 0;
    if (elf.symtab_index) {
        const ruk_elf_section_header& header = elf.section_headers[elf.symtab_index];
        const uint32_t count = ruk_elf_entry_count(header);
        // The header's sh_info is the number of locals, capped by the number of symbols that the
        // table really has. For a damaged table, where the two kinds are mixed, the whole of it is
        // read.
        local_count = elf.bad_symtab ? count : std::min(header.sh_info, count);
        string_table = header.sh_link;
    }
    auto locals = ruk_elf_get_elf_syms(input, elf.symtab_index, 0, local_count);
    if (!locals)
        return false;
    // Indices belong to one input, so those of the previous input are wiped before the first
    // lookup.
    local_indices.assign(locals->size(), -1);
    std::vector<ruk_section*> sections(locals->size());
    // Runs parallel to the locals, so that later steps find a symbol's section by the symbol's own
    // index.
    for (size_t index = 0; index < locals->size(); ++index)
        sections[index] = elf_section_of_index(input, (*locals)[index].st_shndx);
    // The locals go first, so that the relocations of the sections below mostly find their indices
    // already assigned.
    if (!output_local_symbols(input, *locals, sections, string_table))
        return false;

    for (ruk_section* section : input->sections) {
        // Run marked the sections that some output section takes in. The others were dropped from
        // the link.
        if (!section->linker_mark)
            continue;
        if (link.relocatable_output && section->has(ruk_section::GROUP) &&
            !section->has(ruk_section::LINKER_CREATED) &&
            !sign_group(input, section, *locals, sections, string_table))
            return false;
        // Sections that the linker made are written by write_linker_sections or by the back end
        // once their contents are complete. An empty section is still visited when it has
        // relocations.
        if (!section->has(ruk_section::HAS_CONTENTS) || section->has(ruk_section::LINKER_CREATED) ||
            (section->size == 0 && !section->has(ruk_section::RELOC)))
            continue;
        if (!relocate_and_write(input, section, *locals, sections, string_table))
            return false;
    }
    return true;
}

// The output group of a relocatable link is named by the symbol that named the input group. A global one has its
// place in ".symtab" only once the globals are written, so the group carries a marker until then.
bool final_link::sign_group(ruk_file* input, ruk_section* group, std::span<const ruk_elf_sym> locals,
                            std::span<ruk_section* const> sections, uint32_t string_table)
{
    ruk_elf_section_data* out = group->output_section ? elf_section_data(group->output_section) : nullptr;
    if (!out)
        return true;
    // In a group section's header, sh_info is the index of the signature symbol in the input's
    // symbol table.
    const uint32_t index = elf_section_data(group)->this_hdr.sh_info;
    const bool bad_symtab = elf_data(input).bad_symtab;
    const auto unsigned_group = [&] {
        ruk_error_handler("%s: group section `%s' has no signature symbol", ruk_display_name(input),
                          ruk_display_name(group));
        return ruk_fail(ruk_error_type::bad_value);
    };
    if (index == 0)
        return unsigned_group();
    // With 10 locals, index 12 is global slot 2. In a damaged table the slots start at symbol 0,
    // so the index is used as it stands.
    if (index >= locals.size() || (bad_symtab && !sections[index])) {
        const size_t slot = index - (bad_symtab ? 0 : locals.size());
        const ruk_elf_symbol_hashes hashes = table.of(input).symbol_hashes;
        ruk_elf_link_hash_entry* entry = slot < hashes.size() && hashes[slot] ? hashes[slot]->real_entry() : nullptr;
        if (!entry)
            return unsigned_group();
        if (entry->symtab_index < 0)
            entry->symtab_index = -2; // written whatever the stripping says
        // The marker stands until set_group_contents runs, which is after the globals have
        // received their indices.
        out->this_hdr.sh_info = ruk_elf_global_signature;
        return true;
    }
    // A group signed by a section symbol is signed in the output by the symbol of the section's
    // output section, as input section symbols are not copied.
    if (locals[index].type() == STT_SECTION) {
        const ruk_section* home = sections[index];
        const auto known = home && home->output_section ? section_symbols.find(home->output_section)
                                                        : section_symbols.end();
        if (known == section_symbols.end())
            return unsigned_group();
        out->this_hdr.sh_info = known->second;
        return true;
    }
    uint32_t symbol = 0;
    // Writes the signature even if the discarding of locals had left it out, since the group
    // cannot go without it.
    if (!local_output_index(input, index, locals, sections, string_table, symbol))
        return false;
    out->this_hdr.sh_info = symbol;
    return true;
}

// Once every symbol has its index, the groups of a relocatable output list their members and name their signatures.
bool final_link::set_group_contents()
{
    if (!link.relocatable_output)
        return true;
    for (ruk_section* out : output->sections)
        if (!ruk_elf_set_group_contents(output, out, &link))
            return false;
    return true;
}

// An undefined symbol that only shared objects refer to is the policy's to report.
bool final_link::report_unresolved(ruk_elf_link_hash_entry& entry)
{
    // The answer true means that the link may go on. Nothing is reported for weak references, for
    // symbols that regular inputs refer to unless unused sections were collected, for those that
    // the back end or the policy ignores, or for those that a version check accounts for.
    auto* ignore = elf_link_hooks(output).ignore_undefined_symbol;
    if (entry.type != ruk_link_hash_type::undefined || !entry.shared_ref || (entry.regular_ref && !link.gc_sections) ||
        (ignore && ignore(entry)) || link.unresolved_in_shared == ruk_unresolved_policy::ignore ||
        ruk_elf_link_check_versioned_symbol(link, entry))
        return true;
    // The referring file is named only if it was a shared object; with a regular reference as
    // well, the recorded referrer does not tell where the trouble lies.
    const ruk_link_place place{.file = entry.regular_ref ? nullptr : entry.referrer};
    if (link.link_callbacks->report_undefined_symbol(entry.string, place,
                                                     link.unresolved_in_shared == ruk_unresolved_policy::error))
        return true;
    return ruk_fail(ruk_error_type::bad_value);
}

// Stores a symbol at its reserved slot in the contents of ".dynsym", which were sized before the
// link. The slots may be filled in any order, unlike those of ".symtab".
bool final_link::write_dynamic_symbol(int32_t index, const ruk_elf_sym& symbol)
{
    std::vector<byte> bytes;
    // The dynamic symbols have no table of extended section indices here, so an index that does
    // not fit the 16-bit field, or that would be read as a reserved one, ends the link.
    if (ruk_elf32_swap_symbol_out(bytes, order, symbol) || (symbol.st_shndx >= 0xff00 && symbol.st_shndx < SHN_LORESERVE)) {
        ruk_error_handler("%s: Too many sections: %d (>= %d)", ruk_display_name(output), int(output->section_count()),
                          int(SHN_LORESERVE));
        return ruk_fail(ruk_error_type::nonrepresentable_section);
    }
    // Slot 3 with records of 16 bytes starts at byte 48. A negative index gives a meaningless
    // offset, but the test below refuses it before the offset is used.
    const size_t at = size_t(index) * sizes::sym_size;
    if (index < 0 || at + bytes.size() > dynsym->contents.size()) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    std::copy(bytes.begin(), bytes.end(), dynsym->contents.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// ".dynsym", with the symbol's chain in ".hash" and its version in ".gnu.version".
bool final_link::output_dynamic_symbol(ruk_elf_link_hash_entry& entry, ruk_elf_sym symbol)
{
    const std::string_view name = entry.string;
    const size_t at = name.rfind('@');
    // A name such as "f@V1" asks for a version. Without a version from the output or from a shared
    // object there is nothing to bind it to. A bare "@" at the very end is let through.
    if (at != std::string_view::npos && at + 1 < name.size() && !entry.version_node && !entry.version_def) {
        ruk_error_handler("%s: No symbol version section for versioned symbol `%s'", ruk_display_name(output),
                          std::string(name));
        return false;
    }
    // The name's offset refers to ".dynstr" here. The symbol is a copy, so the caller's record for
    // ".symtab" is not disturbed.
    symbol.st_name = entry.dynstr_offset;
    if (!write_dynamic_symbol(entry.dynsym_index, symbol))
        return false;
    if (hash && table.hash_bucket_count > 0) {
        const uint32_t width = hash->entsize ? hash->entsize : 4;
        if (width != 4)
            RUK_ABORT();
        // The table is two header words, the buckets, then one chain word per dynamic symbol. With
        // 3 buckets, hash value 7 falls into bucket 1 at byte 12, and the chain word of symbol 5
        // is at byte 40.
        const size_t bucket = 4 * (2 + size_t(entry.hash_value % table.hash_bucket_count));
        const size_t chain = 4 * (2 + size_t(table.hash_bucket_count) + size_t(entry.dynsym_index));
        if (chain + 4 <= hash->contents.size()) {
            // The symbol becomes the head of its bucket, and the old head becomes its successor.
            // The old head must be read before the bucket is overwritten, or the rest of the chain
            // would be lost.
            const uint32_t previous = load_u32(&hash->contents[bucket], order);
            store_u32(&hash->contents[bucket], order, static_cast<uint32_t>(entry.dynsym_index));
            store_u32(&hash->contents[chain], order, previous);
        }
    }
    if (versym && !versym->contents.empty()) {
        uint16_t version = 0;
        if (entry.regular_def) {
            // A definition without a version gets 1, the version for plain global symbols; one
            // with a version node gets the node's number plus one. When exports get a default
            // version, both move up by one, so number 1 gives 2, or 3 in that case.
            version = static_cast<uint16_t>(entry.version_node ? entry.version_node->version_number + 1 : 1);
            if (link.default_symver_for_exports)
                ++version;
        } else if (entry.version_def) {
            // A symbol from a shared object takes the number under which that version was entered
            // among the needed ones, or 0 if it was not entered.
            const auto found = table.version_references.find(entry.version_def);
            version = found == table.version_references.end() ? 0 : static_cast<uint16_t>(found->second + 1);
        }
        // The top bit marks a version that a reference without a version must not bind to.
        if (entry.hidden_version)
            version |= 0x8000;
        const size_t place = 2 * size_t(entry.dynsym_index);
        if (place + 2 <= versym->contents.size())
            store_u16(&versym->contents[place], order, version);
    }
    return true;
}

// Writes one entry of the hash table to ".symtab", and to ".dynsym" if it has a place there. Run
// goes over the table twice, and an entry is dealt with only in the pass that suits it, because
// locals have to come before globals.
bool final_link::output_global(ruk_elf_link_hash_entry& entry, bool local_pass)
{
    ruk_elf_link_hash_entry* real = &entry;
    // A warning entry only wraps the symbol that it warns about, and that symbol is the one to
    // write.
    if (real->type == ruk_link_hash_type::warning)
        real = static_cast<ruk_elf_link_hash_entry*>(real->real);
    // A name that was looked up but never defined or referred to has nothing to write.
    if (real->type == ruk_link_hash_type::fresh)
        return true;
    const bool local = is_written_local(link, *real);
    if (local_pass != local)
        return true;
    if (!report_unresolved(*real))
        return false;

    // A symbol that is local to the executable is not offered to the dynamic linker, so a shared
    // object that refers to it could not find it at run time. The link stops instead.
    if (link.make_executable && !link.relocatable_output && real->made_local && real->regular_def &&
        real->shared_ref && !real->has_shared_def && !real->weak_in_shared &&
        !ruk_elf_link_check_versioned_symbol(link, *real)) {
        const char* kind = real->visibility() == STV_INTERNAL ? "internal"
                           : real->visibility() == STV_HIDDEN ? "hidden"
                                                              : "local";
        const ruk_section* home = real->section;
        const ruk_file* definer = home && home != ruk_absolute_section() && home->owner ? home->owner : output;
        ruk_error_handler("%s: %s symbol `%s' in %s is referenced by DSO", ruk_display_name(output), kind,
                          std::string(real->string), ruk_display_name(definer));
        return ruk_fail(ruk_error_type::bad_value);
    }

    // Decides about ".symtab" alone. The mark -2, set for symbols that a kept relocation or a
    // group names, overrides the stripping policy and the test for symbols that only shared
    // objects mention.
    bool strip = real->symtab_index != -2 &&
                 (((real->shared_def || real->shared_ref || real->type == ruk_link_hash_type::fresh) &&
                   !real->regular_def && !real->regular_ref) ||
                  link.strip == ruk_strip_mode::all ||
                  (link.strip == ruk_strip_mode::some &&
                   !(link.keep_names && link.keep_names->lookup(real->string))));
    // Definitions and references that come from a plugin's file stay out of ".symtab", and this
    // holds even for a symbol marked as needed.
    if (real->is_defined() && real->section && real->section->owner &&
        (real->section->owner->flags & FILE_PLUGIN))
        strip = true;
    if (real->is_undefined() && real->referrer && (real->referrer->flags & FILE_PLUGIN))
        strip = true;
    // A stripped symbol can be dropped at once only if no dynamic data depends on it. Dynamic
    // symbols, indirect functions and symbols made local go on, as the back end may still have PLT
    // or GOT entries to finish for them.
    if (strip && real->dynsym_index == -1 && real->sym_type != STT_GNU_IFUNC && !real->made_local)
        return true;

    ruk_elf_sym symbol;
    symbol.st_size = real->size;
    // The low two bits are the visibility, which means nothing for a local symbol and is cleared.
    symbol.st_other = local ? real->sym_other & ~3 : real->sym_other;
    symbol.st_target_internal = real->target_flags;
    uint8_t binding = STB_GLOBAL;
    // The order of the tests matters: being local outranks a unique or weak binding.
    if (local)
        binding = STB_LOCAL;
    else if (real->unique_binding)
        binding = STB_GNU_UNIQUE;
    else if (real->type == ruk_link_hash_type::weak_defined || real->type == ruk_link_hash_type::weak_undefined)
        binding = STB_WEAK;
    uint8_t type = real->sym_type;
    ruk_section* input_section = nullptr;

    switch (real->type) {
    case ruk_link_hash_type::undefined:
    case ruk_link_hash_type::weak_undefined: symbol.st_shndx = SHN_UNDEF; break;
    case ruk_link_hash_type::defined:
    case ruk_link_hash_type::weak_defined: {
        ruk_section* section = real->section;
        input_section = section;
        ruk_section* out = section ? section->output_section : nullptr;
        if (section == ruk_absolute_section()) {
            symbol.st_shndx = SHN_ABS;
            symbol.st_value = real->value;
        } else if (!out || out == ruk_absolute_section()) {
            // A definition in a shared object has no place in this output, so here the symbol is
            // undefined and gets resolved at run time.
            RUK_ASSERT(!section || !section->owner || (section->owner->flags & FILE_DYNAMIC) || out);
            symbol.st_shndx = SHN_UNDEF;
        } else {
            symbol.st_shndx = output_index(out);
            if (symbol.st_shndx == SHN_BAD) {
                ruk_error_handler("%s: could not find output section %s for input section %s",
                                  ruk_display_name(output), ruk_display_name(out), ruk_display_name(section));
                return ruk_fail(ruk_error_type::nonrepresentable_section);
            }
            // The same sum as for locals: the value and the input section's offset, then the
            // section's address in a linked output, and less the start of the thread-local data
            // for a thread-local symbol.
            symbol.st_value = real->value + section->output_offset;
            if (!link.relocatable_output) {
                symbol.st_value += out->vma;
                if (type == STT_TLS && table.tls_section)
                    symbol.st_value -= table.tls_section->vma;
            }
        }
        break;
    }
    case ruk_link_hash_type::common:
        symbol.st_shndx = SHN_COMMON;
        // The value of a common symbol is its alignment rather than an address: power 3 gives 8.
        // The cap of 31 keeps the shift within 32 bits.
        symbol.st_value = 1u << std::min(real->alignment_power, 31u);
        break;
    case ruk_link_hash_type::indirect: return true; // the target is written under its own name
    default: return true;
    }
    symbol.st_info = static_cast<uint8_t>((binding << 4) | (type & 0xf));

    const ruk_elf_link_hooks& hooks = elf_link_hooks(output);
    const bool regular_ifunc = real->sym_type == STT_GNU_IFUNC && real->regular_def && !link.relocatable_output;
    // True when the dynamic sections hold something for this symbol. One that was made local
    // counts only in a shared output, and there not when it is a weak undefined symbol with a
    // visibility other than the default.
    const bool dynamic = (real->dynsym_index != -1 || real->made_local) &&
                         (!real->made_local || (link.make_shared && (real->visibility() == STV_DEFAULT ||
                                                                     real->type != ruk_link_hash_type::weak_undefined))) &&
                         table.dynamic_sections_made;
    // The back end fills in the symbol's PLT and GOT entries and may change the record, for
    // example its section or value. The binding and type are therefore read back from it
    // afterwards.
    if ((regular_ifunc || dynamic) && hooks.finish_dynamic_symbol &&
        !hooks.finish_dynamic_symbol(output, link, *real, symbol))
        return false;
    binding = symbol.binding();
    type = symbol.type();

    if (symbol.st_shndx == SHN_UNDEF && real->regular_ref && (binding == STB_GLOBAL || binding == STB_WEAK)) {
        // What stays undefined is weak only if no regular input refers to it strongly. A
        // definition in a shared object does not decide that.
        binding = real->regular_nonweak_ref ? STB_GLOBAL : STB_WEAK;
        // An indirect function is resolved where it is defined, so a mere reference to one is
        // written as an ordinary function.
        if (type == STT_GNU_IFUNC)
            type = STT_FUNC;
    }
    // The size belongs to the shared object's definition, and that may change without this output
    // being linked again.
    if (symbol.st_shndx == SHN_UNDEF && real->shared_def && !real->regular_def)
        symbol.st_size = 0;
    symbol.st_info = static_cast<uint8_t>((binding << 4) | (type & 0xf));
    // A symbol with restricted visibility has to be defined within the output, so no shared object
    // may supply it at run time. Weak ones may stay undefined.
    if (!link.relocatable_output && real->type == ruk_link_hash_type::undefined && real->visibility() != 0 &&
        binding != STB_WEAK && !real->regular_def) {
        const char* kinds[] = {"", "internal", "hidden", "protected"};
        ruk_error_handler("%s: %s symbol `%s' isn't defined", ruk_display_name(output), kinds[real->visibility()],
                          std::string(real->string));
        return ruk_fail(ruk_error_type::bad_value);
    }
    // Comes before the test on stripping, since a stripped file still needs its dynamic symbols.
    if (dynsym && real->dynsym_index != -1 && table.dynamic_sections_made &&
        !output_dynamic_symbol(*real, symbol))
        return false;

    if (strip || (input_section && input_section->has(ruk_section::EXCLUDE)))
        return true;
    const int32_t index = static_cast<int32_t>(symbol_count);
    const outcome done = put_symbol(real->string.data(), symbol, input_section, real);
    // The index is stored only for a symbol that was written; finish_output_relocs relies on it
    // for each global that a kept relocation names.
    if (done == outcome::written)
        real->symtab_index = index;
    return done != outcome::failed;
}

// The section symbols and the local symbols of ".dynsym" come before its globals.
bool final_link::output_local_dynamic_symbols()
{
    if (!dynsym || !dynsym->output_section || dynsym->output_section == ruk_absolute_section())
        return true;
    int32_t last = 0;
    // Section symbols are wanted only where dynamic relocations may refer to sections, in output
    // that can be loaded at any address.
    if (link.make_shared || table.relocatable_exec) {
        for (ruk_section* out : output->sections) {
            const int32_t index = table.of(out).dynsym_index;
            if (index <= 0)
                continue;
            const ruk_elf_section_data* data = elf_section_data(out);
            RUK_ASSERT(data && data->this_index > 0);
            ruk_elf_sym symbol;
            symbol.st_value = out->vma;
            symbol.st_info = (STB_LOCAL << 4) | STT_SECTION;
            symbol.st_shndx = data ? data->this_index : 0;
            if (!write_dynamic_symbol(index, symbol))
                return false;
            last = std::max(last, index);
        }
    }
    for (const ruk_elf_link_local_dynamic_entry* each = table.local_dynsyms; each; each = each->next) {
        ruk_elf_sym symbol = each->symbol;
        // Clears the visibility bits, as for other locals.
        symbol.st_other &= ~3;
        ruk_section* section = elf_section_of_index(each->input, each->symbol.st_shndx);
        // A reserved index, such as that of an absolute symbol, passes through unchanged, and so
        // does the value.
        if (section && section != ruk_absolute_section() && section != ruk_undefined_section() &&
            section->output_section) {
            symbol.st_shndx = output_index(section->output_section);
            symbol.st_value += section->output_section->vma + section->output_offset;
        }
        if (!write_dynamic_symbol(each->dynindx, symbol))
            return false;
        last = std::max(last, each->dynindx);
    }
    // ELF wants the index of the first global here. If the last local is at 4 this is 5, and
    // without locals it is 1, just past the null symbol.
    if (ruk_elf_section_data* data = elf_section_data(dynsym->output_section))
        data->this_hdr.sh_info = static_cast<uint32_t>(last + 1);
    return true;
}

// With combined dynamic relocations, the relative ones come first and the others are grouped by symbol, so that the
// dynamic linker can cache its lookups; the answer is how many are relative.
uint32_t sort_dynamic_relocs(ruk_file* output, ruk_link_info& link, uint32_t& sorted_type)
{
    // Stays 0 until the tables have really been sorted, which tells finish_dynamic_sections not to
    // add a count for an unsorted table.
    sorted_type = 0;
    if (!link.combine_dynamic_relocs)
        return 0;
    ruk_section* rela = ruk_get_section_by_name(output, ".rela.dyn");
    ruk_section* rel = ruk_get_section_by_name(output, ".rel.dyn");
    const bool have_rela = rela && rela->size > 0;
    const bool have_rel = rel && rel->size > 0;
    if (!have_rela && !have_rel)
        return 0;
    bool use_rela = have_rela;
    if (have_rela && have_rel) {
        // With both kinds present, the sizes of the pieces tell which one is in use. At 12 and 8
        // bytes per record, 36 bytes can only be the larger kind and 16 only the smaller; 24 fits
        // both and decides nothing, and 20 fits neither and is an error.
        int decided = 0; // 1 RELA, 2 REL
        for (ruk_section* out : {rela, rel})
            for (const ruk_link_order* order = out->map_head; order; order = order->next) {
                if (order->type != ruk_link_order::kind::indirect)
                    continue;
                const uint32_t size = order->section->size;
                const bool as_rela = size % sizes::rela_size == 0, as_rel = size % sizes::rel_size == 0;
                int here = as_rela && !as_rel ? 1 : as_rel && !as_rela ? 2 : 0;
                if (!as_rela && !as_rel) {
                    ruk_error_handler("%s: Unable to sort relocs - they are of an unknown size",
                                      ruk_display_name(output));
                    ruk_set_error(ruk_error_type::invalid_operation);
                    return 0;
                }
                if (here && decided && here != decided) {
                    ruk_error_handler("%s: Unable to sort relocs - they are in more than one size",
                                      ruk_display_name(output));
                    ruk_set_error(ruk_error_type::invalid_operation);
                    return 0;
                }
                if (here)
                    decided = here;
            }
        use_rela = decided != 2;
    }
    ruk_section* out = use_rela ? rela : rel;
    const uint32_t width = use_rela ? sizes::rela_size : sizes::rel_size;
    uint64_t total = 0;
    for (const ruk_link_order* order = out->map_head; order; order = order->next)
        if (order->type == ruk_link_order::kind::indirect)
            total += order->section->size;
    // Sorting needs the output section to be made up wholly of input sections. Anything else in it
    // would have no contents here to move records through.
    if (total != out->size || total < width)
        return 0;

    struct record {
        uint32_t key = 0;
        ruk_elf_reloc_class kind = ruk_elf_reloc_class::normal;
        ruk_elf_rela reloc;
    };
    const size_t count = out->size / width;
    std::vector<record> records(count);
    auto* classify = elf_backend(output).reloc_type_class;
    const byte_order order = output->target->data_order();
    for (const ruk_link_order* each = out->map_head; each; each = each->next) {
        if (each->type != ruk_link_order::kind::indirect)
            continue;
        ruk_section* input = each->section;
        // Contents that are not in memory cannot be sorted. Nothing has been written back at this
        // point, so giving up leaves the tables as they were.
        if (input->contents.size() < input->size)
            return 0;
        for (size_t i = 0; i < input->size / width; ++i) {
            // A record's slot comes from its place in the output, so a piece placed at byte 24
            // with 12-byte records starts at slot 2.
            record& slot = records[input->output_offset / width + i];
            byte_cursor in = elf_cursor(output, std::span(input->contents).subspan(i * width, width));
            if (use_rela) {
                slot.reloc = ruk_elf_swap_in<ruk_elf_rela>(in);
            } else {
                const auto plain = ruk_elf_swap_in<ruk_elf_rel>(in);
                // The addend stays 0 and is not written back for this kind, as the record has no
                // field for it.
                slot.reloc = {};
                slot.reloc.r_offset = plain.r_offset;
                slot.reloc.r_info = plain.r_info;
            }
            slot.kind = classify ? classify(ruk_elf_rel{.r_offset = slot.reloc.r_offset, .r_info = slot.reloc.r_info})
                                 : ruk_elf_reloc_class::normal;
        }
    }
    constexpr uint32_t symbol_mask = 0xffffff00;
    // The first sort puts relative relocations in front, then brings those of one symbol together,
    // lowest offset first. The second sort needs these runs to find its keys.
    std::stable_sort(records.begin(), records.end(), [](const record& a, const record& b) {
        const bool ra = a.kind == ruk_elf_reloc_class::relative, rb = b.kind == ruk_elf_reloc_class::relative;
        if (ra != rb)
            return ra;
        if ((a.reloc.r_info & symbol_mask) != (b.reloc.r_info & symbol_mask))
            return (a.reloc.r_info & symbol_mask) < (b.reloc.r_info & symbol_mask);
        return a.reloc.r_offset < b.reloc.r_offset;
    });
    uint32_t relative = 0;
    while (relative < count && records[relative].kind == ruk_elf_reloc_class::relative)
        ++relative;
    // Each record gets the lowest offset of its symbol's run as its key. With symbol 3 at 0x300
    // and symbol 5 at 0x100 and 0x400, the keys are 0x300, 0x100 and 0x100, so the second sort
    // puts both records of symbol 5 first, and the groups follow the order of memory.
    for (size_t i = relative; i < count; ++i)
        records[i].key = i > relative && (records[i].reloc.r_info & symbol_mask) ==
                                             (records[i - 1].reloc.r_info & symbol_mask)
                             ? records[i - 1].key
                             : records[i].reloc.r_offset;
    // Within a group, ordinary relocations precede those for PLT slots, and copy relocations come
    // last.
    const auto rank = [](ruk_elf_reloc_class kind) {
        return kind == ruk_elf_reloc_class::copy ? 2 : kind == ruk_elf_reloc_class::plt ? 1 : 0;
    };
    std::stable_sort(records.begin() + relative, records.end(), [&](const record& a, const record& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (rank(a.kind) != rank(b.kind))
            return rank(a.kind) < rank(b.kind);
        return a.reloc.r_offset < b.reloc.r_offset;
    });
    // The sorted records go back into the input pieces by the same slots. A record may thereby end
    // up in a different piece, which does not matter, as the pieces lie side by side in the
    // output.
    for (const ruk_link_order* each = out->map_head; each; each = each->next) {
        if (each->type != ruk_link_order::kind::indirect)
            continue;
        ruk_section* input = each->section;
        for (size_t i = 0; i < input->size / width; ++i) {
            const record& slot = records[input->output_offset / width + i];
            byte* to = &input->contents[i * width];
            store_u32(to, order, slot.reloc.r_offset);
            store_u32(to + 4, order, slot.reloc.r_info);
            if (use_rela)
                store_u32(to + 8, order, static_cast<uint32_t>(slot.reloc.r_addend));
        }
    }
    sorted_type = use_rela ? SHT_RELA : SHT_REL;
    return relative;
}

// The input section that an SHF_LINK_ORDER section follows, for an input of the output's kind; else null.
const ruk_section* linked_section(const ruk_section* section)
{
    // The answer is SECTION itself when it carries the flag and its link lies within the owner's
    // headers, and null otherwise. sort_link_order_sections uses it only as a yes or no;
    // linked_section_vma finds the section that is followed.
    const ruk_file* owner = section->owner;
    const ruk_elf_section_data* data = elf_section_data(section);
    const ruk_elf_file_data* elf = owner ? find_elf_data(owner) : nullptr;
    if (!data || !elf || data->this_index >= elf->section_headers.size() ||
        !(data->this_hdr.sh_flags & SHF_LINK_ORDER) || data->this_hdr.sh_link >= elf->section_headers.size())
        return nullptr;
    return section;
}

ruk_vma linked_section_vma(const ruk_section* section)
{
    const uint32_t link = elf_section_data(section)->this_hdr.sh_link;
    // A section that names no target is only warned about. It counts as address 0 and so sorts to
    // the front.
    if (link == 0) {
        if (auto* handler = elf_backend(section->owner).link_order_error_handler)
            handler(section->owner, section);
        ruk_error_handler("%s: warning: sh_link not set for section `%s'", ruk_display_name(section->owner),
                          ruk_display_name(section));
        return 0;
    }
    const ruk_section* target = ruk_section_from_elf_index(section->owner, link);
    // A target that did not reach the output also counts as address 0.
    return target && target->output_section ? target->output_section->vma + target->output_offset : 0;
}

// Sections that say which code they describe come in the order of that code.
bool sort_link_order_sections(ruk_file* output, ruk_section* out)
{
    // These hold the latest order of each sort. As soon as both are set the section is mixed, and
    // there is no rule for where the unordered part should go, so the link fails.
    const ruk_link_order* ordered = nullptr;
    const ruk_link_order* unordered = nullptr;
    std::vector<ruk_link_order*> orders;
    for (ruk_link_order* order = out->map_head; order; order = order->next) {
        const bool is_ordered = order->type == ruk_link_order::kind::indirect && order->section &&
                                order->section->owner && order->section->owner->flavour() == ruk_flavour::elf &&
                                linked_section(order->section);
        (is_ordered ? ordered : unordered) = order;
        orders.push_back(order);
        if (ordered && unordered) {
            if (unordered->type == ruk_link_order::kind::indirect && unordered->section)
                ruk_error_handler("%s has both ordered [`%s' in %s] and unordered [`%s' in %s] sections",
                                  ruk_display_name(out), ruk_display_name(ordered->section),
                                  ruk_display_name(ordered->section->owner), ruk_display_name(unordered->section),
                                  ruk_display_name(unordered->section->owner));
            else
                ruk_error_handler("%s has both ordered and unordered sections", ruk_display_name(out));
            return ruk_fail(ruk_error_type::bad_value);
        }
    }
    if (!ordered)
        return true;
    std::vector<std::pair<ruk_vma, ruk_link_order*>> by_address;
    for (ruk_link_order* order : orders)
        by_address.emplace_back(linked_section_vma(order->section), order);
    // The sort is stable, so sections that follow the same address stay in the order of the link.
    std::stable_sort(by_address.begin(), by_address.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ruk_vma offset = 0;
    for (auto& [address, order] : by_address) {
        const ruk_vma alignment = ruk_vma{1} << std::min(order->section->alignment_power, 31u);
        // Rounds up to the section's alignment. After a first section of 6 bytes, one with
        // alignment power 2 goes to 8.
        offset = (offset + alignment - 1) & ~(alignment - 1);
        // Both records of the place are changed, as some writers go by the section and others by
        // the link order. The list keeps its own order; only the offsets say where a piece goes.
        // Symbol values are computed from these offsets, so this has to be done before an input is
        // linked.
        order->section->output_offset = offset;
        order->offset = offset;
        offset += order->size;
    }
    (void)output;
    return true;
}

// Fills in the value of one ".dynamic" entry whose tag the generic code knows, now that addresses
// and sizes are final. Entries were reserved before the layout with their tags only. False means
// that a section the tag needs is not there or not usable.
bool final_link::fix_dynamic_entry(ruk_elf_dyn& entry, uint32_t relative_count, uint32_t sorted_type,
                                   bool& first_null)
{
    const auto named = [&](const char* name) -> ruk_section* {
        ruk_section* found = ruk_get_section_by_name(output, name);
        if (!found)
            ruk_error_handler("%s: could not find output section %s", ruk_display_name(output), name);
        return found;
    };
    const auto address_of = [&](const char* name) {
        ruk_section* found = named(name);
        if (!found)
            return false;
        const ruk_elf_section_data* data = elf_section_data(found);
        // A note would not be loaded as the table that the tag promises, so the link fails.
        if (data && data->this_hdr.sh_type == SHT_NOTE) {
            ruk_error_handler("warning: section '%s' is being made into a note", name);
            return ruk_fail(ruk_error_type::nonrepresentable_section);
        }
        entry.d_val = found->vma;
        return true;
    };
    const auto size_of = [&](const char* name) {
        ruk_section* found = named(name);
        if (!found)
            return false;
        // An empty array is odd but harmless to describe, so it only gives a warning and the size
        // 0 is stored.
        if (found->size == 0)
            ruk_error_handler("warning: %s section has zero size", name);
        entry.d_val = found->size;
        return true;
    };
    // A relocation tag covers the loaded tables of its kind together: the lowest address, or the
    // sum of the sizes. Tables at 0x400 with 0x10 bytes and at 0x410 with 8 bytes give 0x400 and
    // 0x18. Without such a table both are 0.
    const auto relocation_tables = [&](uint32_t type, bool sizes_wanted) {
        ruk_vma lowest = 0;
        uint32_t total = 0;
        bool any = false;
        for (const ruk_section* out : output->sections) {
            const ruk_elf_section_data* data = elf_section_data(out);
            if (!data || !(data->this_hdr.sh_flags & SHF_ALLOC) || data->this_hdr.sh_type != type)
                continue;
            total += out->size;
            if (!any || out->vma < lowest)
                lowest = out->vma;
            any = true;
        }
        entry.d_val = sizes_wanted ? total : lowest;
        return true;
    };
    switch (entry.d_tag) {
    case DT_NULL:
        if (first_null) {
            first_null = false;
            return true; // told apart by the caller, which knows whether another entry follows
        }
        return true;
    case DT_INIT:
    case DT_FINI: {
        // The entry keeps its value when the function is not defined in the hash table. An
        // absolute symbol gives its value as it stands, without a section's address.
        const char* name = entry.d_tag == DT_INIT ? link.init_symbol_name : link.fini_symbol_name;
        ruk_elf_link_hash_entry* found = name ? table.lookup_entry(name, ruk_hash_mode::find, true) : nullptr;
        if (found && found->is_defined()) {
            ruk_section* out = found->section ? found->section->output_section : nullptr;
            entry.d_val = out ? found->value + found->section->output_offset + out->vma : 0;
            if (found->section == ruk_absolute_section())
                entry.d_val = found->value;
        }
        return true;
    }
    // From here on, a tag whose section is missing from the output fails the link with a message,
    // as the loader would follow a wrong address.
    case DT_HASH: return address_of(".hash");
    case DT_STRTAB: return address_of(".dynstr");
    case DT_SYMTAB: return address_of(".dynsym");
    case DT_INIT_ARRAY: return address_of(".init_array");
    case DT_FINI_ARRAY: return address_of(".fini_array");
    case DT_PREINIT_ARRAY: return address_of(".preinit_array");
    case DT_GNU_HASH: return address_of(".gnu.hash");
    case DT_VERSYM: return address_of(".gnu.version");
    case DT_VERDEF: return address_of(".gnu.version_d");
    case DT_VERNEED: return address_of(".gnu.version_r");
    case DT_INIT_ARRAYSZ: return size_of(".init_array");
    case DT_FINI_ARRAYSZ: return size_of(".fini_array");
    case DT_PREINIT_ARRAYSZ: return size_of(".preinit_array");
    case DT_REL: return relocation_tables(SHT_REL, false);
    case DT_RELA: return relocation_tables(SHT_RELA, false);
    case DT_RELSZ: return relocation_tables(SHT_REL, true);
    case DT_RELASZ: return relocation_tables(SHT_RELA, true);
    default: (void)relative_count; (void)sorted_type; return true;
    }
}

bool final_link::finish_dynamic_sections()
{
    // Sorting changes the contents of the relocation sections in memory, so it has to come before
    // write_linker_sections puts them into the file.
    uint32_t sorted_type = 0;
    const uint32_t relative =
        table.dynamic_owner ? sort_dynamic_relocs(output, link, sorted_type) : 0;
    ruk_section* dynamic = ruk_get_linker_section(table.dynamic_owner, ".dynamic");
    if (!dynamic) {
        RUK_ASSERT(dynamic);
        return ruk_fail(ruk_error_type::bad_value);
    }
    bool first_null = true;
    for (size_t at = 0; at + sizes::dyn_size <= dynamic->contents.size(); at += sizes::dyn_size) {
        byte_cursor in = elf_cursor(output, std::span(dynamic->contents).subspan(at, sizes::dyn_size));
        ruk_elf_dyn entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
        const ruk_elf_dyn before = entry;
        // The first null entry can carry the number of relative relocations, provided that another
        // entry follows it, since the dynamic linker stops at the first null. With 8-byte entries,
        // a null at byte 40 is used only if the section has at least 56 bytes.
        if (entry.d_tag == DT_NULL && first_null && relative > 0 &&
            at + 2 * sizes::dyn_size <= dynamic->contents.size() &&
            (sorted_type == SHT_REL || sorted_type == SHT_RELA)) {
            entry = {sorted_type == SHT_REL ? DT_RELCOUNT : DT_RELACOUNT, relative};
            first_null = false;
        } else if (!fix_dynamic_entry(entry, relative, sorted_type, first_null)) {
            return false;
        }
        // Only an entry that changed is stored again.
        if (entry.d_tag != before.d_tag || entry.d_val != before.d_val) {
            store_u32(&dynamic->contents[at], order, entry.d_tag);
            store_u32(&dynamic->contents[at + 4], order, entry.d_val);
        }
    }
    // The back end comes after the generic values have been filled in, so it can replace them and
    // complete the tags that are its own.
    auto* finish = elf_link_hooks(output).finish_dynamic_sections;
    if (finish && !finish(output, link))
        return false;
    // Reads the finished table rather than the link's flags, since the back end may have changed
    // it. One message is enough, so the search ends at the first such entry.
    if (link.make_shared && (link.warn_shared_textrel || link.error_textrel)) {
        byte_cursor in = elf_cursor(output, dynamic->contents);
        while (in.remaining() >= sizes::dyn_size)
            if (ruk_elf_swap_in<ruk_elf_dyn>(in).d_tag == DT_TEXTREL) {
                link.link_callbacks->report_message(link.error_textrel
                                                        ? "read-only segment has dynamic relocations.\n"
                                                        : "warning: creating a DT_TEXTREL in a shared object.\n",
                                                    link.error_textrel);
                break;
            }
    }
    // Writing comes last, when neither the generic code nor the back end has anything more to
    // change.
    return write_linker_sections();
}

// What the linker made for dynamic linking goes out as it stands now.
bool final_link::write_linker_sections()
{
    for (ruk_section* section : table.dynamic_owner->sections) {
        if (!section->has(ruk_section::LINKER_CREATED) || !section->has(ruk_section::HAS_CONTENTS) ||
            section->size == 0 || !section->output_section ||
            section->output_section == ruk_absolute_section() || section == table.stab_data.stabstr ||
            section == table.eh_frame_data.hdr_section || section->has(ruk_section::EXCLUDE) ||
            section->sec_info_type != ruk_section_info_type::none) // edited ones are the back end's to write
            continue;
        // The dynamic strings live in a string table object and not in the section's contents, so
        // that table writes itself at the section's place in the file.
        if (std::string_view(section->name) == ".dynstr") {
            if (!ruk_seek(output, section->output_section->filepos + section->output_offset) ||
                !table.dynamic_strings->emit(output))
                return false;
            continue;
        }
        // The section's size was settled before its contents were filled; contents shorter than
        // that would leave part of the output undefined.
        if (section->contents.size() < section->size) {
            RUK_ASSERT(false);
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (!ruk_set_section_contents(output, section->output_section,
                                      std::span<const byte>(section->contents).first(section->size),
                                      section->output_offset))
            return false;
    }
    return true;
}

// Moves the globals defined in merged sections to their final places once and for all, so that
// output_global and the back end can treat them like any other symbol. Doing it twice would
// translate an offset that has already been translated.
void final_link::merge_symbol_values()
{
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.is_defined() && entry.section && entry.section->has(ruk_section::MERGE) &&
            entry.section->sec_info_type == ruk_section_info_type::merged) {
            ruk_section* holder = entry.section;
            entry.value = ruk_merged_section_offset(output, holder, table.of(entry.section).merge, entry.value);
            entry.section = holder;
        }
        return true;
    });
}

bool final_link::write_symbol_table()
{
    ruk_elf_file_data& elf = elf_data(output);
    // Without a symbol table, as after full stripping, there is neither a table nor a string
    // section to write.
    if (elf.symtab_index == 0)
        return true;
    ruk_elf_section_header& symtab = elf.symtab_header;
    ruk_elf_section_header& strtab = elf.strtab_header;
    symtab.sh_type = SHT_SYMTAB;
    symtab.sh_entsize = sizes::sym_size;
    symtab.sh_addralign = 4;
    symtab.sh_size = static_cast<uint32_t>(symbols.size());
    strtab.sh_type = SHT_STRTAB;
    strtab.sh_flags = 0;
    strtab.sh_addr = 0;
    strtab.sh_size = strings->size();
    strtab.sh_entsize = 0;
    strtab.sh_link = 0;
    strtab.sh_info = 0;
    strtab.sh_addralign = 1;
    // The strings follow the symbols directly. Their place could not be known earlier, because the
    // number of symbols is settled only at the end of the link.
    strtab.sh_offset = symtab.sh_offset + symtab.sh_size;
    if (elf.symtab_shndx_index != 0) {
        // The section index of every symbol whose own field cannot hold it.
        ruk_elf_section_header& words = elf.symtab_shndx_header;
        words.sh_type = SHT_SYMTAB_SHNDX;
        words.sh_entsize = 4;
        words.sh_addralign = 4;
        words.sh_size = static_cast<uint32_t>(extended_indices.size());
        words.sh_offset = strtab.sh_offset;
        // The extended indices come between the two and push the strings back. With 32 symbols at
        // 0x1000 the table takes 0x200 bytes, the words lie at 0x1200 for 0x80 bytes, and the
        // strings start at 0x1280.
        strtab.sh_offset = words.sh_offset + words.sh_size;
        if (!ruk_seek(output, words.sh_offset) || !ruk_write_all(output, extended_indices))
            return false;
    }
    // What is laid out after this, such as the section headers, starts behind the strings.
    elf.next_file_pos = strtab.sh_offset + strtab.sh_size;
    return ruk_seek(output, symtab.sh_offset) && ruk_write_all(output, symbols) &&
           ruk_seek(output, strtab.sh_offset) && strings->emit(output);
}

// The output's attributes are the merge of its inputs', which the back end made as the inputs came: the inputs' own
// sections are not copied, and the section is left out of the output when there is nothing to say, as when every
// merged attribute has its default.
ruk_section* final_link::size_attributes_section()
{
    const char* own_name = elf_backend(output).attributes_section_name;
    const uint32_t size = ruk_elf_obj_attr_size(output);
    ruk_section* kept = nullptr;
    // Sections to be removed are gathered first, because the loop below walks the very list that
    // they are removed from.
    std::vector<ruk_section*> empty;
    for (ruk_section* out : output->sections) {
        const std::string_view name = out->name;
        if (name != ".gnu.attributes" && !(own_name && name == own_name))
            continue;
        for (const ruk_link_order* order = out->map_head; order; order = order->next)
            if (order->type == ruk_link_order::kind::indirect)
                order->section->flags &= ~ruk_section::HAS_CONTENTS;
        out->size = size;
        // Dropping the link orders keeps run from treating the inputs' sections as parts of this
        // one; its contents are made afresh in write_attributes_section.
        out->map_head = out->map_tail = nullptr;
        if (size != 0)
            kept = out;
        else
            empty.push_back(out);
    }
    for (ruk_section* out : empty) {
        out->flags |= ruk_section::EXCLUDE;
        ruk_section_list_remove(output, out);
    }
    return kept;
}

bool final_link::write_attributes_section(ruk_section* section)
{
    std::vector<byte> contents(section->size);
    ruk_elf_set_obj_attr_contents(output, contents);
    return ruk_set_section_contents(output, section, contents, 0);
}

// Carries out the link in a fixed order: relocations are counted, the file is laid out, symbols
// for sections are written, then the inputs with their locals, then the globals, the dynamic
// sections, and finally the tables that depend on symbol indices. Each step uses what an earlier
// one settled; the first failure ends the link.
bool final_link::run()
{
    if (link.make_shared)
        output->flags |= FILE_DYNAMIC;
    if (table.dynamic_sections_made && table.dynamic_owner) {
        dynsym = ruk_get_linker_section(table.dynamic_owner, ".dynsym");
        hash = ruk_get_linker_section(table.dynamic_owner, ".hash");
        versym = ruk_get_linker_section(table.dynamic_owner, ".gnu.version");
    }

    // Comes before the counting and the layout, since it can take a section out of the output.
    ruk_section* attributes = size_attributes_section();
    bool has_merged = false;
    for (ruk_section* out : output->sections) {
        uint32_t count = 0;
        const ruk_elf_section_data* own = elf_section_data(out);
        const bool is_reloc_section =
            own && (own->this_hdr.sh_type == SHT_REL || own->this_hdr.sh_type == SHT_RELA);
        for (const ruk_link_order* order = out->map_head; order; order = order->next) {
            // Each relocation that the link itself requests fills one slot in reloc_link_order.
            if (order->is_reloc()) {
                ++count;
            } else if (order->type == ruk_link_order::kind::indirect) {
                // The mark tells link_input that this section reached the output.
                order->section->linker_mark = true;
                has_merged |= order->section->has(ruk_section::MERGE);
                // An output section that is itself a table of relocations does not get relocations
                // of its own for what its inputs contain.
                if (is_reloc_section)
                    continue;
                // When relocations are kept, each input section contributes as many as it has.
                // Otherwise the back end may still ask for room, for sections whose relocations it
                // wants kept.
                if (emitting() && order->section->owner && order->section->owner->flavour() == ruk_flavour::elf &&
                    !(order->section->owner->flags & FILE_DYNAMIC))
                    count += order->section->has(ruk_section::RELOC) ? order->section->reloc_count : 0;
                else if (auto* counter = elf_link_hooks(output).count_relocs)
                    count += counter(link, order->section);
            }
        }
        if (ruk_elf_section_data* data = elf_section_data(out)) {
            data->rel_count = out->use_rela_p ? 0 : count;
            data->rela_count = out->use_rela_p ? count : 0;
        }
        // The flag is set from the count, since the layout and size_output_relocs both go by it. A
        // flag left over from an input would call for an empty table.
        if (count > 0)
            out->flags |= ruk_section::RELOC;
        else
            out->flags &= ~ruk_section::RELOC;
        // A section that is not loaded has no address, unless the user gave it one, so offsets in
        // debugging sections count from 0.
        if (!out->has(ruk_section::ALLOC) && !out->user_set_vma)
            out->vma = 0;
    }
    // A relocatable output keeps its mergeable sections for the next link to merge, so its symbols
    // stay as they are.
    if (!link.relocatable_output && has_merged)
        merge_symbol_values();

    // The number of symbols is not known yet. The value only tells the layout whether there will
    // be any.
    output->symcount = link.strip == ruk_strip_mode::all ? 0 : 1;
    RUK_ASSERT(!output->output_has_begun);
    // The section flags and relocation counts set above have to be in place here. Afterwards the
    // sections have the indices, addresses and file positions that the later steps use.
    if (!ruk_elf_compute_section_file_positions(output, &link))
        return false;
    if (!size_output_relocs())
        return false;

    // Comes before any input, as the null symbol has to be symbol 0 and the relocations of the
    // inputs look up the section symbols.
    if (link.strip != ruk_strip_mode::all && !output_section_symbols())
        return false;

    if (table.tls_section) {
        ruk_vma end = table.tls_section->vma;
        // Thread-local sections lie side by side, so the walk ends at the first one of another
        // kind. With data of 0x20 bytes at 0x1000 and zeroed data of 0x10 bytes at 0x1020, the
        // size is 0x30.
        for (const ruk_section* section : output->sections) {
            if (section->index < table.tls_section->index)
                continue;
            if (!section->has(ruk_section::THREAD_LOCAL))
                break;
            end = section->vma + section->size;
        }
        table.tls_size = end - table.tls_section->vma;
    }

    // Offsets have to be final before the first input is linked, because linking turns them into
    // addresses.
    for (ruk_section* out : output->sections)
        if (!sort_link_order_sections(output, out))
            return false;
    // Clears what an earlier use of the inputs may have left, as the flag alone decides whether an
    // input is linked below.
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        table.of(input).linked = false;
    for (ruk_section* out : output->sections) {
        for (const ruk_link_order* order = out->map_head; order; order = order->next) {
            bool done = true;
            if (order->type == ruk_link_order::kind::indirect && order->section->owner &&
                order->section->owner->flavour() == ruk_flavour::elf) {
                ruk_file* input = order->section->owner;
                // The first section of an input that turns up links the entire input, including
                // sections that belong to other output sections. Its remaining link orders then
                // find the flag set and do nothing.
                if (!table.of(input).linked) {
                    table.of(input).linked = true;
                    done = link_input(input);
                }
            } else if (order->is_reloc()) {
                done = reloc_link_order(out, *order);
            } else {
                // Fill data, and sections from files that are not ELF, need nothing from the ELF
                // back end and take the generic path.
                done = ruk_default_link_order(output, link, out, *order);
            }
            if (!done)
                return false;
        }
    }

    // Globals that were made local come next in the table. The nameless file symbol keeps readers
    // from counting them to the last input.
    if (file_symbols > 1) {
        ruk_elf_sym separator;
        separator.st_info = (STB_LOCAL << 4) | STT_FILE;
        separator.st_shndx = SHN_ABS;
        if (!output_symbol(nullptr, separator))
            return false;
    }
    bool ok = true;
    const auto each_global = [&](bool local_pass) {
        ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& entry) {
            ok = output_global(static_cast<ruk_elf_link_hash_entry&>(entry), local_pass);
            // False stops the walk, so the failure of one symbol is not followed by work on the
            // others.
            return ok;
        });
        return ok;
    };
    const ruk_elf_link_hooks::symbol_writer writer = [this](const char* name, const ruk_elf_sym& symbol) {
        return output_symbol(name, symbol);
    };
    if (link.strip != ruk_strip_mode::all) {
        // The hash table's local symbols and the back end's own have to be written before the
        // boundary is taken below.
        if (!each_global(true))
            return false;
        if (auto* hook = elf_link_hooks(output).output_arch_local_symbols; hook && !hook(output, link, writer))
            return false;
        // ELF requires the locals to precede the rest, and this field to hold the index of the
        // first symbol that is not local. A local written after this point would break that rule.
        elf_data(output).symtab_header.sh_info = symbol_count;
    }
    if (!output_local_dynamic_symbols())
        return false;
    // A fully stripped output still needs this pass when it has dynamic symbols, as output_global
    // writes those too.
    if (link.strip != ruk_strip_mode::all || dynsym) {
        if (!each_global(false))
            return false;
    }
    if (auto* hook = elf_link_hooks(output).output_arch_symbols; hook && !hook(output, link, writer))
        return false;
    if (table.dynamic_sections_made && table.dynamic_owner && !finish_dynamic_sections())
        return false;
    if (!table.dynamic_sections_made && table.dynamic_owner) {
        // A link without dynamic sections may still have made a GOT, small-data areas or PLT slots.
        auto* finish = elf_link_hooks(output).finish_dynamic_sections;
        if ((finish && !finish(output, link)) || !write_linker_sections())
            return false;
    }
    // The globals have received their indices, so the kept relocations and then the groups can be
    // completed with them.
    finish_output_relocs();
    if (!set_group_contents())
        return false;

    if (table.stab_data.stabstr && !ruk_write_stab_strings(output, table.stab_data))
        return false;
    if (table.eh_frame_data.hdr_section && !ruk_elf_write_section_eh_frame_hdr(output, link))
        return false;
    // No symbol may be added after this, since the sizes and positions of the tables are now fixed
    // in the file.
    if (!write_symbol_table())
        return false;
    elf_data(output).made_by_linker = true;
    // The attributes were sized before the layout and are the last to be written. A null section
    // means that there was nothing to say.
    return !attributes || write_attributes_section(attributes);
}

} // namespace

bool ruk_elf_final_link(ruk_file* output, ruk_link_info& link)
{
    // The generic hash table lacks the ELF fields that each step relies on, and the constructor
    // dereferences the ELF table without a test.
    if (!ruk_elf_hash_table(link))
        return ruk_fail(ruk_error_type::invalid_operation);
    return final_link(output, link).run();
}

} // namespace kiv

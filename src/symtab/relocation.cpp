// Moving everything that was read from an object file when its sections turn out to be loaded elsewhere.
#include "symtab/objfile.h"

#include "breakpoint/internal.h"
#include "frame/function_lookup.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/address_map.h"
#include "symtab/probe_hooks.h"
#include "symtab/space_symbols.h"
#include "symtab/symbol_file.h"
#include "target/section_table.h"

#include <algorithm>

namespace kiv {

namespace {

// Until the last step the object file keeps its old offsets, by which symbols still find their sections.
class objfile_mover {
public:
    // Starts from the file's present offsets and overwrites as many as the caller gives, so a
    // shorter list leaves the remaining sections where they are and surplus entries are ignored.
    objfile_mover(objfile* file, std::span<const core_addr> new_offsets) : file_(file), offsets_(file->section_offsets)
    {
        std::copy_n(new_offsets.begin(), std::min(new_offsets.size(), offsets_.size()), offsets_.begin());
        // A section going from offset 0x1000 to 0x5000 gets the delta 0x4000, which is added to
        // each address that belongs to it.
        for (std::size_t i = 0; i < offsets_.size(); ++i)
            deltas_.push_back(offsets_[i] - file->section_offsets[i]);
    }

    // False when nothing had to move.
    bool move()
    {
        if (offsets_ == file_->section_offsets)
            return false;

        for (symtab* table : file_->all_symtabs())
            move_symtab(table);
        for (symbol* sym : file_->template_symbols)
            move_symbol(sym);
        // The map is shifted as a whole, by the text section's delta alone.
        if (file_->psymtabs_addrmap)
            addrmap_relocate(file_->psymtabs_addrmap, delta(file_->sect_index_text));
        if (const lazy_symbol_ops* lazy = file_->lazy_symbols())
            lazy->relocate(file_, offsets_, deltas_);
        if (file_->sf && file_->sf->sym_probe_fns)
            file_->sf->sym_probe_fns->relocate(file_, offsets_, deltas_);
        move_minimal_symbols();
        move_entry_point();
        install_offsets();
        return true;
    }

private:
    core_addr delta(int section_index) const
    {
        // A negative index becomes a huge unsigned number in the cast, so a symbol with no
        // section, say -1, gets a delta of 0 and stays put.
        return static_cast<std::size_t>(section_index) < deltas_.size() ? deltas_[section_index] : 0;
    }

    void move_symbol(symbol* sym)
    {
        // The section has to be settled while the symbol still has its old address, since its
        // index picks the delta.
        fixup_symbol_section(sym, file_);
        // Symbols of other classes, and labels whose address is 0, are left as they are.
        if (sym->aclass == LOC_STATIC || (sym->aclass == LOC_LABEL && sym->address != 0))
            sym->address += delta(sym->section_index);
    }

    void move_symtab(symtab* table)
    {
        core_addr code_delta = delta(table->line_section_index);
        for (linetable_entry& entry : table->linetable)
            entry.pc += code_delta;
        // Blocks move only through the primary symtab; a blockvector reached from several symtabs
        // would otherwise be shifted once for each.
        if (!table->primary)
            return;

        blockvector* blocks = table->blockvector;
        if (blocks->map)
            addrmap_relocate(blocks->map, code_delta);
        // Functions find their sections by where their blocks start, so the symbols go first.
        for (const block* b : blocks->blocks) {
            dict_iterator position;
            for (symbol* sym = dict_iterator_first(b->dict, position); sym; sym = dict_iterator_next(position))
                move_symbol(sym);
        }
        for (block* b : blocks->blocks) {
            b->start += code_delta;
            b->end += code_delta;
        }
    }

    void move_minimal_symbols()
    {
        for (minimal_symbol& sym : file_->msymbols)
            sym.address += delta(sym.section_index);
        // Sections may move by different amounts, which can change the order: of symbols at 0x1100
        // and 0x2000, moving only the first by 0x5000 puts it last, at 0x6100.
        msymbols_sort(file_);
    }

    void move_entry_point()
    {
        if (!file_->entry_point)
            return;
        // The old entry point is looked up among sections still at their old addresses, hence
        // before install_offsets; if none holds it, it moves with the text section.
        auto holder = std::ranges::find_if(
            file_->sections, [&](const objfile_section& section) { return section.contains(*file_->entry_point); });
        *file_->entry_point +=
            delta(holder != file_->sections.end() ? holder->the_ruk_section->index : file_->sect_index_text);
    }

    void install_offsets()
    {
        file_->section_offsets = offsets_;
        symbols_of_space(file_->pspace).section_map_stale = true;
        clear_pc_function_cache();
        for (const objfile_section& section : file_->sections)
            section_table_set_address(file_->oruk->filename, section.the_ruk_section->index, section.address());
    }

    objfile* file_;
    std::vector<core_addr> offsets_, deltas_;
};

// A separate debug file numbers its sections in its own way, so they are matched with the parent's by name.
std::vector<core_addr> offsets_following_parent(const objfile* debug_file, const objfile* parent)
{
    // Reads the parent's section addresses as they now stand, so the parent must have been moved
    // first.
    section_addr_info addresses = build_section_addr_info_from_objfile(parent);
    addr_info_make_relative(addresses, debug_file->oruk.get());
    return relative_addr_info_to_section_offsets(addresses, debug_file->section_offsets.size());
}

} // namespace

void objfile_relocate(objfile* file, std::span<const core_addr> new_offsets)
{
    note_symbol_state_change();
    bool moved = objfile_mover(file, new_offsets).move();
    // The right side of |= is evaluated even when `moved` is already true, so no debug file is
    // skipped.
    for (objfile* debug_file = file; (debug_file = objfile_separate_debug_iterate(file, debug_file));)
        moved |= objfile_mover(debug_file, offsets_following_parent(debug_file, file)).move();
    // Done once, after the file and its debug files have all moved, so that breakpoints are not
    // set again from half-moved symbols.
    if (moved)
        breakpoint_re_set();
}

} // namespace kiv

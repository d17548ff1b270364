// Making partial symtabs and partial symbols, finding the units that have a name, and expanding a unit.
#include "symtab/partial_symtab.h"

#include "symtab/types_alone.h"

#include "common/names.h"
#include "symtab/name_cache.h"
#include "symtab/objfile.h"
#include "symtab/partial_name_index.h"
#include "symtab/source_path.h"
#include "symtab/symbol_file.h"
#include "ui/output.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

// Must read no field that is_same_partial_symbol ignores, or equal symbols could hash apart and be
// stored twice. The constant is cut to 32 bits, so values that differ only above them collide and
// are told apart by the comparison. The small fields share one word: language 4, domain 1 and
// class 10 give 0x4010a.
std::uint32_t hash_partial_symbol(const partial_symbol& sym, std::uint32_t name_hash)
{
    std::uint32_t hash = name_hash;
    for (std::uint32_t field : {sym.address, static_cast<std::uint32_t>(sym.constant),
                                static_cast<std::uint32_t>(sym.language) << 16 | sym.domain << 8 | sym.aclass})
        hash = (hash * 16777619) ^ field;
    return hash;
}

// The section is left out because it is not part of what a symbol is made from:
// fixup_psymbol_section may fill it in on the stored symbol later.
bool is_same_partial_symbol(const partial_symbol& a, const partial_symbol& b)
{
    return a.name == b.name && a.address == b.address && a.constant == b.constant && a.language == b.language &&
           a.domain == b.domain && a.aclass == b.aclass;
}

bool answers_to(const partial_symbol* sym, std::string_view name, symbol_domain domain)
{
    return symbol_matches_domain(sym->language, sym->domain, domain) && symbol_has_name(sym, name);
}

// Returns the first that answers in the list's present order, so sorting the globals can change
// which of several is found. Null when none does.
partial_symbol* scan_for(std::span<partial_symbol*> symbols, std::string_view name, symbol_domain domain)
{
    for (partial_symbol* sym : symbols)
        if (answers_to(sym, name, domain))
            return sym;
    return nullptr;
}

} // namespace

// The unit keeps a position and a count, not pointers, because the object file's list moves as it
// grows. For the same reason a span taken here must not be kept while symbols are being added.
std::span<partial_symbol*> partial_symtab::globals()
{
    return std::span(objfile->global_psymbols).subspan(globals_start, global_count);
}

std::span<partial_symbol*> partial_symtab::sorted_globals()
{
    // The exchange marks the slice as sorted and tells whether it already was, so the sort runs
    // once until sort_psymtab_global_symbols clears the flag. Being stable, it leaves symbols of
    // equal search names in the order they were added.
    if (!std::exchange(globals_sorted, true))
        std::ranges::stable_sort(globals(), [](const partial_symbol* a, const partial_symbol* b) {
            return compare_names_ordered(symbol_search_name(a), symbol_search_name(b)) < 0;
        });
    return globals();
}

std::span<partial_symbol*> partial_symtab::statics()
{
    return std::span(objfile->static_psymbols).subspan(statics_start, static_count);
}

partial_symtab* allocate_psymtab(std::string_view filename, objfile* file)
{
    partial_symtab* pst = file->objfile_obstack.make<partial_symtab>();
    pst->filename = file->filename_cache.intern_string(filename);
    pst->objfile = file;
    // New units go to the front, so the list runs from the newest to the oldest.
    pst->next = std::exchange(file->psymtabs, pst);
    // Tells the name index that its units may no longer match the list. Without it,
    // partial_name_index::describes would take its shortcut and accept an outdated index.
    ++file->psymtab_list_changes;

    static std::string last_traced;
    trace_symtab_creation("psymtab", pst, filename, file, last_traced);
    return pst;
}

// Opens a unit whose slices begin where the object file's lists now end: with 120 globals listed,
// its first will be number 120. Its symbols must therefore be added before another unit's. The
// text range starts out empty, with both ends at TEXT_LOW.
partial_symtab* start_psymtab(objfile* file, std::string_view filename, core_addr text_low)
{
    partial_symtab* pst = allocate_psymtab(filename, file);
    pst->text_low = pst->text_high = text_low;
    pst->globals_start = file->global_psymbols.size();
    pst->statics_start = file->static_psymbols.size();
    return pst;
}

// Takes the unit off the list but leaves the symbol lists as they are. PST must be on its object
// file's list, as nothing else ends the walk. Going by links instead of units spares a special
// case for the first one.
void discard_psymtab(partial_symtab* pst)
{
    partial_symtab** link = &pst->objfile->psymtabs;
    while (*link != pst)
        link = &(*link)->next;
    *link = pst->next;
    ++pst->objfile->psymtab_list_changes;
}

void init_psymbol_list(objfile* file, std::size_t expected_symbols)
{
    // Most of a file's symbols are local, and get no partial symbol.
    for (partial_symbol_list* list : {&file->global_psymbols, &file->static_psymbols}) {
        // Emptying the lists makes the positions held by earlier units meaningless, so this
        // belongs before the first unit is started.
        list->clear();
        // An estimate of 50,000 symbols reserves room for 5,000 in each list. A low guess costs
        // only regrowth.
        list->reserve(expected_symbols / 10);
    }
    file->repeated_globals.clear();
}

namespace {

// The name is still missing from the result; add_named_psymbol supplies it before the symbol is
// hashed or compared.
partial_symbol make_partial_symbol(symbol_domain domain, address_class aclass, longest constant, core_addr address,
                                   language_number language)
{
    partial_symbol sym;
    sym.language = language;
    sym.domain = domain;
    sym.aclass = aclass;
    sym.constant = constant;
    sym.address = address;
    return sym;
}

// `unit`, where the reader gives it, is the unit that the symbol is of.
void add_named_psymbol(partial_symbol sym, std::string_view name, std::uint32_t name_hash, bool copy_name,
                       partial_symbol_list& list, objfile* file, partial_symtab* unit = nullptr)
{
    // Has to come before the interning: it gives the symbol its name and may change its language,
    // and both count in the hash and the comparison.
    name_hash = file->demangled_names->name_symbol(&sym, name, copy_name, name_hash);
    auto equals = [&](const void* stored) {
        return is_same_partial_symbol(*static_cast<const partial_symbol*>(stored), sym);
    };
    auto [stored, added] = file->psymbol_cache.intern_full({reinterpret_cast<const byte*>(&sym), sizeof sym},
                                                           hash_partial_symbol(sym, name_hash), equals);
    // One unit is enough to find a global by; a search by pattern learns of the others from their repeats.
    if (!added && &list == &file->global_psymbols) {
        // Without a unit, a repeated global leaves no trace of its second appearance.
        if (unit) {
            file->repeated_globals.push_back({static_cast<partial_symbol*>(stored), unit});
            unit->repeats_globals = true;
        }
        return;
    }
    // A repeated static is listed again, unlike a global, since a unit's statics are found only
    // through its own slice. The entries then point to one stored symbol, and the count below
    // includes each of them.
    list.push_back(static_cast<partial_symbol*>(stored));
    ++file->stats.partial_symbols;
}

} // namespace

// Adds at once, and takes a constant, which the batch fixes at 0. No unit is passed on, so repeats
// of globals are not recorded.
void add_psymbol_to_list(std::string_view name, bool copy_name, symbol_domain domain, address_class aclass,
                         partial_symbol_list& list, longest constant, core_addr address, language_number language,
                         objfile* file)
{
    add_named_psymbol(make_partial_symbol(domain, aclass, constant, address, language), name,
                      name_cache::hash_name(name), copy_name, list, file);
}

// A symbol waits here until flush, which a full batch triggers when the next symbol comes. Until
// then the list's size does not include it, so the batch must be flushed before a unit's symbols
// are counted from the lists.
void partial_symbol_batch::add(std::string_view name, bool copy_name, symbol_domain domain, address_class aclass,
                               partial_symbol_list& list, core_addr address, language_number language)
{
    if (count_ == size)
        flush();
    pending& next = pending_[count_++];
    // The caller may reuse its buffer before the flush, so the name is kept in the slot and read
    // from there. A name that is not copied has to stay valid by itself.
    if (copy_name) {
        next.copy.assign(name);
        name = next.copy;
    }
    next.name = name;
    next.name_hash = name_cache::hash_name(name);
    next.copy_name = copy_name;
    next.domain = domain;
    next.aclass = aclass;
    next.language = language;
    next.address = address;
    next.list = &list;
}

void partial_symbol_batch::flush()
{
    // The count is reset first, while the span still covers the slots that were filled. An empty
    // batch passes through both loops without effect.
    const std::span batch = std::span(pending_).first(std::exchange(count_, 0));
    // A symbol whose language changes with its name makes only a wasted read.
    std::uint32_t read = 0;
    // Touches the cache entries for the whole batch before any is used, so that the waits for
    // memory can overlap. The hash must be built from the same fields as in the second loop,
    // constant 0 included, or the wrong place is read.
    for (const pending& sym : batch) {
        read += file_->demangled_names->warm(sym.name_hash);
        read += file_->psymbol_cache.warm(
            hash_partial_symbol(make_partial_symbol(sym.domain, sym.aclass, 0, sym.address, sym.language), sym.name_hash));
    }
    asm volatile("" : : "r"(read)); // the reads are all that is wanted of them

    for (const pending& sym : batch)
        add_named_psymbol(make_partial_symbol(sym.domain, sym.aclass, 0, sym.address, sym.language), sym.name,
                          sym.name_hash, sym.copy_name, *sym.list, file_, unit_);
}

// Sorts nothing itself: the work waits until sorted_globals is first called, and units never asked
// for it are spared.
void sort_psymtab_global_symbols(partial_symtab* pst)
{
    pst->globals_sorted = false;
}

objfile* require_partial_symbols(objfile* file, bool verbose)
{
    if (file->flags & objfile_psymtabs_read)
        return file;
    // Set before the reader runs, so a call made during the reading returns at once instead of
    // starting it again. It also stays set for files without a reader.
    file->flags |= objfile_psymtabs_read;
    note_symbol_state_change();
    if (!file->sf || !file->sf->sym_lazy_psymbols)
        return file;

    if (verbose) {
        unfiltered_printf("Reading symbols from %s...", file->name);
        // The message has no newline yet, and would otherwise stay in the buffer while the reading
        // goes on.
        std_out_stream->flush();
    }
    file->sf->sym_lazy_psymbols(file);
    if (verbose)
        finish_reading_message(file);
    return file;
}

namespace {

// A unit that another imports is read with it.
partial_symtab* reading_unit(partial_symtab* pst)
{
    // Follows the importers to the outermost: if A is imported by B and B by C, A stands for C.
    // The links must not form a circle.
    while (pst->user)
        pst = pst->user;
    return pst;
}

// Reads the unit that PST stands for with the reader that CHOOSE picks, unless the unit has been read, keeping the
// place of units whose types alone were read.
template <typename Choose> added_symtabs read_psymtab(partial_symtab* pst, Choose choose)
{
    pst = reading_unit(pst);
    // Either sign of an earlier reading is enough, and the empty result says that no symtabs were
    // added.
    if (pst->symtab || pst->readin)
        return {};
    scoped_reading_symtab reading;
    // Both list heads must be noted before the reader runs, as take_types_alone_place is given
    // them to work out what was added.
    symtab* const old_symtabs = pst->objfile->symtabs;
    symtab* const old_primaries = pst->objfile->primary_symtabs;
    choose(pst)(pst);
    const auto [first, stop] = take_types_alone_place(pst, old_symtabs, old_primaries);
    return {first, stop};
}

} // namespace

added_symtabs psymtab_expand_adding(partial_symtab* pst)
{
    return read_psymtab(pst, [](partial_symtab* unit) { return unit->reading->expand; });
}

symtab* psymtab_expand(partial_symtab* pst)
{
    psymtab_expand_adding(pst);
    // PST itself may be an imported unit, so the symtab is taken from the unit that was read in
    // its place. It is null if the reading made none.
    return reading_unit(pst)->symtab;
}

symtab* psymtab_read_lines(partial_symtab* pst)
{
    read_psymtab(pst, [](partial_symtab* unit) {
        // A reader without a separate way to read lines expands the unit in full.
        return unit->reading->read_lines ? unit->reading->read_lines : unit->reading->expand;
    });
    return reading_unit(pst)->symtab;
}

partial_symbol* find_partial_symbol(partial_symtab* pst, std::string_view name, bool global, symbol_domain domain)
{
    return scan_for(global ? pst->globals() : pst->statics(), name, domain);
}

// Gives at most one match for each unit, in the order of the object file's units. The index only
// proposes symbols, so each is tested here.
std::vector<partial_symbol_match> find_partial_symbols(objfile* file, std::string_view name,
                                                       partial_symbol_lists lists, symbol_domain domain)
{
    // Of each unit in turn, the first symbol that answers in each list, and whether another does.
    struct answers_in_unit {
        partial_symtab* pst;
        std::array<partial_symbol*, 2> first{};
        std::array<bool, 2> several{};
    };
    std::vector<answers_in_unit> units;
    partial_name_index::of(file).for_each_candidate(name, [&](const partial_name_index::candidate& candidate) {
        // Holds the choice of lists that rules this candidate out: a global is skipped when only
        // statics are asked for, and a static when only globals are.
        const partial_symbol_lists wanted = candidate.global ? partial_symbol_lists::statics : partial_symbol_lists::globals;
        if (lists == wanted || !answers_to(candidate.sym, name, domain))
            return;
        // Comparing with the last unit is enough, because the index offers all candidates of one
        // unit together.
        if (units.empty() || units.back().pst != candidate.pst)
            units.push_back({candidate.pst});
        answers_in_unit& unit = units.back();
        const int list = candidate.global ? 0 : 1;
        // The index may offer one symbol twice, so only a different symbol counts as another
        // answer.
        if (!unit.first[list])
            unit.first[list] = candidate.sym;
        else if (unit.first[list] != candidate.sym)
            unit.several[list] = true;
    });

    std::vector<partial_symbol_match> matches;
    matches.reserve(units.size());
    for (const answers_in_unit& unit : units) {
        // A global answer is preferred: a unit with matches in both lists gives only the global
        // one.
        const int list = unit.first[0] ? 0 : 1;
        // The index does not keep the order of a list, which sorting changes.
        partial_symbol* first = unit.several[list]
                                    ? scan_for(list == 0 ? unit.pst->globals() : unit.pst->statics(), name, domain)
                                    : unit.first[list];
        matches.push_back({unit.pst, first});
    }
    return matches;
}

// Finds the function that starts nearest at or below PC. With functions at 0x1000, 0x1040 and
// 0x1060, a PC of 0x1050 gives the one at 0x1040. Null when none fits.
partial_symbol* find_pc_sect_psymbol(partial_symtab* pst, core_addr pc, objfile_section* section)
{
    partial_symbol* best = nullptr;
    for (std::span<partial_symbol*> slice : {pst->sorted_globals(), pst->statics()})
        for (partial_symbol* sym : slice) {
            if (sym->domain != VAR_DOMAIN || sym->aclass != LOC_BLOCK || sym->address > pc)
                continue;
            // The first candidate must not start below the unit's text; later ones must start
            // strictly higher than the best. At equal addresses the first met stays, so a global
            // wins over a static.
            if (best ? sym->address <= best->address : sym->address < pst->text_low)
                continue;
            if (section) {
                // The section may not have been worked out yet, and has to be before it is
                // compared.
                fixup_psymbol_section(sym, pst->objfile);
                if (!matching_obj_sections(sym->obj_section, section))
                    continue;
            }
            best = sym;
        }
    return best;
}

void fixup_psymbol_section(partial_symbol* sym, objfile* file)
{
    // Does nothing for a symbol whose section is known or whose class has no address to look up.
    if (!sym->obj_section && is_addressed_class(sym->aclass))
        fixup_section(sym, sym->address, file);
}

const char* psymtab_fullname(partial_symtab* pst)
{
    if (pst->anonymous)
        return nullptr;
    // Only success is remembered: while the file cannot be found, each call searches again.
    if (!pst->fullname) {
        std::string found;
        if (!open_source_by_name(pst->filename, pst->dirname, found))
            return nullptr;
        // Interned, so that a file found again after the cache is forgotten takes no more room.
        pst->fullname = pst->objfile->filename_cache.intern_string(found);
    }
    return pst->fullname;
}

} // namespace kiv

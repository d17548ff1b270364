// Dumps of the partial symtabs, and the check of each against its expansion.
#include "symtab/maintenance.h"

#include "common/number_format.h"
#include "symtab/dump_file.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/name_filter.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "utility/file_name.h"

#include <utility>

namespace kiv {

namespace {

// By symbol_domain and by address_class.
constexpr const char* domain_words[] = {"undefined domain, ", "", "struct domain, ", "label domain, "};
// dump_partial_symbols uses a symbol's class directly as an index here, so the words must stand in
// the order of the enumerators, and a new class needs its word at the same position.
constexpr const char* class_words[] = {"undefined",
                                       "constant int",
                                       "static",
                                       "register",
                                       "pass by value",
                                       "pass by reference",
                                       "register address parameter",
                                       "stack parameter",
                                       "type",
                                       "label",
                                       "function",
                                       "constant bytes",
                                       "unresolved",
                                       "optimized out",
                                       "computed at runtime"};

const char* yes_or_no(bool answer)
{
    return answer ? "yes" : "no";
}

// Offsets go through here as well as addresses, so both are written as the architecture of the
// unit's object file writes an address.
std::string address_in(const partial_symtab* pst, core_addr address)
{
    return format_target_address(pst->objfile->arch, address);
}

// A domain word brings its own comma and space, so the format puts nothing between it and the
// class word. A symbol with domain 2 and class 8 ends in ", struct domain, type, " and its
// address.
void dump_partial_symbols(const partial_symtab* pst, std::span<partial_symbol*> symbols, std::string_view heading,
                          ui_file& out)
{
    if (!symbols.empty())
        filtered_fprintf(out, "  %s partial symbols:\n", heading);
    for (const partial_symbol* sym : symbols) {
        check_quit();
        filtered_fprintf(out, "    `%s'", sym->name);
        // A null here means that the symbol has no demangled form, and only the raw name is shown.
        if (const char* demangled = symbol_demangled_name(sym))
            filtered_fprintf(out, "  `%s'", demangled);
        filtered_fprintf(out, ", %s%s, %s\n", domain_words[sym->domain], class_words[sym->aclass],
                         address_in(pst, sym->address));
    }
}

void dump_section_offsets(const partial_symtab* pst, ui_file& out)
{
    filtered_fprintf(out, "  Relocate symbols by ");
    const char* separator = "";
    // A unit without offsets of its own is shown with those of its object file, so the line reads
    // the same for both kinds.
    for (core_addr offset : pst->section_offsets.empty() ? pst->objfile->section_offsets : pst->section_offsets) {
        // The exchange hands back the separator for this offset and leaves ", " for the next one,
        // so no comma follows the last offset.
        filtered_fputs(std::exchange(separator, ", "), out);
        set_wrap_point("    ");
        filtered_fputs(address_in(pst, offset), out);
    }
    filtered_fprintf(out, "\n");
}

// Not a pure read of the unit: asking for the sorted globals may reorder its slice of the object
// file's list in place.
void dump_psymtab(partial_symtab* pst, ui_file& out)
{
    if (pst->anonymous)
        filtered_fprintf(out, "\nAnonymous partial symtab (%s) ", pst->filename);
    else
        filtered_fprintf(out, "\nPartial symtab for source file %s ", pst->filename);
    filtered_fprintf(out, "(object %s)\n\n", host_address_string(pst));
    filtered_fprintf(out, "  Read from object file %s (%s)\n", pst->objfile->name, host_address_string(pst->objfile));
    // The symtab's address means something only once the unit has been read. The function shown is
    // the expander in the unit's reading table.
    if (pst->readin)
        filtered_fprintf(out, "  Full symtab was read (at %s by function at %s)\n", host_address_string(pst->symtab),
                         host_address_string(reinterpret_cast<const void*>(pst->reading->expand)));

    dump_section_offsets(pst, out);
    filtered_fprintf(out, "  Symbols cover text addresses %s-%s\n", address_in(pst, pst->text_low),
                     address_in(pst, pst->text_high));
    filtered_fprintf(out, "  Address map supported - %s.\n", yes_or_no(pst->psymtabs_addrmap_supported));
    filtered_fprintf(out, "  Depends on %d other partial symtabs.\n", pst->dependencies.size());
    for (std::size_t i = 0; i < pst->dependencies.size(); ++i)
        filtered_fprintf(out, "    %d %s %s\n", i, host_address_string(pst->dependencies[i]),
                         pst->dependencies[i]->filename);
    // This is the link that reading_unit follows: expanding this unit reads the one named here
    // instead.
    if (pst->user)
        filtered_fprintf(out, "  Shared partial symtab with user %s\n", host_address_string(pst->user));

    // Globals are listed by search name, while statics keep the order in which they were added.
    dump_partial_symbols(pst, pst->sorted_globals(), "Global", out);
    dump_partial_symbols(pst, pst->statics(), "Static", out);
    filtered_fprintf(out, "\n");
}

// Writes the slice as an expression that can be pasted into a debugger attached to this program:
// twelve symbols give "(* (struct partial_symbol **) ADDRESS @ 12)", which shows twelve pointers
// from that address. An empty slice has no first element to point at, and gets a word instead.
std::string describe_slice(std::span<partial_symbol*> slice)
{
    if (slice.empty())
        return "(none)";
    return string_printf("(* (struct partial_symbol **) %s @ %d)", host_address_string(slice.data()), slice.size());
}

// Prints one unit inside the braces that maint_info_psymtabs opens and closes for the object file.
// It asks for globals() and not sorted_globals(), so listing the units leaves the order of their
// symbols alone.
void describe_psymtab(partial_symtab* pst)
{
    filtered_printf("  { psymtab %s ", pst->filename);
    set_wrap_point("    ");
    filtered_printf("((struct partial_symtab *) %s)\n", host_address_string(pst));
    filtered_printf("    readin %s\n", yes_or_no(pst->readin));
    // Shows the full name only if psymtab_fullname has already found it; no search for the source
    // file starts from here.
    filtered_printf("    fullname %s\n", pst->fullname ? pst->fullname : "(null)");
    filtered_printf("    text addresses %s -- %s\n", address_in(pst, pst->text_low), address_in(pst, pst->text_high));
    filtered_printf("    psymtabs_addrmap_supported %s\n", yes_or_no(pst->psymtabs_addrmap_supported));
    filtered_printf("    globals %s\n", describe_slice(pst->globals()));
    filtered_printf("    statics %s\n", describe_slice(pst->statics()));

    filtered_printf("    dependencies %s\n", pst->dependencies.empty() ? "(none)" : "{");
    for (const partial_symtab* dependency : pst->dependencies)
        filtered_printf("      psymtab %s ((struct partial_symtab *) %s)\n", dependency->filename,
                        host_address_string(dependency));
    // Closes the dependency list first if there was one, then the unit, so the braces balance in
    // both cases.
    filtered_printf("%s  }\n", pst->dependencies.empty() ? "" : "    }\n");
}

// A function that the compiler only ever inlined has no symbol of its own in the unit's file blocks. Its partial
// symbol stands for its calls, each of which has a symbol in its caller's block.
bool has_inlined_calls(const blockvector* blocks, std::string_view name)
{
    // The global and static blocks come before FIRST_LOCAL_BLOCK and are passed over: has_copy
    // looks in those two by itself.
    for (const block* scope : blocks->blocks.subspan(FIRST_LOCAL_BLOCK))
        for (const symbol* sym : block_symbols_named(scope, name))
            if (sym->is_inlined)
                return true;
    return false;
}

// A function that may have been inlined has a partial symbol of the unit's own for its inlined copies, whether or not
// the compiler inlined it anywhere: without them, the function's own copy answers for it, wherever its block is.
bool has_copy(const blockvector* blocks, const partial_symbol* sym, const char* name)
{
    // Only functions get this leniency; a variable or type missing from its expected block is
    // reported. Both file blocks are tried, so a partial symbol among the statics is accepted when
    // the function itself is in the global block.
    return sym->aclass == LOC_BLOCK &&
           (has_inlined_calls(blocks, name) || lookup_block_symbol(blocks->global_block(), name, sym->domain) ||
            lookup_block_symbol(blocks->static_block(), name, sym->domain));
}

// Looks symbols up by search name, but reports them by their stored name.
void check_symbols(const partial_symtab* pst, std::span<partial_symbol*> symbols, const block* expected_in,
                   std::string_view heading, const blockvector* blocks)
{
    for (const partial_symbol* sym : symbols) {
        const char* name = symbol_search_name(sym);
        // The expected block answers for most symbols with a single lookup. The walk over the
        // local blocks in has_copy is left for those that it fails to find.
        if (lookup_block_symbol(expected_in, name, sym->domain) || has_copy(blocks, sym, name))
            continue;
        filtered_printf("%s symbol `%s' only found in %s psymtab\n", heading, sym->name, pst->filename);
    }
}

// Compares the unit's text range with that of the global block, which spans the whole symtab.
// Equal ends mean that the unit covers no text, and pass without a comparison. A unit of 0x1000 to
// 0x1400 against a block of 0x1000 to 0x1300 is reported, as its end lies beyond the block's;
// matching ends are accepted.
void check_range(const partial_symtab* pst, const block* whole)
{
    std::string range = address_in(pst, pst->text_low) + " - " + address_in(pst, pst->text_high);
    if (pst->text_high < pst->text_low)
        filtered_printf("Psymtab %s covers bad range %s\n", pst->filename, range);
    else if (pst->text_high != pst->text_low && (pst->text_low < whole->start || pst->text_high > whole->end))
        filtered_printf("Psymtab %s covers %s but symtab covers only %s - %s\n", pst->filename, range,
                        address_in(pst, whole->start), address_in(pst, whole->end));
}

} // namespace

// Reads the partial symbols of each current object file if that has not been done, then dumps the
// units. With no file name selected, it dumps them all.
void maint_print_psymbols(std::string_view args, bool)
{
    dump_request dump = open_dump_file(args, "print-psymbols takes an output file name and optional symbol file name");
    for (objfile* file : current_objfiles())
        for (partial_symtab* pst : require_partial_symbols(file, true)->all_psymtabs())
            if (dump.selected.empty() || file_name_equal(pst->filename, dump.selected))
                dump_psymtab(pst, *dump.stream);
    dump.finish();
}

void maint_info_psymtabs(std::string_view args, bool)
{
    name_filter filter(args);
    // Covers the object files of all program spaces, where the other two commands here keep to the
    // current ones.
    for (objfile* file : objfiles_of_all_spaces()) {
        bool any = false;
        for (partial_symtab* pst : require_partial_symbols(file, true)->all_psymtabs()) {
            check_quit();
            if (!filter.accepts(pst->filename))
                continue;
            // The heading waits for the first unit that the filter accepts, and the closing brace
            // below depends on the same flag. An object file without a match prints nothing.
            if (!std::exchange(any, true))
                print_objfile_heading(file);
            describe_psymtab(pst);
        }
        if (any)
            filtered_printf("}\n");
    }
}

// Expands every unit of the current object files that is not yet read, so afterwards the full
// symbols stay loaded.
void maint_check_symtabs(std::string_view, bool)
{
    for (objfile* file : current_objfiles())
        for (partial_symtab* pst : require_partial_symbols(file, true)->all_psymtabs()) {
            check_quit();
            // For a unit that another imports, this is the importer's symtab, so its symbols are
            // checked against the importer's blocks.
            const symtab* table = psymtab_expand(pst);
            // Reading may leave a unit without a symtab, and then there is nothing to compare.
            if (!table)
                continue;
            const blockvector* blocks = table->blockvector;
            check_symbols(pst, pst->statics(), blocks->static_block(), "Static", blocks);
            check_symbols(pst, pst->sorted_globals(), blocks->global_block(), "Global", blocks);
            check_range(pst, table->blockvector->global_block());
        }
}

} // namespace kiv

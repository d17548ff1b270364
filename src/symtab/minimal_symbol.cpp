// Collecting minimal symbols into a sorted table, and finding them by name and by address.
#include "symtab/minimal_symbol.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/minimal_symbol_index.h"
#include "symtab/name_cache.h"
#include "symtab/objfile.h"
#include "target/target.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kiv {

namespace {

char symbol_leading_char(const objfile* file)
{
    if (!file->oruk)
        file = symfile_objfile();
    return file && file->oruk ? file->oruk->symbol_leading_char() : '\0';
}

objfile_section* find_objfile_section(objfile* file, const ruk_section* section)
{
    if (!section)
        return nullptr;
    auto found = std::ranges::lower_bound(file->sections, section->index, {},
                                          [](const objfile_section& entry) { return entry.the_ruk_section->index; });
    return found != file->sections.end() && found->the_ruk_section == section ? &*found : nullptr;
}

int default_section_index(const objfile* file, minimal_symbol_kind kind)
{
    switch (kind) {
    case minsym_text:
    case minsym_text_ifunc:
    case minsym_solib_trampoline:
    case minsym_file_text: return file->sect_index_text;
    case minsym_data:
    case minsym_file_data: return file->sect_index_data;
    case minsym_bss:
    case minsym_file_bss: return file->sect_index_bss;
    default: return -1;
    }
}

// Of a run with one name and address the last stays, with the kind of an earlier one if it has none.
void drop_duplicates(std::vector<minimal_symbol>& sorted)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        minimal_symbol* next = i + 1 < sorted.size() ? &sorted[i + 1] : nullptr;
        if (!next || next->address != sorted[i].address || std::strcmp(next->name, sorted[i].name) != 0) {
            if (kept != i)
                sorted[kept] = sorted[i];
            ++kept;
        } else if (next->kind == minsym_unknown)
            next->kind = sorted[i].kind;
    }
    sorted.resize(kept);
}

void guess_cplus_abi(const objfile* file)
{
    auto is_v3_name = [](const minimal_symbol& sym) {
        check_quit();
        return std::strncmp(sym.name, "_Z", 2) == 0 && symbol_demangled_name(&sym);
    };
    if (std::ranges::any_of(file->msymbols, is_v3_name))
        set_cp_abi_as_auto_default("zelk-v3");
}

minimal_symbol_index& index_of(objfile* file)
{
    if (!file->msymbol_index)
        file->msymbol_index = std::make_unique<minimal_symbol_index>(file->msymbols, file->demangled_names.get());
    return *file->msymbol_index;
}

bool is_selected(const objfile* candidate, const objfile* wanted)
{
    return !wanted || candidate == wanted || candidate->separate_debug_objfile_backlink == wanted;
}

// Offers every symbol that has the name, mangled or not, or a function template's instance named without its return
// type, or a symbol whose mangled name is read only up to its parameters by that name; with `by_template_name`, also
// every instance of a function template of that name. True when the visitor stopped.
bool visit_symbols_named(objfile* file, std::string_view name, bool by_template_name,
                         minimal_symbol_index::visitor visit)
{
    const bool ignore_case = case_sensitivity == case_sensitivity_level::off;
    minimal_symbol_index& index = index_of(file);
    auto by_linkage_name = [&](minimal_symbol* sym) { return equal_ignoring_case(sym->name, name) && visit(sym); };
    auto answers = [&](const char* other_name) { return other_name && search_name_answers_to(other_name, name); };
    auto by_demangled_name = [&](minimal_symbol* sym) {
        return (symbol_has_name(sym, name) || answers(index.name_without_return_type(sym)) ||
                answers(index.name_without_parameters(sym)) ||
                (by_template_name && answers(index.template_name(sym)))) &&
               visit(sym);
    };
    return (ignore_case ? index.visit_by_linkage_name(name, by_linkage_name)
                        : index.visit_by_exact_linkage_name(name, visit)) ||
           index.visit_by_demangled_name(name, !file->demangled_names->has_names_of_other_styles(), by_template_name,
                                         by_demangled_name);
}

// The first symbol of exactly that linkage name which is accepted.
minsym_and_objfile find_by_linkage_name(std::string_view name, const objfile* wanted,
                                        function_ref<bool(minimal_symbol*)> accept)
{
    for (objfile* file : current_objfiles()) {
        minimal_symbol* found = nullptr;
        auto visit = [&](minimal_symbol* sym) { return accept(found = sym); };
        if (is_selected(file, wanted) && index_of(file).visit_by_exact_linkage_name(name, visit))
            return {found, file};
    }
    return {};
}

// A function and its trampoline may be recorded at one address; then the kind that is wanted wins.
bool yields_to_previous(const minimal_symbol& sym, const minimal_symbol& previous, bool want_trampoline)
{
    minimal_symbol_kind wanted = want_trampoline ? minsym_solib_trampoline : minsym_text;
    minimal_symbol_kind other = want_trampoline ? minsym_text : minsym_solib_trampoline;
    return sym.kind == other && previous.kind == wanted && sym.size == previous.size &&
           sym.address == previous.address && sym.obj_section == previous.obj_section;
}

// A symbol without a size is a label inside a function or a marker that the linker placed, often several at one
// address; the highest of them is taken only if no sized symbol below covers the address.
minimal_symbol* find_covering_symbol(objfile* file, core_addr pc, const objfile_section* section, bool want_trampoline)
{
    std::vector<minimal_symbol>& table = file->msymbols;
    const core_addr reach = index_of(file).greatest_size();
    minimal_symbol* sizeless = nullptr;
    for (auto above = std::ranges::upper_bound(table, pc, {}, &minimal_symbol::address); above != table.begin();) {
        minimal_symbol& sym = *--above;
        if (sym.kind == minsym_abs || (sym.obj_section && !matching_obj_sections(sym.obj_section, section)))
            continue;
        if (above != table.begin() && yields_to_previous(sym, above[-1], want_trampoline))
            continue;
        if (sym.size != 0)
            return pc - sym.address < sym.size ? &sym : sizeless;
        if (!sizeless)
            sizeless = &sym;
        if (pc - sym.address >= reach)
            break;
    }
    return sizeless;
}

minimal_symbol* lookup_by_pc(core_addr pc, const objfile_section* section, bool want_trampoline)
{
    if (!section)
        return nullptr;
    minimal_symbol* best = nullptr;
    for (objfile* file = section->objfile; file; file = objfile_separate_debug_iterate(section->objfile, file)) {
        minimal_symbol* candidate = find_covering_symbol(file, pc, section, want_trampoline);
        if (candidate && (!best || candidate->address > best->address))
            best = candidate;
    }
    return best;
}

const indirect_function_ops unsupported_ifunc_ops = {
    .resolve_address = [](kivarch* arch, core_addr pc) -> core_addr {
        throw_formatted_error(
            "KIV cannot resolve STT_GNU_IFUNC symbol at address %s without the ELF support compiled in.",
            format_target_address(arch, pc));
    },
    .resolve_name = [](std::string_view name) -> std::optional<core_addr> {
        throw_formatted_error("KIV cannot resolve STT_GNU_IFUNC symbol \"%s\" without the ELF support compiled in.",
                              name);
    },
    .resolver_stop = [](breakpoint*) { KIV_INTERNAL_ERROR("elf_zelk_ifunc_resolver_stop cannot be reached."); },
    .resolver_return_stop =
        [](breakpoint*) { KIV_INTERNAL_ERROR("elf_zelk_ifunc_resolver_return_stop cannot be reached."); },
};

} // namespace

const indirect_function_ops* current_ifunc_ops = &unsupported_ifunc_ops;

void minimal_symbol_collection::reserve(std::size_t count)
{
    symbols_.reserve(symbols_.size() + count);
    file_->demangled_names->reserve(count);
}

minimal_symbol* minimal_symbol_collection::record_minimal_symbol_full(std::string_view name, bool copy_name,
                                                                      core_addr address, minimal_symbol_kind kind,
                                                                      int section_index, const ruk_section* section)
{
    // A compiler's markers share their address with the file's first function, and would hide it.
    if (kind == minsym_file_text && (name == "tovak_compiled." || name == "tovak2_compiled."))
        return nullptr;
    if (!leading_char_)
        leading_char_ = symbol_leading_char(file_);
    if (*leading_char_ && name.starts_with(*leading_char_))
        name.remove_prefix(1);
    if (kind == minsym_file_text && name.starts_with("__zelk_compiled"))
        return nullptr;

    // Nothing asks for most demangled names, and a large program has hundreds of thousands.
    minimal_symbol* sym = &symbols_.emplace_back();
    file_->demangled_names->name_symbol_deferred(sym, name, copy_name);
    sym->address = address;
    sym->section_index = section_index;
    // A reader offers the symbols of one section one after another, mostly.
    if (section != last_section_) {
        last_section_ = section;
        last_obj_section_ = find_objfile_section(file_, section);
    }
    sym->obj_section = last_obj_section_;
    sym->kind = kind;
    ++file_->stats.minimal_symbols;
    return sym;
}

minimal_symbol* minimal_symbol_collection::record_minimal_symbol_default_section(std::string_view name,
                                                                                 core_addr address,
                                                                                 minimal_symbol_kind kind)
{
    return record_minimal_symbol_full(name, true, address, kind, default_section_index(file_, kind), nullptr);
}

void minimal_symbol_collection::install_minimal_symbols()
{
    if (symbols_.empty())
        return;
    if (symtab_create_tracing)
        log_printf("Installing %d minimal symbols of objfile %s.\n", symbols_.size(), file_->name);

    symbols_.insert(symbols_.begin(), file_->msymbols.begin(), file_->msymbols.end());
    file_->msymbols = std::exchange(symbols_, {});
    msymbols_sort(file_);
    drop_duplicates(file_->msymbols);
    guess_cplus_abi(file_);
}

// By address, then by name, and otherwise in the order they came in. A large table is sorted as a list of indices,
// by address sixteen bits at a time, so that each record moves once rather than at every step of a merge.
void msymbols_sort(objfile* file)
{
    std::vector<minimal_symbol>& table = file->msymbols;
    auto in_order = [](const minimal_symbol& a, const minimal_symbol& b) {
        return a.address != b.address ? a.address < b.address : std::strcmp(a.name, b.name) < 0;
    };
    file->msymbol_index.reset();
    if (std::ranges::is_sorted(table, in_order))
        return;

    struct entry {
        core_addr address;
        std::uint32_t index;
    };
    std::vector<entry> entries(table.size()), other(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        entries[i] = {table[i].address, static_cast<std::uint32_t>(i)};
    static_assert(sizeof(core_addr) == 4);
    constexpr std::size_t digits = 1 << 16;
    std::vector<std::uint32_t> low_starts(digits + 1), high_starts(digits + 1);
    for (const entry& each : entries) {
        ++low_starts[(each.address & 0xffff) + 1];
        ++high_starts[(each.address >> 16) + 1];
    }
    for (auto [starts, shift] : {std::pair(&low_starts, 0), std::pair(&high_starts, 16)}) {
        // Sixteen bits that every address shares order nothing.
        if (std::ranges::find(*starts, entries.size()) != starts->end())
            continue;
        for (std::size_t d = 1; d < starts->size(); ++d)
            (*starts)[d] += (*starts)[d - 1];
        for (const entry& each : entries)
            other[(*starts)[each.address >> shift & 0xffff]++] = each;
        entries.swap(other);
    }
    auto by_name = [&](const entry& a, const entry& b) {
        return std::strcmp(table[a.index].name, table[b.index].name) < 0;
    };
    for (auto run = entries.begin(); run != entries.end();) {
        auto end =
            std::find_if(run + 1, entries.end(), [&](const entry& each) { return each.address != run->address; });
        if (end - run > 1)
            std::stable_sort(run, end, by_name);
        run = end;
    }

    std::vector<minimal_symbol> sorted;
    sorted.reserve(table.size());
    for (const entry& each : entries)
        sorted.push_back(table[each.index]);
    table.swap(sorted);
}

// "pkg__obj" is how the Ada compiler writes pkg.obj, and also how the old C++ compilers wrote obj's function pkg
// with a parameter of type double. A program that has Ada has no C++ of that age, so such names are decoded as Ada's
// when shown.
void claim_minimal_symbols_for_ada(objfile* file)
{
    bool claimed = false;
    for (minimal_symbol& sym : file->msymbols) {
        check_quit();
        if (std::string_view(sym.name).starts_with("_Z") || !demangle_in_language(sym.name, language_number::ada) ||
            symbol_language(&sym) != language_number::cplus)
            continue;
        symbol_set_language(&sym, language_number::ada);
        claimed = true;
    }
    if (claimed)
        file->msymbol_index.reset();
}

namespace {

minimal_symbol* lookup_minimal_symbol_as_stored(std::string_view name, std::string_view source_file, objfile* wanted)
{
    minimal_symbol *external = nullptr, *file_local = nullptr, *trampoline = nullptr;
    auto consider = [&](minimal_symbol* sym) {
        if (sym->kind == minsym_solib_trampoline)
            trampoline = trampoline ? trampoline : sym;
        else if (!sym->is_file_local())
            external = sym;
        else if (source_file.empty() || (sym->filename && file_name_equal(sym->filename, source_file)))
            file_local = sym;
        return external != nullptr;
    };
    for (objfile* file : current_objfiles())
        if (is_selected(file, wanted) && visit_symbols_named(file, name, false, consider))
            return external;
    return file_local ? file_local : trampoline;
}

} // namespace

minimal_symbol* lookup_minimal_symbol(std::string_view name, std::string_view source_file, objfile* wanted)
{
    std::optional<std::string> canonical;
    if (current_language->la_number == language_number::cplus && (canonical = cp_canonicalize_string(name)))
        name = *canonical;
    source_file = file_base_name(source_file);
    if (minimal_symbol* found = lookup_minimal_symbol_as_stored(name, source_file, wanted))
        return found;
    // A demangled name may spell qualifiers otherwise than the canonical name.
    if (current_language->la_number == language_number::cplus)
        for (const std::string& spelling : cp_demangled_qualifier_orders(name))
            if (minimal_symbol* found = lookup_minimal_symbol_as_stored(spelling, source_file, wanted))
                return found;
    return nullptr;
}

minimal_symbol* lookup_minimal_symbol_text(std::string_view name, objfile* file)
{
    minimal_symbol* file_local = nullptr;
    minsym_and_objfile external = find_by_linkage_name(name, file, [&](minimal_symbol* sym) {
        if (sym->kind == minsym_file_text)
            file_local = sym;
        return sym->kind == minsym_text || sym->kind == minsym_text_ifunc;
    });
    return external.minsym ? external.minsym : file_local;
}

minimal_symbol* lookup_minimal_symbol_by_pc_name(core_addr pc, std::string_view name, objfile* wanted)
{
    for (objfile* file : current_objfiles()) {
        if (!is_selected(file, wanted))
            continue;
        // Symbols of one address are in order of name.
        auto at_pc = std::ranges::equal_range(file->msymbols, pc, {}, &minimal_symbol::address);
        auto found = std::ranges::lower_bound(at_pc, name, {},
                                              [](const minimal_symbol& sym) { return std::string_view(sym.name); });
        if (found != at_pc.end() && found->name == name)
            return &*found;
    }
    return nullptr;
}

minsym_and_objfile lookup_minimal_symbol_and_objfile(std::string_view name)
{
    return find_by_linkage_name(name, nullptr, [](minimal_symbol*) { return true; });
}

void iterate_over_minimal_symbols(objfile* file, std::string_view name, function_ref<void(minimal_symbol*)> visit)
{
    visit_symbols_named(file, name, true, [&](minimal_symbol* sym) {
        visit(sym);
        return false;
    });
}

const char* minimal_symbol_name_without_return_type(objfile* file, const minimal_symbol* sym)
{
    return index_of(file).name_without_return_type(sym);
}

minimal_symbol* lookup_minimal_symbol_by_pc_section(core_addr pc, objfile_section* section)
{
    return lookup_by_pc(pc, section ? section : find_pc_section(pc), false);
}

minimal_symbol* lookup_minimal_symbol_by_pc(core_addr pc)
{
    return lookup_minimal_symbol_by_pc_section(pc, nullptr);
}

minimal_symbol* lookup_solib_trampoline_symbol_by_pc(core_addr pc)
{
    minimal_symbol* sym = lookup_by_pc(pc, find_pc_section(pc), true);
    return sym && sym->kind == minsym_solib_trampoline ? sym : nullptr;
}

core_addr find_solib_trampoline_target(frame_record*, core_addr pc)
{
    const minimal_symbol* trampoline = lookup_solib_trampoline_symbol_by_pc(pc);
    if (!trampoline)
        return 0;

    for (objfile* file : current_objfiles()) {
        // The index goes downward, and the lowest address is wanted.
        core_addr target = 0;
        index_of(file).visit_by_exact_linkage_name(trampoline->name, [&](const minimal_symbol* sym) {
            if (sym->kind == minsym_text || sym->kind == minsym_text_ifunc)
                target = sym->address;
            else if (sym->kind == minsym_data)
                target = function_descriptor_target(file, sym).value_or(target);
            return false;
        });
        if (target != 0)
            return target;
    }
    return 0;
}

std::optional<core_addr> function_descriptor_target(const objfile* file, const minimal_symbol* sym)
{
    core_addr code = kivarch_convert_from_func_ptr_addr(file->arch, sym->address, &current_target);
    return code != sym->address ? std::optional(code) : std::nullopt;
}

bool in_indirect_function_stub(core_addr pc)
{
    const minimal_symbol* sym = lookup_minimal_symbol_by_pc(pc);
    return sym && sym->kind == minsym_text_ifunc;
}

objfile* msymbol_objfile(const minimal_symbol* sym)
{
    if (sym->obj_section)
        return sym->obj_section->objfile;
    objfile* file =
        find_by_linkage_name(sym->name, nullptr, [&](minimal_symbol* other) { return other == sym; }).objfile;
    if (!file)
        KIV_INTERNAL_ERROR("failed internal consistency check");
    return file;
}

} // namespace kiv

// The ECOFF reader and the partial-symbol pass over ECOFF symbolic debugging information: minimal symbols from the
// external symbols, and one partial symtab for each file descriptor with its names, text range and dependencies.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "ruk/architecture.h"
#include "ruk/error.h"
#include "ruk/section.h"
#include "symread/mdebug.h"
#include "symread/mdebug_reading.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/section_offsets.h"
#include "symtab/symbol_file.h"
#include "utility/byte_order.h"

#include <cstring>

namespace kiv {

// Holds what the accessors below work on: the debug record being read, its swap routines, the open
// file, the current file descriptor and the position in its symbols. mdebug_build_partial_symtabs
// must set it before an accessor is called. It then cuts the counts in the headers to the tables'
// real sizes and runs partial_pass, which groups the external symbols by file, scans each file
// descriptor and links the dependencies last. Both entry points, for a whole ECOFF file and for a
// section inside another format, go through that function and install the collected minimal
// symbols afterwards.
mdebug_reader_state mdebug_state;

namespace {

// The bytes of entry `index` of a table of `size`-byte entries; empty outside it.
std::span<const byte> table_entry(std::span<const byte> table, std::int64_t index, std::uint32_t size)
{
    // Dividing the table's size instead of multiplying the index avoids overflow and leaves out a
    // partial last entry. A table of 100 bytes with 12-byte entries has 8 of them, so index 7 is
    // the last accepted.
    if (index < 0 || size == 0 || static_cast<std::uint64_t>(index) >= table.size() / size)
        return {};
    return table.subspan(static_cast<std::size_t>(index) * size, size);
}

// Counts whole entries; a size of 0 counts as an empty table, which avoids dividing by zero.
std::int64_t table_count(std::span<const byte> table, std::uint32_t size)
{
    return size == 0 ? 0 : static_cast<std::int64_t>(table.size() / size);
}

const char* string_in(std::span<const byte> table, std::int64_t offset)
{
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= table.size())
        return "";
    // The string must end inside the table. Without this search a last string that lacks its
    // terminator would be read past the end.
    const char* start = reinterpret_cast<const char*>(table.data()) + offset;
    if (!std::memchr(start, 0, table.size() - static_cast<std::size_t>(offset)))
        return "";
    return start;
}

// A count that reaches beyond its table is cut to what the table holds.
void bound_range(std::int32_t& base, std::int32_t& count, std::int64_t available)
{
    // A base outside the table makes the range empty, while a base equal to the table's size is
    // kept with nothing behind it. With 10 entries, base 8 and count 5 becomes base 8 and count 2.
    if (base < 0 || base > available)
        base = 0, count = 0;
    if (count < 0)
        count = 0;
    if (count > available - base)
        count = static_cast<std::int32_t>(available - base);
}

void bound_file(ecoff_fdr& fdr, const ecoff_debug_record& debug, const ecoff_swap_record& swap)
{
    bound_range(fdr.isym_base, fdr.csym, table_count(debug.symbols, swap.sym_size));
    bound_range(fdr.iaux_base, fdr.caux, static_cast<std::int64_t>(debug.aux.size() / 4));
    bound_range(fdr.rfd_base, fdr.crfd, table_count(debug.relative_files, swap.rfd_size));
    const std::int64_t procedures = table_count(debug.procedures, swap.pdr_size);
    if (fdr.cpd < 0 || fdr.ipd_first > procedures)
        fdr.cpd = 0;
    else if (fdr.cpd > procedures - fdr.ipd_first)
        fdr.cpd = static_cast<std::int16_t>(procedures - fdr.ipd_first);
    if (fdr.cline < 0)
        fdr.cline = 0;
    if (fdr.cline > static_cast<std::int64_t>(debug.lines.size()) * 2)
        fdr.cline = static_cast<std::int32_t>(std::min<std::uint64_t>(debug.lines.size() * 2, 0x7fffffff));
}

// `found` is reported separately because 0 is a valid offset for a section that exists.
core_addr section_offset_by_name(const objfile* file, const char* name, bool& found)
{
    ruk_section* section = file->oruk ? ruk_get_section_by_name(file->oruk.get(), name) : nullptr;
    found = section != nullptr;
    return section ? file->section_offset(section->index) : 0;
}

} // namespace

ecoff_symr mdebug_local_symbol(std::int64_t absolute_index)
{
    ecoff_symr sym;
    // These defaults are what callers see for an index outside the table: a symbol of no type and
    // no class, which matches none of the cases they look for. They can therefore look one symbol
    // ahead without checking the range first.
    sym.st = stNil;
    sym.sc = scNil;
    std::span<const byte> bytes = table_entry(mdebug_state.debug->symbols, absolute_index, mdebug_state.swap->sym_size);
    if (!bytes.empty())
        mdebug_state.swap->swap_sym_in(mdebug_state.open, bytes, sym);
    return sym;
}

// Gives the record as it lies in the table, not swapped, or null outside the table.
const byte* mdebug_symbol_record(std::int64_t absolute_index)
{
    std::span<const byte> bytes = table_entry(mdebug_state.debug->symbols, absolute_index, mdebug_state.swap->sym_size);
    return bytes.empty() ? nullptr : bytes.data();
}

ecoff_pdr mdebug_procedure(std::int64_t absolute_index)
{
    ecoff_pdr pdr;
    std::span<const byte> bytes =
        table_entry(mdebug_state.debug->procedures, absolute_index, mdebug_state.swap->pdr_size);
    if (!bytes.empty())
        mdebug_state.swap->swap_pdr_in(mdebug_state.open, bytes, pdr);
    return pdr;
}

std::int32_t mdebug_relative_file(std::int64_t absolute_index)
{
    // Stays -1 outside the table, which add_dependencies rejects as a bad file number.
    std::int32_t rfd = -1;
    std::span<const byte> bytes =
        table_entry(mdebug_state.debug->relative_files, absolute_index, mdebug_state.swap->rfd_size);
    if (!bytes.empty())
        mdebug_state.swap->swap_rfd_in(mdebug_state.open, bytes, rfd);
    return rfd;
}

// An aux entry is four bytes whose order is that of the file descriptor, not of the whole file, so
// the caller passes it in. Outside the table the word reads as 0.
std::uint32_t mdebug_aux_word(std::int64_t absolute_index, bool big_endian)
{
    std::span<const byte> bytes = table_entry(mdebug_state.debug->aux, absolute_index, 4);
    if (bytes.empty())
        return 0;
    return load_u32(bytes.data(), big_endian ? byte_order::big : byte_order::little);
}

ecoff_tir mdebug_aux_tir(std::int64_t absolute_index, bool big_endian)
{
    ecoff_tir tir;
    std::span<const byte> bytes = table_entry(mdebug_state.debug->aux, absolute_index, 4);
    if (!bytes.empty())
        mdebug_state.swap->swap_tir_in(big_endian, bytes.first<4>(), tir);
    return tir;
}

ecoff_rndx mdebug_aux_rndx(std::int64_t absolute_index, bool big_endian)
{
    ecoff_rndx rndx;
    std::span<const byte> bytes = table_entry(mdebug_state.debug->aux, absolute_index, 4);
    if (!bytes.empty())
        mdebug_state.swap->swap_rndx_in(big_endian, bytes.first<4>(), rndx);
    return rndx;
}

const char* mdebug_file_string(const ecoff_fdr& fdr, std::int64_t iss)
{
    // A file's string numbers count from its own base in the shared table. The sum is made in 64
    // bits, so a bad base cannot overflow before string_in checks it.
    return string_in(mdebug_state.debug->strings, std::int64_t{fdr.iss_base} + iss);
}

const char* mdebug_external_string(std::int64_t iss)
{
    return string_in(mdebug_state.debug->external_strings, iss);
}

const char* mdebug_file_name(const ecoff_fdr& fdr)
{
    // The two special values of rss are handled first, since neither is an offset of a name.
    if (fdr.rss == -1)
        return "<stripped file>";
    if (fdr.rss == 0)
        return "<NFY>";
    return mdebug_file_string(fdr, fdr.rss);
}

const ecoff_fdr* mdebug_fdr(std::int64_t index)
{
    const std::vector<ecoff_fdr>& fdrs = mdebug_state.debug->fdrs;
    return index >= 0 && static_cast<std::uint64_t>(index) < fdrs.size() ? &fdrs[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

core_addr mdebug_text_offset(const objfile* file)
{
    // A negative index means that the file has no such section, and no meaningful offset exists. A
    // caller that can meet such files must test the index itself, as external_minimal_symbol does
    // for labels.
    if (file->sect_index_text < 0)
        KIV_INTERNAL_ERROR("sect_index_text not initialized");
    return file->section_offset(file->sect_index_text);
}

core_addr mdebug_data_offset(const objfile* file)
{
    if (file->sect_index_data < 0)
        KIV_INTERNAL_ERROR("sect_index_data not initialized");
    return file->section_offset(file->sect_index_data);
}

core_addr mdebug_bss_offset(const objfile* file)
{
    if (file->sect_index_bss < 0)
        KIV_INTERNAL_ERROR("Section index is uninitialized");
    return file->section_offset(file->sect_index_bss);
}

// Adds the load offset of the section group that the storage class belongs to: constants in
// scRConst move with the text, small data with the data, small bss with the bss. Other classes,
// such as absolute values, come back unchanged.
core_addr mdebug_relocate(const objfile* file, unsigned sc, core_addr value)
{
    switch (sc) {
    case scText:
    case scRConst: return value + mdebug_text_offset(file);
    case scData:
    case scSData:
    case scRData:
    case scPData:
    case scXData: return value + mdebug_data_offset(file);
    case scBss:
    case scSBss: return value + mdebug_bss_offset(file);
    default: return value;
    }
}

// Recognizes a reference to a structure, union or enumeration that has no definition to point at.
// Three aux words in a row are involved: the type, a relative index whose file field holds the
// escape value, and the real file number, which is -1 for an opaque type. Without the escape the
// file number is in the index itself and the type is not opaque.
bool refers_to_opaque_type(const ecoff_fdr& fdr, const ecoff_symr& sym)
{
    if (sym.index == ecoff_index_nil)
        return false;
    const std::int64_t at = std::int64_t{fdr.iaux_base} + sym.index;
    const ecoff_tir tir = mdebug_aux_tir(at, fdr.big_endian);
    if (tir.bt != btStruct && tir.bt != btUnion && tir.bt != btEnum)
        return false;
    const ecoff_rndx rndx = mdebug_aux_rndx(at + 1, fdr.big_endian);
    if (rndx.rfd != rfd_escape)
        return false;
    return static_cast<std::int32_t>(mdebug_aux_word(at + 2, fdr.big_endian)) == -1;
}

void record_mdebug_minimal_symbol(std::string_view name, core_addr address, int kind, unsigned sc, objfile* file)
{
    const char* section_name = nullptr;
    int index = -1;
    switch (sc) {
    case scText: section_name = ".text", index = file->sect_index_text; break;
    case scData: section_name = ".data", index = file->sect_index_data; break;
    case scBss: section_name = ".bss", index = file->sect_index_bss; break;
    case scSData: section_name = ".sdata"; break;
    case scSBss: section_name = ".sbss"; break;
    case scRData: section_name = ".rdata"; break;
    case scInit: section_name = ".init"; break;
    case scXData: section_name = ".xdata"; break;
    case scPData: section_name = ".pdata"; break;
    case scFini: section_name = ".fini"; break;
    case scRConst: section_name = ".rconst"; break;
    default: break;
    }
    ruk_section* section =
        section_name && file->oruk ? ruk_get_section_by_name(file->oruk.get(), section_name) : nullptr;
    // Text, data and bss use the indices noted in the object file, even a negative one; the other
    // sections are looked up by name, and get -1 when the file lacks them.
    if (section_name && index < 0 && sc != scText && sc != scData && sc != scBss)
        index = section ? section->index : -1;
    mdebug_state.msyms->record_minimal_symbol_full(name, true, address, static_cast<minimal_symbol_kind>(kind), index,
                                                   section);
}

// Gives the stabs reader the string of the next symbol when a stab is continued. It advances the
// shared symnum, so the scan's position moves past the symbol used up here. With no current file,
// or at its last symbol, the result is an empty string and the position stays.
const char* mdebug_continuation_text(objfile*)
{
    const ecoff_fdr* fdr = mdebug_state.fdr;
    if (!fdr || mdebug_state.symnum + 1 >= fdr->csym)
        return "";
    ++mdebug_state.symnum;
    const ecoff_symr sym = mdebug_local_symbol(std::int64_t{fdr->isym_base} + mdebug_state.symnum);
    return mdebug_file_string(*fdr, sym.iss);
}

namespace {

class partial_pass {
public:
    explicit partial_pass(objfile* file)
        : file_(file), debug_(*mdebug_state.debug), swap_(*mdebug_state.swap), open_(mdebug_state.open)
    {}

    void run();

private:
    void setup();
    void count_externals();
    void read_externals();
    void external_minimal_symbol(const ecoff_extr& ext);
    void scan_file(int index);
    void scan_native_file(const ecoff_fdr& fdr);
    int native_procedure(const ecoff_fdr& fdr, const ecoff_symr& sym, const char* name, core_addr value, int index);
    int native_aggregate(const ecoff_fdr& fdr, const ecoff_symr& sym, const char* name, int index);
    void native_externals(int index);
    void close_file(int index, bool stabs_file);
    void add_dependencies();
    void add_psymbol(std::string_view name, symbol_domain domain, address_class aclass, bool global, core_addr address,
                     longest constant = 0);
    mdebug_psymtab_info* make_info(int file_index);

    objfile* file_;
    ecoff_debug_record& debug_;
    const ecoff_swap_record& swap_;
    ruk_file* open_;
    mdebug_partial_context pass_;

    struct file_slot {
        partial_symtab* pst = nullptr;
        int external_count = 0;
        int external_offset = 0;
    };
    // One slot more than there are files. External symbols that belong to no file carry file
    // number -1 and land in slot 0, so file 0 is in slot 1.
    std::vector<file_slot> slots_; // index 0 is file -1
    std::vector<ecoff_extr> externals_;
    // The externals sorted by file; each slot gives the start and the length of its own part.
    std::span<ecoff_extr> grouped_;
    int grouped_count_ = 0;
    bool elf_with_mdebug_ = false;

    file_slot& slot(int file_index) { return slots_[static_cast<std::size_t>(file_index + 1)]; }
};

// Makes the record that a partial symtab carries so that its full symbols can be read later. It
// points at the debug record and the swap routines and does not copy them, so those must stay
// alive as long as the partial symtab does.
mdebug_psymtab_info* partial_pass::make_info(int file_index)
{
    auto* info = file_->objfile_obstack.make<mdebug_psymtab_info>();
    info->file_index = file_index;
    info->open = open_;
    info->swap = &swap_;
    info->debug = &debug_;
    info->pending = mdebug_state.pending;
    info->language = language_number::unknown;
    return info;
}

void partial_pass::add_psymbol(std::string_view name, symbol_domain domain, address_class aclass, bool global,
                               core_addr address, longest constant)
{
    add_psymbol_to_list(name, true, domain, aclass, global ? file_->global_psymbols : file_->static_psymbols, constant,
                        address, pass_.language, file_);
}

void partial_pass::run()
{
    setup();
    count_externals();
    read_externals();
    for (int index = 0; index < debug_.ifd_max; ++index)
        scan_file(index);
    // Waits until the files have been scanned, because a file may depend on one with a higher
    // number whose partial symtab does not exist before that.
    add_dependencies();

    int count = 0;
    partial_symtab* only = nullptr;
    for (partial_symtab* pst : file_->all_psymtabs())
        ++count, only = pst;
    // When a single partial symtab is left, with no symbols and no dependencies, the file has no
    // debugging information to offer, and dropping it makes that visible. Discarding happens after
    // the loop, so the list does not change while it is walked.
    if (count == 1 && only->dependencies.empty() && only->global_count == 0 && only->static_count == 0)
        discard_psymtab(only);
}

void partial_pass::setup()
{
    // Whether the text section still has relocations decides later if a text address of 0 is a
    // real address or means "not given".
    ruk_section* text = open_ ? ruk_get_section_by_name(open_, ".text") : nullptr;
    pass_.relocatable = text && (text->flags & ruk_section::RELOC);
    elf_with_mdebug_ = open_ && open_->flavour() == ruk_flavour::elf && ruk_get_section_by_name(open_, ".mdebug");
    grouped_ = file_->objfile_obstack.make_array<ecoff_extr>(static_cast<std::size_t>(debug_.iext_max));
    pass_.includes.reserve(30);
    stabs_state.next_string = [this] { return mdebug_continuation_text(file_); };
    slots_.assign(static_cast<std::size_t>(debug_.ifd_max) + 1, {});
    // One pending-type pointer for each file. It must be made before make_info is first called,
    // since each info record takes a copy of this span.
    mdebug_state.pending = file_->objfile_obstack.make_array<pending_type_entry*>(static_cast<std::size_t>(debug_.ifd_max));

    // Stands for the externals of file -1. It comes first, and run() removes it again if it turns
    // out to be alone and empty.
    partial_symtab* catch_all = allocate_psymtab("", file_);
    catch_all->reading = &mdebug_psymtab_reading;
    catch_all->reader_data = make_info(-1);
    catch_all->globals_start = file_->global_psymbols.size();
    catch_all->statics_start = file_->static_psymbols.size();
    slot(-1).pst = catch_all;

    externals_.resize(static_cast<std::size_t>(debug_.iext_max));
    // bound_debug_record has cut iext_max to the entries that the table holds, so table_entry does
    // not come back empty here.
    for (int i = 0; i < debug_.iext_max; ++i)
        swap_.swap_ext_in(open_, table_entry(debug_.externals, i, swap_.ext_size), externals_[static_cast<std::size_t>(i)]);
    pass_.text_low_unset = true;
}

void partial_pass::count_externals()
{
    // The same test as in read_externals, without the complaints. The two must agree: an entry
    // accepted there and not counted here would run into the next file's part of the array.
    for (const ecoff_extr& ext : externals_)
        if (ext.ifd >= -1 && ext.ifd < debug_.ifd_max && ext.asym.iss >= 0 && ext.asym.iss < debug_.iss_ext_max)
            ++slot(ext.ifd).external_count;
    // Turns the counts into start positions. Counts of 1, 2 and 3 for files -1, 0 and 1 give the
    // offsets 0, 1 and 3. The counts then go back to 0, because read_externals uses them as the
    // place for each file's next entry.
    int offset = 0;
    for (file_slot& s : slots_) {
        s.external_offset = offset;
        offset += s.external_count;
        s.external_count = 0;
    }
}

void partial_pass::read_externals()
{
    for (const ecoff_extr& ext : externals_) {
        if (ext.ifd < -1 || ext.ifd >= debug_.ifd_max) {
            complaint("bad ifd for external symbol: %d (max %ld)", ext.ifd, static_cast<long>(debug_.ifd_max));
            continue;
        }
        if (ext.asym.iss < 0 || ext.asym.iss >= debug_.iss_ext_max) {
            complaint("bad iss for external symbol: %ld (max %ld)", static_cast<long>(ext.asym.iss),
                      static_cast<long>(debug_.iss_ext_max));
            continue;
        }
        file_slot& s = slot(ext.ifd);
        // The count is both the fill position and, in the end, the number of entries. Undefined
        // symbols are grouped too, and are left out just of the minimal symbols.
        grouped_[static_cast<std::size_t>(s.external_offset + s.external_count++)] = ext;
        if (is_undefined_class(ext.asym.sc))
            continue;
        external_minimal_symbol(ext);
    }
}

void partial_pass::external_minimal_symbol(const ecoff_extr& ext)
{
    const char* name = mdebug_external_string(ext.asym.iss);
    core_addr value = ext.asym.value;
    int kind = minsym_unknown;
    const unsigned sc = ext.asym.sc;
    // Sets kind and value for a symbol outside the text. A label becomes a file-local kind, and
    // false tells the caller to drop it when its section is missing. For a global a missing
    // section is an internal error, raised here or in the offset functions, so the result matters
    // for labels alone.
    auto label_or_global = [&](bool label) {
        switch (sc) {
        case scData:
        case scSData:
        case scRData:
        case scPData:
        case scXData:
            if (label && file_->sect_index_data < 0)
                return false;
            kind = label ? minsym_file_data : minsym_data;
            value += mdebug_data_offset(file_);
            return true;
        case scBss:
            if (label && file_->sect_index_bss < 0)
                return false;
            kind = label ? minsym_file_bss : minsym_bss;
            value += mdebug_bss_offset(file_);
            return true;
        case scSBss: {
            bool found = false;
            // Small bss is looked up by its own name, while mdebug_relocate counts it with the
            // ordinary bss.
            const core_addr offset = section_offset_by_name(file_, ".sbss", found);
            if (!found) {
                if (label)
                    return false;
                KIV_INTERNAL_ERROR("Section index is uninitialized");
            }
            kind = label ? minsym_file_bss : minsym_bss;
            value += offset;
            return true;
        }
        // Remaining storage classes are taken as absolute, and their value is not relocated.
        default: kind = minsym_abs; return true;
        }
    };

    switch (ext.asym.st) {
    case stProc:
        kind = minsym_text;
        value += mdebug_text_offset(file_);
        break;
    case stStaticProc:
        kind = minsym_file_text;
        value += mdebug_text_offset(file_);
        break;
    case stGlobal:
        // A common symbol's value is its size and not an address, so it gives no minimal symbol.
        if (is_common_class(sc))
            return;
        label_or_global(false);
        break;
    case stLabel:
        if (sc == scText || sc == scInit || sc == scFini || sc == scRConst) {
            if (file_->sect_index_text < 0)
                return;
            kind = minsym_file_text;
            value += mdebug_text_offset(file_);
        } else if (!label_or_global(true))
            return;
        break;
    case stLocal:
    case stNil:
        // Names that start with a dot are section names and are passed over quietly. Other symbols
        // of these two types get the complaint below, but are still recorded, with an unknown
        // kind.
        if (name[0] == '.')
            return;
        [[fallthrough]];
    default:
        complaint("unknown external symbol %s", name);
        kind = minsym_unknown;
        break;
    }
    // For an ELF file with an ".mdebug" section nothing is recorded here; the local symbols in
    // scan_native_file are recorded for it all the same.
    if (!elf_with_mdebug_)
        record_mdebug_minimal_symbol(name, value, kind, sc, file_);
}

// Scans one file descriptor. It opens a partial symtab, settles the language, then takes the
// symbols either as stabs or as native ECOFF, and closes the symtab again. A file without symbols
// leaves its slot null, which later keeps it out of the dependencies.
void partial_pass::scan_file(int index)
{
    ecoff_fdr& fdr = debug_.fdrs[static_cast<std::size_t>(index)];
    mdebug_state.fdr = &fdr;
    if (fdr.csym == 0)
        return;
    // The start is 0, meaning unknown, for a file without procedures, and also when the address is
    // 0 in a file whose text has no relocations. native_procedure then finds the start from the
    // procedures.
    const core_addr low =
        fdr.cpd == 0 || (!pass_.relocatable && fdr.adr == 0) ? 0 : fdr.adr + mdebug_text_offset(file_);
    partial_symtab* pst = start_psymtab(file_, mdebug_file_name(fdr), low);
    pst->reading = &mdebug_psymtab_reading;
    mdebug_psymtab_info* info = make_info(index);
    pst->reader_data = info;
    pass_.saved = pass_.current = pst;

    // The descriptor's own language counts in one case, C++; otherwise the file name's suffix
    // decides. If that says nothing either, the language of the file scanned before stays in
    // force.
    language_number language =
        fdr.lang == langCplusplusV2 ? language_number::cplus : deduce_language_from_filename(pst->filename);
    if (language != language_number::unknown)
        pass_.language = language;
    info->language = pass_.language;
    mdebug_state.psymtab_language = pass_.language;

    stabs_state.processing_compiler = 0;
    stabs_state.has_line_numbers = false;
    stabs_state.last_function_name = nullptr;
    // The end starts level with the beginning and is only ever raised by native procedures.
    pst->text_high = pst->text_low;

    bool stabs_file = false;
    // The string "@stabs" as the name of the second symbol marks a file whose symbols are stabs
    // wrapped in ECOFF entries. With just two symbols there is nothing behind the marker to scan.
    if (fdr.csym >= 2) {
        const ecoff_symr second = mdebug_local_symbol(std::int64_t{fdr.isym_base} + 1);
        stabs_file = std::strcmp(mdebug_file_string(fdr, second.iss), "@stabs") == 0;
    }
    if (stabs_file) {
        stabs_state.processing_compiler = 2;
        pass_.includes.clear();
        pass_.current = pass_.saved;
        if (fdr.csym > 2)
            scan_mdebug_stabs_file(file_, pass_);
    } else {
        scan_native_file(fdr);
        native_externals(index);
    }
    close_file(index, stabs_file);
}

void partial_pass::scan_native_file(const ecoff_fdr& fdr)
{
    // A reference to the shared position, so that code reached through mdebug_state sees where the
    // scan is. The loop has no step of its own: each case must move the index forward, and the two
    // helpers return a position beyond the one they were given.
    int& index = mdebug_state.symnum;
    for (index = 0; index < fdr.csym;) {
        check_quit();
        const ecoff_symr sym = mdebug_local_symbol(std::int64_t{fdr.isym_base} + index);
        // Stabs, undefined symbols and symbols without an aux index are skipped. Static symbols
        // are the exception to the last rule: unless absolute, they are wanted for their address
        // even without a type.
        if (is_stab(sym) || is_undefined_class(sym.sc) ||
            (sym.index == ecoff_index_nil && !(sym.st == stStatic && sym.sc != scAbs))) {
            ++index;
            continue;
        }
        const char* name = mdebug_file_string(fdr, sym.iss);
        core_addr value = sym.value;
        // The value of an stEnd symbol in the text is a length counted from its start, not an
        // address, so it must not be relocated.
        if (!(sym.st == stEnd && (sym.sc == scText || sym.sc == scRConst)))
            value = mdebug_relocate(file_, sym.sc, value);

        switch (sym.st) {
        case stStaticProc:
            // A static procedure gets its minimal symbol here and then shares the rest of the work
            // with a global one.
            record_mdebug_minimal_symbol(name, value, minsym_file_text, scText, file_);
            [[fallthrough]];
        case stProc: index = native_procedure(fdr, sym, name, value, index); break;
        case stStatic:
            if (sym.sc == scData || sym.sc == scSData || sym.sc == scRData || sym.sc == scPData ||
                sym.sc == scXData)
                record_mdebug_minimal_symbol(name, value, minsym_file_data, scData, file_);
            else
                record_mdebug_minimal_symbol(name, value, minsym_file_bss, scBss, file_);
            add_psymbol(name, VAR_DOMAIN, LOC_STATIC, false, value);
            ++index;
            break;
        case stTypedef:
            // A typedef of an opaque type is left out, as it could not lead to a definition.
            if (sym.iss != 0 && !refers_to_opaque_type(fdr, sym))
                add_psymbol(name, VAR_DOMAIN, LOC_TYPEDEF, false, 0);
            ++index;
            break;
        case stConstant:
            add_psymbol(name, VAR_DOMAIN, LOC_CONST, false, 0, static_cast<longest>(value));
            ++index;
            break;
        case stBlock:
        case stStruct:
        case stUnion:
        case stEnum: index = native_aggregate(fdr, sym, name, index); break;
        case stIndirect:
        case stFile:
        case stLabel:
        case stEnd:
        case stLocal: ++index; break;
        default:
            complaint("unknown local symbol %s", name);
            complaint("with type %d", static_cast<int>(sym.st));
            ++index;
            break;
        }
    }
}

// Adds the procedure, widens the file's text range and returns the index behind the procedure, so
// that its parameters, locals and inner blocks are not scanned. That index is in the procedure's
// first aux word. For a procedure at 10 with aux word 15, its symbols are 10 to 14 and the scan
// goes on at 15.
int partial_pass::native_procedure(const ecoff_fdr& fdr, const ecoff_symr& sym, const char* name, core_addr value,
                                   int index)
{
    int end = 0;
    if (std::int64_t{fdr.iaux_base} + sym.index >= debug_.iaux_max) {
        complaint("bad aux index at symbol %s", name);
        end = index + 1;
    } else
        end = static_cast<std::int32_t>(mdebug_aux_word(std::int64_t{fdr.iaux_base} + sym.index, fdr.big_endian));
    // The end must lie beyond the start, or the scan would repeat the same symbols forever. This
    // also catches the 0 that mdebug_aux_word gives outside its table.
    if (end <= index) {
        complaint("bad proc end in aux found from symbol %s", name);
        end = index + 1;
    }
    // A global procedure in another section gets no partial symbol, but its contents are still
    // skipped.
    if (sym.st == stProc && sym.sc != scText)
        return end;
    add_psymbol(name, VAR_DOMAIN, LOC_BLOCK, sym.st == stProc, value);

    // The last symbol of the procedure should be its stEnd, whose value is the length of the code.
    // A procedure at 0x400 with an end value of 0x40 raises the file's upper limit to at least
    // 0x440. Without a proper stEnd the range is left as it is.
    const ecoff_symr last = mdebug_local_symbol(std::int64_t{fdr.isym_base} + end - 1);
    if (end - 1 < fdr.csym && last.st == stEnd) {
        partial_symtab* saved = pass_.saved;
        // A start of 0 counts as not set. In a file with text relocations 0 is a real address, so
        // there the start from the descriptor stands.
        if (!pass_.relocatable && (saved->text_low == 0 || saved->text_low > value))
            saved->text_low = value;
        const core_addr high = value + last.value;
        if (high > saved->text_high)
            saved->text_high = high;
    }
    return end;
}

// Handles a block, structure, union or enumeration, and returns the index behind it so that
// members are not scanned one by one. Enumerators are the exception: they are names in the
// enclosing scope and get partial symbols of their own.
int partial_pass::native_aggregate(const ecoff_fdr& fdr, const ecoff_symr& sym, const char* name, int index)
{
    // Unnamed and empty aggregates get no symbol. An aggregate at index 7 whose end index is 9 has
    // just its stEnd at 8 between them, so it has no members.
    if ((sym.sc == scInfo || is_common_class(sym.sc)) && sym.iss != 0 &&
        static_cast<std::int64_t>(sym.index) != std::int64_t{index} + 2)
        add_psymbol(name, STRUCT_DOMAIN, LOC_TYPEDEF, false, 0);

    bool enumerators = sym.st == stEnum;
    const ecoff_symr next = mdebug_local_symbol(std::int64_t{fdr.isym_base} + index + 1);
    // A plain block may still be an enumeration, which shows in its first member. It is one if the
    // member has no type index, has index 0 in a block of value 0, or has an unqualified type that
    // is nil, void, or an enumeration in a block of value 0. A structure's member has a real type
    // and fails these tests.
    if (!enumerators && sym.st == stBlock && index + 1 < fdr.csym && next.st == stMember) {
        if (next.index == ecoff_index_nil || (next.index == 0 && sym.value == 0))
            enumerators = true;
        else {
            const ecoff_tir tir = mdebug_aux_tir(std::int64_t{fdr.iaux_base} + next.index, fdr.big_endian);
            enumerators = (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && sym.value == 0)) &&
                          tir.tq0 == tqNil;
        }
    }
    if (enumerators)
        for (int i = index + 1; i < fdr.csym; ++i) {
            const ecoff_symr member = mdebug_local_symbol(std::int64_t{fdr.isym_base} + i);
            if (member.st != stMember)
                break;
            // The partial symbol serves to find the name, so the enumerator's value is given as 0
            // here.
            add_psymbol(mdebug_file_string(fdr, member.iss), VAR_DOMAIN, LOC_CONST, false, 0);
        }

    // An end that does not lie ahead would stop the scan from advancing, so just this one symbol
    // is skipped. An end beyond the file's symbols is cut to their number below.
    if (static_cast<std::int64_t>(sym.index) <= index) {
        complaint("bad aux index at block symbol %s", name);
        return index + 1;
    }
    return static_cast<int>(std::min<std::int64_t>(sym.index, fdr.csym));
}

void partial_pass::native_externals(int index)
{
    file_slot& s = slot(index);
    auto* info = static_cast<mdebug_psymtab_info*>(pass_.saved->reader_data);
    // The info record keeps this view into the obstack array, so the file's externals can be found
    // again without another pass over the whole table.
    info->externals = grouped_.subspan(static_cast<std::size_t>(s.external_offset),
                                       static_cast<std::size_t>(s.external_count));
    for (const ecoff_extr& ext : info->externals) {
        // The grouping in read_externals guarantees a match; a mismatch means that the offsets and
        // the fill no longer agree.
        if (ext.ifd != index)
            KIV_INTERNAL_ERROR("failed internal consistency check");
        if (is_undefined_class(ext.asym.sc))
            continue;
        const core_addr value = mdebug_relocate(file_, ext.asym.sc, ext.asym.value);
        const char* name = mdebug_external_string(ext.asym.iss);
        address_class aclass = LOC_STATIC;
        switch (ext.asym.st) {
        case stNil:
        case stProc:
        // Procedures give no global variable here: they are covered by the file's local symbols
        // and by the minimal symbols.
        case stStaticProc: continue;
        case stLabel: aclass = LOC_LABEL; break;
        case stGlobal:
            if (is_common_class(ext.asym.sc))
                continue;
            break;
        default:
            complaint("unknown external symbol %s", name);
            if (is_common_class(ext.asym.sc))
                continue;
            break;
        }
        add_psymbol(name, VAR_DOMAIN, aclass, true, value);
    }
}

void partial_pass::close_file(int index, bool stabs_file)
{
    partial_symtab* saved = pass_.saved;
    // The flag says that no N_SO has given the text's start; a native file's start comes from its procedures.
    partial_symtab* result = dbx_close_partial_symtab(saved, pass_.includes, -1, saved->text_high, {},
                                                      stabs_file && pass_.text_low_unset);
    // Closing may return null, and then the file has no partial symtab to be depended on.
    slot(index).pst = result;
    pass_.includes.clear();
    pass_.saved = pass_.current = nullptr;
    if (!result || result->text_low == 0 || (file_->flags & objfile_reordered))
        return;
    // Marks the object file as reordered when another file's text range holds this one's start but
    // ends before this one does. With the other at 0x1000-0x2000, a file at 0x1800-0x2800 sets the
    // flag, while one at 0x1800-0x1900 lies wholly inside and does not. One such pair is enough,
    // so the search ends there.
    for (partial_symtab* other : file_->all_psymtabs())
        if (other != result && other->text_low <= result->text_low && result->text_low < other->text_high &&
            other->text_high < result->text_high) {
            file_->flags |= objfile_reordered;
            return;
        }
}

void partial_pass::add_dependencies()
{
    for (int index = 0; index < debug_.ifd_max; ++index) {
        partial_symtab* pst = slot(index).pst;
        const ecoff_fdr& fdr = debug_.fdrs[static_cast<std::size_t>(index)];
        // The first entry of a file's table of relative files is not treated as a dependency, so a
        // table of one entry has none to offer. The loop below starts at 1 for the same reason.
        if (!pst || fdr.crfd <= 1)
            continue;
        std::vector<partial_symtab*> dependencies;
        for (int i = 1; i < fdr.crfd; ++i) {
            const std::int32_t rfd = mdebug_relative_file(std::int64_t{fdr.rfd_base} + i);
            if (rfd < 0 || rfd >= debug_.ifd_max) {
                complaint("bad file number %ld", static_cast<long>(rfd));
                continue;
            }
            // A file does not depend on itself, and a file that gave no partial symtab has nothing
            // to point at.
            if (rfd == index || !slot(rfd).pst)
                continue;
            dependencies.push_back(slot(rfd).pst);
        }
        // The list is gathered in a local vector and then copied to the obstack, where it lives as
        // long as the object file.
        pst->dependencies = file_->objfile_obstack.copy_array(dependencies);
    }
}

// What the format's tables hold is cut to what they can hold, before anything is sized by it.
void bound_debug_record(ecoff_debug_record& debug, const ecoff_swap_record& swap)
{
    // A count in the header larger than its table is reduced to the table's whole entries, and a
    // negative one to 0. The later passes size their arrays and loops by these values, so this
    // must come before partial_pass is made.
    debug.ifd_max = static_cast<std::int32_t>(std::clamp<std::int64_t>(debug.ifd_max, 0, table_count(debug.files, swap.fdr_size)));
    debug.iext_max =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(debug.iext_max, 0, table_count(debug.externals, swap.ext_size)));
    debug.iaux_max = static_cast<std::int32_t>(std::clamp<std::int64_t>(debug.iaux_max, 0, debug.aux.size() / 4));
    debug.iss_ext_max = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(debug.iss_ext_max, 0, static_cast<std::int64_t>(debug.external_strings.size())));
}

void run_reader(objfile* file, const ecoff_swap_record& swap, ecoff_debug_record& debug)
{
    minimal_symbol_collection msyms(file);
    mdebug_state.msyms = &msyms;
    // The pass records minimal symbols through mdebug_state.msyms, so the collection must be in
    // place before this call; it is installed once the pass and the dynamic symbols have added to
    // it.
    mdebug_build_partial_symtabs(file, swap, debug);
    // On Alpha the dynamic symbols are added to the same collection.
    if (file->oruk && ruk_get_arch(file->oruk.get()) == ruk_architecture::alpha)
        read_dynamic_minimal_symbols(file, msyms);
    mdebug_state.msyms = nullptr;
    msyms.install_minimal_symbols();
}

void ecoff_reset_reader(objfile* file)
{
    stabs_reset_reader();
    dbx_make_reader(file);
    init_entry_point_info(file);
}

void ecoff_read_symbols(objfile* file, unsigned)
{
    // The debug data belongs to the open file. The tests run from left to right, so the reading
    // function is called just when the file, its data and its swap routines are present.
    ruk_ecoff_data* data = file->oruk ? ruk_ecoff_data_of(file->oruk.get()) : nullptr;
    if (!data || !data->swap || !data->swap->read_ecoff_debug_data ||
        !data->swap->read_ecoff_debug_data(file->oruk.get(), nullptr, data->debug))
        throw_formatted_error("Error reading symbol table: %s", ruk_error_message().c_str());
    run_reader(file, *data->swap, data->debug);
}

// Keeps the debug record of an ".mdebug" section with its object file. The partial symtabs point
// into that record when they are expanded, long after mdebug_read_section has returned.
const data_key<objfile, ecoff_debug_record> section_debug_key;

// Has static storage because add_symtab_fns is given its address.
sym_fns ecoff_reader_ops;

} // namespace

void mdebug_build_partial_symtabs(objfile* file, const ecoff_swap_record& swap, ecoff_debug_record& debug)
{
    mdebug_state.debug = &debug;
    mdebug_state.swap = &swap;
    mdebug_state.open = file->oruk.get();
    mdebug_state.file = file;
    stabs_reset_reader();
    // A whole ECOFF file has its stabs reader made by ecoff_reset_reader. When the section belongs
    // to another format there may be none yet.
    if (!dbx_reader_of(file))
        dbx_make_reader(file);
    stabs_state.file = file;
    stabs_state.info = dbx_reader_of(file);
    dbx_free_header_files();
    dbx_init_header_files();

    bound_debug_record(debug, swap);
    // Descriptors already in the record are kept. Those read here are limited by bound_file one at
    // a time, so the scan can use their bases and counts as they are.
    if (debug.fdrs.empty()) {
        debug.fdrs.resize(static_cast<std::size_t>(debug.ifd_max));
        for (int i = 0; i < debug.ifd_max; ++i) {
            ecoff_fdr& fdr = debug.fdrs[static_cast<std::size_t>(i)];
            swap.swap_fdr_in(mdebug_state.open, table_entry(debug.files, i, swap.fdr_size), fdr);
            bound_file(fdr, debug, swap);
        }
    }
    // The callback holds a pointer to the partial_pass below, which is gone when this function
    // returns, so it must be removed on the way out, by an exception too. With no current
    // descriptor mdebug_continuation_text gives an empty string.
    scope_exit forget([] {
        stabs_state.next_string = nullptr;
        mdebug_state.fdr = nullptr;
    });
    partial_pass(file).run();
}

void mdebug_read_section(objfile* file, const ecoff_swap_record& swap, ruk_section* section)
{
    // Placed in the object file's own storage rather than in a local, because make_info stores its
    // address in each partial symtab's record.
    ecoff_debug_record& debug = section_debug_key.emplace(file);
    if (!swap.read_ecoff_debug_data || !swap.read_ecoff_debug_data(file->oruk.get(), section, debug))
        throw_formatted_error("Error reading ECOFF debugging information: %s", ruk_error_message().c_str());
    minimal_symbol_collection msyms(file);
    mdebug_state.msyms = &msyms;
    mdebug_build_partial_symtabs(file, swap, debug);
    mdebug_state.msyms = nullptr;
    msyms.install_minimal_symbols();
}

// Registers the reader for files whose own format is ECOFF. An ".mdebug" section in another format
// does not come this way; its reader calls mdebug_read_section directly.
void _initialize_mdebugread()
{
    ecoff_reader_ops = {.sym_format_flavour = ruk_flavour::ecoff,
                        .sym_begin_file = ecoff_reset_reader,
                        .sym_load_symbols = ecoff_read_symbols,
                        .sym_set_offsets = default_symfile_offsets,
                        .sym_segment_map = default_symfile_segments,
                        .sym_relocate = default_symfile_relocate,
                        .sym_lazy_fns = &partial_symtab_ops()};
    add_symtab_fns(&ecoff_reader_ops);
}

} // namespace kiv

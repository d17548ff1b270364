// The DBX reader's fast pass over a stabs table: minimal symbols for the linker's entries, and a partial symtab for
// each source file with its addresses, include files, dependencies and file-scope names.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/names.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "symread/elf_stab_sections.h"
#include "symread/stabs.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "utility/byte_cursor.h"
#include "utility/file_name.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

// Ties the reader's info to its objfile; dbx_make_reader() creates it and dbx_reader_of() finds it
// again.
const data_key<objfile, dbx_reader_info> dbx_reader_key;

// A file that a unit includes is read with the unit.
constexpr psymtab_reading dbx_psymtab_reading{.expand = dbx_expand_partial_symtab};

// Handed out through data() as a C string, which works because the view covers a whole literal
// with its terminating null.
constexpr std::string_view bad_string_offset = "<bad string table offset>";

// These start strings that are well formed but give no file-scope name, such as a local variable
// whose type number follows the colon directly, as in "x:(0,1)". They are passed over without a
// complaint.
bool is_debugging_descriptor_start(char c)
{
    return c == 'V' || c == '(' || c == '-' || c == '#' || c == ':' || (c >= '0' && c <= '9');
}

// Walks the table once with at most one partial symtab open at a time. An N_SO opens it, later
// entries add names, includes and addresses to it, and the next N_SO, an object file marker, an
// N_ENDM or the end of the table closes it.
class partial_pass {
public:
    partial_pass(objfile* file, dbx_reader_info& info, std::span<const byte> table, minimal_symbol_collection& msyms)
        : file_(file), info_(info), table_(table), msyms_(msyms), arch_(objfile_arch(file))
    {}

    void run();

private:
    stab_entry entry_at(int index) const
    {
        return decode_stab_entry(table_, static_cast<std::size_t>(index) * info_.symbol_size, info_.order);
    }
    const char* name_of(const stab_entry& entry) const
    {
        return dbx_entry_name(info_, file_string_offset_, entry, symnum_);
    }
    const char* next_continuation();
    // The byte offset of the current entry, which is where the open unit stops: at entry 100 with
    // 12 bytes each, 1200. The current entry itself is not part of the unit.
    std::int64_t capping_offset() const { return std::int64_t{symnum_} * info_.symbol_size; }
    bool function_addresses_may_be_missing() const { return kivarch_sofun_address_maybe_missing(arch_); }

    void record_minimal_symbol(const char* name, core_addr address, int type);
    void dispatch(const stab_entry& entry, const char* name);
    void object_file_marker(const stab_entry& entry, const char* name, core_addr value);
    void string_table_header(const stab_entry& entry);
    void source_file(const stab_entry& entry, const char* name);
    void include_file(const char* name, std::uint32_t instance);
    void sub_source_file(const char* name);
    void exclusion(const char* name, std::uint32_t instance);
    void debugging_symbol(const stab_entry& entry, const char* name);
    void add_function(char descriptor, const char* name, std::string_view symbol_name, core_addr value);
    void scan_enumeration(const char* descriptor);
    void add_psymbol(std::string_view name, symbol_domain domain, address_class aclass, bool global,
                     core_addr address, longest constant = 0);
    void note_language(const char* name);
    void close(core_addr capping_text, bool text_low_unset);
    void clear_lists();

    objfile* file_;
    dbx_reader_info& info_;
    std::span<const byte> table_;
    minimal_symbol_collection& msyms_;
    kivarch* arch_;

    int symnum_ = 0;
    // The first is added to each entry's string index, and the second is where the next object
    // file's strings begin.
    std::uint32_t file_string_offset_ = 0, next_file_string_offset_ = 0;
    partial_symtab* pst_ = nullptr;
    std::vector<const char*> includes_;
    std::vector<partial_symtab*> dependencies_;
    // One header seen at an N_BINCL, with the unit that holds its contents. These records are kept
    // through the whole pass, since an N_EXCL in a later unit looks back at them.
    struct bincl_record {
        const char* name;
        std::uint32_t instance;
        partial_symtab* pst;
    };
    std::vector<bincl_record> bincls_;
    // All bits set means that no text symbol has been seen yet, and any real address is lower.
    core_addr lowest_text_ = ~core_addr{0};
    language_number language_ = language_number::unknown;
    core_addr last_function_start_ = 0;
    // True while the open unit's lower address is not known, and add_function() then takes it from
    // a function.
    bool text_low_unset_ = true;
    bool past_first_source_file_ = false;
    // The start value of -10 keeps an N_SO at entry 0 from looking like the second of a pair,
    // which -1 would do.
    int first_so_symnum_ = 0, previous_so_symnum_ = -10;
    // A directory from an N_SO, held until the N_SO that names the file.
    const char* pending_dirname_ = nullptr;
    int data_section_ = -1;
};

// Moves the pass itself forward, so run() won't visit the continuation as an entry of its own. The
// empty string at the table's end stops the callers' scans.
const char* partial_pass::next_continuation()
{
    if (symnum_ + 1 >= info_.symbol_count)
        return "";
    ++symnum_;
    stabs_state.symnum = symnum_;
    return name_of(entry_at(symnum_));
}

void partial_pass::run()
{
    stabs_state.next_string = [this] { return next_continuation(); };
    // The function holds a pointer to this pass and must not outlive it.
    scope_exit forget_continuation([] { stabs_state.next_string = nullptr; });
    // These two fields are shared between readings, so what the last file left in them is cleared.
    stabs_state.last_function_name = nullptr;
    stabs_state.has_line_numbers = false;
    includes_.reserve(30);
    dependencies_.reserve(30);
    bincls_.reserve(20);
    // The first of these sections that the file has lends its offset to the data symbols of
    // debugging_symbol().
    for (int index : {file_->sect_index_data, file_->sect_index_bss, file_->sect_index_rodata})
        if (index >= 0) {
            data_section_ = index;
            break;
        }

    for (symnum_ = 0; symnum_ < info_.symbol_count; ++symnum_) {
        check_quit();
        stabs_state.symnum = symnum_;
        // The type is the fifth byte of an entry, after the four of the string index. With 12
        // bytes each, entry 3 starts at 36 and its type is at 40.
        const std::size_t offset = static_cast<std::size_t>(symnum_) * info_.symbol_size;
        // Line entries are most of a table, and the pass needs only to know that there are some.
        if (table_[offset + 4] == N_SLINE) {
            stabs_state.has_line_numbers = true;
            continue;
        }
        const stab_entry entry = entry_at(symnum_);
        ++file_->stats.stabs;
        dispatch(entry, name_of(entry));
    }

    // No further N_SO comes to close the last unit. Its end is the lowest text address plus the
    // text size, such as 0x1000 + 0x500 = 0x1500, unless a function was seen to end higher.
    if (pst_) {
        const core_addr text_end =
            (lowest_text_ != ~core_addr{0} ? lowest_text_ : info_.text_addr + file_->text_offset()) + info_.text_size;
        close(std::max(text_end, pst_->text_high), text_low_unset_);
    }
}

// Maps the entry type to a kind and a section. Types without a case are still recorded, as
// minsym_unknown and without a section.
void partial_pass::record_minimal_symbol(const char* name, core_addr address, int type)
{
    minimal_symbol_kind kind;
    int section;
    switch (type) {
    case N_TEXT | N_EXT: kind = minsym_text; section = file_->sect_index_text; break;
    case N_DATA | N_EXT: kind = minsym_data; section = file_->sect_index_data; break;
    case N_BSS | N_EXT: kind = minsym_bss; section = file_->sect_index_bss; break;
    case N_ABS | N_EXT: kind = minsym_abs; section = -1; break;
    case N_SETV | N_EXT: kind = minsym_data; section = file_->sect_index_data; break;
    case N_SETV: kind = minsym_file_data; section = file_->sect_index_data; break;
    case N_TEXT:
    case N_NBTEXT:
    case N_FN:
    case N_FN_SEQ: kind = minsym_file_text; section = file_->sect_index_text; break;
    case N_DATA: {
        kind = minsym_file_data;
        section = file_->sect_index_data;
        // Two sorts of N_DATA names count as minsym_data in spite of their type: __DYNAMIC, and
        // vtable names after one leading character. Character 8 of __DYNAMIC is its last, the C,
        // so the full comparison is made just for names that have it there.
        std::string_view text = name;
        if (text.size() > 8 && text[8] == 'C' && text == "__DYNAMIC")
            kind = minsym_data;
        else if (!text.empty() && is_vtable_name(text.substr(1)))
            kind = minsym_data;
        break;
    }
    case N_BSS: kind = minsym_file_bss; section = file_->sect_index_bss; break;
    default: kind = minsym_unknown; section = -1; break;
    }
    // Kept for run(), which derives the end of the last unit from it.
    if ((kind == minsym_text || kind == minsym_file_text) && address < lowest_text_)
        lowest_text_ = address;
    if (kind != minsym_unknown && kind != minsym_abs && section < 0)
        return; // the file has no such section to put it in
    msyms_.record_minimal_symbol_full(name, true, address, kind, section, nullptr);
}

void partial_pass::dispatch(const stab_entry& entry, const char* name)
{
    // Values in the table are as the file has them, so the offset of the section is added before
    // an address is recorded.
    const core_addr text_offset = file_->text_offset();
    const core_addr data_offset = file_->section_offset(file_->sect_index_data);
    const core_addr bss_offset = file_->section_offset(file_->sect_index_bss);
    switch (entry.type) {
    case N_TEXT | N_EXT:
    case N_NBTEXT | N_EXT: record_minimal_symbol(name, entry.value + text_offset, entry.type); break;
    case N_DATA | N_EXT:
    case N_NBDATA | N_EXT: record_minimal_symbol(name, entry.value + data_offset, entry.type); break;
    case N_BSS:
    case N_BSS | N_EXT:
    case N_NBBSS | N_EXT:
    case N_SETV | N_EXT: record_minimal_symbol(name, entry.value + bss_offset, entry.type); break;
    case N_ABS | N_EXT: record_minimal_symbol(name, entry.value, entry.type); break;
    case N_TEXT:
    case N_NBTEXT:
    case N_FN:
    case N_FN_SEQ: object_file_marker(entry, name, entry.value + text_offset); break;
    case N_DATA: record_minimal_symbol(name, entry.value + data_offset, entry.type); break;
    case N_UNDF: string_table_header(entry); break;
    case N_SO: source_file(entry, name); break;
    case N_BINCL: include_file(name, entry.value); break;
    case N_SOL: sub_source_file(name); break;
    case N_LSYM:
    case N_STSYM:
    case N_LCSYM:
    case N_ROSYM:
    case N_NBSTS:
    case N_NBLCS:
    case N_FUN:
    case N_GSYM:
    case N_PC:
    case N_M2C:
    case N_SCOPE: debugging_symbol(entry, name); break;
    case N_EXCL: exclusion(name, entry.value); break;
    // Where function addresses may be missing, the unit is closed with an upper address of 0,
    // which makes dbx_close_partial_symtab() work out the end from the last function's minimal
    // symbol.
    case N_ENDM:
        if (pst_ && function_addresses_may_be_missing()) {
            close(0, text_low_unset_);
            clear_lists();
        }
        break;
    // Known types that add nothing to a partial symtab. They are listed so that the default case
    // complains about unknown ones alone.
    case N_UNDF | N_EXT:
    case N_ABS:
    case N_NBDATA:
    case N_NBBSS:
    case N_INDR:
    case N_INDR | N_EXT:
    case N_SETA:
    case N_SETA | N_EXT:
    case N_SETT:
    case N_SETT | N_EXT:
    case N_SETD:
    case N_SETD | N_EXT:
    case N_SETB:
    case N_SETB | N_EXT:
    case N_SETV:
    case N_FNAME:
    case N_MAIN:
    case N_NSYMS:
    case N_OBJ:
    case N_OPT:
    case N_RSYM:
    case N_DSLINE:
    case N_BSLINE:
    case N_DEFD:
    case N_EHDECL:
    case N_CATCH:
    case N_SSYM:
    case N_ALIAS:
    case N_PSYM:
    case N_EINCL:
    case N_ENTRY:
    case N_LBRAC:
    case N_PATCH:
    case N_RBRAC:
    case N_BCOMM:
    case N_ECOMM:
    case N_ECOML:
    case N_LENG: break;
    default: complaint("unknown symbol type %s", hex_string_32(entry.type)); break;
    }
}

// Names such as "-lm" or "main.o" mark where the linker began another input, and they end the open
// unit. Other names are ordinary text symbols.
void partial_pass::object_file_marker(const stab_entry& entry, const char* name, core_addr value)
{
    std::string_view text = name;
    if (text.starts_with("-l") || text.ends_with(".o")) {
        // A marker below the unit's lower address doesn't end it.
        if (past_first_source_file_ && pst_ && value >= pst_->text_low) {
            close(std::max(value, pst_->text_high), text_low_unset_);
            clear_lists();
            stabs_state.has_line_numbers = false;
        } else
            past_first_source_file_ = true;
        return;
    }
    record_minimal_symbol(name, value, entry.type);
}

// With per-file strings, an N_UNDF entry heads each object file's entries and its value is the
// size of that file's strings. Sizes of 100 and then 60 give the bases 0 and 100, with 160 for the
// next.
void partial_pass::string_table_header(const stab_entry& entry)
{
    if (!info_.per_file_strings || entry.strx != 1)
        return;
    past_first_source_file_ = true;
    file_string_offset_ = next_file_string_offset_;
    next_file_string_offset_ = file_string_offset_ + entry.value;
    // The sum has 32 bits, so a smaller result means that it wrapped round.
    if (next_file_string_offset_ < file_string_offset_)
        throw_formatted_error("string table offset backs up at %d", symnum_);
}

// Closes the open unit and starts another, unless this N_SO directly follows the last one. The
// pair of a directory and a file counts as one start.
void partial_pass::source_file(const stab_entry& entry, const char* name)
{
    core_addr value = entry.value + file_->text_offset();
    // The flag is about to describe the new unit, but the close below still needs its value for
    // the old one.
    const bool previous_text_low_unset = text_low_unset_;
    // A zero address can mean an unknown one on these architectures; the unit then gets its lower
    // address from its first function.
    if (entry.value == 0 && function_addresses_may_be_missing()) {
        text_low_unset_ = true;
        value = 0;
    } else
        text_low_unset_ = false;
    past_first_source_file_ = true;

    // With a directory at entry 20 and a file at 21, the second is not a new start.
    // first_so_symnum_ stays 20, so the unit's stretch takes in the directory too.
    if (previous_so_symnum_ != symnum_ - 1) {
        first_so_symnum_ = symnum_;
        if (pst_) {
            close(std::max(value, pst_->text_high), previous_text_low_unset);
            clear_lists();
        }
    }
    previous_so_symnum_ = symnum_;

    // An N_SO without a name ends a unit and opens none.
    if (!*name)
        return;
    // A name with no last part is a directory, and no unit is opened until the file name comes.
    if (file_base_name(name).empty()) {
        pending_dirname_ = name;
        return;
    }
    // A further name in the same run of N_SO entries doesn't open a second unit.
    if (pst_)
        return;

    pst_ = start_psymtab(file_, name, value);
    pst_->reading = &dbx_psymtab_reading;
    auto* location = file_->objfile_obstack.make<dbx_psymtab_location>();
    // With a first N_SO at entry 20 and 12 bytes each, the offset is 240. The length is filled in
    // when the unit is closed.
    location->first_offset = static_cast<std::uint32_t>(first_so_symnum_ * info_.symbol_size);
    location->symbol_size = info_.symbol_size;
    location->file_string_offset = file_string_offset_;
    pst_->reader_data = location;
    stab_section_offsets_for_psymtab(file_, pst_);
    language_ = deduce_language_from_filename(name);
    if (pending_dirname_)
        pst_->dirname = file_->objfile_obstack.copy_string(pending_dirname_);
    pending_dirname_ = nullptr;
}

void partial_pass::note_language(const char* name)
{
    language_number language = deduce_language_from_filename(name);
    if (language == language_number::unknown)
        return;
    // A C file included in a C++ unit doesn't turn the unit's language back to C.
    if (language == language_number::c && language_ == language_number::cplus)
        return;
    language_ = language;
}

void partial_pass::include_file(const char* name, std::uint32_t instance)
{
    note_language(name);
    if (!pst_) {
        complaint("N_BINCL %s not in entries for any file, at symtab pos %d", name, symnum_);
        return;
    }
    // Remembered twice: in bincls_ for later N_EXCL entries, and in includes_, from which the
    // close makes a partial symtab for the header.
    bincls_.push_back({name, instance, pst_});
    includes_.push_back(name);
}

// N_SOL entries come again each time the code goes back to a file, so the unit's own name and
// names already listed are skipped.
void partial_pass::sub_source_file(const char* name)
{
    note_language(name);
    if (pst_ && file_name_equal(name, pst_->filename))
        return;
    for (const char* include : includes_)
        if (file_name_equal(name, include))
            return;
    includes_.push_back(name);
}

// The contents of the header are in another unit, which therefore has to be expanded before this
// one and becomes a dependency. A unit doesn't depend on itself, and each dependency is listed
// once.
void partial_pass::exclusion(const char* name, std::uint32_t instance)
{
    auto found = std::ranges::find_if(bincls_, [&](const bincl_record& record) {
        return record.instance == instance && std::strcmp(record.name, name) == 0;
    });
    if (found == bincls_.end()) {
        complaint("\"repeated\" header file %s not previously seen, at symtab pos %d", name, symnum_);
        return;
    }
    if (found->pst == pst_)
        return;
    if (std::ranges::find(dependencies_, found->pst) == dependencies_.end())
        dependencies_.push_back(found->pst);
}

// The symbol goes to the file's global or static list, in the language that is current at this
// entry.
void partial_pass::add_psymbol(std::string_view name, symbol_domain domain, address_class aclass, bool global,
                               core_addr address, longest constant)
{
    add_psymbol_to_list(name, true, domain, aclass, global ? file_->global_psymbols : file_->static_psymbols, constant,
                        address, language_, file_);
}

void partial_pass::debugging_symbol(const stab_entry& entry, const char* name)
{
    core_addr value = entry.value;
    // An N_FUN without a name ends a function and holds its length: a start of 0x1000 and a value
    // of 0x40 give 0x1040. The unit's upper address is raised to that, but not lowered.
    if (pst_ && entry.type == N_FUN && !*name) {
        const core_addr end = value + last_function_start_;
        if (pst_->text_high == 0 || pst_->text_high < end)
            pst_->text_high = end;
        return;
    }
    const char* colon = std::strchr(name, ':');
    if (!colon)
        return;

    std::string_view symbol_name(name, colon - name);
    // Declared out here because symbol_name may become a view of it and is used until the end of
    // the method.
    std::string canonical;
    if (language_ == language_number::cplus)
        if (std::optional<std::string> made = cp_canonicalize_string(symbol_name)) {
            canonical = std::move(*made);
            symbol_name = canonical;
        }

    const char descriptor = colon[1];
    const core_addr data_offset = file_->section_offset(data_section_);
    switch (descriptor) {
    case 'S': {
        // Holds the architecture's form of the name while symbol_name refers to it.
        std::string transformed;
        if (kivarch_static_transform_name_p(arch_)) {
            transformed = std::string(arch_->components.static_transform_name(symbol_name));
            symbol_name = transformed;
        }
        add_psymbol(symbol_name, VAR_DOMAIN, LOC_STATIC, false, value + data_offset);
        return;
    }
    case 'G': add_psymbol(symbol_name, VAR_DOMAIN, LOC_STATIC, true, value + data_offset); return;
    // A tag with no name, or with a single blank for one, adds no symbol of its own, but its
    // enumeration constants are still collected.
    case 'T': {
        const char* p = colon + 1;
        if (symbol_name.size() >= 2 || (symbol_name.size() == 1 && symbol_name[0] != ' ')) {
            add_psymbol(symbol_name, STRUCT_DOMAIN, LOC_TYPEDEF, false, 0);
            // "Tt" defines a tag and a typedef of the same name at once. The pointer moves on to
            // the t, because scan_enumeration() expects it at the last letter before the type
            // number.
            if (p[1] == 't') {
                add_psymbol(symbol_name, VAR_DOMAIN, LOC_TYPEDEF, false, 0);
                ++p;
            }
        }
        scan_enumeration(p);
        return;
    }
    case 't':
        if (!symbol_name.empty())
            add_psymbol(symbol_name, VAR_DOMAIN, LOC_TYPEDEF, false, 0);
        scan_enumeration(colon + 1);
        return;
    case 'c': add_psymbol(symbol_name, VAR_DOMAIN, LOC_CONST, false, 0); return;
    case 'f':
    case 'F': add_function(descriptor, name, symbol_name, value); return;
    default:
        if (!is_debugging_descriptor_start(descriptor))
            complaint("unknown symbol descriptor `%c'", descriptor);
        return;
    }
}

// Records the function and widens the unit's address range to include its start. F makes a global
// symbol, f a static one.
void partial_pass::add_function(char descriptor, const char* name, std::string_view symbol_name, core_addr value)
{
    const core_addr text_offset = file_->text_offset();
    if (descriptor == 'f' && !pst_)
        complaint("function `%s' appears to be defined outside of all compilation units", symbol_name);
    value += text_offset;
    // The whole string is kept, and dbx_close_partial_symtab() cuts it at the colon when it needs
    // the last function's end.
    stabs_state.last_function_name = name;
    const bool may_be_missing = function_addresses_may_be_missing();
    // The entry's own value was zero, so the minimal symbols are asked, and the value stays if
    // they don't know the name.
    if (value == text_offset && may_be_missing)
        if (core_addr found = dbx_find_function_address(name, pst_ ? pst_->filename : "", file_))
            value = found;
    if (pst_ && text_low_unset_ && may_be_missing) {
        pst_->text_low = value;
        text_low_unset_ = false;
    }
    // The entry that ends the function gives a length, which is added to this.
    last_function_start_ = value;
    // Functions need not come in address order, so a lower one moves the unit's start down. One
    // that still has the bare text offset counts as unknown and doesn't.
    if (pst_ && (text_low_unset_ || (value < pst_->text_low && value != text_offset))) {
        pst_->text_low = value;
        text_low_unset_ = false;
    }
    add_psymbol(symbol_name, VAR_DOMAIN, LOC_BLOCK, descriptor == 'F', value);
}

void partial_pass::scan_enumeration(const char* descriptor)
{
    dbx_scan_enumeration_constants(
        descriptor, false, [this] { return next_continuation(); },
        [this](std::string_view name) { add_psymbol(name, VAR_DOMAIN, LOC_CONST, false, 0); });
}

void partial_pass::close(core_addr capping_text, bool text_low_unset)
{
    dbx_close_partial_symtab(pst_, includes_, capping_offset(), capping_text, dependencies_, text_low_unset);
    // Cleared whether or not the unit was kept, since the close may have discarded it.
    pst_ = nullptr;
}

// bincls_ is left alone, because later units still refer to the headers in it.
void partial_pass::clear_lists()
{
    includes_.clear();
    dependencies_.clear();
}

} // namespace

dbx_reader_info* dbx_reader_of(const objfile* file)
{
    return dbx_reader_key.get(file);
}

dbx_reader_info& dbx_make_reader(objfile* file)
{
    return dbx_reader_key.emplace(file);
}

// The prefix decides, so "elf32-i386" counts as "elf". A file without an underlying object file
// has an empty name and gives false.
bool format_has_function_relative_blocks(const objfile* file)
{
    std::string_view name = file->oruk ? file->oruk->target_name() : "";
    for (std::string_view prefix : {"elf", "som", "coff", "pe", "epoc-pe", "nlm"})
        if (name.starts_with(prefix))
            return true;
    return false;
}

// An entry has 12 bytes: four for the string index, one each for type and other, two for desc and
// four for the value. All 12 must lie inside the table, so callers clip their ranges first.
stab_entry decode_stab_entry(std::span<const byte> table, std::size_t offset, byte_order order)
{
    byte_cursor in(table.subspan(offset, 12), order);
    stab_entry entry;
    entry.strx = in.u32();
    entry.type = in.u8();
    entry.other = in.u8();
    entry.desc = in.u16();
    entry.value = in.u32();
    return entry;
}

const char* dbx_entry_name(const dbx_reader_info& info, std::uint32_t string_base, const stab_entry& entry, int symnum)
{
    const std::uint32_t offset = entry.strx + string_base;
    // The sum can wrap round in 32 bits: an index of 0x10 with a base of 0xfffffff8 gives 8, which
    // is below the index and is caught by the first test.
    if (offset < entry.strx || offset >= info.strings.size()) {
        complaint("bad string table offset in symbol %d", symnum);
        return bad_string_offset.data();
    }
    // Points into the info's string table, so the name is good for as long as that table is.
    return info.strings.data() + offset;
}

// Finds the enumerators in a type definition. In "t5=eRED:0,GREEN:1,;" the 5= is skipped, the e
// accepted, RED and GREEN are reported, and the semicolon ends the list. Text that doesn't define
// an enumeration adds nothing.
void dbx_scan_enumeration_constants(const char* text, bool name_may_end_text, function_ref<const char*()> next_text,
                                    function_ref<void(std::string_view)> add_constant)
{
    const char* p = text + 1;
    while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ')' || *p == ',' || *p == '=')
        ++p;
    if (*p != 'e')
        return;
    ++p;
    // A minus sign after the e starts a type of the enumeration's own, which runs to the next
    // colon and is skipped.
    if (*p == '-') {
        while (*p && *p != ':')
            ++p;
        if (*p)
            ++p;
    }
    while (*p && *p != ';' && *p != ',') {
        check_quit();
        // A backslash, or a question mark as the last character, means that the list goes on in
        // the next entry. If there is none, next_text gives an empty string and the loop ends.
        if (*p == '\\' || (*p == '?' && p[1] == '\0')) {
            p = next_text();
            continue;
        }
        const char* colon = std::strchr(p, ':');
        // A name without a colon ends the scan, unless the caller allows a name to run to the end
        // of the text.
        if (!colon && !name_may_end_text)
            return;
        const std::size_t length = colon ? static_cast<std::size_t>(colon - p) : std::strlen(p);
        add_constant(std::string_view(p, length));
        p += length;
        while (*p && *p != ',')
            ++p;
        if (*p)
            ++p;
    }
}

// Looks for the name and then for the name with an underscore added, first within the given source
// file and then without one. A result of 0 means not found, and callers then keep the address they
// have.
core_addr dbx_find_function_address(std::string_view name, std::string_view file_name, objfile* file)
{
    std::string bare(name.substr(0, name.find(':')));
    for (std::string_view source : {file_name, std::string_view{}}) {
        if (minimal_symbol* found = lookup_minimal_symbol(bare, source, file))
            return found->address;
        if (minimal_symbol* found = lookup_minimal_symbol(bare + "_", source, file))
            return found->address;
        // Without a file name the second round would just repeat the first.
        if (file_name.empty())
            break;
    }
    return 0;
}

// Gives the unit its final length, addresses, counts and dependencies, and makes the partial
// symtabs of its include files. Returns null when the unit was empty and has been discarded, after
// which the caller must not use it.
partial_symtab* dbx_close_partial_symtab(partial_symtab* pst, std::span<const char* const> include_names,
                                         std::int64_t capping_offset, core_addr capping_text,
                                         std::span<partial_symtab* const> dependencies, bool text_low_unset)
{
    objfile* file = pst->objfile;
    kivarch* arch = objfile_arch(file);
    auto* location = static_cast<dbx_psymtab_location*>(pst->reader_data);
    // An offset of -1 leaves the length as it is. Otherwise a start of 240 and a cap of 1200 give
    // 960 bytes, or 80 entries.
    if (capping_offset != -1 && location)
        location->length = static_cast<std::uint32_t>(capping_offset - location->first_offset);
    pst->text_high = capping_text;

    const bool may_be_missing = kivarch_sofun_address_maybe_missing(arch);
    // With no upper address given, the unit ends where its last function does, at that minimal
    // symbol's address plus its size.
    if (pst->text_high == 0 && stabs_state.last_function_name && may_be_missing) {
        std::string_view name = stabs_state.last_function_name;
        std::string bare(name.substr(0, name.find(':')));
        minimal_symbol* found = lookup_minimal_symbol(bare, pst->filename, file);
        if (!found)
            found = lookup_minimal_symbol(bare + "_", pst->filename, file);
        if (found)
            pst->text_high = found->address + found->size;
    }
    stabs_state.last_function_name = nullptr;

    if (may_be_missing) {
        // No function gave the unit a lower address, so its range is made empty.
        if (text_low_unset)
            pst->text_low = pst->text_high;
        else
            for (partial_symtab* other : file->all_psymtabs())
                if (other != pst && other->text_high == 0 && other->text_low != 0)
                    other->text_high = pst->text_low;
    }

    // The lists are shared by the whole file and grow at the end, so the unit's part is whatever
    // came after its start position. This has to be counted before another unit adds names.
    pst->global_count = file->global_psymbols.size() - pst->globals_start;
    pst->static_count = file->static_psymbols.size() - pst->statics_start;
    // Copied, because the caller clears its own list for the next unit.
    if (!dependencies.empty())
        pst->dependencies = file->objfile_obstack.copy_array(dependencies);

    // An include file gets a partial symtab without entries, addresses or symbols, whose one
    // dependency is the including unit. Expanding it reads that unit.
    for (const char* include : include_names) {
        partial_symtab* sub = allocate_psymtab(include, file);
        sub->reading = pst->reading;
        sub->section_offsets = pst->section_offsets;
        sub->reader_data = file->objfile_obstack.make<dbx_psymtab_location>();
        sub->text_low = sub->text_high = 0;
        std::span<partial_symtab*> one = file->objfile_obstack.make_array<partial_symtab*>(1);
        one[0] = pst;
        sub->dependencies = one;
        sub->globals_start = file->global_psymbols.size();
        sub->statics_start = file->static_psymbols.size();
    }

    sort_psymtab_global_symbols(pst);

    // A unit with nothing but line numbers is kept. One with include files is kept too, since
    // their partial symtabs point to it.
    if (include_names.empty() && dependencies.empty() && pst->global_count == 0 && pst->static_count == 0 &&
        !stabs_state.has_line_numbers) {
        discard_psymtab(pst);
        return nullptr;
    }
    return pst;
}

// Sections that were joined beforehand come first, then the relocated contents of the single
// section, then its contents as they are. The result is empty when the file has no such section.
std::optional<std::span<const byte>> dbx_table_bytes(objfile* file, dbx_reader_info& info)
{
    if (!info.more_stab_sections.empty())
        return std::span<const byte>(info.joined_sections);
    if (!info.stab_section)
        return std::nullopt;
    if (std::optional<std::span<const byte>> relocated = symfile_relocate_debug_section(file, info.stab_section))
        return relocated;
    return ruk_get_full_section_contents(file->oruk.get(), info.stab_section);
}

void dbx_read_symbols(objfile* file, dbx_reader_info& info, std::span<const byte> table)
{
    // static_symbol() treats data symbols of a linked file differently, and so needs to know
    // whether the file still has relocations.
    info.relocatable = file->oruk && (file->oruk->flags & FILE_HAS_RELOC);
    info.function_relative_blocks = format_has_function_relative_blocks(file);
    info.order = file->oruk && file->oruk->byteorder() == byte_order::little ? byte_order::little : byte_order::big;
    // Lists that already hold symbols are left alone, so that the names in them aren't lost.
    if (file->global_psymbols.empty() && file->static_psymbols.empty())
        init_psymbol_list(file, static_cast<std::size_t>(info.symbol_count));

    // Cuts the count to the whole entries that the table holds, so 1210 bytes at 12 each allow at
    // most 100. The pass reads entries without a bound test of its own and relies on this.
    info.symbol_count =
        std::min<int>(info.symbol_count, static_cast<int>(table.size() / static_cast<std::size_t>(info.symbol_size)));
    minimal_symbol_collection msyms(file);
    // Set before the pass, because the shared stabs code finds the file and its info here.
    stabs_state.file = file;
    stabs_state.info = &info;
    partial_pass(file, info, table, msyms).run();
    msyms.install_minimal_symbols();
}

} // namespace kiv

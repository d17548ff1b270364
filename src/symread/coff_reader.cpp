// The symbol reader of COFF files. Their symbol table goes straight into full symtabs, one for each ".file" entry;
// stabs and DWARF sections of the file are handed to their readers afterwards.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "dwarf/reader.h"
#include "ruk/coff_symbols.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "symread/coff_reader.h"
#include "symread/stabs.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/debug_link.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "utility/byte_cursor.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace kiv {

namespace {

// Storage classes.
enum : int {
    // Walks a COFF symbol table once from front to back, making types, symbols and minimal symbols
    // on the way. read_tables loads symbols, lines and strings into memory; run then decodes
    // entries with read_entry and passes them to dispatch, which sorts them by storage class.
    // symnum_ is the shared position: reading a structure or enum moves it past the members. A
    // function is put together from its own entry, ".bf" and ".ef". Types are known by the index
    // of the entry that defines them and may be used before it is read.
    C_NULL = 0, C_AUTO = 1, C_EXT = 2, C_STAT = 3, C_REG = 4, C_EXTDEF = 5, C_LABEL = 6, C_ULABEL = 7, C_MOS = 8,
    C_ARG = 9, C_STRTAG = 10, C_MOU = 11, C_UNTAG = 12, C_TPDEF = 13, C_USTATIC = 14, C_ENTAG = 15, C_MOE = 16,
    C_REGPARM = 17, C_FIELD = 18, C_BLOCK = 100, C_FCN = 101, C_EOS = 102, C_FILE = 103, C_LINE = 104,
    C_ALIAS = 105, C_HIDDEN = 106, C_THUMBEXT = 130, C_THUMBSTAT = 131, C_THUMBLABEL = 134, C_THUMBEXTFUNC = 150,
    C_THUMBSTATFUNC = 151, C_EFCN = 255,
};

// The kinds of derived type. A type word holds a base type in its low bits and a row of these
// above it, the outermost lowest.
enum : int { DT_PTR = 1, DT_FCN = 2, DT_ARY = 3 };

// Kept with the objfile after the pass is gone. read_line_table fills in the line offsets,
// locate_sections the rest.
struct coff_reader_info {
    ruk_position min_line_offset = 0, max_line_offset = 0;
    core_addr text_addr = 0;
    std::uint32_t text_size = 0;
    std::vector<ruk_section*> stab_sections;
    ruk_section* stab_strings = nullptr;
};

const data_key<objfile, coff_reader_info> coff_reader_key;

// Register symbols keep the number from the file in their constant; coff_register_number turns it
// into the debugger's own when it is asked for.
const symbol_register_ops coff_register_ops = {.register_number = coff_register_number};

// One decoded entry.
struct coff_entry {
    std::string name;
    // Position in the raw table, where auxiliary entries count too. Tags and type slots refer to
    // entries by this number.
    int index = 0;
    int aux_count = 0;
    core_addr value = 0;
    int storage_class = 0;
    // Positive numbers name a section, 0 an undefined or common symbol, -1 an absolute one and -2
    // a debugging entry.
    int section_number = 0;
    unsigned type = 0;
};

bool is_static_class(int storage_class)
{
    return storage_class == C_STAT || storage_class == C_THUMBSTAT || storage_class == C_THUMBSTATFUNC;
}

bool is_external_class(int storage_class)
{
    return storage_class == C_EXT || storage_class == C_THUMBEXT || storage_class == C_THUMBEXTFUNC;
}

// One object reads one objfile, and read_tables has to come before run. The COFF data and the
// minimal symbol collection are held by reference and must outlive it.
class coff_pass {
public:
    coff_pass(objfile* file, const ruk_coff_data& coff, minimal_symbol_collection& msyms)
        : file_(file), open_(file->oruk.get()), coff_(coff), msyms_(msyms), arch_(objfile_arch(file)),
          order_(open_->byteorder() == byte_order::little ? byte_order::little : byte_order::big)
    {
        const std::string_view format = open_->target_name();
        pe_ = format.starts_with("pe") || format.starts_with("epoc-pe");
    }

    void read_tables();
    void run();
    bool is_pe() const { return pe_; }
    std::uint32_t symbol_count() const { return count_; }

private:
    // Looks at the outermost level only: a pointer to a function is not a function.
    bool has_function_type(unsigned type) const { return derived_level(type) == DT_FCN; }
    int derived_level(unsigned type) const
    {
        return static_cast<int>((type & coff_.derived_type_mask) >> coff_.base_type_shift);
    }
    unsigned one_level_down(unsigned type) const
    {
        // Takes off the outermost level and keeps the base type. With the usual 4 base bits and 2
        // bits a level, 0x64 is a function returning a pointer to int; shifted it gives 0x10, and
        // with the base 4 put back 0x14, a pointer to int.
        return ((type >> coff_.derived_type_shift) & ~coff_.base_type_mask) | (type & coff_.base_type_mask);
    }
    int section_index_of(const coff_entry& entry) const;
    ruk_section* section_of(const coff_entry& entry) const;

    std::string string_at(std::uint32_t offset) const;
    std::string inline_name(std::span<const byte> bytes) const;
    coff_entry read_entry(coff_internal_aux& aux);
    void read_line_table();
    void read_string_table();

    void start_symtab(std::string_view name);
    void complete_symtab(std::string_view name, core_addr start, std::uint32_t size);
    void end_file_symtab();

    void dispatch(coff_entry& entry, const coff_internal_aux& aux);
    void file_entry(const coff_entry& entry, const coff_internal_aux& aux);
    void static_entry(coff_entry& entry, const coff_internal_aux& aux);
    void external_entry(coff_entry& entry, const coff_internal_aux& aux);
    void function_begin(const coff_entry& entry, const coff_internal_aux& aux);
    void function_end(const coff_entry& entry, const coff_internal_aux& aux);
    void block_begin(const coff_entry& entry);
    void block_end(const coff_entry& entry);
    void enter_lines(std::uint32_t pointer, int first_line, int last_line);

    symbol* make_symbol(const coff_entry& entry, const coff_internal_aux* aux);
    type* decode_type(const coff_entry& entry, unsigned type_word, const coff_internal_aux* aux);
    type* decode_base_type(const coff_entry& entry, unsigned type_word, const coff_internal_aux* aux);
    type* read_struct(int index, std::uint32_t size, int end_index, type_code code);
    type* read_enum(int index, std::uint32_t size, int end_index);
    type* slot_type(int index);
    void patch_opaque_types(symtab* table);

    objfile* file_;
    ruk_file* open_;
    const ruk_coff_data& coff_;
    minimal_symbol_collection& msyms_;
    kivarch* arch_;
    byte_order order_;
    bool pe_ = false;

    std::vector<byte> symbols_;
    std::uint32_t count_ = 0;
    // Index of the next entry to read, always past the auxiliary entries of the last one.
    int symnum_ = 0;
    std::vector<char> strings_; // with its length word, as in the file
    std::vector<byte> lines_;
    // File position of the first byte of lines_. Functions give their line entries as file
    // positions, so this is subtracted from them.
    ruk_position line_base_ = 0;

    std::unique_ptr<symtab_builder> builder_;
    std::vector<symtab*> made_;
    // Indexed by the number of the defining entry; null where no type has been asked for yet.
    std::vector<type*> types_;
    // Typedefs of pointers to structures of unknown size, by name hash, waiting for
    // patch_opaque_types.
    std::array<std::vector<symbol*>, 127> opaque_types_;

    std::string file_name_; // of the completed symtab
    // Set once the address range of the current symtab is recorded. The symtab itself stays open
    // for more symbols until the next ".file" entry or the end.
    bool completed_ = false;
    core_addr complete_start_ = 0, complete_end_ = 0;
    // True from a ".file" entry until its first ".text" entry, so that only the first of these
    // sets the range.
    bool source_open_ = false;
    // Where the current ".file" entry says that the next one is; -1 before the first.
    int next_file_index_ = -1;

    bool within_function_ = false;
    // The latest function entry and its auxiliary entry, kept because the symbol is made at ".bf"
    // and the size and lines are needed at ".ef".
    coff_entry function_entry_;
    coff_internal_aux function_aux_;
    bool function_remembered_ = false;
    core_addr function_start_ = 0;
    int first_line_ = 0;
    core_addr first_line_address_ = 0;
    int depth_ = 0;
};

void coff_pass::read_tables()
{
    const std::int64_t file_size = ruk_get_size(open_);
    count_ = open_->symcount;
    // Widened before the multiplication, so that a large count does not wrap to a small buffer.
    const std::uint64_t bytes = std::uint64_t{count_} * coff_.symbol_size;
    if (count_ > 0) {
        // Checked before the buffer is made, so that a damaged count cannot ask for more memory
        // than the file has bytes. A size that is not positive means it is unknown, and the read
        // below finds the error.
        if (file_size > 0 && coff_.symbol_table_position + bytes > static_cast<std::uint64_t>(file_size))
            throw_formatted_error("%s: error reading symbols", file_->name);
        symbols_.resize(bytes);
        if (!ruk_seek(open_, coff_.symbol_table_position) ||
            ruk_read(open_, symbols_) != static_cast<std::int64_t>(bytes))
            throw_formatted_error("%s: error reading symbols", file_->name);
        read_line_table();
    }
    read_string_table();
}

// Reads the lines of all sections as one block, gaps included. Ten entries of 6 bytes at 1000 and
// five at 2000 give low 1000 and high 2030.
void coff_pass::read_line_table()
{
    bool any = false;
    ruk_position low = 0, high = 0;
    for (const ruk_section* section : open_->sections)
        if (section->lineno_count > 0) {
            const ruk_position end = section->line_filepos + std::uint64_t{section->lineno_count} * coff_.line_size;
            low = any ? std::min(low, section->line_filepos) : section->line_filepos;
            high = any ? std::max(high, end) : end;
            any = true;
        }
    if (!any)
        return;
    coff_reader_info& info = coff_reader_key.get_or_create(file_);
    info.min_line_offset = low;
    info.max_line_offset = high;
    const std::int64_t file_size = ruk_get_size(open_);
    if (file_size > 0 && high > file_size)
        throw_formatted_error("\"%s\": error reading line numbers.", file_->name);
    lines_.assign(high - low + coff_.line_size, 0); // a zeroed entry ends the table
    line_base_ = low;
    if (!ruk_seek(open_, low) ||
        ruk_read(open_, std::span(lines_).first(high - low)) != static_cast<std::int64_t>(high - low))
        throw_formatted_error("\"%s\": error reading line numbers.", file_->name);
}

void coff_pass::read_string_table()
{
    // The string table has no pointer of its own: it begins where the symbols end.
    const ruk_position offset = coff_.symbol_table_position + std::uint64_t{count_} * coff_.symbol_size;
    if (coff_.symbol_table_position == 0 && count_ == 0)
        return;
    byte length_word[4];
    // A file may end after its symbols, so a failed read here means no string table and not an
    // error.
    if (!ruk_seek(open_, offset) || ruk_read(open_, length_word) != 4)
        return;
    const std::uint32_t length = load_u32(length_word, order_);
    // The length counts its own four bytes, and a smaller one can describe no table.
    if (length < 4)
        return;
    const std::int64_t file_size = ruk_get_size(open_);
    if (file_size > 0 && offset + std::int64_t{length} > file_size)
        throw_formatted_error("\"%s\": can't get string table", file_->name);
    strings_.assign(length, '\0');
    // Keeping the length word lets the offsets in the entries, which count from it, index strings_
    // directly.
    std::memcpy(strings_.data(), length_word, 4);
    std::span<byte> rest(reinterpret_cast<byte*>(strings_.data()) + 4, length - 4);
    // The closing zero byte is required because string_at reads up to a zero without knowing the
    // length.
    if (ruk_read(open_, rest) != static_cast<std::int64_t>(rest.size()) || (length > 4 && strings_.back() != '\0'))
        throw_formatted_error("\"%s\": can't get string table", file_->name);
}

std::string coff_pass::string_at(std::uint32_t offset) const
{
    // Offsets 0 to 3 would point into the length word. They and offsets past the end give an empty
    // name, as does a file with no strings.
    if (offset < 4 || offset >= strings_.size())
        return "";
    return strings_.data() + offset;
}

std::string coff_pass::inline_name(std::span<const byte> bytes) const
{
    // Four zero bytes say that the next four are an offset into the string table. Otherwise the
    // bytes are the name itself.
    if (bytes.size() >= 8 && load_u32(bytes.data(), order_) == 0)
        return string_at(load_u32(bytes.data() + 4, order_));
    std::string name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A name that fills the field has no zero byte; find then gives npos and the whole of it is
    // kept.
    return name.substr(0, name.find('\0'));
}

// Decodes the entry at symnum_ with its first auxiliary entry, and moves on past all of them. An
// index at or past the end throws, so callers test symnum_ first.
coff_entry coff_pass::read_entry(coff_internal_aux& aux)
{
    if (static_cast<std::uint32_t>(symnum_) >= count_)
        throw_formatted_error("%s: error reading symbols", file_->name);
    coff_internal_symbol raw;
    coff_.swap_symbol_in(open_, std::span(symbols_).subspan(std::size_t{coff_.symbol_size} * symnum_, coff_.symbol_size),
                         raw);
    coff_entry entry;
    entry.index = symnum_;
    entry.aux_count = raw.aux_count;
    entry.value = raw.value;
    entry.storage_class = raw.storage_class;
    entry.section_number = raw.section_number;
    entry.type = raw.type;
    entry.name = inline_name(raw.name);
    // Cleared first, so that an entry without auxiliary data leaves zeros and not those of the
    // entry before.
    aux = {};
    if (raw.aux_count > 0) {
        if (static_cast<std::uint64_t>(symnum_) + 1 >= count_)
            throw_formatted_error("%s: error reading symbols", file_->name);
        coff_.swap_aux_in(open_, std::span(symbols_).subspan(std::size_t{coff_.symbol_size} * (symnum_ + 1),
                                                              coff_.aux_size),
                          raw.type, raw.storage_class, aux);
    }
    // Further auxiliary entries are stepped over undecoded: from index 5 with two of them, the
    // next read is at 8.
    symnum_ += 1 + raw.aux_count;
    // Bits outside both masks carry no type. Callers take 0 to mean that the symbol has none.
    if ((entry.type & (coff_.base_type_mask | coff_.derived_type_mask)) == 0)
        entry.type = 0;
    return entry;
}

// Null for the special numbers 0, -1 and -2 unless a section bears them, so callers have to test
// the result.
ruk_section* coff_pass::section_of(const coff_entry& entry) const
{
    for (ruk_section* section : open_->sections)
        if (section->target_index == entry.section_number)
            return section;
    return nullptr;
}

int coff_pass::section_index_of(const coff_entry& entry) const
{
    const ruk_section* section = section_of(entry);
    // A symbol without a section is counted with the text section, which gives callers a usable
    // index for section_offset.
    return section ? static_cast<int>(section->index) : file_->sect_index_text;
}

void coff_pass::start_symtab(std::string_view name)
{
    builder_ = std::make_unique<symtab_builder>(file_);
    builder_->start_symtab(name, "", 0);
    builder_->record_debugformat("COFF");
    stabs_state.file = file_;
}

// Only records the name and range; end_file_symtab uses them when the symtab is really closed.
void coff_pass::complete_symtab(std::string_view name, core_addr start, std::uint32_t size)
{
    file_name_ = name;
    complete_start_ = start;
    complete_end_ = start + size;
    completed_ = true;
}

void coff_pass::end_file_symtab()
{
    if (!builder_)
        return;
    // Functions and blocks that never met their ".ef" or ".eb" are closed at the end of the file's
    // range, but never before their own start.
    while (builder_->context_depth() > 0) {
        scope_context context = builder_->pop_context();
        builder_->finish_block(context.name, builder_->local_symbols, context.old_blocks, context.start_addr,
                               std::max(context.start_addr, complete_end_));
        builder_->resume_context(std::move(context));
    }
    builder_->unit_start_addr = complete_start_;
    // end_symtab may give nothing back, and then there is no table to patch later.
    if (symtab* made = builder_->end_symtab(complete_end_, file_->sect_index_text))
        made_.push_back(made);
    builder_.reset();
    completed_ = false;
    file_name_.clear();
}

void coff_pass::run()
{
    for (auto& bucket : opaque_types_)
        bucket.clear();
    types_.assign(160, nullptr);
    // A nameless symtab takes whatever comes ahead of the first ".file" entry, since the builder
    // must exist before any symbol is made.
    start_symtab("");

    while (static_cast<std::uint32_t>(symnum_) < count_) {
        check_quit();
        coff_internal_aux aux;
        coff_entry entry = read_entry(aux);

        // PE values count from the start of their section, so the section's address is added for
        // the classes that hold addresses. With a section at 0x401000, 0x20 becomes 0x401020.
        // Other classes, such as members and registers, hold offsets or numbers and stay as they
        // are.
        if (pe_ && entry.section_number > 0)
            switch (entry.storage_class) {
            case C_EXT: case C_STAT: case C_LABEL: case C_BLOCK: case C_FCN: case C_LINE: case C_ALIAS:
            case C_THUMBEXT: case C_THUMBSTAT: case C_THUMBLABEL: case C_THUMBEXTFUNC: case C_THUMBSTATFUNC:
            case C_EFCN:
                if (const ruk_section* section = section_of(entry))
                    entry.value += section->vma;
                break;
            default: break;
            }

        // The last ".file" entry points past the last source file. An entry of another class there
        // begins the symbols that belong to no file, which get a symtab of their own.
        if (entry.index == next_file_index_ && entry.storage_class != C_FILE) {
            end_file_symtab();
            start_symtab("_globals_");
            builder_->current_subfile->language = language_number::minimal;
            complete_symtab("_globals_", 0, 0);
        }
        if (!source_open_ && entry.type != 0 && entry.section_number == -2)
            complete_symtab(file_name_, 0, 0);

        // A function gets its minimal symbol now, but its full symbol only at ".bf". A typedef of
        // a function type is a name for a type and goes the ordinary way.
        if (has_function_type(entry.type) && entry.storage_class != C_TPDEF) {
            const core_addr address = entry.value + file_->section_offset(section_index_of(entry));
            msyms_.record_minimal_symbol_full(entry.name, true, address, minsym_text, section_index_of(entry),
                                              nullptr);
            function_entry_ = entry;
            function_aux_ = aux;
            function_remembered_ = true;
            function_start_ = address;
            // Going through dispatch as well would record a second minimal symbol for the same
            // name.
            continue;
        }
        dispatch(entry, aux);
    }

    end_file_symtab();
    // Waits until all symtabs are made, because the defining file may come after the one that only
    // declares.
    for (symtab* table : made_)
        patch_opaque_types(table);
}

void coff_pass::dispatch(coff_entry& entry, const coff_internal_aux& aux)
{
    switch (entry.storage_class) {
    // Classes that are not handled here; the entry brings a complaint and reading goes on.
    case C_EFCN:
    case C_EXTDEF:
    case C_ULABEL:
    case C_USTATIC:
    case C_LINE:
    case C_ALIAS:
    case C_HIDDEN: complaint("Bad n_sclass for symbol %s", entry.name); break;
    case C_FILE: file_entry(entry, aux); break;
    case C_LABEL:
        // A label within a function is no separate place for the symbol tables.
        if (within_function_)
            break;
        static_entry(entry, aux);
        break;
    case C_STAT:
    case C_THUMBLABEL:
    case C_THUMBSTAT:
    case C_THUMBSTATFUNC: static_entry(entry, aux); break;
    case C_EXT:
    case C_THUMBEXT:
    case C_THUMBEXTFUNC: external_entry(entry, aux); break;
    case C_FCN:
        if (entry.name == ".bf")
            function_begin(entry, aux);
        else if (entry.name == ".ef")
            function_end(entry, aux);
        break;
    case C_BLOCK:
        if (entry.name == ".bb")
            block_begin(entry);
        else if (entry.name == ".eb")
            block_end(entry);
        break;
    // Locals, arguments, registers, typedefs and tags come here. The address of aux is passed only
    // if the entry has one, as make_symbol tells the cases apart by null.
    default: make_symbol(entry, entry.aux_count ? &aux : nullptr); break;
    }
}

void coff_pass::file_entry(const coff_entry& entry, const coff_internal_aux& aux)
{
    // The value of a ".file" entry is not an address but the index of the next such entry; run
    // compares indexes with it.
    next_file_index_ = static_cast<int>(entry.value);
    std::string name;
    if (entry.aux_count > 0) {
        name = inline_name(aux.file_name);
        if (name.size() >= 1024)
            name.resize(1023);
        // Only the last part of a path is kept: "src/main.c" becomes "main.c".
        if (std::size_t slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);
    }
    // The previous file's symtab is closed here rather than at its ".text" entry, since more of
    // its symbols may follow that one. When neither branch applies, the open symtab goes on with
    // what it has gathered.
    if (completed_) {
        end_file_symtab();
        start_symtab(name);
    } else if (builder_ && builder_->file_symbols.empty() && builder_->global_symbols.empty() &&
               builder_->context_depth() == 0) {
        start_symtab(name); // nothing was read under the nameless one
    }
    file_name_ = name;
    source_open_ = true;
}

void coff_pass::static_entry(coff_entry& entry, const coff_internal_aux& aux)
{
    // Names with a leading dot stand for sections and never become symbols. That of ".text"
    // carries the section's length, which gives the file its address range.
    if (entry.name.starts_with('.')) {
        if (entry.name == ".text" && source_open_) {
            complete_symtab(file_name_, entry.value + file_->text_offset(), aux.section_length);
            source_open_ = false;
        }
        return;
    }
    // Labels made by the compiler. One that has a type is kept all the same.
    if (entry.type == 0)
        for (std::string_view prefix : {"LI%", "LF%", "LC%", "LP%", "LPB%", "LBB%", "LBE%", "LPBX%"})
            if (entry.name.starts_with(prefix))
                return;
    external_entry(entry, aux);
}

// Makes a minimal symbol for nearly every name, and a full symbol only when the entry has a type.
// static_entry sends its symbols here too, so the class decides between the global and the
// file-local kinds.
void coff_pass::external_entry(coff_entry& entry, const coff_internal_aux& aux)
{
    const bool external = is_external_class(entry.storage_class);
    core_addr address = entry.value;
    int section_index = -1;
    minimal_symbol_kind kind;
    if (entry.section_number == 0)
        return; // a common symbol, which the linker places
    // An absolute value does not move with the program, so no section offset is added and the
    // section index stays -1.
    if (entry.section_number == -1)
        kind = minsym_abs;
    else {
        ruk_section* section = section_of(entry);
        section_index = section_index_of(entry);
        if (external || (pe_ && entry.storage_class == C_STAT))
            address += file_->section_offset(section_index);
        if (!section)
            kind = minsym_unknown;
        else if (section->has(ruk_section::CODE)) {
            kind = external ? minsym_text : minsym_file_text;
            // Brings a code address into the architecture's plain form, so that it compares equal
            // to addresses from elsewhere.
            address = kivarch_smash_text_address(arch_, address);
        } else if (section->has(ruk_section::ALLOC) && section->has(ruk_section::LOAD))
            kind = external ? minsym_data : minsym_file_data;
        else if (section->has(ruk_section::ALLOC))
            kind = external ? minsym_bss : minsym_file_bss;
        else
            kind = minsym_unknown;
    }
    // A name beginning with "@" gets no minimal symbol, but may still get a full one below.
    if (!entry.name.starts_with('@'))
        if (minimal_symbol* made =
                msyms_.record_minimal_symbol_full(entry.name, true, address, kind, section_index, nullptr))
            kivarch_coff_make_msymbol_special(arch_, entry.storage_class, made);

    if (entry.type != 0)
        if (symbol* sym = make_symbol(entry, entry.aux_count ? &aux : nullptr)) {
            // make_symbol assumes the text section. The address and section worked out above
            // replace its guess.
            sym->address = address;
            sym->section_index = section_index;
        }
}

void coff_pass::function_begin(const coff_entry& entry, const coff_internal_aux& aux)
{
    within_function_ = true;
    if (entry.aux_count != 1)
        complaint("`.bf' symbol %d has no aux entry", entry.index);
    first_line_ = aux.line;
    first_line_address_ = entry.value;
    depth_ = 0;
    // Pushed at the address remembered from the function's own entry, not at that of ".bf", so
    // that the block covers the code ahead of the first line.
    scope_context& context = builder_->push_context(depth_, function_start_);
    // Without a remembered function the context has no symbol, and function_end still closes it.
    context.name =
        function_remembered_ ? make_symbol(function_entry_, function_entry_.aux_count ? &function_aux_ : nullptr)
                             : nullptr;
}

void coff_pass::function_end(const coff_entry& entry, const coff_internal_aux& aux)
{
    if (!within_function_)
        throw_formatted_error("Bad coff function information.");
    if (builder_->context_depth() == 0) {
        complaint("`.ef' symbol without matching `.bf' symbol ignored starting at symnum %d", entry.index);
        within_function_ = false;
        return;
    }
    scope_context context = builder_->pop_context();
    // A context left after the pop means that an inner block is still open, so this ".ef" matches
    // no function. It is ignored and the outer lists are put back.
    if (builder_->context_depth() > 0) {
        complaint("Unmatched .ef symbol(s) ignored starting at symnum %d", entry.index);
        builder_->resume_context(std::move(context));
        within_function_ = false;
        return;
    }
    // Counts from the function's first line, as the line entries do.
    int last_line = aux.line;
    if (entry.aux_count != 1) {
        complaint("`.ef' symbol %d has no aux entry", entry.index);
        last_line = 0x7fffffff;
    }
    // A function on one line has its only line recorded from ".bf", without going to the line
    // entries.
    if (last_line == 1)
        builder_->record_line(builder_->current_subfile, first_line_,
                              kivarch_addr_bits_remove(arch_, first_line_address_));
    else
        enter_lines(function_aux_.line_pointer, first_line_, last_line);

    const core_addr end = function_entry_.value + function_aux_.function_size + file_->text_offset();
    // The end is held at or above the start, since the sizes come from the file and may not fit.
    builder_->finish_block(context.name, builder_->local_symbols, context.old_blocks, context.start_addr,
                           std::max(end, context.start_addr));
    // Brings back the lists of the surrounding scope, and so has to follow finish_block, which
    // takes the function's own locals.
    builder_->resume_context(std::move(context));
    within_function_ = false;
    function_remembered_ = false;
}

void coff_pass::block_begin(const coff_entry& entry)
{
    // The depth rises before it is stored, so the outermost block of a function has 1 and the
    // function itself 0.
    builder_->push_context(++depth_, entry.value + file_->text_offset());
}

void coff_pass::block_end(const coff_entry& entry)
{
    if (builder_->context_depth() == 0) {
        complaint("`.eb' symbol without matching `.bb' symbol ignored starting at symnum %d", entry.index);
        return;
    }
    scope_context context = builder_->pop_context();
    // A ".eb" fits if the count equals the depth stored at the matching ".bb". The count falls in
    // either case.
    if (depth_-- != context.depth) {
        complaint("Mismatched .eb symbol ignored starting at symnum %d", entry.index);
        builder_->resume_context(std::move(context));
        return;
    }
    const core_addr end = entry.value + file_->text_offset();
    // A block without variables of its own is not worth recording, and one outside a function has
    // nothing to belong to.
    if (!builder_->local_symbols.empty() && builder_->context_depth() > 0)
        builder_->finish_block(nullptr, builder_->local_symbols, context.old_blocks, context.start_addr,
                               std::max(end, context.start_addr));
    builder_->resume_context(std::move(context));
}

void coff_pass::enter_lines(std::uint32_t pointer, int first_line, int last_line)
{
    if (pointer < line_base_) {
        complaint("Line number pointer %ld lower than start of line numbers", static_cast<longest>(pointer));
        return;
    }
    std::size_t offset = pointer - line_base_;
    if (offset > lines_.size() || lines_.empty())
        return;
    // The first entry names the function rather than a line.
    offset += coff_.line_size;
    // Goes on only while a whole entry is left. The zero line that ends the loop is the first
    // entry of the next function, or the zeroed one at the end of the table.
    for (; offset + coff_.line_size <= lines_.size(); offset += coff_.line_size) {
        check_quit();
        coff_internal_line line;
        coff_.swap_line_in(open_, std::span(lines_).subspan(offset, coff_.line_size), line);
        if (line.line == 0 || line.line > last_line)
            break;
        builder_->record_line(builder_->current_subfile, first_line - 1 + line.line,
                              kivarch_addr_bits_remove(arch_, line.address + file_->text_offset()));
    }
}

// Gives the type object that belongs to an entry, making an empty one on the first mention.
// read_struct and read_enum fill in the same object later, so pointers made before the definition
// stay right.
type* coff_pass::slot_type(int index)
{
    // An index outside the table gets a new type that is not remembered, so two requests for it
    // give two types.
    if (index < 0 || static_cast<std::uint32_t>(index) >= count_) // types are numbered by their entries
        return alloc_type(file_);
    const std::size_t wanted = static_cast<std::size_t>(index);
    // Grows past the wanted slot in any case: index 200 in a table of 160 makes it 400 long.
    if (wanted >= types_.size())
        types_.resize(std::max(types_.size() * 2, wanted * 2), nullptr);
    if (!types_[wanted])
        types_[wanted] = alloc_type(file_);
    return types_[wanted];
}

// Makes the full symbol and files it in the list for its scope, decided by storage class. It reads
// types, and so may move symnum_ past the members of a structure.
symbol* coff_pass::make_symbol(const coff_entry& entry, const coff_internal_aux* aux)
{
    symbol* sym = file_->objfile_obstack.make<symbol>();
    symbol_set_language(sym, builder_->current_subfile->language);
    std::string_view name = entry.name;
    // Some targets put a character, often an underscore, before each name: "_main" becomes "main".
    if (open_->target->symbol_leading_char && name.starts_with(open_->target->symbol_leading_char))
        name.remove_prefix(1);
    symbol_set_names(sym, name, true, file_);
    sym->address = entry.value;
    // Registers and arguments have no address: what the value holds for them is a number or an
    // offset, and coff_register_number reads it from here.
    sym->constant = static_cast<std::int32_t>(entry.value);
    sym->domain = VAR_DOMAIN;
    sym->section_index = section_index_of(entry);

    if (has_function_type(entry.type)) {
        // Always moved by the offset of the text section, since function entries do not come
        // through external_entry.
        sym->address = entry.value + file_->text_offset();
        // An auxiliary entry without a tag describes the function rather than its result.
        const coff_internal_aux* result_aux = aux && aux->tag_index != 0 ? aux : nullptr;
        sym->type = lookup_function_type(decode_type(entry, one_level_down(entry.type), result_aux));
        sym->aclass = LOC_BLOCK;
        if (is_static_class(entry.storage_class))
            add_symbol_to_list(sym, builder_->file_symbols);
        else if (is_external_class(entry.storage_class))
            add_symbol_to_list(sym, builder_->global_symbols);
        return sym;
    }

    sym->type = decode_type(entry, entry.type, aux);
    switch (entry.storage_class) {
    case C_AUTO:
        sym->aclass = LOC_LOCAL;
        add_symbol_to_list(sym, builder_->local_symbols);
        break;
    case C_EXT:
    case C_THUMBEXT:
    case C_THUMBEXTFUNC:
        sym->aclass = LOC_STATIC;
        sym->address = entry.value + file_->text_offset();
        add_symbol_to_list(sym, builder_->global_symbols);
        break;
    case C_STAT:
    case C_THUMBSTAT:
    case C_THUMBSTATFUNC:
        sym->aclass = LOC_STATIC;
        sym->address = entry.value + file_->text_offset();
        // A static variable within a function is visible only there, but still lives at a fixed
        // address.
        add_symbol_to_list(sym, within_function_ ? builder_->local_symbols : builder_->file_symbols);
        break;
    case C_REG:
        sym->aclass = LOC_REGISTER;
        sym->register_ops = &coff_register_ops;
        add_symbol_to_list(sym, builder_->local_symbols);
        break;
    case C_ARG:
        sym->aclass = LOC_ARG;
        sym->is_argument = true;
        add_symbol_to_list(sym, builder_->local_symbols);
        break;
    case C_REGPARM:
        sym->aclass = LOC_REGISTER;
        sym->register_ops = &coff_register_ops;
        // Arguments go into the same list as the other locals, and only this flag tells them
        // apart.
        sym->is_argument = true;
        add_symbol_to_list(sym, builder_->local_symbols);
        break;
    case C_TPDEF:
        sym->aclass = LOC_TYPEDEF;
        // An unnamed type takes the typedef's name. Pointer and function types are shared by all
        // their users, so a name put on one would show up everywhere.
        if (!sym->type->name() && sym->type->code() != TYPE_CODE_PTR && sym->type->code() != TYPE_CODE_FUNC)
            sym->type->main_type->name = sym->name;
        // The structure pointed to is still empty here. If it stays so because another file
        // defines it, patch_opaque_types fills it in by the typedef's name.
        if (sym->type->code() == TYPE_CODE_PTR && sym->type->target_type() &&
            sym->type->target_type()->length == 0 && sym->type->target_type()->code() != TYPE_CODE_UNDEF)
            opaque_types_[name_hash_127(sym->name)].push_back(sym);
        add_symbol_to_list(sym, builder_->file_symbols);
        break;
    case C_STRTAG:
    case C_UNTAG:
    case C_ENTAG:
        sym->aclass = LOC_TYPEDEF;
        sym->domain = STRUCT_DOMAIN;
        // Tags beginning with "~" or "." are not names from the source, so the type stays without
        // a tag name.
        if (!sym->type->tagname() && !name.starts_with('~') && !name.starts_with('.'))
            sym->type->main_type->tagname = sym->name;
        add_symbol_to_list(sym, builder_->file_symbols);
        break;
    default: break;
    }
    return sym;
}

// Peels the type word from the outside in: each derived level wraps the result of decoding the
// rest, until the base type is left. The entry is handed down because its index and class matter
// at the base.
type* coff_pass::decode_type(const coff_entry& entry, unsigned type_word, const coff_internal_aux* aux)
{
    check_quit();
    check_host_stack(); // a structure's members may define structures, each in the entries that follow
    if (type_word & coff_.derived_type_mask) {
        switch (derived_level(type_word)) {
        case DT_PTR: return lookup_pointer_type(decode_type(entry, one_level_down(type_word), aux));
        case DT_FCN: return lookup_function_type(decode_type(entry, one_level_down(type_word), aux));
        case DT_ARY: {
            // For int a[3][5] the dimensions are 3 and 5. This level takes 3 and passes 5 on to
            // the element, giving an array of 3 with bounds 0 to 2, whose element is an array of
            // 5.
            int dimension = 0;
            const coff_internal_aux* element_aux = aux;
            coff_internal_aux shifted;
            if (aux && aux->tag_index == 0) {
                // The dimensions describe this array; the element is one level down, with the rest of them.
                dimension = aux->dimensions[0];
                shifted = *aux;
                std::copy(aux->dimensions.begin() + 1, aux->dimensions.end(), shifted.dimensions.begin());
                shifted.dimensions.back() = 0;
                // When no dimension is left, the element is decoded as if there were no auxiliary
                // entry.
                element_aux = shifted.dimensions[0] ? &shifted : nullptr;
            }
            type* element = decode_type(entry, one_level_down(type_word), element_aux);
            // An array of unknown size has dimension 0 and so gets an upper bound of -1.
            type* range = create_range_type(nullptr, objfile_builtin_types(file_).objfile_int, 0, dimension - 1);
            return create_array_type(nullptr, element, range);
        }
        default: break;
        }
    }

    // A tag index refers to the entry that defines the structure, union or enum, so its slot is
    // used whether or not it has been read. The tag entries themselves are the definitions and go
    // on to the base type.
    if (aux && aux->tag_index != 0) {
        const int tagged = entry.storage_class;
        if (tagged != C_STRTAG && tagged != C_UNTAG && tagged != C_ENTAG && aux->tag_index >= 0)
            return slot_type(aux->tag_index);
        if (tagged != C_STRTAG && tagged != C_UNTAG && tagged != C_ENTAG)
            complaint("Symbol table entry for %s has bad tagndx value", entry.name);
    }
    return decode_base_type(entry, type_word, aux);
}

// Maps the base type number to a type of the objfile. Structures, unions and enums are defined by
// the entries that follow, which are read here.
type* coff_pass::decode_base_type(const coff_entry& entry, unsigned type_word, const coff_internal_aux* aux)
{
    const objfile_type_set& types = objfile_builtin_types(file_);
    // A bit-field wider than the target's long can only have been declared with the longer type.
    const bool wide_field = entry.storage_class == C_FIELD && aux &&
                            aux->size > static_cast<std::uint32_t>(kivarch_long_bit(arch_));
    switch (type_word & coff_.base_type_mask) {
    case 0:
    case 1: return types.objfile_void;
    case 2: return types.objfile_char;
    case 3: return types.objfile_short;
    case 4: return types.objfile_int;
    case 5: return wide_field ? types.objfile_long_long : types.objfile_long;
    case 6: return types.objfile_float;
    case 7: return types.objfile_double;
    case 8:
    case 9: {
        const type_code code = (type_word & coff_.base_type_mask) == 8 ? TYPE_CODE_STRUCT : TYPE_CODE_UNION;
        // Without an auxiliary entry there is neither size nor members. The length of 0 marks the
        // type as opaque, which make_symbol and patch_opaque_types look for.
        if (entry.aux_count != 1 || !aux) {
            type* anonymous = slot_type(entry.index);
            anonymous->main_type->code = code;
            anonymous->length = 0;
            return anonymous;
        }
        return read_struct(entry.index, aux->size, aux->end_index, code);
    }
    case 10:
        if (entry.aux_count != 1 || !aux) {
            type* anonymous = slot_type(entry.index);
            anonymous->main_type->code = TYPE_CODE_ENUM;
            anonymous->length = 0;
            return anonymous;
        }
        return read_enum(entry.index, aux->size, aux->end_index);
    case 12: return types.objfile_unsigned_char;
    case 13: return types.objfile_unsigned_short;
    case 14: return types.objfile_unsigned_int;
    case 15: return wide_field ? types.objfile_unsigned_long_long : types.objfile_unsigned_long;
    case 16: return types.objfile_long_double;
    default: complaint("Unexpected type for symbol %s", entry.name); return types.objfile_void;
    }
}

type* coff_pass::read_struct(int index, std::uint32_t size, int end_index, type_code code)
{
    type* t = slot_type(index);
    // The kind and length are set before the members are read, since a member may point back to
    // this structure through the same slot.
    t->main_type->code = code;
    t->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
    t->length = size;
    std::vector<field> fields;
    bool done = false;
    // Three things end the members: the C_EOS entry, the index where the definition ends, and the
    // end of the table in a damaged file.
    while (!done && symnum_ < end_index && static_cast<std::uint32_t>(symnum_) < count_) {
        check_quit();
        coff_internal_aux aux;
        // Moves symnum_, so run goes on after the last member and does not see the members as
        // symbols.
        coff_entry member = read_entry(aux);
        const coff_internal_aux* member_aux = member.aux_count ? &aux : nullptr;
        switch (member.storage_class) {
        case C_MOS:
        case C_MOU: {
            field f;
            f.name = file_->objfile_obstack.copy_string(member.name);
            f.type = decode_type(member, member.type, member_aux);
            // Ordinary members give their offset in bytes: 4 becomes bit 32.
            f.set_bitpos(static_cast<int>(8 * member.value));
            fields.push_back(f);
            break;
        }
        case C_FIELD: {
            field f;
            f.name = file_->objfile_obstack.copy_string(member.name);
            f.type = decode_type(member, member.type, member_aux);
            // Bit-fields give their position in bits already, and their width in the auxiliary
            // entry.
            f.set_bitpos(static_cast<int>(member.value));
            f.bitsize = aux.size;
            fields.push_back(f);
            break;
        }
        case C_EOS: done = true; break;
        default: break;
        }
    }
    // The fields are gathered first because their number is known only at the end; the copy lives
    // as long as the type.
    std::span<field> stored = allocate_type_fields(t, fields.size());
    std::copy(fields.begin(), fields.end(), stored.begin());
    return t;
}

// Besides filling in the type, makes a constant symbol for each enumerator in the scope of the
// definition, so that expressions can use the names.
type* coff_pass::read_enum(int index, std::uint32_t size, int end_index)
{
    type* t = slot_type(index);
    std::vector<symbol*> constants;
    bool done = false;
    while (!done && symnum_ < end_index && static_cast<std::uint32_t>(symnum_) < count_) {
        check_quit();
        coff_internal_aux aux;
        coff_entry member = read_entry(aux);
        if (member.storage_class == C_EOS)
            done = true;
        else if (member.storage_class == C_MOE) {
            symbol* sym = file_->objfile_obstack.make<symbol>();
            symbol_set_language(sym, builder_->current_subfile->language);
            symbol_set_names(sym, member.name, true, file_);
            sym->aclass = LOC_CONST;
            sym->domain = VAR_DOMAIN;
            sym->type = t;
            sym->constant = static_cast<std::int32_t>(member.value);
            add_symbol_to_list(sym, within_function_ ? builder_->local_symbols : builder_->file_symbols);
            constants.push_back(sym);
        }
    }
    // A missing size is taken to be that of an int: 4 bytes where int has 32 bits.
    t->length = size ? size : static_cast<std::uint32_t>(kivarch_int_bit(arch_) / 8);
    t->main_type->code = TYPE_CODE_ENUM;
    set_enum_constants(t, constants);
    return t;
}

// A pointer to a structure that one file only declares takes the structure that another file defines.
void coff_pass::patch_opaque_types(symtab* table)
{
    const block* statics = table->blockvector->blocks[STATIC_BLOCK];
    // Only typedefs of pointers to structures with a known size can fill others in.
    for (symbol* real : block_symbols(statics)) {
        if (real->aclass != LOC_TYPEDEF || real->domain != VAR_DOMAIN || !real->type ||
            real->type->code() != TYPE_CODE_PTR || !real->type->target_type() ||
            real->type->target_type()->length == 0)
            continue;
        std::vector<symbol*>& bucket = opaque_types_[name_hash_127(real->name)];
        type* target = real->type->target_type();
        for (std::size_t i = 0; i < bucket.size();) {
            symbol* opaque = bucket[i];
            // The bucket can hold this very symbol and other names with the same hash; both are
            // passed over.
            if (opaque == real || std::strcmp(opaque->name, real->name) != 0) {
                ++i;
                continue;
            }
            // The next candidate moves into position i, which is why i is not advanced after a
            // removal.
            bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
            // Filled in place, so that every pointer to the empty structure sees the definition.
            // The fields and name are copied into the objfile's own storage.
            type* empty = opaque->type->target_type();
            empty->length = target->length;
            empty->main_type->fields = file_->objfile_obstack.copy_array(target->fields());
            if (target->name())
                empty->main_type->name = file_->objfile_obstack.copy_string(target->name());
        }
    }
}

// The text size adds up ".text" and sections such as ".text.hot", but the address comes from
// ".text" alone. A stabs section is ".stab" with nothing or only digits after it, so ".stab2"
// counts and ".stab.index" does not.
void locate_sections(objfile* file, coff_reader_info& info)
{
    for (ruk_section* section : file->oruk->sections) {
        std::string_view name = section->name;
        if (name == ".text") {
            info.text_addr = section->vma;
            info.text_size += section->size;
        } else if (name.starts_with(".text"))
            info.text_size += section->size;
        else if (name == ".stabstr")
            info.stab_strings = section;
        else if (name.starts_with(".stab") &&
                 std::ranges::all_of(name.substr(5), [](char c) { return c >= '0' && c <= '9'; }))
            info.stab_sections.push_back(section);
    }
}

void coff_init_reader(objfile* file)
{
    dbx_make_reader(file);
    coff_reader_key.emplace(file);
    file->flags |= objfile_reordered;
    init_entry_point_info(file);
}

void coff_read_symbols(objfile* file, unsigned add_flags)
{
    const ruk_coff_data* coff = ruk_coff_data_of(file->oruk.get());
    // Everything the pass relies on without further tests is checked here. An auxiliary entry
    // larger than a symbol entry would reach past the end of the table in read_entry, and a line
    // size of 0 would never advance enter_lines.
    if (!coff || !coff->swap_symbol_in || !coff->swap_aux_in || !coff->swap_line_in || coff->symbol_size == 0 ||
        coff->aux_size > coff->symbol_size || coff->line_size == 0)
        throw_formatted_error("%s: error reading symbols", file->name);
    coff_reader_info& info = coff_reader_key.get_or_create(file);

    minimal_symbol_collection msyms(file);
    {
        coff_pass pass(file, *coff, msyms);
        pass.read_tables();
        pass.run();
        // A PE file stripped of symbols can still give names through its export table.
        if (pass.is_pe() && pass.symbol_count() == 0)
            pe_read_exported_symbols(file, msyms);
    }
    // Follows the pass, which collects minimal symbols to its very end.
    msyms.install_minimal_symbols();

    locate_sections(file, info);
    if (!info.stab_sections.empty()) {
        // Stabs refer to their names by offset into the string section and cannot be read without
        // it.
        if (!info.stab_strings)
            throw_formatted_error("The debugging information in `%s' is corrupted.\nThe file has a `.stabs' "
                                  "section, but no `.stabstr' section.",
                                  file->name);
        coff_stabs_build_partial_symtabs(file, info.text_addr, info.text_size, info.stab_sections,
                                         info.stab_strings->filepos, info.stab_strings->size);
    }
    if (dwarf2_has_info(file))
        dwarf2_build_psymtabs(file);
    read_dwarf_frame_info(file);

    // Stabs and DWARF have had their turn by now. Only when neither gave partial symbols is a
    // separate debug file looked for.
    if (!objfile_has_partial_symbols(file))
        if (std::optional<std::string> path = find_separate_debug_file_by_debuglink(file))
            symbol_file_add_separate(symfile_ruk_open(*path), add_flags, file);
}

void coff_release_reader(objfile* file)
{
    coff_reader_key.clear(file);
    stabs_clear_references();
    dwarf2_free_objfile(file);
}

sym_fns coff_reader_ops;

} // namespace

int coff_register_number(const symbol* sym, kivarch* arch)
{
    return kivarch_sdb_reg_to_regnum(arch, static_cast<int>(sym->constant));
}

void _initialize_coffread()
{
    coff_reader_ops = {.sym_format_flavour = ruk_flavour::coff,
                       .sym_begin_file = coff_init_reader,
                       .sym_load_symbols = coff_read_symbols,
                       .sym_end_file = coff_release_reader,
                       .sym_set_offsets = default_symfile_offsets,
                       .sym_segment_map = default_symfile_segments,
                       .sym_relocate = default_symfile_relocate,
                       .sym_lazy_fns = &partial_symtab_ops()};
    add_symtab_fns(&coff_reader_ops);
}

} // namespace kiv

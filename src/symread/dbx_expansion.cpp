// Reading one source file's stretch of stabs again, in full: each entry drives the symbol builder.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "lang/cxx/lookup.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "utility/file_name.h"

#include <cstring>

namespace kiv {

namespace {

// What one expansion remembers from entry to entry.
struct expansion_state {
    // Added to the value of each N_SLINE entry, and to bracket values in formats with
    // function-relative blocks. In the other formats process() sets it back to the text offset at
    // each entry.
    core_addr function_start_offset = 0;
    // The address of the last named N_FUN or N_FNAME entry, kept because the entry that ends a
    // function gives a length and no address.
    core_addr last_function_start = 0;
    // Cleared when a function starts and set by its first N_SLINE, so that line() can tell a
    // function's first line from the later ones.
    bool line_seen_in_function = true;
    // Set by an N_OPT entry that isn't the second compiler marker. Until the next N_SO, brackets
    // with a desc of 1 are then skipped.
    bool option_entry_seen = false;
    int function_stab_type = 0;
    // True from a named N_SO until its unit is closed. Outside that stretch process() drops each
    // entry that isn't itself an N_SO.
    bool source_file_open = false;
    int include_depth = 0; // of subfiles pushed at N_BINCL
};

// An entry_processor lives for a single entry, so whatever must outlast the entry is kept here. It
// is shared by all units, and dbx_read_file_symbols() resets it before each one.
expansion_state expansion;

// Names of N_TEXT entries that set stabs_state.processing_compiler to 1 or 2. The value 2 matters
// in line(), where it moves a function's first line to the function's start.
const char* const compiler_marker_1 = "tovak_compiled.";
const char* const compiler_marker_2 = "tovak2_compiled.";

// Does nothing for a missing function or block, or for a function that isn't C++, so callers pass
// on what they popped without testing it. Strings go to the file's obstack, to last as long as the
// file's other symbol data.
void set_block_scope(symbol* function, block* body, objfile* file)
{
    if (function && body && function->language == language_number::cplus)
        cp_set_block_scope(
            function, body, [&](std::string_view text) { return file->objfile_obstack.copy_string(text); }, "", false);
}

// Finishes the function whose context is the only one open.
void finish_function(symtab_builder& builder, core_addr end, objfile* file)
{
    // The context is moved away last, because finishing the block and setting its scope still need
    // its name, start and old blocks.
    scope_context context = builder.pop_context();
    block* body = builder.finish_block(context.name, builder.local_symbols, context.old_blocks, context.start_addr, end);
    set_block_scope(context.name, body, file);
    builder.resume_context(std::move(context));
}

// Handles one entry and is then thrown away. value_ starts as the raw number in the table, and the
// handlers add the right section or function offset to it in place, so define() must be reached
// after that adjustment and must not add it again.
class entry_processor {
public:
    // The reader info is dereferenced at once, so dbx_make_reader() must have run for this file
    // before an entry is processed.
    entry_processor(int stab_type, int desc, core_addr value, const char* name,
                    std::span<const core_addr> offsets, objfile* file)
        : type_(stab_type), desc_(desc), value_(value), name_(name), offsets_(offsets), file_(file),
          arch_(objfile_arch(file)), info_(*dbx_reader_of(file))
    {}

    void process();

private:
    // A file without the section has a negative index, which becomes a huge number in the cast and
    // so fails the bound test. The result is then 0, as it is for an empty span of offsets.
    core_addr offset(int index) const
    {
        return static_cast<std::size_t>(index) < offsets_.size() ? offsets_[index] : 0;
    }
    core_addr text_offset() const { return offset(file_->sect_index_text); }
    // Needs an active builder. Entries dropped before the switch in process() don't reach it, but
    // handlers use it without a test.
    symtab_builder& builder() const { return *symtab_builder::active(); }

    void end_function();
    void begin_function();
    void left_bracket();
    void right_bracket();
    void source_file();
    void header_begin();
    void exclusion();
    void line();
    void static_symbol();
    void define();

    int type_;
    int desc_;
    core_addr value_;
    const char* name_;
    std::span<const core_addr> offsets_;
    objfile* file_;
    kivarch* arch_;
    dbx_reader_info& info_;
};

// Turns the entry into builder calls by its type. Types whose meaning lies in the name string go
// to define(), and the others change the scopes, subfiles or line table directly.
void entry_processor::process()
{
    if (!info_.function_relative_blocks)
        expansion.function_start_offset = text_offset();
    if (!expansion.source_file_open && type_ != N_SO)
        return;

    switch (type_) {
    // An empty name ends the current function, with its length as the value. Any other name starts
    // a function at that address.
    case N_FUN:
    case N_FNAME:
        if (!*name_)
            end_function();
        else {
            expansion.line_seen_in_function = false;
            // The address is made final before define() runs, since define() compares it with the
            // text offset and opens the function's context with it.
            value_ = kivarch_smash_text_address(arch_, value_ + text_offset());
            expansion.last_function_start = value_;
            define();
        }
        break;
    case N_LBRAC: left_bracket(); break;
    case N_RBRAC: right_bracket(); break;
    case N_FN:
    case N_FN_SEQ: break;
    case N_SO: source_file(); break;
    // Switches to another source file inside the unit and keeps the directory of the subfile being
    // left.
    case N_SOL:
        builder().start_subfile(name_, builder().current_subfile->dirname);
        break;
    case N_BINCL: header_begin(); break;
    case N_EINCL:
        // An N_EINCL without an N_BINCL before it is ignored, so that a subfile is popped only
        // when header_begin() pushed one.
        if (expansion.include_depth > 0) {
            --expansion.include_depth;
            // The popped name is the file that was current at the N_BINCL, and its subfile is
            // opened again for the lines after the header.
            std::string name = builder().pop_subfile();
            builder().start_subfile(name, builder().current_subfile->dirname);
        }
        break;
    case N_EXCL: exclusion(); break;
    case N_SLINE: line(); break;
    case N_BCOMM: stabs_begin_common_block(name_, file_); break;
    case N_ECOMM: stabs_end_common_block(file_); break;
    case N_STSYM:
    case N_LCSYM:
    case N_ROSYM: static_symbol(); break;
    case N_DSLINE:
        value_ += offset(file_->sect_index_data);
        define();
        break;
    case N_BSLINE:
        value_ += offset(file_->sect_index_bss);
        define();
        break;
    case N_ENTRY:
        value_ += text_offset();
        define();
        break;
    case N_OPT:
        if (std::strcmp(name_, compiler_marker_2) == 0)
            stabs_state.processing_compiler = 2;
        else
            expansion.option_entry_seen = true;
        break;
    case N_MAIN:
        if (*name_)
            set_main_name(name_);
        break;
    case N_OBJ:
    case N_ENDM:
    case N_ALIAS:
    case N_PATCH: break;
    case N_GSYM:
    case N_NSYMS:
    case N_NOMAP:
    case N_RSYM:
    case N_DEFD:
    case N_SSYM:
    case N_LSYM:
    case N_PSYM:
    case N_LENG: define(); break;
    // An unknown type is reported but still tried as a symbol, since its string may hold a
    // definition that can be read.
    default:
        complaint("unknown symbol type %s", hex_string_32(static_cast<std::uint32_t>(type_)));
        define();
        break;
    }
    // source_file() reads this to see whether an N_SO follows directly on another one. Entries
    // dropped above, while no source file is open, don't change it.
    stabs_state.previous_stab_code = type_;
}

void entry_processor::end_function()
{
    symtab_builder& b = builder();
    // The function's context may have been closed already, for instance by right_bracket(), and
    // then there is nothing to pop.
    if (b.context_depth() == 0) {
        complaint("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d", stabs_state.symnum);
        return;
    }
    if (expansion.line_seen_in_function)
        b.record_line(b.current_subfile, 0, kivarch_addr_bits_remove(arch_, expansion.last_function_start + value_));
    b.within_function = false;
    scope_context context = b.pop_context();
    block* body =
        b.finish_block(context.name, b.local_symbols, context.old_blocks, context.start_addr, context.start_addr + value_);
    set_block_scope(context.name, body, file_);
    b.resume_context(std::move(context));
    // Line entries between two functions must not be taken as relative to the one just finished.
    if (info_.function_relative_blocks)
        expansion.function_start_offset = 0;
}

void entry_processor::left_bracket()
{
    // right_bracket() makes the same test, so both halves of such a pair are skipped and the stack
    // of contexts stays balanced.
    if (expansion.option_entry_seen && desc_ == 1)
        return;
    // With function-relative blocks, a value of 0x10 in a function at 0x1000 gives 0x1010. In the
    // other formats bracket values count from the start of the unit.
    value_ += info_.function_relative_blocks ? expansion.function_start_offset : builder().unit_start_addr;
    builder().push_context(desc_, value_);
}

// Closes the innermost context. A context with a name is a function's own and ends the function;
// one without a name came from an N_LBRAC and may become a nested block.
void entry_processor::right_bracket()
{
    if (expansion.option_entry_seen && desc_ == 1)
        return;
    value_ += info_.function_relative_blocks ? expansion.function_start_offset : builder().unit_start_addr;
    symtab_builder& b = builder();
    if (b.context_depth() == 0) {
        complaint("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d", stabs_state.symnum);
        return;
    }
    scope_context context = b.pop_context();
    // A wrong depth is reported and no more: the popped context is still used, so that the rest of
    // the unit can be read.
    if (desc_ != context.depth)
        complaint("N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d", stabs_state.symnum);
    if (context.name) {
        // A function's own context: its block must be made, or its symbol would have none.
        block* body = b.finish_block(context.name, b.local_symbols, context.old_blocks, context.start_addr,
                                     std::max(value_, context.start_addr));
        set_block_scope(context.name, body, file_);
        b.resume_context(std::move(context));
        b.within_function = false;
        return;
    }
    if (!b.local_symbols.empty())
        complaint("misplaced N_LBRAC entry; discarding local symbols which have no enclosing block");
    // The symbols of a block come before its N_LBRAC, so the context kept them.
    b.local_symbols = std::move(context.locals);
    b.param_symbols = std::move(context.params);
    b.using_directives = context.using_directives;

    // The depth is counted after the pop, so 1 means that just the function's own context is left
    // and this was its outermost pair. No block is made for that pair; its symbols stay in
    // local_symbols and go to the function's block.
    if (b.context_depth() > 1) {
        if (!b.local_symbols.empty()) {
            core_addr start = context.start_addr;
            // A block that would start after its end is made empty at its end: with a start of
            // 0x120 and an end of 0x110, both become 0x110.
            if (start > value_) {
                complaint("block start larger than block end");
                start = value_;
            }
            b.finish_block(nullptr, b.local_symbols, context.old_blocks, start, value_);
        }
    } else
        b.within_function = false;
}

// Whatever is still open when a file ends is closed there, so that every function gets its block.
void close_open_contexts(symtab_builder& b, core_addr end, objfile* file)
{
    // Each pop gives the innermost context, so inner blocks are finished before the function round
    // them. An end below a context's start is raised to that start, so no block ends before it
    // begins.
    while (b.context_depth() > 0) {
        scope_context context = b.pop_context();
        block* body = b.finish_block(context.name, b.local_symbols, context.old_blocks, context.start_addr,
                                     std::max(end, context.start_addr));
        set_block_scope(context.name, body, file);
        b.resume_context(std::move(context));
    }
    b.within_function = false;
}

// Ends the open unit, starts a new one, or does both. An empty name just ends the unit.
void entry_processor::source_file()
{
    value_ += text_offset();
    expansion.option_entry_seen = false;
    if (expansion.source_file_open) {
        // Two N_SO entries in a row give the directory first and the file second. The unit was
        // opened under the directory, so the subfile is corrected instead of a second unit being
        // started.
        if (stabs_state.previous_stab_code == N_SO) {
            builder().fix_directory_subfile_name(builder().current_subfile, name_);
            return;
        }
        // The order matters: blocks must be finished and forward types resolved before
        // end_symtab() builds the table from them, and stabs_end_file() comes after that.
        close_open_contexts(builder(), value_, file_);
        stabs_resolve_forward_types(file_);
        builder().end_symtab(value_, file_->sect_index_text);
        stabs_end_file();
        expansion.source_file_open = false;
    }
    if (!*name_)
        return;
    if (info_.function_relative_blocks)
        expansion.function_start_offset = 0;
    stabs_start_file();
    builder().start_symtab(name_, "", value_);
    builder().record_debugformat("stabs");
    expansion.source_file_open = true;
}

// Opens a subfile for the header and gives the header a place in the unit's numbering, so that
// types can be kept per header.
void entry_processor::header_begin()
{
    symtab_builder& b = builder();
    // Saves the including file, which must happen before start_subfile() changes the current one.
    // The N_EINCL goes back to it.
    b.push_subfile();
    ++expansion.include_depth;
    std::vector<header_file_record>& headers = info_.header_files;
    if (headers.capacity() == 0)
        headers.reserve(10);
    // The name and instance together are the key by which a later N_EXCL finds this record.
    headers.push_back({.name = name_, .instance = static_cast<std::uint32_t>(value_), .types = std::vector<type*>(10)});
    dbx_add_header_file_index(static_cast<int>(headers.size()) - 1);
    b.start_subfile(name_, b.current_subfile->dirname);
}

// Stands for a header whose contents were left out here because an earlier unit holds the same
// ones. The unit's numbering gets the index of the earlier record, so both units share its types.
// The same name with another instance is a different header.
void entry_processor::exclusion()
{
    const std::vector<header_file_record>& headers = info_.header_files;
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i].instance == value_ && file_name_equal(headers[i].name, name_)) {
            dbx_add_header_file_index(static_cast<int>(i));
            return;
        }
    complaint("\"repeated\" header file %s not previously seen, at symtab pos %d", name_, stabs_state.symnum);
}

// With a function base of 0x1000, a value of 8 gives 0x1008.
void entry_processor::line()
{
    value_ += expansion.function_start_offset;
    symtab_builder& b = builder();
    // The first line of a function may lie past its entry code. Under the second compiler marker
    // it is recorded at the function's start, so a first entry at 0x1008 in a function at 0x1000
    // goes to 0x1000. Later lines keep their own address.
    if (b.within_function && !expansion.line_seen_in_function) {
        const core_addr at = stabs_state.processing_compiler == 2 ? expansion.last_function_start : value_;
        b.record_line(b.current_subfile, desc_, kivarch_addr_bits_remove(arch_, at));
        expansion.line_seen_in_function = true;
    } else
        b.record_line(b.current_subfile, desc_, kivarch_addr_bits_remove(arch_, value_));
}

void entry_processor::static_symbol()
{
    const char* colon = std::strchr(name_, ':');
    if (!info_.relocatable && colon && colon[1] == 'S') {
        value_ += text_offset(); // the linker moved it as if it were code
        define();
        return;
    }
    // process() sends just three types here, so the default case stands for N_ROSYM.
    switch (type_) {
    case N_STSYM: value_ += offset(file_->sect_index_data); break;
    case N_LCSYM: value_ += offset(file_->sect_index_bss); break;
    default: value_ += offset(file_->sect_index_rodata); break;
    }
    define();
}

// Defines the symbol in the name string, and for descriptors f and F also opens a function. The
// value must already be a full address.
void entry_processor::define()
{
    const char* name = name_;
    // stabs_reference_number() gets the address of name and so can move it past the number. The
    // first time a number is seen it is stored with the whole string and no symbol.
    if (int number = stabs_reference_number(&name); number >= 0) {
        if (!stabs_find_reference(number))
            stabs_add_reference(number, name_, nullptr, value_);
    }

    const char* colon = std::strchr(name, ':');
    if (!colon || (colon[1] != 'f' && colon[1] != 'F')) {
        stabs_define_symbol(value_, name, desc_, type_, file_);
        return;
    }

    expansion.function_stab_type = type_;
    // An address equal to the text offset means that the entry's own value was zero. Where the
    // architecture may leave such addresses out, the minimal symbols are asked, and if they don't
    // know the function either, the value stays.
    if (type_ == N_FUN && value_ == text_offset() && kivarch_sofun_address_maybe_missing(arch_)) {
        const char* source = builder().current_subfile ? builder().current_subfile->name.c_str() : "";
        if (core_addr found = dbx_find_function_address(name, source, file_))
            value_ = found;
    }
    // Set before the function's lines and brackets arrive, since they are counted from here.
    if (info_.function_relative_blocks)
        expansion.function_start_offset = value_;
    symtab_builder& b = builder();
    b.within_function = true;
    if (b.context_depth() > 1) {
        complaint("unmatched N_LBRAC before symtab pos %d", stabs_state.symnum);
        return;
    }
    // The table may have no entry for the end of the previous function, which is then taken to end
    // where this one starts.
    if (b.context_depth() == 1)
        finish_function(b, value_, file_);
    // Defining a symbol opens no scope, so the reference stays good.
    scope_context& context = b.push_context(0, value_);
    // The name marks the context as a function's own. right_bracket() tests it, and the finished
    // block is tied to the function through it.
    context.name = stabs_define_symbol(value_, name, desc_, type_, file_);
}

// Reads the unit's own stretch of entries.
void read_unit_entries(partial_symtab* pst, objfile* file, dbx_reader_info& info, std::span<const byte> table)
{
    const auto& location = *static_cast<const dbx_psymtab_location*>(pst->reader_data);
    const std::size_t size = static_cast<std::size_t>(location.symbol_size);
    const std::size_t first = location.first_offset / size;
    const std::size_t count = location.length / size;
    if (size == 0 || first >= table.size() / size)
        return;
    // The stretch is cut to what the table holds: with a table of 10 entries, a first of 8 and a
    // count of 5, reading stops at 10.
    const std::size_t end = std::min(first + count, table.size() / size);
    const std::uint32_t strings = location.file_string_offset;
    // Offsets kept with the partial symtab win over the file's own.
    std::span<const core_addr> offsets = pst->section_offsets.empty() ? std::span<const core_addr>(file->section_offsets)
                                                                       : pst->section_offsets;

    // Shared by the loop below and next_string. When a definition runs on into the next entry,
    // next_string moves the index forward, so the loop doesn't take the continuation for an entry
    // of its own.
    std::size_t index = first;
    auto name_at = [&](std::size_t i) {
        stabs_state.symnum = static_cast<int>(i);
        return dbx_entry_name(info, strings, decode_stab_entry(table, i * size, info.order), static_cast<int>(i));
    };
    stabs_state.next_string = [&]() -> const char* { return index + 1 < end ? name_at(++index) : ""; };
    // The function captures locals by reference, so it must be gone when they are, also when an
    // error is thrown.
    scope_exit forget_continuation([] { stabs_state.next_string = nullptr; });

    stabs_state.processing_compiler = 0;
    // The compiler marker can stand just before the unit's first N_SO, and so outside the stretch
    // that the loop reads.
    if (!info.per_file_strings && first >= 1) {
        stab_entry before = decode_stab_entry(table, (first - 1) * size, info.order);
        if (before.type == N_TEXT) {
            std::string_view marker = name_at(first - 1);
            if (marker == compiler_marker_1)
                stabs_state.processing_compiler = 1;
            else if (marker == compiler_marker_2 || (marker.size() > 1 && marker.substr(1).starts_with("_zelk_compiled")))
                stabs_state.processing_compiler = 2;
        }
    }
    // Until an N_SO opens a source file every other entry would be dropped, so a stretch that
    // starts with something else is an error.
    if (decode_stab_entry(table, first * size, info.order).type != N_SO)
        throw_formatted_error("First symbol in segment of executable not a source symbol");

    for (; index < end; ++index) {
        check_quit();
        const stab_entry entry = decode_stab_entry(table, index * size, info.order);
        const char* name = name_at(index);
        // Entries with a bit of N_STAB set are debugging entries. Of the linker's own, just N_TEXT
        // matters here, as it can carry a compiler marker.
        if (entry.type & N_STAB)
            process_one_symbol(entry.type, entry.desc, entry.value, name, offsets, file);
        else if (entry.type == N_TEXT) {
            if (std::strcmp(name, compiler_marker_1) == 0)
                stabs_state.processing_compiler = 1;
            else if (std::strcmp(name, compiler_marker_2) == 0)
                stabs_state.processing_compiler = 2;
        }
    }
}

void dbx_read_file_symbols(partial_symtab* pst)
{
    if (pst->readin) {
        filtered_fprintf(*std_err_stream, "Psymtab for %s already read in.  Shouldn't happen.\n", pst->filename);
        return;
    }
    // The units this one depends on come first, because its N_EXCL entries refer to headers that
    // their N_BINCL entries put into header_files.
    for (std::size_t i = 0; i < pst->dependencies.size(); ++i) {
        partial_symtab* dependency = pst->dependencies[i];
        if (dependency->readin)
            continue;
        if (info_verbose) {
            filtered_printf(" %s", i == 0 ? "" : "and ");
            filtered_printf("%s...", dependency->filename);
            std_out_stream->flush();
        }
        dbx_read_file_symbols(dependency);
    }

    objfile* file = pst->objfile;
    auto* location = static_cast<const dbx_psymtab_location*>(pst->reader_data);
    dbx_reader_info* info = dbx_reader_of(file);
    // The partial symtab of an include file has no stretch of its own, and reading its
    // dependencies was all there was to do.
    if (location && location->length > 0 && info) {
        std::optional<std::span<const byte>> table = dbx_table_bytes(file, *info);
        if (!table)
            throw_formatted_error("Premature end of file reading symbol table");
        // The shared state is set after the dependencies are read, because reading them goes
        // through this same function and overwrites it.
        stabs_state.file = file;
        stabs_state.info = info;
        stabs_reset_reader();
        dbx_init_header_files();
        expansion = {};
        symtab_builder builder(file);
        scope_exit end_file([] { stabs_end_file(); });

        read_unit_entries(pst, file, *info, *table);

        if (builder.unit_start_addr == 0 || builder.unit_start_addr > pst->text_low)
            builder.unit_start_addr = pst->text_low;
        // A unit's stretch stops before the N_SO that follows it, so the source file is normally
        // still open here and is closed at the partial symtab's upper address.
        if (expansion.source_file_open) {
            close_open_contexts(builder, pst->text_high, file);
            stabs_resolve_forward_types(file);
            pst->symtab = builder.end_symtab(pst->text_high, file->sect_index_text);
        }
        expansion.source_file_open = false;
        // The globals of this file are bound before the next file's reading empties their chain.
        stabs_bind_file_globals(file);
    }
    // Set last, so an error thrown while reading leaves the unit marked as unread.
    pst->readin = true;
}

} // namespace

// Lets another reader feed entries one by one. What is remembered between calls is in the shared
// expansion state, so entries must come in table order, after dbx_reset_expansion() and with a
// builder active.
void process_one_symbol(int stab_type, int desc, core_addr value, const char* name,
                        std::span<const core_addr> section_offsets, objfile* file)
{
    entry_processor(stab_type, desc, value, name, section_offsets, file).process();
}

void dbx_expand_partial_symtab(partial_symtab* pst)
{
    if (!pst)
        return;
    if (pst->readin) {
        filtered_fprintf(*std_err_stream, "Psymtab for %s already read in.  Shouldn't happen.\n", pst->filename);
        return;
    }
    auto* location = static_cast<const dbx_psymtab_location*>(pst->reader_data);
    // An include file's partial symtab has a length of zero but one dependency, so it passes this
    // test and brings in the unit that includes it.
    if ((location && location->length > 0) || !pst->dependencies.empty()) {
        if (info_verbose) {
            filtered_printf("Reading in symbols for %s...", pst->filename);
            std_out_stream->flush();
        }
        dbx_read_file_symbols(pst);
        if (info_verbose)
            filtered_printf("done.\n");
    }
    pst->readin = true;
}

// Without this, a source file left open by an earlier reading would let entries before the first
// N_SO through.
void dbx_reset_expansion()
{
    expansion = {};
}

// The counterpart of process_one_symbol() for the end of a unit. Returns null when no named N_SO
// is open, and needs the builder that the entries went to.
symtab* dbx_finish_unit(core_addr end, objfile* file)
{
    if (!expansion.source_file_open)
        return nullptr;
    symtab_builder& builder = *symtab_builder::active();
    close_open_contexts(builder, end, file);
    stabs_resolve_forward_types(file);
    expansion.source_file_open = false;
    return builder.end_symtab(end, file->sect_index_text);
}

void dbx_init_header_files()
{
    stabs_state.header_index.clear();
    stabs_state.header_index.reserve(10);
    // Takes position 0, so the unit's headers are numbered from 1 in the order of their N_BINCL
    // and N_EXCL entries.
    stabs_state.header_index.push_back(0);
}

// Leaves out even position 0, so dbx_init_header_files() must run before headers are numbered
// again.
void dbx_free_header_files()
{
    stabs_state.header_index = {};
}

// The position in header_index is the header's number within the unit, and the value stored there
// is its place in the file-wide header_files.
void dbx_add_header_file_index(int index)
{
    stabs_state.header_index.push_back(index);
}

} // namespace kiv

// Expanding a partial symtab of ECOFF symbolic debugging information into a full symtab. A native file's symbols open
// and close lexical contexts (files, procedures, blocks and aggregates) and its line numbers are decoded from the
// procedure descriptors; a file of stabs hands each stab to the stabs interpreter.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "symread/mdebug_reading.h"
#include "symread/stab_codes.h"
#include "symread/stabs_reading.h"
#include "symtab/block.h"
#include "symtab/builder.h"
#include "symtab/dictionary.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "ui/output.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_builders.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

// Turns a partial symtab into a full symtab, after the partial symtabs it depends on. The entry
// point sets up the source of continued stab text, mdebug_state is pointed at the symtab's
// debugging data, and one expansion object then reads the file. If the second local symbol is
// named "@stabs", the symbols go to the stabs interpreter; otherwise a stack of lexical contexts
// follows the opening and closing symbols and fills blocks and types directly. Procedure
// descriptors are attached once the local symbols exist, because they are matched to functions by
// name. Much of the state is global, so one file must be finished before the next begins.
constexpr const char* extra_info_name = "__KIV_EFI_INFO__";

// What the procedure descriptor says of a procedure, found by the symbol of that name in its block.
struct procedure_extra_info : symbol_location_data {
    std::int32_t argument_count = 0;
    ecoff_pdr pdr;
};

int mdebug_register_number(const symbol* sym, kivarch* arch)
{
    // The symbol keeps the register number as ECOFF states it, and it is translated when asked
    // for. Register locals and parameters store it in constant.
    return kivarch_ecoff_reg_to_regnum(arch, static_cast<int>(sym->constant));
}

const symbol_register_ops mdebug_register_ops = {.register_number = mdebug_register_number};

// One level of nesting. A new level starts as a copy of the enclosing one, so a block inside a
// procedure inherits its address, and an aggregate inherits the block that its tag goes into.
struct lexical_context {
    symtab* table = nullptr;
    block* current_block = nullptr;
    // The kind of symbol that opened the level. stNil marks a procedure's outermost block, which
    // gets no block of its own.
    unsigned block_type = stNil;
    type* current_type = nullptr;
    // The slot for the next member of current_type; -1 means that no aggregate is being filled.
    int field_index = -1;
    // Block starts and ends in the symbols are relative to this address.
    core_addr procedure_address = 0;
    int arguments = 0;
};

bool compare_block_starts(const block* a, const block* b)
{
    // With equal starts the longer block comes first, so an outer block precedes the one nested in
    // it: 0x100 to 0x200 sorts before 0x100 to 0x140.
    if (a->start != b->start)
        return a->start < b->start;
    return a->end > b->end;
}


// Expands one partial symtab and is then dropped. The descriptor may be null, in which case just
// the externals are read. What must last longer than the object is allocated on the objfile's
// obstack or copied there at the end.
class expansion {
public:
    expansion(partial_symtab* pst, const mdebug_psymtab_info& info)
        : pst_(pst), info_(info), file_(pst->objfile), fdr_(mdebug_fdr(info.file_index)),
          arch_(objfile_arch(pst->objfile))
    {}

    void run();

private:
    // Native files.
    void expand_native();
    symtab* new_mdebug_symtab(const char* name, std::size_t max_lines);
    symbol* new_mdebug_symbol(std::string_view name);
    void add_to_block(symbol* sym, block* b);
    block* new_block(bool linear);
    void append_block(block* b) { blocks_.push_back(b); }
    void push_context();
    void pop_context();
    lexical_context& top() { return contexts_.back(); }

    int read_mdebug_symbol(const ecoff_symr& sym, const byte* record, bool external, int index);
    type* data_type(const ecoff_symr& sym, const char* name);
    void read_procedure_parameter(const ecoff_symr& sym, const char* name);
    int read_procedure(const ecoff_symr& sym, const char* name, core_addr value, int index);
    int read_aggregate(const ecoff_symr& sym, const char* name, const byte* record, int index);
    void read_lexical_block(const ecoff_symr& sym);
    void read_end(const ecoff_symr& sym);
    void read_member(const ecoff_symr& sym, const char* name);
    void read_typedef(const ecoff_symr& sym, const char* name, const byte* record);
    void read_mdebug_external(const ecoff_extr& ext);
    void decode_lines(std::span<const ecoff_pdr> pdrs, core_addr lowest);
    void order_blocks();
    void finish_native(symtab* table);

    // Both.
    void attach_procedure_descriptor(const ecoff_pdr& pdr, symtab* table);
    symbol* make_extra_info(int arguments);

    // Stabs files.
    void expand_stabs();

    std::vector<ecoff_pdr> swap_procedures(core_addr* lowest);

    partial_symtab* pst_;
    const mdebug_psymtab_info& info_;
    objfile* file_;
    const ecoff_fdr* fdr_;
    kivarch* arch_;
    language_number language_ = language_number::c;

    symtab* table_ = nullptr;
    // The global and static blocks come first, at the positions their index constants expect;
    // procedure and lexical blocks follow in reading order until they are sorted.
    std::vector<block*> blocks_;
    // The bottom entry stands for the file and is not popped.
    std::vector<lexical_context> contexts_;
    std::vector<linetable_entry> lines_;
    std::size_t max_lines_ = 0;
};

symbol* expansion::new_mdebug_symbol(std::string_view name)
{
    symbol* sym = file_->objfile_obstack.make<symbol>();
    symbol_set_language(sym, language_);
    symbol_set_names(sym, name, true, file_);
    return sym;
}

void expansion::add_to_block(symbol* sym, block* b)
{
    sym->symtab = table_;
    dict_add_symbol(b->dict, sym);
}

block* expansion::new_block(bool linear)
{
    block* b = allocate_block(file_->objfile_obstack);
    // A linear dictionary gives symbols back in the order they were added. Procedure bodies need
    // this, since their parameter types are later collected from the dictionary.
    b->dict = linear ? dict_create_linear_expandable(file_->objfile_obstack)
                     : dict_create_hashed_expandable(file_->objfile_obstack);
    return b;
}

symtab* expansion::new_mdebug_symtab(const char* name, std::size_t max_lines)
{
    symtab* table = allocate_symtab(name, file_);
    table->debugformat = "ECOFF";
    max_lines_ = std::max<std::size_t>(1, max_lines);
    // The reservation is capped at 65536 entries so that a huge count in the file does not claim
    // memory up front. max_lines_ remains the real limit.
    lines_.reserve(std::min<std::size_t>(max_lines_, 1 << 16));
    block* global = allocate_global_block(file_->objfile_obstack);
    global->dict = dict_create_hashed_expandable(file_->objfile_obstack);
    block* statics = new_block(false);
    statics->superblock = global;
    blocks_ = {global, statics};
    return table;
}

void expansion::push_context()
{
    lexical_context copy = contexts_.empty() ? lexical_context{} : top();
    contexts_.push_back(copy);
}

void expansion::pop_context()
{
    // A surplus stEnd leaves the last context in place, so top() stays valid.
    if (contexts_.size() > 1)
        contexts_.pop_back();
}

void expansion::run()
{
    mdebug_state.fdr = fdr_;
    stabs_state.processing_compiler = 0;
    bool stabs_file = false;
    // Symbol 1 is read for the test, so the file needs at least two symbols.
    if (fdr_ && fdr_->csym >= 2) {
        const ecoff_symr second = mdebug_local_symbol(std::int64_t{fdr_->isym_base} + 1);
        stabs_file = std::strcmp(mdebug_file_string(*fdr_, second.iss), "@stabs") == 0;
    }
    if (stabs_file) {
        // The value also tells attach_procedure_descriptor which kind of file it is in: 0 is
        // native, 2 is stabs.
        stabs_state.processing_compiler = 2;
        expand_stabs();
    } else
        expand_native();
}

std::vector<ecoff_pdr> expansion::swap_procedures(core_addr* lowest)
{
    std::vector<ecoff_pdr> pdrs;
    pdrs.reserve(static_cast<std::size_t>(fdr_->cpd));
    for (int i = 0; i < fdr_->cpd; ++i) {
        // The lowest address is taken from the first procedure and then reduced, so with no
        // procedures the caller's value is left as it was.
        pdrs.push_back(mdebug_procedure(std::int64_t{fdr_->ipd_first} + i));
        if (lowest && (i == 0 || pdrs.back().adr < *lowest))
            *lowest = pdrs.back().adr;
    }
    return pdrs;
}

void expansion::expand_stabs()
{
    // A file with nothing after its marker gets no symtab.
    if (fdr_->csym <= 2)
        return;
    dbx_reset_expansion();
    stabs_reset_reader();
    dbx_init_header_files();
    stabs_state.file = file_;
    stabs_state.info = dbx_reader_of(file_);
    symtab_builder builder(file_);
    // Declared after the builder, so on leaving the function, also by an exception, the reader's
    // file state is ended while the builder still exists.
    scope_exit end_file([] { stabs_end_file(); });
    // Offsets stored with the partial symtab win over those of the objfile.
    std::span<const core_addr> offsets =
        pst_->section_offsets.empty() ? std::span<const core_addr>(file_->section_offsets) : pst_->section_offsets;

    bool ended = false;
    symtab* last = nullptr;
    int& index = mdebug_state.symnum;
    for (index = 2; index < fdr_->csym; ++index) {
        check_quit();
        // The stabs code has its own entry number, which must follow the loop.
        stabs_state.symnum = index;
        const ecoff_symr sym = mdebug_local_symbol(std::int64_t{fdr_->isym_base} + index);
        const char* name = mdebug_file_string(*fdr_, sym.iss);
        const core_addr value = sym.value;
        if (is_stab(sym) || name[0] == '#') {
            const int type = static_cast<int>(sym.index - stab_index_base);
            if (type & N_STAB) {
                // An N_SO without a name closes the unit at its address, unless the stab before it
                // was also an N_SO.
                if (type == N_SO && !*name && stabs_state.previous_stab_code != N_SO) {
                    const core_addr end = value + mdebug_text_offset(file_);
                    stabs_state.previous_stab_code = N_SO;
                    if (symtab* made = dbx_finish_unit(end, file_)) {
                        last = made;
                        stabs_end_file();
                        ended = true;
                    }
                } else {
                    // A stab after a closed unit may open another one, so the final call after the
                    // loop is needed again.
                    ended = false;
                    process_one_symbol(type, 0, value, name, offsets, file_);
                }
            } else if (name[0] == '#')
                process_one_symbol(N_SLINE, 0, value, name, offsets, file_);
            // Each function gets a placeholder among its local symbols, added after the stab
            // itself was processed. The descriptors read at the end are stored in it.
            if (type == N_FUN && symtab_builder::active())
                add_symbol_to_list(make_extra_info(0), builder.local_symbols);
            continue;
        }
        switch (sym.st) {
        case stLabel:
            // Here the label's index is a line number, and the nil index means that it has none.
            if (sym.index != ecoff_index_nil && builder.current_subfile)
                builder.record_line(builder.current_subfile, static_cast<int>(sym.index),
                                    kivarch_addr_bits_remove(arch_, value + mdebug_text_offset(file_)));
            break;
        // The stabs already describe these, so the native symbols next to them are passed over
        // without a complaint.
        case stProc:
        case stStaticProc:
        case stStatic:
        case stEnd: break;
        default: complaint("unknown stabs symbol %s", name); break;
        }
    }
    // Without a closing N_SO, the unit ends at the high text address of the partial symtab.
    if (!ended)
        if (symtab* made = dbx_finish_unit(pst_->text_high, file_))
            last = made;
    // If the file held several units, the partial symtab points to the last one made; if none was
    // made, it holds null.
    pst_->symtab = last;

    if (fdr_->cpd > 0)
        for (const ecoff_pdr& pdr : swap_procedures(nullptr))
            attach_procedure_descriptor(pdr, last);
}

symbol* expansion::make_extra_info(int arguments)
{
    // Makes the placeholder before the descriptor is known. The descriptor's frame register stays
    // -1 until attach_procedure_descriptor copies the real one in. The label domain keeps the
    // symbol apart from variables.
    symbol* sym = new_mdebug_symbol(extra_info_name);
    sym->domain = LABEL_DOMAIN;
    sym->aclass = LOC_CONST;
    sym->type = objfile_builtin_types(file_).objfile_void;
    auto* info = file_->objfile_obstack.make<procedure_extra_info>();
    info->argument_count = arguments;
    info->pdr.framereg = -1;
    sym->location_data = info;
    return sym;
}

// The first symbol of the block or of one around it with that name, domain and class.
symbol* lookup_in_block_chain(const char* name, const block* b, symbol_domain domain, address_class aclass)
{
    for (; b; b = b->superblock) {
        dict_iterator position;
        // Name, domain and class must all match, so the whole dictionary is walked. If a block has
        // no match, the search moves to the block around it.
        for (symbol* sym = dict_iterator_first(b->dict, position); sym; sym = dict_iterator_next(position))
            if (sym->name[0] == name[0] && std::strcmp(sym->name, name) == 0 && sym->domain == domain &&
                sym->aclass == aclass)
                return sym;
    }
    return nullptr;
}

void expansion::attach_procedure_descriptor(const ecoff_pdr& pdr, symtab* table)
{
    const char* name = nullptr;
    // An rss of -1 means that the file has no local symbols to name its procedures, so isym then
    // counts external symbols.
    if (fdr_->rss == -1) {
        if (pdr.isym == -1) {
            complaint("can't handle PDR for static proc at 0x%lx", static_cast<unsigned long>(pdr.adr));
            return;
        }
        ecoff_extr ext;
        const ecoff_swap_record& swap = *mdebug_state.swap;
        // The product is formed in 64 bits so that it cannot wrap. A negative isym such as -2
        // becomes 4294967294 and fails the bounds test below. A record size of 0 would pass that
        // test, so it is checked by itself.
        const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::uint32_t>(pdr.isym)) * swap.ext_size;
        if (swap.ext_size == 0 || at + swap.ext_size > mdebug_state.debug->externals.size())
            return;
        swap.swap_ext_in(mdebug_state.open, mdebug_state.debug->externals.subspan(at, swap.ext_size), ext);
        name = mdebug_external_string(ext.asym.iss);
    } else {
        const ecoff_symr sym = mdebug_local_symbol(std::int64_t{fdr_->isym_base} + pdr.isym);
        name = mdebug_file_string(*fdr_, sym.iss);
    }
    // In a native file the block vector does not exist yet, so the search starts from the
    // context's current block.
    const block* start = table ? table->blockvector->static_block()
                               : (contexts_.empty() ? nullptr : top().current_block);
    symbol* function = start ? lookup_in_block_chain(name, start, VAR_DOMAIN, LOC_BLOCK) : nullptr;
    if (!function) {
        complaint("PDR for %s, but no symbol", name);
        return;
    }
    block* body = function->function_block;
    if (symbol* extra = lookup_in_block_chain(extra_info_name, body, LABEL_DOMAIN, LOC_CONST);
        extra && extra->location_data) {
        // The placeholder's data was made as a procedure_extra_info by make_extra_info, which is
        // what the downcast relies on.
        auto* info = const_cast<procedure_extra_info*>(static_cast<const procedure_extra_info*>(extra->location_data));
        info->pdr = pdr;
        // The block's start is already relocated, so it replaces the address read from the
        // descriptor.
        info->pdr.adr = body->start;
    }
    // A native file that showed no parameters, blocks, aggregates or typedefs has no real
    // debugging information. A function returning void in it is given the type used for text
    // symbols without any.
    if (stabs_state.processing_compiler == 0 && !mdebug_state.found_ecoff_debugging_info && function->type &&
        function->type->target_type() && function->type->target_type()->code() == TYPE_CODE_VOID)
        function->type = objfile_builtin_types(file_).nodebug_text_symbol;
}

void expansion::expand_native()
{
    language_ = fdr_ ? info_.language : language_number::c;
    if (language_ == language_number::unknown)
        language_ = language_number::c;
    // Allows two line entries per line counted in the descriptor: a cline of 100 gives a limit of
    // 200. Without a descriptor the limit becomes 1.
    table_ = fdr_ ? new_mdebug_symtab(pst_->filename, 2 * static_cast<std::size_t>(fdr_->cline))
                  : new_mdebug_symtab("unknown", 0);
    table_->language = language_;

    contexts_.clear();
    contexts_.push_back({.table = table_, .current_block = blocks_[STATIC_BLOCK], .block_type = stFile});
    // A provisional range. order_blocks replaces it from the procedure blocks, or clears it if
    // there are none.
    blocks_[STATIC_BLOCK]->start = pst_->text_low;
    blocks_[STATIC_BLOCK]->end = 0;
    // Must be cleared for each file before its symbols are read, because it decides below how
    // functions returning void are typed.
    mdebug_state.found_ecoff_debugging_info = false;

    if (fdr_) {
        int& index = mdebug_state.symnum;
        for (index = 0; index < fdr_->csym;) {
            check_quit();
            const std::int64_t at = std::int64_t{fdr_->isym_base} + index;
            const int consumed = read_mdebug_symbol(mdebug_local_symbol(at), mdebug_symbol_record(at), false, index);
            // A reader may use up several symbols, such as an enumeration with its constants. At
            // least one step is taken, so the loop ends.
            index += std::max(consumed, 1);
        }
        if (fdr_->cpd > 0) {
            core_addr lowest = 0;
            std::vector<ecoff_pdr> pdrs = swap_procedures(&lowest);
            if (fdr_->cb_line != 0)
                decode_lines(pdrs, lowest);
            // Must follow the symbol loop, which makes the functions and their placeholders.
            for (const ecoff_pdr& pdr : pdrs)
                attach_procedure_descriptor(pdr, nullptr);
        }
    }

    // Externals get a context of their own whose current block is the global one, so that external
    // labels land there too.
    contexts_.push_back(top());
    top().current_block = blocks_[GLOBAL_BLOCK];
    top().block_type = stFile;
    for (const ecoff_extr& ext : info_.externals)
        read_mdebug_external(ext);

    const int undefined = mdebug_state.undefined_symbols;
    if (info_verbose && undefined > 0) {
        filtered_printf("File %s contains %d unresolved references:", table_->filename, undefined);
        filtered_printf("\n\t%4d variables\n\t%4d procedures\n\t%4d labels\n", mdebug_state.undefined_variables,
                        mdebug_state.undefined_procedures, mdebug_state.undefined_labels);
        mdebug_state.undefined_symbols = mdebug_state.undefined_variables = mdebug_state.undefined_procedures =
            mdebug_state.undefined_labels = 0;
    }
    finish_native(table_);
    pst_->symtab = table_;
}

void expansion::finish_native(symtab* table)
{
    order_blocks();
    auto by_address = [](const linetable_entry& a, const linetable_entry& b) { return a.pc < b.pc; };
    // The sort is stable: entries with the same address keep the order in which they were decoded.
    if (!std::ranges::is_sorted(lines_, by_address))
        std::ranges::stable_sort(lines_, by_address);
    table->linetable = file_->objfile_obstack.copy_array(lines_);
    blockvector* vector = file_->objfile_obstack.make<blockvector>();
    vector->blocks = file_->objfile_obstack.copy_array(blocks_);
    table->blockvector = vector;
    // The vector lists the table as having lines only if at least one was decoded.
    if (!lines_.empty()) {
        std::span<symtab*> one = file_->objfile_obstack.make_array<symtab*>(1);
        one[0] = table;
        vector->symtabs = one;
    }
    table->line_section_index = file_->sect_index_text;
    make_symtab_primary(table);
}

void expansion::order_blocks()
{
    if (blocks_.size() == FIRST_LOCAL_BLOCK) {
        // With no procedure blocks, a block whose end is still 0 gets a start of 0 too, so that no
        // range runs from text_low down to 0.
        for (block* b : blocks_)
            if (b->end == 0)
                b->start = 0;
        return;
    }
    // The first two blocks are left out of the sort because code finds them by index.
    if (blocks_.size() > FIRST_LOCAL_BLOCK + 1)
        std::stable_sort(blocks_.begin() + FIRST_LOCAL_BLOCK, blocks_.end(), compare_block_starts);
    // After sorting, the first local block has the lowest start, but the highest end can be
    // anywhere. Of 0x100 to 0x200 and 0x120 to 0x140, the first block has it.
    core_addr high = 0;
    for (std::size_t i = FIRST_LOCAL_BLOCK; i < blocks_.size(); ++i)
        high = std::max(high, blocks_[i]->end);
    for (int which : {GLOBAL_BLOCK, STATIC_BLOCK}) {
        blocks_[which]->start = blocks_[FIRST_LOCAL_BLOCK]->start;
        blocks_[which]->end = high;
    }
}

// Each procedure's compressed line bytes: a count of instructions in the low four bits and a line delta in the high
// four, or in the next two bytes when the delta nibble is -8.
void expansion::decode_lines(std::span<const ecoff_pdr> pdrs, core_addr lowest)
{
    const std::span<const byte> bytes = mdebug_state.debug->lines;
    const std::uint64_t base = fdr_->cb_line_offset;
    const std::uint64_t file_end = base + fdr_->cb_line;
    for (std::size_t j = 0; j < pdrs.size(); ++j) {
        const ecoff_pdr& pdr = pdrs[j];
        if (pdr.iline == -1 || pdr.ln_low == -1 || pdr.ln_high == -1)
            continue;
        const std::uint64_t start = base + pdr.cb_line_offset;
        // A procedure's bytes run to where the next descriptor's begin, and the last one's to the
        // end of the file's part. The result is then cut to the bytes that exist.
        std::uint64_t end = j + 1 < pdrs.size() ? base + pdrs[j + 1].cb_line_offset : file_end;
        end = std::min<std::uint64_t>(end, bytes.size());
        // Counts instructions of four bytes, with the file's lowest procedure placed at text_low.
        // A text_low of 0x400000, an address of 0x120 and a lowest address of 0x100 give 0x400020
        // / 4 = 0x100008.
        core_addr counter = (pst_->text_low + pdr.adr - lowest) / 4;
        int line = pdr.ln_low;
        for (std::uint64_t at = start; at < end; ++at) {
            const unsigned b = bytes[at];
            const unsigned count = b & 0xf;
            int delta = static_cast<int>(b >> 4);
            // The high four bits are a signed number: 2 stays 2 and 15 becomes -1.
            if (delta >= 8)
                delta -= 16;
            if (delta == -8) {
                // The long form needs two more bytes before the end. The bytes 0x81 0x01 0x2c give
                // a count of 1 and a delta of 0x012c, or 300 lines; 0xff 0xfe would give -2.
                if (at + 2 >= end)
                    break;
                delta = static_cast<std::int16_t>((bytes[at + 1] << 8) | bytes[at + 2]);
                at += 2;
            }
            line += delta;
            if (lines_.size() >= max_lines_) {
                complaint("guessed size of linetable for %s incorrectly", mdebug_file_name(*fdr_));
                break;
            }
            const int recorded = line == 0 ? 1 : line;
            // Neighbouring entries for the same line collapse into the first. The address counter
            // still moves on below.
            if (lines_.empty() || lines_.back().line != recorded)
                lines_.push_back({.line = recorded, .pc = counter * 4});
            // The stored count is one less than the number of instructions: the byte 0x23 moves
            // two lines on and covers four instructions, or 16 bytes.
            counter += count + 1;
        }
    }
}

type* expansion::data_type(const ecoff_symr& sym, const char* name)
{
    // An undefined symbol or one with the nil index has no type description to read, so it gets
    // the type for data without debugging information.
    if (is_undefined_class(sym.sc) || sym.index == ecoff_index_nil)
        return objfile_builtin_types(file_).nodebug_data_symbol;
    return read_mdebug_type(info_.file_index, fdr_->iaux_base, sym.index, nullptr, fdr_->big_endian, name);
}

// Makes what one symbol describes and returns how many symbols were used up, so that the caller
// can skip them. For an external symbol the name comes from the external string table, and record
// may be null.
int expansion::read_mdebug_symbol(const ecoff_symr& sym, const byte* record, bool external, int index)
{
    const char* name = external ? mdebug_external_string(sym.iss) : mdebug_file_string(*fdr_, sym.iss);
    core_addr value = sym.value;
    // In these ends and blocks the value is a size or an offset within the procedure. Adding a
    // section offset to it would spoil the sums made later.
    if (!((sym.st == stEnd || sym.st == stBlock) && (sym.sc == scText || sym.sc == scRConst)))
        value = mdebug_relocate(file_, sym.sc, value);

    switch (sym.st) {
    case stNil:
    case stRegReloc:
    case stForward:
    case stConstant:
    case stIndirect: return 1;
    case stGlobal: {
        symbol* made = new_mdebug_symbol(name);
        made->domain = VAR_DOMAIN;
        made->aclass = LOC_STATIC;
        made->address = value;
        made->type = data_type(sym, name);
        add_to_block(made, blocks_[GLOBAL_BLOCK]);
        return 1;
    }
    case stStatic: {
        symbol* made = new_mdebug_symbol(name);
        made->domain = VAR_DOMAIN;
        made->aclass = LOC_STATIC;
        // A common symbol has no address of its own yet, so it is queued under the hash of its
        // name instead of being given one.
        if (is_common_class(sym.sc))
            stabs_state.global_chain[name_hash_127(made->name)].push_back(made);
        else
            made->address = value;
        made->type = data_type(sym, name);
        add_to_block(made, top().current_block);
        return 1;
    }
    case stLocal: {
        symbol* made = new_mdebug_symbol(name);
        made->domain = VAR_DOMAIN;
        // Frame offsets can be negative, so the unsigned value is read as signed: 0xfffffff8
        // becomes -8. For a register variable it is the register number.
        made->constant = static_cast<std::int32_t>(sym.value);
        if (sym.sc == scRegister) {
            made->aclass = LOC_REGISTER;
            made->register_ops = &mdebug_register_ops;
        } else
            made->aclass = LOC_LOCAL;
        made->type = data_type(sym, name);
        add_to_block(made, top().current_block);
        return 1;
    }
    case stParam: read_procedure_parameter(sym, name); return 1;
    case stLabel: {
        symbol* made = new_mdebug_symbol(name);
        made->domain = VAR_DOMAIN;
        made->aclass = LOC_LABEL;
        made->address = value;
        made->type = objfile_builtin_types(file_).objfile_int;
        add_to_block(made, top().current_block);
        return 1;
    }
    case stProc:
    case stStaticProc: return read_procedure(sym, name, value, index);
    case stBlock:
        // The same symbol type opens an aggregate or a block of code, and the storage class tells
        // which.
        if (sym.sc == scInfo || is_common_class(sym.sc))
            return read_aggregate(sym, name, record, index);
        read_lexical_block(sym);
        return 1;
    case stStruct:
    case stUnion:
    case stEnum: return read_aggregate(sym, name, record, index);
    case stEnd: read_end(sym); return 1;
    case stMember: read_member(sym, name); return 1;
    case stTypedef: read_typedef(sym, name, record); return 1;
    case stFile:
        // The matching stEnd pops this level again, which keeps the stack in step.
        push_context();
        top().block_type = stFile;
        return 1;
    default: complaint("unknown symbol type 0x%x", sym.st); return 1;
    }
}

void expansion::read_procedure_parameter(const ecoff_symr& sym, const char* name)
{
    mdebug_state.found_ecoff_debugging_info = true;
    // Counted so that read_end knows whether there are parameter types to collect.
    ++top().arguments;
    std::string_view shown = name;
    // The two spellings "$t" and ".t" are entered under the name that C++ expressions use.
    if ((shown.size() == 2 && (shown[0] == '$' || shown[0] == '.') && shown[1] == 't'))
        shown = "this";
    symbol* made = new_mdebug_symbol(shown);
    made->domain = VAR_DOMAIN;
    made->is_argument = true;
    made->constant = static_cast<std::int32_t>(sym.value);
    switch (sym.sc) {
    case scRegister:
        made->aclass = LOC_REGISTER;
        made->register_ops = &mdebug_register_ops;
        break;
    // The argument slot holds the address of the object and not the object. scVarRegister below is
    // the same with the address in a register.
    case scVar: made->aclass = LOC_REF_ARG; break;
    case scVarRegister:
        made->aclass = LOC_REGPARM_ADDR;
        made->register_ops = &mdebug_register_ops;
        break;
    default: made->aclass = LOC_ARG; break;
    }
    made->type = read_mdebug_type(info_.file_index, fdr_->iaux_base, sym.index, nullptr, fdr_->big_endian, name);
    add_to_block(made, top().current_block);
}

int expansion::read_procedure(const ecoff_symr& sym, const char* name, core_addr value, int index)
{
    // A procedure outside the text section has no code here, so its symbols are skipped through
    // the stEnd. With the procedure at 10, parameters at 11 and 12 and the end at 13, four symbols
    // are used up.
    if (sym.st == stProc && sym.sc != scText) {
        int consumed = 1;
        for (int i = index + 1; i < fdr_->csym; ++i) {
            const ecoff_symr next = mdebug_local_symbol(std::int64_t{fdr_->isym_base} + i);
            ++consumed;
            if (next.st == stEnd)
                break;
            if (next.st != stParam)
                complaint("unknown symbol type 0x%x", next.st);
        }
        return consumed;
    }
    symbol* made = new_mdebug_symbol(name);
    made->domain = VAR_DOMAIN;
    made->aclass = LOC_BLOCK;
    // The first auxiliary entry holds the end index, so the return type starts one further on.
    type* result = is_undefined_class(sym.sc)
                       ? objfile_builtin_types(file_).objfile_int
                       : read_mdebug_type(info_.file_index, fdr_->iaux_base, std::int64_t{sym.index} + 1, nullptr,
                                          fdr_->big_endian, name);
    // A malloc described as returning void is given void * instead, so that calls to it yield a
    // pointer.
    if (std::strcmp(name, "malloc") == 0 && result->code() == TYPE_CODE_VOID)
        result = lookup_pointer_type(objfile_builtin_types(file_).objfile_void);

    block* home = top().current_block;
    // A procedure that is not static goes into the global block when met at file level, or when it
    // starts at the address of the procedure around it. Otherwise it stays in the block being
    // read.
    if (sym.st == stProc && (home == blocks_[STATIC_BLOCK] || value == top().procedure_address))
        home = blocks_[GLOBAL_BLOCK];
    // The parameters have not been read yet; read_end builds the type again once they are in the
    // body's dictionary.
    made->type = lookup_function_type_with_arguments(result, {});
    if (made->language == language_number::cplus)
        made->type->set_flags(TYPE_FLAG_PROTOTYPED);
    add_to_block(made, home);

    block* body = new_block(true);
    body->function = made;
    // The size comes with the stEnd, which adds it to this end.
    body->start = body->end = value;
    body->superblock = top().current_block;
    made->function_block = body;
    append_block(body);

    // An undefined procedure opens no context, so no stEnd is expected for it.
    if (!is_undefined_class(sym.sc)) {
        push_context();
        lexical_context& context = top();
        context.current_block = body;
        context.block_type = sym.st;
        context.current_type = made->type;
        context.field_index = -1;
        context.procedure_address = value;
        context.arguments = 0;
    }
    return 1;
}

// Looks ahead once to count the members and settle the kind of type, then fills it in. Enumeration
// constants are used up here, while struct and union members are left to read_member. The context
// pushed first is popped by the aggregate's stEnd.
int expansion::read_aggregate(const ecoff_symr& sym, const char* name, const byte* record, int index)
{
    mdebug_state.found_ecoff_debugging_info = true;
    push_context();
    top().block_type = stBlock;

    type_code code = sym.st == stStruct ? TYPE_CODE_STRUCT
                     : sym.st == stUnion ? TYPE_CODE_UNION
                     : sym.st == stEnum ? TYPE_CODE_ENUM
                                        : TYPE_CODE_UNDEF;
    int fields = 0;
    std::uint32_t max_value = 0;
    for (int i = index + 1; i < fdr_->csym; ++i) {
        const ecoff_symr next = mdebug_local_symbol(std::int64_t{fdr_->isym_base} + i);
        if (next.st == stEnd) {
            // An stEnd without a name, or with the aggregate's own name, closes it. Any other
            // stEnd is skipped.
            if (next.iss == 0 || std::strcmp(mdebug_file_string(*fdr_, next.iss), name) == 0)
                break;
            continue;
        }
        if (next.st == stMember) {
            ++fields;
            max_value = std::max(max_value, next.value);
            if (fields == 1 && code == TYPE_CODE_UNDEF) {
                // When the symbol does not say what it opens, the first member decides. No type
                // index, or index 0 in a block of size 0, means an enumeration; otherwise the
                // member's type must be nil or void, or an enum in a block of size 0, without
                // qualifiers.
                bool is_enum = next.index == ecoff_index_nil || (next.index == 0 && sym.value == 0);
                if (!is_enum) {
                    const ecoff_tir tir = mdebug_aux_tir(std::int64_t{fdr_->iaux_base} + next.index, fdr_->big_endian);
                    is_enum = (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && sym.value == 0)) &&
                              tir.tq0 == tqNil;
                }
                if (is_enum)
                    code = TYPE_CODE_ENUM;
            }
            continue;
        }
        switch (next.st) {
        case stBlock:
        case stStruct:
        case stUnion:
        case stEnum:
            // Jumps over a nested aggregate so that its members are not counted here. Its index
            // names the symbol after its end: with 9, i becomes 8 and the loop goes on at 9.
            if (next.index != 0 && static_cast<std::int64_t>(next.index) > i + 1)
                i = static_cast<int>(std::min<std::int64_t>(next.index, fdr_->csym)) - 1;
            break;
        case stTypedef:
        case stIndirect: break;
        default: complaint("declaration block contains unhandled symbol type %d", static_cast<int>(next.st)); break;
        }
    }
    if (code == TYPE_CODE_UNDEF)
        code = fields > 1 && max_value == 0 ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;

    // A reference may have created the type before its definition was reached. Filling in that
    // same object lets earlier users see the fields.
    type* t = find_pending_type(info_.file_index, record);
    if (!t) {
        t = alloc_type(file_);
        add_pending_type(info_.file_index, record, t);
    }
    if (sym.iss == 0 || name[0] == '.' || name[0] == '\0')
        t->main_type->tagname = nullptr;
    else
        t->main_type->tagname = file_->objfile_obstack.copy_string(name);
    t->main_type->code = code;
    t->length = sym.value;
    std::span<field> members = allocate_type_fields(t, static_cast<std::size_t>(fields));

    int consumed = 1;
    if (code == TYPE_CODE_ENUM) {
        // A value that is 0 or equals the number of constants is not taken as a size. An
        // enumeration of three constants with the value 3 gets the size of an int.
        if (t->length == static_cast<std::uint32_t>(fields) || t->length == 0)
            t->length = static_cast<std::uint32_t>(kivarch_int_bit(arch_) / 8);
        for (std::size_t k = 0; k < members.size() && index + consumed < fdr_->csym; ++k) {
            const ecoff_symr member = mdebug_local_symbol(std::int64_t{fdr_->isym_base} + index + consumed);
            if (member.st != stMember)
                break;
            symbol* constant = new_mdebug_symbol(mdebug_file_string(*fdr_, member.iss));
            members[k].set_enumval(static_cast<longest>(member.value));
            members[k].type = t;
            members[k].name = constant->name;
            members[k].bitsize = 0;
            constant->domain = VAR_DOMAIN;
            constant->aclass = LOC_CONST;
            constant->type = t;
            constant->constant = static_cast<longest>(member.value);
            // The context inherited its block from the enclosing one, so the constants are visible
            // where the enumeration is declared.
            add_to_block(constant, top().current_block);
            ++consumed;
        }
        t->set_flags(TYPE_FLAG_UNSIGNED);
    }
    top().current_type = t;
    // The stMember symbols that follow fill the fields from the first slot on.
    top().field_index = 0;

    if (sym.iss == 0)
        return consumed;
    // A named aggregate without members is marked as a stub and gets no tag symbol, so this empty
    // form does not stand in for a full definition.
    if (fields == 0) {
        t->set_flags(TYPE_FLAG_STUB);
        return consumed;
    }
    symbol* tag = new_mdebug_symbol(name);
    tag->domain = STRUCT_DOMAIN;
    tag->aclass = LOC_TYPEDEF;
    tag->type = t;
    add_to_block(tag, top().current_block);
    return consumed;
}

void expansion::read_lexical_block(const ecoff_symr& sym)
{
    mdebug_state.found_ecoff_debugging_info = true;
    const unsigned enclosing = top().block_type;
    push_context();
    // A procedure's first block repeats the range of its body, so it gets a context but no block.
    // Its stNil type makes the next block down an ordinary one.
    if (enclosing == stProc || enclosing == stStaticProc) {
        top().block_type = stNil;
        return;
    }
    top().block_type = stBlock;
    block* b = new_block(false);
    // The offset is taken from the procedure's start: a procedure at 0x1000 and a value of 0x20
    // give 0x1020.
    b->start = sym.value + top().procedure_address;
    b->superblock = top().current_block;
    top().current_block = b;
    append_block(b);
}

void expansion::read_end(const ecoff_symr& sym)
{
    lexical_context& context = top();
    if (sym.sc == scInfo || is_common_class(sym.sc))
        context.current_type = nullptr;
    else if (sym.sc == scText && (context.block_type == stProc || context.block_type == stStaticProc)) {
        block* body = context.current_block;
        // The end was set to the start address, so adding the size completes it: 0x1000 plus 0x80
        // gives 0x1080.
        body->end += sym.value;
        // The placeholder goes into the body because attach_procedure_descriptor starts looking
        // there.
        add_to_block(make_extra_info(context.arguments), body);
        // Child blocks whose start and end offsets were both 0 collapse onto the procedure's
        // address. They are given the whole range, as an empty block would not contain any
        // address.
        for (block* inner : blocks_)
            if (inner->superblock == body && inner->start == context.procedure_address &&
                inner->end == context.procedure_address) {
                inner->start = body->start;
                inner->end = body->end;
            }
        symbol* function = body->function;
        if (function && function->type && function->type->nfields() == 0 && context.arguments > 0) {
            std::vector<type*> parameters;
            // The dictionary is linear, so its order is the order of reading.
            dict_iterator position;
            for (symbol* member = dict_iterator_first(body->dict, position); member;
                 member = dict_iterator_next(position))
                if (member->is_argument)
                    parameters.push_back(member->type);
            // The rebuilt type does not carry the flag over, so it is read from the old type
            // first.
            const bool prototyped = function->type->has(TYPE_FLAG_PROTOTYPED);
            function->type = lookup_function_type_with_arguments(function->type->target_type(), parameters);
            if (prototyped)
                function->type->set_flags(TYPE_FLAG_PROTOTYPED);
        }
    } else if (sym.sc == scText && context.block_type == stBlock)
        context.current_block->end = sym.value + context.procedure_address;
    else if (sym.sc == scText && (context.block_type == stNil || context.block_type == stFile)) {
    } else
        complaint("stEnd with storage class %d not handled", static_cast<int>(sym.sc));
    // Every stEnd closes one level, even after a complaint, or the symbols that follow would land
    // in the wrong block.
    pop_context();
}

void expansion::read_member(const ecoff_symr& sym, const char* name)
{
    lexical_context& context = top();
    type* t = context.current_type;
    // Skips a member when no aggregate is open or when its counted slots are used up, so the array
    // is not written past its end.
    if (!t || context.field_index < 0 || context.field_index >= t->nfields())
        return;
    field& member = t->main_type->fields[static_cast<std::size_t>(context.field_index++)];
    member.name = file_->objfile_obstack.copy_string(name);
    // For a member the value is a position in bits: 64 means eight bytes into the aggregate.
    member.set_bitpos(static_cast<int>(sym.value));
    // Stays 0 unless the type reader reports a bit field, and 0 marks an ordinary member.
    int bits = 0;
    member.type = read_mdebug_type(info_.file_index, fdr_->iaux_base, sym.index, &bits, fdr_->big_endian, name);
    member.bitsize = static_cast<unsigned>(std::max(bits, 0));
}

void expansion::read_typedef(const ecoff_symr& sym, const char* name, const byte* record)
{
    mdebug_state.found_ecoff_debugging_info = true;
    if (sym.iss == 0)
        return;
    type* t = find_pending_type(info_.file_index, record);
    // The type is registered under the symbol's record, so another reference to this typedef finds
    // the same object.
    if (!t) {
        t = read_mdebug_type(info_.file_index, fdr_->iaux_base, sym.index, nullptr, fdr_->big_endian, name);
        add_pending_type(info_.file_index, record, t);
    }
    // The target is not defined here, so no symbol is entered that would hide a full definition
    // elsewhere.
    if (refers_to_opaque_type(*fdr_, sym))
        return;
    symbol* made = new_mdebug_symbol(name);
    made->domain = VAR_DOMAIN;
    made->aclass = LOC_TYPEDEF;
    made->type = t;
    add_to_block(made, top().current_block);
    // An unnamed type takes the typedef's name, as in typedef struct { int a; } P. Pointers,
    // functions and aggregates without fields keep no name, since the typedef is not their own
    // name.
    if (!t->name() && (t->nfields() > 0 || !t->is_struct_or_union()) && t->code() != TYPE_CODE_PTR &&
        t->code() != TYPE_CODE_FUNC)
        t->main_type->name = made->name;
}

void expansion::read_mdebug_external(const ecoff_extr& ext)
{
    const char* name = mdebug_external_string(ext.asym.iss);
    // An undefined external is counted for the summary and otherwise left out of the symtab. One
    // without a symbol type is not counted either.
    if (is_undefined_class(ext.asym.sc)) {
        const char* kind = "symbol";
        switch (ext.asym.st) {
        case stNil: return;
        case stProc:
        case stStaticProc:
            kind = "procedure";
            ++mdebug_state.undefined_procedures;
            break;
        case stGlobal:
            kind = "variable";
            ++mdebug_state.undefined_variables;
            break;
        case stLabel:
            kind = "label";
            ++mdebug_state.undefined_labels;
            break;
        default: break;
        }
        ++mdebug_state.undefined_symbols;
        if (info_verbose)
            filtered_printf("Warning: %s `%s' is undefined (in %s)\n", kind, name, mdebug_file_name(*fdr_));
        return;
    }
    // Only labels and globals with a fixed address are made here. Their cases use neither the
    // record nor the index, so null and 0 will do.
    if ((ext.asym.st == stLabel || ext.asym.st == stGlobal) && !is_common_class(ext.asym.sc))
        read_mdebug_symbol(ext.asym, nullptr, true, 0);
}

void expand_mdebug_psymtab(partial_symtab* pst)
{
    // Set before the dependencies are visited, so that a cycle among them comes to an end.
    pst->readin = true;
    for (std::size_t i = 0; i < pst->dependencies.size(); ++i) {
        partial_symtab* dependency = pst->dependencies[i];
        if (dependency->readin)
            continue;
        if (info_verbose) {
            filtered_printf("%s", i == 0 ? " " : "and ");
            filtered_printf("%s...", dependency->filename);
            std_out_stream->flush();
        }
        // A dependency with another reader is marked as read but not expanded here.
        if (dependency->reading == &mdebug_psymtab_reading)
            expand_mdebug_psymtab(dependency);
        else
            dependency->readin = true;
    }
    // With no symbols and no text range there is nothing to build, so symtab is not set.
    if (pst->global_count == 0 && pst->static_count == 0 && pst->text_low == 0 && pst->text_high == 0)
        return;
    const auto* info = static_cast<const mdebug_psymtab_info*>(pst->reader_data);
    if (!info)
        return;
    // Filled in after the recursion, because expanding a dependency overwrites these globals and
    // clears file and fdr when it returns.
    mdebug_state.open = info->open;
    mdebug_state.swap = info->swap;
    mdebug_state.debug = info->debug;
    mdebug_state.pending = info->pending;
    mdebug_state.file = pst->objfile;
    mdebug_state.type_depth = 0;
    scope_exit forget([] {
        mdebug_state.file = nullptr;
        mdebug_state.fdr = nullptr;
    });
    expansion(pst, *info).run();
}

} // namespace

// The address of this object identifies partial symtabs of this reader when dependencies are
// compared.
const psymtab_reading mdebug_psymtab_reading{.expand = mdebug_read_symtab};

void mdebug_read_symtab(partial_symtab* pst)
{
    if (info_verbose) {
        filtered_printf("Reading in symbols for %s...", pst->filename);
        std_out_stream->flush();
    }
    // The callback must be in place before any stab is read, since a continued stab asks it for
    // more text. It is removed on every way out, because it holds a pointer to the objfile.
    stabs_state.next_string = [file = pst->objfile] { return mdebug_continuation_text(file); };
    scope_exit forget_continuation([] { stabs_state.next_string = nullptr; });
    if (!pst->readin)
        expand_mdebug_psymtab(pst);
    // Runs after the expansion, when the file's symbols exist, and also when the partial symtab
    // had already been read.
    stabs_bind_file_globals(pst->objfile);
    if (info_verbose)
        filtered_printf("done.\n");
}

} // namespace kiv

// The partial-symbol rules of stabs, applied to a file whose ECOFF local symbols carry stabs: source and include
// names, file-scope names from the definition strings, the text range of its procedures, and minimal symbols for its
// static procedures and variables.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/number_format.h"
#include "symread/mdebug_reading.h"
#include "symread/stab_codes.h"
#include "symread/stabs_reading.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/symbol_file.h"
#include "utility/file_name.h"

#include <cstring>

namespace kiv {

namespace {

// Walks one file's local symbols and turns them into partial symbols and minimal symbols, without
// building types or blocks. The loop sends a stab to a switch over its code, and a native ECOFF
// symbol to the code that records static names and widens the text range. Both paths write into
// the caller's pass context, whose current partial symtab, includes and language change as source
// and include names are met. The loop position lives in mdebug_state.symnum rather than in a
// local, because joining continued text moves it past the symbols it uses up.
constexpr int N_M2C = 0x42;

// Kept across reads, as the DBX reader keeps its own.
int previous_so_number = -10;

// Serves a single scan. It keeps references to the pass and to the descriptor that
// mdebug_state.fdr points to, so that pointer must be set before construction and both objects
// must outlive the scan.
class stabs_scan {
public:
    stabs_scan(objfile* file, mdebug_partial_context& pass)
        : file_(file), pass_(pass), fdr_(*mdebug_state.fdr), arch_(objfile_arch(file))
    {}

    void run();

private:
    void native_symbol(const ecoff_symr& sym);
    const char* joined_text(const ecoff_symr& sym);
    void stab(int type, const char* text, core_addr value);
    void source_file(const char* text, core_addr value);
    void include_file(const char* text);
    void debugging_symbol(const char* text, core_addr value);
    void enumeration(const char* descriptor);
    // The language is read from the pass at the moment of the call, so a change made by an include
    // name affects the symbols after it and not those before.
    void add_psymbol(std::string_view name, symbol_domain domain, address_class aclass, bool global,
                     core_addr address, longest constant = 0)
    {
        add_psymbol_to_list(name, true, domain, aclass, global ? file_->global_psymbols : file_->static_psymbols,
                            constant, address, pass_.language, file_);
    }

    objfile* file_;
    mdebug_partial_context& pass_;
    const ecoff_fdr& fdr_;
    kivarch* arch_;
};

void stabs_scan::run()
{
    int& index = mdebug_state.symnum;
    // Entry 1 is the "@stabs" marker that the full expansion tests for, so the stabs begin at 2. A
    // count of 2 or less leaves nothing to do.
    for (index = 2; index < fdr_.csym; ++index) {
        check_quit();
        const ecoff_symr sym = mdebug_local_symbol(std::int64_t{fdr_.isym_base} + index);
        if (!is_stab(sym)) {
            native_symbol(sym);
            continue;
        }
        const int type = static_cast<int>(sym.index - stab_index_base);
        // Joining may advance symnum, but sym is a copy, so the value passed on is still that of
        // the first piece.
        const char* text = joined_text(sym);
        stab(type, text, sym.value);
    }
}

void stabs_scan::native_symbol(const ecoff_symr& sym)
{
    const char* name = mdebug_file_string(fdr_, sym.iss);
    if (sym.st == stProc || sym.st == stStaticProc) {
        const core_addr low = sym.value + mdebug_text_offset(file_);
        if (sym.st == stStaticProc)
            record_mdebug_minimal_symbol(name, low, minsym_file_text, sym.sc, file_);
        // The auxiliary word at the procedure's index gives the symbol index one past its stEnd.
        // With the word 15, the stEnd is looked for at 14, and its value is the procedure's size:
        // a start of 0x1000 and a size of 0x40 give a high end of 0x1040.
        const std::int64_t aux = std::int64_t{fdr_.iaux_base} + sym.index;
        if (aux >= mdebug_state.debug->iaux_max)
            return;
        const std::int64_t end = static_cast<std::int32_t>(mdebug_aux_word(aux, fdr_.big_endian));
        // The end must lie after the current symbol. It may equal csym, because only end - 1 is
        // read.
        if (end <= mdebug_state.symnum || end > fdr_.csym)
            return;
        const ecoff_symr last = mdebug_local_symbol(std::int64_t{fdr_.isym_base} + end - 1);
        if (last.st != stEnd)
            return;
        const core_addr high = low + last.value;
        if (partial_symtab* pst = pass_.current) {
            // A text_low of 0 counts as not yet set. In a relocatable file the low end is left
            // alone, while the high end still grows.
            if (!pass_.relocatable && (pst->text_low == 0 || pst->text_low > low))
                pst->text_low = low;
            if (high > pst->text_high)
                pst->text_high = high;
        }
        return;
    }
    if (sym.st != stStatic || is_undefined_class(sym.sc) || sym.sc == scAbs)
        return;
    switch (sym.sc) {
    case scData:
    case scSData:
    case scRData:
    case scPData:
    case scXData:
        record_mdebug_minimal_symbol(name, sym.value + mdebug_data_offset(file_), minsym_file_data, sym.sc, file_);
        return;
    default:
        record_mdebug_minimal_symbol(name, sym.value + mdebug_bss_offset(file_), minsym_file_bss, sym.sc, file_);
        return;
    }
}

// A text that ends in a backslash goes on in the next symbol's name.
const char* stabs_scan::joined_text(const ecoff_symr& sym)
{
    const char* text = mdebug_file_string(fdr_, sym.iss);
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\\')
        return text;
    std::vector<char> joined(text, text + length);
    // The backslash goes before the next piece is added: "ab\", "cd\" and "ef" become "abcdef",
    // and symnum moves on by two.
    while (!joined.empty() && joined.back() == '\\' && mdebug_state.symnum + 1 < fdr_.csym) {
        check_quit();
        joined.pop_back();
        ++mdebug_state.symnum;
        const ecoff_symr next = mdebug_local_symbol(std::int64_t{fdr_.isym_base} + mdebug_state.symnum);
        const char* more = mdebug_file_string(fdr_, next.iss);
        joined.insert(joined.end(), more, more + std::strlen(more));
    }
    // The file's last symbol may still ask for more text; its backslash is dropped.
    if (!joined.empty() && joined.back() == '\\')
        joined.pop_back();
    joined.push_back('\0');
    // The pass takes over the buffer because the returned pointer outlives this call, for instance
    // in the list of includes.
    pass_.joined.push_back(std::move(joined));
    return pass_.joined.back().data();
}

void stabs_scan::stab(int type, const char* text, core_addr value)
{
    switch (type) {
    case N_TEXT | N_EXT:
    case N_NBTEXT | N_EXT: mdebug_text_offset(file_); return;
    case N_DATA:
    case N_DATA | N_EXT:
    case N_NBDATA | N_EXT: mdebug_data_offset(file_); return;
    case N_BSS:
    case N_BSS | N_EXT:
    case N_NBBSS | N_EXT:
    case N_SETV | N_EXT: mdebug_bss_offset(file_); return;
    case N_SO: source_file(text, value); return;
    case N_SOL: include_file(text); return;
    // For these codes the text is a name, a colon and a descriptor. The descriptor decides what is
    // recorded, so the code itself is not passed on.
    case N_GSYM:
    case N_FUN:
    case N_STSYM:
    case N_LCSYM:
    case N_ROSYM:
    case N_PC:
    case N_M2C:
    case N_LSYM:
    case N_SCOPE:
    case N_NBSTS:
    case N_NBLCS: debugging_symbol(text, value); return;
    case N_RBRAC:
        if (pass_.saved && value > pass_.saved->text_high)
            pass_.saved->text_high = value;
        return;
    case N_ENDM:
        if (pass_.current && kivarch_sofun_address_maybe_missing(arch_)) {
            pass_.current = nullptr;
            pass_.includes.clear();
        }
        return;
    // These codes are known but add nothing to partial symbols. Listing them keeps the complaint
    // below for codes that are not recognized.
    case N_UNDF: case N_UNDF | N_EXT: case N_ABS: case N_ABS | N_EXT: case N_TEXT: case N_INDR:
    case N_INDR | N_EXT: case N_FN_SEQ: case N_SETA: case N_SETA | N_EXT: case N_SETT: case N_SETT | N_EXT:
    case N_SETD: case N_SETD | N_EXT: case N_SETB: case N_SETB | N_EXT: case N_SETV: case N_FN: case N_FNAME:
    case N_MAIN: case N_NSYMS: case N_OBJ: case N_OPT: case N_RSYM: case N_SLINE: case N_DSLINE: case N_BSLINE:
    case N_DEFD: case N_EHDECL: case N_CATCH: case N_SSYM: case N_ALIAS: case N_BINCL: case N_PSYM: case N_EINCL:
    case N_ENTRY: case N_LBRAC: case N_EXCL: case N_BCOMM: case N_ECOMM: case N_ECOML: case N_NBTEXT:
    case N_NBDATA: case N_NBBSS: case N_LENG: return;
    default: complaint("unknown symbol type %s", hex_string_32(static_cast<std::uint32_t>(type))); return;
    }
}

void stabs_scan::source_file(const char* text, core_addr value)
{
    mdebug_text_offset(file_);
    pass_.text_low_unset = value == 0 && kivarch_sofun_address_maybe_missing(arch_);
    const int entry = stabs_state.symnum;
    // A directory and its file name come as two adjacent N_SO entries. With 7 remembered, entry 8
    // continues the pair and keeps the current symtab, while entry 12 closes it.
    if (previous_so_number != entry - 1 && pass_.current) {
        pass_.current = nullptr;
        pass_.includes.clear();
    }
    previous_so_number = entry;
    if (!*text || file_base_name(text).empty())
        return;
    if (!pass_.current)
        pass_.current = pass_.saved;
}

void stabs_scan::include_file(const char* text)
{
    const language_number language = deduce_language_from_filename(text);
    // A name that looks like C does not turn a C++ unit back into C, since C++ code includes such
    // headers too. Another known language does take over.
    if (language != language_number::unknown &&
        !(language == language_number::c && pass_.language == language_number::cplus))
        pass_.language = language;
    if (pass_.current && file_name_equal(text, pass_.current->filename))
        return;
    for (const char* include : pass_.includes)
        if (file_name_equal(text, include))
            return;
    // The list holds the pointer and not a copy, so the text must live as long as the pass uses
    // the list.
    pass_.includes.push_back(text);
}

void stabs_scan::debugging_symbol(const char* text, core_addr value)
{
    const char* colon = std::strchr(text, ':');
    if (!colon)
        return;
    std::string_view name(text, static_cast<std::size_t>(colon - text));
    const char descriptor = colon[1];
    switch (descriptor) {
    case 'S': {
        value += mdebug_data_offset(file_);
        // Declared outside the if, because name becomes a view of it and is still read by
        // add_psymbol below.
        std::string transformed;
        if (kivarch_static_transform_name_p(arch_)) {
            transformed = std::string(arch_->components.static_transform_name(name));
            name = transformed;
        }
        add_psymbol(name, VAR_DOMAIN, LOC_STATIC, false, value);
        return;
    }
    case 'G':
        value += mdebug_data_offset(file_);
        add_psymbol(name, VAR_DOMAIN, LOC_STATIC, true, value);
        return;
    case 'T': {
        const char* p = colon + 1;
        if (name.size() >= 2 || (name.size() == 1 && name[0] != ' ')) {
            add_psymbol(name, STRUCT_DOMAIN, LOC_TYPEDEF, false, 0);
            // "color:Tt5" defines both a tag and a typedef. The pointer then moves to the t, so
            // that the enumeration scan starts at the last descriptor letter, as it does for a
            // plain T or t.
            if (p[1] == 't') {
                add_psymbol(name, VAR_DOMAIN, LOC_TYPEDEF, false, 0);
                ++p;
            }
        }
        enumeration(p);
        return;
    }
    case 't':
        // A typedef without a name adds no symbol, yet its enumeration constants are still
        // scanned.
        if (!name.empty())
            add_psymbol(name, VAR_DOMAIN, LOC_TYPEDEF, false, 0);
        enumeration(colon + 1);
        return;
    case 'c': add_psymbol(name, VAR_DOMAIN, LOC_CONST, false, 0, static_cast<longest>(value)); return;
    case 'f':
    case 'F':
        // The complaint does not stop the entry: the function is still added to the file's lists.
        if (!pass_.current)
            complaint("function `%s' appears to be defined outside of all compilation units", std::string(name));
        value += mdebug_text_offset(file_);
        add_psymbol(name, VAR_DOMAIN, LOC_BLOCK, descriptor == 'F', value);
        return;
    case '#':
    case '(':
    case '-':
    // The text is cut at its first colon, so "A::b:F1" shows a second colon here and is skipped.
    case ':':
    case 'V': return;
    default:
        // A digit starts a type number directly, which is how stabs write a local variable, so
        // there is no file-scope name to add.
        if (descriptor >= '0' && descriptor <= '9')
            return;
        complaint("unknown symbol descriptor `%c'", descriptor);
        return;
    }
}

void stabs_scan::enumeration(const char* descriptor)
{
    // The constants are entered with the value 0. They serve to find the name, and the full symtab
    // supplies the real value.
    dbx_scan_enumeration_constants(
        descriptor, true, [this] { return mdebug_continuation_text(file_); },
        [this](std::string_view name) { add_psymbol(name, VAR_DOMAIN, LOC_CONST, false, 0); });
}

} // namespace

void scan_mdebug_stabs_file(objfile* file, mdebug_partial_context& pass)
{
    stabs_scan(file, pass).run();
}

} // namespace kiv

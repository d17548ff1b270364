// What the readers of ECOFF symbolic debugging information share: the vocabulary of the format, the state of the one
// table being read, and bounded access to its entries. An entry outside its table reads as an empty one, so that no
// count or index in a file can reach outside the bytes that hold it.
#pragma once

#include "common/basic_types.h"
#include "lang/language_number.h"
#include "ruk/ecoff_symbols.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

class minimal_symbol_collection;
struct block;
struct kivarch;
struct objfile;
struct partial_symtab;
struct psymtab_reading;
struct symbol;
struct type;

// Symbol types.
enum : unsigned {
    stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6, stBlock = 7, stEnd = 8,
    stMember = 9, stTypedef = 10, stFile = 11, stRegReloc = 12, stForward = 13, stStaticProc = 14, stConstant = 15,
    stStruct = 26, stUnion = 27, stEnum = 28, stIndirect = 34,
};

// Storage classes.
enum : unsigned {
    scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4, scAbs = 5, scUndefined = 6, scInfo = 11,
    scSData = 13, scSBss = 14, scRData = 15, scVar = 16, scCommon = 17, scSCommon = 18, scVarRegister = 19,
    scSUndefined = 21, scInit = 22, scXData = 24, scPData = 25, scFini = 26, scRConst = 27,
};

// Basic types.
enum : unsigned {
    btNil = 0, btAdr = 1, btChar = 2, btUChar = 3, btShort = 4, btUShort = 5, btInt = 6, btUInt = 7, btLong = 8,
    btULong = 9, btFloat = 10, btDouble = 11, btStruct = 12, btUnion = 13, btEnum = 14, btTypedef = 15, btRange = 16,
    btSet = 17, btComplex = 18, btDComplex = 19, btIndirect = 20, btFixedDec = 21, btFloatDec = 22, btString = 23,
    btVoid = 26, btLong64 = 30, btULong64 = 31, btLongLong64 = 32, btULongLong64 = 33, btAdr64 = 34, btInt64 = 35,
    btUInt64 = 36, bt_count = 64,
};

// Type qualifiers.
enum : unsigned { tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqFar = 4, tqVol = 5, tqConst = 6 };

inline constexpr unsigned langCplusplusV2 = 10;
inline constexpr std::uint32_t stab_index_base = 0x8f300; // a stab carried in ECOFF: index = this + its stab type
inline constexpr unsigned rfd_escape = 0xfff;

inline bool is_undefined_class(unsigned sc) { return sc == scUndefined || sc == scSUndefined || sc == scNil; }
inline bool is_common_class(unsigned sc) { return sc == scCommon || sc == scSCommon; }
inline bool is_stab(const ecoff_symr& sym) { return (sym.index & 0xfff00) == stab_index_base; }

// A type referred to before its definition, by the address of the defining symbol's raw record.
struct pending_type_entry {
    pending_type_entry* next;
    const byte* record;
    type* t;
};

// The reader's part of each partial symtab.
struct mdebug_psymtab_info {
    int file_index; // -1 for the catch-all one
    ruk_file* open;
    const ecoff_swap_record* swap;
    ecoff_debug_record* debug;
    std::span<pending_type_entry*> pending;
    std::span<ecoff_extr> externals; // this file's, in the grouped table
    language_number language;
};

struct mdebug_reader_state {
    ecoff_debug_record* debug = nullptr;
    const ecoff_swap_record* swap = nullptr;
    ruk_file* open = nullptr;
    objfile* file = nullptr;
    int symnum = 0;                // within the current file
    const ecoff_fdr* fdr = nullptr; // the current file
    std::span<pending_type_entry*> pending;
    minimal_symbol_collection* msyms = nullptr; // during the partial pass
    language_number psymtab_language = language_number::c;
    int undefined_symbols = 0, undefined_variables = 0, undefined_procedures = 0, undefined_labels = 0;
    bool found_ecoff_debugging_info = false;
    int type_depth = 0; // of references being followed, which a damaged file can make circular
};

extern mdebug_reader_state mdebug_state;

// Entries, each read through the swap record; one outside its table reads as an empty entry.
ecoff_symr mdebug_local_symbol(std::int64_t absolute_index);
const byte* mdebug_symbol_record(std::int64_t absolute_index); // null outside the table
ecoff_pdr mdebug_procedure(std::int64_t absolute_index);
std::int32_t mdebug_relative_file(std::int64_t absolute_index);
std::uint32_t mdebug_aux_word(std::int64_t absolute_index, bool big_endian);
ecoff_tir mdebug_aux_tir(std::int64_t absolute_index, bool big_endian);
ecoff_rndx mdebug_aux_rndx(std::int64_t absolute_index, bool big_endian);
// "" for an offset outside the strings or a name that runs past their end.
const char* mdebug_file_string(const ecoff_fdr& fdr, std::int64_t iss);
const char* mdebug_external_string(std::int64_t iss);
// The file's name for messages.
const char* mdebug_file_name(const ecoff_fdr& fdr);
// Null for a file index outside the table.
const ecoff_fdr* mdebug_fdr(std::int64_t index);

// Section offsets; the one needed must be known.
core_addr mdebug_text_offset(const objfile* file);
core_addr mdebug_data_offset(const objfile* file);
core_addr mdebug_bss_offset(const objfile* file);
// The value moved by the section that the storage class names.
core_addr mdebug_relocate(const objfile* file, unsigned sc, core_addr value);

bool refers_to_opaque_type(const ecoff_fdr& fdr, const ecoff_symr& sym);
void record_mdebug_minimal_symbol(std::string_view name, core_addr address, int kind, unsigned sc, objfile* file);
const char* mdebug_continuation_text(objfile* file);

void mdebug_build_partial_symtabs(objfile* file, const ecoff_swap_record& swap, ecoff_debug_record& debug);
void mdebug_read_symtab(partial_symtab* pst);
extern const psymtab_reading mdebug_psymtab_reading;

// The state of the partial pass that its stabs rules share.
struct mdebug_partial_context {
    partial_symtab* saved = nullptr;
    partial_symtab* current = nullptr;
    std::vector<const char*> includes;
    std::vector<std::vector<char>> joined; // stab texts joined over several symbols, kept until the file is closed
    bool relocatable = false;
    bool text_low_unset = true;
    language_number language = language_number::unknown;
};

void scan_mdebug_stabs_file(objfile* file, mdebug_partial_context& pass);

// Types.
type* read_mdebug_type(int file_index, std::int64_t aux_base, std::int64_t index, int* bit_size, bool big_endian,
                       const char* name);
type* mdebug_basic_type(unsigned bt, objfile* file);
void add_pending_type(int file_index, const byte* record, type* t);
type* find_pending_type(int file_index, const byte* record);

void read_dynamic_minimal_symbols(objfile* file, minimal_symbol_collection& msyms);

} // namespace kiv

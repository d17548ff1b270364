// What an ECOFF format tells a reader of its symbolic debugging information ("mdebug"): the symbolic header's counts,
// where each table lies, and how to take apart the entries of those tables. The reader never decodes an entry itself;
// a format that has ECOFF tables, as the symbol table of an ECOFF file or as an ELF section ".mdebug", keeps a swap
// record as the file's format data.
#pragma once

#include "ruk/file.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

struct ruk_section;

inline constexpr std::uint32_t ecoff_index_nil = 0xfffff;

// A local symbol; the name is in the file's strings, or in the external strings for an external symbol.
struct ecoff_symr {
    std::int32_t iss = 0;
    std::uint32_t value = 0;
    unsigned st = 0;    // 6 bits
    unsigned sc = 0;    // 5 bits
    std::uint32_t index = ecoff_index_nil; // 20 bits
};

struct ecoff_extr {
    bool jump_table = false, cobol_main = false, weak = false;
    std::int32_t ifd = -1;
    ecoff_symr asym;
};

struct ecoff_fdr {
    std::uint32_t adr = 0;
    std::int32_t rss = 0, iss_base = 0, cb_ss = 0;
    std::int32_t isym_base = 0, csym = 0;
    std::int32_t iline_base = 0, cline = 0;
    std::int32_t iopt_base = 0, copt = 0;
    std::uint16_t ipd_first = 0;
    std::int16_t cpd = 0;
    std::int32_t iaux_base = 0, caux = 0;
    std::int32_t rfd_base = 0, crfd = 0;
    unsigned lang = 0;
    bool merge = false, readin = false, big_endian = true;
    unsigned glevel = 0;
    std::uint32_t cb_line_offset = 0, cb_line = 0;
};

struct ecoff_pdr {
    std::uint32_t adr = 0;
    std::int32_t isym = -1;
    std::int32_t iline = -1;
    std::int32_t regmask = 0, regoffset = 0, iopt = 0, fregmask = 0, fregoffset = 0, frameoffset = 0;
    std::int16_t framereg = 0, pcreg = 0;
    std::int32_t ln_low = -1, ln_high = -1;
    std::uint32_t cb_line_offset = 0;
};

// A type information record: one auxiliary entry.
struct ecoff_tir {
    bool bitfield = false, continued = false;
    unsigned bt = 0;
    unsigned tq0 = 0, tq1 = 0, tq2 = 0, tq3 = 0, tq4 = 0, tq5 = 0;
};

// A relative index: one auxiliary entry.
struct ecoff_rndx {
    unsigned rfd = 0;   // 12 bits; 0xfff means the file index is in the next entry
    unsigned index = 0; // 20 bits
};

// The symbolic header and its tables, each the raw bytes of the file.
struct ecoff_debug_record {
    std::int32_t iaux_max = 0, iss_ext_max = 0, ifd_max = 0, iext_max = 0;
    std::span<const byte> lines, procedures, symbols, aux, strings, external_strings, files, relative_files, externals;
    std::vector<ecoff_fdr> fdrs; // empty until swapped in
    std::vector<byte> storage;   // where the format keeps the tables, when it keeps them itself
};

struct ecoff_swap_record {
    std::uint32_t pdr_size = 0, sym_size = 0, fdr_size = 0, rfd_size = 0, ext_size = 0;
    void (*swap_pdr_in)(const ruk_file* file, std::span<const byte> bytes, ecoff_pdr& pdr) = nullptr;
    void (*swap_sym_in)(const ruk_file* file, std::span<const byte> bytes, ecoff_symr& sym) = nullptr;
    void (*swap_fdr_in)(const ruk_file* file, std::span<const byte> bytes, ecoff_fdr& fdr) = nullptr;
    void (*swap_rfd_in)(const ruk_file* file, std::span<const byte> bytes, std::int32_t& rfd) = nullptr;
    void (*swap_ext_in)(const ruk_file* file, std::span<const byte> bytes, ecoff_extr& ext) = nullptr;
    // Auxiliary entries are in the byte order of the file that owns them.
    void (*swap_tir_in)(bool big_endian, std::span<const byte, 4> bytes, ecoff_tir& tir) = nullptr;
    void (*swap_rndx_in)(bool big_endian, std::span<const byte, 4> bytes, ecoff_rndx& rndx) = nullptr;
    // Of the whole file when `section` is null. False, with the library's error set, when they cannot be read.
    bool (*read_ecoff_debug_data)(ruk_file* file, ruk_section* section, ecoff_debug_record& debug) = nullptr;
};

// The format data of an ECOFF file, and of an ELF file whose back end reads ".mdebug".
struct ruk_ecoff_data : ruk_private_data {
    const ecoff_swap_record* swap = nullptr;
    ecoff_debug_record debug; // of an ECOFF file's own symbol table
};

// Null for a file of another kind.
inline ruk_ecoff_data* ruk_ecoff_data_of(const ruk_file* file)
{
    return dynamic_cast<ruk_ecoff_data*>(file->format_data.get());
}

} // namespace kiv

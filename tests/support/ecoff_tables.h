// An object-file format of ECOFF symbolic debugging information for tests: no format of the object-file library
// has it. A file is "ECOFFTST", the symbolic header's four counts and the place of each table, big-endian, then the
// tables; the swap routines below give their entries a layout of this format's own. Sections ".text", ".data" and
// ".bss" are made at fixed addresses.
#pragma once

#include "ruk/ecoff_symbols.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "utility/byte_order.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::ecoff_test {

// Both directions of a small test format are kept together: the builder appends entries to
// in-memory byte tables and joins them into one image, and the swap routines decode the same bit
// layout from it. A file is claimed by its magic alone, and its tables are located only when the
// debug reader runs. The reader leaves spans that point into the record's own storage, so that
// storage must not be resized afterwards. The order of the enumerators fixes the order of the
// places in the header, of the reader's pointer array and of the table contents, so a change to
// one must be made in all.
enum table_index { lines, procedures, symbols, aux, strings, external_strings, files, relative_files, externals,
                   table_count };

// Eight bytes of magic, four 4-byte counts and nine pairs of offset and length: 8 + 16 + 72 = 96,
// which is also where the first table starts.
constexpr std::size_t header_size = 8 + 16 + 8 * table_count;
// Each size must equal what the builder writes for one entry, since image() divides by some of
// them to get its counts: a file entry is 18 words, a procedure 13, and an external 4 bytes
// followed by a whole symbol.
constexpr std::uint32_t sym_size = 12, ext_size = 16, fdr_size = 72, pdr_size = 52, rfd_size = 4;
// The sections are each made 0x1000 long, so these addresses make them adjoin without overlapping.
constexpr core_addr text_address = 0x1000, data_address = 0x2000, bss_address = 0x3000;

// Nothing checks the range here: the caller must know that four bytes follow `at`.
inline std::uint32_t be32(std::span<const byte> b, std::size_t at)
{
    return load_u32(b.data() + at, byte_order::big);
}

inline void swap_sym(const ruk_file*, std::span<const byte> b, ecoff_symr& s)
{
    s.iss = static_cast<std::int32_t>(be32(b, 0));
    s.value = be32(b, 4);
    // The last word holds 6 bits of `st`, 5 of `sc`, one unused bit and 20 of `index`: 0x18200001
    // gives 6, 1 and 1.
    const std::uint32_t word = be32(b, 8);
    s.st = word >> 26;
    s.sc = (word >> 21) & 0x1f;
    s.index = word & 0xfffff;
}

inline void swap_ext(const ruk_file* file, std::span<const byte> b, ecoff_extr& e)
{
    const std::uint16_t flags = load_u16(b.data(), byte_order::big);
    e.jump_table = flags & 1;
    e.cobol_main = flags & 2;
    e.weak = flags & 4;
    // The 16 bits are read as signed, so 0xffff comes back as the -1 that builder::external writes
    // for a symbol of no file.
    e.ifd = static_cast<std::int16_t>(load_u16(b.data() + 2, byte_order::big));
    swap_sym(file, b.subspan(4, sym_size), e.asym);
}

inline void swap_fdr(const ruk_file*, std::span<const byte> b, ecoff_fdr& f)
{
    auto word = [&](int i) { return static_cast<std::int32_t>(be32(b, 4 * static_cast<std::size_t>(i))); };
    f.adr = static_cast<std::uint32_t>(word(0));
    f.rss = word(1), f.iss_base = word(2), f.cb_ss = word(3), f.isym_base = word(4), f.csym = word(5);
    f.iline_base = word(6), f.cline = word(7), f.iopt_base = word(8), f.copt = word(9);
    // Word 10 is shared: the first procedure is its unsigned upper half, the count its signed
    // lower half. The cast to unsigned before the shift keeps a set top bit from spreading.
    f.ipd_first = static_cast<std::uint16_t>(static_cast<std::uint32_t>(word(10)) >> 16);
    f.cpd = static_cast<std::int16_t>(word(10) & 0xffff);
    f.iaux_base = word(11), f.caux = word(12), f.rfd_base = word(13), f.crfd = word(14);
    // `lang` has the top five bits, three flags follow in bits 26 to 24, and `glevel` has bits 23
    // and 22.
    const std::uint32_t packed = static_cast<std::uint32_t>(word(15));
    f.lang = packed >> 27;
    f.merge = packed & 0x4000000;
    f.readin = packed & 0x2000000;
    f.big_endian = packed & 0x1000000;
    f.glevel = (packed >> 22) & 3;
    f.cb_line_offset = static_cast<std::uint32_t>(word(16));
    f.cb_line = static_cast<std::uint32_t>(word(17));
}

inline void swap_pdr(const ruk_file*, std::span<const byte> b, ecoff_pdr& p)
{
    auto word = [&](int i) { return static_cast<std::int32_t>(be32(b, 4 * static_cast<std::size_t>(i))); };
    p.adr = static_cast<std::uint32_t>(word(0));
    p.isym = word(1), p.iline = word(2), p.regmask = word(3), p.regoffset = word(4), p.iopt = word(5);
    p.fregmask = word(6), p.fregoffset = word(7), p.frameoffset = word(8);
    // Two signed halves share word 9. The builder fills only the upper one, so `pcreg` reads back
    // as 0 from its images.
    p.framereg = static_cast<std::int16_t>(static_cast<std::uint32_t>(word(9)) >> 16);
    p.pcreg = static_cast<std::int16_t>(word(9) & 0xffff);
    p.ln_low = word(10), p.ln_high = word(11);
    p.cb_line_offset = static_cast<std::uint32_t>(word(12));
}

inline void swap_rfd(const ruk_file*, std::span<const byte> b, std::int32_t& rfd)
{
    rfd = static_cast<std::int32_t>(be32(b, 0));
}

// Auxiliary entries follow the byte order of the source file they belong to, not the big-endian
// order of the rest, so one image can hold both kinds.
inline std::uint32_t aux_word(bool big_endian, std::span<const byte, 4> b)
{
    return load_u32(b.data(), big_endian ? byte_order::big : byte_order::little);
}

inline void swap_tir(bool big_endian, std::span<const byte, 4> b, ecoff_tir& t)
{
    // From the top: two flag bits, 6 bits of `bt`, then four bits each for tq4, tq5, tq0, tq1, tq2
    // and tq3. 0x0c001000 gives a `bt` of 12 and a `tq0` of 1.
    const std::uint32_t w = aux_word(big_endian, b);
    t.bitfield = w >> 31;
    t.continued = (w >> 30) & 1;
    t.bt = (w >> 24) & 0x3f;
    t.tq4 = (w >> 20) & 0xf, t.tq5 = (w >> 16) & 0xf;
    t.tq0 = (w >> 12) & 0xf, t.tq1 = (w >> 8) & 0xf, t.tq2 = (w >> 4) & 0xf, t.tq3 = w & 0xf;
}

inline void swap_rndx(bool big_endian, std::span<const byte, 4> b, ecoff_rndx& r)
{
    const std::uint32_t w = aux_word(big_endian, b);
    // Twelve bits of file and twenty of index.
    r.rfd = w >> 20;
    r.index = w & 0xfffff;
}

// The tables of an image that DEBUG already holds.
inline bool read_tables(ecoff_debug_record& debug)
{
    // This one test covers every be32 below, the last of which reads bytes 92 to 95. A failure
    // further on leaves the counts and the earlier tables already set, so callers must go by the
    // result.
    if (debug.storage.size() < header_size) {
        ruk_set_error(ruk_error_type::wrong_format);
        return false;
    }
    std::span<const byte> all = debug.storage;
    debug.iaux_max = static_cast<std::int32_t>(be32(all, 8));
    debug.iss_ext_max = static_cast<std::int32_t>(be32(all, 12));
    debug.ifd_max = static_cast<std::int32_t>(be32(all, 16));
    debug.iext_max = static_cast<std::int32_t>(be32(all, 20));
    // The position in this array is the table_index value, which picks the pair in the header to
    // read.
    std::array<std::span<const byte>*, table_count> tables = {
        &debug.lines,   &debug.procedures, &debug.symbols,        &debug.aux,      &debug.strings,
        &debug.external_strings, &debug.files, &debug.relative_files, &debug.externals};
    for (std::size_t i = 0; i < table_count; ++i) {
        const std::uint64_t at = be32(all, 24 + 8 * i), length = be32(all, 28 + 8 * i);
        // The first test keeps the subtraction from wrapping. In an image of 200 bytes, a table at
        // 180 of length 30 is refused, as 30 > 20, while an empty table at 200 passes.
        if (at > all.size() || length > all.size() - at) {
            ruk_set_error(ruk_error_type::file_truncated);
            return false;
        }
        *tables[i] = all.subspan(at, length);
    }
    return true;
}

// An image that is the whole file.
inline bool read_debug(ruk_file* file, ruk_section*, ecoff_debug_record& debug)
{
    const std::int64_t size = ruk_get_size(file);
    // Compared as signed, so a negative size is refused too, instead of turning into a huge
    // unsigned one that passes.
    if (size < static_cast<std::int64_t>(header_size)) {
        ruk_set_error(ruk_error_type::wrong_format);
        return false;
    }
    debug.storage.resize(static_cast<std::size_t>(size));
    // The seek is needed because recognize has already moved the position past the magic; a short
    // read counts as truncation.
    if (!ruk_seek(file, 0) || ruk_read(file, debug.storage) != size) {
        ruk_set_error(ruk_error_type::file_truncated);
        return false;
    }
    return read_tables(debug);
}

// An image that is the contents of a section, as ".mdebug" of an ELF file holds one.
inline bool read_section_debug(ruk_file* file, ruk_section* section, ecoff_debug_record& debug)
{
    // Unlike read_debug, this needs a section that is not null. One too small for the header is
    // refused by read_tables.
    debug.storage.resize(section->size);
    return ruk_get_section_contents(file, section, debug.storage, 0) && read_tables(debug);
}

// Files keep a pointer to this record, so it must outlive them, which its static storage ensures.
// Each size belongs with the routine that decodes an entry of that size.
inline const ecoff_swap_record swap_record = {.pdr_size = pdr_size,
                                              .sym_size = sym_size,
                                              .fdr_size = fdr_size,
                                              .rfd_size = rfd_size,
                                              .ext_size = ext_size,
                                              .swap_pdr_in = swap_pdr,
                                              .swap_sym_in = swap_sym,
                                              .swap_fdr_in = swap_fdr,
                                              .swap_rfd_in = swap_rfd,
                                              .swap_ext_in = swap_ext,
                                              .swap_tir_in = swap_tir,
                                              .swap_rndx_in = swap_rndx,
                                              .read_ecoff_debug_data = read_debug};

inline const ruk_target* recognize(ruk_file* file)
{
    std::array<byte, 8> magic{};
    // The order matters: the bytes are compared only once all eight have been read, so a shorter
    // file is simply not this format.
    if (!ruk_seek(file, 0) || ruk_read(file, magic) != 8 || std::memcmp(magic.data(), "ECOFFTST", 8) != 0) {
        ruk_set_error(ruk_error_type::wrong_format);
        return nullptr;
    }
    constexpr std::uint32_t code = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE;
    constexpr std::uint32_t data = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA;
    const struct {
        const char* name;
        std::uint32_t flags;
        core_addr vma;
    } made[] = {{".text", code, text_address}, {".data", data, data_address}, {".bss", ruk_section::ALLOC, bss_address}};
    for (const auto& spec : made) {
        ruk_section* s = ruk_make_section_with_flags(file, spec.name, spec.flags);
        s->vma = s->lma = spec.vma;
        s->size = 0x1000;
    }
    // A fixed count, not one taken from the tables, which have not been read at this point.
    file->symcount = 1;
    auto ecoff = std::make_unique<ruk_ecoff_data>();
    // Set before the move below, which hands ownership to the file and leaves `ecoff` null.
    ecoff->swap = &swap_record;
    file->format_data = std::move(ecoff);
    return file->target;
}

inline constexpr ruk_target target = {.name = "ecoff-test-big",
                                      .flavour = ruk_flavour::ecoff,
                                      .byteorder = byte_order::big,
                                      .header_byteorder = byte_order::big,
                                      .check_format = {.object = recognize}};

// Builds the tables.
class builder {
public:
    std::vector<byte> table[table_count];
    // Added to the count of auxiliary entries in the header only; the table and its length stay as
    // they are. With 6 entries and an extra of 2 the header claims 8.
    std::int32_t iaux_max_extra = 0;

    static void put32(std::vector<byte>& out, std::uint32_t v, bool big_endian = true)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<byte>(v >> (big_endian ? 24 - 8 * i : 8 * i)));
    }

    // Offset of the name in the strings since `base`.
    std::int32_t string(std::string_view text, std::size_t base)
    {
        std::vector<byte>& s = table[strings];
        // Taken before the text is appended, so it is where the name starts. With a `base` of 42
        // and 43 bytes present, the next name gets offset 1.
        const std::int32_t at = static_cast<std::int32_t>(s.size() - base);
        s.insert(s.end(), text.begin(), text.end());
        s.push_back(0);
        return at;
    }
    std::int32_t external_string(std::string_view text)
    {
        std::vector<byte>& s = table[external_strings];
        // Offset 0 is kept for the empty name, so the first real name is at 1. Equal names are not
        // shared: each call appends its own copy.
        if (s.empty())
            s.push_back(0);
        const std::int32_t at = static_cast<std::int32_t>(s.size());
        s.insert(s.end(), text.begin(), text.end());
        s.push_back(0);
        return at;
    }

    static void symbol_to(std::vector<byte>& out, std::int32_t iss, std::uint32_t value, unsigned st, unsigned sc,
                          std::uint32_t index)
    {
        put32(out, static_cast<std::uint32_t>(iss));
        put32(out, value);
        // `sc` and `index` are cut to their widths, but `st` is not: it must stay below 64 or its
        // high bits are lost.
        put32(out, st << 26 | (sc & 0x1f) << 21 | (index & 0xfffff));
    }
    void symbol(std::int32_t iss, std::uint32_t value, unsigned st, unsigned sc, std::uint32_t index)
    {
        symbol_to(table[symbols], iss, value, st, sc, index);
    }
    void external(int ifd, std::string_view name, std::uint32_t value, unsigned st, unsigned sc, std::uint32_t index)
    {
        std::vector<byte>& out = table[externals];
        out.push_back(0), out.push_back(0);
        // High byte first, to match swap_ext: -1 becomes ff ff.
        out.push_back(static_cast<byte>(static_cast<std::uint16_t>(ifd) >> 8));
        out.push_back(static_cast<byte>(ifd));
        symbol_to(out, external_string(name), value, st, sc, index);
    }
    void aux_word(std::uint32_t word, bool big_endian) { put32(table[aux], word, big_endian); }
    static std::uint32_t tir(unsigned bt, unsigned tq0 = 0, bool bitfield = false, bool continued = false)
    {
        // `bt` must stay below 64, or it would run into the two flags above it.
        return (bitfield ? 1u << 31 : 0) | (continued ? 1u << 30 : 0) | bt << 24 | tq0 << 12;
    }
    static std::uint32_t rndx(unsigned rfd, unsigned index) { return rfd << 20 | (index & 0xfffff); }

    void file(const ecoff_fdr& f)
    {
        std::vector<byte>& out = table[files];
        // Eighteen words in the order in which swap_fdr reads them. The two zeros stand for
        // `iopt_base` and `copt`; these, `merge`, `readin` and `glevel` are not carried over from
        // `f`.
        for (std::uint32_t w : {f.adr, static_cast<std::uint32_t>(f.rss), static_cast<std::uint32_t>(f.iss_base),
                                static_cast<std::uint32_t>(f.cb_ss), static_cast<std::uint32_t>(f.isym_base),
                                static_cast<std::uint32_t>(f.csym), static_cast<std::uint32_t>(f.iline_base),
                                static_cast<std::uint32_t>(f.cline), 0u, 0u,
                                static_cast<std::uint32_t>(f.ipd_first) << 16 | static_cast<std::uint16_t>(f.cpd),
                                static_cast<std::uint32_t>(f.iaux_base), static_cast<std::uint32_t>(f.caux),
                                static_cast<std::uint32_t>(f.rfd_base), static_cast<std::uint32_t>(f.crfd),
                                f.lang << 27 | (f.big_endian ? 0x1000000u : 0u), f.cb_line_offset, f.cb_line})
            put32(out, w);
    }
    void procedure(const ecoff_pdr& p)
    {
        std::vector<byte>& out = table[procedures];
        for (std::uint32_t w : {p.adr, static_cast<std::uint32_t>(p.isym), static_cast<std::uint32_t>(p.iline), 0u,
                                0u, 0u, 0u, 0u, 0u, static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.framereg)) << 16,
                                static_cast<std::uint32_t>(p.ln_low), static_cast<std::uint32_t>(p.ln_high),
                                p.cb_line_offset})
            put32(out, w);
    }

    std::vector<byte> image() const
    {
        std::vector<byte> out = {'E', 'C', 'O', 'F', 'F', 'T', 'S', 'T'};
        put32(out, static_cast<std::uint32_t>(table[aux].size() / 4 + iaux_max_extra));
        put32(out, static_cast<std::uint32_t>(table[external_strings].size()));
        put32(out, static_cast<std::uint32_t>(table[files].size() / fdr_size));
        put32(out, static_cast<std::uint32_t>(table[externals].size() / ext_size));
        // Offsets run on without padding, so the contents below must follow in the same order. In
        // the sample the lines take 6 bytes at 96, the procedures 104 at 102, and the symbols
        // start at 206.
        std::size_t at = header_size;
        for (const std::vector<byte>& t : table) {
            put32(out, static_cast<std::uint32_t>(at));
            put32(out, static_cast<std::uint32_t>(t.size()));
            at += t.size();
        }
        for (const std::vector<byte>& t : table)
            out.insert(out.end(), t.begin(), t.end());
        return out;
    }
};

// Two files. "shapes.c" is native: a structure, a procedure with a parameter, a block and a local, a static, and the
// compressed line numbers of the procedure. "lines.c" carries stabs, with the little-endian auxiliary entries of its
// own byte order, and takes its lines from its labels.
inline std::vector<byte> sample_image()
{
    builder b;
    const bool big = true, little = false;
    enum : unsigned { stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6,
                      stBlock = 7, stEnd = 8, stMember = 9, stFile = 11 };
    enum : unsigned { scNil = 0, scText = 1, scData = 2, scAbs = 5, scUndefined = 6, scInfo = 11 };
    // `nil` is the largest index that 20 bits hold. Stab symbols carry `stab` plus a code, as
    // 0x8f300 + 0x64 = 0x8f364, which fits the field unchanged.
    constexpr std::uint32_t nil = 0xfffff, stab = 0x8f300;

    // shapes.c
    b.string("", 0);
    const std::int32_t shapes = b.string("shapes.c", 0), point = b.string("point", 0), x = b.string("x", 0),
                       y = b.string("y", 0), area = b.string("area", 0), p = b.string("p", 0),
                       result = b.string("result", 0), counter = b.string("counter", 0);
    // Measured between the two files' names: the 42 bytes so far are the string size of "shapes.c"
    // and the string base of "lines.c".
    const std::size_t lines_base = b.table[strings].size();
    b.aux_word(builder::tir(6), big);              // 0: int
    b.aux_word(11, big);                           // 1: the end of "area"
    b.aux_word(builder::tir(6), big);              // 2: its return type
    b.aux_word(builder::tir(12, 1), big);          // 3: a pointer to a structure
    b.aux_word(builder::rndx(0, 1), big);          // 4: the structure at symbol 1 of this file
    b.symbol(shapes, 0, stFile, scText, 13);       // 0
    // A block's index is the symbol after its end, here 5 with the end at 4, and the end points
    // back to 1. The size is 8 bytes while members are placed in bits, so `y` at 32 is byte 4.
    b.symbol(point, 8, stBlock, scInfo, 5);        // 1
    b.symbol(x, 0, stMember, scInfo, 0);           // 2
    b.symbol(y, 32, stMember, scInfo, 0);          // 3
    b.symbol(point, 0, stEnd, scInfo, 1);          // 4
    // Its index is an auxiliary entry: entry 1 holds 11, the symbol after the procedure's end, and
    // entry 2 the return type.
    b.symbol(area, 0x1000, stProc, scText, 1);     // 5
    b.symbol(p, 8, stParam, scAbs, 3);             // 6
    b.symbol(0, 0, stBlock, scText, 10);           // 7
    // The value is -4 as a 32-bit word.
    b.symbol(result, 0xfffffffc, stLocal, scAbs, 0); // 8
    b.symbol(0, 0x20, stEnd, scText, 7);           // 9
    b.symbol(area, 0x20, stEnd, scText, 5);        // 10
    b.symbol(counter, 0x2000, stStatic, scData, 0); // 11
    b.symbol(shapes, 0, stEnd, scText, 0);         // 12
    b.table[lines] = {0x00, 0x11, 0x81, 0x00, 0x02, 0x00};
    b.file({.adr = 0x1000, .rss = shapes, .iss_base = 0, .cb_ss = static_cast<std::int32_t>(lines_base),
            .isym_base = 0, .csym = 13, .cline = 4, .ipd_first = 0, .cpd = 1, .iaux_base = 0, .caux = 5,
            .big_endian = true, .cb_line_offset = 0, .cb_line = 6});
    b.procedure({.adr = 0x1000, .isym = 5, .iline = 0, .framereg = 1, .ln_low = 10, .ln_high = 13});

    // lines.c
    auto s = [&](std::string_view text) { return b.string(text, lines_base); };
    // Gives this file its own empty name at offset 0, which the symbols below with a name of 0
    // rely on.
    s("");
    const std::int32_t lines_name = s("lines.c"), marker = s("@stabs"), twice = s("twice");
    // Indices are relative to the file: 4 is the symbol after the end of "twice" at 3, and entry 5
    // of the whole table is entry 0 here.
    b.aux_word(4, little);                                  // 5: the end of "twice"
    b.symbol(lines_name, 0, stFile, scText, nil);           // 0
    b.symbol(marker, 0, stNil, scInfo, nil);                // 1
    b.symbol(twice, 0x1040, stProc, scText, 0);             // 2
    b.symbol(0, 0x10, stEnd, scText, 2);                    // 3
    b.symbol(s("lines.c"), 0x1040, stLabel, scInfo, stab + 0x64);
    b.symbol(s("int:t1=r1;-2147483648;2147483647;"), 0, stNil, scInfo, stab + 0x80);
    // The text ends in one backslash, which continues the stab in the next symbol, so the two must
    // stay adjacent.
    b.symbol(s("colour:T2=eRED:0,\\"), 0, stNil, scInfo, stab + 0x80);
    b.symbol(s("GREEN:1,;"), 0, stNil, scInfo, stab + 0x80);
    b.symbol(s("twice:F1"), 0x1040, stNil, scInfo, stab + 0x24);
    b.symbol(s("n:p1"), 8, stNil, scInfo, stab + 0xa0);
    // For these labels the index is a line number: 20 at 0x1040, then 21 at 0x1048.
    b.symbol(0, 0x1040, stLabel, scText, 20);
    b.symbol(0, 0x1048, stLabel, scText, 21);
    b.symbol(0, 0x10, stNil, scInfo, stab + 0x24);
    b.symbol(0, 0x1050, stNil, scInfo, stab + 0x64);
    // Must come after the last call of `s`, since the string size is measured here. The bases skip
    // what "shapes.c" used: 13 symbols, 5 auxiliary entries and one procedure.
    b.file({.adr = 0x1040, .rss = lines_name, .iss_base = static_cast<std::int32_t>(lines_base),
            .cb_ss = static_cast<std::int32_t>(b.table[strings].size() - lines_base), .isym_base = 13, .csym = 14,
            .ipd_first = 1, .cpd = 1, .iaux_base = 5, .caux = 1, .big_endian = false});
    // Symbol 2 counts from this file's base, so it is symbol 15 of the table.
    b.procedure({.adr = 0x1040, .isym = 2, .iline = -1});

    b.external(0, "area", 0x1000, stProc, scText, 1);
    b.external(0, "total", 0x2004, stGlobal, scData, 0);
    // Belongs to no file, so the file is -1 and there is no auxiliary entry to name.
    b.external(-1, "printf", 0, stProc, scUndefined, nil);
    b.external(1, "twice", 0x1040, stProc, scText, 0);
    return b.image();
}

} // namespace kiv::ecoff_test

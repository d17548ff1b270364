// The entry types of a stabs table. The low bit marks an external symbol; any of the top three, a debugging entry.
#pragma once

#include <cstdint>

namespace kiv {

enum stab_code : std::uint8_t {
    N_UNDF = 0x00,
    N_EXT = 0x01,
    N_ABS = 0x02,
    N_TEXT = 0x04,
    N_DATA = 0x06,
    N_BSS = 0x08,
    N_INDR = 0x0a,
    N_FN_SEQ = 0x0c,
    N_SETA = 0x14,
    N_SETT = 0x16,
    N_SETD = 0x18,
    N_SETB = 0x1a,
    N_SETV = 0x1c,
    N_FN = 0x1f,
    N_GSYM = 0x20,
    N_FNAME = 0x22,
    N_FUN = 0x24,
    N_STSYM = 0x26,
    N_LCSYM = 0x28,
    N_MAIN = 0x2a,
    N_ROSYM = 0x2c,
    N_PC = 0x30,
    N_NSYMS = 0x32,
    N_NOMAP = 0x34,
    N_OBJ = 0x38,
    N_OPT = 0x3c,
    N_RSYM = 0x40,
    N_M2C = 0x42,
    N_SLINE = 0x44,
    N_DSLINE = 0x46,
    N_BSLINE = 0x48,
    N_DEFD = 0x4a,
    N_EHDECL = 0x50,
    N_CATCH = 0x54,
    N_SSYM = 0x60,
    N_ENDM = 0x62,
    N_SO = 0x64,
    N_ALIAS = 0x6c,
    N_LSYM = 0x80,
    N_BINCL = 0x82,
    N_SOL = 0x84,
    N_PSYM = 0xa0,
    N_EINCL = 0xa2,
    N_ENTRY = 0xa4,
    N_LBRAC = 0xc0,
    N_EXCL = 0xc2,
    N_SCOPE = 0xc4,
    N_PATCH = 0xd0,
    N_RBRAC = 0xe0,
    N_BCOMM = 0xe2,
    N_ECOMM = 0xe4,
    N_ECOML = 0xe8,
    N_NBTEXT = 0xf0,
    N_NBDATA = 0xf2,
    N_NBBSS = 0xf4,
    N_NBSTS = 0xf6,
    N_NBLCS = 0xf8,
    N_LENG = 0xfe,
};

inline constexpr std::uint8_t N_STAB = 0xe0;
inline constexpr std::uint8_t N_TYPE = 0x1e; // the section part of a plain symbol's type

// One entry of the table, decoded.
struct stab_entry {
    std::uint32_t strx = 0;
    std::uint8_t type = 0;
    std::uint8_t other = 0;
    std::uint16_t desc = 0;
    std::uint32_t value = 0;
};

} // namespace kiv

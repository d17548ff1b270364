// The numbers of the ELF format.
#pragma once

#include <cstdint>

namespace kiv {

// Bytes of the identification, and their values.
enum : uint8_t { EI_CLASS = 4, EI_DATA = 5, EI_VERSION = 6, EI_OSABI = 7, EI_ABIVERSION = 8, EI_NIDENT = 16 };
enum : uint8_t { ELFCLASS32 = 1, ELFCLASS64 = 2, ELFDATA2LSB = 1, ELFDATA2MSB = 2, EV_CURRENT = 1 };
enum : uint8_t {
    ELFOSABI_NONE = 0,
    ELFOSABI_HPUX = 1,
    ELFOSABI_NETBSD = 2,
    ELFOSABI_GNU = 3,
    ELFOSABI_SOLARIS = 6,
    ELFOSABI_FREEBSD = 9,
    ELFOSABI_OPENBSD = 12,
    ELFOSABI_OPENVMS = 13,
};

enum : uint16_t { ET_NONE, ET_REL, ET_EXEC, ET_DYN, ET_CORE };
enum : uint16_t { EM_NONE = 0, EM_PPC_OLD = 17, EM_PPC = 20, EM_PPC_UNOFFICIAL = 0x9025 };

// What the header holds for a count or an index that only section header 0 has room for.
enum : uint16_t { PN_XNUM = 0xffff, SHN_XINDEX = 0xffff };

// Section indices as they are held in memory: the reserved ones are moved to the top of 32 bits, out of the way of
// real indices in files with very many sections.
enum : uint32_t {
    SHN_UNDEF = 0,
    SHN_FILE_LORESERVE = 0xff00,
    SHN_BAD = 0xfffffeff,
    SHN_LORESERVE = 0xffffff00,
    SHN_ABS = 0xfffffff1,
    SHN_COMMON = 0xfffffff2,
};

enum : uint32_t {
    SHT_NULL = 0,
    SHT_PROGBITS = 1,
    SHT_SYMTAB = 2,
    SHT_STRTAB = 3,
    SHT_RELA = 4,
    SHT_HASH = 5,
    SHT_DYNAMIC = 6,
    SHT_NOTE = 7,
    SHT_NOBITS = 8,
    SHT_REL = 9,
    SHT_SHLIB = 10,
    SHT_DYNSYM = 11,
    SHT_INIT_ARRAY = 14,
    SHT_FINI_ARRAY = 15,
    SHT_PREINIT_ARRAY = 16,
    SHT_GROUP = 17,
    SHT_SYMTAB_SHNDX = 18,
    SHT_LOOS = 0x60000000,
    SHT_GNU_ATTRIBUTES = 0x6ffffff5,
    SHT_GNU_HASH = 0x6ffffff6,
    SHT_GNU_LIBLIST = 0x6ffffff7,
    SHT_GNU_verdef = 0x6ffffffd,
    SHT_GNU_verneed = 0x6ffffffe,
    SHT_GNU_versym = 0x6fffffff,
    SHT_LOPROC = 0x70000000,
    SHT_PPC_ORDERED = 0x7fffffff,
    SHT_LOUSER = 0x80000000,
};

enum : uint32_t {
    SHF_WRITE = 0x1,
    SHF_ALLOC = 0x2,
    SHF_EXECINSTR = 0x4,
    SHF_MERGE = 0x10,
    SHF_STRINGS = 0x20,
    SHF_INFO_LINK = 0x40,
    SHF_LINK_ORDER = 0x80,
    SHF_OS_NONCONFORMING = 0x100,
    SHF_GROUP = 0x200,
    SHF_TLS = 0x400,
    SHF_COMPRESSED = 0x800,
    SHF_PPC_VLE = 0x10000000,
    SHF_EXCLUDE = 0x80000000,
};

enum : uint32_t { GRP_COMDAT = 0x1 };

enum : uint32_t {
    PT_NULL = 0,
    PT_LOAD = 1,
    PT_DYNAMIC = 2,
    PT_INTERP = 3,
    PT_NOTE = 4,
    PT_SHLIB = 5,
    PT_PHDR = 6,
    PT_TLS = 7,
    PT_GNU_EH_FRAME = 0x6474e550,
    PT_GNU_STACK = 0x6474e551,
    PT_GNU_RELRO = 0x6474e552,
};

enum : uint32_t { PF_X = 0x1, PF_W = 0x2, PF_R = 0x4, PF_PPC_VLE = 0x10000000 };

enum : uint8_t { STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2, STB_GNU_UNIQUE = 10 };
enum : uint8_t {
    STT_NOTYPE = 0,
    STT_OBJECT = 1,
    STT_FUNC = 2,
    STT_SECTION = 3,
    STT_FILE = 4,
    STT_COMMON = 5,
    STT_TLS = 6,
    STT_RELC = 8,
    STT_SRELC = 9,
    STT_GNU_IFUNC = 10,
};
enum : uint8_t { STV_DEFAULT, STV_INTERNAL, STV_HIDDEN, STV_PROTECTED };
enum : uint16_t { VERSYM_VERSION = 0x7fff, VERSYM_HIDDEN = 0x8000 };

// Tags of ".dynamic".
enum : uint32_t {
    DT_NULL = 0,
    DT_NEEDED = 1,
    DT_PLTRELSZ = 2,
    DT_PLTGOT = 3,
    DT_HASH = 4,
    DT_STRTAB = 5,
    DT_SYMTAB = 6,
    DT_RELA = 7,
    DT_RELASZ = 8,
    DT_RELAENT = 9,
    DT_STRSZ = 10,
    DT_SYMENT = 11,
    DT_INIT = 12,
    DT_FINI = 13,
    DT_SONAME = 14,
    DT_RPATH = 15,
    DT_SYMBOLIC = 16,
    DT_REL = 17,
    DT_RELSZ = 18,
    DT_RELENT = 19,
    DT_PLTREL = 20,
    DT_DEBUG = 21,
    DT_TEXTREL = 22,
    DT_JMPREL = 23,
    DT_BIND_NOW = 24,
    DT_INIT_ARRAY = 25,
    DT_FINI_ARRAY = 26,
    DT_INIT_ARRAYSZ = 27,
    DT_FINI_ARRAYSZ = 28,
    DT_RUNPATH = 29,
    DT_FLAGS = 30,
    DT_PREINIT_ARRAY = 32,
    DT_PREINIT_ARRAYSZ = 33,
    DT_GNU_HASH = 0x6ffffef5,
    DT_DEPAUDIT = 0x6ffffefb,
    DT_AUDIT = 0x6ffffefc,
    DT_VERSYM = 0x6ffffff0,
    DT_RELACOUNT = 0x6ffffff9,
    DT_RELCOUNT = 0x6ffffffa,
    DT_FLAGS_1 = 0x6ffffffb,
    DT_VERDEF = 0x6ffffffc,
    DT_VERDEFNUM = 0x6ffffffd,
    DT_VERNEED = 0x6ffffffe,
    DT_VERNEEDNUM = 0x6fffffff,
    DT_PPC_GOT = 0x70000000,
    DT_AUXILIARY = 0x7ffffffd,
    DT_FILTER = 0x7fffffff,
};

// Bits of DT_FLAGS and DT_FLAGS_1, and of version definitions.
enum : uint32_t { DF_SYMBOLIC = 0x2, DF_TEXTREL = 0x4, DF_BIND_NOW = 0x8, DF_STATIC_TLS = 0x10 };
enum : uint32_t { DF_1_NODELETE = 0x8, DF_1_INITFIRST = 0x20, DF_1_NOOPEN = 0x40 };
enum : uint16_t { VER_FLG_BASE = 1, VER_FLG_WEAK = 2 };

// Notes of object files, then of core files.
enum : uint32_t { NT_GNU_ABI_TAG = 1, NT_GNU_BUILD_ID = 3, NT_STAPSDT = 3 };
enum : uint32_t {
    NT_PRSTATUS = 1,
    NT_FPREGSET = 2,
    NT_PRPSINFO = 3,
    NT_AUXV = 6,
    NT_PSINFO = 13,
    NT_WIN32PSTATUS = 18
};

// Object attributes: the vendors, and the tags that matter here.
enum ruk_elf_attr_vendor { OBJ_ATTR_PROC, OBJ_ATTR_GNU };
enum : uint32_t { Tag_File = 1, Tag_GNU_Power_ABI_FP = 4, Tag_GNU_Power_ABI_Vector = 8, Tag_compatibility = 32 };

} // namespace kiv

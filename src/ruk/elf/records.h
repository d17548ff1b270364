// The records of a 32-bit ELF file, and their conversion from and to the bytes of either order.
#pragma once

#include "ruk/elf/elf.h"
#include "utility/byte_cursor.h"

#include <optional>
#include <span>
#include <vector>

namespace kiv {

// Sizes in the file.
struct ruk_elf_size_info {
    static constexpr uint32_t ehdr_size = 52;
    static constexpr uint32_t phdr_size = 32;
    static constexpr uint32_t shdr_size = 40;
    static constexpr uint32_t rel_size = 8;
    static constexpr uint32_t rela_size = 12;
    static constexpr uint32_t sym_size = 16;
    static constexpr uint32_t dyn_size = 8;
    static constexpr uint32_t verdef_size = 20;
    static constexpr uint32_t verdaux_size = 8;
    static constexpr uint32_t verneed_size = 16;
    static constexpr uint32_t vernaux_size = 16;
    static constexpr uint32_t versym_size = 2;
    static constexpr uint32_t word_size = 4; // an entry of a group, a hash table or the extended section indices
    static constexpr int address_bits = 32;
};

struct ruk_elf_rel {
    ruk_vma r_offset = 0;
    uint32_t r_info = 0;

    uint32_t symbol_index() const { return r_info >> 8; }
    uint32_t type() const { return r_info & 0xff; }
};

struct ruk_elf_rela : ruk_elf_rel {
    int32_t r_addend = 0;
};

struct ruk_elf_dyn {
    uint32_t d_tag = 0;
    uint32_t d_val = 0;
};

struct ruk_elf_verdaux {
    uint32_t vda_name = 0;
    uint32_t vda_next = 0;
    const char* vda_nodename = "";
};

struct ruk_elf_verdef {
    uint16_t vd_version = 0;
    uint16_t vd_flags = 0;
    uint16_t vd_ndx = 0;
    uint16_t vd_cnt = 0;
    uint32_t vd_hash = 0;
    uint32_t vd_aux = 0;
    uint32_t vd_next = 0;
    const char* vd_nodename = "";
    std::vector<ruk_elf_verdaux> auxiliaries = {};
};

struct ruk_elf_vernaux {
    uint32_t vna_hash = 0;
    uint16_t vna_flags = 0;
    uint16_t vna_other = 0;
    uint32_t vna_name = 0;
    uint32_t vna_next = 0;
    const char* vna_nodename = "";
};

struct ruk_elf_verneed {
    uint16_t vn_version = 0;
    uint16_t vn_cnt = 0;
    uint32_t vn_file = 0;
    uint32_t vn_aux = 0;
    uint32_t vn_next = 0;
    const char* vn_filename = "";
    std::vector<ruk_elf_vernaux> auxiliaries = {};
};

// Each layout is written down once, and serves both directions: IO is handed every field with its width in the file.
// clang-format off
void elf_layout(auto io, ruk_elf_header& r)
{
    for (byte& b : r.e_ident) io(1, b);
    io(2, r.e_type, r.e_machine);
    io(4, r.e_version, r.e_entry, r.e_phoff, r.e_shoff, r.e_flags);
    io(2, r.e_ehsize, r.e_phentsize, r.e_phnum, r.e_shentsize, r.e_shnum, r.e_shstrndx);
}
void elf_layout(auto io, ruk_elf_section_header& r)
{
    io(4, r.sh_name, r.sh_type, r.sh_flags, r.sh_addr, r.sh_offset, r.sh_size, r.sh_link, r.sh_info);
    io(4, r.sh_addralign, r.sh_entsize);
}
void elf_layout(auto io, ruk_elf_program_header& r)
{
    io(4, r.p_type, r.p_offset, r.p_vaddr, r.p_paddr, r.p_filesz, r.p_memsz, r.p_flags, r.p_align);
}
void elf_layout(auto io, ruk_elf_sym& r)
{
    io(4, r.st_name, r.st_value, r.st_size);
    io(1, r.st_info, r.st_other);
    io(2, r.st_shndx);
}
void elf_layout(auto io, ruk_elf_verdef& r)
{
    io(2, r.vd_version, r.vd_flags, r.vd_ndx, r.vd_cnt);
    io(4, r.vd_hash, r.vd_aux, r.vd_next);
}
void elf_layout(auto io, ruk_elf_verneed& r)
{
    io(2, r.vn_version, r.vn_cnt);
    io(4, r.vn_file, r.vn_aux, r.vn_next);
}
void elf_layout(auto io, ruk_elf_vernaux& r)
{
    io(4, r.vna_hash);
    io(2, r.vna_flags, r.vna_other);
    io(4, r.vna_name, r.vna_next);
}
void elf_layout(auto io, ruk_elf_verdaux& r) { io(4, r.vda_name, r.vda_next); }
void elf_layout(auto io, ruk_elf_rel& r)     { io(4, r.r_offset, r.r_info); }
void elf_layout(auto io, ruk_elf_rela& r)    { io(4, r.r_offset, r.r_info, r.r_addend); }
void elf_layout(auto io, ruk_elf_dyn& r)     { io(4, r.d_tag, r.d_val); }
// clang-format on

// A field of a width that is known where the record is laid out, read by the reader of that width.
inline uint64_t ruk_elf_read_field(byte_cursor& in, size_t width)
{
    switch (width) {
    case 1: return in.u8();
    case 2: return in.u16();
    case 4: return in.u32();
    case 8: return in.u64();
    default: return in.unsigned_of_size(width);
    }
}

template <typename Record>
Record ruk_elf_swap_in(byte_cursor& in)
{
    Record record;
    elf_layout(
        [&]<typename... Field>(size_t width, Field&... fields) {
            ((fields = static_cast<Field>(ruk_elf_read_field(in, width))), ...);
        },
        record);
    return record;
}

inline void ruk_elf_append(std::vector<byte>& out, byte_order order, size_t width, uint64_t number)
{
    out.resize(out.size() + width);
    store_unsigned(out.data() + out.size() - width, width, order, number);
}

// Appends the record to OUT.
template <typename Record>
void ruk_elf_swap_out(std::vector<byte>& out, byte_order order, Record record)
{
    elf_layout([&](size_t width, auto&... fields) { (ruk_elf_append(out, order, width, fields), ...); }, record);
}

// These know the escapes for numbers that do not fit their fields. EXTENDED_INDEX is the symbol's entry in the table
// of extended section indices: without one, a symbol that needs it cannot be read; and writing returns what belongs
// there.
void ruk_elf32_swap_ehdr_out(std::vector<byte>& out, byte_order order, ruk_elf_header header);
std::optional<ruk_elf_sym> ruk_elf32_swap_symbol_in(byte_cursor& in, std::optional<uint32_t> extended_index);
std::optional<uint32_t> ruk_elf32_swap_symbol_out(std::vector<byte>& out, byte_order order, ruk_elf_sym symbol);

// Whether the identification is that of a 32-bit file in the vector's order; the version is the caller's to check.
bool ruk_elf_ident_suits(const ruk_elf_header& header, const ruk_target* target);

// The hash functions of ".hash" and of ".gnu.hash".
uint32_t ruk_elf_hash(std::string_view name);
uint32_t ruk_elf_hash33(std::string_view name);

} // namespace kiv

// The conversions of ELF records that do more than copy fields.
#include "ruk/elf/records.h"

#include "ruk/target.h"

#include <algorithm>

namespace kiv {

void ruk_elf32_swap_ehdr_out(std::vector<byte>& out, byte_order order, ruk_elf_header header)
{
    header.e_phnum = std::min<uint32_t>(header.e_phnum, PN_XNUM);
    if (header.e_shnum >= SHN_FILE_LORESERVE)
        header.e_shnum = 0;
    if (header.e_shstrndx >= SHN_FILE_LORESERVE)
        header.e_shstrndx = SHN_XINDEX;
    ruk_elf_swap_out(out, order, header);
}

std::optional<ruk_elf_sym> ruk_elf32_swap_symbol_in(byte_cursor& in, std::optional<uint32_t> extended_index)
{
    auto symbol = ruk_elf_swap_in<ruk_elf_sym>(in);
    if (symbol.st_shndx == SHN_XINDEX) {
        if (!extended_index)
            return std::nullopt;
        symbol.st_shndx = *extended_index;
    } else if (symbol.st_shndx >= SHN_FILE_LORESERVE) {
        symbol.st_shndx += SHN_LORESERVE - SHN_FILE_LORESERVE;
    }
    return symbol;
}

std::optional<uint32_t> ruk_elf32_swap_symbol_out(std::vector<byte>& out, byte_order order, ruk_elf_sym symbol)
{
    std::optional<uint32_t> extended_index;
    if (symbol.st_shndx >= SHN_FILE_LORESERVE && symbol.st_shndx < SHN_LORESERVE)
        extended_index = std::exchange(symbol.st_shndx, SHN_XINDEX);
    ruk_elf_swap_out(out, order, symbol);
    return extended_index;
}

bool ruk_elf_ident_suits(const ruk_elf_header& header, const ruk_target* target)
{
    const byte encoding = target->header_order() == byte_order::big ? ELFDATA2MSB : ELFDATA2LSB;
    return text_of(header.e_ident).starts_with("\177ELF") && header.e_ident[EI_CLASS] == ELFCLASS32 &&
           header.e_ident[EI_DATA] == encoding;
}

uint32_t ruk_elf_hash(std::string_view name)
{
    uint32_t hash = 0;
    for (unsigned char c : name) {
        hash = (hash << 4) + c;
        const uint32_t top = hash & 0xf0000000;
        hash = (hash ^ top >> 24) & ~top;
    }
    return hash;
}

uint32_t ruk_elf_hash33(std::string_view name)
{
    uint32_t hash = 5381;
    for (unsigned char c : name)
        hash = hash * 33 + c;
    return hash;
}

} // namespace kiv

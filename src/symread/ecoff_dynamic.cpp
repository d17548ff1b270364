// Minimal symbols from the dynamic symbol table of an Alpha ECOFF file: trampolines for the functions that a shared
// library defines, and, for a stripped file, its own functions and variables.
#include "ruk/section.h"
#include "symread/mdebug_reading.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "utility/byte_order.h"

#include <cstring>
#include <optional>

namespace kiv {

namespace {

constexpr std::uint32_t DT_NULL = 0, DT_MIPS_LOCAL_GOTNO = 0x7000000a, DT_MIPS_GOTSYM = 0x70000013;
constexpr std::size_t dynamic_entry_size = 16, dynsym_entry_size = 24, got_entry_size = 8;
constexpr int SHN_ALLOCOMMON = -256, SHN_TEXT = -255, SHN_DATA = -254, SHN_ABS = -15;

struct dynamic_sections {
    ruk_section* dynsym = nullptr;
    ruk_section* dynstr = nullptr;
    ruk_section* dynamic = nullptr;
    ruk_section* got = nullptr;
};

void note_dynamic_section(ruk_section* section, dynamic_sections& found)
{
    const std::string_view name = section->name;
    if (name == ".dynsym")
        found.dynsym = section;
    else if (name == ".dynstr")
        found.dynstr = section;
    else if (name == ".dynamic")
        found.dynamic = section;
    else if (name == ".got")
        found.got = section;
}

std::optional<std::vector<byte>> read_whole(ruk_file* open, ruk_section* section)
{
    std::vector<byte> bytes(section->size);
    if (!ruk_get_section_contents(open, section, bytes, 0))
        return std::nullopt;
    return bytes;
}

} // namespace

void read_dynamic_minimal_symbols(objfile* file, minimal_symbol_collection& msyms)
{
    ruk_file* open = file->oruk.get();
    if (!open)
        return;
    dynamic_sections found;
    for (ruk_section* section : open->sections)
        note_dynamic_section(section, found);
    if (!found.dynsym || !found.dynstr || !found.dynamic || !found.got)
        return;
    std::optional<std::vector<byte>> dynsym = read_whole(open, found.dynsym);
    std::optional<std::vector<byte>> dynstr = dynsym ? read_whole(open, found.dynstr) : std::nullopt;
    std::optional<std::vector<byte>> dynamic = dynstr ? read_whole(open, found.dynamic) : std::nullopt;
    std::optional<std::vector<byte>> got = dynamic ? read_whole(open, found.got) : std::nullopt;
    if (!got)
        return;
    const byte_order order = open->byteorder() == byte_order::little ? byte_order::little : byte_order::big;

    std::optional<std::uint32_t> local_got_count, first_got_symbol;
    for (std::size_t at = 0; at + dynamic_entry_size <= dynamic->size(); at += dynamic_entry_size) {
        const std::uint32_t tag = load_u32(dynamic->data() + at, order);
        const std::uint32_t value = load_u32(dynamic->data() + at + 8, order);
        if (tag == DT_NULL)
            break;
        if (tag == DT_MIPS_LOCAL_GOTNO && !local_got_count)
            local_got_count = value;
        else if (tag == DT_MIPS_GOTSYM && !first_got_symbol)
            first_got_symbol = value;
    }
    if (!local_got_count || !first_got_symbol)
        return;

    const std::size_t count = dynsym->size() / dynsym_entry_size;
    const bool stripped = open->symcount == 0;
    for (std::size_t i = 1; i < count; ++i) {
        check_quit();
        const byte* entry = dynsym->data() + i * dynsym_entry_size;
        const std::uint32_t name_offset = load_u32(entry, order);
        core_addr value = static_cast<core_addr>(load_u64(entry + 8, order));
        const unsigned info = entry[20];
        int section = load_u16(entry + 22, order);
        if (section > 0xfeff)
            section -= 0x10000;
        const bool global = (info >> 4) == 1;
        const bool function = (info & 15) == 2;
        if (name_offset >= dynstr->size())
            continue;
        const char* name = reinterpret_cast<const char*>(dynstr->data()) + name_offset;
        const std::size_t room = dynstr->size() - name_offset;
        if (!std::memchr(name, 0, room) || name[0] == '\0' || name[0] == '.')
            continue;

        minimal_symbol_kind kind = minsym_unknown;
        if (section == 0) {
            if (!global || !function)
                continue;
            kind = minsym_solib_trampoline;
            if (value == 0) {
                const std::int64_t slot = (static_cast<std::int64_t>(i) - *first_got_symbol + *local_got_count) *
                                          static_cast<std::int64_t>(got_entry_size);
                if (slot >= 0 && static_cast<std::uint64_t>(slot) + got_entry_size <= got->size())
                    value = static_cast<core_addr>(load_u64(got->data() + slot, order));
            }
            if (value == 0)
                continue;
        } else {
            if (!stripped)
                continue;
            switch (section) {
            case SHN_TEXT:
                kind = global ? minsym_text : minsym_file_text;
                value += mdebug_text_offset(file);
                break;
            case SHN_DATA:
                kind = global ? minsym_data : minsym_file_data;
                value += mdebug_data_offset(file);
                break;
            case SHN_ALLOCOMMON:
                kind = global ? minsym_bss : minsym_file_bss;
                value += mdebug_bss_offset(file);
                break;
            case SHN_ABS: kind = minsym_abs; break;
            default: continue;
            }
        }
        msyms.record_minimal_symbol_default_section(name, value, kind);
    }
}

} // namespace kiv

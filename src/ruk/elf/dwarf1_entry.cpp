// The DWARF 1 entry reader. Every attribute's form, in the low four bits of its code, says how long its value is,
// so the five that line lookup wants are taken and the others skipped.
#include "ruk/elf/dwarf1_entry.h"

#include "ruk/file.h"
#include "ruk/target.h"
#include "utility/byte_cursor.h"

#include <cstring>

namespace kiv {

namespace {

enum : uint16_t {
    AT_sibling = 0x0012,
    AT_name = 0x0038,
    AT_stmt_list = 0x0106,
    AT_low_pc = 0x0111,
    AT_high_pc = 0x0121,
};

enum : uint8_t {
    FORM_ADDR = 1,
    FORM_REF = 2,
    FORM_BLOCK2 = 3,
    FORM_BLOCK4 = 4,
    FORM_DATA2 = 5,
    FORM_DATA4 = 6,
    FORM_DATA8 = 7,
    FORM_STRING = 8,
};

} // namespace

bool ruk_dwarf1_parse_die(const ruk_file* file, ruk_dwarf1_entry& entry, std::span<const byte> section, size_t at)
{
    entry = {};
    if (at > section.size())
        return false;
    byte_cursor in(section, file->target->data_order());
    in.seek(at);
    entry.entry_length = in.u32();
    if (!in.ok() || entry.entry_length == 0 || entry.entry_length > section.size() - at)
        return false;
    if (entry.entry_length < 6) {
        entry.tag = 0;
        return true;
    }
    entry.tag = in.u16();
    const size_t end = at + entry.entry_length;
    // A value that runs past the entry is still read, but never past the section.
    while (in.ok() && in.offset() < end) {
        const uint16_t code = in.u16();
        switch (code & 0xf) {
        case FORM_ADDR: {
            const uint32_t address = in.u32();
            if (code == AT_low_pc)
                entry.low_pc = address;
            else if (code == AT_high_pc)
                entry.high_pc = address;
            break;
        }
        case FORM_REF:
        case FORM_DATA4: {
            const uint32_t value = in.u32();
            if (code == AT_sibling) {
                entry.sibling_offset = value;
            } else if (code == AT_stmt_list) {
                entry.line_table_offset = value;
                entry.has_line_table = true;
            }
            break;
        }
        case FORM_BLOCK2: in.skip(in.u16()); break;
        case FORM_BLOCK4: in.skip(in.u32()); break;
        case FORM_DATA2: in.skip(2); break;
        case FORM_DATA8: in.skip(8); break;
        case FORM_STRING: {
            const std::span<const byte> rest = in.rest();
            if (!std::memchr(rest.data(), 0, rest.size())) {
                in.fail(); // a name that the section does not end
                break;
            }
            const std::string_view text = in.string();
            if (code == AT_name)
                entry.name = text.data();
            break;
        }
        default: break;
        }
    }
    return true;
}

} // namespace kiv

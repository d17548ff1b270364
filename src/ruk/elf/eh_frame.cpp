// ".eh_frame" in a link: each input is parsed into its CIEs and FDEs, the FDEs of discarded code are dropped, equal
// CIEs of different inputs become one, and ".eh_frame_hdr" gets a sorted table of every FDE that is kept.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include "utility/hash_table.h"

#include <algorithm>
#include <functional>
#include <cstring>

namespace kiv {

namespace {

// Edits call-frame data in stages that share the link hash table's eh_frame_data and one parsed
// record for each input section. Parsing splits a section into entries, marks them removed and
// chains FDEs to the code they describe; garbage collection follows those chains to keep what the
// frames refer to. The discard pass then clears the mark on what is needed, merges CIEs and
// assigns new offsets and sizes. Offset mapping and writing rely on these, and writing also
// gathers the addresses that the header writer sorts. The stages therefore have to run in that
// order, with the header written last.
enum : uint8_t {
    DW_EH_PE_omit = 0xff,
    DW_EH_PE_absptr = 0x00,
    DW_EH_PE_sdata4 = 0x0b,
    DW_EH_PE_pcrel = 0x10,
    DW_EH_PE_textrel = 0x20,
    DW_EH_PE_datarel = 0x30,
    DW_EH_PE_aligned = 0x50,
};

// Counted in bytes: a CIE with 50 bytes of initial instructions can still be merged, one with 51
// cannot.
constexpr size_t kept_instructions = 50;

// The bytes of a pointer in ENCODING; 0 for one that cannot be used.
uint32_t encoded_width(uint8_t encoding, uint32_t pointer_size)
{
    if (encoding == DW_EH_PE_omit)
        return 0;
    // This turns away the applications 0x60 and 0x70. The indirect bit, 0x80, plays no part in the
    // test or in the width.
    if ((encoding & 0x60) == 0x60)
        return 0;
    // The mask also drops the sign bit, so 0x03, 0x0b and 0x1b all give 4. Format 1, a LEB128
    // number, has no fixed width and falls to 0.
    switch (encoding & 7) {
    case 0: return pointer_size;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

// A bounded reader over one entry.
struct eh_reader {
    // The reader keeps at <= end <= bytes.size(). Reads stop at end, not at the end of the
    // section, so that one entry cannot take bytes from the next.
    std::span<const byte> bytes;
    size_t at = 0;
    size_t end = 0;

    bool skip(size_t count)
    {
        // Comparing with what is left cannot wrap, while at + count could for a huge count taken
        // from the data. A failed skip moves to the end, so later reads fail as well.
        if (count > end - at) {
            at = end;
            return false;
        }
        at += count;
        return true;
    }
    std::optional<uint8_t> u8()
    {
        if (at >= end)
            return std::nullopt;
        return bytes[at++];
    }
    std::optional<uint64_t> uleb()
    {
        uint64_t value = 0;
        for (unsigned shift = 0; at < end; shift += 7) {
            const byte each = bytes[at++];
            // Bits beyond 64 are dropped but their bytes are still consumed, which keeps the
            // reader in step. The bytes e5 8e 26 give 0x65 + (0x0e << 7) + (0x26 << 14) = 624485.
            if (shift < 64)
                value |= uint64_t(each & 0x7f) << shift;
            if (!(each & 0x80))
                return value;
        }
        return std::nullopt;
    }
    std::optional<int64_t> sleb()
    {
        int64_t value = 0;
        unsigned shift = 0;
        for (; at < end; shift += 7) {
            const byte each = bytes[at++];
            if (shift < 64)
                value |= int64_t(each & 0x7f) << shift;
            if (!(each & 0x80)) {
                // Bit 0x40 of the last byte is the sign. A single 0x7c is 124, and setting the
                // bits from 7 upwards makes it -4. The test on the shift avoids shifting by the
                // full width of the type, which is undefined.
                if (shift + 7 < 64 && (each & 0x40))
                    value |= -(int64_t(1) << (shift + 7));
                return value;
            }
        }
        return std::nullopt;
    }
};

// Passes over one call-frame operation; false for one that is not known or that runs past the end.
bool skip_cfa_op(eh_reader& in, uint32_t encoded_size, bool& is_set_loc)
{
    is_set_loc = false;
    const auto first = in.u8();
    if (!first)
        return false;
    // Three operations keep an operand in their low six bits and are told by the top two alone:
    // 0x8e, the offset of register 14, becomes 0x80 and has one more operand to skip.
    const uint8_t op = *first < 0x40 ? *first : (*first & 0xc0);
    switch (op) {
    case 0x00: // nop
    case 0x0a: // remember_state
    case 0x0b: // restore_state
    case 0x2d: // GNU_window_save
    case 0x40: // advance_loc
    case 0xc0: // restore
        return true;
    case 0x80: // offset
    case 0x06: // restore_extended
    case 0x07: // undefined
    case 0x08: // same_value
    case 0x0d: // def_cfa_register
    case 0x0e: // def_cfa_offset
    case 0x13: // def_cfa_offset_sf
    case 0x2e: // GNU_args_size
        return in.uleb().has_value();
    case 0x14: // val_offset
    case 0x15: // val_offset_sf
    case 0x05: // offset_extended
    case 0x09: // register
    case 0x0c: // def_cfa
    case 0x11: // offset_extended_sf
    case 0x2f: // GNU_negative_offset_extended
    case 0x12: // def_cfa_sf
        return in.uleb() && in.uleb();
    case 0x0f: { // def_cfa_expression
        const auto length = in.uleb();
        return length && in.skip(*length);
    }
    case 0x10: // expression
    case 0x16: { // val_expression
        const auto reg = in.uleb();
        const auto length = reg ? in.uleb() : std::nullopt;
        return length && in.skip(*length);
    }
    case 0x01: // set_loc
        // Its operand is a code address in the FDE's encoding, so the caller records where it is
        // in case it must be rewritten when the entry moves.
        is_set_loc = true;
        return in.skip(encoded_size);
    case 0x02: return in.skip(1);
    case 0x03: return in.skip(2);
    case 0x04: return in.skip(4);
    case 0x1d: return in.skip(8);
    // The operands of an unknown operation have no known length, so scanning cannot go on and the
    // whole section is left unedited.
    default: return false;
    }
}

ruk_eh_frame_hdr_info& hdr_info(ruk_link_info& link)
{
    // The table is not tested here; ruk_elf_parse_eh_frame returns before parsing when there is
    // none.
    return ruk_elf_hash_table(link)->eh_frame_data;
}

bool relative_ok(const ruk_file* file, ruk_link_info& link, const ruk_section* section)
{
    // A target's hook decides if it has one; otherwise the default allows the change.
    auto* hook = elf_link_hooks(file).eh_frame_relative_ok;
    return (hook ? hook : ruk_elf_can_make_relative_eh_frame)(file, link, section);
}

bool lsda_relative_ok(const ruk_file* file, ruk_link_info& link, const ruk_section* section)
{
    // This is asked apart from relative_ok, so a target can allow PC-relative code addresses and
    // refuse PC-relative LSDA pointers, or the other way round.
    auto* hook = elf_link_hooks(file).eh_frame_lsda_relative_ok;
    return (hook ? hook : ruk_elf_can_make_relative_eh_frame)(file, link, section);
}

// ENCODING, or the signed form of the pointer size for an absolute one, made PC-relative.
uint8_t made_pc_relative(uint8_t encoding, uint32_t pointer_size)
{
    // With four-byte pointers 0x00 becomes 0x0b and then 0x1b. The signed form is needed because
    // the distance may be negative. The mask leaves out the indirect bit, so 0x80 becomes 0x9b,
    // and an encoding that already has a format, such as 0x03, keeps it and becomes 0x13.
    if ((encoding & 0x7f) == 0)
        encoding |= pointer_size == 2 ? 0x0a : pointer_size == 8 ? 0x0c : 0x0b;
    return encoding | DW_EH_PE_pcrel;
}

// The bytes that an entry gains in its augmentation string and in its augmentation data.
uint32_t added_letters(const ruk_eh_cie_fde& entry)
{
    // The letters are "z" and "R". An FDE has no augmentation string and gains none.
    return entry.is_cie ? uint32_t(entry.add_augmentation_size) + uint32_t(entry.add_fde_encoding) : 0;
}
uint32_t added_data(const ruk_eh_cie_fde& entry)
{
    // A CIE with an empty string gains two letters and two bytes of data, four in all; one that
    // has "z" already gains only "R" and its byte. An FDE gains at most its length byte.
    return uint32_t(entry.add_augmentation_size) + (entry.is_cie ? uint32_t(entry.add_fde_encoding) : 0);
}

uint32_t size_of_output_entry(const ruk_eh_cie_fde& entry, uint32_t alignment)
{
    if (entry.removed)
        return 0;
    // A terminator is not rounded, since with an alignment of 8 it would become longer than its
    // one zero word.
    if (entry.size == 4)
        return 4;
    // An entry of 21 bytes that gains 4 is rounded with an alignment of 4 from 25 to 28.
    const uint32_t size = entry.size + added_letters(entry) + added_data(entry);
    return (size + alignment - 1) / alignment * alignment;
}

uint32_t pointer_size_of(const ruk_file* file, const ruk_section* section)
{
    // The result also serves as the alignment of output entries and so as a divisor; parse()
    // refuses a section for which it is 0.
    auto* hook = elf_link_hooks(file).eh_frame_address_size;
    return (hook ? hook : ruk_elf_eh_frame_address_size)(file, section);
}

// Parses one input section; false where it cannot be edited.
class eh_frame_parser {
public:
    eh_frame_parser(ruk_file* file, ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie,
                    std::span<const byte> bytes)
        : file(file), link(link), section(section), cookie(cookie), bytes(bytes),
          order(file->target->data_order())
    {
    }

    std::unique_ptr<ruk_eh_frame_sec_info> parse();

private:
    bool parse_cie(ruk_eh_cie_fde& entry, eh_reader& in, ruk_eh_cie& cie);
    bool parse_fde(ruk_eh_cie_fde& entry, eh_reader& in, size_t body, uint32_t cie_pointer);
    bool scan_instructions(ruk_eh_cie_fde& entry, eh_reader& in, uint32_t encoded_size, size_t start);

    // Relocations at or behind POSITION that come before it are of no use here.
    bool no_relocation_before(size_t position) const
    {
        // A relocation whose r_info is 0 counts as none.
        return cookie.current >= cookie.relocs.size() || cookie.relocs[cookie.current].r_offset >= position ||
               cookie.relocs[cookie.current].r_info == 0;
    }
    void skip_relocations(size_t position)
    {
        // The cursor moves only forward, in step with the bytes, which works because the
        // relocations are expected in order of r_offset.
        while (cookie.current < cookie.relocs.size() && cookie.relocs[cookie.current].r_offset < position)
            ++cookie.current;
    }
    bool relocation_here(size_t position) const
    {
        return cookie.current < cookie.relocs.size() && cookie.relocs[cookie.current].r_offset == position;
    }

    ruk_file* file;
    ruk_link_info& link;
    ruk_section* section;
    ruk_elf_reloc_cookie& cookie;
    std::span<const byte> bytes;
    byte_order order;
    uint32_t pointer_size = 4;
    ruk_eh_frame_sec_info* info = nullptr;
};

// START is the origin of the recorded operand positions. For an FDE it is the field of the initial
// location, eight bytes into the entry, and write_fde counts from the same place.
bool eh_frame_parser::scan_instructions(ruk_eh_cie_fde& entry, eh_reader& in, uint32_t encoded_size, size_t start)
{
    size_t last_useful = in.at;
    std::vector<uint32_t> set_loc;
    while (in.at < in.end) {
        const size_t op_at = in.at;
        bool is_set_loc = false;
        // A nop does not move last_useful, so those at the end are cut while one between other
        // operations stays.
        if (bytes[op_at] == 0) {
            ++in.at;
            continue;
        }
        if (!skip_cfa_op(in, encoded_size, is_set_loc))
            return false;
        // The operand follows the opcode byte. With START at 0x28 and the operation at 0x34, the
        // operand is recorded as 0x35 - 0x28 = 13.
        if (is_set_loc)
            set_loc.push_back(static_cast<uint32_t>(op_at + 1 - start));
        last_useful = in.at;
    }
    // write_cie does not adjust such operands, so a CIE that has one cannot be edited.
    if (entry.is_cie && !set_loc.empty())
        return false;
    // Trailing padding is cut, and the editor pads again to the alignment.
    entry.size = static_cast<uint32_t>(last_useful - entry.offset);
    // Positions are kept only where the operands are PC-relative or will become so; the writer
    // copies others unchanged.
    if ((entry.fde_encoding & 0x70) == DW_EH_PE_pcrel || entry.make_relative)
        entry.set_loc = std::move(set_loc);
    return true;
}

bool eh_frame_parser::parse_cie(ruk_eh_cie_fde& entry, eh_reader& in, ruk_eh_cie& cie)
{
    entry.is_cie = true;
    // The length is taken before scan_instructions trims the padding, so CIEs that differ only in
    // their padding do not compare equal.
    cie.length = entry.size - 4;
    cie.output_section = section->output_section;
    cie.section = section;
    const auto version = in.u8();
    if (!version || (*version != 1 && *version != 3 && *version != 4))
        return false;
    cie.version = *version;
    const size_t augmentation_start = in.at;
    while (in.at < in.end && bytes[in.at] != 0)
        ++in.at;
    // This refuses a string that has no end inside the entry, and one longer than 19 characters.
    if (in.at >= in.end || in.at - augmentation_start > 19)
        return false;
    cie.augmentation.assign(reinterpret_cast<const char*>(bytes.data() + augmentation_start),
                            in.at - augmentation_start);
    ++in.at;
    if (!no_relocation_before(in.at))
        return false;
    // This old augmentation puts a pointer after the string. It is stepped over with its
    // relocations and its value is not recorded, which is why same_cie will not merge such a CIE.
    if (cie.augmentation == "eh") {
        if (!in.skip(pointer_size))
            return false;
        skip_relocations(in.at);
    }
    if (cie.version == 4) {
        const auto address_size = in.u8();
        const auto segment_size = in.u8();
        // A segment selector would stand before the addresses of each FDE, where parse_fde does
        // not look for one, so its size has to be 0.
        if (!address_size || *address_size != pointer_size || !segment_size || *segment_size != 0)
            return false;
    }
    const auto code_align = in.uleb();
    const auto data_align = code_align ? in.sleb() : std::nullopt;
    if (!data_align)
        return false;
    cie.code_align = static_cast<uint32_t>(*code_align);
    cie.data_align = static_cast<int32_t>(*data_align);
    // The return address column is a plain byte in version 1 and a ULEB128 number in the later
    // versions.
    if (cie.version == 1) {
        const auto column = in.u8();
        if (!column)
            return false;
        cie.ra_column = *column;
    } else {
        const auto column = in.uleb();
        if (!column)
            return false;
        cie.ra_column = static_cast<uint32_t>(*column);
    }
    if (!no_relocation_before(in.at))
        return false;

    // Records whether the length of the augmentation data is a single byte, the only form that
    // write_cie can enlarge. An empty string qualifies, since its length byte would be new.
    bool one_byte_size = cie.augmentation.empty();
    if (cie.augmentation != "eh" && !cie.augmentation.empty() && cie.augmentation[0] == 'z') {
        const size_t size_at = in.at;
        const auto size = in.uleb();
        if (!size)
            return false;
        one_byte_size = in.at == size_at + 1;
        cie.augmentation_size = static_cast<uint32_t>(*size);
        for (char letter : std::string_view(cie.augmentation).substr(1)) {
            switch (letter) {
            case 'L': {
                // The omit value has no width but is accepted: it says that the FDEs carry no LSDA
                // pointer.
                const auto encoding = in.u8();
                if (!encoding || (*encoding != DW_EH_PE_omit && !encoded_width(*encoding, pointer_size)))
                    return false;
                cie.lsda_encoding = *encoding;
                break;
            }
            case 'R': {
                const auto encoding = in.u8();
                if (!encoding || (*encoding != DW_EH_PE_omit && !encoded_width(*encoding, pointer_size)))
                    return false;
                cie.fde_encoding = *encoding;
                break;
            }
            case 'S': break;
            case 'P': {
                const auto encoding = in.u8();
                if (!encoding)
                    return false;
                const uint32_t width = encoded_width(*encoding, pointer_size);
                if (!width)
                    return false;
                cie.per_encoding = *encoding;
                if ((*encoding & 0x70) == DW_EH_PE_aligned) {
                    // The pointer starts at the next multiple of its size, counted from the start
                    // of the section: from 0x13 with four-byte pointers it starts at 0x14 and one
                    // byte is skipped.
                    const size_t aligned = (in.at + pointer_size - 1) / pointer_size * pointer_size;
                    if (!in.skip(aligned - in.at))
                        return false;
                }
                // Counted from eight bytes into the entry, the same origin that
                // ruk_elf_eh_frame_section_offset adds back.
                entry.personality_offset = static_cast<uint8_t>(in.at - entry.offset - 8);
                // Without a relocation here the personality cannot be traced to a symbol, and the
                // section is left unedited.
                if (!no_relocation_before(in.at) || !relocation_here(in.at))
                    return false;
                cie.has_personality = true;
                cie.personality_value = static_cast<ruk_vma>(cookie.current); // the relocation, until resolved
                // Several relocations may apply to the same place; the first is the one recorded.
                while (relocation_here(in.at))
                    ++cookie.current;
                if (!in.skip(width))
                    return false;
                break;
            }
            // An unknown letter may own data of unknown length, which would put the reading of the
            // letters after it out of step.
            default: return false;
            }
        }
    }
    // A shared object wants no dynamic relocations in its frames: absolute pointers become PC-relative, and a CIE
    // that leaves its FDEs' encoding to the default is given one ("R", with "z" where there is no augmentation).
    if (link.make_shared && relative_ok(file, link, section)) {
        // The first case changes an encoding byte that is already there and costs no room. The
        // second inserts one, so the data length has to stay within one byte: 126 may grow to 127,
        // but 127 may not grow.
        if (cie.fde_encoding != DW_EH_PE_omit && (cie.fde_encoding & 0x70) == DW_EH_PE_absptr) {
            entry.make_relative = true;
        } else if (cie.fde_encoding == DW_EH_PE_omit && (cie.per_encoding & 0x70) != DW_EH_PE_aligned &&
                   one_byte_size && cie.augmentation_size + 1 < 0x80 &&
                   (cie.augmentation.empty() || cie.augmentation[0] == 'z')) {
            entry.add_fde_encoding = true;
            entry.make_relative = true;
            entry.add_augmentation_size = cie.augmentation.empty();
        }
    }
    // This only notes that the change is possible. parse_fde decides on it when it meets an FDE
    // with a relocation at its LSDA pointer.
    if (link.make_shared && lsda_relative_ok(file, link, section))
        cie.can_make_lsda_relative =
            cie.lsda_encoding != DW_EH_PE_omit && (cie.lsda_encoding & 0x70) == DW_EH_PE_absptr;
    // This must come after the choice above, which has to tell a missing encoding from an absolute
    // one.
    if (cie.fde_encoding == DW_EH_PE_omit)
        cie.fde_encoding = DW_EH_PE_absptr;
    // The writers are given the entries and not the CIE descriptions, so the encodings they need
    // are copied over.
    entry.fde_encoding = cie.fde_encoding;
    entry.lsda_encoding = cie.lsda_encoding;
    entry.personality_relative = (cie.per_encoding & 0x70) == DW_EH_PE_pcrel;

    const size_t instructions = in.at;
    cie.initial_instructions_length = static_cast<uint32_t>(in.end - instructions);
    cie.initial_instructions.assign(bytes.begin() + instructions,
                                    bytes.begin() + instructions +
                                        std::min<size_t>(cie.initial_instructions_length, kept_instructions));
    // A CIE whose instructions are not all kept cannot be compared with another.
    cie.mergeable = cie.initial_instructions_length <= kept_instructions;
    // A relocation among the instructions would not show when the bytes of two CIEs are compared.
    if (!no_relocation_before(in.end))
        return false;
    return scan_instructions(entry, in, encoded_width(entry.fde_encoding, pointer_size), instructions);
}

bool eh_frame_parser::parse_fde(ruk_eh_cie_fde& entry, eh_reader& in, size_t body, uint32_t cie_pointer)
{
    // The pointer counts back from its own field: a field at 0x34 that holds 0x34 names the CIE at
    // 0. A pointer larger than its position wraps here and is refused below.
    const size_t cie_offset = body - cie_pointer;
    ruk_eh_cie_fde* cie = nullptr;
    // Only entries parsed so far are searched, so a CIE has to come before its FDEs.
    for (ruk_eh_cie_fde& each : info->entries)
        if (each.is_cie && each.offset == cie_offset && &each != &entry)
            cie = &each;
    if (!cie || cie_pointer > body)
        return false;
    entry.cie = cie;
    entry.fde_encoding = cie->fde_encoding;
    entry.lsda_encoding = cie->lsda_encoding;
    entry.make_relative = cie->make_relative;
    entry.add_augmentation_size = cie->add_augmentation_size;
    // The entry's description is the number of CIEs there were once this one was added, hence its
    // index plus one.
    const ruk_eh_cie& description = info->cies[cie->description - 1];

    const size_t location = in.at;
    // Frames made by the linker itself may have no relocations. For others the relocation of the
    // initial location is what ties the FDE to its code, and an FDE without one makes the section
    // uneditable.
    if (!(section->has(ruk_section::LINKER_CREATED) && cookie.relocs.empty())) {
        skip_relocations(location);
        if (!relocation_here(location))
            return false;
        ruk_section* code = ruk_elf_gc_mark_reloc_section(link, section, cookie, cookie.relocs[cookie.current]);
        if (code && code != ruk_absolute_section() && code != ruk_undefined_section()) {
            // After a failed parse the chains are cleared for the sections of this file only, so
            // none may be started on a section of another.
            if (code->owner != file)
                return false;
            ruk_elf_link_section_data& data = ruk_elf_hash_table(link)->of(code);
            // The chain runs through the entries themselves and gets its newest FDE in front;
            // ruk_elf_gc_mark_fdes walks it.
            entry.next_for_section = data.fde_list;
            data.fde_list = &entry;
        }
    }
    const uint32_t width = encoded_width(entry.fde_encoding, pointer_size);
    // The initial location and the range behind it have the same width.
    if (!width || !in.skip(2 * width))
        return false;
    uint64_t augmentation_size = 0;
    if (!description.augmentation.empty() && description.augmentation[0] == 'z') {
        const auto size = in.uleb();
        if (!size)
            return false;
        augmentation_size = *size;
    }
    if (entry.lsda_encoding != DW_EH_PE_omit) {
        skip_relocations(in.at);
        // One FDE with a relocated LSDA pointer is enough to commit the CIE, and with it the FDEs
        // that share it, to the PC-relative form.
        if (description.can_make_lsda_relative && relocation_here(in.at))
            cie->make_lsda_relative = true;
        entry.lsda_offset = static_cast<uint8_t>(in.at - location);
        if (description.augmentation.empty() || description.augmentation[0] != 'z')
            augmentation_size = in.end - in.at;
    }
    if (!in.skip(augmentation_size))
        return false;
    // The relocations left in the entry are passed, so that the cursor stands at the next entry
    // when parse() records its reloc_index.
    skip_relocations(in.end);
    return scan_instructions(entry, in, width, location);
}

std::unique_ptr<ruk_eh_frame_sec_info> eh_frame_parser::parse()
{
    pointer_size = pointer_size_of(file, section);
    if (pointer_size == 0)
        return nullptr;

    // Counting first, so that the entries never move.
    size_t entries = 0;
    for (size_t at = 0;;) {
        if (bytes.size() - at < 4)
            return nullptr;
        const uint32_t length = load_u32(&bytes[at], order);
        // This value announces the 64-bit DWARF format, whose fields are wider than those read
        // here.
        if (length == 0xffffffff)
            return nullptr;
        ++entries;
        if (length == 0)
            break;
        // The subtraction cannot wrap after the test for four bytes above. The second loop reads
        // the lengths again without tests and relies on this one.
        if (length < 4 || length > bytes.size() - at - 4)
            return nullptr;
        at += 4 + size_t(length);
        if (at == bytes.size())
            break;
    }

    auto result = std::make_unique<ruk_eh_frame_sec_info>();
    info = result.get();
    info->entries.reserve(entries);
    const bool merging = hdr_info(link).merge_cies;
    for (size_t at = 0; at < bytes.size();) {
        const uint32_t length = load_u32(&bytes[at], order);
        ruk_eh_cie_fde& entry = info->entries.emplace_back();
        entry.offset = static_cast<uint32_t>(at);
        entry.size = 4 + length;
        // Where ruk_elf_gc_mark_fdes later starts looking for the relocations of this entry.
        entry.reloc_index = static_cast<uint32_t>(cookie.current);
        if (length == 0) {
            // The terminator has to be the last thing in the section; one with bytes behind it
            // makes the section uneditable.
            if (at + 4 != bytes.size())
                return nullptr;
            skip_relocations(at + 4);
            break;
        }
        eh_reader in{bytes, at + 8, at + 4 + size_t(length)};
        const uint32_t id = load_u32(&bytes[at + 4], order);
        // An id of 0 marks a CIE. In an FDE the same field is the distance back to its CIE.
        if (id == 0) {
            ruk_eh_cie& cie = info->cies.emplace_back();
            entry.description = static_cast<uint32_t>(info->cies.size());
            cie.entry = static_cast<uint32_t>(info->entries.size() - 1);
            if (!no_relocation_before(at + 8) || !parse_cie(entry, in, cie))
                return nullptr;
        } else if (!parse_fde(entry, in, at + 4, id)) {
            return nullptr;
        }
        // An entry starts out removed, and the discard pass has to claim it. The terminator has
        // left the loop before this point.
        entry.removed = true;
        at = in.end;
    }
    // merge_cies is off for relocatable output, where a CIE that is used then stays with its own
    // section.
    if (!merging)
        for (ruk_eh_cie& cie : info->cies)
            cie.mergeable = false;
    return result;
}

// What identifies a CIE, hashed once so that equal CIEs of the whole link are found without comparing the others.
uint32_t cie_hash(const ruk_eh_cie& cie)
{
    std::vector<byte> key;
    // The key is built field by field, because the padding and the heap pointers in the struct's
    // own bytes would differ between equal CIEs.
    const auto add = [&](const auto& value) {
        const auto* bytes = reinterpret_cast<const byte*>(&value);
        key.insert(key.end(), bytes, bytes + sizeof value);
    };
    add(cie.length);
    add(cie.version);
    key.insert(key.end(), cie.augmentation.begin(), cie.augmentation.end());
    key.push_back(0);
    add(cie.code_align);
    add(cie.data_align);
    add(cie.ra_column);
    add(cie.augmentation_size);
    add(cie.personality_entry);
    add(cie.personality_value);
    add(cie.output_section);
    add(cie.per_encoding);
    add(cie.lsda_encoding);
    add(cie.fde_encoding);
    add(cie.initial_instructions_length);
    key.insert(key.end(), cie.initial_instructions.begin(), cie.initial_instructions.end());
    return iterative_hash(key, 0);
}

bool same_cie(const ruk_eh_cie& a, const ruk_eh_cie& b)
{
    // The hash only narrows the search, so the fields are compared as well. Both personalities
    // have to be resolved by now: until then personality_value is an index into one input's
    // relocations and means nothing to another input.
    return a.mergeable && b.mergeable && a.hash == b.hash && a.length == b.length && a.version == b.version &&
           a.local_personality == b.local_personality && a.augmentation == b.augmentation &&
           a.augmentation != "eh" && a.code_align == b.code_align && a.data_align == b.data_align &&
           a.ra_column == b.ra_column && a.augmentation_size == b.augmentation_size &&
           a.has_personality == b.has_personality && a.personality_entry == b.personality_entry &&
           a.personality_value == b.personality_value && a.output_section == b.output_section &&
           a.per_encoding == b.per_encoding && a.lsda_encoding == b.lsda_encoding &&
           a.fde_encoding == b.fde_encoding && a.initial_instructions_length == b.initial_instructions_length &&
           a.initial_instructions == b.initial_instructions;
}

bool is_eh_frame_of(const ruk_section* section, const ruk_section* out)
{
    // An input of size 0, such as one emptied by the discard pass, puts nothing into the output
    // and does not count as following.
    return section->output_section == out && section->size != 0 && std::string_view(section->name) == ".eh_frame";
}

// Whether another input ".eh_frame" follows SECTION in its output section. Once the output is laid out its link
// orders tell; before that the inputs go in the order of the link's files and of their sections.
bool is_followed_in_output(const ruk_link_info& link, const ruk_section* section)
{
    const ruk_section* out = section->output_section;
    if (!out)
        return false;
    bool seen = false;
    if (out->map_head) {
        for (const ruk_link_order* order = out->map_head; order; order = order->next) {
            if (order->type != ruk_link_order::kind::indirect)
                continue;
            if (order->section == section)
                seen = true;
            else if (seen && is_eh_frame_of(order->section, out))
                return true;
        }
        return false;
    }
    for (const ruk_file* input = link.input_files; input; input = input->link_next)
        for (const ruk_section* each : input->sections) {
            if (each == section)
                seen = true;
            else if (seen && is_eh_frame_of(each, out))
                return true;
        }
    return false;
}

// The personality of a CIE that is to be merged: its linker entry, or the address of a local one.
bool resolve_personality(ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie, ruk_eh_cie& cie,
                         bool& binds_locally)
{
    binds_locally = false;
    if (!cie.has_personality)
        return true;
    const size_t index = static_cast<size_t>(cie.personality_value);
    if (index >= cookie.relocs.size())
        return false;
    const uint32_t symbol_index = cookie.relocs[index].r_info >> cookie.shift;
    // From here the value is no longer a relocation index. It stays 0 for a global symbol, which
    // is compared by its linker entry.
    cie.personality_value = 0;
    if (ruk_elf_link_hash_entry* entry = cookie.global(symbol_index)) {
        cie.personality_entry = entry;
        binds_locally = ruk_elf_symbol_refs_local_p(entry, link, false);
        return true;
    }
    const ruk_elf_sym* local = cookie.local(symbol_index);
    ruk_section* home = local ? elf_section_of_index(section->owner, local->st_shndx) : nullptr;
    // References to a discarded copy are led to the copy that was kept, so that inputs naming
    // different copies arrive at the same address.
    if (home && home->kept_section)
        home = home->kept_section;
    if (!home || !home->output_section)
        return false;
    // A symbol at 0x10 in a section placed 0x200 into an output section at 0x10000000 gives
    // 0x10000210.
    cie.personality_value = local->st_value + home->output_offset + home->output_section->vma;
    cie.local_personality = true;
    binds_locally = true;
    return true;
}

// Copies a CIE to its new place, with the augmentation that its pointers made PC-relative need.
bool write_cie(const ruk_eh_cie_fde& entry, std::span<const byte> from, std::span<byte> to, ruk_vma base,
               uint32_t pointer_size, byte_order order)
{
    // Adding "R" or "z" goes together with make_relative, so an entry that passes this test has
    // not grown and can be copied as it stands.
    if (!entry.make_relative && !entry.make_lsda_relative && !entry.personality_relative) {
        std::memcpy(to.data(), from.data(), from.size());
        return true;
    }
    // Where the augmentation string, its data length and its data are.
    eh_reader in{from, 9, from.size()};
    // The length and the id take eight bytes and the version is the ninth, so the augmentation
    // string starts at 9.
    const uint8_t version = from[8];
    const size_t string_at = in.at;
    while (in.at < in.end && from[in.at] != 0)
        ++in.at;
    if (in.at >= in.end)
        return false;
    const std::string_view augmentation(reinterpret_cast<const char*>(from.data() + string_at), in.at - string_at);
    ++in.at;
    if (augmentation == "eh" && !in.skip(pointer_size))
        return false;
    if (version == 4 && !in.skip(2))
        return false;
    if (!in.uleb() || !in.sleb() || !(version == 1 ? in.u8().has_value() : in.uleb().has_value()))
        return false;
    const bool has_z = !augmentation.empty() && augmentation[0] == 'z';
    const size_t size_at = in.at;
    if (has_z && !in.uleb())
        return false;
    const size_t data_at = in.at;
    const uint32_t letters = added_letters(entry);
    const uint32_t data = added_data(entry);
    // The data length is raised by editing a single byte, so a longer form cannot be used when
    // data is added.
    if (has_z && data != 0 && data_at != size_at + 1)
        return false;

    // Laid out again: the string gains its letters after "z", the data its bytes in front.
    std::vector<byte> out(from.begin(), from.begin() + string_at);
    // With four-byte pointers an empty string becomes "zR", with a data length of 1 and the byte
    // 0x1b. "zPL" becomes "zRPL", with 0x1b in front of its old data and a length one higher.
    if (entry.add_augmentation_size)
        out.push_back('z');
    else if (has_z)
        out.push_back('z');
    if (entry.add_fde_encoding)
        out.push_back('R');
    const size_t rest_of_string = string_at + (has_z ? 1 : 0);
    out.insert(out.end(), from.begin() + rest_of_string, from.begin() + size_at);
    // The added data includes the length byte, which does not count itself, hence the 1 taken off.
    if (entry.add_augmentation_size)
        out.push_back(static_cast<byte>(data - 1));
    else if (has_z)
        out.push_back(static_cast<byte>(from[size_at] + data));
    if (entry.add_fde_encoding)
        out.push_back(made_pc_relative(DW_EH_PE_absptr, pointer_size));
    const size_t new_data_at = out.size();
    out.insert(out.end(), from.begin() + data_at, from.end());
    // The result has to match the growth that the layout allowed for; TO may be longer because of
    // rounding.
    if (out.size() != from.size() + letters + data || out.size() > to.size())
        return false;

    // The encodings and the personality that change.
    size_t at = new_data_at;
    for (char letter : has_z ? augmentation.substr(1) : std::string_view()) {
        if (at >= out.size())
            return false;
        switch (letter) {
        case 'L':
            RUK_ASSERT(out[at] == entry.lsda_encoding);
            if (entry.make_lsda_relative)
                out[at] = made_pc_relative(out[at], pointer_size);
            ++at;
            break;
        case 'R':
            RUK_ASSERT(out[at] == entry.fde_encoding);
            if (entry.make_relative)
                out[at] = made_pc_relative(out[at], pointer_size);
            ++at;
            break;
        case 'S': break;
        case 'P': {
            // The encoding byte is changed before it is read back, so the assertion below sees the
            // PC-relative form. The discard pass has set personality_relative together with this
            // flag.
            if (entry.make_personality_relative)
                out[at] = made_pc_relative(out[at], pointer_size);
            const uint8_t encoding = out[at++];
            const uint32_t width = encoded_width(encoding, pointer_size);
            RUK_ASSERT(width != 0);
            RUK_ASSERT(((encoding & 0x70) == DW_EH_PE_pcrel) == entry.personality_relative);
            if ((encoding & 0x70) == DW_EH_PE_aligned)
                at = (entry.new_offset + at + pointer_size - 1) / pointer_size * pointer_size - entry.new_offset;
            if (width == 0 || at + width > out.size())
                return false;
            uint64_t value = load_unsigned(&out[at], width, order);
            // A pointer that becomes relative holds an address, and its own place is subtracted.
            // One that was relative already is corrected by how far its field moved: from 0x112 to
            // 0x94 the value grows by 0x7e. Taking off letters and data gives the field's position
            // in the input entry.
            if (entry.make_personality_relative)
                value -= base + entry.new_offset + at;
            else if (entry.personality_relative)
                value += (int64_t(entry.offset) + int64_t(at - letters - data)) - int64_t(entry.new_offset + at);
            store_unsigned(&out[at], width, order, value);
            at += width;
            break;
        }
        default: RUK_ASSERT(false); return false;
        }
    }
    // The length word copied here is still the old one; the caller stores the new length
    // afterwards.
    std::memcpy(to.data(), out.data(), out.size());
    return true;
}

// Copies an FDE to its new place: its CIE pointer, and every PC-relative pointer, follow what moved.
bool write_fde(const ruk_eh_cie_fde& entry, std::span<const byte> from, std::span<byte> to, ruk_vma base,
               const ruk_section* section, uint32_t pointer_size, byte_order order, ruk_eh_frame_hdr_info& hdr,
               const std::function<ruk_vma()>& data_base)
{
    const uint32_t width = encoded_width(entry.fde_encoding, pointer_size);
    const size_t after_range = 8 + 2 * size_t(width);
    if (width == 0 || after_range > from.size())
        return false;
    // With an added "z", the data length (0) goes in after the range.
    const uint32_t grown = added_data(entry);
    // TO is part of a zeroed buffer, so the byte left open between the two copies, at 16 for
    // four-byte pointers, already reads as a length of 0.
    std::memcpy(to.data(), from.data(), after_range);
    std::memcpy(to.data() + after_range + grown, from.data() + after_range, from.size() - after_range);

    const ruk_eh_cie_fde* cie = entry.cie;
    // A merged CIE may lie in another input, so both ends are measured from the start of the
    // output section. An FDE at 0x40 of an input placed at 0x200, with its CIE at 0 of the input
    // placed at 0, stores 0x244.
    const ruk_section* cie_section = cie->kept_by ? cie->kept_by : section;
    store_u32(to.data() + 4, order,
              (entry.new_offset + section->output_offset + 4) - (cie->new_offset + cie_section->output_offset));

    const int64_t moved = int64_t(entry.offset) - int64_t(entry.new_offset);
    const auto read = [&](const byte* at, uint32_t bytes) { return load_unsigned(at, bytes, order); };
    const auto write = [&](byte* at, uint32_t bytes, uint64_t value) { store_unsigned(at, bytes, order, value); };
    uint64_t location = read(to.data() + 8, width);
    ruk_vma address = static_cast<ruk_vma>(location);
    // Zero is left unadjusted, since an adjustment would turn a null pointer into a plausible
    // address.
    if (location != 0) {
        if ((entry.fde_encoding & 0x70) == DW_EH_PE_pcrel) {
            // The value was made for the field's place in the input, so the old offset recovers
            // the address, and the stored value then shifts by the move. With base 0x1000, an FDE
            // moved from 0x40 to 0x20 and a value of 0x2000, the address is 0x3048. The new value
            // 0x2020, read at 0x1028, gives the same.
            address = static_cast<ruk_vma>(location + base + entry.offset + 8);
            location += moved;
        } else if ((entry.fde_encoding & 0x70) == DW_EH_PE_datarel) {
            address = static_cast<ruk_vma>(location) + data_base();
        }
        if (entry.make_relative)
            location -= base + entry.new_offset + 8;
        write(to.data() + 8, width, location);
    }
    // The array takes absolute addresses, and the header writer makes them relative. With
    // four-byte pointers they are cut to 32 bits, so that a carry cannot disturb the sorting.
    if (hdr.array)
        hdr.array->push_back({pointer_size == 4 ? ruk_vma(uint32_t(address)) : address,
                              static_cast<ruk_vma>(base + entry.new_offset)});

    const uint32_t lsda_width = encoded_width(entry.lsda_encoding, pointer_size);
    const bool lsda_relative = (entry.lsda_encoding & 0x70) == DW_EH_PE_pcrel;
    if (entry.lsda_encoding != DW_EH_PE_omit && (lsda_relative || cie->make_lsda_relative) &&
        8 + entry.lsda_offset + lsda_width <= from.size()) {
        // The inserted length byte is not counted here: an FDE gains one only when its CIE had an
        // empty string, and such a CIE cannot announce an LSDA.
        byte* lsda = to.data() + 8 + entry.lsda_offset;
        uint64_t value = read(lsda, lsda_width);
        if (value != 0) {
            if (lsda_relative)
                value += moved;
            else
                value -= base + entry.new_offset + 8 + entry.lsda_offset;
            write(lsda, lsda_width, value);
        }
    }
    // These operands lie behind the range, so their shift includes the inserted length byte, which
    // "moved" leaves out.
    const size_t new_place = entry.new_offset + 8 + grown;
    for (uint32_t operand : entry.set_loc) {
        if (8 + operand + width > from.size())
            continue;
        byte* at = to.data() + 8 + grown + operand;
        uint64_t value = read(at, width);
        if (value == 0)
            continue;
        if ((entry.fde_encoding & 0x70) == DW_EH_PE_pcrel)
            value += int64_t(entry.offset + 8) - int64_t(new_place);
        else if (entry.make_relative)
            value -= base + new_place + operand;
        write(at, width, value);
    }
    return true;
}

} // namespace

uint32_t ruk_elf_eh_frame_address_size(const ruk_file*, const ruk_section*)
{
    // The default for targets that install no hook: four-byte addresses, whatever the section.
    return 4;
}

bool ruk_elf_can_make_relative_eh_frame(const ruk_file*, ruk_link_info&, const ruk_section*)
{
    // The default for targets that install no hook, for code addresses and LSDA pointers alike.
    return true;
}

uint8_t ruk_elf_encode_eh_address(ruk_file*, ruk_link_info&, const ruk_section* output, ruk_vma offset,
                                  const ruk_section* location, ruk_vma location_offset, ruk_vma& value)
{
    const ruk_section* home = location->output_section ? location->output_section : location;
    // The value is the distance from the pointer's own place to its target: a target at 0x2000 and
    // a pointer stored at 0x1004 give 0xffc.
    value = output->vma + offset - (home->vma + location->output_offset + location_offset);
    return uint8_t{DW_EH_PE_pcrel | DW_EH_PE_sdata4};
}

void ruk_elf_begin_eh_frame_parsing(ruk_link_info& link)
{
    // This has to be set before the sections are parsed, since parse() reads it to decide whether
    // CIEs may be merged.
    if (ruk_elf_link_hash_table* table = ruk_elf_hash_table(link))
        table->eh_frame_data.merge_cies = !link.relocatable_output;
}

void ruk_elf_end_eh_frame_parsing(ruk_link_info& link)
{
    if (ruk_elf_link_hash_table* table = ruk_elf_hash_table(link))
        table->eh_frame_data.parsed = true;
}

void ruk_elf_parse_eh_frame(ruk_file* file, ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return;
    ruk_elf_link_section_data& data = table->of(section);
    // A section that already has another special treatment, or that goes to the absolute section,
    // is left alone.
    if (table->eh_frame_data.parsed || section->size == 0 || data.eh_frame ||
        section->sec_info_type != ruk_section_info_type::none || section->output_section == ruk_absolute_section())
        return;
    const auto bytes = ruk_get_full_section_contents(file, section);
    if (bytes && bytes->size() >= 4 && load_u32(bytes->data(), file->target->data_order()) == 0 &&
        section->reloc_count == 0)
        return;
    std::unique_ptr<ruk_eh_frame_sec_info> info;
    if (bytes && bytes->size() >= section->size) {
        cookie.current = 0;
        info = eh_frame_parser(file, link, section, cookie, bytes->first(section->size)).parse();
    }
    if (!info) {
        // Whatever FDE chains the failed parse began must not survive it.
        for (ruk_section* each : file->sections)
            table->of(each).fde_list = nullptr;
        // The loss matters, and is told, only to a link that asked for the table.
        if (link.make_eh_frame_hdr)
            link.link_callbacks->report_message(
                string_printf("error in %s(%s); no .eh_frame_hdr table will be created.\n", ruk_display_name(file),
                              ruk_display_name(section)),
                false);
        // Both flags are needed: ruk_elf_maybe_strip_eh_frame_hdr sets the first afresh and
        // derives it from the second.
        table->eh_frame_data.table = false;
        table->eh_frame_data.parse_failed = true;
        return;
    }
    data.eh_frame = std::move(info);
    // This is set only after a successful parse, and the later passes take it as the sign that the
    // section can be edited.
    section->sec_info_type = ruk_section_info_type::eh_frame;
}

bool ruk_elf_discard_section_eh_frame(ruk_file* file, ruk_link_info& link, ruk_section* section,
                                      ruk_elf_reloc_cookie& cookie)
{
    // The function returns true when the size of the section has changed, so that the caller can
    // tell whether a layout is out of date.
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return false;
    // An input whose frames are only their terminator is not parsed; where another input follows, it would end the
    // output's frames before that one's, and so it is dropped.
    if (section->sec_info_type == ruk_section_info_type::none && section->reloc_count == 0 &&
        is_followed_in_output(link, section)) {
        const auto bytes = ruk_get_full_section_contents(file, section);
        if (bytes && bytes->size() >= 4 && load_u32(bytes->data(), file->target->data_order()) == 0) {
            section->size = 0;
            return true;
        }
    }
    if (section->sec_info_type != ruk_section_info_type::eh_frame)
        return false;
    ruk_eh_frame_sec_info* info = table->of(section).eh_frame.get();
    if (!info)
        return false;
    ruk_eh_frame_hdr_info& hdr = table->eh_frame_data;
    const uint32_t pointer_size = pointer_size_of(file, section);
    const auto bytes = ruk_get_full_section_contents(file, section);

    cookie.current = 0;
    bool encoding_reported = false;
    for (ruk_eh_cie_fde& entry : info->entries) {
        if (entry.is_cie)
            continue;
        if (entry.size == 4) {
            // A parsed section's terminator survives only in the last such input, because a reader
            // of the output stops at the first one.
            entry.removed = is_followed_in_output(link, section);
            continue;
        }
        bool keep = false;
        if (section->has(ruk_section::LINKER_CREATED) && cookie.relocs.empty()) {
            const uint32_t width = encoded_width(entry.fde_encoding, pointer_size);
            // Without relocations the range, which follows the initial location, decides: an FDE
            // that covers no bytes is dropped.
            const size_t range = entry.offset + 8 + width;
            keep = bytes && width && range + width <= bytes->size() &&
                   load_unsigned(bytes->data() + range, width, file->target->data_order()) != 0;
        } else {
            keep = !ruk_elf_reloc_symbol_deleted_p(entry.offset + 8, cookie);
        }
        if (!keep)
            continue;
        const uint8_t application = entry.fde_encoding & 0x70;
        // In a shared object an absolute start address is not final until loading, so no sorted
        // table can be made at link time. The FDE itself is still kept.
        if (link.make_shared &&
            ((application == DW_EH_PE_absptr && !entry.make_relative) || application == DW_EH_PE_aligned)) {
            if (!encoding_reported) {
                link.link_callbacks->report_message(
                    string_printf("fde encoding in %s(%s) prevents .eh_frame_hdr table being created.\n",
                                  ruk_display_name(file), ruk_display_name(section)),
                    false);
                encoding_reported = true;
            }
            hdr.table = false;
        }
        entry.removed = false;
        // The header writer compares this count with the number of addresses gathered, and writes
        // the table only if they agree.
        ++hdr.fde_count;

        // The CIE of a kept FDE is kept, or replaced by an equal one that another input keeps.
        ruk_eh_cie_fde* cie = entry.cie;
        // An earlier FDE of this section has already had this CIE replaced, so this FDE follows it
        // to the replacement.
        if (cie->merged) {
            entry.cie = cie->merged_with;
            continue;
        }
        // An earlier FDE of this section has already claimed the CIE.
        if (!cie->removed)
            continue;
        // The CIE is claimed for now; this is undone below if an equal one is found.
        cie->removed = false;
        cie->kept_by = section;
        ruk_eh_cie& description = info->cies[cie->description - 1];
        bool binds_locally = false;
        // With its personality unresolved the CIE stays as this section's own and is not offered
        // for merging.
        if (!resolve_personality(link, section, cookie, description, binds_locally))
            continue;
        // A personality bound inside the shared object lies at a fixed distance, so the pointer
        // can do without a dynamic relocation. The encoding is changed before hashing, so that
        // CIEs are compared by what will be written.
        if (link.make_shared && binds_locally && (description.per_encoding & 0x70) == DW_EH_PE_absptr &&
            relative_ok(file, link, section)) {
            cie->make_personality_relative = true;
            cie->personality_relative = true;
            description.per_encoding = made_pc_relative(description.per_encoding, pointer_size);
        }
        if (!description.mergeable)
            continue;
        // The output section is part of the comparison because an FDE stores the distance to its
        // CIE, which has to lie in the same output section.
        description.output_section = section->output_section;
        bool merged = false;
        description.hash = cie_hash(description);
        const auto [first, last] = hdr.merged_cie_by_hash.equal_range(description.hash);
        for (auto candidate = first; candidate != last; ++candidate) {
            const uint32_t at = candidate->second;
            if (!same_cie(hdr.merged_cies[at], description))
                continue;
            const auto [kept_section, kept_entry] = hdr.merged_cie_places[at];
            ruk_eh_cie_fde* kept = &table->of(kept_section).eh_frame->entries[kept_entry];
            cie->removed = true;
            cie->merged = true;
            cie->merged_with = kept;
            cie->kept_by = nullptr;
            // FDEs of both CIEs now take their LSDA form from the kept one, so it inherits the
            // request of the one dropped.
            kept->make_lsda_relative |= cie->make_lsda_relative;
            entry.cie = kept;
            merged = true;
            break;
        }
        if (!merged) {
            // The three containers grow together: the number stored under the hash is an index
            // into both vectors, so it has to be taken before they grow.
            hdr.merged_cie_by_hash.emplace(description.hash, static_cast<uint32_t>(hdr.merged_cies.size()));
            hdr.merged_cies.push_back(description);
            hdr.merged_cie_places.emplace_back(section, static_cast<uint32_t>(cie - info->entries.data()));
        }
    }

    uint32_t offset = 0;
    for (ruk_eh_cie_fde& entry : info->entries) {
        entry.new_offset = offset;
        // A removed entry takes no room. Entries of 20, 24 and 28 bytes with the middle one
        // removed start at 0, 20 and 20, and the section becomes 48 bytes.
        offset += size_of_output_entry(entry, pointer_size);
    }
    const uint32_t old_size = section->size;
    // The input's size is recorded once, so that another pass does not replace it with an edited
    // size.
    if (section->rawsize == 0)
        section->rawsize = old_size;
    section->size = offset;
    return offset != old_size;
}

// Maps an offset in the input section to its place after editing. A result of -1 says that the
// bytes there are gone; a section that was not edited gets its offset back unchanged.
int64_t ruk_elf_eh_frame_section_offset(ruk_link_info& link, ruk_section* section, ruk_vma offset)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    ruk_eh_frame_sec_info* info = table ? table->of(section).eh_frame.get() : nullptr;
    if (!info || section->sec_info_type != ruk_section_info_type::eh_frame)
        return offset;
    for (const ruk_eh_cie_fde& entry : info->entries) {
        // The size is the trimmed one, so an offset inside padding that was cut matches no entry
        // and ends in -1.
        if (offset < entry.offset || offset >= entry.offset + std::max<uint32_t>(entry.size, 4))
            continue;
        if (entry.removed)
            return -1;
        // A pointer that the writer makes PC-relative needs its static value and no dynamic relocation.
        const ruk_vma body = entry.offset + 8;
        if (entry.is_cie && entry.make_personality_relative && offset == body + entry.personality_offset)
            return -2;
        if (!entry.is_cie && entry.make_relative && offset == body)
            return -2;
        if (!entry.is_cie && entry.cie && entry.cie->make_lsda_relative && entry.lsda_encoding != 0xff &&
            offset == body + entry.lsda_offset)
            return -2;
        if (!entry.is_cie && entry.make_relative)
            for (uint32_t operand : entry.set_loc)
                if (offset == body + operand)
                    return -2;
        // What a CIE gains goes in before anything that a relocation can reach; an FDE's data length after its range.
        const uint32_t width = encoded_width(entry.fde_encoding, pointer_size_of(section->owner, section));
        // With four-byte pointers an FDE's growth counts from eight bytes behind its body. If the
        // FDE moved from 0x40 to 0x20 and gained one byte, input offset 0x54 becomes 0x20 + 0x14 +
        // 1 = 0x35.
        const bool after_growth = entry.is_cie || offset >= body + 2 * width;
        return int64_t(entry.new_offset) + int64_t(offset - entry.offset) +
               (after_growth ? added_letters(entry) + added_data(entry) : 0);
    }
    return -1;
}

bool ruk_elf_gc_mark_fdes(ruk_link_info& link, ruk_section* section, ruk_section* eh_frame,
                          ruk_elf_reloc_cookie& cookie)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    ruk_eh_frame_sec_info* info = table->of(eh_frame).eh_frame.get();
    if (!info)
        return true;
    // Every relocation of an entry keeps what it refers to: the code's LSDA, a CIE's personality.
    auto mark_entry = [&](ruk_eh_cie_fde& entry) {
        const size_t end = size_t(entry.offset) + entry.size;
        // The index was recorded while parsing, so the cookie has to hold the same relocations in
        // the same order as then.
        for (size_t at = entry.reloc_index; at < cookie.relocs.size() && cookie.relocs[at].r_offset < end; ++at)
            if (!ruk_elf_gc_mark_reloc(link, eh_frame, cookie, cookie.relocs[at]))
                return false;
        return true;
    };
    for (ruk_eh_cie_fde* fde = table->of(section).fde_list; fde; fde = fde->next_for_section) {
        if (!mark_entry(*fde))
            return false;
        // Many FDEs may share a CIE; the mark lets its relocations be followed once.
        if (fde->cie && !fde->cie->gc_mark) {
            fde->cie->gc_mark = true;
            if (!mark_entry(*fde->cie))
                return false;
        }
    }
    return true;
}

bool ruk_elf_eh_frame_present(ruk_link_info& link)
{
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        if (input->format == ruk_format::object)
            for (ruk_section* section = ruk_get_section_by_name(input, ".eh_frame"); section;
                 section = ruk_get_next_section_by_name(section))
                if (section->size > 8 && section->output_section && section->output_section != ruk_absolute_section())
                    return true;
    return false;
}

// Has to run before the discard pass: that pass can turn the table off, and a later call here
// would turn it on again.
bool ruk_elf_maybe_strip_eh_frame_hdr(ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    ruk_eh_frame_hdr_info& hdr = table->eh_frame_data;
    ruk_section* section = hdr.hdr_section;
    if (!section)
        return true;
    if (section->output_section != ruk_absolute_section() && link.make_eh_frame_hdr &&
        ruk_elf_eh_frame_present(link)) {
        hdr.table = !hdr.parse_failed; // a section that could not be parsed would be missing from the table
        return true;
    }
    // Clearing the pointer makes the sizing and writing of the header do nothing from here on.
    section->flags |= ruk_section::EXCLUDE;
    hdr.hdr_section = nullptr;
    return true;
}

bool ruk_elf_discard_section_eh_frame_hdr(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return false;
    ruk_eh_frame_hdr_info& hdr = table->eh_frame_data;
    // The merging data has served its purpose once the sections have been through the discard
    // pass. FDEs point to their CIEs in the sections' own records, so clearing it leaves them
    // valid.
    hdr.merged_cies.clear();
    hdr.merged_cie_places.clear();
    hdr.merged_cie_by_hash.clear();
    if (!hdr.hdr_section)
        return false;
    // Needs the final FDE count: four bytes of version and encodings, a four-byte pointer, then
    // the count and eight bytes for each FDE. Ten FDEs with a table give 8 + 4 + 80 = 92.
    hdr.hdr_section->size = 8 + (hdr.table ? 4 + 8 * hdr.fde_count : 0);
    ruk_elf_file_data* elf = find_elf_data(output);
    if (!elf)
        return false;
    elf->eh_frame_hdr = hdr.hdr_section->output_section;
    return true;
}

bool ruk_elf_write_section_eh_frame(ruk_file* output, ruk_link_info& link, ruk_section* section,
                                    std::span<byte> contents)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    ruk_eh_frame_sec_info* info = table ? table->of(section).eh_frame.get() : nullptr;
    ruk_section* out = section->output_section;
    // A section that was not parsed is copied as it is, cut to its current size, which the discard
    // pass may have set to 0.
    if (!info || section->sec_info_type != ruk_section_info_type::eh_frame)
        return ruk_set_section_contents(output, out, contents.first(std::min<size_t>(contents.size(), section->size)),
                                        section->output_offset);
    ruk_eh_frame_hdr_info& hdr = table->eh_frame_data;
    const uint32_t pointer_size = pointer_size_of(section->owner, section);
    RUK_ASSERT(pointer_size != 0);
    // The first edited section to be written creates the array. Without a table it stays unset and
    // write_fde gathers no addresses.
    if (hdr.table && !hdr.array) {
        hdr.array.emplace();
        hdr.array->reserve(hdr.fde_count);
    }
    const byte_order order = output->target->data_order();
    // The address of this input's start in the output. It is combined with old offsets to read
    // pointers and with new ones to write them.
    const ruk_vma base = out->vma + section->output_offset;
    // No processor here says where data-relative addresses start; the GOT is the usual answer.
    const std::function<ruk_vma()> data_base = [&] {
        // This runs when write_fde meets such an encoding, so other links see no message. Without
        // a defined symbol the base is 0.
        link.link_callbacks->report_message("DW_EH_PE_datarel unspecified for this architecture.\n", false);
        const auto* got = table->lookup_entry("_GLOBAL_OFFSET_TABLE_", ruk_hash_mode::find, true);
        if (!got || !got->is_defined() || !got->section || !got->section->output_section)
            return ruk_vma{0};
        return got->value + got->section->output_offset + got->section->output_section->vma;
    };

    // Entries can grow and move, so they are written to a second buffer instead of over input that
    // has yet to be read.
    std::vector<byte> edited(section->size, 0);
    for (const ruk_eh_cie_fde& entry : info->entries) {
        if (entry.removed)
            continue;
        // Growth and rounding are both included. The length stored at the end leaves out its own
        // four bytes, so an entry of 28 bytes stores 24.
        const uint32_t new_size = size_of_output_entry(entry, pointer_size);
        if (entry.offset + entry.size > contents.size() || entry.new_offset + new_size > edited.size())
            return ruk_fail(ruk_error_type::bad_value);
        const std::span<const byte> from = contents.subspan(entry.offset, entry.size);
        const std::span<byte> to = std::span<byte>(edited).subspan(entry.new_offset, new_size);
        if (entry.size == 4) {
            std::memcpy(to.data(), from.data(), 4);
            continue;
        }
        bool written = false;
        if (entry.is_cie)
            written = write_cie(entry, from, to, base, pointer_size, order);
        else
            written = write_fde(entry, from, to, base, section, pointer_size, order, hdr, data_base);
        if (!written)
            return ruk_fail(ruk_error_type::bad_value);
        // The rounding is padded with DW_CFA_nop, which the zeroed buffer already holds.
        store_u32(to.data(), order, new_size - 4);
    }
    RUK_ASSERT(section->size % pointer_size == 0 || !hdr.table);
    return ruk_set_section_contents(output, out, edited, section->output_offset);
}

// Runs after the ".eh_frame" sections have been written, since their writing fills the array that
// is sorted here.
bool ruk_elf_write_section_eh_frame_hdr(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table || !table->eh_frame_data.hdr_section)
        return true;
    ruk_eh_frame_hdr_info& hdr = table->eh_frame_data;
    ruk_section* section = hdr.hdr_section;
    ruk_section* eh_frame = ruk_get_section_by_name(output, ".eh_frame");
    if (!eh_frame || !section->output_section)
        return false;
    // If an FDE that was counted did not reach the array, the header is written without a table
    // and the room kept for it stays zero.
    const bool with_table = hdr.array && hdr.array->size() == hdr.fde_count && hdr.table;
    const byte_order order = output->target->data_order();
    std::vector<byte> contents(section->size, 0);
    if (contents.size() < 8)
        return ruk_fail(ruk_error_type::bad_value);
    const ruk_vma at = section->output_section->vma + section->output_offset;
    auto* encode = elf_link_hooks(output).encode_eh_address;
    ruk_vma pointer = 0;
    contents[0] = 1;
    // The pointer to the frames is stored at offset 4 of the header, which is therefore the place
    // its distance is measured from.
    contents[1] = (encode ? encode : ruk_elf_encode_eh_address)(output, link, eh_frame, 0, section, 4, pointer);
    // The count is an unsigned four-byte number, 0x03. The entries are signed four-byte distances
    // from the start of the header, 0x3b, and 0xff says that there are none.
    contents[2] = with_table ? 0x03 : 0xff;
    contents[3] = with_table ? 0x3b : 0xff;
    store_u32(&contents[4], order, pointer);
    if (with_table && contents.size() >= 12 + 8 * hdr.array->size()) {
        store_u32(&contents[8], order, hdr.fde_count);
        // Readers find an address by binary search, so the order is part of the format. FDEs with
        // equal addresses stay in the order in which they were written.
        std::stable_sort(hdr.array->begin(), hdr.array->end(),
                         [](const ruk_eh_frame_array_ent& a, const ruk_eh_frame_array_ent& b) {
                             return a.initial_location < b.initial_location;
                         });
        size_t offset = 12;
        for (const ruk_eh_frame_array_ent& each : *hdr.array) {
            // With the header at 0x5000, a function at 0x1000 is stored as -0x4000, that is
            // 0xffffc000.
            store_u32(&contents[offset], order, each.initial_location - at);
            store_u32(&contents[offset + 4], order, each.fde - at);
            offset += 8;
        }
    }
    return ruk_set_section_contents(output, section->output_section, contents, section->output_offset);
}

} // namespace kiv

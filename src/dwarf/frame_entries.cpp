// Decoding the call-frame sections of an object file into a table that is searched by address.
#include "dwarf/frame_entries.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "dwarf/diagnostics.h"
#include "dwarf/expression.h"
#include "dwarf/frame_program.h"
#include "dwarf/per_objfile.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {
namespace {

using fde_table = std::vector<dwarf2_fde>;

// The low four bits of an encoding give the format of the number, and the next three say what it
// is relative to. So 0x1b is DW_EH_PE_pcrel with the format DW_EH_PE_sdata4.
constexpr unsigned format_bits = 0x0f, base_bits = 0x70;

[[noreturn]] void unsupported_encoding()
{
    throw_formatted_error("Invalid or unsupported encoding");
}

// This has to run before the number is read: a pc-relative number counts from the address of its
// own first byte, where the cursor still stands. DW_EH_PE_aligned also moves the cursor.
core_addr encoding_base(byte_cursor& in, const dwarf2_cie& cie, unsigned encoding, core_addr function_base)
{
    switch (encoding & base_bits) {
    case DW_EH_PE_absptr: return 0;
    case DW_EH_PE_pcrel: return cie.section->contents->section->vma + static_cast<core_addr>(in.offset());
    case DW_EH_PE_textrel: return cie.section->text_base;
    case DW_EH_PE_datarel: return cie.section->data_base;
    case DW_EH_PE_funcrel: return function_base;
    case DW_EH_PE_aligned:
        // Moves to the next multiple of the address size: at offset 13 with size 8 it skips (8 -
        // 5) % 8 = 3 bytes, and at offset 16 none. A size of zero would divide by zero.
        if (const std::size_t size = cie.pointer_size; size != 0)
            in.skip((size - in.offset() % size) % size);
        return 0;
    default: unsupported_encoding();
    }
}

ulongest read_encoded_number(byte_cursor& in, const dwarf2_cie& cie, unsigned format)
{
    switch (format) {
    case DW_EH_PE_absptr:
    case DW_EH_PE_signed:
        // A version 4 CIE in .debug_frame states this size itself, so it can be any byte.
        if (cie.pointer_size != 2 && cie.pointer_size != 4 && cie.pointer_size != 8)
            throw_formatted_error("Unsupported address size");
        if (format == DW_EH_PE_signed || ruk_get_sign_extend_vma(cie.section->contents->section->owner) != 0)
            return in.signed_of_size(cie.pointer_size);
        return in.unsigned_of_size(cie.pointer_size);
    case DW_EH_PE_uleb128: return dwarf_read_uleb128(in);
    case DW_EH_PE_sleb128: return dwarf_read_sleb128(in);
    case DW_EH_PE_udata2: return in.u16();
    case DW_EH_PE_sdata2: return in.s16();
    case DW_EH_PE_udata4:
    case DW_EH_PE_sdata4: return in.u32();
    case DW_EH_PE_udata8:
    case DW_EH_PE_sdata8: return in.u64();
    default: unsupported_encoding();
    }
}

class entry_decoder {
public:
    entry_decoder(const call_frame_section& section, fde_table& fdes)
        : section_(section), contents_(*section.contents), arch_(objfile_arch(section.file)), fdes_(fdes)
    {}

    void decode_all()
    {
        // Each step returns a larger offset, so this ends: an entry takes up at least its four
        // bytes of length, and corrupt data leads straight to the end of the section.
        for (std::size_t offset = 0; offset < contents_.buffer.size();)
            offset = decode_frame_entry(offset);
    }

private:
    struct entry_start {
        byte_cursor body; // up to the entry's end
        std::size_t end;
        bool is_terminator = false;
        bool is_cie = false;
        std::uint64_t cie_offset = 0; // of an FDE
    };

    // Some linkers pad between the entries of different objects. Returns where the next entry starts.
    std::size_t decode_frame_entry(std::size_t offset)
    {
        if (const auto end = decode_frame_entry_1(offset))
            return *end;
        // The moves add up: from offset 2 this tries 4 and then 8, from 6 only 8. A failed try has
        // added no FDE, so a later one cannot leave a duplicate.
        for (const std::size_t alignment : {4, 8}) {
            if (offset % alignment == 0)
                continue;
            offset += alignment - offset % alignment;
            if (const auto end = decode_frame_entry_1(offset)) {
                complaint("Corrupt data in %s:%s; align %d workaround apparently succeeded", contents_.file_name(),
                          contents_.name(), alignment);
                return *end;
            }
        }
        complaint("Corrupt data in %s:%s", contents_.file_name(), contents_.name());
        return contents_.buffer.size();
    }

    // None for an entry that is corrupt.
    std::optional<std::size_t> decode_frame_entry_1(std::size_t offset)
    {
        std::optional<entry_start> entry = open_entry(offset);
        // A CIE met in its turn is decoded only to be kept in cies_. A terminator is stepped over,
        // and decoding goes on after it.
        if (entry && (entry->is_terminator || (entry->is_cie ? find_cie(offset) != nullptr : add_fde(*entry))))
            return entry->end;
        return std::nullopt;
    }

    std::optional<entry_start> open_entry(std::uint64_t offset) const
    {
        byte_cursor in = contents_.cursor();
        in.seek(offset);
        std::uint64_t length = in.u32();
        const bool is_wide = length == 0xffffffff;
        if (is_wide)
            length = in.u64();
        // The length is checked against the section before the body is cut to it.
        if (!in.ok() || !in.has(length))
            return std::nullopt;

        const std::size_t start = in.offset();
        // The body is cut from the start of the section and then moved to the entry, so its
        // offsets remain section offsets, as pc-relative addresses need. Its end makes a read
        // beyond the entry fail.
        entry_start entry{.body = contents_.cursor().take(start + length), .end = start + length};
        entry.body.seek(start);
        entry.is_terminator = length == 0;

        const std::uint64_t link = is_wide ? entry.body.u64() : entry.body.u32();
        // In .eh_frame the link is zero for a CIE, and in an FDE it is the distance back from the
        // link itself: 0x1c at offset 0x34 names the CIE at 0x18. In .debug_frame it is all ones
        // for a CIE, and otherwise the section offset of one.
        entry.is_cie = link == (section_.is_eh_frame ? 0 : is_wide ? UINT64_MAX : UINT32_MAX);
        entry.cie_offset = section_.is_eh_frame ? static_cast<std::uint32_t>(start - link) : link;
        return entry;
    }

    // It is decoded when first met, whether in its turn or by way of an FDE. Null if it is corrupt.
    const dwarf2_cie* find_cie(std::uint64_t offset)
    {
        if (const auto known = cies_.find(offset); known != cies_.end())
            return known->second;
        std::optional<entry_start> entry = open_entry(offset);
        if (!entry || entry->is_terminator)
            return nullptr;
        // Only an FDE's link can lead here, since decode_frame_entry_1 asks for an entry in its
        // turn only when that is a CIE. The error gives up the whole section.
        if (!entry->is_cie)
            throw_formatted_error("Found an FDE when not expecting it.");

        dwarf2_cie cie{.section = &section_};
        if (!read_cie(cie, entry->body))
            return nullptr;
        // FDEs keep pointers to their CIE after this decoder is gone, so the CIE is put on the
        // object file's obstack, and cies_ only finds it.
        return cies_[offset] = section_.file->objfile_obstack.make<dwarf2_cie>(cie);
    }

    bool read_cie(dwarf2_cie& cie, byte_cursor& in) const
    {
        cie.version = in.u8();
        if (cie.version != 1 && cie.version != 3 && cie.version != 4)
            return false;

        const unsigned target_pointer_size = kivarch_ptr_bit(arch_) / 8;
        cie.augmentation = in.string();
        // An augmentation that starts with "armcc" is a name, whose characters must not be taken
        // for augmentation letters.
        std::string_view letters = cie.augmentation.starts_with("armcc") ? "" : cie.augmentation;
        if (consume_prefix(letters, "eh"))
            in.skip(target_pointer_size);

        cie.address_size = kivarch_dwarf2_addr_size(arch_);
        if (cie.version >= 4) {
            cie.address_size = in.u8();
            in.skip(1); // the size of a segment selector
        }
        // This is set before the augmentation is read, because the personality routine's address
        // there may be of this size.
        cie.pointer_size = section_.is_eh_frame ? target_pointer_size : cie.address_size;
        cie.code_alignment_factor = in.uleb128();
        cie.data_alignment_factor = in.sleb128();
        // Version 1 holds this register in a single byte, later versions in a LEB128 number.
        cie.return_address_register = dwarf2_frame_adjust_regnum(cie, cie.version == 1 ? in.u8() : in.uleb128());

        read_augmentation(cie, letters, in);
        cie.instructions = in;
        return in.ok();
    }

    // After a "z" the length of the data is given, so letters that we do not know can be passed over.
    static void read_augmentation(dwarf2_cie& cie, std::string_view letters, byte_cursor& in)
    {
        cie.has_augmentation_data = consume_prefix(letters, "z");
        const std::uint64_t length = cie.has_augmentation_data ? in.uleb128() : 0;
        const std::uint64_t end = in.offset() + length;

        // The data lie in the order of the letters. The personality routine's address is read only
        // to step over it, without the indirect bit, which read_encoded_value refuses.
        for (const char letter : letters) {
            if (letter == 'R')
                cie.encoding = in.u8();
            else if (letter == 'L') // the encoding of the language's own data
                in.skip(1);
            else if (letter == 'P') // the personality routine
                read_encoded_value(in, cie, in.u8() & ~DW_EH_PE_indirect);
            else if (letter == 'S')
                cie.is_signal_frame = true;
            else
                break;
        }
        // With "zRX" the loop stops at the X, and this passes over whatever data belong to it.
        if (cie.has_augmentation_data)
            in.seek(end);
    }

    bool add_fde(entry_start& entry)
    {
        dwarf2_fde fde{.cie = entry.body.ok() ? find_cie(entry.cie_offset) : nullptr};
        if (!fde.cie)
            return false;

        byte_cursor& in = entry.body;
        fde.initial_location = read_encoded_value(in, *fde.cie, fde.cie->encoding);
        // The range is a length, not an address, so only the format of the encoding applies: 0x1b
        // is masked to 0x0b, and no section address is added.
        fde.address_range = read_encoded_value(in, *fde.cie, fde.cie->encoding & format_bits);
        if (fde.cie->has_augmentation_data)
            in.skip(in.uleb128());
        fde.instructions = in;
        // An entry with an empty range covers no address and is not kept. It still counts as
        // decoded, since answering false would set off the search for padding.
        if (in.ok() && fde.address_range != 0)
            fdes_.push_back(fde);
        return in.ok();
    }

    const call_frame_section& section_;
    const dwarf2_section_info& contents_;
    kivarch* arch_;
    fde_table& fdes_;
    std::unordered_map<std::uint64_t, const dwarf2_cie*> cies_; // by offset
};

core_addr section_address(const objfile* file, std::string_view name)
{
    const ruk_section* section = ruk_get_section_by_name(file->oruk.get(), name);
    return section ? section->vma : 0;
}

// A section in which something cannot be understood is given up as a whole.
void decode_section(dwarf2_per_objfile& dwarf, bool is_eh_frame, fde_table& fdes)
{
    dwarf2_section_info& contents = is_eh_frame ? dwarf.eh_frame : dwarf.frame;
    const std::size_t count_before = fdes.size();
    try {
        if (dwarf.read(contents).empty())
            return;
        // The CIEs point to this for as long as the table is used, so it is made in the pool and
        // not on the stack.
        const auto* section = dwarf.pool().make<call_frame_section>(dwarf.file, &contents, is_eh_frame,
                                                                    section_address(dwarf.file, ".text"),
                                                                    section_address(dwarf.file, ".got"));
        entry_decoder(*section, fdes).decode_all();
    } catch (const error_exception& failure) {
        report_warning("skipping %s info of %s: %s", is_eh_frame ? ".eh_frame" : ".debug_frame", dwarf.module(),
                       failure.message);
        // Only this section's entries are dropped: those of .eh_frame, decoded earlier into the
        // same table, stay when .debug_frame fails.
        fdes.resize(count_before);
    }
}

void sort_and_prune(fde_table& fdes)
{
    // Of two entries for one function, that of .debug_frame is the more complete.
    std::ranges::stable_sort(
        fdes, {}, [](const dwarf2_fde& fde) { return std::pair(fde.initial_location, fde.cie->section->is_eh_frame); });

    // The entries of functions that the linker discarded start at zero, and may reach into real code.
    const auto first_real = std::ranges::upper_bound(fdes, 0u, {}, &dwarf2_fde::initial_location);
    // With the first real function at 0x1000, an entry at zero with range 0x2000 goes and one with
    // range 0x400 stays. The start is captured by value because erase_if moves elements while it
    // works, the one at first_real among them.
    if (first_real != fdes.end())
        std::erase_if(fdes, [start = first_real->initial_location](const dwarf2_fde& fde) {
            return fde.initial_location == 0 && fde.address_range > start;
        });
    // False sorts before true, so the first of several equal starts, which unique keeps, is from
    // .debug_frame if there is one. The starts are now distinct and ascending, as the binary
    // search in dwarf2_frame_find_fde requires.
    fdes.erase(std::ranges::unique(fdes, {}, &dwarf2_fde::initial_location).begin(), fdes.end());
}

std::span<const dwarf2_fde> fde_table_of(const objfile* file)
{
    dwarf2_per_objfile* dwarf = find_dwarf2_per_objfile(file);
    if (!dwarf)
        return {};
    // The table is built at the first request and kept even when it is empty, so a section that
    // was given up is not decoded again at each lookup.
    if (!dwarf->fdes) {
        fde_table fdes;
        if (!file->separate_debug_objfile_backlink) // the program itself has that section
            decode_section(*dwarf, true, fdes);
        decode_section(*dwarf, false, fdes);
        sort_and_prune(fdes);
        dwarf->fdes = std::move(fdes);
    }
    return *dwarf->fdes;
}

} // namespace

core_addr dwarf2_fde::text_offset() const
{
    return cie->section->file->text_offset();
}

core_addr read_encoded_value(byte_cursor& in, const dwarf2_cie& cie, unsigned encoding, core_addr function_base)
{
    if (encoding & DW_EH_PE_indirect)
        throw_formatted_error("Unsupported encoding: DW_EH_PE_indirect");
    // The base is taken in a statement of its own, because encoding_base depends on the cursor's
    // position before the number.
    const core_addr base = encoding_base(in, cie, encoding, function_base);
    return base + static_cast<core_addr>(read_encoded_number(in, cie, encoding & format_bits));
}

void read_dwarf_frame_info(objfile* file)
{
    // Called for its effect alone, which is to fill the table ahead of the first lookup.
    fde_table_of(file);
}

const dwarf2_fde* dwarf2_frame_find_fde(core_addr pc)
{
    for (const objfile* file : current_objfiles()) {
        const std::span<const dwarf2_fde> fdes = fde_table_of(file);
        // The table holds addresses as linked, so the pc is converted once for each file and the
        // entries are left alone.
        const core_addr linked_pc = pc - file->text_offset();
        const auto after = std::ranges::upper_bound(fdes, linked_pc, {}, &dwarf2_fde::initial_location);
        // The last entry that starts at or before the pc is the only candidate. Its start is not
        // above the pc, so the subtraction cannot wrap. An entry at 0x1000 with range 0x40 covers
        // 0x103f but not 0x1040.
        if (after != fdes.begin() && linked_pc - after[-1].initial_location < after[-1].address_range)
            return &after[-1];
    }
    return nullptr;
}

} // namespace kiv

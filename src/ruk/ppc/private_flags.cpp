// The PowerPC header flags and object attributes, and the APUinfo notes that a link gathers from its inputs.
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "utility/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace kiv {

namespace {

// Merges each PowerPC input's object attributes and e_flags into the output, and separately pools
// the inputs' APUinfo notes into a single one. The merge is called once per input: the first one
// seeds the output, which attribute 0 and flags_init record, and later ones are compared with it.
// Attribute conflicts only warn, while header flags that clash fail the merge. The notes pass
// through the shared `apuinfo` state: ppc_elf_apuinfo_collect must run before the output is laid
// out, because it sets the section's size, and ppc_elf_apuinfo_write later fills that size from
// the same list.
constexpr uint32_t EF_PPC_EMB = 0x80000000;
constexpr uint32_t EF_PPC_RELOCATABLE = 0x10000;
constexpr uint32_t EF_PPC_RELOCATABLE_LIB = 0x8000;
constexpr uint32_t ppc_target_id = 0x12;

constexpr uint32_t Tag_GNU_Power_ABI_Struct_Return = 12;

constexpr const char* apuinfo_name = ".PPC.EMB.apuinfo";
// Three words (name length, entry bytes, note type) and the eight bytes of "APUinfo" with its
// terminator: 3 * 4 + 8 = 20. The entries follow directly.
constexpr uint32_t apuinfo_header_size = 20;
constexpr uint32_t apuinfo_note_type = 2;

// Indexed by the attribute's value less one, since value 0 means that nothing was said.
constexpr std::array<const char*, 3> vector_abi_names = {"generic", "AltiVec", "SPE"};

// What the current link has gathered of its inputs' notes, newest entry first. One link at a time.
struct apuinfo_state {
    // Kept apart from `entries` because a note may be well formed and still hold no entry; the
    // output's note is then sized and written with its header alone.
    bool seen = false;
    // Holds no value twice; collect_from looks a value up before it inserts it.
    std::vector<uint32_t> entries;
};
apuinfo_state apuinfo;

bool is_ppc_elf(const ruk_file* file)
{
    // A file without ELF data counts as not PowerPC. The merge relies on this test before it
    // reaches for elf_data of either file.
    const ruk_elf_file_data* data = find_elf_data(file);
    return data && data->object_id == ppc_target_id;
}

// Creates a missing attribute, so a mere lookup through here would leave an empty one behind;
// gnu_value is the way to read. The reference points into the file's own attributes, and writing
// to it changes them.
ruk_elf_obj_attr& gnu_attribute(ruk_file* file, uint32_t tag)
{
    ruk_elf_vendor_attributes& all = elf_data(file).attributes[OBJ_ATTR_GNU];
    auto place = all.find(tag);
    if (place == all.end())
        place = all.emplace(tag, ruk_elf_obj_attr());
    return place->second;
}

uint32_t gnu_value(const ruk_file* file, uint32_t tag)
{
    return ruk_elf_get_obj_attr_int(file, OBJ_ATTR_GNU, tag);
}

// The output's attributes count as set once processor attribute 0, which no file writes, is nonzero.
bool attributes_initialised(const ruk_file* output)
{
    return ruk_elf_get_obj_attr_int(output, OBJ_ATTR_PROC, 0) != 0;
}

void mark_attributes_initialised(ruk_file* output)
{
    ruk_elf_vendor_attributes& all = elf_data(output).attributes[OBJ_ATTR_PROC];
    // The entry is erased first because emplace leaves a key that is already there untouched, and
    // attribute 0 must end up as 1 for attributes_initialised to see it.
    all.erase(0);
    all.emplace(0, ruk_elf_obj_attr{.type = 0, .integer = 1});
}

std::string name(const ruk_file* file)
{
    return ruk_display_name(file);
}

// The values of a convention that the inputs should agree on, when they do not. A value up to `unset` says
// nothing: an output that has one takes the input's, and an input that has one leaves the output as it is, so that
// what the output says outweighs an input that says nothing at all. What comes back is only warned about; the
// output keeps its value.
struct tag_values {
    uint32_t in;
    uint32_t out;
};

std::optional<tag_values> conflicting_values(ruk_file* input, ruk_file* output, uint32_t tag, uint32_t unset)
{
    const uint32_t in = gnu_value(input, tag);
    const uint32_t out = gnu_value(output, tag);
    // Equal values end here, before gnu_attribute could create an entry in the output for a tag
    // that neither file has.
    if (in == out)
        return std::nullopt;
    ruk_elf_obj_attr& attribute = gnu_attribute(output, tag);
    attribute.type = ruk_elf_obj_attr::has_integer;
    // With `unset` 1, an output of 0 or 1 takes an input's 2. An input of 0 is passed over, so
    // that an output of 1 does not drop back to 0.
    if (out <= unset && in != 0)
        attribute.integer = in;
    // Only two values that both say something are a conflict. With `unset` 1, input 1 against
    // output 2 returns nothing, and input 3 against output 2 returns {3, 2}.
    if (out <= unset || in <= unset)
        return std::nullopt;
    return tag_values{in, out};
}

void merge_float_abi(ruk_file* input, ruk_file* output)
{
    const std::optional<tag_values> values = conflicting_values(input, output, Tag_GNU_Power_ABI_FP, 0);
    if (!values)
        return;
    // From here on both values are nonzero and differ, which is what lets the last branch conclude
    // that the output's value is the unknown one: 1 to 3 are paired off above it, and an input
    // above 3 is caught just before.
    const auto [in, out] = *values;
    if (out == 1 && in == 2)
        ruk_error_handler("Warning: %s uses hard float, %s uses soft float", name(output), name(input));
    else if (out == 1 && in == 3)
        ruk_error_handler("Warning: %s uses double-precision hard float, %s uses single-precision hard float",
                          name(output), name(input));
    else if (out == 3 && in == 1)
        ruk_error_handler("Warning: %s uses double-precision hard float, %s uses single-precision hard float",
                          name(input), name(output));
    else if (out == 3 && in == 2)
        ruk_error_handler("Warning: %s uses soft float, %s uses single-precision hard float", name(input),
                          name(output));
    else if (out == 2 && (in == 1 || in == 3))
        ruk_error_handler("Warning: %s uses hard float, %s uses soft float", name(input), name(output));
    else if (in > 3)
        ruk_error_handler("Warning: %s uses unknown floating point ABI %d", name(input), int(in));
    else
        ruk_error_handler("Warning: %s uses unknown floating point ABI %d", name(output), int(out));
}

const char* vector_abi_name(uint32_t value)
{
    // The lower bound keeps 0 from wrapping around in the subtraction. Values 1 to 3 have names,
    // and 4 or more gives null, which merge_vector_abi reports as unknown.
    return value >= 1 && value <= vector_abi_names.size() ? vector_abi_names[value - 1] : nullptr;
}

void merge_vector_abi(ruk_file* input, ruk_file* output)
{
    // Code of the generic vector ABI (1) passes no vectors in vector registers, so it agrees with any other one.
    const std::optional<tag_values> values = conflicting_values(input, output, Tag_GNU_Power_ABI_Vector, 1);
    if (!values)
        return;
    // An unknown input is reported ahead of an unknown output, so only one warning comes out even
    // when both are unknown. The names are looked up only after both have been tested for null.
    const auto [in, out] = *values;
    if (!vector_abi_name(in))
        ruk_error_handler("Warning: %s uses unknown vector ABI %d", name(input), int(in));
    else if (!vector_abi_name(out))
        ruk_error_handler("Warning: %s uses unknown vector ABI %d", name(output), int(out));
    else
        ruk_error_handler("Warning: %s uses vector ABI \"%s\", %s uses \"%s\"", name(input), vector_abi_name(in),
                          name(output), vector_abi_name(out));
}

void merge_struct_return(ruk_file* input, ruk_file* output)
{
    const std::optional<tag_values> values = conflicting_values(input, output, Tag_GNU_Power_ABI_Struct_Return, 0);
    if (!values)
        return;
    // Both values are nonzero and differ. Once the pair 1 and 2 and an input above 2 are dealt
    // with, it must be the output that holds an unknown value.
    const auto [in, out] = *values;
    if (out == 1 && in == 2)
        ruk_error_handler("Warning: %s uses r3/r4 for small structure returns, %s uses memory", name(output),
                          name(input));
    else if (out == 2 && in == 1)
        ruk_error_handler("Warning: %s uses r3/r4 for small structure returns, %s uses memory", name(input),
                          name(output));
    else if (in > 2)
        ruk_error_handler("Warning: %s uses unknown small structure return convention %d", name(input), int(in));
    else
        ruk_error_handler("Warning: %s uses unknown small structure return convention %d", name(output),
                          int(out));
}

void merge_attributes(ruk_file* input, ruk_file* output)
{
    // The first input has nothing to be compared with, so its attributes are copied whole and none
    // of the warnings below can arise from it.
    if (!attributes_initialised(output)) {
        ruk_elf_copy_obj_attributes(input, output);
        mark_attributes_initialised(output);
        return;
    }
    merge_float_abi(input, output);
    merge_vector_abi(input, output);
    merge_struct_return(input, output);
    // A conflict of the compatibility tag is reported, but does not keep the inputs apart.
    ruk_elf_merge_object_attributes(input, output);
}

bool merge_header_flags(ruk_file* input, ruk_file* output)
{
    ruk_elf_file_data& out = elf_data(output);
    const uint32_t new_flags = elf_data(input).header.e_flags;
    const uint32_t old_flags = out.header.e_flags;
    // The flag is needed because an e_flags of 0 is a legitimate value and cannot stand for "not
    // set yet".
    if (!out.flags_init) {
        out.flags_init = true;
        out.header.e_flags = new_flags;
        return true;
    }
    if (new_flags == old_flags)
        return true;

    // Code built with RELOCATABLE mixes only with code that has one of these two bits.
    // RELOCATABLE_LIB alone goes with either sort, so it raises neither error below.
    constexpr uint32_t relocatable_bits = EF_PPC_RELOCATABLE | EF_PPC_RELOCATABLE_LIB;
    // Remembered rather than returned at once, so that a mismatch in the remaining flags is
    // reported for the same input as well.
    bool error = false;
    if ((new_flags & EF_PPC_RELOCATABLE) && !(old_flags & relocatable_bits)) {
        ruk_error_handler("%s: compiled with -mrelocatable and linked with modules compiled normally", name(input));
        error = true;
    } else if (!(new_flags & relocatable_bits) && (old_flags & EF_PPC_RELOCATABLE)) {
        ruk_error_handler("%s: compiled normally and linked with modules compiled with -mrelocatable", name(input));
        error = true;
    }

    // The output stays RELOCATABLE_LIB only as long as each input has the bit; one input without
    // it clears it for good.
    if (!(new_flags & EF_PPC_RELOCATABLE_LIB))
        out.header.e_flags &= ~EF_PPC_RELOCATABLE_LIB;
    // Once the LIB bit is gone, the output is plain RELOCATABLE if both sides had one of the bits.
    // For example, old 0x8000 and new 0x10000 give 0x10000, while old 0x8000 and new 0 give 0.
    if (!(out.header.e_flags & EF_PPC_RELOCATABLE_LIB) && (new_flags & relocatable_bits) &&
        (old_flags & relocatable_bits))
        out.header.e_flags |= EF_PPC_RELOCATABLE;
    // One input with this bit is enough to mark the output, and a difference in it is no error.
    out.header.e_flags |= new_flags & EF_PPC_EMB;

    // Whatever is left after the three bits handled above has to match exactly. The comparison
    // uses the flags as they were on entry, not the output's updated ones.
    constexpr uint32_t mask = ~(EF_PPC_EMB | relocatable_bits);
    if ((new_flags & mask) != (old_flags & mask)) {
        ruk_error_handler("%s: uses different e_flags (0x%lx) fields than previous modules (0x%lx)", name(input),
                          static_cast<unsigned long>(new_flags & mask), static_cast<unsigned long>(old_flags & mask));
        return ruk_fail(ruk_error_type::bad_value);
    }
    if (error)
        return ruk_fail(ruk_error_type::bad_value);
    return true;
}

uint32_t read_word(const ruk_file* file, const byte* at)
{
    // Anything but little counts as big. write_word follows the same rule, so a note is read in
    // the input's order and written in the output's.
    return load_u32(at, file->byteorder() == byte_order::little ? byte_order::little : byte_order::big);
}

void write_word(const ruk_file* file, byte* at, uint32_t value)
{
    store_u32(at, file->byteorder() == byte_order::little ? byte_order::little : byte_order::big, value);
}

// Adds one input's entries; false when the section is not a sound note, which ends the gathering.
bool collect_from(ruk_file* input, ruk_section* section)
{
    const uint32_t length = section->size;
    // Checked before the reads below, which take the first 20 bytes for granted.
    if (length < apuinfo_header_size) {
        ruk_error_handler("corrupt %s section in %s", apuinfo_name, name(input));
        return false;
    }
    // Set before the contents are read, so an input whose note then proves unreadable still causes
    // the output's note to be written, with the entries gathered up to that point.
    apuinfo.seen = true;
    std::vector<byte> buffer(length);
    if (!ruk_get_section_contents(input, section, buffer, 0)) {
        ruk_error_handler("unable to read in %s section from %s", apuinfo_name, name(input));
        return false;
    }
    const byte* bytes = buffer.data();
    // The sum may wrap at 32 bits, but a wrapped sum is below 20 and `length` is at least 20 here,
    // so it cannot match by accident.
    if (read_word(input, bytes) != 8 || read_word(input, bytes + 8) != apuinfo_note_type ||
        std::memcmp(bytes + 12, "APUinfo", 8) != 0 || read_word(input, bytes + 4) + apuinfo_header_size != length) {
        ruk_error_handler("corrupt %s section in %s", apuinfo_name, name(input));
        return false;
    }
    for (uint32_t offset = apuinfo_header_size; offset + 4 <= length; offset += 4) {
        // The value is compared in host form, so equal entries from inputs of different byte order
        // would still be found equal.
        const uint32_t value = read_word(input, bytes + offset);
        // Each new value goes to the front and a repeated one is dropped: 5, 7, 5 leaves the list
        // as 7, 5.
        if (std::find(apuinfo.entries.begin(), apuinfo.entries.end(), value) == apuinfo.entries.end())
            apuinfo.entries.insert(apuinfo.entries.begin(), value);
    }
    return true;
}

} // namespace

bool ppc_elf_set_private_flags(ruk_file* file, uint32_t flags)
{
    ruk_elf_file_data& data = elf_data(file);
    // Flags may be set again only to the value they already have. Setting them also makes the next
    // merge compare against them instead of adopting the input's.
    RUK_ASSERT(!data.flags_init || data.header.e_flags == flags);
    data.header.e_flags = flags;
    data.flags_init = true;
    return true;
}

bool ppc_elf_merge_private_file_data(ruk_file* input, ruk_file* output)
{
    // A file of another kind has nothing to merge here, and that is a success rather than a
    // failure.
    if (!is_ppc_elf(input) || !is_ppc_elf(output))
        return true;
    // Comes first because the merges below change the output at once, and a refused input should
    // leave no trace in it.
    if (!ruk_verify_endian_match(input, output))
        return false;
    // Runs before the flags are judged, so the output has taken in the attributes even when
    // merge_header_flags then fails.
    merge_attributes(input, output);
    return merge_header_flags(input, output);
}

void ppc_elf_apuinfo_collect(ruk_file* output, ruk_link_info* link)
{
    if (!link)
        return;
    // Drops what an earlier link left behind, `seen` included, since ppc_elf_apuinfo_write clears
    // only the entries.
    apuinfo = {};
    for (ruk_file* input = link->input_files; input; input = input->link_next) {
        // An input without the section is passed over. A bad one stops the walk, but entries from
        // the inputs before it are kept.
        ruk_section* section = ruk_get_section_by_name(input, apuinfo_name);
        if (section && !collect_from(input, section))
            break;
    }
    ruk_section* merged = ruk_get_section_by_name(output, apuinfo_name);
    // The size comes from the final list: three distinct entries make 20 + 4 * 3 = 32 bytes. If
    // the size cannot be set, this is only a warning, and ppc_elf_apuinfo_write copes with the old
    // size.
    if (apuinfo.seen && merged &&
        !ruk_set_section_size(output, merged,
                              apuinfo_header_size + 4 * static_cast<uint32_t>(apuinfo.entries.size())))
        ruk_error_handler("warning: unable to set size of %s section in %s", apuinfo_name, name(output));
}

bool ppc_elf_apuinfo_write_section(ruk_file*, ruk_link_info&, ruk_section* section, std::span<byte>)
{
    // Writes nothing itself; it only tells whether this is the note section that
    // ppc_elf_apuinfo_write fills from the gathered list.
    return apuinfo.seen && section->name == std::string_view(apuinfo_name);
}

void ppc_elf_apuinfo_write(ruk_file* output, bool)
{
    ruk_section* section = ruk_get_section_by_name(output, apuinfo_name);
    // The size test guarantees room for the header and keeps the subtraction for `room` from
    // wrapping.
    if (!section || !apuinfo.seen || section->size < apuinfo_header_size)
        return;
    const uint32_t count = static_cast<uint32_t>(apuinfo.entries.size());
    // Starts out as zeros, so a section larger than the list needs ends in zero bytes.
    std::vector<byte> buffer(section->size);
    write_word(output, buffer.data(), 8);
    write_word(output, buffer.data() + 4, 4 * count);
    write_word(output, buffer.data() + 8, apuinfo_note_type);
    std::memcpy(buffer.data() + 12, "APUinfo", 8);
    if (apuinfo_header_size + 4 * count != section->size)
        ruk_error_handler("failed to compute new APUinfo section.");
    // The size was set from this list, unless the output's section could not be resized: write no more than fits.
    const uint32_t room = (section->size - apuinfo_header_size) / 4;
    for (uint32_t i = 0; i < std::min(count, room); ++i)
        write_word(output, buffer.data() + apuinfo_header_size + 4 * i, apuinfo.entries[i]);
    if (!ruk_set_section_contents(output, section, buffer, 0))
        ruk_error_handler("failed to install new APUinfo section.");
    // `seen` stays set, so ppc_elf_apuinfo_write_section goes on giving the same answer until the
    // next collection.
    apuinfo.entries.clear();
}

} // namespace kiv

// The architecture records, and the reading of their names.
#include "ruk/architecture.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/text.h"

#include <algorithm>
#include <charconv>

namespace kiv {

namespace {

// Code for the original POWER machine also runs on a PowerPC.
const ruk_arch_info* power_compatible(const ruk_arch_info* a, const ruk_arch_info* b)
{
    // Inside one family the default rule decides. Across families the swap moves a PowerPC record
    // to second place, so the order of the arguments does not matter, and the result is the
    // PowerPC record. Only the plain ruk_mach_rs6k machine crosses over; rs1, rsc and rs2 give
    // null.
    if (a->arch == b->arch)
        return ruk_default_compatible(a, b);
    if (a->arch == ruk_architecture::powerpc)
        std::swap(a, b);
    const bool runs = a->arch == ruk_architecture::rs6000 && a->mach == ruk_mach_rs6k;
    return runs && b->arch == ruk_architecture::powerpc ? b : nullptr;
}

// One line of a family table; what the machines of a family share is filled in by the family
// constructor.
struct machine_row {
    uint32_t mach;
    const char* name;
    int word_bits = 32;
};

// The first of a family is its default.
constexpr machine_row rs6000_machines[] = {
    {ruk_mach_rs6k, "rs6000:6000"},
    {ruk_mach_rs6k_rs1, "rs6000:rs1"},
    {ruk_mach_rs6k_rsc, "rs6000:rsc"},
    {ruk_mach_rs6k_rs2, "rs6000:rs2"},
};

// The order is visible outside: searches return the first match, and ruk_arch_list gives the names
// in this order.
constexpr machine_row powerpc_machines[] = {
    {ruk_mach_ppc, "powerpc:common"},
    {ruk_mach_ppc64, "powerpc:common64", 64},
    {ruk_mach_ppc_603, "powerpc:603"},
    {ruk_mach_ppc_ec603e, "powerpc:EC603e"},
    {ruk_mach_ppc_604, "powerpc:604"},
    {ruk_mach_ppc_403, "powerpc:403"},
    {ruk_mach_ppc_601, "powerpc:601"},
    {ruk_mach_ppc_620, "powerpc:620", 64},
    {ruk_mach_ppc_630, "powerpc:630", 64},
    {ruk_mach_ppc_a35, "powerpc:a35", 64},
    {ruk_mach_ppc_rs64ii, "powerpc:rs64ii", 64},
    {ruk_mach_ppc_rs64iii, "powerpc:rs64iii", 64},
    {ruk_mach_ppc_7400, "powerpc:7400"},
    {ruk_mach_ppc_e500, "powerpc:e500"},
    {ruk_mach_ppc_e500mc, "powerpc:e500mc"},
    {ruk_mach_ppc_e500mc64, "powerpc:e500mc64", 64},
    {ruk_mach_ppc_860, "powerpc:MPC8XX"},
    {ruk_mach_ppc_750, "powerpc:750"},
    {ruk_mach_ppc_titan, "powerpc:titan"},
    {ruk_mach_ppc_vle, "powerpc:vle", 16},
    {ruk_mach_ppc_e5500, "powerpc:e5500", 64},
    {ruk_mach_ppc_e6500, "powerpc:e6500", 64},
};

// Expands a machine table into a linked list of full records at compile time, with the count
// deduced from the table.
template <size_t Count>
struct family {
    constexpr family(ruk_architecture arch, const char* name, const machine_row (&machines)[Count])
    {
        // Addresses have at least 32 bits even where the word is shorter: powerpc:vle has 16-bit
        // words and 32-bit addresses. The first row becomes the default, and the last one ends the
        // chain with null.
        for (size_t i = 0; i < Count; ++i)
            records[i] = {.bits_per_word = machines[i].word_bits,
                          .bits_per_address = std::max(machines[i].word_bits, 32),
                          .bits_per_byte = 8,
                          .arch = arch,
                          .mach = machines[i].mach,
                          .arch_name = name,
                          .printable_name = machines[i].name,
                          .section_align_power = 3,
                          .the_default = i == 0,
                          .compatible = power_compatible,
                          .scan = ruk_default_scan,
                          .fill = ruk_arch_default_fill,
                          .next = i + 1 < Count ? &records[i + 1] : nullptr};
    }

    // The next pointers point into this same array, so a copy of the object would still link to
    // the records of the original.
    ruk_arch_info records[Count] = {};
};

constexpr family rs6000_family(ruk_architecture::rs6000, "rs6000", rs6000_machines);
constexpr family powerpc_family(ruk_architecture::powerpc, "powerpc", powerpc_machines);

// Walks the rs6000 records and then the powerpc ones, and stops at the first that is accepted.
// ruk_unknown_arch is in neither list, so no search returns it.
const ruk_arch_info* find_record(function_ref<bool(const ruk_arch_info*)> accept)
{
    for (const ruk_arch_info* first : {rs6000_family.records, powerpc_family.records})
        for (const ruk_arch_info* info = first; info; info = info->next)
            if (accept(info))
                return info;
    return nullptr;
}

// The printable name, with the colon behind the family's name left out or the family's name put in front.
bool is_respelt_name(const ruk_arch_info* info, std::string_view text)
{
    // "powerpc:603" is also accepted as "powerpc603". A printable name without a colon would
    // instead be tried with the family's name in front, with and without a colon between them.
    std::string name = info->printable_name;
    if (size_t colon = name.find(':'); colon != name.npos)
        return equal_ignoring_case(text, name.erase(colon, 1));
    return equal_ignoring_case(text, info->arch_name + name) ||
           equal_ignoring_case(text, info->arch_name + (':' + name));
}

// Any beginning of the family's name, then nothing or an old machine number.
bool is_legacy_name(const ruk_arch_info* info, std::string_view text)
{
    // Drops the characters that agree with the family's name, letter case included. "power" leaves
    // nothing for powerpc and so means the default machine of that family; "rs6000:6000" leaves
    // ":6000", and the colon goes next.
    text.remove_prefix(std::ranges::mismatch(text, std::string_view(info->arch_name)).in1 - text.begin());
    if (text.starts_with(':'))
        text.remove_prefix(1);
    if (text.empty())
        return info->the_default;
    uint32_t number = 0;
    // If no digits lead the text, number stays 0; characters behind the digits are not looked at.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number == ruk_mach_rs6k && info->arch == ruk_architecture::rs6000 && info->mach == number;
}

} // namespace

// Stands outside the searched lists and serves as the fallback of ruk_default_set_arch_mach, so a
// file whose machine is not found still has a record to read from.
constexpr ruk_arch_info ruk_unknown_arch = {.bits_per_word = 32,
                                            .bits_per_address = 32,
                                            .bits_per_byte = 8,
                                            .arch = ruk_architecture::unknown,
                                            .mach = 0,
                                            .arch_name = "unknown",
                                            .printable_name = "unknown",
                                            .section_align_power = 2,
                                            .the_default = true,
                                            .compatible = ruk_default_compatible,
                                            .scan = ruk_default_scan,
                                            .fill = ruk_arch_default_fill,
                                            .next = nullptr};

const ruk_arch_info* ruk_scan_arch(std::string_view name)
{
    // The first record whose scan accepts the name wins, so rs6000 is preferred when a name suits
    // both families. An empty name counts as a legacy name and gives the default, rs6000:6000.
    return find_record([&](const ruk_arch_info* info) { return info->scan(info, name); });
}

const ruk_arch_info* ruk_lookup_arch(ruk_architecture arch, uint32_t mach)
{
    return find_record([&](const ruk_arch_info* info) {
        // Machine 0 asks for the default of the family; any other number has to match exactly.
        return info->arch == arch && (info->mach == mach || (mach == 0 && info->the_default));
    });
}

const char* ruk_printable_arch_mach(ruk_architecture arch, uint32_t mach)
{
    const ruk_arch_info* info = ruk_lookup_arch(arch, mach);
    return info ? info->printable_name : "UNKNOWN!";
}

std::vector<const char*> ruk_arch_list()
{
    std::vector<const char*> names;
    // The function refuses each record, which makes the search visit them all; its null result is
    // not needed.
    find_record([&](const ruk_arch_info* info) {
        names.push_back(info->printable_name);
        return false;
    });
    return names;
}

// "elf32-powerpc" would name the family powerpc. A name that means no architecture is shortened from its end, a
// word at a time, until one matches.
const char* ruk_arch_named_by_target(std::string_view target_name)
{
    // Cuts off everything up to the first dash; a name without a dash is used whole.
    const size_t dash = target_name.find('-');
    std::string_view text = dash == target_name.npos ? target_name : target_name.substr(dash + 1);
    for (;;) {
        const ruk_arch_info* found = find_record([&](const ruk_arch_info* info) {
            const std::string_view name = info->printable_name;
            // The text must be the whole printable name or all that stands behind a colon, so
            // "603" finds powerpc:603 but "03" does not. The length test comes first and keeps the
            // index of the colon from wrapping below zero.
            return name == text || (name.size() > text.size() && name.ends_with(text) &&
                                    name[name.size() - text.size() - 1] == ':');
        });
        if (found)
            return found->printable_name;
        // With "x-603-y", the text "603-y" matches nothing, is cut to "603", and then finds
        // powerpc:603. When no dash is left to cut at, the answer is null.
        const size_t last = text.rfind('-');
        if (last == text.npos)
            return nullptr;
        text = text.substr(0, last);
    }
}

const ruk_arch_info* ruk_default_compatible(const ruk_arch_info* a, const ruk_arch_info* b)
{
    // The word size has to agree as well, so powerpc:common and powerpc:common64 do not combine
    // although they share a family.
    if (a->arch != b->arch || a->bits_per_word != b->bits_per_word)
        return nullptr;
    // The higher machine number is taken to cover the lower; for equal numbers the first record is
    // returned.
    return a->mach < b->mach ? b : a;
}

bool ruk_default_scan(const ruk_arch_info* info, std::string_view name)
{
    // The bare family name is accepted by the default record alone, so "powerpc" selects
    // powerpc:common and not whichever record is asked first. These comparisons ignore case, apart
    // from the family's part in a legacy name.
    return (info->the_default && equal_ignoring_case(name, info->arch_name)) ||
           equal_ignoring_case(name, info->printable_name) || is_respelt_name(info, name) || is_legacy_name(info, name);
}

std::vector<byte> ruk_arch_default_fill(size_t count, bool, bool)
{
    // The fill is zero bytes, whatever the two flags say.
    return std::vector<byte>(count);
}

const ruk_arch_info* ruk_get_arch_info(const ruk_file* file)
{
    return file->arch_info;
}

ruk_architecture ruk_get_arch(const ruk_file* file)
{
    return file->arch_info->arch;
}

uint32_t ruk_get_mach(const ruk_file* file)
{
    return file->arch_info->mach;
}

const char* ruk_printable_name(const ruk_file* file)
{
    return file->arch_info->printable_name;
}

int ruk_arch_bits_per_byte(const ruk_file* file)
{
    return file->arch_info->bits_per_byte;
}

int ruk_arch_bits_per_address(const ruk_file* file)
{
    return file->arch_info->bits_per_address;
}

unsigned ruk_octets_per_byte(const ruk_file* file)
{
    return file->arch_info->bits_per_byte / 8;
}

unsigned ruk_arch_mach_octets_per_byte(ruk_architecture arch, uint32_t mach)
{
    const ruk_arch_info* info = ruk_lookup_arch(arch, mach);
    // A pair that is not found counts as one octet per byte, so a caller can divide by the result.
    return info ? info->bits_per_byte / 8 : 1;
}

const ruk_arch_info* ruk_arch_get_compatible(const ruk_file* a, const ruk_file* b, bool accept_unknowns)
{
    // The first file is tested first. The record returned is that of the unknown file itself, not
    // of its partner, and only if the caller accepts unknowns or that file's target is the raw
    // "binary" one.
    for (const ruk_file* file : {a, b})
        if (file->arch_info->arch == ruk_architecture::unknown) {
            const bool raw_image = std::string_view(file->target_name()) == "binary";
            return accept_unknowns || raw_image ? file->arch_info : nullptr;
        }
    // The rule of the first file's record decides; both arguments are of known architecture here.
    return a->arch_info->compatible(a->arch_info, b->arch_info);
}

void ruk_set_arch_info(ruk_file* file, const ruk_arch_info* info)
{
    file->arch_info = info;
}

bool ruk_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach)
{
    // Goes through the file's target, so a format can apply its own rule;
    // ruk_default_set_arch_mach has the matching signature for those that need none.
    return file->target->set_arch_mach(file, arch, mach);
}

bool ruk_default_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach)
{
    const ruk_arch_info* info = ruk_lookup_arch(arch, mach);
    // The record is replaced even when the lookup fails, so the file does not keep its earlier
    // architecture after a bad_value error, and arch_info is not left null for the getters above,
    // which read through it unchecked.
    file->arch_info = info ? info : &ruk_unknown_arch;
    return info || ruk_fail(ruk_error_type::bad_value);
}

} // namespace kiv

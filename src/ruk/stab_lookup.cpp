// From an address to a line, by the file's ".stab" section.
#include "ruk/file.h"
#include "ruk/line_lookup.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/byte_cursor.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {

namespace {

// Turns an address into a file, function and line using stab records. The first lookup reads the
// records, relocates a copy of them, decodes them and builds an index of functions sorted by
// address, which the caller's cache keeps for later lookups. A lookup then finds the last entry at
// or below the address by binary search and walks that entry's stabs for the line. Names are views
// into the string section's bytes, so the cache must not be used after the file is closed.
constexpr size_t stab_size = 12;

enum : uint8_t {
    stab_unit = 0, // its value is the size of the unit's strings
    stab_function = 0x24,
    stab_text_line = 0x44,
    stab_data_line = 0x46,
    stab_bss_line = 0x48,
    stab_source_file = 0x64,
    stab_included_file = 0x84,
};

struct stab {
    std::string_view name;
    uint8_t type;
    uint16_t description;
    ruk_vma value;
};

// A function, or a source file that has none.
struct index_entry {
    ruk_vma address;
    size_t first_stab; // behind its own
    // The stab behind the last one of the entry. Both bounds index stabs, not entries, so sorting
    // the entries does not disturb them.
    size_t end_stab;
    std::string_view directory;
    std::string_view file_name;
    std::string_view function_name;
};

struct stab_index : ruk_private_data {
    std::vector<stab> stabs;
    std::vector<index_entry> entries; // by address
};

// Accepts an absolute 32-bit field written whole, the one kind that relocate can compute.
bool is_plain_word(const ruk_reloc_howto& howto)
{
    return howto.right_shift == 0 && howto.size == ruk_reloc_size::word && howto.bit_size == 32 && !howto.pc_relative &&
           howto.bit_position == 0 && howto.destination_mask == 0xffffffff;
}

bool relocate(ruk_file* file, ruk_section* section, ruk_symbol_span symbols, std::span<byte> bytes)
{
    const auto entries = ruk_canonicalize_reloc(file, section, symbols);
    if (!entries)
        return false;
    const byte_order order = file->target->data_order();
    for (const ruk_reloc_entry& entry : *entries) {
        // Such a relocation changes no bits, so it is skipped before the test that would reject
        // its kind.
        if (entry.howto->destination_mask == 0)
            continue;
        if (!is_plain_word(*entry.howto) || size_t{entry.address} + 4 > bytes.size()) {
            ruk_error_handler("Unsupported .stab relocation");
            return ruk_fail(ruk_error_type::invalid_operation);
        }
        byte* word = &bytes[entry.address];
        const ruk_vma target = entry.symbol->value + entry.symbol->section->vma + entry.addend;
        // The source mask decides whether the field's old value counts. With a section at 0x1000,
        // a symbol value of 0x20 and an addend of 4, a field holding 8 becomes 0x102c under a full
        // mask and 0x1024 under a mask of 0.
        store_u32(word, order, (load_u32(word, order) & entry.howto->source_mask) + target);
    }
    return true;
}

// Each unit's string offsets count from the end of the previous unit's strings.
std::vector<stab> decode(byte_cursor in, std::string_view strings)
{
    std::vector<stab> stabs;
    size_t unit_size = 0;
    // A record takes 4 + 1 + 1 + 2 + 4 bytes; a shorter rest at the end is ignored.
    while (in.has(stab_size)) {
        const uint32_t name_offset = in.u32();
        const uint8_t type = in.u8();
        in.skip(1);
        stab next = {.name = {}, .type = type, .description = in.u16(), .value = in.u32()};
        // Drops the previous unit's strings and remembers the size of this one's, before the
        // unit's own name is looked up. If the first unit has 40 bytes of strings, offset 1 in the
        // second means byte 41 of the section. A size beyond the remaining strings leaves the base
        // where it is.
        if (type == stab_unit && unit_size <= strings.size())
            strings.remove_prefix(std::exchange(unit_size, next.value));
        // Offset 0 means no name. Without a closing zero byte the name runs to the end of the
        // strings.
        if (name_offset != 0 && name_offset < strings.size())
            next.name = strings.substr(name_offset, strings.find('\0', name_offset) - name_offset);
        stabs.push_back(next);
    }
    return stabs;
}

std::vector<index_entry> build_index(std::span<const stab> stabs)
{
    std::vector<index_entry> entries;
    std::string_view directory;
    std::string_view file_name;
    bool file_awaits_function = false; // the last entry stands for a file, until one is seen
    auto start_entry = [&](size_t at, std::string_view function_name) {
        // An entry reaches to the end of the stabs until the next one starts and cuts it short.
        if (!entries.empty())
            entries.back().end_stab = at;
        entries.push_back({stabs[at].value, at + 1, stabs.size(), directory, file_name, function_name});
    };

    for (size_t i = 0; i < stabs.size(); ++i) {
        if (stabs[i].type == stab_source_file) {
            // Two named source stabs in a row are a directory and a file, such as "/src/" and
            // "a.c"; the i++ below steps on to the second. A source stab without a name clears the
            // file name and starts no entry.
            const bool is_directory = !stabs[i].name.empty() && i + 1 < stabs.size() &&
                                      stabs[i + 1].type == stab_source_file && !stabs[i + 1].name.empty();
            directory = is_directory ? stabs[i++].name : "";
            file_name = stabs[i].name;
            file_awaits_function = !file_name.empty();
            if (file_awaits_function)
                start_entry(i, "");
        } else if (stabs[i].type == stab_included_file) {
            file_name = stabs[i].name;
        } else if (stabs[i].type == stab_function && !stabs[i].name.empty()) {
            // The first function takes the place of the file's own entry, which is still the last
            // one as nothing else has added any since.
            if (std::exchange(file_awaits_function, false))
                entries.pop_back();
            start_entry(i, stabs[i].name);
        }
    }
    // Stable, so among entries with equal addresses the one latest in the stabs stays last, and
    // the lookup picks it.
    std::ranges::stable_sort(entries, {}, &index_entry::address);
    return entries;
}

std::unique_ptr<stab_index> read_index(ruk_file* file, ruk_symbol_span symbols)
{
    auto index = std::make_unique<stab_index>();
    for (auto [stab_name, string_name] : {std::pair{".stab", ".stabstr"}, {"$KIV_SYMBOLS$", "$KIV_STRINGS$"}}) {
        ruk_section* stab_section = ruk_get_section_by_name(file, stab_name);
        ruk_section* string_section = ruk_get_section_by_name(file, string_name);
        // The first pair with both sections present is used. With neither pair the index stays
        // empty but is not null, so the cache keeps it and the search is not repeated; null means
        // failure.
        if (!stab_section || !string_section)
            continue;
        // An own copy, because relocate writes into it. It can go after decoding, as the names
        // point into the strings instead.
        std::optional<std::vector<byte>> records = ruk_malloc_and_get_section(file, stab_section);
        const std::optional<std::span<const byte>> strings = ruk_get_full_section_contents(file, string_section);
        if (!records || !strings || !relocate(file, stab_section, symbols, *records))
            return nullptr;
        index->stabs = decode({*records, file->target->data_order()}, text_of(*strings));
        index->entries = build_index(index->stabs);
        break;
    }
    return index;
}

// Within a function the lines' addresses count from its start.
ruk_source_position walk_lines(const stab_index& index, const index_entry& entry, ruk_vma address)
{
    std::string_view file_name = entry.file_name;
    const ruk_vma base = entry.function_name.empty() ? 0 : entry.address;
    uint32_t line = 0;
    bool line_seen = false;
    bool boundary_seen = false;
    for (const stab& next : std::span(index.stabs).subspan(entry.first_stab, entry.end_stab - entry.first_stab)) {
        if (next.type == stab_included_file && next.value <= address) {
            file_name = next.name;
            line = 0;
        } else if (next.type == stab_text_line || next.type == stab_data_line || next.type == stab_bss_line) {
            const bool beyond = base + next.value > address;
            if (!std::exchange(line_seen, true) || !beyond)
                line = next.description;
            if (beyond)
                break;
        } else if (next.type == stab_function || next.type == stab_source_file) {
            // A boundary ends the walk once a line has been seen. Before that, one boundary is
            // passed over and a second ends it.
            if (std::exchange(boundary_seen, true) || line_seen)
                break;
        }
    }
    // The directory is joined without a separator, so it must bring its own slash. The function
    // name is cut at the colon: "main:F1" gives "main".
    const std::string_view directory = file_name.empty() || is_absolute_path(file_name) ? "" : entry.directory;
    return {.file_name = string_printf("%s%s", directory, file_name),
            .function_name = std::string(entry.function_name.substr(0, entry.function_name.find(':'))),
            .line = line};
}

} // namespace

ruk_stab_lookup ruk_stab_section_find_nearest_line(ruk_file* file, ruk_symbol_span symbols, ruk_section* section,
                                                   ruk_vma offset, ruk_line_cache& cache)
{
    // The symbols matter only while the index is built. A failed build leaves the cache null, and
    // the next call tries again.
    if (!cache && !(cache = read_index(file, symbols)))
        return {.failed = true};
    const auto& index = static_cast<const stab_index&>(*cache);
    const ruk_vma address = section->vma + offset;
    const auto behind = std::ranges::upper_bound(index.entries, address, {}, &index_entry::address);
    // An address below the first entry, or an empty index, gives no position, which is not a
    // failure.
    if (behind == index.entries.begin())
        return {};
    return {.position = walk_lines(index, behind[-1], address)};
}

} // namespace kiv

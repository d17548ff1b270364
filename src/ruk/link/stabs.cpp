// Stabs in a link. Entries are 12 bytes: string index, type, other, description, value. Each unit starts with a
// header whose value is the size of the unit's strings, to which its string indices are relative.
#include "ruk/link/stabs.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace kiv {

// Joins the stabs of all inputs over one string table and removes header files that repeat an
// earlier one. ruk_link_section_stabs decides per entry, storing an output string index or the
// dropped mark, and notes include entries to rewrite. ruk_discard_section_stabs may then drop
// entries of deleted functions and variables. The section's bytes are changed only in
// ruk_write_section_stabs, which applies both records. ruk_write_stab_strings frees the shared
// tables and therefore has to come last.
struct ruk_stab_total {
    ruk_stab_total* next = nullptr;
    uint32_t sum = 0;
    uint32_t count = 0;
    std::span<const byte> characters;
};

namespace {

constexpr uint32_t entry_size = 12;
constexpr uint32_t string_field = 0;
constexpr uint32_t type_field = 4;
constexpr uint32_t description_field = 6;
constexpr uint32_t value_field = 8;
// Stored in place of a string index for an entry that is not written.
constexpr uint32_t dropped = ~0u;
constexpr size_t character_step = 32768;

enum : uint8_t {
    N_UNDF = 0x00,
    N_FUN = 0x24,
    N_STSYM = 0x26,
    N_LCSYM = 0x28,
    N_BINCL = 0x82,
    N_EINCL = 0xa2,
    N_EXCL = 0xc2,
};

// The string at OFFSET, cut at the end of the section; null beyond it.
const char* string_at(std::span<const byte> strings, uint64_t offset, size_t& length)
{
    if (offset >= strings.size())
        return nullptr;
    const auto* start = reinterpret_cast<const char*>(strings.data() + offset);
    length = strnlen(start, strings.size() - offset);
    return start;
}

// The characters of a header file's entries, without the file numbers behind '(', and their sum.
struct include_text {
    std::vector<byte> characters;
    uint32_t sum = 0;
};

// Builds the text by which two inclusions of a header are compared. It reads from the entry after
// BEGIN to the matching end-include, or to the next unit if there is none. Entries of nested
// headers are left out, since those are compared on their own.
include_text collect_include(std::span<const byte> stabs, size_t begin, std::span<const byte> strings, uint64_t stroff,
                             byte_order order)
{
    include_text text;
    int depth = 0;
    for (size_t at = begin + entry_size; at + entry_size <= stabs.size(); at += entry_size) {
        const uint8_t type = stabs[at + type_field];
        if (type == N_UNDF)
            break;
        if (type == N_EXCL)
            continue;
        if (type == N_EINCL) {
            if (depth == 0)
                break;
            --depth;
        } else if (type == N_BINCL) {
            ++depth;
        } else if (depth == 0) {
            size_t length = 0;
            const char* string = string_at(strings, stroff + load_u32(&stabs[at + string_field], order), length);
            for (size_t each = 0; string && each < length; ++each) {
                if (text.characters.size() == text.characters.capacity())
                    text.characters.reserve(text.characters.capacity() + character_step);
                const byte character = static_cast<byte>(string[each]);
                text.characters.push_back(character);
                text.sum += character;
                // File numbers depend on the order of inclusion within a unit, so the same header
                // may carry different ones. "x:(3,7)" is collected as "x:(,7)", and the sum leaves
                // the skipped digits out too.
                if (character == '(')
                    while (each + 1 < length && std::isdigit(static_cast<unsigned char>(string[each + 1])))
                        ++each;
            }
        }
    }
    return text;
}

// Drops a repeated header file's entries, up to the end-include that closes it.
uint32_t drop_include(std::span<const byte> stabs, size_t begin, std::span<uint32_t> indices)
{
    uint32_t skipped = 0;
    int depth = 0;
    for (size_t at = begin + entry_size; at + entry_size <= stabs.size(); at += entry_size) {
        uint32_t& index = indices[at / entry_size];
        const uint8_t type = stabs[at + type_field];
        if (type == N_EINCL) {
            if (depth == 0) {
                index = dropped;
                ++skipped;
                break;
            }
            --depth;
        } else if (type == N_BINCL) {
            ++depth;
        } else if (type == N_EXCL) {
            continue;
        } else if (depth == 0) {
            index = dropped;
            ++skipped;
        }
    }
    return skipped;
}

// Records for each entry how many bytes are dropped before it, so an input offset can be turned
// into an output one. If the second of three entries is dropped, the values are 0, 0 and 12. The
// array is reused when more entries are dropped later, and is computed afresh from all the marks.
void fill_cumulative_skips(ruk_file* file, ruk_stab_section_info& info)
{
    if (info.cumulative_skips.size() != info.string_indices.size())
        info.cumulative_skips = file->memory.make_array<uint32_t>(info.string_indices.size());
    uint32_t offset = 0;
    for (size_t at = 0; at < info.string_indices.size(); ++at) {
        info.cumulative_skips[at] = offset;
        if (info.string_indices[at] == dropped)
            offset += entry_size;
    }
    RUK_ASSERT(offset != 0);
}

bool is_discarded(const ruk_section* section)
{
    return section->output_section == ruk_absolute_section();
}

} // namespace

// Returns true and leaves SECTION_INFO alone if the section is unsuited, which makes the writer
// copy it as it stands.
bool ruk_link_section_stabs(ruk_file* file, ruk_stab_info& info, ruk_section* stab, ruk_section* stabstr,
                            ruk_stab_section_info*& section_info, ruk_vma* string_offset)
{
    if (stab->size == 0 || stabstr->size == 0 || stab->size % entry_size != 0 || stabstr->reloc_count > 0 ||
        is_discarded(stab) || is_discarded(stabstr))
        return true;

    // All strings end up in one table, so one header is enough for the whole link. The section
    // that creates the table keeps its first header, and later headers are dropped.
    bool keep_header = false;
    if (!info.stabstr) {
        ruk_section* output = ruk_make_section_anyway_with_flags(
            file, ".stabstr",
            ruk_section::HAS_CONTENTS | ruk_section::READONLY | ruk_section::DEBUGGING | ruk_section::LINKER_CREATED);
        if (!output)
            return false;
        info.strings = std::make_unique<ruk_string_table>();
        info.strings->add("", true);
        info.includes = std::make_unique<ruk_hash_table<ruk_stab_header_file>>();
        info.stabstr = output;
        keep_header = true;
    }

    const uint32_t count = stab->size / entry_size;
    ruk_stab_section_info* record = file->memory.make<ruk_stab_section_info>();
    record->string_indices = file->memory.make_array<uint32_t>(count);
    section_info = record;
    stab->rawsize = stab->size;

    const std::optional<std::vector<byte>> stab_bytes = ruk_malloc_and_get_section(file, stab);
    const std::optional<std::vector<byte>> string_bytes =
        stab_bytes ? ruk_malloc_and_get_section(file, stabstr) : std::nullopt;
    // Covers both readings, because the strings are not read once the entries have failed.
    if (!string_bytes)
        return false;
    // The loop trusts the count derived from size, so fewer bytes would be read past their end.
    if (stab_bytes->size() < stab->size)
        return ruk_fail(ruk_error_type::file_truncated);
    const std::span<const byte> stabs = std::span<const byte>(*stab_bytes).first(stab->size);
    const std::span<const byte> strings = *string_bytes;
    const byte_order order = file->target->data_order();

    uint64_t stroff = 0;
    // If the first header gives 100 bytes of strings, its unit reads from 0 and the next unit from
    // 100. STRING_OFFSET carries the position over to a later call, for sections that share one
    // string section.
    uint64_t next_stroff = string_offset ? *string_offset : 0;
    uint32_t skipped = 0;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t& string_index = record->string_indices[index];
        // Each index is reached once, so one that is already set was dropped by drop_include for
        // an earlier begin-include.
        if (string_index != 0)
            continue;
        const size_t at = size_t(index) * entry_size;
        const uint8_t type = stabs[at + type_field];
        if (type == N_UNDF) {
            // Done before the header may be dropped, because the entries after it still need the
            // new base.
            stroff = next_stroff;
            next_stroff += load_u32(&stabs[at + value_field], order);
            if (string_offset)
                *string_offset = static_cast<ruk_vma>(next_stroff);
            if (!keep_header) {
                string_index = dropped;
                ++skipped;
                continue;
            }
            keep_header = false;
        }

        size_t length = 0;
        const char* string = string_at(strings, stroff + load_u32(&stabs[at + string_field], order), length);
        if (!string) {
            ruk_error_handler("%s(%s+0x%lx): Stabs entry has invalid string index.", ruk_display_name(file),
                              ruk_display_name(stab), static_cast<unsigned long>(at));
            return ruk_fail(ruk_error_type::bad_value);
        }
        const std::string_view name(string, length);
        string_index = info.strings->add(name, true);

        if (type == N_BINCL) {
            include_text text = collect_include(stabs, at, strings, stroff, order);
            ruk_stab_header_file* header = info.includes->lookup(name, ruk_hash_mode::create_copy);
            const ruk_stab_total* total = header->totals;
            // The same name can stand for different contents, for instance under other macros, so
            // a header keeps a list of variants. Sum and count are compared first and the
            // characters settle it.
            for (; total; total = total->next)
                if (total->sum == text.sum && total->count == text.characters.size() &&
                    std::equal(text.characters.begin(), text.characters.end(), total->characters.begin()))
                    break;
            ruk_stab_include_edit* edit = file->memory.make<ruk_stab_include_edit>();
            edit->offset = static_cast<ruk_vma>(at);
            // The sum goes out as the entry's value for a kept header and for its later
            // replacements, which ties an N_EXCL to the N_BINCL it refers to.
            edit->value = text.sum;
            edit->type = N_BINCL;
            // The edits end up in reverse order, which does no harm as each carries its own
            // offset.
            edit->next = std::exchange(record->includes, edit);
            if (!total) {
                ruk_stab_total* fresh = info.includes->memory.make<ruk_stab_total>();
                fresh->sum = text.sum;
                fresh->count = static_cast<uint32_t>(text.characters.size());
                // The collected text dies with this iteration, so the variant needs a copy in the
                // table's own memory.
                fresh->characters = info.includes->memory.copy_array(text.characters);
                fresh->next = std::exchange(header->totals, fresh);
            } else {
                edit->type = N_EXCL;
                skipped += drop_include(stabs, at, record->string_indices);
            }
        }
    }

    // With 10 entries of which 3 are dropped, 84 bytes remain.
    stab->size = (count - skipped) * entry_size;
    if (stab->size == 0)
        stab->flags |= ruk_section::EXCLUDE | ruk_section::KEEP;
    // Its strings have been copied into the shared table, so the input's own string section is not
    // written.
    stabstr->flags |= ruk_section::EXCLUDE | ruk_section::KEEP;
    info.stabstr->size = info.strings->size();
    if (skipped > 0)
        fill_cumulative_skips(file, *record);
    return true;
}

// Drops entries that describe deleted code or data, as told by DELETED for the offset of an
// entry's value field. Returns whether anything was dropped. It needs the record made by
// ruk_link_section_stabs and reads the original entries again, hence the count from rawsize.
bool ruk_discard_section_stabs(ruk_file* file, ruk_section* stab, ruk_stab_section_info* section_info,
                               function_ref<bool(ruk_vma offset)> deleted)
{
    if (stab->size == 0 || stab->size % entry_size != 0 || is_discarded(stab) || !section_info)
        return false;
    const uint32_t count = stab->rawsize / entry_size;
    const std::optional<std::vector<byte>> bytes = ruk_malloc_and_get_section(file, stab);
    if (!bytes || bytes->size() < size_t(count) * entry_size || section_info->string_indices.size() < count)
        return false;
    const byte_order order = file->target->data_order();

    enum { outside = -1, kept = 0, deleting = 1 } state = outside;
    uint32_t skipped = 0;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t& string_index = section_info->string_indices[index];
        // Already taken off the size by the earlier pass; counting it again would shrink the
        // section too far.
        if (string_index == dropped)
            continue;
        const size_t at = size_t(index) * entry_size;
        const uint8_t type = (*bytes)[at + type_field];
        if (type == N_FUN) {
            // An N_FUN without a name closes a function. The index is read from the input bytes,
            // since the record already holds output indices. The closing entry stays only if its
            // function was kept.
            if (load_u32(&(*bytes)[at + string_field], order) == 0) {
                if (state != kept) {
                    string_index = dropped;
                    ++skipped;
                }
                state = outside;
                continue;
            }
            // The verdict on a function holds for the entries that follow it, up to the closing
            // entry or the next function.
            state = deleted(static_cast<ruk_vma>(at + value_field)) ? deleting : kept;
        }
        if (state == deleting) {
            string_index = dropped;
            // Static variables outside functions are asked about one by one, as no enclosing entry
            // decides for them.
            ++skipped;
        } else if (state == outside && (type == N_STSYM || type == N_LCSYM) &&
                   deleted(static_cast<ruk_vma>(at + value_field))) {
            string_index = dropped;
            ++skipped;
        }
    }

    stab->size -= std::min(stab->size, skipped * entry_size);
    if (stab->size == 0)
        stab->flags |= ruk_section::EXCLUDE | ruk_section::KEEP;
    if (skipped > 0)
        fill_cumulative_skips(file, *section_info);
    return skipped > 0;
}

// Changes CONTENTS in place: the include edits first, then the removal of dropped entries and the
// new string indices.
bool ruk_write_section_stabs(ruk_file* output, ruk_stab_info& info, ruk_section* stab,
                             ruk_stab_section_info* section_info, std::span<byte> contents)
{
    if (!section_info)
        return ruk_set_section_contents(output, stab->output_section, contents.first(std::min<size_t>(
                                                                          contents.size(), stab->size)),
                                        stab->output_offset);
    const byte_order order = output->target->data_order();
    const size_t raw = std::min<size_t>(stab->rawsize, contents.size());
    // Edits are stored by input offset, so they must be applied before the loop below moves
    // entries.
    for (const ruk_stab_include_edit* edit = section_info->includes; edit; edit = edit->next) {
        RUK_ASSERT(edit->offset + entry_size <= raw);
        if (edit->offset + entry_size > raw)
            continue;
        store_u32(&contents[edit->offset + value_field], order, edit->value);
        contents[edit->offset + type_field] = edit->type;
    }

    size_t to = 0;
    for (size_t at = 0, index = 0; at + entry_size <= raw && index < section_info->string_indices.size();
         at += entry_size, ++index) {
        const uint32_t string_index = section_info->string_indices[index];
        if (string_index == dropped)
            continue;
        // The target is never ahead of the source, so no entry is overwritten before it has been
        // read.
        if (to != at)
            std::memmove(&contents[to], &contents[at], entry_size);
        store_u32(&contents[to + string_field], order, string_index);
        if (contents[to + type_field] == N_UNDF) {
            RUK_ASSERT(at == 0);
            // The one surviving header now speaks for the whole output: its value is the size of
            // all strings, and its description the number of entries after it. An output section
            // of 1200 bytes gives 99; larger counts keep their low 16 bits. The string table must
            // still exist here, or the size is written as 0.
            store_u32(&contents[to + value_field], order, info.strings ? info.strings->size() : 0);
            store_u16(&contents[to + description_field], order,
                      static_cast<uint16_t>(stab->output_section->size / entry_size - 1));
        }
        to += entry_size;
    }
    RUK_ASSERT(to == stab->size);
    return ruk_set_section_contents(output, stab->output_section, contents.first(std::min<size_t>(to, stab->size)),
                                    stab->output_offset);
}

// Call it after the last ruk_write_section_stabs, which still needs the size of the string table.
bool ruk_write_stab_strings(ruk_file* output, ruk_stab_info& info)
{
    if (!info.stabstr || is_discarded(info.stabstr))
        return true;
    ruk_section* out = info.stabstr->output_section;
    RUK_ASSERT(out && info.stabstr->output_offset + info.strings->size() <= out->size);
    // The output section was laid out from an earlier size, so a table that no longer fits is
    // refused instead of running into what follows.
    if (!out || info.stabstr->output_offset + info.strings->size() > out->size)
        return ruk_fail(ruk_error_type::bad_value);
    const bool written = ruk_set_section_contents(output, out, info.strings->contents(output->target->data_order()),
                                                  info.stabstr->output_offset);
    // Both tables are released even if the writing failed.
    info.strings.reset();
    info.includes.reset();
    return written;
}

} // namespace kiv

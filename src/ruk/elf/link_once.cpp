// Link-once sections and section groups, of which a link keeps the first copy; and the removal, once sections are
// placed, of the stabs and exception frames that describe discarded ones.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/symbols.h"
#include "ruk/link/already_linked.h"
#include "ruk/link/link_info.h"
#include "ruk/link/stabs.h"
#include "ruk/report.h"
#include "ruk/section.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

// Settles which copy of a repeated link-once section or section group a link keeps, and later
// trims the debug and unwind records that described the others. Each candidate section is looked
// up by a key that groups and plain link-once sections share; a match gets the absolute section as
// its output, which is the mark of a discarded section throughout. Where the two kinds meet, their
// symbols decide, compared through a buffer per file that is sorted by section index. Once
// sections are placed, a second pass over the input files edits stabs and exception frames and
// tells whether anything changed.
constexpr std::string_view linkonce_prefix = ".gnu.linkonce.";

// May be null, so the callers here test the result before they follow a group link.
ruk_elf_section_data* data_of(const ruk_section* section)
{
    return elf_section_data(section);
}

bool is_group(const ruk_section* section)
{
    return section->has(ruk_section::GROUP);
}

// The first member of a group section.
ruk_section* first_member(const ruk_section* group)
{
    const ruk_elf_section_data* data = data_of(group);
    return data ? data->next_in_group : nullptr;
}

// The members of a group form a ring through next_in_group, so a lone member is one that links to
// itself. A null member gives false.
bool is_only_member(const ruk_section* member)
{
    const ruk_elf_section_data* data = member ? data_of(member) : nullptr;
    return data && data->next_in_group == member;
}

bool is_plugin(const ruk_section* section)
{
    return section->owner && (section->owner->flags & FILE_PLUGIN);
}

// Reads the whole table from symbol 0, and gives nothing when it cannot be read.
std::optional<std::vector<ruk_elf_sym>> read_symbols(ruk_file* file)
{
    return ruk_elf_get_elf_syms(file, elf_data(file).symtab_index, 0, ruk_elf_symbol_count(file));
}

// One section's symbols with their names, sorted by name; none when a name cannot be read.
using named_symbols = std::vector<ruk_elf_symbol_name>;

// The result points into SYMBOLS, which must outlive it. Names are looked up in the string table
// that the symbol table's sh_link names, since a record holds only an offset into it.
std::optional<named_symbols> sorted_by_name(ruk_file* file, std::span<const ruk_elf_symbuf_symbol> symbols)
{
    const uint32_t strings = elf_data(file).section_headers[elf_data(file).symtab_index].sh_link;
    named_symbols named;
    named.reserve(symbols.size());
    for (const ruk_elf_symbuf_symbol& symbol : symbols) {
        const char* name = ruk_elf_string_from_elf_section(file, strings, symbol.name);
        if (!name)
            return std::nullopt;
        named.push_back({name, &symbol});
    }
    // Symbols of equal name stay in table order, so same_symbols pairs the first of one file with
    // the first of the other.
    std::stable_sort(named.begin(), named.end(), [](const ruk_elf_symbol_name& a, const ruk_elf_symbol_name& b) {
        return ruk_elf_compare_symbol_names(a, b) < 0;
    });
    return named;
}

// Two sections match when their symbols agree in number, name, info and other; values and sizes
// play no part. Names are compared as text because the same name can lie at different offsets in
// the two files' string tables. A section without symbols matches nothing, not even another
// without any, as there would be nothing to judge by.
bool same_symbols(ruk_file* file_a, std::span<const ruk_elf_symbuf_symbol> a, ruk_file* file_b,
                  std::span<const ruk_elf_symbuf_symbol> b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    const auto named_a = sorted_by_name(file_a, a);
    const auto named_b = named_a ? sorted_by_name(file_b, b) : std::nullopt;
    if (!named_b)
        return false;
    for (size_t at = 0; at < named_a->size(); ++at) {
        const ruk_elf_symbol_name& one = (*named_a)[at];
        const ruk_elf_symbol_name& other = (*named_b)[at];
        if (one.symbol->info != other.symbol->info || one.symbol->other != other.symbol->other ||
            std::strcmp(one.name, other.name) != 0)
            return false;
    }
    return true;
}

// The records of the group of INDEX; empty when the buffer has none. The heads are in the order of the sort that
// made them, so the search compares as it did.
std::span<const ruk_elf_symbuf_symbol> group_of(const ruk_elf_symbuf& buffer, uint32_t index)
{
    const auto groups = buffer.groups();
    const ruk_elf_sym key = {.st_shndx = index};
    const auto found = std::lower_bound(groups.begin(), groups.end(), key,
                                        [](const ruk_elf_symbuf_head& head, const ruk_elf_sym& wanted) {
                                            return ruk_elf_compare_symbol_sections({.st_shndx = head.section_index},
                                                                                   wanted) < 0;
                                        });
    // The search stops at the first group that is not below INDEX, which need not be INDEX itself:
    // with groups for sections 1 and 3, asking for 2 stops at 3, and the answer is empty.
    if (found == groups.end() || found->section_index != index)
        return {};
    return buffer.of(*found);
}

// The same records, taken from a whole symbol table, for a link that keeps no buffers.
std::vector<ruk_elf_symbuf_symbol> collect_of(std::span<const ruk_elf_sym> symbols, uint32_t index)
{
    std::vector<ruk_elf_symbuf_symbol> collected;
    for (const ruk_elf_sym& symbol : symbols)
        if (symbol.st_shndx == index)
            collected.push_back({.name = symbol.st_name, .info = symbol.st_info, .other = symbol.st_other});
    return collected;
}

// The kept section recorded here may be a whole group rather than the matching member;
// ruk_elf_check_kept_section narrows it down when it is asked.
void discard(ruk_section* section, ruk_section* kept)
{
    section->output_section = ruk_absolute_section();
    section->kept_section = kept;
}

} // namespace

// Orders by section index taken as signed, so an index with its top bit set sorts before the
// ordinary ones: 0xffffffff against 1 gives -1 - 1 = -2. The subtraction is done in 64 bits
// because the difference of two 32-bit values can overflow 32.
int64_t ruk_elf_compare_symbol_sections(const ruk_elf_sym& a, const ruk_elf_sym& b)
{
    return int64_t{static_cast<int32_t>(a.st_shndx)} - static_cast<int32_t>(b.st_shndx);
}

int ruk_elf_compare_symbol_names(const ruk_elf_symbol_name& a, const ruk_elf_symbol_name& b)
{
    return std::strcmp(a.name, b.name);
}

// Builds a file's defined symbols grouped by section, with one head per group. For symbols in
// sections 3, undefined, 1, 3 the sorted order is 1, 3, 3, and the heads are {first 0, count 2,
// undefined}, {0, 1, section 1} and {1, 2, section 3}. The head in front describes no section: its
// count is the number of groups.
std::unique_ptr<ruk_elf_symbuf> ruk_elf_create_symbuf(std::span<const ruk_elf_sym> symbols)
{
    std::vector<const ruk_elf_sym*> sorted;
    sorted.reserve(symbols.size());
    for (const ruk_elf_sym& symbol : symbols)
        if (symbol.st_shndx != SHN_UNDEF)
            sorted.push_back(&symbol);
    // A stable sort leaves the symbols of one section in table order, the order collect_of gives
    // too, so a match comes out the same with or without buffers.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ruk_elf_sym* a, const ruk_elf_sym* b) {
        return ruk_elf_compare_symbol_sections(*a, *b) < 0;
    });
    // Once sorted, a group begins wherever the section index differs from the one before.
    uint32_t groups = 0;
    for (size_t at = 0; at < sorted.size(); ++at)
        if (at == 0 || sorted[at]->st_shndx != sorted[at - 1]->st_shndx)
            ++groups;

    auto buffer = std::make_unique<ruk_elf_symbuf>();
    buffer->heads.reserve(groups + 1);
    buffer->symbols.reserve(sorted.size());
    buffer->heads.push_back({.first = 0, .count = groups, .section_index = SHN_UNDEF});
    for (const ruk_elf_sym* symbol : sorted) {
        if (buffer->heads.size() == 1 || buffer->heads.back().section_index != symbol->st_shndx)
            buffer->heads.push_back({.first = static_cast<uint32_t>(buffer->symbols.size()),
                                     .count = 0,
                                     .section_index = symbol->st_shndx});
        ++buffer->heads.back().count;
        buffer->symbols.push_back({.name = symbol->st_name, .info = symbol->st_info, .other = symbol->st_other});
    }
    RUK_ASSERT(buffer->heads.size() == groups + 1u && buffer->symbols.size() == sorted.size());
    return buffer;
}

// Tells whether two sections of ELF files are the same by their type and symbols, without a look
// at their contents. Anything that prevents the comparison, such as a missing header, no section
// index, an empty symbol table or a failed read, counts as no match, so the caller discards
// nothing on its account.
bool ruk_elf_match_symbols_in_sections(const ruk_section* a, const ruk_section* b, ruk_link_info& link)
{
    ruk_file* file_a = a->owner;
    ruk_file* file_b = b->owner;
    if (!file_a || !file_b || file_a->flavour() != ruk_flavour::elf || file_b->flavour() != ruk_flavour::elf)
        return false;
    const ruk_elf_section_header* header_a = ruk_get_elf_section_header(a);
    const ruk_elf_section_header* header_b = ruk_get_elf_section_header(b);
    const uint32_t index_a = ruk_get_elf_section_index(a);
    const uint32_t index_b = ruk_get_elf_section_index(b);
    if (!header_a || !header_b || header_a->sh_type != header_b->sh_type || index_a == 0 || index_b == 0 ||
        ruk_elf_symbol_count(file_a) == 0 || ruk_elf_symbol_count(file_b) == 0)
        return false;

    ruk_elf_file_data& elf_a = elf_data(file_a);
    ruk_elf_file_data& elf_b = elf_data(file_b);
    std::optional<std::vector<ruk_elf_sym>> symbols_a, symbols_b;
    // The buffer stays with the file, so later comparisons against the same file need neither read
    // nor sort its table again. A link that saves memory makes none and reads the tables each
    // time.
    if (!elf_a.symbuf) {
        if (!(symbols_a = read_symbols(file_a)))
            return false;
        if (!link.save_memory)
            elf_a.symbuf = ruk_elf_create_symbuf(*symbols_a);
    }
    // B's table is read even if B has a buffer when A has none, because the comparison without
    // buffers below needs both tables.
    if (!elf_a.symbuf || !elf_b.symbuf) {
        if (!(symbols_b = read_symbols(file_b)))
            return false;
        if (elf_a.symbuf && !link.save_memory)
            elf_b.symbuf = ruk_elf_create_symbuf(*symbols_b);
    }
    if (elf_a.symbuf && elf_b.symbuf)
        return same_symbols(file_a, group_of(*elf_a.symbuf, index_a), file_b, group_of(*elf_b.symbuf, index_b));

    // When A already had a buffer but B got none, A's table has not been read yet.
    if (!symbols_a && !(symbols_a = read_symbols(file_a)))
        return false;
    return same_symbols(file_a, collect_of(*symbols_a, index_a), file_b, collect_of(*symbols_b, index_b));
}

// Returns true when SECTION is discarded in favour of an earlier one. Otherwise it is recorded
// under its key, so that later copies are measured against it. Sections of the same kind are tried
// first; only when none matches are a one-member group and a plain link-once section compared by
// symbols.
bool ruk_elf_section_already_linked(ruk_section* section, ruk_link_info& link)
{
    if (section->output_section == ruk_absolute_section() || !section->has(ruk_section::LINK_ONCE))
        return false;
    const ruk_elf_section_data* data = data_of(section);
    if (data && data->sec_group)
        return false; // a member goes with its group

    // The key brings both forms of one entity into one list. A group goes by the name its first
    // member records; for ".gnu.linkonce.t.foo" the search for a dot starts at 14, finds one at
    // 15, and leaves "foo". A name without that second dot is used whole.
    std::string_view key = section->name;
    const ruk_section* member = is_group(section) ? first_member(section) : nullptr;
    const ruk_elf_section_data* member_data = member ? data_of(member) : nullptr;
    if (member_data && member_data->group) {
        key = member_data->group;
    } else if (key.starts_with(linkonce_prefix)) {
        const size_t dot = key.find('.', linkonce_prefix.size());
        if (dot != key.npos)
            key = key.substr(dot + 1);
    }

    ruk_section_already_linked_entry* entry = ruk_section_already_linked_table_lookup(key);
    for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
        ruk_section* recorded = node->section;
        // A shared key is not enough: ".gnu.linkonce.t.foo" and ".gnu.linkonce.r.foo" are both
        // listed under "foo" but are different sections. So groups match groups, plain sections
        // need the same full name, and a section from a plugin's file matches either kind.
        const bool matches = (is_group(section) && is_group(recorded)) ||
                             (!is_group(section) && !is_group(recorded) &&
                              std::strcmp(section->name, recorded->name) == 0) ||
                             is_plugin(recorded);
        if (!matches)
            continue;
        // False means that SECTION is not to be dropped after all, and its members are left alone.
        if (!ruk_handle_already_linked(section, node, link))
            return false;
        if (is_group(section)) {
            // The members go with their group. The walk ends at a null link, on coming round to
            // the first member, or on reaching the group section itself.
            ruk_section* first = first_member(section);
            for (ruk_section* each = first; each;) {
                discard(each, recorded);
                const ruk_elf_section_data* each_data = data_of(each);
                each = each_data ? each_data->next_in_group : nullptr;
                if (each == first || each == section)
                    break;
            }
        }
        return true;
    }

    if (is_group(section)) {
        // A group of one member can stand for the same entity as a plain link-once section. With
        // more members, no single section could replace it, so it is kept.
        ruk_section* only = first_member(section);
        if (is_only_member(only)) {
            for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
                if (!is_group(node->section) && ruk_elf_match_symbols_in_sections(node->section, only, link)) {
                    discard(only, node->section);
                    section->output_section = ruk_absolute_section();
                    break;
                }
            }
        }
    } else {
        // The same comparison the other way round: a plain section gives way to the only member of
        // a recorded group.
        for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
            ruk_section* only = is_group(node->section) ? first_member(node->section) : nullptr;
            if (only && is_only_member(only) && ruk_elf_match_symbols_in_sections(only, section, link)) {
                discard(section, only);
                break;
            }
        }
        // Read-only data under the same key as recorded code goes with that code. If the first
        // ".gnu.linkonce.t." section listed came from another file, this file's data is dropped
        // too; if it came from this file, the data stays. No kept section is set, since the code
        // is no replacement for the data.
        if (std::string_view(section->name).starts_with(".gnu.linkonce.r.")) {
            for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
                if (!is_group(node->section) &&
                    std::string_view(node->section->name).starts_with(".gnu.linkonce.t.")) {
                    if (node->section->owner != section->owner)
                        section->output_section = ruk_absolute_section();
                    break;
                }
            }
        }
    }
    // A section just discarded by the symbol comparison is recorded as well, so a later one of its
    // own kind is matched by the first loop without comparing symbols.
    if (!ruk_section_already_linked_table_insert(entry, section))
        link.link_callbacks->report_message(string_printf("already_linked_table: %s\n", ruk_error_message()), true);
    return section->output_section == ruk_absolute_section();
}

// Returns true when some section was changed. Each file's cookie is set up once with its symbols,
// then given the relocations of each section in turn before that section is edited. Frame parsing
// is opened before the first file and closed after the last, and the header section is handled
// only then, when all frames have been dealt with. A traditional-format link, or one without an
// ELF hash table, is left as it is.
bool ruk_elf_discard_info(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (link.traditional_format || !table)
        return false;
    bool changed = false;
    ruk_elf_begin_eh_frame_parsing(link);
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        if (input->flavour() != ruk_flavour::elf || input->format != ruk_format::object ||
            (input->flags & FILE_DYNAMIC))
            continue;
        // Stays null in a relocatable link, so exception frames are edited only in a final one.
        // Empty and discarded sections are passed over in the search for the first.
        ruk_section* eh_frame = nullptr;
        if (!link.relocatable_output)
            for (ruk_section* each = ruk_get_section_by_name(input, ".eh_frame"); each && !eh_frame;
                 each = ruk_get_next_section_by_name(each))
                if (each->size != 0 && each->output_section != ruk_absolute_section())
                    eh_frame = each;
        ruk_section* stab = ruk_get_section_by_name(input, ".stab");
        if (stab && (stab->size == 0 || stab->output_section == ruk_absolute_section() ||
                     stab->sec_info_type != ruk_section_info_type::stabs))
            stab = nullptr;
        auto* discard_info = elf_link_hooks(input).discard_info;
        if (!eh_frame && !stab && !discard_info)
            continue;

        ruk_elf_reloc_cookie cookie;
        if (!ruk_elf_init_reloc_cookie(cookie, link, input))
            return false;
        // Without relocations no stab can refer to a symbol of a discarded section, so there is
        // nothing to remove.
        if (stab && stab->reloc_count > 0 && ruk_elf_init_reloc_cookie_rels(cookie, link, stab)) {
            // The update with |= calls the function even when CHANGED is already true; a
            // short-circuiting || would leave later sections unedited.
            changed |= ruk_discard_section_stabs(input, stab, table->of(stab).stabs,
                                                 [&](ruk_vma offset) {
                                                     return ruk_elf_reloc_symbol_deleted_p(offset, cookie);
                                                 });
        }
        for (ruk_section* each = eh_frame; each; each = ruk_get_next_section_by_name(each)) {
            if (!ruk_elf_init_reloc_cookie_rels(cookie, link, each))
                continue;
            ruk_elf_parse_eh_frame(input, link, each, cookie);
            changed |= ruk_elf_discard_section_eh_frame(input, link, each, cookie);
        }
        if (discard_info && discard_info(input, cookie, link))
            changed = true;
    }
    ruk_elf_end_eh_frame_parsing(link);
    if (!link.relocatable_output && table->eh_frame_data.hdr_section)
        changed |= ruk_elf_discard_section_eh_frame_hdr(output, link);
    return changed;
}

// Finds the section that can truly stand in for a discarded one, or null. The answer is stored
// back in kept_section, so a group is searched only once, and a rejected replacement stays
// rejected on later calls.
ruk_section* ruk_elf_check_kept_section(ruk_section* section, ruk_link_info& link)
{
    ruk_section* kept = section->kept_section;
    if (kept && is_group(kept)) {
        // The member of the kept group that stands for this section is the one with the same symbols.
        ruk_section* found = nullptr;
        ruk_section* first = first_member(kept);
        for (ruk_section* member = first; member && !found;) {
            if (ruk_elf_match_symbols_in_sections(member, section, link))
                found = member;
            const ruk_elf_section_data* data = data_of(member);
            member = data ? data->next_in_group : nullptr;
            if (member == first)
                break;
        }
        kept = found;
    }
    if (kept) {
        // Sizes are compared as they were before any editing, which rawsize holds when it is not
        // zero. A section cut from 0x40 to 0x38 bytes still equals an uncut one of 0x40. With
        // different sizes, an offset into one copy need not mean the same place in the other.
        const uint32_t ours = section->rawsize ? section->rawsize : section->size;
        const uint32_t theirs = kept->rawsize ? kept->rawsize : kept->size;
        if (ours != theirs)
            kept = nullptr;
    }
    section->kept_section = kept;
    return kept;
}

// Objects only when both section types are known and differ. A missing section or header, or a
// file that is not ELF, gives true, unlike ruk_elf_match_symbols_in_sections, where doubt means no
// match.
bool ruk_elf_match_sections_by_type(const ruk_file* file_a, const ruk_section* a, const ruk_file* file_b,
                                    const ruk_section* b)
{
    if (!a || !b || file_a->flavour() != ruk_flavour::elf || file_b->flavour() != ruk_flavour::elf)
        return true;
    const ruk_elf_section_header* header_a = ruk_get_elf_section_header(a);
    const ruk_elf_section_header* header_b = ruk_get_elf_section_header(b);
    return !header_a || !header_b || header_a->sh_type == header_b->sh_type;
}

} // namespace kiv

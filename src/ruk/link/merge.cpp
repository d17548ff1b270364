// Merged sections. Every group keeps one table of its entities; each member section keeps its own bytes, into which
// the table's keys point, and learns after the merge which entities it writes.
#include "ruk/link/merge.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "utility/obstack.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

// Folds equal constants and equal strings of several input sections into one copy, and lets a
// string that ends a longer one share its bytes. ruk_add_merge_section copies a section's bytes
// and puts it in a group; ruk_merge_sections then hashes a group's entities into its table, finds
// suffixes and gives the survivors positions. Writing and offset translation read what that pass
// leaves behind, so both must come after it. The keys point into the members' copies, which live
// in the input files' memory, so those files have to outlive the table.
constexpr uint32_t merge_buckets = 16699;

struct merge_table;

// One distinct constant or string. It sits in two lists at once: the bucket chain, through which
// lookup still finds a suffix after place_suffixes has unlinked it, and the order of insertion,
// which assign_positions and the writer follow.
struct merge_entity {
    merge_entity* chain = nullptr; // in its bucket
    const byte* key = nullptr;
    uint32_t hash = 0;
    uint32_t length = 0;    // in bytes; a string's terminator counts, except while suffixes are found
    uint32_t alignment = 0; // 0 for a suffix of another entity, and for one that was replaced
    uint32_t index = 0;     // in its member's share
    merge_entity* suffix_of = nullptr;
    ruk_merge_section_info* member = nullptr;
    merge_entity* next = nullptr; // in the order of insertion
};

} // namespace

struct ruk_merge_section_info {
    ruk_merge_section_info* next = nullptr;
    ruk_section* section = nullptr;
    // Null is written through it when ruk_merge_sections meets an excluded section, so the
    // caller's variable must still exist by then.
    ruk_merge_section_info** slot = nullptr; // where the caller keeps this record
    merge_table* table = nullptr;
    merge_entity* first = nullptr; // the first entity written for the section; null when nothing survives
    std::span<byte> contents;      // a string section's has the entity size of zeros behind it
};

namespace {

struct merge_table {
    merge_table(uint32_t entsize, bool strings) : entsize(entsize), strings(strings) {}

    // The number of buckets never changes: a large table gets longer chains and no rehashing.
    std::vector<merge_entity*> buckets = std::vector<merge_entity*>(merge_buckets);
    merge_entity* first = nullptr;
    merge_entity* last = nullptr;
    uint32_t count = 0;
    uint32_t entsize;
    bool strings;
    obstack memory;
};

uint32_t mix(uint32_t hash, uint32_t value)
{
    hash += value + (value << 17);
    return hash ^ (hash >> 2);
}

bool is_zero_character(const byte* at, uint32_t entsize)
{
    return std::all_of(at, at + entsize, [](byte each) { return each == 0; });
}

// The hash and the length of the entity that starts at KEY, within END.
std::pair<uint32_t, uint32_t> measure(const merge_table& table, const byte* key, const byte* end)
{
    uint32_t hash = 0;
    if (!table.strings) {
        for (uint32_t at = 0; at < table.entsize; ++at)
            hash = mix(hash, key[at]);
        return {hash, table.entsize};
    }
    // The length counts the terminator even if the scan ran into END: "ab" measures 3 bytes, or 6
    // with two-byte characters. The zeros kept behind a string section make that terminator
    // readable for a last string that has none of its own.
    uint32_t characters = 0;
    const byte* at = key;
    if (table.entsize == 1) {
        for (; at < end && *at != 0; ++at, ++characters)
            hash = mix(hash, *at);
        return {mix(hash, characters), characters + 1};
    }
    for (; at + table.entsize <= end && !is_zero_character(at, table.entsize); at += table.entsize, ++characters)
        for (uint32_t each = 0; each < table.entsize; ++each)
            hash = mix(hash, at[each]);
    return {mix(hash, characters), (characters + 1) * table.entsize};
}

// Finds an equal entity that is aligned at least as strictly as ALIGNMENT, or makes one if CREATE
// is set. With an alignment of 0 an equal entity of whatever alignment will do, which is how
// ruk_merged_section_offset asks.
merge_entity* lookup(merge_table& table, const byte* key, const byte* end, uint32_t alignment, bool create)
{
    const auto [hash, length] = measure(table, key, end);
    merge_entity*& bucket = table.buckets[hash % table.buckets.size()];
    for (merge_entity* entity = bucket; entity; entity = entity->chain) {
        if (entity->hash != hash || entity->length != length || std::memcmp(entity->key, key, length) != 0)
            continue;
        if (entity->alignment >= alignment)
            return entity;
        if (!create)
            return nullptr;
        // It stays in both lists but can no longer match, since a measured length is never 0, and
        // its zero alignment makes the later passes step over it. The new entity is inserted for
        // the member that asked for the stricter alignment.
        entity->length = 0; // a copy aligned more strictly replaces it
        entity->alignment = 0;
        break;
    }
    if (!create)
        return nullptr;
    merge_entity* entity = table.memory.make<merge_entity>();
    entity->key = key;
    entity->hash = hash;
    entity->length = length;
    entity->alignment = alignment;
    entity->chain = bucket;
    bucket = entity;
    return entity;
}

// An entity without a member has just been made by lookup, so it is counted and appended here. A
// known one keeps its member and its place. As members are added one after another, the entities
// of one member lie next to each other in the list, on which assign_positions and the writer rely.
merge_entity* add(merge_table& table, const byte* key, const byte* end, uint32_t alignment,
                  ruk_merge_section_info* member)
{
    merge_entity* entity = lookup(table, key, end, alignment, true);
    if (!entity->member) {
        entity->member = member;
        ++table.count;
        (table.last ? table.last->next : table.first) = entity;
        table.last = entity;
    }
    return entity;
}

uint32_t alignment_at(uint32_t offset, uint32_t section_alignment)
{
    // The lowest set bit of the offset is the alignment that the string happens to have. In a
    // section aligned to 8, offset 12 gives 4, offset 16 is capped at 8, and offset 0, which has
    // no set bit, counts as fully aligned.
    const uint32_t lowest = offset & (~offset + 1);
    return lowest == 0 || lowest > section_alignment ? section_alignment : lowest;
}

constexpr byte empty_string[1] = {0};

// Splits a member's bytes into entities. END bounds the section's own bytes, while LIMIT also
// takes in the zeros behind a string section, so that measuring may run over the end of an
// unterminated last string.
void add_entities(merge_table& table, ruk_merge_section_info* member)
{
    ruk_section* section = member->section;
    const byte* start = member->contents.data();
    const byte* end = start + section->size;
    const byte* limit = start + member->contents.size();
    if (!table.strings) {
        // Constants ask for alignment 1, so an equal one is always reused and never replaced.
        for (const byte* at = start; at + table.entsize <= end; at += table.entsize)
            add(table, at, limit, 1, member);
        return;
    }
    const uint32_t section_alignment = 1u << section->alignment_power;
    const uint32_t mask = section_alignment - 1;
    bool empty_added = false;
    for (const byte* at = start; at < end;) {
        const merge_entity* entity =
            add(table, at, limit, alignment_at(static_cast<uint32_t>(at - start), section_alignment), member);
        at += entity->length;
        // Zeros after a terminator are padding or empty strings, and the bytes do not tell which.
        // One empty string per member is recorded, at the first such zero that is aligned like the
        // section. With alignment 4 and "ab" followed by three zeros, the zero at offset 3 is
        // passed over and the one at offset 4 is added.
        while (at + table.entsize <= end && is_zero_character(at, table.entsize)) {
            if (!empty_added && ((at - start) & mask) == 0) {
                empty_added = true;
                add(table, table.entsize == 1 ? empty_string : at, limit, section_alignment, member);
            }
            at += table.entsize;
        }
        if (at < end && at + table.entsize > end)
            break; // a partial character at the end
    }
}

// Byte by byte from the ends backwards, as unsigned values; the shorter first when one ends the other.
int compare_backwards(const merge_entity* a, const merge_entity* b)
{
    // "bc" against "abc" agrees over the two common bytes and sorts first for being shorter. So a
    // suffix comes before the strings it ends, and a walk from the back meets the longer one
    // first.
    const uint32_t common = std::min(a->length, b->length);
    for (uint32_t at = 1; at <= common; ++at) {
        const int difference = int(a->key[a->length - at]) - int(b->key[b->length - at]);
        if (difference != 0)
            return difference;
    }
    return a->length < b->length ? -1 : a->length > b->length;
}

bool is_suffix(const merge_entity* longer, const merge_entity* shorter)
{
    return longer->length > shorter->length &&
           std::memcmp(longer->key + (longer->length - shorter->length), shorter->key, shorter->length) == 0;
}

// Marks strings that can be read from the tail of a longer one. Sorting by reversed text brings
// such strings together, so one walk from the back, with the last unabsorbed string as keeper, is
// enough.
void find_suffixes(merge_table& table)
{
    std::vector<merge_entity*> live;
    // Entities replaced by a stricter copy have alignment 0 and take no part.
    for (merge_entity* entity = table.first; entity; entity = entity->next)
        if (entity->alignment != 0)
            live.push_back(entity);
    if (live.empty())
        return;
    // The terminators are alike, so sorting goes without them. The walk below gives them back, and
    // lengths must be whole again before is_suffix, the positions and later lookups use them.
    for (merge_entity* entity : live)
        entity->length -= table.entsize;
    const uint32_t alignment = live.front()->alignment;
    // When all strings share one alignment, a suffix starts at an aligned place only if the
    // lengths differ by a multiple of it, so lengths are grouped by remainder first. With
    // alignment 4, "efg" (3) fits at the end of "abcdefg" (7), but "cdefg" (5) does not. Sorted by
    // text alone it would stand between them, become the keeper and hide the match.
    const bool aligned_alike = alignment > table.entsize &&
                               std::all_of(live.begin(), live.end(),
                                           [&](const merge_entity* each) { return each->alignment == alignment; });
    std::sort(live.begin(), live.end(), [&](const merge_entity* a, const merge_entity* b) {
        if (aligned_alike) {
            const uint32_t rest_a = a->length & (alignment - 1);
            const uint32_t rest_b = b->length & (alignment - 1);
            if (rest_a != rest_b)
                return rest_a < rest_b;
        }
        return compare_backwards(a, b) < 0;
    });

    merge_entity* keeper = live.back();
    keeper->length += table.entsize;
    for (size_t at = live.size() - 1; at-- > 0;) {
        merge_entity* each = live[at];
        each->length += table.entsize;
        // The suffix must land on its own alignment inside the keeper: the keeper is aligned as
        // strictly, and the distance between the two starts is a multiple of the suffix's
        // alignment. Alignments are powers of two, so the mask does the division.
        if (keeper->alignment >= each->alignment && ((keeper->length - each->length) & (each->alignment - 1)) == 0 &&
            is_suffix(keeper, each)) {
            // A keeper is never a suffix itself, so suffix_of leads to the stored string in one
            // step.
            each->suffix_of = keeper;
            each->alignment = 0;
        } else {
            keeper = each;
        }
    }
}

// Gives each surviving entity its offset within its member's share and sets section sizes. The
// table must not be empty, because the first entity is read at once.
void assign_positions(merge_table& table)
{
    uint32_t size = 0;
    ruk_merge_section_info* member = table.first->member;
    for (merge_entity* entity = table.first; entity; entity = entity->next) {
        if (entity->member != member) {
            member->section->size = size;
            member = entity->member;
        }
        if (entity->alignment == 0)
            continue;
        // A member's share starts at its first survivor. A member whose entities were all replaced
        // or absorbed keeps a null first, by which ruk_merge_sections recognises it.
        if (!entity->member->first) {
            entity->member->first = entity;
            size = 0;
        }
        // Rounds up to the entity's alignment: size 5 with alignment 4 becomes 8. The writer
        // recomputes the same gaps, so the two must change together.
        size = (size + entity->alignment - 1) & ~(entity->alignment - 1);
        entity->index = size;
        size += entity->length;
    }
    member->section->size = size;
    // The last member is padded to the section's alignment, so 13 bytes aligned to 8 become 16.
    // Constants need none of this, since registration takes them only with an entity size that is
    // a multiple of the alignment.
    if (table.strings && member->section->alignment_power != 0) {
        const uint32_t alignment = 1u << member->section->alignment_power;
        member->section->size = (member->section->size + alignment - 1) & ~(alignment - 1);
    }
}

// Suffixes leave the order of insertion and take the place of the string that they end.
void place_suffixes(merge_table& table)
{
    // LINK is where the next survivor gets attached. Replaced entities and suffixes simply drop
    // out of the list, which keeps entities of zero alignment away from the writer, where the
    // alignment is a divisor.
    merge_entity** link = &table.first;
    table.last = nullptr;
    for (merge_entity* entity = table.first; entity; entity = entity->next) {
        if (entity->alignment != 0) {
            *link = entity;
            link = &entity->next;
            table.last = entity;
            continue;
        }
        if (entity->length != 0 && entity->suffix_of) {
            const merge_entity* keeper = entity->suffix_of;
            entity->member = keeper->member;
            entity->alignment = keeper->alignment;
            // Needs the keeper's final index, so positions come first. If "abc" with its
            // terminator (4 bytes) stands at 10, "c" with its own (2 bytes) is found at 12.
            entity->index = keeper->index + (keeper->length - entity->length);
        }
    }
    *link = nullptr;
}

} // namespace

struct ruk_merge_group {
    ruk_merge_section_info* chain = nullptr; // the last member added; while adding, its next is the first
    merge_table table;

    ruk_merge_group(uint32_t entsize, bool strings) : table(entsize, strings) {}
};

ruk_merge_info::ruk_merge_info() = default;
ruk_merge_info::~ruk_merge_info() = default;

// Returning true with a null MEMBER means that the section is linked as it stands; false means
// that its contents could not be read.
bool ruk_add_merge_section(ruk_file* file, ruk_merge_info& info, ruk_section* section,
                           ruk_merge_section_info*& member)
{
    member = nullptr;
    RUK_ASSERT(!(file->flags & FILE_DYNAMIC) && section->has(ruk_section::MERGE));
    if ((file->flags & FILE_DYNAMIC) || !section->has(ruk_section::MERGE))
        return true;
    // A section with relocations is left out, as its bytes are not final and comparing them would
    // prove nothing.
    if (section->size == 0 || section->has(ruk_section::EXCLUDE) || section->entsize == 0 || section->reloc_count > 0)
        return true;
    // A shift by 32 or more would be undefined, so such a power gives 0 and the section is not
    // merged.
    const uint32_t alignment = section->alignment_power < 32 ? 1u << section->alignment_power : 0;
    const uint32_t entsize = section->entsize;
    const bool strings = section->has(ruk_section::STRINGS);
    if (alignment == 0)
        return true;
    // Entities smaller than the alignment are accepted only for strings whose character size is a
    // power of two. Larger ones must be a multiple of the alignment, so that entities laid end to
    // end stay aligned.
    if (entsize < alignment && ((entsize & (entsize - 1)) != 0 || !strings))
        return true;
    if (entsize > alignment && entsize % alignment != 0)
        return true;
    // A section that holds no whole number of entities is hostile or damaged: merging it would read past its bytes
    // or drop the part of an entity at its end, so it is linked as it stands.
    if (section->size % entsize != 0)
        return true;

    const uint32_t kinds = ruk_section::MERGE | ruk_section::STRINGS;
    ruk_merge_group* group = nullptr;
    for (const auto& each : info.groups) {
        // The last member speaks for its group. A group whose first section failed to load has no
        // chain; it matches nothing here and is passed over by ruk_merge_sections.
        const ruk_section* last = each->chain ? each->chain->section : nullptr;
        if (last && (last->flags & kinds) == (section->flags & kinds) && last->entsize == entsize &&
            last->alignment_power == section->alignment_power && last->output_section == section->output_section) {
            group = each.get();
            break;
        }
    }
    if (!group) {
        info.groups.insert(info.groups.begin(), std::make_unique<ruk_merge_group>(entsize, strings));
        group = info.groups.front().get();
    }

    const std::optional<std::span<const byte>> bytes = ruk_get_full_section_contents(file, section);
    if (!bytes || bytes->size() < section->size)
        return bytes ? ruk_fail(ruk_error_type::file_truncated) : false;

    ruk_merge_section_info* record = file->memory.make<ruk_merge_section_info>();
    record->section = section;
    record->slot = &member;
    record->table = &group->table;
    record->contents = file->memory.make_array<byte>(section->size + (strings ? entsize : 0));
    std::copy_n(bytes->begin(), section->size, record->contents.begin());
    // The chain is a ring while sections are added: from the last member, next leads back to the
    // first, so appending needs no second pointer and keeps the order of the input.
    if (group->chain) {
        record->next = group->chain->next;
        group->chain->next = record;
    } else {
        record->next = record;
    }
    group->chain = record;
    // The merge overwrites size, while offsets into the input are still checked against the old
    // one.
    section->rawsize = section->size;
    member = record;
    return true;
}

bool ruk_merge_sections(ruk_file*, ruk_link_info&, ruk_merge_info& info,
                        function_ref<void(ruk_file*, ruk_section*)> remove)
{
    for (const auto& group : info.groups) {
        if (!group->chain)
            continue;
        // Opens the ring into a plain list and points the chain at its first member. No section
        // can be registered in the group after this.
        ruk_merge_section_info* first = group->chain->next;
        group->chain->next = nullptr;
        group->chain = first;

        merge_table& table = group->table;
        for (ruk_merge_section_info* member = first; member; member = member->next) {
            // The null record makes later calls treat the section as one that was never merged.
            if (member->section->has(ruk_section::EXCLUDE)) {
                *member->slot = nullptr;
                remove(member->section->owner, member->section);
                continue;
            }
            add_entities(table, member);
        }
        // assign_positions cannot work on an empty table.
        if (!table.first)
            continue;
        if (table.strings) {
            find_suffixes(table);
            assign_positions(table);
            place_suffixes(table);
        } else {
            assign_positions(table);
        }
        for (ruk_merge_section_info* member = first; member; member = member->next)
            if (!member->first)
                member->section->flags |= ruk_section::EXCLUDE | ruk_section::KEEP;
    }
    return true;
}

bool ruk_write_merged_section(ruk_file* output, ruk_section* section, const ruk_merge_section_info* member)
{
    if (!member)
        return false;
    if (!member->first)
        return true;
    // The padding after the last entity, up to the section's alignment, is left to the output file's own zeros: an
    // alignment may be as large as the address space, and the padding is not worth the memory.
    std::vector<byte> share;
    // The share ends where the list passes to another member.
    for (const merge_entity* entity = member->first; entity && entity->member == member; entity = entity->next) {
        // With 5 bytes written and an alignment of 4 this gives 3; with 8 bytes it gives 0.
        const size_t padding = (entity->alignment - share.size() % entity->alignment) % entity->alignment;
        share.insert(share.end(), padding, 0);
        share.insert(share.end(), entity->key, entity->key + entity->length);
    }
    return ruk_set_section_contents(output, section->output_section, share, section->output_offset);
}

ruk_vma ruk_merged_section_offset(ruk_file*, ruk_section*& section, const ruk_merge_section_info* member,
                                  ruk_vma offset)
{
    if (!member)
        return offset;
    // The end of the input section maps to the end of its share, or to 0 if nothing of it
    // survived. Offsets beyond the end are reported and get the same answer.
    if (offset >= section->rawsize) {
        if (offset > section->rawsize)
            ruk_error_handler("%s: access beyond end of merged section (%ld)", ruk_display_name(section->owner),
                              long(offset));
        return member->first ? section->size : 0;
    }
    merge_table& table = *member->table;
    const uint32_t entsize = section->entsize;
    const byte* start = member->contents.data();
    const byte* limit = start + member->contents.size();
    const byte* at = nullptr;
    if (!table.strings) {
        // Rounds down to the start of the constant: offset 10 with entity size 4 gives 8, and the
        // remaining 2 are added back at the end.
        at = start + (offset / entsize) * entsize;
    } else if (entsize == 1) {
        size_t position = offset;
        while (position > 0 && start[position - 1] != 0)
            --position;
        at = start + position;
    } else {
        // Starts one character before the offset and goes back to the previous terminator. The
        // position is signed because it becomes negative when the string starts the section.
        ptrdiff_t position = ptrdiff_t(offset / entsize) * entsize - entsize;
        while (position >= 0 && !is_zero_character(start + position, entsize))
            position -= entsize;
        at = start + (position + entsize);
    }
    const merge_entity* entity = lookup(table, at, limit, 0, false);
    ptrdiff_t into = ptrdiff_t(offset) - (at - start);
    if (!entity) {
        // Only an offset into the zeros between strings comes here.
        if (!table.strings || *at != 0 || !table.first)
            return offset;
        // Any terminator can stand for such a zero, so the table's first string lends its own.
        // With one-byte characters, offset 5 and a first string of 4 bytes, INTO becomes 5 - (6 -
        // 4) = 3, the place of that string's terminator.
        entity = table.first;
        into = ptrdiff_t(offset) - (ptrdiff_t(offset / entsize + 1) * entsize - ptrdiff_t(entity->length));
    }
    section = entity->member->section;
    return static_cast<ruk_vma>(entity->index + into);
}

} // namespace kiv

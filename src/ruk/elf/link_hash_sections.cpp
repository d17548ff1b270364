// Sizing ".dynsym", ".gnu.version", ".hash", ".gnu.hash" and ".dynstr" once the dynamic symbols are known, and
// rewriting every reference to a dynamic string from its index to its offset.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/strtab.h"
#include "ruk/file.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <bit>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;


// Null both when no file owns the dynamic sections yet and when the lookup finds nothing; callers
// treat the two alike.
ruk_section* linker_section(ruk_elf_link_hash_table& table, const char* name)
{
    return table.dynamic_owner ? ruk_get_linker_section(table.dynamic_owner, name) : nullptr;
}

// Hash codes are computed from the bare name, since that is what the dynamic string table holds:
// "read@@V2" gives "read", and a name without '@' comes back whole.
std::string_view unversioned(std::string_view name)
{
    return name.substr(0, name.find('@'));
}

// Sizes ".hash" and writes its two leading words. Buckets and chains are left zero here; the hash
// value stored in each dynamic symbol and the bucket count kept in the table are what is needed to
// fill them.
bool build_hash(ruk_link_info& link, ruk_elf_link_hash_table& table, ruk_section* hash, uint32_t count, byte_order order)
{
    std::vector<uint32_t> codes;
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.dynsym_index == -1)
            return true;
        entry.hash_value = ruk_elf_hash(unversioned(entry.string));
        codes.push_back(entry.hash_value);
        return true;
    });
    // The codes of global symbols decide the spread, while dynsym_count weighs in the size of the
    // chain array, which has a word for each dynamic symbol.
    const uint32_t buckets = ruk_elf_choose_bucket_count(link, codes, false, table.dynsym_count);
    if (buckets == 0)
        return ruk_fail(ruk_error_type::bad_value);
    table.hash_bucket_count = buckets;
    const uint32_t width = hash->entsize ? hash->entsize : sizes::word_size;
    if (width != 4)
        RUK_ABORT();
    // Two header words, one word per bucket and one chain word per dynamic symbol: 3 buckets and
    // 10 symbols take 15 words, or 60 bytes.
    hash->contents.assign(size_t(2 + buckets + count) * width, 0);
    hash->size = static_cast<uint32_t>(hash->contents.size());
    store_u32(hash->contents.data(), order, buckets);
    store_u32(hash->contents.data() + width, order, count);
    return true;
}

// Builds ".gnu.hash" completely and renumbers the dynamic symbols to suit it. The format requires
// hashed symbols to sit at the end of ".dynsym", grouped by bucket, so indices read before this
// call may be stale after it.
bool build_gnu_hash(ruk_link_info& link, ruk_elf_link_hash_table& table, ruk_section* hash, uint32_t count,
                    byte_order order)
{
    struct hashed {
        ruk_elf_link_hash_entry* entry;
        uint32_t code;
    };
    std::vector<hashed> symbols;
    // The lowest dynamic index held by a hashed symbol; -1 means that none has been seen. Symbols
    // below it keep their index.
    int64_t smallest = -1;
    auto* hook = elf_link_hooks(link.output_file).symbol_in_dynamic_hash;
    // One predicate serves both walks. If they disagreed, the bucket counts from the first would
    // not match the slots filled by the second.
    const auto in_hash = [&](ruk_elf_link_hash_entry& entry) { return hook ? hook(entry) : !entry.made_local; };
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.dynsym_index == -1 || !in_hash(entry))
            return true;
        symbols.push_back({&entry, ruk_elf_hash33(unversioned(entry.string))});
        if (smallest == -1 || entry.dynsym_index < smallest)
            smallest = entry.dynsym_index;
        return true;
    });
    std::vector<uint32_t> codes;
    for (const hashed& each : symbols)
        codes.push_back(each.code);
    const uint32_t buckets = ruk_elf_choose_bucket_count(link, codes, true, table.dynsym_count);
    if (buckets == 0)
        return ruk_fail(ruk_error_type::bad_value);
    // An empty table still needs a valid shape: one bucket, first hashed symbol 1, one Bloom word,
    // then a zero shift, filter and bucket, 24 bytes together. The zero filter rejects whatever
    // name is looked up.
    if (symbols.empty()) {
        hash->contents.assign(20 + 4, 0);
        store_u32(&hash->contents[0], order, 1);
        store_u32(&hash->contents[4], order, 1);
        store_u32(&hash->contents[8], order, 1);
        hash->size = static_cast<uint32_t>(hash->contents.size());
        return true;
    }

    const uint32_t hashed_count = static_cast<uint32_t>(symbols.size());
    // Picks the filter size as a power of two from the symbol count. For 100 symbols the bit width
    // is 7 and bit 5 is set, so k becomes 10: 1024 bits in 32 words. For 4 symbols the width is 3
    // and bit 1 is clear, so k is 5: a single word. Fewer than 4 symbols also get one word.
    unsigned k = static_cast<unsigned>(std::bit_width(hashed_count));
    if (k < 3)
        k = 5;
    else
        k += (hashed_count >> (k - 2)) & 1 ? 3 : 2;
    // Filter words have 32 bits, so five bits of a code pick the bit and the bits above them pick
    // the word.
    constexpr unsigned first_shift = 5;
    const uint32_t bloom_bits = 1u << k;
    const uint32_t bloom_words = 1u << (k - first_shift);
    const uint32_t mask = (1u << first_shift) - 1;
    const unsigned second_shift = k;

    std::vector<uint32_t> per_bucket(buckets);
    for (const hashed& each : symbols)
        ++per_bucket[each.code % buckets];
    // Hashed symbols take the last indices: with 10 dynamic symbols of which 6 are hashed, they
    // start at 4.
    const uint32_t first = count - hashed_count;
    std::vector<uint32_t> next(buckets);
    uint32_t index = first;
    for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
        // Running totals turn bucket sizes into starting indices. From 4, sizes 2, 0 and 4 give 4,
        // 0 and 6; 0 marks an empty bucket, which is unambiguous because index 0 belongs to the
        // null symbol.
        next[bucket] = per_bucket[bucket] ? index : 0;
        index += per_bucket[bucket];
    }
    RUK_ASSERT(index == count);

    std::vector<byte>& contents = hash->contents;
    // Four header words, the filter, the buckets and one value per hashed symbol, in that order in
    // the section.
    contents.assign((4 + size_t(buckets) + hashed_count) * 4 + bloom_bits / 8, 0);
    store_u32(&contents[0], order, buckets);
    store_u32(&contents[4], order, first);
    store_u32(&contents[8], order, bloom_words);
    store_u32(&contents[12], order, second_shift);
    const size_t bloom_at = 16;
    const size_t buckets_at = bloom_at + bloom_bits / 8;
    const size_t values_at = buckets_at + size_t(buckets) * 4;
    // The buckets must be written before the walk below, which advances next as it hands out
    // indices.
    for (uint32_t bucket = 0; bucket < buckets; ++bucket)
        store_u32(&contents[buckets_at + 4 * bucket], order, next[bucket]);

    // Symbols that are not hashed keep their places below the hashed ones, whose order the buckets decide.
    std::vector<uint32_t> bloom(bloom_words);
    // The unhashed symbols that lay among the hashed ones are packed together from here, in the
    // order of the walk, and so fill the gap up to first.
    uint32_t local = static_cast<uint32_t>(smallest);
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.dynsym_index == -1)
            return true;
        if (!in_hash(entry)) {
            if (entry.dynsym_index >= smallest)
                entry.dynsym_index = static_cast<int32_t>(local++);
            return true;
        }
        const uint32_t code = ruk_elf_hash33(unversioned(entry.string));
        const uint32_t bucket = code % buckets;
        // Two bits are set per symbol, both in the same word, so a lookup can reject a missing
        // name after reading one word of the filter.
        bloom[(code >> first_shift) & (bloom_words - 1)] |= (1u << (code & mask)) | (1u << ((code >> second_shift) & mask));
        // The lowest bit of a value marks the end of its bucket's chain, so it is cleared for the
        // others and the code loses that bit. The count of symbols still to come reaches 0 at the
        // last one.
        const uint32_t value = --per_bucket[bucket] == 0 ? code | 1 : code & ~1u;
        // Values are stored from the first hashed symbol on, hence the subtraction: index 6 with
        // first at 4 goes to the third word.
        store_u32(&contents[values_at + 4 * size_t(next[bucket] - first)], order, value);
        entry.dynsym_index = static_cast<int32_t>(next[bucket]++);
        return true;
    });
    for (uint32_t word = 0; word < bloom_words; ++word)
        store_u32(&contents[bloom_at + 4 * word], order, bloom[word]);
    hash->size = static_cast<uint32_t>(contents.size());
    return true;
}

} // namespace

// Chooses one section for section-relative dynamic relocations to refer to: the first one that is
// loaded, not excluded and not omitted by the target. If none qualifies, the table is left as it
// was.
void ruk_elf_init_one_index_section(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return;
    auto* omit = elf_link_hooks(output).omit_section_dynamic_symbol;
    for (ruk_section* section : output->sections)
        if (section->has(ruk_section::ALLOC) && !section->has(ruk_section::EXCLUDE) &&
            !(omit ? omit : ruk_elf_link_omit_section_dynsym)(output, link, section)) {
            table->text_index_sec = section;
            return;
        }
}

// As above, but with separate choices for writable and read-only sections. The earlier choices are
// cleared first, so the result depends on this output alone.
void ruk_elf_init_two_index_sections(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return;
    auto* omit = elf_link_hooks(output).omit_section_dynamic_symbol;
    const auto usable = [&](ruk_section* section, bool readonly) {
        return section->has(ruk_section::ALLOC) && !section->has(ruk_section::EXCLUDE) &&
               section->has(ruk_section::READONLY) == readonly &&
               !(omit ? omit : ruk_elf_link_omit_section_dynsym)(output, link, section);
    };
    table->data_index_sec = table->text_index_sec = nullptr;
    for (ruk_section* section : output->sections)
        if (usable(section, false)) {
            table->data_index_sec = section;
            break;
        }
    for (ruk_section* section : output->sections)
        if (usable(section, true)) {
            table->text_index_sec = section;
            break;
        }
    // Without a read-only section the writable one serves for both. There is no fallback the other
    // way, so data_index_sec can stay null.
    if (!table->text_index_sec)
        table->text_index_sec = table->data_index_sec;
}

// The steps depend on their order: index sections first, then the numbering of dynamic symbols,
// then the tables sized by that number, and last the strings, whose offsets exist once the string
// table is final. A link without an ELF table or without dynamic sections succeeds with nothing
// sized.
bool ruk_elf_size_dynsym_hash_dynstr(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    auto* choose = elf_link_hooks(output).init_index_section;
    (choose ? choose : ruk_elf_init_one_index_section)(output, link);
    if (!table->dynamic_sections_made)
        return true;
    const byte_order order = output->target->data_order();
    uint32_t section_count = 0;
    // From here the count is fixed; the version, symbol and hash sections have to agree on it.
    const uint32_t count = ruk_elf_link_renumber_dynsyms(output, link, section_count);

    ruk_section* versym = linker_section(*table, ".gnu.version");
    ruk_section* dynsym = linker_section(*table, ".dynsym");
    ruk_section* dynstr = linker_section(*table, ".dynstr");
    ruk_section* dynamic = linker_section(*table, ".dynamic");
    if (!versym || !dynsym || !dynstr || !dynamic) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    if (count > 0 && !versym->has(ruk_section::EXCLUDE)) {
        versym->contents.assign(size_t(count) * sizes::versym_size, 0);
        versym->size = static_cast<uint32_t>(versym->contents.size());
        if (!ruk_elf_add_dynamic_entry(link, DT_VERSYM, 0))
            return false;
    }
    dynsym->contents.assign(size_t(count) * sizes::sym_size, 0);
    dynsym->size = static_cast<uint32_t>(dynsym->contents.size());

    table->hash_bucket_count = 0;
    if (link.emit_hash_section) {
        ruk_section* hash = linker_section(*table, ".hash");
        // A missing section sets the error here, while a failed build has already set its own.
        if (!hash || !build_hash(link, *table, hash, count, order))
            return hash ? false : ruk_fail(ruk_error_type::bad_value);
    }
    if (link.emit_bloom_hash) {
        ruk_section* hash = linker_section(*table, ".gnu.hash");
        if (!hash || !build_gnu_hash(link, *table, hash, count, order))
            return hash ? false : ruk_fail(ruk_error_type::bad_value);
    }

    // From here on the dynamic strings are offsets.
    ruk_elf_strtab& strings = *table->dynamic_strings;
    // After this the string table must not gain names. What add returned was an index, and offset
    // translates such an index into a position in ".dynstr".
    strings.finalize();
    const uint32_t strings_size = static_cast<uint32_t>(strings.size());
    for (size_t at = 0; at + sizes::dyn_size <= dynamic->contents.size(); at += sizes::dyn_size) {
        byte_cursor in = elf_cursor(table->dynamic_owner, std::span(dynamic->contents).subspan(at, sizes::dyn_size));
        ruk_elf_dyn entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
        // Tags whose value names a string are translated and DT_STRSZ receives the final size.
        // Other tags leave through continue, which skips the two stores, so their bytes stay
        // untouched.
        switch (entry.d_tag) {
        case DT_STRSZ: entry.d_val = strings_size; break;
        case DT_NEEDED:
        case DT_SONAME:
        case DT_RPATH:
        case DT_RUNPATH:
        case DT_FILTER:
        case DT_AUXILIARY:
        case DT_AUDIT:
        case DT_DEPAUDIT: entry.d_val = strings.offset(entry.d_val); break;
        default: continue;
        }
        store_u32(&dynamic->contents[at], order, entry.d_tag);
        store_u32(&dynamic->contents[at + 4], order, entry.d_val);
    }
    // Local dynamic symbols live in a list of their own and are not reached by the walk over the
    // global table.
    for (ruk_elf_link_local_dynamic_entry* each = table->local_dynsyms; each; each = each->next)
        each->symbol.st_name = strings.offset(each->symbol.st_name);
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        // Symbols without a dynamic index hold no string reference, so their offset is not
        // translated. A second pass would take offsets for indices, so this must run once per
        // link.
        if (entry.dynsym_index != -1)
            entry.dynstr_offset = strings.offset(entry.dynstr_offset);
        return true;
    });
    ruk_elf_finalize_version_names(output, link);
    dynstr->size = strings_size;

    // The bound is inclusive, so the list gets its terminator even with no spare tags: 0 spares
    // add one DT_NULL, 5 add six. They come last because DT_NULL ends the dynamic section for its
    // reader.
    for (uint32_t spare = 0; spare <= link.spare_dynamic_tags; ++spare)
        if (!ruk_elf_add_dynamic_entry(link, DT_NULL, 0))
            return false;
    return true;
}

} // namespace kiv

// The ELF output string tables.
#include "ruk/elf/strtab.h"

#include "ruk/io.h"
#include "ruk/report.h"
#include "utility/byte_cursor.h"

#include <algorithm>

namespace kiv {

namespace {

// Strings compared from their last character backwards, so that those that share a tail come together, the
// shortest first.
bool suffix_less(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 1; i <= common; ++i) {
        const unsigned char x = a[a.size() - i], y = b[b.size() - i];
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

} // namespace

ruk_elf_strtab::ruk_elf_strtab()
{
    entries.reserve(64);
    entries.emplace_back();
}

size_t ruk_elf_strtab::add(std::string_view string, bool copy)
{
    if (string.empty())
        return 0;
    RUK_ASSERT(!finalized);
    auto [found, added] = by_text.try_emplace(string, entries.size());
    if (added) {
        const std::string_view kept = copy ? std::string_view(memory.copy_string(string), string.size()) : string;
        if (copy) {
            by_text.erase(found);
            found = by_text.emplace(kept, entries.size()).first;
        }
        entries.push_back({.string = kept, .length = static_cast<int32_t>(kept.size() + 1)});
    }
    ++entries[found->second].refcount;
    return found->second;
}

void ruk_elf_strtab::addref(size_t index)
{
    if (index == 0 || index == failed)
        return;
    RUK_ASSERT(!finalized && index < entries.size());
    if (index < entries.size())
        ++entries[index].refcount;
}

void ruk_elf_strtab::delref(size_t index)
{
    if (index == 0 || index == failed)
        return;
    RUK_ASSERT(!finalized && index < entries.size());
    if (index < entries.size()) {
        RUK_ASSERT(entries[index].refcount > 0);
        if (entries[index].refcount > 0)
            --entries[index].refcount;
    }
}

void ruk_elf_strtab::clear_all_refs()
{
    for (entry& each : entries)
        each.refcount = 0;
}

void ruk_elf_strtab::finalize()
{
    std::vector<size_t> kept;
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].refcount > 0) {
            entries[i].length = static_cast<int32_t>(entries[i].string.size());
            kept.push_back(i);
        } else {
            entries[i].length = 0;
        }
    }
    std::ranges::sort(kept, [&](size_t a, size_t b) { return suffix_less(entries[a].string, entries[b].string); });

    // From the longest of each group of shared tails towards the shortest.
    size_t owner = 0;
    for (size_t k = kept.size(); k-- > 0;) {
        entry& each = entries[kept[k]];
        const bool inside = owner != 0 && entries[owner].string.size() > each.string.size() &&
                            entries[owner].string.ends_with(each.string);
        if (inside) {
            each.owner = owner;
            each.length = -static_cast<int32_t>(each.string.size() + 1);
        } else {
            each.length += 1;
            owner = kept[k];
        }
    }

    uint32_t at = 1;
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].refcount > 0 && entries[i].length > 0) {
            entries[i].offset = at;
            at += static_cast<uint32_t>(entries[i].length);
        }
    }
    section_size = at;
    for (size_t i = 1; i < entries.size(); ++i) {
        entry& each = entries[i];
        if (each.refcount > 0 && each.length < 0) {
            const entry& host = entries[each.owner];
            each.offset = host.offset + static_cast<uint32_t>(host.length + each.length);
        }
    }
    finalized = true;
}

uint32_t ruk_elf_strtab::offset(size_t index)
{
    if (index == 0)
        return 0;
    RUK_ASSERT(finalized && index < entries.size());
    if (index >= entries.size())
        return 0;
    entry& each = entries[index];
    RUK_ASSERT(each.refcount > 0);
    if (each.refcount > 0)
        --each.refcount;
    return each.offset;
}

bool ruk_elf_strtab::emit(ruk_file* file)
{
    std::vector<byte> bytes(1, 0);
    for (size_t i = 1; i < entries.size(); ++i) {
        const entry& each = entries[i];
        RUK_ASSERT(each.refcount == 0);
        if (each.length > 0) {
            const auto text = bytes_of(each.string);
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
        }
    }
    RUK_ASSERT(bytes.size() == section_size);
    return ruk_write_all(file, bytes);
}

std::unique_ptr<ruk_string_table> ruk_elf_stringtab_init()
{
    auto table = std::make_unique<ruk_string_table>();
    const uint32_t empty = table->add("", true);
    RUK_ASSERT(empty == 0);
    return table;
}

} // namespace kiv

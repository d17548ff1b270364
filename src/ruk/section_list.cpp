// The list of a file's sections and its index by name.
#include "ruk/section_list.h"

#include "ruk/hash_table.h"
#include "ruk/section.h"

#include <algorithm>
#include <utility>

namespace kiv {

// Keeps a file's sections in three structures: in_order for walking, a hash table from a name to
// its first section, and a vector that owns the records. Namesakes are chained through
// next_same_name, which the list alone must change. Removal takes a section out of the order and
// its chain but not out of the owning vector, so pointers to it stay good until the list is
// destroyed or replaced.
struct ruk_section_list::storage {
    struct name_entry : ruk_hash_entry {
        ruk_section* first = nullptr;
    };

    std::vector<std::unique_ptr<ruk_section>> owned;
    ruk_hash_table<name_entry> names{251};
};

// Defaulted here because destroying the store needs the complete type of storage.
ruk_section_list::ruk_section_list() = default;
ruk_section_list::ruk_section_list(ruk_section_list&&) noexcept = default;
ruk_section_list& ruk_section_list::operator=(ruk_section_list&&) noexcept = default;
ruk_section_list::~ruk_section_list() = default;

ruk_section* ruk_section_list::find(std::string_view name) const
{
    // A name whose sections are gone keeps its entry with a null first, which also gives null.
    const storage::name_entry* entry = store ? store->names.lookup(name) : nullptr;
    return entry ? entry->first : nullptr;
}

ruk_section* ruk_section_list::append(std::unique_ptr<ruk_section> section)
{
    if (!store)
        store = std::make_unique<storage>();
    ruk_section* added = store->owned.emplace_back(std::move(section)).get();
    in_order.push_back(added);
    enter_name(added);
    return added;
}

void ruk_section_list::rename(ruk_section* section, const char* name)
{
    ruk_section** link = &store->names.lookup(section->name)->first;
    while (*link != section)
        link = &(*link)->next_same_name;
    *link = std::exchange(section->next_same_name, nullptr);
    // The section left its old chain first, while its name still led there. Its link was cleared
    // too, as enter_name does not reset it for the first of a name.
    section->name = name;
    enter_name(section);
}

void ruk_section_list::remove(ruk_section* section)
{
    const auto place = std::find(in_order.begin(), in_order.end(), section);
    if (place == in_order.end())
        return;
    in_order.erase(place);
    ruk_section** link = &store->names.lookup(section->name)->first;
    while (*link != section)
        link = &(*link)->next_same_name;
    *link = std::exchange(section->next_same_name, nullptr);
}

void ruk_section_list::move_before(ruk_section* section, const ruk_section* before)
{
    const auto place = std::find(in_order.begin(), in_order.end(), section);
    if (place == in_order.end())
        return;
    in_order.erase(place);
    // Searched anew because the erase shifted the places. If BEFORE is not found, the section goes
    // to the end.
    in_order.insert(std::find(in_order.begin(), in_order.end(), before), section);
}

// A namesake goes directly behind the first, so that an object with thousands of ".group" sections stays cheap.
void ruk_section_list::enter_name(ruk_section* section)
{
    // Namesakes added as A, B, C are chained A, C, B.
    ruk_section*& first = store->names.lookup(section->name, ruk_hash_mode::create)->first;
    if (first)
        section->next_same_name = std::exchange(first->next_same_name, section);
    else
        first = section;
}

} // namespace kiv

// The link hash table and its list of undefined symbols.
#include "ruk/link/link_hash.h"

#include "ruk/file.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"

#include <algorithm>
#include <string>

namespace kiv {

namespace {

// Keeps the entries of a link's global symbols, with the undefined ones also chained through the
// entries themselves in the order they were added. A lookup may first rename a wrapped reference,
// then finds or creates the entry, and on request goes on to the one that forwarders stand before.
// An entry can change its type while on the chain, so stale ones are dropped by rebuilding the
// chain.
constexpr unsigned max_common_alignment_power = 4;

class generic_link_hash_table final : public ruk_link_hash_table {
    ruk_link_hash_entry* new_entry() override { return memory.make<ruk_generic_link_hash_entry>(); }
};

} // namespace

void ruk_link_hash_table_deleter::operator()(ruk_link_hash_table* table) const
{
    delete table;
}

ruk_link_hash_table_ptr ruk_generic_link_hash_table_create(ruk_file*)
{
    return ruk_link_hash_table_ptr(new generic_link_hash_table);
}

// Goes through any number of forwarders, such as an indirect entry before a warning entry. Each
// forwarder must have its real set.
ruk_link_hash_entry* ruk_link_hash_entry::follow()
{
    ruk_link_hash_entry* entry = this;
    while (entry->is_forwarder())
        entry = entry->real;
    return entry;
}

bool ruk_link_hash_entry::make_common(ruk_file* file, ruk_section* home, ruk_vma size)
{
    if (home->owner != file) {
        // On failure the entry is still unchanged, because its fields are set only once a section
        // is at hand.
        home = ruk_make_section_old_way(file, home == ruk_common_section() ? "COMMON" : home->name);
        if (!home)
            return false;
        home->flags |= ruk_section::ALLOC;
    }
    type = ruk_link_hash_type::common;
    section = home;
    value = size;
    // Size 8 gives power 3; size 64 would give 6 but is held to 4, an alignment of 16.
    alignment_power = std::min(ruk_log2(size), max_common_alignment_power);
    return true;
}

void ruk_link_hash_table::add_undefined(ruk_link_hash_entry* entry)
{
    RUK_ASSERT(!entry->next_undefined);
    (undefined_tail ? undefined_tail->next_undefined : undefined_head) = entry;
    undefined_tail = entry;
}

bool ruk_link_hash_table::is_referenced(const ruk_link_hash_entry* entry) const
{
    // The tail's link is null, like that of an entry off the list, so it needs a test of its own.
    return entry->next_undefined || entry == undefined_tail;
}

void ruk_link_hash_table::prune_undefined(function_ref<bool(const ruk_link_hash_entry&)> drop)
{
    ruk_link_hash_entry* next = std::exchange(undefined_head, nullptr);
    undefined_tail = nullptr;
    while (ruk_link_hash_entry* entry = next) {
        // Cleared before the entry is added again, since add_undefined asserts a null link. The
        // survivors keep their order.
        next = std::exchange(entry->next_undefined, nullptr);
        if (!drop(*entry))
            add_undefined(entry);
    }
}

ruk_link_hash_entry* ruk_link_hash_lookup(ruk_link_hash_table& table, std::string_view name, ruk_hash_mode mode,
                                          bool follow)
{
    ruk_link_hash_entry* entry = table.lookup(name, mode);
    return entry && follow ? entry->follow() : entry;
}

ruk_link_hash_entry* ruk_wrapped_link_hash_lookup(const ruk_file* file, ruk_link_info& link, std::string_view name,
                                                  ruk_hash_mode mode, bool follow)
{
    if (link.wrap_names) {
        constexpr std::string_view real_prefix = "__real_";
        // The leading character is set aside and put back: with malloc wrapped and a leading
        // underscore, _malloc becomes ___wrap_malloc and ___real_malloc becomes _malloc.
        const bool prefixed = name.starts_with(file->symbol_leading_char()) || name.starts_with(link.wrap_prefix_char);
        const std::string_view rest = name.substr(prefixed);
        auto lookup_as = [&](std::string_view middle, std::string_view end) {
            const std::string other = string_printf("%s%s%s", name.substr(0, prefixed), middle, end);
            // The composed name dies with this call, so an entry created for it must hold a copy.
            return ruk_link_hash_lookup(*link.link_hash, other,
                                        mode == ruk_hash_mode::find ? mode : ruk_hash_mode::create_copy, follow);
        };
        if (link.wrap_names->lookup(rest))
            return lookup_as("__wrap_", rest);
        if (rest.starts_with(real_prefix) && link.wrap_names->lookup(rest.substr(real_prefix.size())))
            return lookup_as("", rest.substr(real_prefix.size()));
    }
    return ruk_link_hash_lookup(*link.link_hash, name, mode, follow);
}

void ruk_link_hash_traverse(ruk_link_hash_table& table, function_ref<bool(ruk_link_hash_entry&)> visit)
{
    table.traverse([&](ruk_link_hash_entry& entry) {
        return visit(entry.type == ruk_link_hash_type::warning ? *entry.real : entry);
    });
}

void ruk_link_repair_undef_list(ruk_link_hash_table& table)
{
    table.prune_undefined([](const ruk_link_hash_entry& entry) {
        return entry.type == ruk_link_hash_type::fresh || entry.type == ruk_link_hash_type::weak_undefined;
    });
}

} // namespace kiv

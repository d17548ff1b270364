// Link-once sections, symbols of excluded sections, common symbols and version scripts.
#include "ruk/link/already_linked.h"

#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/link/version.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "utility/patterns.h"

#include <memory>
#include <optional>
#include <vector>

namespace kiv {

namespace {

constexpr uint32_t already_linked_buckets = 42;

using already_linked_table = ruk_hash_table<ruk_section_already_linked_entry>;

std::unique_ptr<already_linked_table>& already_linked()
{
    static std::unique_ptr<already_linked_table> table;
    return table;
}

enum class duplicates : uint32_t { discard = 0, one_only = 1, same_size = 2, same_contents = 3 };

duplicates duplicate_handling(const ruk_section* section)
{
    return static_cast<duplicates>((section->flags & ruk_section::LINK_DUPLICATES) >> 18);
}

bool is_plugin(const ruk_section* section)
{
    return section->owner && (section->owner->flags & FILE_PLUGIN);
}

void report(ruk_link_info& link, const char* what, const ruk_section* section)
{
    link.link_callbacks->report_error(string_printf("%s: %s `%s'\n", ruk_display_name(section->owner), what,
                                                    ruk_display_name(section)),
                                      false);
}

void report_different(ruk_link_info& link, const char* what, const ruk_section* section)
{
    link.link_callbacks->report_error(string_printf("%s: duplicate section `%s' has different %s\n",
                                                    ruk_display_name(section->owner), ruk_display_name(section), what),
                                      false);
}

// True when SECTION and KEPT hold the same bytes; reports those that cannot be read.
bool same_contents(ruk_link_info& link, ruk_section* section, ruk_section* kept, bool& readable)
{
    const auto ours = ruk_malloc_and_get_section(section->owner, section);
    const auto theirs = ours ? ruk_malloc_and_get_section(kept->owner, kept) : std::nullopt;
    readable = ours && theirs;
    if (!readable) {
        report(link, "could not read contents of section", ours ? kept : section);
        return false;
    }
    return *ours == *theirs;
}

bool is_kept_for_nearby(const ruk_section* section)
{
    return !section->has(ruk_section::EXCLUDE);
}

} // namespace

bool ruk_section_already_linked_table_init()
{
    already_linked() = std::make_unique<already_linked_table>(already_linked_buckets);
    return true;
}

void ruk_section_already_linked_table_free()
{
    already_linked().reset();
}

ruk_section_already_linked_entry* ruk_section_already_linked_table_lookup(std::string_view name)
{
    if (!already_linked())
        ruk_section_already_linked_table_init();
    return already_linked()->lookup(name, ruk_hash_mode::create_copy);
}

bool ruk_section_already_linked_table_insert(ruk_section_already_linked_entry* entry, ruk_section* section)
{
    ruk_section_already_linked* node = already_linked()->memory.make<ruk_section_already_linked>();
    node->section = section;
    node->next = std::exchange(entry->list, node);
    return true;
}

void ruk_section_already_linked_table_traverse(function_ref<bool(ruk_section_already_linked_entry&)> visit)
{
    if (already_linked())
        already_linked()->traverse(visit);
}

bool ruk_handle_already_linked(ruk_section* section, ruk_section_already_linked* kept_node, ruk_link_info& link)
{
    ruk_section* kept = kept_node->section;
    switch (duplicate_handling(section)) {
    case duplicates::discard:
        if (link.loading_plugin_outputs && is_plugin(kept)) {
            kept_node->section = section;
            return false;
        }
        break;
    case duplicates::one_only: report(link, "ignoring duplicate section", section); break;
    case duplicates::same_size:
        if (!is_plugin(kept) && section->size != kept->size)
            report_different(link, "size", section);
        break;
    case duplicates::same_contents:
        if (is_plugin(kept))
            break;
        if (section->size != kept->size) {
            report_different(link, "size", section);
        } else if (section->size != 0) {
            bool readable = true;
            if (!same_contents(link, section, kept, readable) && readable)
                report_different(link, "contents", section);
        }
        break;
    }
    section->kept_section = kept;
    section->output_section = ruk_absolute_section();
    return true;
}

bool ruk_generic_section_already_linked(ruk_section* section, ruk_link_info& link)
{
    if (!section->has(ruk_section::LINK_ONCE) || section->has(ruk_section::GROUP))
        return false;
    ruk_section_already_linked_entry* entry = ruk_section_already_linked_table_lookup(section->name);
    if (entry->list)
        return ruk_handle_already_linked(section, entry->list, link);
    if (!ruk_section_already_linked_table_insert(entry, section))
        link.link_callbacks->report_error(string_printf("already_linked_table: %s\n", ruk_error_message()), true);
    return false;
}

ruk_section* ruk_nearby_section(ruk_file* output, ruk_section* section, ruk_vma address)
{
    ruk_section* previous = nullptr;
    ruk_section* next = nullptr;
    const std::vector<ruk_section*> listed(output->sections.begin(), output->sections.end());
    size_t after = 0;
    for (size_t at = 0; at < listed.size(); ++at) {
        if (listed[at]->index >= section->index)
            break;
        if (is_kept_for_nearby(listed[at])) {
            previous = listed[at];
            after = at + 1;
        }
    }
    for (size_t at = after; at < listed.size(); ++at) {
        if (listed[at] != section && is_kept_for_nearby(listed[at])) {
            next = listed[at];
            break;
        }
    }
    if (!previous && !next)
        return ruk_absolute_section();
    if (!previous || !next)
        return previous ? previous : next;

    auto differs = [](const ruk_section* a, const ruk_section* b, uint32_t flags) {
        return (a->flags & flags) != (b->flags & flags);
    };
    using flag = ruk_section;
    if (differs(previous, next, flag::ALLOC | flag::LOAD | flag::THREAD_LOCAL)) {
        if (differs(next, section, flag::ALLOC | flag::THREAD_LOCAL) ||
            (previous->has(flag::LOAD) && !next->has(flag::LOAD)))
            return previous;
    } else if (differs(previous, next, flag::READONLY)) {
        if (differs(next, section, flag::READONLY))
            return previous;
    } else if (differs(previous, next, flag::CODE)) {
        if (differs(next, section, flag::CODE))
            return previous;
    } else if (address < next->vma) {
        return previous;
    }
    return next;
}

void ruk_fix_excluded_sec_syms(ruk_file* output, ruk_link_info& link)
{
    ruk_link_hash_traverse(*link.link_hash, [&](ruk_link_hash_entry& entry) {
        if (entry.type != ruk_link_hash_type::defined && entry.type != ruk_link_hash_type::weak_defined)
            return true;
        ruk_section* home = entry.section;
        ruk_section* out = home ? home->output_section : nullptr;
        if (!out || !out->has(ruk_section::EXCLUDE) || !out->removed)
            return true;
        const ruk_vma address = entry.value + home->output_offset + out->vma;
        ruk_section* nearby = ruk_nearby_section(output, out, address);
        entry.value = address - (nearby == ruk_absolute_section() ? 0 : nearby->vma);
        entry.section = nearby;
        return true;
    });
}

bool ruk_generic_define_common_symbol(ruk_file* output, ruk_link_info&, ruk_link_hash_entry& entry)
{
    RUK_ASSERT(entry.type == ruk_link_hash_type::common);
    if (entry.type != ruk_link_hash_type::common)
        return ruk_fail(ruk_error_type::bad_value);
    const uint64_t alignment = uint64_t(ruk_octets_per_byte(output)) << entry.alignment_power;
    RUK_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
    ruk_section* section = entry.section;
    const ruk_vma size = entry.value;
    const ruk_vma at = static_cast<ruk_vma>((uint64_t(section->size) + alignment - 1) & ~(alignment - 1));
    section->size = at;
    section->alignment_power = std::max(section->alignment_power, entry.alignment_power);
    entry.type = ruk_link_hash_type::defined;
    entry.section = section;
    entry.value = at;
    section->size += size;
    section->flags = (section->flags | ruk_section::ALLOC) & ~ruk_section::IS_COMMON;
    return true;
}

const ruk_version_pattern* ruk_version_pattern_match(const ruk_version_pattern_list& patterns,
                                                     const ruk_version_pattern* previous, std::string_view name)
{
    for (const ruk_version_pattern* pattern = previous ? previous->next : patterns.first; pattern;
         pattern = pattern->next)
        if (pattern->literal ? name == pattern->text : wildcard_match(pattern->text, name))
            return pattern;
    return nullptr;
}

ruk_version_node* ruk_find_version_for_sym(ruk_version_node* nodes, std::string_view name, bool& hide)
{
    ruk_version_node* global = nullptr;
    ruk_version_node* wildcard_global = nullptr;
    ruk_version_node* existing = nullptr;
    ruk_version_node* local = nullptr;
    ruk_version_node* wildcard_local = nullptr;

    for (ruk_version_node* node = nodes; node; node = node->next) {
        bool literal_match = false;
        if (node->globals.first) {
            for (const ruk_version_pattern* pattern = node->match(node->globals, nullptr, name); pattern;
                 pattern = node->match(node->globals, pattern, name)) {
                const bool star = std::string_view(pattern->text) == "*";
                if (pattern->literal || !star) {
                    global = node;
                    if (pattern->symbol_version)
                        existing = node;
                } else {
                    wildcard_global = node;
                }
                const_cast<ruk_version_pattern*>(pattern)->used_by_script = true;
                if (pattern->literal) {
                    literal_match = true;
                    break;
                }
            }
            if (literal_match)
                break;
        }
        if (node->locals.first) {
            for (const ruk_version_pattern* pattern = node->match(node->locals, nullptr, name); pattern;
                 pattern = node->match(node->locals, pattern, name)) {
                const bool star = std::string_view(pattern->text) == "*";
                if (pattern->literal || !star)
                    local = node;
                else
                    wildcard_local = node;
                if (pattern->literal) {
                    global = wildcard_global = nullptr;
                    literal_match = true;
                    break;
                }
            }
            if (literal_match)
                break;
        }
    }

    if (!global && !local && wildcard_global)
        global = wildcard_global;
    if (global) {
        hide = global == existing;
        return global;
    }
    if (local || wildcard_local) {
        hide = true;
        return local ? local : wildcard_local;
    }
    return nullptr;
}

bool ruk_hide_sym_by_version(ruk_version_node* nodes, std::string_view name)
{
    bool hide = false;
    ruk_find_version_for_sym(nodes, name, hide);
    return hide;
}

} // namespace kiv

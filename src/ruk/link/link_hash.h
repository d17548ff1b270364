// The table of a link's global symbols, and the rules by which a new symbol meets an old one of the same name.
#pragma once

#include "ruk/hash_table.h"
#include "ruk/types.h"

#include <optional>
#include <string_view>

namespace kiv {

enum class ruk_link_hash_type { fresh, undefined, weak_undefined, defined, weak_defined, common, indirect, warning };

struct ruk_link_hash_entry : ruk_hash_entry {
    ruk_link_hash_type type = ruk_link_hash_type::fresh;
    // An entry stays on the list of undefined symbols when its type changes. One that was only referred to after
    // it had been defined points to itself.
    ruk_link_hash_entry* next_undefined = nullptr;

    ruk_file* referrer = nullptr;            // undefined: the first to refer to it
    ruk_section* section = nullptr;          // defined: its section; common: where it is to be allocated
    ruk_vma value = 0;                       // defined: its offset; common: its size
    unsigned alignment_power = 0;            // common
    ruk_link_hash_entry* real = nullptr;     // indirect and warning: the entry that this one stands before
    std::optional<std::string_view> warning; // until it has been given

    bool is_forwarder() const { return type == ruk_link_hash_type::indirect || type == ruk_link_hash_type::warning; }
    bool wants_definition() const
    {
        return type == ruk_link_hash_type::undefined || type == ruk_link_hash_type::common;
    }
    ruk_link_hash_entry* follow();
    // Makes this a common symbol of SIZE bytes, to be allocated in FILE's counterpart of SECTION.
    bool make_common(ruk_file* file, ruk_section* section, ruk_vma size);
};

struct ruk_generic_link_hash_entry : ruk_link_hash_entry {
    bool is_written = false;
    ruk_symbol* best_symbol = nullptr;
};

class ruk_link_hash_table : public ruk_hash_table<ruk_link_hash_entry> {
public:
    enum class kind { generic, elf };

    void add_undefined(ruk_link_hash_entry* entry);
    bool is_referenced(const ruk_link_hash_entry* entry) const;
    // Drops the entries for which DROP answers true from the undefined list.
    void prune_undefined(function_ref<bool(const ruk_link_hash_entry&)> drop);

    ruk_link_hash_entry* undefined_head = nullptr;
    ruk_link_hash_entry* undefined_tail = nullptr;
    kind type = kind::generic;
};

// With FOLLOW, indirect and warning entries give way to what they stand for.
ruk_link_hash_entry* ruk_link_hash_lookup(ruk_link_hash_table& table, std::string_view name, ruk_hash_mode mode,
                                          bool follow);
// The same for a reference: a wrapped NAME means "__wrap_NAME", and "__real_NAME" means NAME.
ruk_link_hash_entry* ruk_wrapped_link_hash_lookup(const ruk_file* file, ruk_link_info& link, std::string_view name,
                                                  ruk_hash_mode mode, bool follow);
void ruk_link_hash_traverse(ruk_link_hash_table& table, function_ref<bool(ruk_link_hash_entry&)> visit);
void ruk_link_repair_undef_list(ruk_link_hash_table& table);

// A symbol on its way into the table.
struct ruk_link_symbol {
    ruk_file* file;
    std::string_view name;
    uint32_t flags = 0;
    ruk_section* section = nullptr;
    ruk_vma value = 0;
    std::string_view string = {}; // the text of a warning, or the name that an indirect symbol stands for
    bool copy = false;            // the two texts do not outlive the call
    bool collect = false;         // report constructors and destructors
};

// Returns the name's entry, which the caller may pass in if it knows it; null on failure.
ruk_link_hash_entry* ruk_generic_link_add_one_symbol(ruk_link_info& link, const ruk_link_symbol& symbol,
                                                     ruk_link_hash_entry* entry = nullptr);

enum class ruk_member_verdict { failed, not_needed, needed };

// Offers CHECK the members that define undefined symbols. It links those that it finds needed.
bool ruk_generic_link_add_archive_symbols(ruk_file* archive, ruk_link_info& link,
                                          function_ref<ruk_member_verdict(ruk_file* member)> check);

} // namespace kiv

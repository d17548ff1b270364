// Adding one symbol to the link hash table: a state machine over the kind of the newcomer and the type of the entry.
#include "ruk/link/link_hash.h"
#include "ruk/link/link_info.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/symbol.h"

#include <algorithm>

namespace kiv {

namespace {

using entry_type = ruk_link_hash_type;

enum class newcomer { undefined, weak_undefined, defined, weak_defined, common, indirect, warning, set };

enum action : uint8_t {
    NOTHING,
    MAKE_UNDEF,
    MAKE_UNDEF_WEAK,
    DEFINE,
    DEFINE_WEAK,
    MAKE_COMMON,
    MARK_REF,
    COMMON_VS_DEF,
    DEFINE_COMMON,
    GROW_COMMON,
    MULTI_DEF,
    MULTI_INDIRECT,
    MAKE_INDIRECT,
    COMMON_TO_INDIRECT,
    ADD_TO_SET,
    MAKE_WARNING,
    ISSUE_WARNING,
    WARN_OR_MAKE,
    FOLLOW,
    MARK_REF_FOLLOW,
    WARN_FOLLOW,
};

// A row for each newcomer. The columns: fresh, undefined, weak undefined, defined, weak defined, common, indirect,
// warning.
constexpr action actions[8][8] = {
    {MAKE_UNDEF, NOTHING, MAKE_UNDEF, MARK_REF, MARK_REF, NOTHING, MARK_REF_FOLLOW, WARN_FOLLOW},
    {MAKE_UNDEF_WEAK, NOTHING, NOTHING, MARK_REF, MARK_REF, NOTHING, MARK_REF_FOLLOW, WARN_FOLLOW},
    {DEFINE, DEFINE, DEFINE, MULTI_DEF, DEFINE, DEFINE_COMMON, MULTI_DEF, FOLLOW},
    {DEFINE_WEAK, DEFINE_WEAK, DEFINE_WEAK, NOTHING, NOTHING, NOTHING, NOTHING, FOLLOW},
    {MAKE_COMMON, MAKE_COMMON, MAKE_COMMON, COMMON_VS_DEF, MAKE_COMMON, GROW_COMMON, MARK_REF_FOLLOW, WARN_FOLLOW},
    {MAKE_INDIRECT, MAKE_INDIRECT, MAKE_INDIRECT, MULTI_DEF, MAKE_INDIRECT, COMMON_TO_INDIRECT, MULTI_INDIRECT, FOLLOW},
    {MAKE_WARNING, ISSUE_WARNING, ISSUE_WARNING, WARN_OR_MAKE, WARN_OR_MAKE, ISSUE_WARNING, WARN_OR_MAKE, NOTHING},
    {ADD_TO_SET, ADD_TO_SET, ADD_TO_SET, ADD_TO_SET, ADD_TO_SET, ADD_TO_SET, FOLLOW, FOLLOW},
};

newcomer classify(const ruk_link_symbol& symbol)
{
    const bool weak = symbol.flags & SYM_WEAK;
    if (symbol.section == ruk_indirect_section() || (symbol.flags & SYM_INDIRECT))
        return newcomer::indirect;
    if (symbol.flags & SYM_WARNING)
        return newcomer::warning;
    if (symbol.flags & SYM_CONSTRUCTOR)
        return newcomer::set;
    if (symbol.section == ruk_undefined_section())
        return weak ? newcomer::weak_undefined : newcomer::undefined;
    if (weak)
        return newcomer::weak_defined;
    return symbol.section->has(ruk_section::IS_COMMON) ? newcomer::common : newcomer::defined;
}

// 'I' for a name like "_GLOBAL_$I$x", 'D' for "_GLOBAL_.D.x", otherwise 0.
char constructor_letter(std::string_view name)
{
    constexpr std::string_view marker = "GLOBAL_";
    const size_t start = name.find_first_not_of('_');
    if (start == 0 || start == name.npos || !name.substr(start).starts_with(marker))
        return 0;
    name.remove_prefix(start + marker.size());
    return name.size() >= 3 && name[0] == name[2] && (name[1] == 'I' || name[1] == 'D') ? name[1] : 0;
}

ruk_file* file_of(const ruk_link_hash_entry* entry)
{
    while (entry->type == entry_type::warning)
        entry = entry->real;
    switch (entry->type) {
    case entry_type::undefined:
    case entry_type::weak_undefined: return entry->referrer;
    case entry_type::defined:
    case entry_type::weak_defined:
    case entry_type::common: return entry->section->owner;
    default: return nullptr;
    }
}

class symbol_adder {
public:
    symbol_adder(ruk_link_info& link, const ruk_link_symbol& symbol)
        : link(link), table(*link.link_hash), callbacks(*link.link_callbacks),
          symbol(symbol), place{symbol.file, symbol.section, symbol.value}, row(classify(symbol))
    {}

    ruk_link_hash_entry* add(ruk_link_hash_entry* known_entry);

private:
    ruk_hash_mode mode() const { return symbol.copy ? ruk_hash_mode::create_copy : ruk_hash_mode::create; }
    bool report_common(entry_type type, ruk_vma size)
    {
        return callbacks.report_multiple_common(*entry, symbol.file, type, size);
    }

    bool carry_out(action what);
    bool make_undefined(ruk_link_hash_entry* target, entry_type type);
    bool define(entry_type type);
    bool make_common();
    bool mark_referenced();
    bool make_indirect();
    bool make_warning();
    bool issue_warning();
    bool give_pending_warning();
    bool follow();

    ruk_link_info& link;
    ruk_link_hash_table& table;
    ruk_link_callbacks& callbacks;
    const ruk_link_symbol& symbol;
    const ruk_link_place place;
    newcomer row;
    ruk_link_hash_entry* named_entry = nullptr; // what the table holds under the name
    ruk_link_hash_entry* entry = nullptr;       // what this round works on
    bool another_round = false;
};

ruk_link_hash_entry* symbol_adder::add(ruk_link_hash_entry* known_entry)
{
    if (known_entry)
        entry = known_entry;
    else if (row == newcomer::undefined || row == newcomer::weak_undefined)
        entry = ruk_wrapped_link_hash_lookup(symbol.file, link, symbol.name, mode(), false);
    else
        entry = table.lookup(symbol.name, mode());
    named_entry = entry;

    const bool noticed = link.notice_all_symbols || (link.notice_names && link.notice_names->lookup(symbol.name));
    if (noticed && !callbacks.notice_symbol(*entry, place, symbol.flags, symbol.string))
        return nullptr;
    do {
        another_round = false;
        if (!carry_out(actions[static_cast<int>(row)][static_cast<int>(entry->type)]))
            return nullptr;
    } while (another_round);
    return named_entry;
}

bool symbol_adder::carry_out(action what)
{
    switch (what) {
    case NOTHING: return true;
    case MAKE_UNDEF: return make_undefined(entry, entry_type::undefined);
    case MAKE_UNDEF_WEAK: return make_undefined(entry, entry_type::weak_undefined);
    case DEFINE: return define(entry_type::defined);
    case DEFINE_WEAK: return define(entry_type::weak_defined);
    case DEFINE_COMMON: return report_common(entry_type::defined, 0) && define(entry_type::defined);
    case MAKE_COMMON: return make_common();
    case MARK_REF: return mark_referenced();
    case COMMON_VS_DEF: return report_common(entry_type::common, symbol.value);
    case GROW_COMMON:
        return report_common(entry_type::common, symbol.value) && (symbol.value <= entry->value || make_common());
    case MULTI_INDIRECT: return entry->real->string == symbol.string || carry_out(MULTI_DEF);
    case MULTI_DEF: return callbacks.report_multiple_definition(*entry, place);
    case COMMON_TO_INDIRECT: return report_common(entry_type::indirect, 0) && make_indirect();
    case MAKE_INDIRECT: return make_indirect();
    case ADD_TO_SET: return callbacks.report_set_element(*entry, RUK_RELOC_CTOR, place);
    case MAKE_WARNING: return make_warning();
    case ISSUE_WARNING: return issue_warning();
    case WARN_OR_MAKE: return table.is_referenced(entry) ? issue_warning() : make_warning();
    case FOLLOW: return follow();
    case MARK_REF_FOLLOW: return mark_referenced() && follow();
    case WARN_FOLLOW: return give_pending_warning() && follow();
    }
    RUK_ABORT();
}

bool symbol_adder::make_undefined(ruk_link_hash_entry* target, entry_type type)
{
    target->type = type;
    target->referrer = symbol.file;
    if (type == entry_type::undefined)
        table.add_undefined(target);
    return true;
}

bool symbol_adder::define(entry_type type)
{
    // A weak definition has been reported already, and the name must not run twice.
    const bool reported = entry->type == entry_type::weak_defined;
    entry->type = type;
    entry->section = symbol.section;
    entry->value = symbol.value;
    const char letter = symbol.collect && !reported ? constructor_letter(symbol.name) : 0;
    return !letter || callbacks.report_constructor(letter == 'I', entry->string, place);
}

bool symbol_adder::make_common()
{
    if (entry->type == entry_type::fresh)
        table.add_undefined(entry);
    return entry->make_common(symbol.file, symbol.section, symbol.value);
}

bool symbol_adder::mark_referenced()
{
    if (!table.is_referenced(entry))
        entry->next_undefined = entry;
    return true;
}

bool symbol_adder::make_indirect()
{
    ruk_link_hash_entry* real = ruk_wrapped_link_hash_lookup(symbol.file, link, symbol.string, mode(), false);
    if (real->follow() == entry) {
        ruk_file_error(symbol.file, "indirect symbol `%s' to `%s' is a loop", symbol.name, symbol.string);
        return ruk_fail(ruk_error_type::invalid_operation);
    }
    if (real->type == entry_type::fresh)
        make_undefined(real, entry_type::undefined);
    // References that were made earlier have to reach the real entry.
    if (entry->type != entry_type::fresh) {
        row = newcomer::undefined;
        another_round = true;
    }
    entry->type = entry_type::indirect;
    entry->real = real;
    return true;
}

bool symbol_adder::make_warning()
{
    named_entry = table.new_entry();
    *named_entry = *entry;
    named_entry->type = entry_type::warning;
    named_entry->real = entry;
    named_entry->warning = symbol.copy ? table.memory.copy_string(symbol.string) : symbol.string;
    table.replace(entry, named_entry);
    return true;
}

bool symbol_adder::issue_warning()
{
    return callbacks.report_link_warning(symbol.string, entry->string, {.file = file_of(entry)});
}

bool symbol_adder::give_pending_warning()
{
    const std::optional<std::string_view> text = std::exchange(entry->warning, std::nullopt);
    return !text || callbacks.report_link_warning(*text, entry->string, {.file = symbol.file});
}

bool symbol_adder::follow()
{
    entry = entry->real;
    another_round = true;
    return true;
}

} // namespace

ruk_link_hash_entry* ruk_generic_link_add_one_symbol(ruk_link_info& link, const ruk_link_symbol& symbol,
                                                     ruk_link_hash_entry* entry)
{
    return symbol_adder(link, symbol).add(entry);
}

} // namespace kiv

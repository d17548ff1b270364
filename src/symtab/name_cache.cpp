// Interning and demangling linkage names.
#include "symtab/name_cache.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "utility/demangle/demangle.h"
#include "utility/obstack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kiv {

namespace {

constexpr std::size_t initial_slot_count = 256;

// In the order in which they are tried on a name whose language is not known.
constexpr language_number mangling_languages[] = {language_number::objc, language_number::cplus, language_number::d,
                                                  language_number::go};

} // namespace

std::optional<std::string> demangle_in_language(std::string_view name, language_number language)
{
    switch (language) {
    case language_number::cplus: {
        // A name that holds a scope is in source form already, as the debug information's names are: no mangling
        // writes "::", and the older styles would read the "__" of "std::__cxx11::to_string" as a signature's start.
        if (name.find("::") != std::string_view::npos)
            return std::nullopt;
        std::optional<std::string> demangled = demangle_name(name, demangle_params | demangle_ansi);
        if (demangled)
            cp_drop_parameter_qualifiers(*demangled);
        return demangled;
    }
    case language_number::java: return demangle_name(name, demangle_params | demangle_ansi | demangle_java_names);
    case language_number::objc:
    case language_number::d:
    case language_number::go:
    case language_number::ada: return language_demangle(language_record_by_number(language), name, demangle_no_options);
    default: return std::nullopt;
    }
}

// The slot of the name, or the empty one where it would go.
template <typename slot_type, typename entries_type>
inline slot_type& probe(std::span<slot_type> slots, entries_type& entries, std::string_view name, std::uint32_t hash,
                        bool is_java)
{
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash;; ++i) {
        slot_type& candidate = slots[i & mask];
        if (!candidate.entry)
            return candidate;
        if (candidate.hash != hash)
            continue;
        const name_cache_entry& entry = entries[candidate.entry - 1];
        if (entry.length == name.size() && entry.is_java == is_java &&
            std::memcmp(entry.mangled, name.data(), name.size()) == 0)
            return candidate;
    }
}

name_cache::slot& name_cache::find_slot(std::string_view name, std::uint32_t hash, bool is_java)
{
    return probe(std::span(slots_), entries_, name, hash, is_java);
}

const name_cache::slot& name_cache::find_slot(std::string_view name, std::uint32_t hash, bool is_java) const
{
    return probe(std::span(slots_), entries_, name, hash, is_java);
}

const char* name_cache::interned(std::string_view name) const
{
    if (slots_.empty())
        return nullptr;
    const slot& found = find_slot(name, hash_name(name), false);
    return found.entry ? entries_[found.entry - 1].mangled : nullptr;
}

void name_cache::reserve(std::size_t count)
{
    entries_.reserve(entries_.size() + count);
    make_room(entries_.size() + count);
}

// A table at most three quarters full keeps the runs of taken slots short.
void name_cache::make_room(std::size_t names)
{
    std::size_t needed = std::max(initial_slot_count, names / 3 * 4 + 4);
    if (needed <= slots_.size())
        return;
    std::vector<slot> old(std::bit_ceil(needed));
    old.swap(slots_);
    // The most names for which the formula above asks no more slots than there are.
    names_that_fit_ = slots_.size() / 4 * 3 - 1;
    const std::size_t mask = slots_.size() - 1;
    for (slot kept : old) {
        if (!kept.entry)
            continue;
        std::size_t i = kept.hash;
        while (slots_[i & mask].entry)
            ++i;
        slots_[i & mask] = kept;
    }
}

void name_cache::note_style(demangling_style style)
{
    if (style != demangling_style::automatic && style != demangling_style::zelk_v3)
        has_other_styles_ = true;
}

void name_cache::demangle_entry(name_cache_entry& entry, language_number language)
{
    note_style(current_demangling_style);
    auto demangles_as = [&](language_number candidate) {
        std::optional<std::string> text = demangle_in_language({entry.mangled, entry.length}, candidate);
        if (text) {
            entry.demangled = pool_.copy_string(*text);
            entry.language = candidate;
        }
        return text.has_value();
    };
    if (language == language_number::automatic)
        std::ranges::any_of(mangling_languages, demangles_as);
    else
        demangles_as(language);
}

// The name is demangled as it would have been when it was read, whatever style has been chosen since.
void name_cache::complete_entry(name_cache_entry& entry)
{
    entry.is_deferred = false;
    const scoped_restore in_style(current_demangling_style, demangling_style_table()[entry.deferred_style].style);
    demangle_entry(entry, language_number::automatic);
}

// In line in each of its two callers, which name hundreds of thousands of symbols.
[[gnu::always_inline]] inline name_cache_entry& name_cache::intern(std::string_view name, bool copy, bool is_java,
                                                                 std::uint32_t hash)
{
    if (entries_.size() >= names_that_fit_)
        make_room(entries_.size() + 1);
    slot& found = probe(std::span(slots_), entries_, name, hash, is_java);
    if (!found.entry) {
        entries_.push_back({.mangled = copy || name.empty() ? pool_.copy_string(name) : name.data(),
                            .length = static_cast<std::uint32_t>(name.size()),
                            .is_java = is_java});
        found = {.hash = hash, .entry = static_cast<std::uint32_t>(entries_.size())};
    }
    return entries_[found.entry - 1];
}

std::uint32_t name_cache::name_symbol(symbol_common* sym, std::string_view name, bool copy, std::uint32_t hash)
{
    if (sym->language == language_number::unknown)
        sym->language = language_number::automatic;
    sym->names_deferred = false;

    const std::size_t known = entries_.size();
    name_cache_entry& entry = intern(name, copy, sym->language == language_number::java, hash);
    const bool is_new = entries_.size() != known;
    if (entry.is_deferred)
        complete_entry(entry);
    sym->name = entry.mangled;
    sym->demangled = nullptr;
    // Ada has so many names that they are decoded only when shown.
    if (sym->language == language_number::ada)
        return hash;

    // A Go name looks like any other, so a symbol that knows it is Go gets a second try.
    if (is_new || (sym->language == language_number::go && !entry.demangled))
        demangle_entry(entry, sym->language);
    sym->demangled = entry.demangled;
    if (sym->language == language_number::automatic)
        sym->language = entry.language;
    return hash;
}

// A reader names many symbols in a row, all in one style.
std::uint8_t name_cache::row_of_current_style()
{
    if (!style_row_ || style_row_->first != current_demangling_style) {
        const auto styles = demangling_style_table();
        const auto row = std::ranges::find(styles, current_demangling_style, &demangling_style_row::style);
        KIV_ASSERT(row != styles.end());
        style_row_.emplace(current_demangling_style, static_cast<std::uint8_t>(row - styles.begin()));
    }
    return style_row_->second;
}

// A name that is not mangled is the one that the debugging information gives the same function or variable, whose
// partial symbol then shares the minimal symbol's copy, and an index of the partial symbols reads every such name
// again, long after the pages of the file's string table have gone back: in a large C++ program, a few hundred names
// spread over all of it. So the names that are not mangled, which are few and short there, are copied, into a pool
// of their own, where they lie one after another as the mangled ones lie in the file.
void name_cache::name_symbol_deferred(symbol_common* sym, std::string_view name, bool copy)
{
    sym->language = language_number::automatic;
    const std::size_t known = entries_.size();
    name_cache_entry& entry = intern(name, false, false, hash_name(name));
    entry.names_minimal_symbol = true;
    if (entries_.size() != known) {
        if (copy || !name.starts_with("_Z"))
            entry.mangled = copy_minimal_name(name);
        entry.is_deferred = true;
        entry.deferred_style = row_of_current_style();
        note_style(current_demangling_style);
    }
    sym->name = entry.mangled;
    if (entry.is_deferred) {
        sym->names_from = this;
        sym->names_deferred = true;
        return;
    }
    sym->names_deferred = false;
    sym->demangled = entry.demangled;
    sym->language = entry.language;
}

const char* name_cache::copy_minimal_name(std::string_view name)
{
    if (!minimal_names_)
        minimal_names_.emplace(obstack::bulk_chunk_size, 1);
    auto* copy = static_cast<char*>(minimal_names_->allocate(name.size() + 1, 1));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    return copy;
}

void name_cache::complete_names(const symbol_common* sym)
{
    KIV_ASSERT(sym->names_deferred && sym->names_from == this);
    sym->names_deferred = false;
    const std::string_view name = sym->name;
    const slot& found = find_slot(name, hash_name(name), false);
    KIV_ASSERT(found.entry);
    name_cache_entry& entry = entries_[found.entry - 1];
    if (entry.is_deferred)
        complete_entry(entry);
    sym->demangled = entry.demangled;
    if (sym->language == language_number::automatic)
        sym->language = entry.language;
}

} // namespace kiv

// A lookup walks the symtabs of an object file in order, the global blocks first and then the static ones, and answers
// with the first block that holds a symbol of the name in the ordinary domain. The table here keeps, for each of the two
// kinds of block, the symbols that such a lookup could answer with, by the hash that their dictionaries file them
// under: names that a lookup takes as the same hash alike. A name then costs one search of the table. Where the block
// that answers holds one symbol of the name, that is the symbol; of several, the block is asked itself, so that the
// symbol chosen and what choosing it does are the lookup's own.
//
// That hash ends at the first parenthesis, so every name in an unnamed namespace shares the hash of the scope around
// it: thousands of them in a large C++ program, where a lookup would compare the name with each. A long run of one
// hash is therefore searched by a second key as well, which two names have alike whenever the comparison takes them
// as the same; the keys of a run are worked out when it is first searched.
#include "symtab/linkage_lookup.h"

#include "common/names.h"
#include "lang/language.h"
#include "symtab/dictionary.h"
#include "symtab/lazy_symbols.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/symtab.h"
#include "symtab/types_alone.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

namespace kiv {

namespace {

constexpr std::string_view unnamed_namespace = "(anonymousnamespace)::";

// Whether `name`, blanks aside, holds the scope of an unnamed namespace at `at`, a parenthesis.
bool unnamed_namespace_at(std::string_view name, std::size_t at)
{
    for (char wanted : unnamed_namespace) {
        while (at < name.size() && name[at] == ' ')
            ++at;
        if (at == name.size() || name[at] != wanted)
            return false;
        ++at;
    }
    return true;
}

// The key by which a name is filed within its hash: 0 for any name, where the comparison may pass over more than
// blanks; otherwise a hash of the name without blanks up to its first parenthesis that does not open the scope of an
// unnamed namespace. Where no word can be left out, two such names compare as the same only when they are the same
// blanks aside, or when the symbol's goes on with a parenthesis after the wanted one ends; and that parenthesis is
// where the symbol's key stops too, since one that opens an unnamed namespace's scope is followed by a scope, which
// the comparison does not pass over. A colon followed by a blank might spell "::" for the key but not for that test.
std::uint32_t within_hash_key(std::string_view name)
{
    if (case_sensitivity == case_sensitivity_level::off || may_hold_optional_words(name))
        return 0;
    unsigned hash = 0;
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        if (c == '[' || c == '{' || c == '\0' || (is_space(c) && c != ' '))
            return 0;
        if (c == ' ') {
            if (at > 0 && name[at - 1] == ':')
                return 0;
            continue;
        }
        if (c == '(' && !unnamed_namespace_at(name, at))
            break;
        hash = name_hash_next(hash, c);
    }
    return hash == 0 ? 1 : hash;
}

} // namespace

class linkage_name_lookups::file_names {
public:
    explicit file_names(objfile* file) : file_(file) {}

    // What lookup_symbol_in_objfile_symtabs(file, index, name, VAR_DOMAIN) finds.
    symbol* find(block_index index, std::string_view name)
    {
        if (const lazy_symbol_ops* lazy = file_->lazy_symbols())
            lazy->pre_expand(file_, index, name, VAR_DOMAIN);
        catch_up();
        if (walk_)
            return lookup_symbol_in_objfile_symtabs(file_, index, name, VAR_DOMAIN).sym;

        const std::vector<named>& names = names_[index];
        const std::uint32_t hash = dict_hash(name);
        const auto [at, end] = std::ranges::equal_range(names, hash, {}, &named::hash);
        std::size_t first = std::numeric_limits<std::size_t>::max();
        const named* chosen = nullptr;
        bool several = false; // of the name in the answering block
        auto consider = [&](const named& candidate) {
            const std::size_t place = place_[candidate.table];
            if (place > first)
                return;
            // Most names are spelt alike in both; the comparison takes any name as itself.
            if (const std::string_view spelt = symbol_search_name(candidate.sym);
                spelt != name && compare_names_ignoring_space(spelt, name) != 0)
                return;
            several = place == first;
            first = place;
            chosen = &candidate;
        };
        // Of a long run, only the names of the wanted name's key and those that any name may answer to.
        const std::uint32_t key = end - at < keyed_run ? 0 : within_hash_key(name);
        if (key == 0) {
            std::ranges::for_each(at, end, consider);
        } else {
            const std::vector<keyed>& run = keyed_run_of(index, at, end);
            auto in_run = [&](auto from, auto to) {
                std::for_each(from, to, [&](const keyed& entry) { consider(names[entry.at]); });
            };
            in_run(run.begin(), std::ranges::upper_bound(run, 0u, {}, &keyed::key));
            const auto [own, own_end] = std::ranges::equal_range(run, key, {}, &keyed::key);
            in_run(own, own_end);
        }
        if (!chosen)
            return nullptr;
        // The only symbol of the name in its block is the one that the block's own search answers with; of several,
        // that search must choose.
        if (!several)
            return fixup_symbol_section(chosen->sym, nullptr);
        const block* answering = in_order_[first]->blockvector->blocks[index];
        if (symbol* found = lookup_symbol_in_block(name, answering, VAR_DOMAIN).sym)
            return found;
        return lookup_symbol_in_objfile_symtabs(file_, index, name, VAR_DOMAIN).sym;
    }

private:
    struct named {
        std::uint32_t hash;
        std::uint32_t table; // in tables_
        symbol* sym;
    };

    // A name of a long run of one hash by its key, and its place in the table.
    struct keyed {
        std::uint32_t key;
        std::uint32_t at;
    };

    // Runs of one hash at least this long are searched by the names' keys.
    static constexpr std::ptrdiff_t keyed_run = 8;

    // The names of the run, by key: made when the run is first searched, and again after the table changes.
    const std::vector<keyed>& keyed_run_of(block_index index, std::vector<named>::const_iterator at,
                                           std::vector<named>::const_iterator end)
    {
        std::vector<keyed>& run = keyed_runs_[index][at->hash];
        if (run.empty()) {
            const auto start = names_[index].cbegin();
            run.reserve(static_cast<std::size_t>(end - at));
            for (auto entry = at; entry != end; ++entry)
                run.push_back({within_hash_key(symbol_search_name(entry->sym)), static_cast<std::uint32_t>(entry - start)});
            std::ranges::sort(run, {}, &keyed::key);
        }
        return run;
    }

    // Reading a unit makes symtabs and may put them anywhere in the lists; until then the lists stay as they are.
    void catch_up()
    {
        if (symtabs_made_ == file_->symtab_storage.size() && first_primary_ == file_->primary_symtabs)
            return;
        symtabs_made_ = file_->symtab_storage.size();
        first_primary_ = file_->primary_symtabs;

        const std::vector<placed_symtab> placed = primary_symtabs_in_place(file_);
        // A unit whose types stand in for it may have to be read whole to answer: the lookup itself must decide.
        walk_ = std::ranges::any_of(placed, [](const placed_symtab& table) { return table.types_of != nullptr; });
        if (walk_)
            return;
        in_order_.clear();
        for (const placed_symtab& table : placed)
            in_order_.push_back(table.table);

        std::vector<symtab*> known = tables_;
        std::ranges::sort(known);
        std::vector<symtab*> present = in_order_;
        std::ranges::sort(present);
        if (!std::ranges::includes(present, known))
            forget();
        // The names of the tables added are sorted together, and merged into the others at once.
        std::array<std::size_t, 2> sorted;
        for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
            sorted[index] = names_[index].size();
        for (symtab* table : in_order_)
            add(table);
        for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK}) {
            std::vector<named>& names = names_[index];
            const auto added = names.begin() + static_cast<std::ptrdiff_t>(sorted[index]);
            std::ranges::sort(added, names.end(), {}, &named::hash);
            std::inplace_merge(names.begin(), added, names.end(),
                               [](const named& a, const named& b) { return a.hash < b.hash; });
            keyed_runs_[index].clear();
        }
        place_.assign(tables_.size(), 0);
        for (std::size_t place = 0; place < in_order_.size(); ++place)
            place_[numbers_.at(in_order_[place])] = place;
    }

    void forget()
    {
        tables_.clear();
        numbers_.clear();
        for (std::vector<named>& names : names_)
            names.clear();
        for (auto& runs : keyed_runs_)
            runs.clear();
    }

    // What a search of the table's blocks by name would meet: the blocks of the units that it includes as well. They
    // are left unsorted.
    void add(symtab* table)
    {
        const auto number = static_cast<std::uint32_t>(tables_.size());
        if (!numbers_.emplace(table, number).second)
            return;
        tables_.push_back(table);
        for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
            for (symbol* sym : block_symbols(table->blockvector->blocks[index]))
                if (!sym->is_inlined && symbol_matches_domain(sym->language, sym->domain, VAR_DOMAIN))
                    names_[index].push_back({.hash = symbol_search_hash(sym), .table = number, .sym = sym});
    }

    objfile* file_;
    std::size_t symtabs_made_ = std::numeric_limits<std::size_t>::max();
    const symtab* first_primary_ = nullptr;
    bool walk_ = false;
    std::vector<symtab*> in_order_;                 // the primary symtabs, in the order that a lookup takes them
    std::vector<symtab*> tables_;                   // those whose symbols the table holds, as they were added
    std::unordered_map<const symtab*, std::uint32_t> numbers_; // of each of those in tables_
    std::vector<std::size_t> place_;                // of each of those in in_order_
    std::array<std::vector<named>, 2> names_;       // of the global and of the static blocks, by hash
    std::array<std::unordered_map<std::uint32_t, std::vector<keyed>>, 2> keyed_runs_; // of those, by hash
};

linkage_name_lookups::linkage_name_lookups() = default;
linkage_name_lookups::~linkage_name_lookups() = default;

symbol* linkage_name_lookups::find(objfile* file, std::string_view linkage_name)
{
    const std::string name = demangle_for_lookup(linkage_name, current_language->la_number);
    objfile* parent = file->separate_debug_objfile_backlink ? file->separate_debug_objfile_backlink : file;
    for (objfile* member = parent; member; member = objfile_separate_debug_iterate(parent, member))
        for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
            if (symbol* sym = names_of(member).find(index, name))
                return sym;
    return nullptr;
}

linkage_name_lookups::file_names& linkage_name_lookups::names_of(objfile* file)
{
    std::unique_ptr<file_names>& names = files_[file];
    if (!names)
        names = std::make_unique<file_names>(file);
    return *names;
}

} // namespace kiv

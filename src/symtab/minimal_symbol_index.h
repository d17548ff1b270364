// Hash tables over an object file's minimal symbols, by linkage name and by demangled name. Each is built when it is
// first asked, since the table may be sorted again, or never searched, before then.
//
// The demangled name of a function template's instance begins with its return type, which its mangling holds, as in
// "int apply<char const, 2>(char)". The debugging information and the user name it without that type, and a location
// may name every instance of the template at once, "apply". So each such symbol has two further names, which the
// lookups by demangled name take as they take the demangled one.
//
// A mangled name that the demangler refuses whole, for what follows its parameters, may still be read up to them, as
// a frame of that function shows it: "Host::plain" for "_ZN4Host5plainEiQ1". That name is the symbol's too.
#pragma once

#include "symtab/minimal_symbol.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiv {

class demangled_name_filter;
class name_cache;

class minimal_symbol_index {
public:
    using visitor = function_ref<bool(minimal_symbol*)>; // true stops the walk

    // `names` is the cache that named the symbols, if they were named through one.
    explicit minimal_symbol_index(std::span<minimal_symbol> symbols, const name_cache* names = nullptr);

    // No symbol is longer, so none that starts further below an address than this can cover it.
    std::uint32_t greatest_size() const { return greatest_size_; }

    // Both offer the symbols that may have the name, from the highest address down, and tell whether they were stopped.
    bool visit_by_linkage_name(std::string_view name, visitor visit);
    // Offers only the symbols of exactly that name. Through the cache, those are found by the copy of the name that
    // they share, and no name need be read.
    bool visit_by_exact_linkage_name(std::string_view name, visitor visit);
    // Demangles only the names that may answer, unless `may_filter` is false: some name was demangled in a style
    // whose words a filter cannot predict. Offers too the instances of function templates whose name without return
    // type may be `name`, and, with `by_template_name`, those whose template name may be.
    bool visit_by_demangled_name(std::string_view name, bool may_filter, bool by_template_name, visitor visit);

    // The further names of a function template's instance, null for any other symbol. Each is worked out when first
    // asked, and kept.
    const char* name_without_return_type(const minimal_symbol* sym);
    // That name without the instance's own template arguments, as "apply(char)".
    const char* template_name(const minimal_symbol* sym);
    // The name that a symbol whose mangled name is refused with its parameters has without them; null for any other.
    const char* name_without_parameters(const minimal_symbol* sym);

private:
    // Symbols are linked by their index plus one, so that zero ends a chain.
    struct hash_chains {
        std::vector<std::uint32_t> heads, next;

        bool is_built() const { return !heads.empty(); }
        void reserve(std::size_t symbol_count);
        void add(std::size_t index, unsigned hash);
    };

    // Most names lie one after another where the reader found them, as the object file's string table holds them, so
    // one search of those bytes finds every name that holds a word, and the name that holds a byte found so begins
    // after the NUL before it.
    struct name_places {
        struct stretch {
            const char* begin;
            const char* end; // past the last name's terminating NUL
        };
        std::vector<stretch> stretches;    // of names each of which begins where the one before ended
        std::vector<std::uint32_t> always; // the symbols that every filter lets through
        std::array<std::uint32_t, 256> byte_counts{}; // so that a search waits on a word's rarest byte
    };

    // An instance's name without return type: the tail of its demangled name where the demangler wrote the return type
    // before the name alone, else demangled again and kept. Its own template arguments lie between the two offsets.
    struct instance_name {
        const char* text = nullptr;
        std::uint32_t arguments = 0;  // the end of the template's name
        std::uint32_t parameters = 0; // the end of the arguments
    };

    bool visit_chain(const hash_chains& chains, unsigned hash, visitor visit);
    // Walks several tables' chains of one hash as one, from the highest address down, each symbol once.
    bool visit_chains(std::span<const hash_chains* const> tables, unsigned hash, visitor visit);
    void build_demangled_table();
    void build_instance_tables();
    // The instances whose further names may be `name`, but for those whose demangled name falls in its bucket.
    bool visit_instances(std::string_view name, bool may_filter, bool by_template_name, visitor visit);
    bool instance_may_answer(const minimal_symbol* sym, unsigned hash, bool by_template_name);
    bool in_bucket(const char* name, unsigned hash) const;
    const instance_name* instance_name_of(const minimal_symbol* sym);
    std::uint32_t& instance_place(std::size_t index);
    void place_every_instance();
    const hash_chains& by_interned_name();
    void place_names();
    // Offers each symbol whose name holds the byte at `at`, which lies in a stretch that begins at `begin`.
    void visit_holders(const char* begin, const char* at, function_ref<void(std::uint32_t)> visit);
    std::vector<std::uint32_t> candidates_for(const demangled_name_filter& filter);
    // Each symbol whose linkage name holds the word, once for each time it does.
    std::vector<std::uint32_t> holders_of(std::string_view word);

    std::span<minimal_symbol> symbols_;
    const name_cache* names_;
    std::uint32_t greatest_size_ = 0;
    hash_chains by_linkage_name_, by_demangled_name_;
    // Of the instances, by their further names; built when a lookup cannot tell which linkage names may answer.
    hash_chains by_name_without_return_type_, by_template_name_;
    // Which instance each symbol is, from 2 on; 1 for none, 0 when not asked yet. Only the template names that are
    // asked for are written out. Most commands ask of a few hundred symbols, whose answers a map keeps; once many are
    // asked, or every one is, each symbol has its place in the vector.
    std::vector<std::uint32_t> instance_of_;
    std::unordered_map<std::uint32_t, std::uint32_t> instance_of_asked_;
    std::vector<instance_name> instances_;
    std::deque<std::string> kept_names_;
    std::unordered_map<std::uint32_t, const char*> template_names_;
    std::unordered_map<std::uint32_t, const char*> names_without_parameters_; // null for a symbol that has none
    hash_chains by_interned_name_; // by the place of the name, which its symbols share when a cache named them
    std::optional<name_places> places_;
    std::optional<std::pair<std::string, std::vector<std::uint32_t>>> last_word_holders_;
};

} // namespace kiv

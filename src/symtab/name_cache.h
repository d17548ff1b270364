// An object file's linkage names, each stored and demangled once however many symbols bear it.
#pragma once

#include "symtab/symbol.h"
#include "utility/block_vector.h"
#include "utility/demangle/demangle.h"
#include "utility/hash_table.h"
#include "utility/obstack.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// Nothing when the name is not mangled as that language mangles, or the language is not built in.
std::optional<std::string> demangle_in_language(std::string_view name, language_number language);

struct name_cache_entry {
    const char* mangled = nullptr;
    const char* demangled = nullptr;
    std::uint32_t length = 0;
    language_number language = language_number::automatic; // whose demangler knew the name
    bool is_java = false; // Java demangles the same names differently, so its entries are kept apart
    // Not demangled yet; it will be by every language in turn, in the style of its row of the style table.
    bool is_deferred = false;
    // A large program has hundreds of thousands of names: these two share a byte, so that an entry takes 24 bytes.
    std::uint8_t deferred_style : 7 = 0;
    bool names_minimal_symbol : 1 = false;
};

class name_cache {
public:
    explicit name_cache(obstack& pool) : pool_(pool) {}

    // Makes room for that many more names.
    void reserve(std::size_t count);

    // Does the work of symbol_set_names, and returns a hash of the name.
    std::uint32_t name_symbol(symbol_common* sym, std::string_view name, bool copy)
    {
        return name_symbol(sym, name, copy, hash_name(name));
    }
    // The same, with the name's hash_name worked out before.
    std::uint32_t name_symbol(symbol_common* sym, std::string_view name, bool copy, std::uint32_t hash);

    // A large program has hundreds of thousands of long names.
    static std::uint32_t hash_name(std::string_view name) { return hash_words(name); }

    // Reads where a name of that hash is looked up, so that naming a symbol with it soon after finds that in the cache.
    // The reads for several names in a row overlap, where each lookup alone would wait for its own.
    std::uint32_t warm(std::uint32_t hash) const
    {
        if (slots_.empty())
            return 0;
        const slot& first = slots_[hash & (slots_.size() - 1)];
        return first.entry && first.hash == hash ? entries_[first.entry - 1].length : first.entry;
    }

    // The same for a minimal symbol, of the automatic language, except that a name not known yet is demangled only
    // when complete_names is called. Until then the symbol keeps its automatic language.
    void name_symbol_deferred(symbol_common* sym, std::string_view name, bool copy);
    void complete_names(const symbol_common* sym);

    // The one copy of a name that symbols other than Java's were named with, or null when none was. Symbols of one name
    // share that copy, so they can be found by it without reading their names.
    const char* interned(std::string_view name) const;

    // Every name kept, once, in the order in which each was first given.
    const block_vector<name_cache_entry>& entries() const { return entries_; }

    // Whether a name was demangled, or is to be, in a style other than the automatic one and the V3 ABI's, whose
    // output holds every word of the mangled name as it stands.
    bool has_names_of_other_styles() const { return has_other_styles_; }

private:
    // A probe reads the slots alone until a hash matches, and an empty slot ends it.
    struct slot {
        std::uint32_t hash;
        std::uint32_t entry; // the entry's index plus one; zero when empty
    };

    void make_room(std::size_t names);
    slot& find_slot(std::string_view name, std::uint32_t hash, bool is_java);
    const slot& find_slot(std::string_view name, std::uint32_t hash, bool is_java) const;
    name_cache_entry& intern(std::string_view name, bool copy, bool is_java, std::uint32_t hash);
    // Out of the way of the many names that are not copied.
    [[gnu::noinline]] const char* copy_minimal_name(std::string_view name);
    void demangle_entry(name_cache_entry& entry, language_number language);
    void complete_entry(name_cache_entry& entry);
    void note_style(demangling_style style);
    std::uint8_t row_of_current_style();

    obstack& pool_;
    // The names of minimal symbols that are copied, one after another; made with the first of them.
    std::optional<obstack> minimal_names_;
    block_vector<name_cache_entry> entries_; // filled once, to a size that only the last reader knows
    std::vector<slot> slots_; // open addressing; the size is a power of two
    std::size_t names_that_fit_ = 0; // without growing the slots
    std::optional<std::pair<demangling_style, std::uint8_t>> style_row_; // the last style asked for, and its row
    bool has_other_styles_ = false;
};

} // namespace kiv

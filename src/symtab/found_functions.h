// Breakpoints on many functions that a search of the symbols found. Each is named again by a location FILE:'NAME',
// which decoding would look up afresh over the whole program, in every unit that includes the file: here the symtabs
// of each file are collected once, and the functions of each unit that answer to one of the names are indexed once,
// so that each function costs in proportion to what its name finds.
#pragma once

#include "symtab/location.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kiv {

struct blockvector;
struct symbol;
struct symtab;

// A location FILE:NAME of a function, as the breakpoints that rbreak makes keep it, quoted or not, where FILE is a
// file that an index can tell. The symtabs of a file without a dot or a slash in its name, such as the "<unknown>" of
// an unnamed partial unit, may come only with the units that import it, so that the decoder finds those that reading
// before it happened to make; such a location is not read, and `names_untold_file` says so.
struct found_function_location {
    std::string_view text;
    std::string_view file_name;
    std::string_view function_name;
};
std::optional<found_function_location> read_found_function_location(std::string_view text);
bool names_untold_file(std::string_view text);

// Lives for one command: it knows the symtabs and blocks as they stood when it collected them.
class found_function_index {
public:
    // For the functions that a search found.
    explicit found_function_index(std::span<const symbol* const> found);
    // For the functions that these locations name again, by their names as stored.
    explicit found_function_index(std::span<const found_function_location> locations);

    // What the location of a found function, FILE:'NAME' with FILE its symtab's file name and NAME its stored name,
    // decodes to; nothing where only decoding that text can tell, as for a name that the lookup would spell otherwise.
    std::optional<linespec_result> decode(const symbol* found, std::string_view location_text, unsigned flags);

    // The same for a location of that form that names one of the names: nothing also where the file has no function of
    // that name, for the decoder to say what it finds instead.
    std::optional<linespec_result> decode(const found_function_location& location, unsigned flags,
                                          std::optional<multiple_symbols_mode> mode);

private:
    struct file_tables {
        std::vector<symtab*> tables;
        std::unordered_set<const blockvector*> units; // those of the tables in program spaces that are not starting
    };
    // Digests in a bit each, which tell most others at once that they are none of them.
    struct digest_bits {
        std::vector<std::uint64_t> words;
        int shift = 0;
        void make(std::span<const std::uint64_t> digests);
        bool may_hold(std::uint64_t digest) const;
    };
    struct unit_function {
        symbol* sym;
        const blockvector* unit;
    };

    void want(std::string_view file_name, std::string_view name);
    void finish_wanting();
    bool may_be_wanted(std::string_view unread_name) const;
    const file_tables& tables_of_file(const char* filename);
    void index_unit(const blockvector* unit);
    std::vector<symbol*> functions_named(const file_tables& file, std::string_view name) const;

    std::unordered_set<std::uint64_t> wanted_;
    std::vector<std::string_view> wanted_names_; // each once
    std::unordered_set<std::string_view> wanted_name_set_;
    std::unordered_set<std::uint64_t> wanted_beginnings_; // of their first 8, 16, 32... characters that count
    std::unordered_set<std::uint64_t> wanted_stretches_;  // of them whole, and up to each parenthesis
    std::vector<std::uint64_t> wanted_tails_;             // of the last characters of those stretches, in order
    bool short_stretch_wanted_ = false;                   // with fewer characters than a tail
    std::vector<std::uint64_t> wanted_end_keys_;          // of their last eight, while the index is made
    digest_bits wanted_ends_;                             // the same, a bit each
    std::unordered_set<std::string> wanted_files_;
    bool units_read_ = false;
    std::unordered_map<std::string, file_tables> files_;
    std::unordered_set<const blockvector*> indexed_units_;
    std::unordered_map<std::uint64_t, std::vector<unit_function>> functions_; // by the digests that they answer to
};

} // namespace kiv

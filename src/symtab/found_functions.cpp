#include "symtab/found_functions.h"

#include "common/names.h"
#include "common/scope_guard.h"
#include "lang/language.h"
#include "run/program_space.h"
#include "symtab/block.h"
#include "symtab/dictionary.h"
#include "symtab/location_lexer.h"
#include "symtab/location_search.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "utility/ascii.h"
#include "utility/word_characters.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kiv {

namespace {

constexpr std::uint64_t digest_start = 14695981039346656037u;

// After this many characters that count, and after each doubling of them, a walk may ask whether to go on.
constexpr std::size_t first_checkpoint = 8;

constexpr bool is_checkpoint(std::size_t counted)
{
    return counted >= first_checkpoint && (counted & (counted - 1)) == 0;
}

// The characters of a name that count when names are compared as answering to one another
// (compare_names_ignoring_space): those of the name without white space and without the words that either may leave
// out. `count` is given each of them in turn, and false from it ends the walk; `stretch_ends` is called before each
// parenthesis and at the end, since the wanted name may end where the other goes on with a parameter list. The answer
// is whether the walk went to the end.
template <typename Count, typename Stretch_ends>
bool walk_counted_characters(std::string_view name, Count&& count, Stretch_ends&& stretch_ends)
{
    bool type_may_start = false;
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        if (is_space(c)) {
            ++at;
        } else if (const std::size_t word = optional_word_length(name.substr(at), type_may_start)) {
            at += word;
            type_may_start = false;
        } else {
            if (c == '(')
                stretch_ends();
            type_may_start = c == ',' || c == '<' || c == '(';
            ++at;
            if (!count(c))
                return false;
        }
    }
    stretch_ends();
    return true;
}

// Digests of the stretches of a name that every name answering to it shares: those that walk_counted_characters
// tells, in lower case. At each checkpoint, `go_on` is given the count of characters so far and their digest; false
// ends the walk there, after the digests of every shorter stretch, and makes the answer false.
template <typename Visit, typename Go_on>
bool visit_answering_keys(std::string_view name, Visit&& visit, Go_on&& go_on)
{
    std::uint64_t key = digest_start;
    std::size_t counted = 0;
    return walk_counted_characters(
        name,
        [&](char c) {
            key = (key ^ static_cast<unsigned char>(to_lower(c))) * 1099511628211u;
            return !is_checkpoint(++counted) || go_on(counted, key);
        },
        [&] { visit(key); });
}

// The last characters that count of two names that answer to each other are the same but for letter case. They are
// kept with the bit 0x20 set, which passes over case and more, in two words of eight, the first character in the
// lowest byte of the first.
constexpr std::size_t tail_length = 16;

struct name_tail {
    std::uint64_t before, last;
};

name_tail load_tail(const char* characters)
{
    return {load_word(characters), load_word(characters + 8)};
}

std::uint64_t tail_key(const name_tail& tail)
{
    const std::uint64_t mixed = tail.before * 0x9e3779b97f4a7c15u ^ tail.last * 0xc2b2ae3d27d4eb4fu;
    return mixed ^ mixed >> 29;
}

// Whether a byte of the word is ']' or '}', which read alike with the bit 0x20 set.
constexpr bool holds_closing_bracket(std::uint64_t word)
{
    const std::uint64_t differences = (word | each_byte(0x20)) ^ each_byte('}');
    return ((differences - each_byte(1)) & ~differences & each_byte(0x80)) != 0;
}

// A scope of a default argument ends two characters after its brace, which may stand before characters that seem
// to count.
bool brace_before(std::string_view name, std::size_t start)
{
    return (start >= 1 && name[start - 1] == '}') || (start >= 2 && name[start - 2] == '}');
}

// A digest of the last eight characters that count, from their word.
std::uint64_t end_key(std::uint64_t word)
{
    const std::uint64_t mixed = word * 0x9e3779b97f4a7c15u;
    return mixed ^ mixed >> 31;
}

bool ends_class_key(std::string_view before_space)
{
    return before_space.ends_with("struct") || before_space.ends_with("union") || before_space.ends_with("class") ||
           before_space.ends_with("enum");
}

// What the end of a name tells of its tail, eight characters at a time, which is cheap. It tells nothing where a word
// that may be left out could end among the characters read (a tag ends in ']', a scope of a default argument two
// characters after its '}', a class key in white space), or where a control character that counts makes it dearer to
// tell; it tells that the name is short where fewer than sixteen characters count.
struct told_tail {
    enum kind_type { told, short_name, untold } kind;
    name_tail tail;
};

told_tail tail_told_by_end(std::string_view name)
{
    char packed[tail_length + 8]; // the tail is the last sixteen
    std::size_t have = 0, end = name.size();
    for (; have < tail_length && end >= 8; end -= 8) {
        const std::uint64_t word = load_word(name.data() + end - 8);
        if (holds_closing_bracket(word))
            return {told_tail::untold};
        const std::uint64_t spaces = dropped_bytes(word);
        for (std::uint64_t left = spaces; left; left &= left - 1) {
            const std::size_t at = end - 8 + (std::countr_zero(left) >> 3);
            if (!is_space(name[at]) || ends_class_key(name.substr(0, at)))
                return {told_tail::untold};
        }
        const auto [kept, count] = keep_characters(word, spaces);
        // Moved up to the word's highest bytes, the kept ones end where those after them begin.
        if (count > 0)
            store_word(packed + sizeof packed - have - 8, kept << 8 * (8 - count));
        have += count;
    }
    // The first few, one at a time.
    for (; have < tail_length && end > 0; --end) {
        const char c = name[end - 1];
        if (is_space(c)) {
            if (ends_class_key(name.substr(0, end - 1)))
                return {told_tail::untold};
        } else if (c == ']' || c == '}' || static_cast<unsigned char>(c) <= ' ') {
            return {told_tail::untold};
        } else {
            packed[sizeof packed - ++have] = static_cast<char>(c | 0x20);
        }
    }
    if (have < tail_length)
        return {told_tail::short_name};
    // The sixteenth character from the end is at `end` or in the word read last, which holds no brace.
    if (brace_before(name, end))
        return {told_tail::untold};
    return {told_tail::told, load_tail(packed + 8)};
}

// A digest of a stretch that also tells its length.
std::uint64_t stretch_key(std::size_t counted, std::uint64_t key)
{
    return key ^ (counted * 0x9e3779b97f4a7c15u);
}

} // namespace

found_function_index::found_function_index(std::span<const symbol* const> found)
{
    for (const symbol* sym : found)
        want(sym->symtab->filename, sym->name);
    finish_wanting();
}

found_function_index::found_function_index(std::span<const found_function_location> locations)
{
    for (const found_function_location& location : locations)
        want(location.file_name, location.function_name);
    finish_wanting();
}

void found_function_index::finish_wanting()
{
    wanted_ends_.make(std::exchange(wanted_end_keys_, {}));
    std::ranges::sort(wanted_tails_);
    wanted_tails_.erase(std::ranges::unique(wanted_tails_).begin(), wanted_tails_.end());
}

void found_function_index::digest_bits::make(std::span<const std::uint64_t> digests)
{
    // About one bit in thirty is set, whatever their number.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(digests.size() * 32, 4096));
    shift = 64 - std::countr_zero(size);
    words.assign(size / 64, 0);
    for (const std::uint64_t digest : digests) {
        const std::uint64_t bit = digest >> shift;
        words[bit / 64] |= std::uint64_t{1} << bit % 64;
    }
}

bool found_function_index::digest_bits::may_hold(std::uint64_t digest) const
{
    const std::uint64_t bit = digest >> shift;
    return (words[bit / 64] >> bit % 64 & 1) != 0;
}

void found_function_index::want(std::string_view file_name, std::string_view name)
{
    // One walk gives the digests of the stretches and their last characters.
    std::uint64_t key = digest_start;
    std::size_t counted = 0;
    name_tail last{};
    walk_counted_characters(
        name,
        [&](char c) {
            key = (key ^ static_cast<unsigned char>(to_lower(c))) * 1099511628211u;
            if (is_checkpoint(++counted))
                wanted_beginnings_.insert(stretch_key(counted, key));
            last = {last.before >> 8 | last.last << 56,
                    last.last >> 8 | std::uint64_t{static_cast<unsigned char>(c | 0x20)} << 56};
            return true;
        },
        [&] {
            wanted_stretches_.insert(key);
            if (counted >= 8)
                wanted_end_keys_.push_back(end_key(last.last));
            if (counted >= tail_length)
                wanted_tails_.push_back(tail_key(last));
            else
                short_stretch_wanted_ = true;
        });
    wanted_.insert(key);
    // Digests pass over case, which names that differ in it alone do not.
    if (wanted_name_set_.insert(name).second)
        wanted_names_.push_back(name);
    wanted_files_.emplace(file_name);
}

// Whether a name as the units not read know it, without a function's own parameter list or with it, may be that of a
// function that answers to a wanted name.
bool found_function_index::may_be_wanted(std::string_view unread_name) const
{
    // Most names are told from their last eight characters alone, where they all count, and more from their tails.
    if (const std::size_t size = unread_name.size(); size >= 8) {
        const std::uint64_t end = load_word(unread_name.data() + size - 8);
        if (!dropped_bytes(end) && !holds_closing_bracket(end) && !brace_before(unread_name, size - 8) &&
            !wanted_ends_.may_hold(end_key(end | each_byte(0x20))))
            return false;
    }
    switch (const told_tail tail = tail_told_by_end(unread_name); tail.kind) {
    case told_tail::told:
        if (!std::ranges::binary_search(wanted_tails_, tail_key(tail.tail)))
            return false;
        break;
    case told_tail::short_name:
        if (!short_stretch_wanted_)
            return false;
        break;
    case told_tail::untold: break;
    }
    std::uint64_t whole = digest_start;
    return visit_answering_keys(
               unread_name, [&](std::uint64_t key) { whole = key; },
               [&](std::size_t counted, std::uint64_t key) {
                   return wanted_beginnings_.contains(stretch_key(counted, key));
               }) &&
           wanted_stretches_.contains(whole);
}

// The units not read that include a wanted function's file are read, once for all the files, where their symbols
// may be those of a wanted function. What an interrupt cuts short is not taken as done: the next location of the file
// begins it again, where tables that missed some units would give it fewer positions than the decoder does.
const found_function_index::file_tables& found_function_index::tables_of_file(const char* filename)
{
    if (const auto known = files_.find(filename); known != files_.end())
        return known->second;
    if (!units_read_) {
        const std::vector<std::string_view> files(wanted_files_.begin(), wanted_files_.end());
        read_units_of_files_in_every_space(files, [&](const char* name) { return may_be_wanted(name); });
        units_read_ = true;
        // What tells the names of the units not read is done with.
        wanted_stretches_ = {};
        wanted_tails_ = {};
        wanted_ends_ = {};
    }
    file_tables file;
    file.tables = collect_read_symtabs_for_file(filename);
    for (const symtab* table : file.tables)
        if (!table->objfile->pspace->executing_startup && file.units.insert(table->blockvector).second)
            index_unit(table->blockvector);
    return files_.emplace(filename, std::move(file)).first->second;
}

// As a lookup in the unit finds functions: in its file scope, its own and those of the units that it includes,
// and then among the copies inlined into its functions.
void found_function_index::index_unit(const blockvector* unit)
{
    if (!indexed_units_.insert(unit).second)
        return;
    // A unit indexed in part is forgotten, to be indexed whole when it is asked for again.
    scope_exit forget([&] {
        indexed_units_.erase(unit);
        for (auto& [key, named] : functions_)
            std::erase_if(named, [&](const unit_function& function) { return function.unit == unit; });
    });
    const auto add = [&](symbol* sym) {
        if (sym->aclass != LOC_BLOCK)
            return;
        // A name that no wanted name begins as answers to none that is longer, and most names are passed over soon.
        visit_answering_keys(
            symbol_search_name(sym),
            [&](std::uint64_t key) {
                if (!wanted_.contains(key))
                    return;
                std::vector<unit_function>& named = functions_[key];
                if (named.empty() || named.back().sym != sym)
                    named.push_back({sym, unit});
            },
            [&](std::size_t counted, std::uint64_t key) {
                return wanted_beginnings_.contains(stretch_key(counted, key));
            });
    };
    const block* const scopes[] = {unit->static_block(), unit->global_block()};
    const auto size_of = [](const block* scope) { return scope->dict ? dict_size(scope->dict) : 0; };
    // Looking a name up in a block costs about as much as passing over a few of its symbols: for few names, the
    // blocks' dictionaries find those that answer to them, each symbol once.
    if (wanted_names_.size() * 3 < static_cast<std::size_t>(size_of(scopes[0]) + size_of(scopes[1]))) {
        std::unordered_set<const symbol*> seen;
        for (const block* scope : scopes)
            for (const std::string_view name : wanted_names_)
                for (symbol* sym : block_symbols_named(scope, name))
                    if (symbol_matches_domain(sym->language, sym->domain, VAR_DOMAIN) && seen.insert(sym).second)
                        add(sym);
    } else {
        for (const block* scope : scopes)
            for (symbol* sym : block_symbols(scope))
                if (symbol_matches_domain(sym->language, sym->domain, VAR_DOMAIN))
                    add(sym);
    }
    for (const block* b : unit->blocks)
        if (block_is_inlined(b))
            add(b->function);
    forget.release();
}

std::vector<symbol*> found_function_index::functions_named(const file_tables& file, std::string_view name) const
{
    std::vector<symbol*> functions;
    std::uint64_t whole = digest_start;
    visit_answering_keys(
        name, [&](std::uint64_t key) { whole = key; }, [](std::size_t, std::uint64_t) { return true; });
    const auto named = functions_.find(whole);
    if (named == functions_.end())
        return functions;
    for (const unit_function& candidate : named->second)
        if (file.units.contains(candidate.unit) &&
            compare_names_ignoring_space(symbol_search_name(candidate.sym), name) == 0)
            functions.push_back(candidate.sym);
    return functions;
}

std::optional<linespec_result> found_function_index::decode(const symbol* found, std::string_view location_text,
                                                            unsigned flags)
{
    const std::string_view name = found->name;
    if (!location_finds_stored_name(name, *current_language))
        return std::nullopt;
    const file_tables& file = tables_of_file(found->symtab->filename);
    std::vector<symbol*> functions = functions_named(file, name);
    // A name that does not find its own function is left to the decoder, which says what it finds instead.
    if (std::ranges::find(functions, found) == functions.end())
        return std::nullopt;
    return decode_found_functions({.file_name = found->symtab->filename,
                                   .file_tables = file.tables,
                                   .function_name = name,
                                   .functions = std::move(functions),
                                   .location_text = location_text},
                                  flags);
}

std::optional<linespec_result> found_function_index::decode(const found_function_location& location, unsigned flags,
                                                            std::optional<multiple_symbols_mode> mode)
{
    if (!location_finds_stored_name(location.function_name, *current_language))
        return std::nullopt;
    const file_tables& file = tables_of_file(std::string(location.file_name).c_str());
    std::vector<symbol*> functions = functions_named(file, location.function_name);
    if (functions.empty())
        return std::nullopt;
    return decode_found_functions({.file_name = location.file_name,
                                   .file_tables = file.tables,
                                   .function_name = location.function_name,
                                   .functions = std::move(functions),
                                   .location_text = location.text},
                                  flags, mode);
}

namespace {

using token_kind = location_token::kind_type;

// As the location parser reads a file before a colon: the first token, if that is no address, variable or selector.
std::optional<std::string_view> read_file_part(location_lexer& lexer, std::string_view text)
{
    const location_token file = lexer.current();
    if (!file.is(token_kind::string) || file.start != text || file.text.starts_with('*') ||
        file.text.starts_with('$') || file.text.starts_with('-') || file.text.starts_with('+') ||
        !lexer.peek().is(token_kind::colon))
        return std::nullopt;
    return file.text;
}

// An Objective-C selector alone holds neither, so such a location is no selector either.
bool is_told_file(std::string_view file)
{
    return file.find_first_of("./") != std::string_view::npos;
}

} // namespace

std::optional<found_function_location> read_found_function_location(std::string_view text)
{
    location_lexer lexer(text);
    const std::optional<std::string_view> file = read_file_part(lexer, text);
    if (!file || !is_told_file(*file))
        return std::nullopt;
    lexer.advance();
    const location_token name = lexer.advance();
    if (!name.is(token_kind::string) || !lexer.advance().is(token_kind::end_of_input))
        return std::nullopt;
    return found_function_location{.text = text, .file_name = *file, .function_name = name.text};
}

bool names_untold_file(std::string_view text)
{
    location_lexer lexer(text);
    const std::optional<std::string_view> file = read_file_part(lexer, text);
    return file && !is_told_file(*file);
}

} // namespace kiv

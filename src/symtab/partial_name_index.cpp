#include "symtab/partial_name_index.h"

#include "common/names.h"
#include "symtab/objfile.h"
#include "utility/ascii.h"
#include "utility/word_characters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

namespace kiv {

namespace {

// A search name answers to a name when the two are the same, white space aside (and letter case, unless searches are
// case sensitive), or when the search name goes on with a parameter list. So a symbol is keyed by its whole name and by
// what comes before each "(" in it (C++ names may hold several, and may start with one), and a name that is looked
// for by itself. A key is made of the first eight and the last sixteen characters above blanks, each with the bit
// 0x20 set, which folds letter case: that reads only the ends of long qualified names, and few names share both.
constexpr std::uint32_t first_key_of_symbol = 0x80000000; // marks a symbol's first key while the index is made

// The top bit of each byte of the word from `low` to `high`, which are below 0x80.
constexpr std::uint64_t bytes_between(std::uint64_t word, unsigned char low, unsigned char high)
{
    const std::uint64_t seven_bits = word & each_byte(0x7f);
    return (seven_bits + each_byte(0x80 - low)) & ~(seven_bits + each_byte(0x7f - high)) & ~word & each_byte(0x80);
}

// The eight characters of a word from `at`, or of as many as there are, the first in the word's lowest byte.
std::uint64_t word_from(std::string_view name, std::size_t at)
{
    if (name.size() - at >= 8)
        return load_word(name.data() + at);
    unsigned char bytes[8] = {};
    std::memcpy(bytes, name.data() + at, name.size() - at);
    return load_word(bytes);
}

// The same for the eight characters before `end`, the last in the word's highest byte.
std::uint64_t word_before(std::string_view name, std::size_t end)
{
    if (end >= 8)
        return load_word(name.data() + end - 8);
    unsigned char bytes[8] = {};
    std::memcpy(bytes + 8 - end, name.data(), end);
    return load_word(bytes);
}

std::uint64_t pack_head(std::string_view name)
{
    unsigned char packed[16] = {};
    std::size_t have = 0;
    for (std::size_t at = 0; at < name.size() && have < 8; at += 8) {
        const std::uint64_t word = word_from(name, at);
        const kept_characters kept = keep_characters(word, dropped_bytes(word));
        store_word(packed + have, kept.word);
        have += kept.count;
    }
    return load_word(packed);
}

constexpr bool has_blank_or_below(std::uint64_t word)
{
    return ((word - each_byte(0x21)) & ~word & each_byte(0x80)) != 0;
}

// The characters of `text` in one word, the first in its lowest byte.
constexpr std::uint64_t letters(std::string_view text)
{
    std::uint64_t word = 0;
    for (std::size_t at = text.size(); at-- > 0;)
        word = word << 8 | static_cast<unsigned char>(text[at]);
    return word;
}

// Whether the blank or other space at `space` ends a class key.
bool ends_class_key(std::string_view name, std::size_t space)
{
    // Those before the name read as NULs, which no key holds.
    constexpr std::uint64_t enum_key = letters("enum"), class_key = letters("class"), union_key = letters("union"),
                            struct_key = letters("struct");
    const std::uint64_t before = word_before(name, space);
    return before >> 32 == enum_key || before >> 24 == class_key || before >> 24 == union_key ||
           before >> 16 == struct_key;
}

// Whether a space among the word's `dropped` bytes, the eight before `end`, ends a class key.
bool ends_class_key_in(std::string_view name, std::size_t end, std::uint64_t word, std::uint64_t dropped)
{
    // The character before each of the word's; before the name's first, a NUL.
    const std::uint64_t previous = end > 8 ? load_word(name.data() + end - 9) : word << 8;
    // Each key ends in a letter from "m" to "t".
    for (std::uint64_t after_letter = dropped & bytes_between(previous, 'm', 't'); after_letter;
         after_letter &= after_letter - 1) {
        const std::size_t at = end + (std::countr_zero(after_letter) >> 3) - 8;
        if (is_space(name[at]) && ends_class_key(name, at))
            return true;
    }
    return false;
}

// The first eight characters above blanks, as a key reads them, and where they end.
struct name_head {
    std::uint64_t word;
    std::size_t end;         // just after the eighth, or the name's length when it has fewer
    bool may_read_class_key; // else no blank is among the first sixteen characters
};

[[gnu::always_inline]] inline name_head head_of(std::string_view name)
{
    std::uint64_t word;
    if (name.size() >= 8 && !has_blank_or_below(word = load_word(name.data())))
        return {word | each_byte(0x20), 8, name.size() < 16 || has_blank_or_below(load_word(name.data() + 8))};
    std::size_t end = 0;
    for (int kept = 0; end < name.size() && kept < 8; ++end)
        kept += static_cast<unsigned char>(name[end]) > 0x20;
    return {pack_head(name), end, true};
}

// The last sixteen before `end`, in two words. When `watch` is set, `class_key_read` tells whether a class key is
// among the words read for them: such a word and the space after it hold no "(" and cannot run past the name's end,
// and keys read no spaces, so one that stands where a key reads leaves its space among the characters that the key
// passes over.
struct name_tail {
    std::uint64_t before, last;
    bool class_key_read;
};

// Most ends hold no blank, and read as they stand.
[[gnu::always_inline]] inline std::optional<name_tail> tail_as_it_stands(std::string_view name, std::size_t end)
{
    std::uint64_t before, last;
    if (end < 16 || has_blank_or_below(before = load_word(name.data() + end - 16)) ||
        has_blank_or_below(last = load_word(name.data() + end - 8)))
        return std::nullopt;
    return name_tail{before | each_byte(0x20), last | each_byte(0x20), false};
}

// The others, with the number of words read for them.
template <bool watch>
std::pair<name_tail, int> tail_packed(std::string_view name, std::size_t end)
{
    unsigned char packed[24] = {}; // they end it
    std::size_t have = 0;
    bool class_key_read = false;
    int words = 0;
    for (; end > 0 && have < 16; end -= std::min<std::size_t>(end, 8), ++words) {
        const std::uint64_t word = word_before(name, end);
        const std::uint64_t dropped = dropped_bytes(word);
        if constexpr (watch)
            class_key_read = class_key_read || (dropped && ends_class_key_in(name, end, word, dropped));
        const kept_characters kept = keep_characters(word, dropped);
        if (kept.count == 0)
            continue;
        // Moved up to the word's highest bytes, the kept ones end where those after them begin.
        store_word(packed + 24 - have - 8, kept.word << 8 * (8 - kept.count));
        have += kept.count;
    }
    return {{load_word(packed + 8), load_word(packed + 16), class_key_read}, words};
}

template <bool watch>
name_tail tail_of(std::string_view name, std::size_t end)
{
    const std::optional<name_tail> tail = tail_as_it_stands(name, end);
    return tail ? *tail : tail_packed<watch>(name, end).first;
}

std::uint32_t mixed_key(std::uint64_t head, std::uint64_t before, std::uint64_t last)
{
    std::uint64_t mixed = (head * 0x9e3779b97f4a7c15) ^ (before * 0xc2b2ae3d27d4eb4f) ^ (last * 0x165667b19e3779f9);
    mixed ^= mixed >> 31;
    mixed *= 0xbf58476d1ce4e5b9;
    mixed ^= mixed >> 29;
    return static_cast<std::uint32_t>(mixed) & ~first_key_of_symbol;
}

std::uint32_t name_key(std::string_view name)
{
    const name_tail tail = tail_of<false>(name, name.size());
    return mixed_key(head_of(name).word, tail.before, tail.last);
}

// Names are keyed as they are compared, without the words that a C++ name may leave out. Few names hold them.
std::uint32_t spelling_key(std::string_view name)
{
    return may_hold_optional_words(name) ? name_key(without_optional_words(name)) : name_key(name);
}

// Whether a class key may be among the first eight characters above blanks, which every key reads, or start among
// them: the same test as tail_packed's, over those and the six after them.
bool head_may_read_class_key(std::string_view name)
{
    int kept = 0;
    std::size_t limit = name.size();
    for (std::size_t at = 0; at < limit; ++at) {
        const auto c = static_cast<unsigned char>(name[at]);
        if (c > 0x20) {
            if (++kept == 8)
                limit = std::min(limit, at + 1 + 6);
        } else if (is_space(c) && ends_class_key(name, at)) {
            return true;
        }
    }
    return false;
}

// Where the next "(" from `at` is, or the name's end.
std::size_t paren_from(std::string_view name, std::size_t at)
{
    const void* paren = std::memchr(name.data() + at, '(', name.size() - at);
    return paren ? static_cast<const char*>(paren) - name.data() : name.size();
}

// A symbol's search name, measured in the pass that looks for a tag in it.
struct measured_name {
    std::string_view text;
    bool holds_tag;
};

measured_name measure(const char* name)
{
    for (const char* open = name;; ++open) {
        open = strchrnul(open, '[');
        if (*open == '\0')
            return {{name, static_cast<std::size_t>(open - name)}, false};
        if (std::strncmp(open, "[abi:", 5) == 0)
            return {name, true};
    }
}

// Makes the keys of every symbol while the index is made, remembering what it may be asked again.
class key_maker {
public:
    explicit key_maker(std::vector<std::uint32_t>& keys) : keys_(keys) {}

    // Appends each key of a symbol's search name.
    void add_keys_of(const char* name)
    {
        recent_name& met = recent_names_[place_of<name_bits>(std::uint64_t{reinterpret_cast<std::uintptr_t>(name)})];
        if (met.name == name) {
            for (std::uint32_t at = met.first_key; at != met.first_key + met.key_count; ++at) {
                const std::uint32_t key = keys_[at]; // not a reference into what may move
                keys_.push_back(key);
            }
            return;
        }
        const std::size_t first = keys_.size();
        add_keys(measure(name));
        met = {name, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(keys_.size() - first)};
    }

private:
    // Names are keyed without the words that a C++ name may leave out. Few names hold them, and fewer where a key
    // reads: the keys of a name without a tag or a default argument's scope, and with no class key where they read,
    // are those of the name without its optional words, which they are made of in the one pass that keys it. Only the
    // other names are respelt.
    void add_keys(measured_name measured)
    {
        const std::string_view name = measured.text;
        const name_head head = head_of(name);
        if (!measured.holds_tag && !(head.may_read_class_key && head_may_read_class_key(name))) {
            const std::size_t first = keys_.size();
            if (!add_keys_as_spelt<true>(name, head))
                return;
            keys_.resize(first);
        }
        if (!may_hold_optional_words(name)) {
            add_keys_as_spelt(name, head);
        } else {
            const std::string respelt = without_optional_words(name);
            add_keys_as_spelt(respelt, head_of(respelt));
        }
    }

    // Appends the keys of what comes before each "(" of the name and of the whole name, the same key never twice in a
    // row, the first marked. With `watch`, stops at a class key that a key reads or at a default argument's scope,
    // and says so.
    template <bool watch = false>
    bool add_keys_as_spelt(std::string_view name, const name_head& head)
    {
        // What comes before a "(" starts as the name does: its head is the name's unless the "(" comes within that.
        std::uint32_t last = first_key_of_symbol; // no key is that
        std::size_t end = paren_from(name, 0);
        // A default argument's scope ("{default arg#1}::") follows the parameter list of its function: it is looked
        // for only after the first "(", in the names that hold one.
        if (watch && end != name.size() && name.find("{default arg#", end) != std::string_view::npos)
            return true;
        for (;; end = paren_from(name, end + 1)) {
            const std::optional<name_tail> standing = tail_as_it_stands(name, end);
            const name_tail tail = standing ? *standing
                                   : watch  ? recent_tail(name, end)
                                            : tail_packed<false>(name, end).first;
            if (watch && tail.class_key_read)
                return true;
            const std::uint64_t head_word = end >= head.end ? head.word : pack_head(name.substr(0, end));
            const std::uint32_t key = mixed_key(head_word, tail.before, tail.last);
            if (key != last)
                keys_.push_back(last == first_key_of_symbol ? key | first_key_of_symbol : key);
            last = key;
            if (end == name.size())
                return false;
        }
    }

    // Many names end alike, in the same parameter or template argument types ("char const*> >"). An end read in three
    // words follows from the 32 bytes before it, the first eight being where a class key may start; those before the
    // name read as NULs.
    name_tail recent_tail(std::string_view name, std::size_t end)
    {
        std::uint64_t text[4];
        if (end >= sizeof text) {
            std::memcpy(text, name.data() + end - sizeof text, sizeof text);
        } else {
            std::memset(text, 0, sizeof text);
            std::memcpy(reinterpret_cast<unsigned char*>(text) + sizeof text - end, name.data(), end);
        }
        recent_end& met = recent_ends_[place_of<end_bits>(text[0] * 0xc2b2ae3d27d4eb4f ^ text[1] * 0x165667b19e3779f9 ^
                                                          text[2] * 0x9e3779b97f4a7c15 ^ text[3])];
        if (std::memcmp(met.text, text, sizeof text) == 0)
            return met.tail;
        const auto [tail, words] = tail_packed<true>(name, end);
        if (words <= 3) {
            std::memcpy(met.text, text, sizeof text);
            met.tail = tail;
        }
        return tail;
    }

    template <int bits>
    static std::size_t place_of(std::uint64_t hash)
    {
        return (hash * 0x9e3779b97f4a7c15) >> (64 - bits);
    }
    static constexpr int name_bits = 15, end_bits = 12;

    // The symbols of one name (copies of a function in several units, a type and its typedef) mostly come close
    // together, and take the keys that the first made.
    struct recent_name {
        const char* name = nullptr;
        std::uint32_t first_key = 0, key_count = 0;
    };
    // All NULs at first: the end of an empty name, which has the tail of no characters.
    struct recent_end {
        std::uint64_t text[4] = {};
        name_tail tail = {};
    };

    std::vector<std::uint32_t>& keys_;
    std::vector<recent_name> recent_names_ = std::vector<recent_name>(std::size_t{1} << name_bits);
    std::vector<recent_end> recent_ends_ = std::vector<recent_end>(std::size_t{1} << end_bits);
};

} // namespace

const partial_name_index& partial_name_index::of(objfile* file)
{
    require_partial_symbols(file, true);
    if (!is_made(file))
        file->partial_names.reset(new partial_name_index(file));
    return *file->partial_names;
}

bool partial_name_index::describes(const objfile* file) const
{
    if (file->global_psymbols.size() != global_list_size_ || file->static_psymbols.size() != static_list_size_)
        return false;
    // A unit is added to the list before its symbols are added to the lists, and its slices change only as they grow:
    // with no unit added or taken since the units last matched, and lists of the same lengths, they match still.
    if (file->psymtab_list_changes == compared_at_changes_)
        return true;
    auto unit = units_.begin();
    for (partial_symtab* pst : file->all_psymtabs()) {
        if (pst->global_count == 0 && pst->static_count == 0)
            continue;
        const unit_shape shape{pst, pst->globals_start, pst->global_count, pst->statics_start, pst->static_count};
        if (unit == units_.end() || *unit++ != shape)
            return false;
    }
    if (unit != units_.end())
        return false;
    compared_at_changes_ = file->psymtab_list_changes;
    return true;
}

partial_name_index::partial_name_index(objfile* file)
    : global_list_size_(file->global_psymbols.size()), static_list_size_(file->static_psymbols.size()),
      compared_at_changes_(file->psymtab_list_changes)
{
    std::size_t occurrences = 0;
    // Most units of files that a unit includes hold no symbols, and need no place.
    for (partial_symtab* pst : file->all_psymtabs()) {
        if (pst->global_count == 0 && pst->static_count == 0)
            continue;
        units_.push_back({pst, pst->globals_start, pst->global_count, pst->statics_start, pst->static_count});
        occurrences += pst->global_count + pst->static_count;
    }

    // First every key of every symbol, in the order of the units; then, going back over them, each symbol into the
    // buckets of its keys, which so keep that order.
    std::vector<std::uint32_t> keys;
    keys.reserve(occurrences + occurrences / 2);
    key_maker maker(keys);
    for (const unit_shape& unit : units_)
        for (std::span<partial_symbol*> list : {unit.pst->globals(), unit.pst->statics()})
            for (const partial_symbol* sym : list)
                maker.add_keys_of(symbol_search_name(sym));

    const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(keys.size() / 2, 1));
    const std::uint32_t mask = buckets - 1;
    starts_.assign(buckets + 1, 0);
    for (std::uint32_t key : keys)
        ++starts_[key & mask];
    std::partial_sum(starts_.begin(), starts_.end() - 1, starts_.begin()); // each bucket's end, for now
    starts_.back() = keys.size();

    symbols_.reset(new partial_symbol*[keys.size()]);
    owners_.reset(new std::uint32_t[keys.size()]);
    std::size_t next_key = keys.size();
    for (std::size_t number = units_.size(); number-- > 0;) {
        partial_symtab* pst = units_[number].pst;
        for (const bool is_static : {true, false}) {
            std::span<partial_symbol*> list = is_static ? pst->statics() : pst->globals();
            for (auto sym = list.rbegin(); sym != list.rend(); ++sym) {
                std::uint32_t key;
                do {
                    key = keys[--next_key];
                    const std::uint32_t place = --starts_[key & mask];
                    symbols_[place] = *sym;
                    owners_[place] = static_cast<std::uint32_t>(number * 2 + is_static);
                } while (!(key & first_key_of_symbol));
            }
        }
    }
}

void partial_name_index::for_each_candidate(std::string_view name, function_ref<void(const candidate&)> visit) const
{
    // A name is compared as far as its first NUL.
    name = name.substr(0, name.find('\0'));
    const std::size_t bucket = spelling_key(name) & (starts_.size() - 2);
    for (std::uint32_t entry = starts_[bucket]; entry < starts_[bucket + 1]; ++entry)
        visit({units_[owners_[entry] / 2].pst, symbols_[entry], owners_[entry] % 2 == 0});
}

} // namespace kiv

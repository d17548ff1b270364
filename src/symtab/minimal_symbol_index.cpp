// The name hashes of minimal symbols, and the tables built from them.
#include "symtab/minimal_symbol_index.h"

#include "common/errors.h"
#include "lang/cxx/names.h"
#include "symtab/demangled_name_filter.h"
#include "symtab/dictionary.h"
#include "ruk/mapping.h"
#include "symtab/name_cache.h"
#include "utility/ascii.h"
#include "utility/byte_block.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <span>
#include <utility>

namespace kiv {

namespace {

// Four steps of the name hash. Each step multiplies by 67, so the four bytes' terms can be formed side by side and
// only one multiplication waits on the hash before them.
unsigned four_steps(unsigned hash, const char* bytes)
{
    constexpr unsigned by_1 = 67, by_2 = by_1 * by_1, by_3 = by_2 * by_1, by_4 = by_3 * by_1;
    auto term = [&](int i) { return lower_case_bytes[static_cast<unsigned char>(bytes[i])] - 113u; };
    return hash * by_4 + term(0) * by_3 + term(1) * by_2 + term(2) * by_1 + term(3);
}

// Whether one of the four bytes is white space or another below '!', which names hardly ever hold.
bool may_hold_space(const char* bytes)
{
    std::uint32_t group;
    std::memcpy(&group, bytes, sizeof group);
    return ((group - 0x21212121u) & ~group & 0x80808080u) != 0;
}

// The table by linkage name is the one that loading a program builds. Its chains need only keep together the names
// that compare equal, letter case aside, so they are hashed eight bytes at a time, with A to Z folded to a to z.
unsigned linkage_name_hash(std::string_view name)
{
    constexpr std::uint64_t ones = 0x0101010101010101, high_bits = 0x8080808080808080;
    auto folded = [&](std::uint64_t word) {
        const std::uint64_t low = word & ~high_bits;
        const std::uint64_t upper = (low + (0x80 - 'A') * ones) & ~(low + (0x80 - 'Z' - 1) * ones) & ~word & high_bits;
        return word | upper >> 2;
    };
    std::uint64_t hash = name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, sizeof word);
        hash = (hash ^ folded(word)) * 0x9e3779b97f4a7c15;
        hash ^= hash >> 32;
    }
    if (i < name.size()) {
        std::uint64_t word = 0;
        for (std::size_t shift = 0; i < name.size(); ++i, shift += 8)
            word |= std::uint64_t{static_cast<unsigned char>(name[i])} << shift;
        hash = (hash ^ folded(word)) * 0x9e3779b97f4a7c15;
        hash ^= hash >> 32;
    }
    return static_cast<unsigned>(hash);
}

// The names that the object file's string table holds are read where the file is mapped, so a search of every name
// brings the whole table in, and keeps it for the searches that follow. A caller that needs few of the names again
// soon has the search give the pages back as it passes them.
class passed_pages {
public:
    explicit passed_pages(bool gives_back) : gives_back_(gives_back) {}

    // The search of a stretch of names has come to AT.
    void passed(const char* at)
    {
        if (!from_)
            from_ = at;
        else if (at - from_ >= stride)
            give_back(at);
    }
    // It is done with the stretch, which ends at END.
    void finished(const char* end)
    {
        give_back(end);
        from_ = nullptr;
    }

private:
    void give_back(const char* to)
    {
        if (gives_back_ && from_)
            ruk_mapping::release_pages_within(from_, to);
        from_ = to;
    }

    static constexpr std::ptrdiff_t stride = 1 << 20;
    bool gives_back_;
    const char* from_ = nullptr;
};

unsigned place_hash(const char* name)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name) * 0x9e3779b97f4a7c15 >> 32);
}

// Where the name begins in the demangled name of a function template's instance that the demangler wrote as a return
// type, a blank and the name with its template arguments and parameters: after the last blank outside brackets before
// the parameter list. None for a name of another shape, such as a return type written around the name, a special
// name's words, or an operator, whose name may hold brackets and blanks.
std::optional<std::size_t> name_after_return_type(std::string_view demangled)
{
    if (demangled.find("operator") != demangled.npos)
        return std::nullopt;
    constexpr std::string_view anonymous = "(anonymous namespace)";
    int depth = 0;
    std::size_t last_blank = demangled.npos;
    for (std::size_t i = 0; i < demangled.size(); ++i) {
        const char c = demangled[i];
        if (c == '(' && demangled.substr(i).starts_with(anonymous)) {
            i += anonymous.size() - 1;
        } else if (c == '(' && depth == 0) {
            if (i == 0 || demangled[i - 1] != '>' || last_blank == demangled.npos)
                return std::nullopt;
            const std::string_view return_type = demangled.substr(0, last_blank + 1);
            if (return_type.find(" to ") != return_type.npos || return_type.find(" for ") != return_type.npos)
                return std::nullopt;
            return last_blank + 1;
        } else if (c == '<' || c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == '>' || c == ')' || c == ']' || c == '}') && --depth < 0) {
            return std::nullopt;
        } else if (c == ' ' && depth == 0) {
            last_blank = i;
        }
    }
    return std::nullopt;
}

// The same demangled again without the return type; none for a name that has none.
std::optional<std::string> demangled_without_return_type(const minimal_symbol& sym, const char* demangled)
{
    std::optional<std::string> bare = demangle_name(sym.name, demangle_params | demangle_ansi | demangle_return_drop);
    if (!bare)
        return std::nullopt;
    cp_drop_parameter_qualifiers(*bare);
    if (*bare == demangled)
        return std::nullopt;
    return bare;
}

// Where the template arguments that end the name before its parameter list begin and end in a name without return
// type, a blank before them left out; none when the name has none there.
std::optional<std::pair<std::size_t, std::size_t>> own_template_arguments(std::string_view name)
{
    const std::optional<std::string_view> front = cp_text_without_own_params(name);
    if (!front || !front->ends_with('>'))
        return std::nullopt;
    // An argument may be an expression, whose parentheses hold what is no bracket.
    int angles = 0, parentheses = 0;
    std::size_t at = front->size();
    while (at > 0) {
        const char c = (*front)[--at];
        if (c == ')')
            ++parentheses;
        else if (c == '(')
            --parentheses;
        else if (parentheses == 0 && c == '>')
            ++angles;
        else if (parentheses == 0 && c == '<' && --angles == 0)
            break;
    }
    while (at > 0 && is_space((*front)[at - 1]))
        --at;
    if (angles != 0 || at == 0)
        return std::nullopt;
    return std::pair(at, front->size());
}

} // namespace

int minimal_names_read_once = 0;

unsigned msymbol_name_hash(std::string_view name)
{
    unsigned hash = 0;
    std::size_t i = 0;
    for (; i + 4 <= name.size(); i += 4)
        hash = four_steps(hash, &name[i]);
    for (; i < name.size(); ++i)
        hash = name_hash_next(hash, name[i]);
    return hash;
}

unsigned msymbol_name_hash_nospace(std::string_view name)
{
    name = name.substr(0, name.find('('));
    unsigned hash = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (i + 4 <= name.size() && !may_hold_space(&name[i])) {
            hash = four_steps(hash, &name[i]);
            i += 4;
        } else {
            if (!is_space(name[i]))
                hash = name_hash_next(hash, name[i]);
            ++i;
        }
    }
    return hash;
}

minimal_symbol_index::minimal_symbol_index(std::span<minimal_symbol> symbols, const name_cache* names)
    : symbols_(symbols), names_(names)
{
    for (const minimal_symbol& sym : symbols)
        greatest_size_ = std::max(greatest_size_, sym.size);
}

void minimal_symbol_index::hash_chains::reserve(std::size_t symbol_count)
{
    heads.resize(symbol_count | 1);
    next.resize(symbol_count);
}

void minimal_symbol_index::hash_chains::add(std::size_t index, unsigned hash)
{
    std::uint32_t& head = heads[hash % heads.size()];
    next[index] = head;
    head = static_cast<std::uint32_t>(index + 1);
}

bool minimal_symbol_index::visit_chain(const hash_chains& chains, unsigned hash, visitor visit)
{
    for (std::uint32_t link = chains.heads[hash % chains.heads.size()]; link; link = chains.next[link - 1])
        if (visit(&symbols_[link - 1]))
            return true;
    return false;
}

bool minimal_symbol_index::visit_chains(std::span<const hash_chains* const> tables, unsigned hash, visitor visit)
{
    // Each chain runs from the highest index down, so the walk takes the highest of their heads each time.
    std::array<std::uint32_t, 3> links{};
    KIV_ASSERT(tables.size() <= links.size());
    for (std::size_t i = 0; i < tables.size(); ++i)
        links[i] = tables[i]->heads[hash % tables[i]->heads.size()];
    for (std::uint32_t previous = 0;;) {
        std::size_t highest = 0;
        for (std::size_t i = 1; i < tables.size(); ++i)
            if (links[i] > links[highest])
                highest = i;
        const std::uint32_t link = links[highest];
        if (link == 0)
            return false;
        links[highest] = tables[highest]->next[link - 1];
        // A symbol whose names fall in one bucket is in several of its chains.
        if (link != previous && visit(&symbols_[link - 1]))
            return true;
        previous = link;
    }
}

// Only an instance's demangled name has its template arguments right before its parameter list, which most names lack;
// of those, few are demangled again.
const minimal_symbol_index::instance_name* minimal_symbol_index::instance_name_of(const minimal_symbol* sym)
{
    std::uint32_t& instance = instance_place(static_cast<std::size_t>(sym - symbols_.data()));
    if (instance == 0) {
        instance = 1;
        const char* const demangled = symbol_search_name(sym);
        if (demangled == sym->name || sym->name[0] != '_' || sym->name[1] != 'Z' || !std::strstr(demangled, ">("))
            return nullptr;
        const char* bare = nullptr;
        if (const std::optional<std::size_t> start = name_after_return_type(demangled)) {
            bare = demangled + *start;
        } else if (std::optional<std::string> demangled_again = demangled_without_return_type(*sym, demangled)) {
            bare = kept_names_.emplace_back(std::move(*demangled_again)).c_str();
        } else {
            return nullptr;
        }
        const auto [arguments, parameters] = own_template_arguments(bare).value_or(std::pair(0, 0));
        instances_.push_back({.text = bare,
                              .arguments = static_cast<std::uint32_t>(arguments),
                              .parameters = static_cast<std::uint32_t>(parameters)});
        instance = static_cast<std::uint32_t>(instances_.size() + 1);
    }
    return instance == 1 ? nullptr : &instances_[instance - 2];
}

std::uint32_t& minimal_symbol_index::instance_place(std::size_t index)
{
    // A map's entry takes some ten times the room of a place in the vector.
    if (instance_of_.empty() && instance_of_asked_.size() * 16 >= symbols_.size())
        place_every_instance();
    return instance_of_.empty() ? instance_of_asked_[static_cast<std::uint32_t>(index)] : instance_of_[index];
}

void minimal_symbol_index::place_every_instance()
{
    if (!instance_of_.empty())
        return;
    instance_of_.resize(symbols_.size());
    for (const auto& [index, instance] : instance_of_asked_)
        instance_of_[index] = instance;
    instance_of_asked_ = {};
}

const char* minimal_symbol_index::name_without_return_type(const minimal_symbol* sym)
{
    const instance_name* instance = instance_name_of(sym);
    return instance ? instance->text : nullptr;
}

const char* minimal_symbol_index::template_name(const minimal_symbol* sym)
{
    const instance_name* instance = instance_name_of(sym);
    if (!instance || instance->arguments == 0)
        return nullptr;
    const auto key = static_cast<std::uint32_t>(instance - instances_.data());
    auto [found, is_new] = template_names_.try_emplace(key);
    if (is_new) {
        const std::string_view text = instance->text;
        std::string without_arguments(text.substr(0, instance->arguments));
        without_arguments.append(text.substr(instance->parameters));
        found->second = kept_names_.emplace_back(std::move(without_arguments)).c_str();
    }
    return found->second;
}

// Few mangled names are refused, so few are read again here, each once.
const char* minimal_symbol_index::name_without_parameters(const minimal_symbol* sym)
{
    if (sym->name[0] != '_' || sym->name[1] != 'Z' || symbol_search_name(sym) != sym->name)
        return nullptr;
    auto [found, is_new] = names_without_parameters_.try_emplace(static_cast<std::uint32_t>(sym - symbols_.data()));
    if (is_new)
        if (std::optional<std::string> bare = demangle_name(sym->name, demangle_ansi))
            found->second = kept_names_.emplace_back(std::move(*bare)).c_str();
    return found->second;
}

bool minimal_symbol_index::visit_by_linkage_name(std::string_view name, visitor visit)
{
    if (!by_linkage_name_.is_built()) {
        by_linkage_name_.reserve(symbols_.size());
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            by_linkage_name_.add(i, linkage_name_hash(symbols_[i].name));
    }
    return visit_chain(by_linkage_name_, linkage_name_hash(name), visit);
}

bool minimal_symbol_index::visit_by_exact_linkage_name(std::string_view name, visitor visit)
{
    if (!names_)
        return visit_by_linkage_name(name, [&](minimal_symbol* sym) { return sym->name == name && visit(sym); });
    const char* const shared = names_->interned(name);
    if (!shared)
        return false;
    return visit_chain(by_interned_name(), place_hash(shared),
                       [&](minimal_symbol* sym) { return sym->name == shared && visit(sym); });
}

const minimal_symbol_index::hash_chains& minimal_symbol_index::by_interned_name()
{
    if (!by_interned_name_.is_built()) {
        by_interned_name_.reserve(symbols_.size());
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            by_interned_name_.add(i, place_hash(symbols_[i].name));
    }
    return by_interned_name_;
}

void minimal_symbol_index::place_names()
{
    name_places& places = places_.emplace();
    // The cache copies the few names that are not mangled, which lie one after another in a pool of their own: the
    // reader's order goes back and forth between that run and the file's, each going on with the stretch it left.
    std::array<name_places::stretch, 2> open{};
    std::size_t last = 0;
    auto place = [&](const char* name, std::size_t length) {
        if (name != open[last].end) {
            last = 1 - last;
            if (name != open[last].end) {
                if (open[last].begin)
                    places.stretches.push_back(open[last]);
                open[last].begin = name;
            }
        }
        open[last].end = name + length + 1;
    };
    // The cache that named the symbols holds each name once, in the order of the reader, which is mostly that of the
    // names in the file.
    if (names_) {
        names_->entries().for_each([&](const name_cache_entry& entry) {
            if (entry.names_minimal_symbol)
                place(entry.mangled, entry.mangled[entry.length] ? std::strlen(entry.mangled) : entry.length);
        });
    } else {
        for (const minimal_symbol& sym : symbols_)
            place(sym.name, std::strlen(sym.name));
    }
    for (const name_places::stretch& stretch : open)
        if (stretch.begin)
            places.stretches.push_back(stretch);
    for (std::uint32_t i = 0; i < symbols_.size(); ++i)
        if (demangled_name_filter::is_other_languages_name(symbols_[i].name))
            places.always.push_back(i);
    // A sample of the bytes tells which are rare well enough.
    for (const name_places::stretch& stretch : places.stretches)
        for (const char* c = stretch.begin; c < stretch.end; c += 64)
            ++places.byte_counts[static_cast<unsigned char>(*c)];
    // The other names that every filter lets through hold a vendor's qualifier, which one search of the bytes finds.
    for (const name_places::stretch& stretch : places.stretches) {
        for (const char* at = stretch.begin; at != stretch.end;) {
            const auto* mark = static_cast<const char*>(std::memchr(at, demangled_name_filter::vendor_qualifier_mark,
                                                                    static_cast<std::size_t>(stretch.end - at)));
            if (!mark)
                break;
            if (demangled_name_filter::is_vendor_qualifier_at(mark))
                visit_holders(stretch.begin, mark, [&](std::uint32_t index) { places.always.push_back(index); });
            at = mark + 1;
        }
    }
    std::ranges::sort(places.always);
    places.always.erase(std::unique(places.always.begin(), places.always.end()), places.always.end());
}

void minimal_symbol_index::visit_holders(const char* begin, const char* at, function_ref<void(std::uint32_t)> visit)
{
    const char* start = at;
    while (start != begin && start[-1] != '\0')
        --start;
    visit_chain(by_interned_name(), place_hash(start), [&](minimal_symbol* sym) {
        if (sym->name == start)
            visit(static_cast<std::uint32_t>(sym - symbols_.data()));
        return false;
    });
}

namespace {

// Each place from `first` to `last` where the byte `a` stands at `a_offset` and `b` at `b_offset`, in order, the
// bytes up to `last` and the offsets past it being readable. Sixty-four places are tried at a time: where a word's
// rarest byte is common, a search that stopped at each would stop every few dozen bytes.
template <class Visit>
void visit_byte_pairs(const char* first, const char* last, std::size_t a_offset, char a, std::size_t b_offset, char b,
                      Visit visit)
{
    const auto a_byte = static_cast<unsigned char>(a), b_byte = static_cast<unsigned char>(b);
    const auto pairs_at = [&](const char* at) {
        return (load_byte_block(at + a_offset) == a_byte) & (load_byte_block(at + b_offset) == b_byte);
    };
    const char* at = first;
    for (; last - at >= 64; at += 64) {
        if (!any_marked((pairs_at(at) | pairs_at(at + 16)) | (pairs_at(at + 32) | pairs_at(at + 48)))) [[likely]]
            continue;
        // Few blocks hold a pair: those are compared again, which spares keeping the four.
        for (const char* block = at; block != at + 64; block += 16)
            for_each_marked_byte(pairs_at(block), [&](std::size_t place) { visit(block + place); });
    }
    // Most stretches are short, and end in a few blocks.
    for (; last - at >= 16; at += 16)
        if (const byte_block_marks marks = pairs_at(at); any_marked(marks)) [[unlikely]]
            for_each_marked_byte(marks, [&](std::size_t place) { visit(at + place); });
    for (; at <= last; ++at)
        if (at[a_offset] == a && at[b_offset] == b)
            visit(at);
}

} // namespace

std::vector<std::uint32_t> minimal_symbol_index::holders_of(std::string_view word)
{
    if (last_word_holders_ && last_word_holders_->first == word)
        return last_word_holders_->second;
    if (!places_)
        place_names();
    const name_places& places = *places_;
    const auto before = [](const char* a, const char* b) { return std::less<const char*>()(a, b); };
    // The search waits on the word's rarest byte, and a hit is compared whole only when its next rarest matches too.
    auto count_at = [&](std::size_t i) { return places.byte_counts[static_cast<unsigned char>(word[i])]; };
    std::size_t rarest = 0, next_rarest = 0;
    for (std::size_t i = 1; i < word.size(); ++i)
        if (count_at(i) < count_at(rarest))
            next_rarest = std::exchange(rarest, i);
        else if (next_rarest == rarest || count_at(i) < count_at(next_rarest))
            next_rarest = i;
    // A search of the bytes costs about as much as trying a hundred places at once: where the rarest byte is
    // commoner than that, the two rarest are looked for together.
    const std::uint64_t samples =
        std::accumulate(places.byte_counts.begin(), places.byte_counts.end(), std::uint64_t{0});
    const bool by_pairs = std::uint64_t{count_at(rarest)} * 128 > samples;

    std::vector<std::uint32_t> holders;
    passed_pages behind(minimal_names_read_once > 0);
    for (const name_places::stretch& stretch : places.stretches) {
        if (stretch.end - stretch.begin < static_cast<std::ptrdiff_t>(word.size()))
            continue;
        const char* const final_start = stretch.end - word.size();
        const auto take = [&](const char* hit) {
            if (std::memcmp(hit, word.data(), word.size()) == 0)
                visit_holders(stretch.begin, hit, [&](std::uint32_t index) { holders.push_back(index); });
        };
        behind.passed(stretch.begin);
        if (by_pairs) {
            // A piece at a time, so that the pages behind can go back.
            constexpr std::size_t piece = 1 << 20;
            const auto places_to_try = static_cast<std::size_t>(final_start - stretch.begin) + 1;
            for (std::size_t offset = 0; offset < places_to_try; offset += piece) {
                const char* const last = stretch.begin + std::min(places_to_try, offset + piece) - 1;
                visit_byte_pairs(stretch.begin + offset, last, rarest, word[rarest], next_rarest, word[next_rarest],
                                 take);
                behind.passed(last);
            }
            behind.finished(stretch.end);
            continue;
        }
        for (const char* at = stretch.begin + rarest; before(at, final_start + rarest + 1);) {
            const auto* byte = static_cast<const char*>(
                std::memchr(at, word[rarest], static_cast<std::size_t>(final_start + rarest + 1 - at)));
            if (!byte)
                break;
            behind.passed(byte);
            const char* hit = byte - rarest;
            if (hit[next_rarest] == word[next_rarest])
                take(hit);
            // A name that is the tail of this one may hold the word again further on.
            at = byte + 1;
        }
        behind.finished(stretch.end);
    }
    // A lookup asks for the same word again for the name's other forms; a word that many names hold is not kept.
    constexpr std::size_t most_kept = 1 << 16;
    if (holders.size() <= most_kept)
        last_word_holders_.emplace(word, holders);
    else
        last_word_holders_.reset();
    return holders;
}

// The symbols that the filter lets through, in order of their index.
std::vector<std::uint32_t> minimal_symbol_index::candidates_for(const demangled_name_filter& filter)
{
    std::vector<std::uint32_t> found = holders_of(filter.first_word());
    std::erase_if(found, [&](std::uint32_t index) { return !filter.may_answer(symbols_[index].name); });
    found.insert(found.end(), places_->always.begin(), places_->always.end());
    std::ranges::sort(found);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Built aside, so that an interrupted demangling of every name leaves no table that seems whole.
void minimal_symbol_index::build_demangled_table()
{
    hash_chains chains;
    chains.reserve(symbols_.size());
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        check_quit();
        if (const char* search_name = symbol_search_name(&symbols_[i]); search_name != symbols_[i].name)
            chains.add(i, msymbol_name_hash_nospace(search_name));
        else if (const char* bare = name_without_parameters(&symbols_[i]))
            chains.add(i, msymbol_name_hash_nospace(bare));
    }
    by_demangled_name_ = std::move(chains);
}

void minimal_symbol_index::build_instance_tables()
{
    place_every_instance();
    hash_chains without_return_type, by_template_name;
    without_return_type.reserve(symbols_.size());
    by_template_name.reserve(symbols_.size());
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        check_quit();
        if (const instance_name* instance = instance_name_of(&symbols_[i])) {
            without_return_type.add(i, msymbol_name_hash_nospace(instance->text));
            // The template's name stops where its arguments begin, as the hash of a name stops at its parameters.
            if (instance->arguments != 0)
                by_template_name.add(i, msymbol_name_hash_nospace({instance->text, instance->arguments}));
        }
    }
    by_template_name_ = std::move(by_template_name);
    by_name_without_return_type_ = std::move(without_return_type);
}

bool minimal_symbol_index::in_bucket(const char* name, unsigned hash) const
{
    const std::size_t buckets = symbols_.size() | 1;
    return msymbol_name_hash_nospace(name) % buckets == hash % buckets;
}

bool minimal_symbol_index::instance_may_answer(const minimal_symbol* sym, unsigned hash, bool by_template_name)
{
    const std::size_t buckets = symbols_.size() | 1;
    const instance_name* instance = instance_name_of(sym);
    return instance && (in_bucket(instance->text, hash) ||
                        (by_template_name && instance->arguments != 0 &&
                         msymbol_name_hash_nospace({instance->text, instance->arguments}) % buckets == hash % buckets));
}

// Once every name has been demangled, a table of them serves every lookup; until then each lookup demangles only the
// names that may answer, and offers them in the order of the table. Either way the instances that answer by their
// further names come after those that answer by their demangled names, each from the highest address down.
bool minimal_symbol_index::visit_by_demangled_name(std::string_view name, bool may_filter, bool by_template_name,
                                                   visitor visit)
{
    const unsigned hash = msymbol_name_hash_nospace(name);
    if (!by_demangled_name_.is_built()) {
        const demangled_name_filter filter = may_filter ? demangled_name_filter(name) : demangled_name_filter();
        if (filter.filters()) {
            // The words of a name without return type are those of the instance's name too.
            std::vector<minimal_symbol*> instances;
            const std::vector<std::uint32_t> candidates = candidates_for(filter);
            for (auto i = candidates.rbegin(); i != candidates.rend(); ++i) {
                check_quit();
                minimal_symbol* sym = &symbols_[*i];
                const char* search_name = symbol_search_name(sym);
                if (search_name == sym->name) {
                    if (const char* bare = name_without_parameters(sym); bare && in_bucket(bare, hash) && visit(sym))
                        return true;
                    continue;
                }
                if (in_bucket(search_name, hash)) {
                    if (visit(sym))
                        return true;
                } else if (instance_may_answer(sym, hash, by_template_name)) {
                    instances.push_back(sym);
                }
            }
            return std::ranges::any_of(instances, [&](minimal_symbol* sym) { return visit(sym); });
        }
        build_demangled_table();
    }
    return visit_chain(by_demangled_name_, hash, visit) || visit_instances(name, may_filter, by_template_name, visit);
}

// A name that a return type would begin, or a template's name, is one that the filter for demangled names lets
// nothing through for; for the names without return types its words serve.
bool minimal_symbol_index::visit_instances(std::string_view name, bool may_filter, bool by_template_name, visitor visit)
{
    const unsigned hash = msymbol_name_hash_nospace(name);
    const auto offered_before = [&](const minimal_symbol* sym) { return in_bucket(symbol_search_name(sym), hash); };
    if (!by_name_without_return_type_.is_built()) {
        const demangled_name_filter filter = may_filter ? demangled_name_filter(name, true) : demangled_name_filter();
        if (filter.filters()) {
            const std::vector<std::uint32_t> candidates = candidates_for(filter);
            for (auto i = candidates.rbegin(); i != candidates.rend(); ++i) {
                check_quit();
                minimal_symbol* sym = &symbols_[*i];
                if (symbol_search_name(sym) != sym->name && !offered_before(sym) &&
                    instance_may_answer(sym, hash, by_template_name) && visit(sym))
                    return true;
            }
            return false;
        }
        build_instance_tables();
    }
    const std::array<const hash_chains*, 2> tables{&by_name_without_return_type_, &by_template_name_};
    return visit_chains(std::span(tables).first(by_template_name ? 2 : 1), hash,
                        [&](minimal_symbol* sym) { return !offered_before(sym) && visit(sym); });
}

} // namespace kiv

// The search first expands every unit that could have a match, and then walks the full symtabs.
#include "symtab/symbol_search.h"

#include "common/pattern_match.h"
#include "lang/language.h"
#include "symtab/lazy_symbols.h"
#include "symtab/linkage_lookup.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/source_path.h"
#include "symtab/source_position.h"
#include "symtab/types_alone.h"
#include "utility/file_name.h"
#include "utility/regex/regex.h"
#include "utility/text.h"
#include "value/type.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiv {

namespace {

bool starts_identifier(std::string_view text)
{
    char c = char_at(text);
    return is_alpha(c) || c == '_' || c == '$';
}

// `text` is the part of a regular expression that should be an operator's punctuation.
void check_operator_symbol(std::string_view text)
{
    for (std::string_view pair : {"()", "[]", "?:"}) {
        if (text.starts_with(pair))
            return;
        if (text.starts_with(pair[0]))
            throw_formatted_error("`operator %s' must be specified without whitespace in `%s'", pair, pair);
    }
    if (text.starts_with("\\*") || text.starts_with("\\[\\]"))
        return;
    if (text.starts_with("\\[]"))
        throw_formatted_error("mismatched quoting on brackets, try 'operator\\[\\]'");
    if (text.starts_with("\\["))
        throw_formatted_error("nothing is allowed between '[' and ']'");
    if (text.find_first_of("!%&*+,-/<=>^|~") != 0)
        throw_formatted_error("`operator %s' not supported", text);
}

bool is_of_kind(const symbol* sym, search_domain kind)
{
    switch (sym->aclass) {
    case LOC_TYPEDEF: return kind == TYPES_DOMAIN;
    case LOC_BLOCK: return kind == FUNCTIONS_DOMAIN;
    case LOC_UNRESOLVED: return false;
    case LOC_CONST: return kind == VARIABLES_DOMAIN && sym->type->code() != TYPE_CODE_ENUM;
    default: return kind == VARIABLES_DOMAIN;
    }
}

bool is_of_kind(const minimal_symbol& sym, search_domain kind)
{
    switch (sym.kind) {
    case minsym_unknown:
    case minsym_got_plt_slot: return false;
    case minsym_abs: return kind == TYPES_DOMAIN;
    default: return kind == (sym.is_data() ? VARIABLES_DOMAIN : FUNCTIONS_DOMAIN);
    }
}

class symbol_searcher {
public:
    symbol_searcher(std::string_view regexp, search_domain kind, std::span<const std::string_view> files)
        : kind_(kind), files_(files)
    {
        for (std::string_view file : files)
            file_queries_.push_back(file.find('/') != file.npos ? std::optional(query_of_file(file)) : std::nullopt);
        if (regexp.empty())
            return;
        std::string text = normalize_operator_spacing(regexp);
        unsigned flags = case_sensitivity == case_sensitivity_level::off ? reg_nosub | reg_icase : reg_nosub;
        if (regex_error problem = regcomp(pattern_.emplace(), text, flags); problem != regex_error::none)
            throw_formatted_error("Invalid regexp (%s): %s", regerror(problem), text);
        names_share_steps_ = regex_searches_share_steps(*pattern_);
    }

    symbol_search_result search()
    {
        // Types can be listed from the units' types alone, unless a non-debugging symbol is listed only where a full
        // symbol of its name is missing.
        const bool types_alone = kind_ == TYPES_DOMAIN && (!files_.empty() || !some_absolute_symbol_matches());
        if (types_alone)
            expand_matching_types();
        else
            expand_matching_units();
        // This may expand further units, whose functions the partial symbols know by other names.
        if (files_.empty())
            collect_non_debugging_symbols();
        for (objfile* file : current_objfiles())
            for (const symtab* table :
                 in_unit_order(file, types_alone ? primary_symtabs_with_types_alone(file) : primary_symtabs(file)))
                for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
                    collect_block(table, index);
        return std::move(result_);
    }

private:
    bool name_matches(const char* name) const { return !pattern_ || pattern_matches(*pattern_, name); }
    // The units share most of the names whose ends are asked about: the pattern reads each end once.
    bool name_end_may_match(std::string_view end) const
    {
        if (!pattern_)
            return true;
        if (const auto known = end_answers_.find(end); known != end_answers_.end())
            return known->second;
        const bool answer = regex_may_match_in_tail(*pattern_, end);
        end_answers_.emplace(end, answer);
        return answer;
    }

    // A unit is read when its file, or a file it includes, has the base name of a file asked for; which symtab is of
    // that file is told once it is read.
    bool file_may_match(const char* filename) const
    {
        auto has_base_name = [&](std::string_view wanted) {
            return file_name_equal(file_base_name(filename), file_base_name(wanted));
        };
        return files_.empty() || std::ranges::any_of(files_, has_base_name);
    }

    // A name with folders in it is a file as a location names it: the end of the file's name, or for an absolute
    // name the file itself. A name alone is a base name.
    bool file_matches(symtab* table) const
    {
        if (files_.empty())
            return true;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (const std::optional<source_file_query>& query = file_queries_[i]) {
                if (source_file_matches(*query, table->filename, [&] { return symtab_to_fullname(table); }))
                    return true;
            } else if (file_name_equal(file_base_name(table->filename), files_[i])) {
                return true;
            }
        }
        return false;
    }

    void expand_matching_units() const
    {
        auto by_file = [&](const char* filename) { return file_may_match(filename); };
        auto by_name = [&](const char* name) { return name_matches(name); };
        auto by_end = [&](std::string_view end) { return name_end_may_match(end); };
        name_matcher match_file = by_file;
        const name_end_matcher match_end = by_end;
        for (objfile* file : current_objfiles())
            if (const lazy_symbol_ops* lazy = file->lazy_symbols())
                lazy->expand_matching(file, files_.empty() ? nullptr : &match_file, by_name, kind_, &match_end);
    }

    static std::vector<symtab*> primary_symtabs(objfile* file)
    {
        std::vector<symtab*> tables;
        std::ranges::copy(file->all_primary_symtabs(), std::back_inserter(tables));
        return tables;
    }

    // The listing must not depend on which units were read before. The symtabs of units that the reader can place in
    // its order of reading come in the reverse of that order, as a search that reads them all leaves them, each new
    // one at the head of the list; the others keep their places in the list.
    static std::vector<symtab*> in_unit_order(objfile* file, std::vector<symtab*> tables)
    {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        if (!lazy)
            return tables;
        std::unordered_map<const symtab*, std::size_t> places;
        lazy->number_units_as_read(file, [&](const symtab* table, std::size_t place) { places.emplace(table, place); });
        std::vector<std::size_t> slots;
        std::vector<std::pair<std::size_t, symtab*>> placed;
        for (std::size_t slot = 0; slot < tables.size(); ++slot)
            if (auto found = places.find(tables[slot]); found != places.end()) {
                slots.push_back(slot);
                placed.emplace_back(found->second, tables[slot]);
            }
        std::ranges::stable_sort(placed, std::ranges::greater{}, &decltype(placed)::value_type::first);
        for (std::size_t i = 0; i < slots.size(); ++i)
            tables[slots[i]] = placed[i].second;
        return tables;
    }

    void expand_matching_types() const
    {
        auto by_file = [&](const char* filename) { return file_may_match(filename); };
        auto by_name = [&](const char* name) { return name_matches(name); };
        auto by_end = [&](std::string_view end) { return name_end_may_match(end); };
        name_matcher match_file = by_file;
        const name_end_matcher match_end = by_end;
        for (objfile* file : current_objfiles())
            if (const lazy_symbol_ops* lazy = file->lazy_symbols())
                lazy->expand_matching_types(file, files_.empty() ? nullptr : &match_file, by_name, &match_end);
    }

    bool some_absolute_symbol_matches() const
    {
        for (objfile* file : current_objfiles())
            for (minimal_symbol& sym : file->msymbols)
                if (!sym.created_by_debugger && sym.kind == minsym_abs && name_matches(symbol_display_name(&sym)))
                    return true;
        return false;
    }

    void collect_non_debugging_symbols()
    {
        linkage_name_lookups lookups;
        for (objfile* file : current_objfiles())
            for (minimal_symbol& sym : file->msymbols) {
                check_quit();
                if (sym.created_by_debugger || !is_of_kind(sym, kind_))
                    continue;
                // A function of a unit that has been read whole is described, whatever its name; telling so first
                // spares demangling the name, and reads nothing that the search would not. A pattern whose searches
                // share a budget of steps must still be tried on the name, as what it spends tells later answers.
                if (kind_ == FUNCTIONS_DOMAIN && !names_share_steps_ && find_pc_symtab_read_whole(sym.address))
                    continue;
                if (!name_matches(symbol_display_name(&sym)))
                    continue;
                bool described = kind_ == FUNCTIONS_DOMAIN && find_pc_symtab(sym.address);
                if (!described && !lookups.find(file, sym.name))
                    result_.non_debugging.push_back(&sym);
            }
    }

    void collect_block(const symtab* table, block_index index)
    {
        std::size_t first = result_.symbols.size();
        for (symbol* sym : block_symbols(table->blockvector->blocks[index])) {
            check_quit();
            if (is_of_kind(sym, kind_) && file_matches(sym->symtab) && name_matches(symbol_display_name(sym)))
                result_.symbols.push_back({sym, index});
        }
        sort_by_name(std::span(result_.symbols).subspan(first));
    }

    // Each name is measured once rather than at every comparison: C++ names are long, and a block has thousands.
    static void sort_by_name(std::span<symbol_search_result::entry> entries)
    {
        std::vector<std::pair<std::string_view, symbol_search_result::entry>> named;
        named.reserve(entries.size());
        for (const symbol_search_result::entry& entry : entries)
            named.emplace_back(entry.sym->print_name(), entry);
        std::ranges::stable_sort(named, {}, &decltype(named)::value_type::first);
        std::ranges::transform(named, entries.begin(), &decltype(named)::value_type::second);
    }

    search_domain kind_;
    std::span<const std::string_view> files_;
    std::vector<std::optional<source_file_query>> file_queries_; // of those with folders in their names
    std::optional<regex_pattern> pattern_;
    mutable std::map<std::string, bool, std::less<>> end_answers_; // of name_end_may_match
    bool names_share_steps_ = false;
    symbol_search_result result_;
};

} // namespace

std::string normalize_operator_spacing(std::string_view regexp)
{
    std::string_view rest = regexp;
    if (!consume_prefix(rest, "operator") || rest.empty() || starts_identifier(rest))
        return std::string(regexp);
    rest = skip_blanks(rest);
    if (starts_identifier(rest))
        return string_printf("operator %s", rest);
    check_operator_symbol(rest);
    return string_printf("operator%s", rest);
}

symbol_search_result search_symbols(std::string_view regexp, search_domain kind,
                                    std::span<const std::string_view> files)
{
    KIV_ASSERT(kind <= TYPES_DOMAIN);
    return symbol_searcher(regexp, kind, files).search();
}

} // namespace kiv

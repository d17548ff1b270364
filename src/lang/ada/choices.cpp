// The numbered menu by which the user chooses among the entities that one overloaded Ada name denotes.
#include "lang/ada/lookup.h"

#include "cli/input.h"
#include "common/errors.h"
#include "lang/ada/printers.h"
#include "symtab/location.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/format.h"
#include "value/type.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kiv {
namespace {

// Narrows an ambiguous list of symbols to those the user wants. ada_select_candidates sorts the
// candidates in place, prints a numbered line for each one that has a symbol, reads the answer
// through read_menu_choices and moves the chosen entries to the front of the same span, returning
// how many there are. Number 0 cancels. When several choices are allowed, 1 means all and the
// entries start at 2; otherwise they start at 1. Printing and reading work out that first number
// separately and must agree on it.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_enumeration_literal(const symbol* sym)
{
    return sym->aclass == LOC_CONST && sym->type && sym->type->code() == TYPE_CODE_ENUM;
}

void print_menu_entry(int number, const symbol* sym)
{
    const char* name = sym->print_name();
    if (sym->aclass == LOC_BLOCK) {
        const sal_record start = function_start_sal(const_cast<symbol*>(sym), true);
        if (start.symtab)
            unfiltered_printf("[%d] %s at %s:%d\n", number, name, start.symtab->filename, start.line);
        else
            unfiltered_printf("[%d] %s at <no source file available>:%d\n", number, name, start.line);
        return;
    }
    const bool literal = is_enumeration_literal(sym);
    if (sym->line != 0 && sym->symtab) {
        unfiltered_printf("[%d] %s at %s:%d\n", number, name, sym->symtab->filename, sym->line);
    } else if (literal && sym->type->name()) {
        unfiltered_printf("[%d] ", number);
        ada_print_type(sym->type, "", *std_out_stream, -1, 0);
        unfiltered_printf("'(%s) (enumeral)\n", name);
    } else if (sym->symtab) {
        if (literal)
            unfiltered_printf("[%d] %s in %s (enumeral)\n", number, name, sym->symtab->filename);
        else
            unfiltered_printf("[%d] %s at %s:?\n", number, name, sym->symtab->filename);
    } else {
        if (literal)
            unfiltered_printf("[%d] %s (enumeral)\n", number, name);
        else
            unfiltered_printf("[%d] %s at ?\n", number, name);
    }
}

[[noreturn]] void not_a_choice()
{
    throw_formatted_error("Argument must be choice number");
}

} // namespace

// Overloads differ in a number after '_' or '$', which orders them as numbers: f__9 before f__10.
bool ada_encoded_name_before(const symbol* a_symbol, const symbol* b_symbol)
{
    // A symbol without a name goes before the named ones. Testing b first makes two nameless
    // symbols compare as equal.
    if (!b_symbol->name)
        return false;
    if (!a_symbol->name)
        return true;
    const std::string_view a = a_symbol->name;
    const std::string_view b = b_symbol->name;
    auto suffix_start = [](std::string_view name) {
        // Finds the last character that is not a digit, or index 0. The size minus one would wrap
        // for an empty name, so the callers test for that first.
        std::size_t k = name.size() - 1;
        while (k > 0 && is_digit(name[k]))
            --k;
        return k;
    };
    if (!a.empty() && !b.empty()) {
        std::size_t ka = suffix_start(a);
        std::size_t kb = suffix_start(b);
        const bool a_suffixed = (a[ka] == '_' || a[ka] == '$') && ka + 1 < a.size();
        const bool b_suffixed = (b[kb] == '_' || b[kb] == '$') && kb + 1 < b.size();
        if (a_suffixed && b_suffixed) {
            const std::size_t number_a = ka + 1;
            const std::size_t number_b = kb + 1;
            // Backs up over the whole run of underscores, so that the stem excludes them: f__9 and
            // f__10 both end with an index of 1 and the stem "f", and the numbers 9 and 10 decide.
            while (ka > 0 && a[ka - 1] == '_')
                --ka;
            while (kb > 0 && b[kb - 1] == '_')
                --kb;
            if (ka == kb && a.substr(0, ka) == b.substr(0, kb))
                return std::strtoull(std::string(a.substr(number_a)).c_str(), nullptr, 10) <
                       std::strtoull(std::string(b.substr(number_b)).c_str(), nullptr, 10);
        }
    }
    return a < b;
}

// Returns zero-based indices, ascending and without duplicates. With three entries and "all" on
// offer the entries are numbered 2 to 4, so the answer "4 2 4" gives 0 and 2.
std::vector<int> read_menu_choices(int count, int max_choices, bool offers_all, std::string_view annotation_suffix)
{
    const int first_choice = offers_all ? 2 : 1;
    const char* prompt = std::getenv("PS2");
    const std::optional<std::string> answer = read_command_line(prompt ? prompt : "> ", false, annotation_suffix);
    if (!answer)
        error_missing_argument("one or more choice numbers");

    std::vector<int> chosen;
    std::string_view rest = *answer;
    bool any = false;
    for (;;) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty())
            break;
        if (!is_digit(rest.front()))
            not_a_choice();
        long long choice = 0;
        while (!rest.empty() && is_digit(rest.front())) {
            // The cap keeps a long run of digits from overflowing, yet is larger than any int
            // count, so the range check below still refuses the number.
            choice = std::min<long long>(choice * 10 + (rest.front() - '0'), 1LL << 40);
            rest.remove_prefix(1);
        }
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
            not_a_choice();
        any = true;
        if (choice > count + first_choice - 1)
            not_a_choice();
        if (choice == 0)
            throw_formatted_error("cancelled");
        // Reached with 1 when "all" is on offer. It replaces what was picked before it, and the
        // rest of the line is not read.
        if (choice < first_choice) {
            chosen.clear();
            for (int i = 0; i < count; ++i)
                chosen.push_back(i);
            break;
        }
        const int index = static_cast<int>(choice) - first_choice;
        auto place = std::ranges::lower_bound(chosen, index);
        if (place == chosen.end() || *place != index)
            chosen.insert(place, index);
    }
    if (!any)
        error_missing_argument("one or more choice numbers");
    // Duplicates are gone by now, so "1 1" passes where one choice is allowed.
    if (std::ssize(chosen) > max_choices)
        throw_formatted_error("Select no more than %d of the above", max_choices);
    return chosen;
}

int ada_select_candidates(std::span<block_symbol> candidates, int max_choices)
{
    const int first_choice = max_choices == 1 ? 1 : 2;
    const multiple_symbols_mode mode = multiple_symbols_select_mode();
    if (max_choices < 1)
        throw_formatted_error("Request to select 0 symbols!");
    const int count = static_cast<int>(candidates.size());
    if (count <= 1)
        return count;
    if (mode == multiple_symbols_cancel)
        throw_formatted_error("canceled because the command is ambiguous\nSee set/show multiple-symbol.");
    // A caller that takes a single symbol cannot be given all of them, so for it the menu appears
    // even in this mode.
    if (mode == multiple_symbols_all && max_choices > 1)
        return count;

    unfiltered_printf("[0] cancel\n");
    if (max_choices > 1)
        unfiltered_printf("[1] all\n");
    // By insertion: the order need not be total, and the menus are short.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        for (std::size_t j = i; j > 0 && candidates[j].sym && candidates[j - 1].sym &&
                                ada_encoded_name_before(candidates[j].sym, candidates[j - 1].sym);
             --j)
            std::swap(candidates[j], candidates[j - 1]);
    // An entry without a symbol is not printed but keeps its number, so a number still maps
    // straight to an index.
    for (int i = 0; i < count; ++i)
        if (candidates[static_cast<std::size_t>(i)].sym)
            print_menu_entry(i + first_choice, candidates[static_cast<std::size_t>(i)].sym);

    const std::vector<int> chosen = read_menu_choices(count, max_choices, max_choices > 1, "overload-choice");
    // Copying within the span works because the indices ascend without duplicates: chosen[j] is at
    // least j, so no entry is overwritten before it has been read.
    for (std::size_t j = 0; j < chosen.size(); ++j)
        candidates[j] = candidates[static_cast<std::size_t>(chosen[j])];
    return static_cast<int>(chosen.size());
}

} // namespace kiv

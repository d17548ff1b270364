// From a parsed location to its positions, and the choice among them when there are several.
#include "symtab/location.h"

#include "cli/arguments.h"
#include "cli/input.h"
#include "frame/frame_printing.h"
#include "lang/language.h"
#include "run/program_space.h"
#include "symtab/location_parser.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_listing.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <unordered_set>

namespace kiv {

namespace {

// A position with the text that finds it again, which is empty when it has no source file.
struct named_position {
    sal_record sal;
    // The menu, the filter and the grouping all tell positions apart by this text alone, so
    // positions with equal names are chosen or dropped together.
    std::string name;
};

using position_list = std::vector<named_position>;

// Serves one location: the list of positions is moved out at the end. The context is held by
// reference, because a bare line may fill in its default file and line.
class position_finder {
public:
    explicit position_finder(location_context& context) : context_(context) {}

    // A bare line gets the name of the file that it was taken to be in.
    position_list location_parts_to_positions(location_parts& parts)
    {
        // When several parts are set, the first in this order decides: expression, labels,
        // functions, line. The line comes last because it needs no test and takes its file from
        // the default when none is given.
        if (!parts.expr_text.empty())
            add_address(parts.expr_address);
        else if (!parts.labels.empty())
            add_labels(parts);
        else if (!parts.functions.empty())
            add_functions(parts.functions);
        else
            add_line(parts);
        return std::move(found_);
    }

private:
    void add_position_named(const sal_record& sal, const symbol_common* owner)
    {
        // Gives "a.c:12" without an owner and "a.c:main" with one. With no symtab the name stays
        // empty, and grouped_positions later puts the user's own text there.
        std::string name;
        if (sal.symtab && !owner)
            name = string_printf("%s:%d", sal.symtab->filename, sal.line);
        else if (sal.symtab)
            name = string_printf("%s:%s", sal.symtab->filename, symbol_display_name(owner));
        // Ada's overloads cannot be told apart by name.
        if (sal.symtab && owner && sal.line != 0 && context_.language->la_number == language_number::ada)
            string_appendf(name, ":%d", sal.line);
        found_.push_back({sal, std::move(name)});
    }

    // A function is usually found twice, by its symbol and by its minimal symbol.
    void add_if_address_is_new(const sal_record& sal, const program_space* pspace, const symbol_common* owner)
    {
        // The number of the program space is part of the key, since two programs may both have
        // code at the same address. The first position at an address wins, whatever its name.
        if (addresses_.emplace(pspace->number, sal.pc).second)
            add_position_named(sal, owner);
    }

    // The lookups beneath work in the current program space; each of these makes the one that it is given current
    // for as long as it runs.

    std::optional<sal_record> position_from_symbol(symbol* sym, program_space* pspace) const
    {
        const scoped_restore_current_program_space in_space(pspace);
        // A function's place is worked out from its code; what follows is for labels and other
        // symbols, which have at most one address or a declaration line.
        if (sym->aclass == LOC_BLOCK)
            return function_start_sal(sym, context_.function_first_line);
        sal_record sal{.pspace = pspace, .symtab = sym->symtab, .line = sym->line};
        // An address of 0 means that the label has no code; it is then treated like a symbol that
        // has only a line.
        if (sym->aclass == LOC_LABEL && sym->address != 0) {
            sal.pc = sym->address;
            sal.explicit_pc = true;
        } else if (context_.function_first_line || sym->line == 0) {
            // When function_first_line is set, a line without an address is of no use, so the
            // symbol yields nothing. Otherwise it yields its line, with no pc set, unless the line
            // is unknown too.
            return std::nullopt;
        }
        return sal;
    }

    sal_record position_from_minimal_symbol(const minsym_and_objfile& match, program_space* pspace) const
    {
        const scoped_restore_current_program_space in_space(pspace);
        // On some targets a function's symbol marks a descriptor that holds the address of the
        // code. The code's address is then used in place of the symbol's own.
        std::optional<core_addr> code = function_descriptor_target(match.objfile, match.minsym);
        core_addr address = code.value_or(match.minsym->address);
        // If the line found begins at 0x1000 and the function at 0x1010, the test below drops the
        // symtab and line and keeps only the bare address.
        sal_record sal = find_pc_sect_line(address, nullptr, false);
        // Code without lines of its own must not be taken for the last line before it.
        if (sal.pc < address)
            sal = {.pspace = pspace, .pc = address};
        // The symbol's section is that of the descriptor when there is one, not of the code, so it
        // is left out then. This must follow the reset above, which would clear it.
        if (!code)
            sal.section = match.minsym->obj_section;
        // Comes last, as it moves the pc onward from the function's start and would spoil the
        // comparison with `address`.
        if (context_.function_first_line)
            sal_skip_prologue(sal);
        return sal;
    }

    void add_address(core_addr address)
    {
        // The lookup serves to find the symtab and line. The pc is then put back to the address
        // asked for, so 0x1004 stays 0x1004 even if its line begins at 0x1000.
        sal_record sal = find_pc_line(address, false);
        sal.pc = address;
        sal.section = find_pc_overlay(address);
        sal.explicit_pc = true;
        found_.push_back({sal, ""});
    }

    void add_labels(const location_parts& parts)
    {
        // Labels for which position_from_symbol gives nothing are skipped, and only when none is
        // left is it an error. The caller has checked that there is at least one label, which the
        // error's use of labels[0] relies on.
        for (const label_match& match : parts.labels)
            if (std::optional<sal_record> sal = position_from_symbol(match.label, program_space_of(match.label)))
                add_position_named(*sal, match.label);
        // The compiler may have left a label without code.
        if (found_.empty())
            error_no_label(parts.label_text,
                           parts.func_name.empty() ? symbol_display_name(parts.labels[0].function) : parts.func_name);
    }

    void add_functions(function_matches& functions)
    {
        // The order matters beyond looks: of several matches at one address, add_if_address_is_new
        // keeps the one that comes first.
        sort_matches(functions);
        // Inlined copies are left out only if some symbol is not inlined. A function that was
        // inlined everywhere still gets its positions, even when the caller asked for those out of
        // line.
        const bool out_of_line_only =
            context_.out_of_line &&
            std::ranges::any_of(functions.symbols, [](const symbol* sym) { return !sym->is_inlined; });
        for (symbol* sym : functions.symbols) {
            if (out_of_line_only && sym->is_inlined)
                continue;
            program_space* pspace = program_space_of(sym);
            if (std::optional<sal_record> sal = position_from_symbol(sym, pspace))
                add_if_address_is_new(*sal, pspace, sym);
        }
        // These come after the symbols, so that a function known by both is named after its full
        // symbol, and a minimal symbol adds only an address not seen yet.
        for (const minsym_and_objfile& match : functions.minimal_symbols) {
            program_space* pspace = match.objfile->pspace;
            add_if_address_is_new(position_from_minimal_symbol(match, pspace), pspace, match.minsym);
        }
    }

    void use_default_file(location_parts& parts)
    {
        const scoped_restore_current_program_space in_space(context_.pspace);
        // The choice is written back to the context, and add_line reads default_line from there
        // afterwards. A symtab that the caller gave is kept, with its line.
        if (!context_.default_symtab) {
            set_default_source_symtab_and_line();
            context_.default_symtab = current_source_sal().symtab;
            context_.default_line = current_source_sal().line;
        }
        // Setting the name here makes the canonical text of a bare "12" read "a.c:12", so it no
        // longer depends on the default file. Several symtabs may share that name, and all of them
        // are searched.
        parts.file_name = context_.default_symtab->filename;
        parts.file_tables = collect_symtabs_for_file(parts.file_name);
    }

    // Lines beyond what the sum holds are the nearest that it does; none of them has code.
    static longest target_line(line_offset offset, int base)
    {
        // A value of 0 after a sign stands for a sign alone, which means 5 lines on or 15 back.
        // From a base of 100, "+" gives 105, "-" gives 85 and "+3" gives 103. Without a sign the
        // base plays no part.
        longest line = offset.value;
        if (offset.sign == line_offset::sign_type::plus &&
            __builtin_add_overflow(base, offset.value != 0 ? offset.value : 5, &line))
            line = std::numeric_limits<longest>::max();
        else if (offset.sign == line_offset::sign_type::minus &&
                 __builtin_sub_overflow(base, offset.value != 0 ? offset.value : 15, &line))
            line = std::numeric_limits<longest>::min();
        return line;
    }

    void add_line(location_parts& parts)
    {
        // Must be read before use_default_file, which fills the same list. It decides both the
        // base and the wording of the error.
        bool file_given = !parts.file_tables.empty();
        if (!file_given)
            use_default_file(parts);
        const longest line = target_line(*parts.line_spec, file_given ? 0 : context_.default_line);
        // A relative line would wander each time that a breakpoint on it is decoded again.
        parts.line_spec = line_offset{.value = line};

        // No file has a line that an int does not number, nor code there.
        const bool may_exist = std::in_range<int>(line);
        // Listing wants the line itself, whether or not it has code; otherwise the addresses of
        // its code are wanted.
        if (may_exist && context_.list_mode)
            add_listed_line(parts.file_tables, static_cast<int>(line));
        else if (may_exist)
            add_code_of_line(parts.file_tables, static_cast<int>(line));
        // A line too large for an int, such as 3000000000, also ends here, because neither search
        // ran.
        if (found_.empty() && file_given)
            throw_error(error_code::not_found, "No line %d in file \"%s\".", line, parts.file_name);
        if (found_.empty())
            throw_error(error_code::not_found, "No line %d in the current file.", line);
    }

    void add_listed_line(std::span<symtab* const> tables, int line)
    {
        // Several symtabs may lead to the same one with code, and the line should then be listed
        // once. The set therefore holds the symtabs after that replacement.
        std::unordered_set<const symtab*> seen;
        for (symtab* table : tables) {
            program_space* pspace = table->objfile->pspace;
            {
                // The inner braces end the switch of program space before the position is added.
                // `pspace` was taken from the symtab first looked at.
                const scoped_restore_current_program_space in_space(pspace);
                if (symtab* with_code = find_line_symtab(table, line).symtab)
                    table = with_code;
            }
            if (seen.insert(table).second)
                add_position_named({.pspace = pspace, .symtab = table, .line = line, .explicit_line = true}, nullptr);
        }
    }

    // The addresses of the line or, if it has no code anywhere, of the next line that has.
    static std::vector<sal_record> find_code_of_line(std::span<symtab* const> tables, int line)
    {
        std::vector<sal_record> code;
        // Carried through every call of the loop, so at the end it holds the best later line over
        // all the symtabs, not just over the last.
        const linetable_entry* next_line = nullptr;
        for (symtab* table : tables)
            for (core_addr pc : find_line_pcs(table, line, next_line))
                code.push_back({.pspace = table->objfile->pspace, .symtab = table, .line = line, .pc = pc});
        return code.empty() && next_line ? find_code_of_line(tables, next_line->line) : code;
    }

    // A line's code may be scattered, as that of a loop's head is; one position in each block is enough.
    void add_code_of_line(std::span<symtab* const> tables, int line)
    {
        std::unordered_set<const block*> seen;
        // Each record is a copy, since its pc and line are changed below.
        for (sal_record sal : find_code_of_line(tables, line)) {
            const scoped_restore_current_program_space in_space(sal.pspace);
            const block* scope = block_for_pc_sect(sal.pc, sal.section);
            // An address outside every known block has no scope to compare, so it is always kept.
            if (scope && !seen.insert(scope).second)
                continue;
            if (context_.function_first_line)
                sal_skip_prologue(sal);
            // Puts back the line that was asked for: code may have been found only for a later
            // line, and skipping the prologue may have changed the record. It must therefore come
            // after both.
            sal.line = line;
            // The name has the function, not the line, whenever a function is known. Positions in
            // different blocks of one function thus share a name and count as one choice.
            add_position_named(sal, scope ? block_containing_function(scope) : nullptr);
        }
    }

    location_context& context_;
    position_list found_;
    std::set<std::pair<int, core_addr>> addresses_; // with the number of their program space
};

struct decoded_location {
    location_parts parts;
    position_list positions;
};

// The symtab and the line go together: without a symtab the given line is ignored, and both are
// those of the current source. That symtab may be null as well, which use_default_file deals with
// when a line needs it.
location_context decoding_context(unsigned flags, symtab* default_symtab, int default_line)
{
    return {.language = current_language,
            .pspace = current_program_space,
            .default_symtab = default_symtab ? default_symtab : current_source_sal().symtab,
            .default_line = default_symtab ? default_line : current_source_sal().line,
            .function_first_line = (flags & DECODE_LINE_FIRST_LINE) != 0,
            .list_mode = (flags & DECODE_LINE_LIST_MODE) != 0,
            .out_of_line = (flags & DECODE_LINE_OUT_OF_LINE) != 0};
}

// Parsing moves `text` past what it has read, and the caller finds the rest there.
decoded_location decode_location(std::string_view& text, unsigned flags, symtab* default_symtab, int default_line)
{
    scoped_restore_current_program_space keep_space;
    location_context context = decoding_context(flags, default_symtab, default_line);
    location_parts parts = parse_linespec(context, text);
    // This also changes the parts: a line becomes absolute and a missing file is filled in. The
    // parts may be moved out only afterwards, as the canonical text is made from them.
    position_list positions = position_finder(context).location_parts_to_positions(parts);
    return {std::move(parts), std::move(positions)};
}

// Whether a name read as a piece of a location would end early at one of its colons, as a method's "-[C a:b:]" would.
bool colon_ends_piece(std::string_view name)
{
    // "a::b", "C:/x.c" and "f[abi:v1]" pass, as each of their colons is stepped over. "-[C a:b:]"
    // does not, nor does an "[abi:" that is never closed, since its colon is then met as a plain
    // one.
    for (std::size_t at = 0; at < name.size(); ++at) {
        const std::string_view ahead = name.substr(at);
        if (ahead.starts_with("::") || (at == 1 && ahead.starts_with(":/"))) // a scope, or a drive
            ++at;
        else if (const std::size_t tag = ahead.starts_with("[abi:") ? ahead.find(']') : ahead.npos; tag != ahead.npos)
            at += tag;
        else if (ahead[0] == ':')
            return true;
    }
    return false;
}

// Whether a file's name read as a piece of a location would end early: at a colon, at a comma, or at a blank before a
// word such as "if" or "thread".
bool file_name_ends_piece(std::string_view name)
{
    // Any blank counts, whatever word follows it, so "my file.c" is quoted too.
    return colon_ends_piece(name) || name.find_first_of(" \t\n\r\f\v,") != name.npos;
}

// The text must decode again to the same place: a file or function name that would be cut short is quoted.
std::string readable_piece(std::string_view name, bool (*ends_piece)(std::string_view))
{
    if (!ends_piece(name))
        return std::string(name);
    // A name that holds a single quote is put in double quotes, so that its own quote does not end
    // it early.
    const char quote = name.find('\'') == name.npos ? '\'' : '"';
    return quote + std::string(name) + quote;
}

std::string canonicalize_linespec(const location_parts& parts)
{
    // An expression is given back as it was written, and the other parts play no role, just as
    // when the positions were found.
    if (!parts.expr_text.empty())
        return parts.expr_text;

    // The pieces stand in the order file, function, label, line. A missing one is an empty text
    // for now and is erased before joining. A function name is quoted only when a file name
    // precedes it.
    std::vector<std::string> pieces{readable_piece(parts.file_name, file_name_ends_piece),
                                    parts.file_name.empty() ? parts.func_name
                                                            : readable_piece(parts.func_name, colon_ends_piece)};
    // For a label given alone, the function that it was found in is added: "done" in main becomes
    // "main:done".
    if (!parts.labels.empty() && parts.func_name.empty())
        pieces.emplace_back(symbol_display_name(parts.labels[0].function));
    pieces.push_back(parts.label_text);
    if (const auto& line = parts.line_spec) {
        using enum line_offset::sign_type;
        pieces.push_back(string_printf("%s%d", line->sign == plus ? "+" : line->sign == minus ? "-" : "", line->value));
    }
    std::erase(pieces, "");
    return join_texts(pieces, ":");
}

std::vector<sal_record> sals_of(const position_list& positions)
{
    std::vector<sal_record> sals;
    for (const named_position& position : positions)
        sals.push_back(position.sal);
    return sals;
}

// The groups follow the order of `names`, and positions keep their order within a group. A name
// that no position has gives no group and no error, so the result may be empty.
std::vector<linespec_sals> filter_positions_by_name(const position_list& positions, std::span<const std::string> names)
{
    std::vector<linespec_sals> groups;
    for (const std::string& name : names) {
        linespec_sals group{name, {}};
        for (const named_position& position : positions)
            if (position.name == name)
                group.sals.push_back(position.sal);
        if (!group.sals.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

// Nothing when the user wants them all.
std::optional<std::vector<std::string>> ask_for_names(const std::vector<std::string>& menu)
{
    // 0 and 1 are taken by the two fixed entries, so menu[0] is shown as 2.
    constexpr int first_choice = 2;
    unfiltered_printf("[0] cancel\n[1] all\n");
    for (std::size_t i = 0; i < menu.size(); ++i)
        unfiltered_printf("[%d] %s\n", first_choice + i, menu[i]);

    const char* prompt = std::getenv("PS2");
    // The end of input counts as an empty answer, which is an error and not a choice of
    // everything.
    std::string answer = read_command_line(prompt ? prompt : "> ", false, "overload-choice").value_or("");
    if (skip_spaces(answer).empty())
        error_missing_argument("one or more choice numbers");

    std::vector<std::string> chosen;
    // With three names this is 2 - 1 + 3 = 4, the number shown beside the last of them.
    const longest last_choice = first_choice - 1 + std::ssize(menu);
    for (number_range numbers(answer, last_choice); !numbers.finished();) {
        // A wide range of numbers can take many rounds; this lets the user interrupt them.
        check_quit();
        const longest number = numbers.next();
        // Cancels even when valid numbers came before it, just as 1 below discards them and takes
        // everything.
        if (number == 0)
            throw_formatted_error("canceled");
        if (number == 1)
            return std::nullopt;
        // A number that stands for a longer run is refused with one message for the whole run.
        // After this, 0 and 1 are ruled out, so subtracting first_choice from a number that is not
        // negative gives a valid index or one too large: of three names, 5 gives 3 and is refused.
        if (numbers.run_end() != number)
            unfiltered_printf("No choice numbers %d-%d.\n", number, numbers.run_end());
        else if (number < 0 || number - first_choice >= std::ssize(menu))
            unfiltered_printf("No choice number %d.\n", number);
        else if (std::ranges::count(chosen, menu[number - first_choice]) > 0)
            unfiltered_printf("duplicate request for %d ignored.\n", number);
        else
            chosen.push_back(menu[number - first_choice]);
    }
    // Bad numbers and duplicates only print a message, so this may be empty, which selects
    // nothing, unlike the missing value that selects everything.
    return chosen;
}

// Nothing when every position is wanted.
std::optional<std::vector<std::string>> select_names(const position_list& positions, multiple_symbols_mode mode,
                                                     std::string_view filter)
{
    // No question is asked in this mode. A filter is passed on as the one name wanted, and matches
    // only positions whose whole name equals it.
    if (mode == multiple_symbols_all)
        return filter.empty() ? std::nullopt : std::optional(std::vector{std::string(filter)});

    // The set both removes repeated names and sorts the menu.
    std::set<std::string> distinct;
    for (const named_position& position : positions)
        distinct.insert(position.name);
    // One name leaves nothing to choose, even when it stands for several positions, all of which
    // are then taken.
    if (distinct.size() <= 1)
        return std::nullopt;
    if (mode == multiple_symbols_cancel)
        throw_formatted_error("canceled because the command is ambiguous\nSee set/show multiple-symbol.");
    return ask_for_names({distinct.begin(), distinct.end()});
}

std::vector<sal_record> decode_whole_text(std::string_view text, unsigned flags, symtab* default_symtab,
                                          int default_line)
{
    if (text.empty())
        throw_formatted_error("Empty line specification.");
    // Moves this function's own copy of the view, so whatever is left in it was not part of the
    // location. An error in the location itself is raised before that test.
    std::vector<sal_record> sals = decode_line_1(text, flags, default_symtab, default_line);
    if (!text.empty())
        throw_formatted_error("Junk at end of line specification: %s", text);
    return sals;
}

// The positions in the groups that the mode and the filter choose; `text` names those that have no source file.
linespec_result grouped_positions(const location_parts& parts, position_list positions, std::string_view text,
                                  std::optional<multiple_symbols_mode> mode, std::string_view filter)
{
    // Must come before the names are selected, since a position with an empty name could not be
    // shown in a menu or matched by a filter.
    for (named_position& position : positions)
        if (position.name.empty())
            position.name = remove_trailing_whitespace(text);

    // A front end cannot answer a menu.
    if (!mode)
        mode = top_level_is_mi_like() ? multiple_symbols_all : multiple_symbols_select_mode();
    // No value means that all positions go into one group without a name, and pre_expanded is set
    // to say so. Otherwise there is a group for each chosen name.
    std::optional<std::vector<std::string>> names = select_names(positions, *mode, filter);
    return {.shows_label = !parts.labels.empty(),
            .pre_expanded = !names,
            .addr_string = canonicalize_linespec(parts),
            .sal_groups = names ? filter_positions_by_name(positions, *names)
                                : std::vector<linespec_sals>{{"", sals_of(positions)}}};
}

} // namespace

linespec_result decode_line_full(std::string_view& text, unsigned flags, symtab* default_symtab, int default_line,
                                 std::optional<multiple_symbols_mode> mode, std::string_view filter)
{
    // A filter goes only with an explicit mode of all; leaving the mode out does not satisfy this,
    // even if the setting would come to the same.
    KIV_ASSERT(filter.empty() || mode == multiple_symbols_all);
    KIV_ASSERT(!(flags & DECODE_LINE_LIST_MODE));

    // Kept because decoding moves `text`. If 20 characters came in and 8 are left, the first 12
    // are the location, and they name any position without a source file.
    std::string_view whole = text;
    auto [parts, positions] = decode_location(text, flags, default_symtab, default_line);
    return grouped_positions(parts, std::move(positions), whole.substr(0, whole.size() - text.size()), mode, filter);
}

// Takes functions that are already known, so nothing is parsed. There must be at least one: with
// none, the finder would take the parts for a line and read a line_spec that is not set.
linespec_result decode_found_functions(found_functions found, unsigned flags, std::optional<multiple_symbols_mode> mode)
{
    scoped_restore_current_program_space keep_space;
    // No default file is passed, since functions do not need one; only the flags matter here.
    location_context context = decoding_context(flags, nullptr, 0);
    location_parts parts{.file_name = std::string(found.file_name),
                         .file_tables = std::move(found.file_tables),
                         .func_name = std::string(found.function_name),
                         .functions = {.symbols = std::move(found.functions)}};
    position_list positions = position_finder(context).location_parts_to_positions(parts);
    return grouped_positions(parts, std::move(positions), found.location_text, mode, {});
}

// Gives the bare positions without asking which are wanted, and leaves `text` at the first
// character not read.
std::vector<sal_record> decode_line_1(std::string_view& text, unsigned flags, symtab* default_symtab, int default_line)
{
    return sals_of(decode_location(text, flags, default_symtab, default_line).positions);
}

std::vector<sal_record> decode_line_with_current_source(std::string_view text, unsigned flags)
{
    // The null symtab makes decoding_context use the current source and its line; the 0 is not
    // looked at.
    return decode_whole_text(text, flags, nullptr, 0);
}

std::vector<sal_record> decode_line_at_last_displayed(std::string_view text, unsigned flags)
{
    // If no symtab has been displayed, the first value is null and the current source is used
    // instead, line included.
    return decode_whole_text(text, flags, get_last_displayed_symtab(), get_last_displayed_line());
}

} // namespace kiv

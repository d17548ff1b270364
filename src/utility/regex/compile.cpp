// The compiler of regular expressions. It makes one pass; an operator that applies to code already emitted is inserted
// before that code, which relative offsets allow.
#include "utility/regex/automaton.h"

#include "utility/character_class.h"
#include "utility/text.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>

namespace kiv {
namespace {

// Turns the text of a regular expression into a byte program and derives from it what searches
// use: the required bytes, the automaton, the step pool and, in a separate call, the fastmap. The
// compiler takes the text from the front and remembers where the last operand's code begins, so
// that a repetition can wrap it. The bracket reader advances the same view of the text and hands
// back a set of bytes. All code goes in through one insertion method, which enforces the size
// limit and ends the literal being grown. A failure leaves the program empty.
constexpr std::size_t program_limit = 65536;
constexpr int count_limit = 32767;
constexpr unsigned recorded_groups = 255; // later ones group, but their positions are not kept
// The length of an op_exact is kept in one byte, so a longer run is split into several operations.
constexpr unsigned char longest_literal = 255;

// Errors are thrown as their codes, and caught at the entry.
[[noreturn]] void fail(regex_error code)
{
    throw code;
}

// Pattern bytes are translated while compiling and subject bytes as the matcher reads them, so the
// two are compared in the same alphabet.
unsigned char translated(const regex_pattern& pattern, unsigned char c)
{
    return pattern.translate ? (*pattern.translate)[c] : c;
}

// Reads the items of a bracket expression, up to and including its "]".
class bracket_reader {
public:
    bracket_reader(std::string_view& text, const regex_pattern& pattern) : text_(text), pattern_(pattern) {}

    std::bitset<256> read()
    {
        // The first item is read before a "]" is looked for, so "[]a]" holds "]" and "a".
        for (bool first = true; first || !consume_prefix(text_, "]"); first = false) {
            if (text_.empty())
                fail(regex_error::unmatched_bracket);
            item(first);
        }
        return members_;
    }

private:
    unsigned char take() { return translated(pattern_, take_front(text_, 1)[0]); }
    // A "-" just before the closing "]" is an ordinary byte, as in "[a-]".
    bool range_follows() const { return text_.starts_with('-') && char_at(text_, 1) != ']'; }

    void add(unsigned char c)
    {
        members_.set(c);
        range_start_ = c;
    }

    void item(bool first)
    {
        // The flag concerns only the item just before this one: "[[:digit:]-z]" is an error, while
        // in "[[:digit:]a-z]" the range starts at "a".
        const bool after_class = std::exchange(after_class_, false);
        if ((pattern_.syntax & SYN_ESCAPE_IN_BRACKETS) && consume_prefix(text_, "\\")) {
            if (text_.empty())
                fail(regex_error::trailing_backslash);
            add(take());
        } else if (!first && range_follows()) {
            if (after_class)
                fail(regex_error::bad_range);
            // The start was recorded by add(), for instance from an escaped byte or "[.x.]". A
            // plain start is handled below, together with its "-".
            regex_compile_range(range_start_);
        } else if (!(pattern_.syntax & SYN_CHAR_CLASSES) || !delimited_item()) {
            const unsigned char c = take();
            // The start of a range is not added by itself, so "[z-a]" adds nothing where the
            // syntax lets empty ranges pass.
            range_follows() ? regex_compile_range(c) : add(c);
        }
    }

    // At the "-".
    void regex_compile_range(unsigned char start)
    {
        text_.remove_prefix(1);
        if (text_.empty())
            fail(regex_error::bad_range);
        const unsigned char end = take();
        if (end < start && (pattern_.syntax & SYN_EMPTY_RANGE_ERROR))
            fail(regex_error::bad_range);
        // The counter is wider than a byte: an unsigned char would wrap from 255 to 0, and a range
        // ending at 255 would never finish.
        for (unsigned c = start; c <= end; ++c)
            members_.set(translated(pattern_, static_cast<unsigned char>(c)));
        // A range cannot start another one. In "[a-c-e]" the second "-" finds 255 as its start,
        // above "e", which is an error or an empty range as the syntax says.
        range_start_ = 255;
    }

    // "[:class:]", "[=x=]" or "[.x.]". Without its closing pair it is ordinary items.
    bool delimited_item()
    {
        const char mark = char_at(text_, 1);
        if (text_[0] != '[' || (mark != ':' && mark != '=' && mark != '.'))
            return false;
        const std::size_t end = text_.find(std::string{mark, ']'}, 2);
        if (end == std::string_view::npos)
            return false;
        // For "[:alpha:]" the closing pair is at 7, so nine bytes are taken and the five from
        // index 2 are the name.
        const std::string_view name = take_front(text_, end + 2).substr(2, end - 2);
        after_class_ = mark != '.';
        if (mark == ':')
            add_class(name);
        else if (name.size() == 1)
            add(translated(pattern_, name[0]));
        else
            fail(regex_error::bad_collation);
        return true;
    }

    void add_class(std::string_view name)
    {
        // With a table that folds case, one of the two classes would otherwise hold only bytes
        // that no translated subject contains.
        const bool either_case = pattern_.translate && (name == "upper" || name == "lower");
        const character_test test = either_case ? is_alpha : character_class_named(name);
        if (!test)
            fail(regex_error::bad_class);
        for (int c = 0; c < 256; ++c)
            if (test(c))
                members_.set(c);
    }

    std::string_view& text_;
    const regex_pattern& pattern_;
    std::bitset<256> members_;
    unsigned char range_start_ = 255;
    bool after_class_ = false;
};

class compiler {
public:
    compiler(std::string_view text, regex_pattern& pattern) : rest_(text), pattern_(pattern), code_(pattern.program) {}

    void compile();

private:
    using position = std::size_t;

    struct alternation {
        position start = 0;                   // of the alternative being compiled
        std::optional<position> pending_jump; // ends the alternative before it
    };

    struct open_group {
        unsigned number;
        // This is the place before the group's own start marker, so a repetition of the group
        // covers both of its markers.
        position start;
        alternation outer;
    };

    bool has(regex_syntax bits) const { return pattern_.syntax & bits; }

    // How the syntax spells its operators; empty for one that it lacks.
    std::string_view spelling(std::string_view escaped, bool plain) const { return escaped.substr(plain); }
    // A plain spelling drops the backslash, because true counts as 1 in substr().
    std::string_view group_opener() const { return spelling("\\(", has(SYN_PLAIN_PARENS)); }
    std::string_view group_closer() const { return spelling("\\)", has(SYN_PLAIN_PARENS)); }
    std::string_view interval_opener() const
    {
        return has(SYN_INTERVALS) ? spelling("\\{", has(SYN_PLAIN_BRACES)) : "";
    }
    std::string_view bar() const { return has(SYN_LIMITED_OPERATORS) ? "" : spelling("\\|", has(SYN_PLAIN_BAR)); }
    // Every text starts with the empty string, so an operator that the syntax lacks has to be
    // refused explicitly, here and in accept().
    bool at(std::string_view op) const { return !op.empty() && rest_.starts_with(op); }
    bool accept(std::string_view op) { return !op.empty() && consume_prefix(rest_, op); }
    std::string_view repetition_ahead() const;

    void emit(std::initializer_list<unsigned char> bytes) { insert(code_.size(), bytes); }
    void insert(position at, std::initializer_list<unsigned char> bytes);
    void store_number(position at, int number);
    void aim(position jump, position target);
    void begin_operand(std::initializer_list<unsigned char> bytes);

    void element();
    void escape();
    void ordinary(unsigned char c);
    void bracket_expression();
    void begin_group();
    void end_group();
    void next_alternative();
    void end_alternative();
    void repetition();
    void interval();
    int interval_bound();
    void repeat(int least, int greatest);

    std::string_view rest_;
    regex_pattern& pattern_;
    std::vector<unsigned char>& code_;
    std::optional<position> last_start_;      // of the operand that a repetition would apply to
    std::optional<position> pending_literal_; // the op_exact that may still grow
    alternation alternation_;
    std::vector<open_group> groups_;
};

void compiler::insert(position at, std::initializer_list<unsigned char> bytes)
{
    if (code_.size() + bytes.size() > program_limit)
        fail(regex_error::too_big);
    code_.insert(code_.begin() + static_cast<std::ptrdiff_t>(at), bytes);
    // Code added after the literal ends its run, and code inserted before it would make the
    // position stale. ordinary() restores the position after adding a byte.
    pending_literal_.reset();
}

void compiler::store_number(position at, int number)
{
    code_[at] = static_cast<unsigned char>(number);
    code_[at + 1] = static_cast<unsigned char>(number >> 8);
}

void compiler::aim(position jump, position target)
{
    // Offsets count from the end of the three-byte jump: a jump at 6 aimed at 12 stores 3. Code
    // that moves as a whole therefore keeps its inner jumps right.
    const int offset = static_cast<int>(target) - static_cast<int>(jump + regex_jump_size);
    if (offset < INT16_MIN || offset > INT16_MAX)
        fail(regex_error::too_big);
    store_number(jump + 1, offset);
}

void compiler::begin_operand(std::initializer_list<unsigned char> bytes)
{
    last_start_ = code_.size();
    emit(bytes);
}

// The repetition operator that comes next, as it is spelled; else empty.
std::string_view compiler::repetition_ahead() const
{
    if (at("*"))
        return "*";
    if (!has(SYN_LIMITED_OPERATORS))
        for (const std::string_view escaped : {"\\+", "\\?"})
            if (const std::string_view op = spelling(escaped, !has(SYN_BACKSLASH_PLUS_QUESTION)); at(op))
                return op;
    return {};
}

void compiler::compile()
{
    while (!rest_.empty())
        element();
    end_alternative();
    if (!groups_.empty())
        fail(regex_error::unmatched_paren);
    // The matcher stops at op_succeed with the match it has; at the plain end of a program it goes
    // on looking for a longer one.
    if (has(SYN_FIRST_MATCH_ONLY))
        emit({op_succeed});
}

void compiler::element()
{
    if (!repetition_ahead().empty())
        return repetition();
    if (accept(group_opener()))
        return begin_group();
    if (accept(group_closer()))
        return end_group();
    if (accept(bar()) || (has(SYN_NEWLINE_ALTERNATION) && !has(SYN_LIMITED_OPERATORS) && accept("\n")))
        return next_alternative();
    if (accept(interval_opener()))
        return interval();

    const char c = take_front(rest_, 1)[0];
    // Without SYN_ANCHORS_ANYWHERE, "^" is an anchor only while its alternative has no code yet.
    // Anchors do not become operands, so in "^*" the star finds nothing to repeat.
    if (c == '^' && (has(SYN_ANCHORS_ANYWHERE) || code_.size() == alternation_.start))
        emit({op_line_start});
    else if (c == '$' && (has(SYN_ANCHORS_ANYWHERE) || rest_.empty() || at(group_closer()) || at(bar())))
        emit({op_line_end});
    else if (c == '.')
        begin_operand({op_any_char});
    else if (c == '[')
        bracket_expression();
    else if (c == '\\')
        escape();
    else
        ordinary(c);
}

void compiler::escape()
{
    constexpr std::string_view assertion_letters = "<>bB`'";
    constexpr regex_op assertions[] = {op_word_begin,        op_word_end,     op_word_boundary,
                                       op_not_word_boundary, op_buffer_start, op_buffer_end};
    if (rest_.empty())
        fail(regex_error::trailing_backslash);
    const char c = take_front(rest_, 1)[0];

    if (!has(SYN_NO_EXTENSION_OPERATORS)) {
        if (c == 'w' || c == 'W')
            return begin_operand({c == 'w' ? op_word_char : op_not_word_char});
        // The letters and the operations are paired by index, so both lists must keep the same
        // order.
        if (const std::size_t index = assertion_letters.find(c); index != std::string_view::npos)
            return emit({assertions[index]});
    }
    if (c >= '1' && c <= '9' && !has(SYN_NO_BACK_REFERENCES)) {
        const auto number = static_cast<unsigned char>(c - '0');
        // Only groups opened so far are counted, so a reference to a later group is an error.
        if (number > pattern_.re_nsub)
            fail(regex_error::bad_back_reference);
        // A group that is still open cannot be referred to: in "\(a\1\)" the "\1" falls through
        // and becomes a literal "1".
        if (std::ranges::find(groups_, number, &open_group::number) == groups_.end())
            return begin_operand({op_back_reference, number});
    }
    ordinary(c);
}

// A byte that is about to be repeated needs an operation of its own. A "^" that is no anchor ends a run of literal
// bytes too: the byte before it begins a new one, which a later repetition then covers.
void compiler::ordinary(unsigned char c)
{
    // A copy is needed because emitting clears pending_literal_; it is put back once the new byte
    // has been counted.
    std::optional<position> literal = pending_literal_;
    if (!literal || code_[*literal + 1] == longest_literal || !repetition_ahead().empty() || at(interval_opener()) ||
        at("^")) {
        literal = code_.size();
        begin_operand({op_exact, 0});
    }
    emit({translated(pattern_, c)});
    ++code_[*literal + 1];
    pending_literal_ = literal;
}

void compiler::bracket_expression()
{
    const bool negated = accept("^");
    std::bitset<256> members = bracket_reader(rest_, pattern_).read();
    // Putting the newline among the listed bytes makes the negated set exclude it.
    if (negated && has(SYN_NEGATED_LIST_NOT_NEWLINE))
        members.set('\n');

    begin_operand({negated ? op_char_set_not : op_char_set, 0});
    // The set is written as a bitmap, lowest bytes first, and stops after the last nonzero byte.
    // For "[a]", byte 97 is bit 1 of map byte 12, so the length is 13; it can never exceed 32.
    for (; members.any(); members >>= 8) {
        emit({static_cast<unsigned char>((members & std::bitset<256>(0xff)).to_ulong())});
        ++code_[*last_start_ + 1];
    }
}

void compiler::begin_group()
{
    const unsigned number = ++pattern_.re_nsub;
    // The state of the surrounding alternation is set aside here and comes back when the group
    // closes, so a bar inside affects only the group.
    groups_.push_back({number, code_.size(), alternation_});
    if (number <= recorded_groups)
        emit({op_group_start, static_cast<unsigned char>(number)});
    alternation_ = {.start = code_.size()};
    last_start_.reset();
    pending_literal_.reset();
}

void compiler::end_group()
{
    if (groups_.empty())
        return has(SYN_UNMATCHED_CLOSE_PAREN_LITERAL) ? ordinary(')') : fail(regex_error::unmatched_close_paren);
    // This must come before the end marker is emitted, so that an alternative that jumps out still
    // passes through the marker.
    end_alternative();
    const open_group group = groups_.back();
    groups_.pop_back();
    if (group.number <= recorded_groups)
        emit({op_group_end, static_cast<unsigned char>(group.number)});
    alternation_ = group.outer;
    // The whole group is now the operand, whatever the last operand inside it was.
    last_start_ = group.start;
    pending_literal_.reset();
}

// The jump that ends an alternative leads to the one that ends the next, and so on out of the alternation.
void compiler::end_alternative()
{
    if (alternation_.pending_jump)
        aim(*alternation_.pending_jump, code_.size());
}

void compiler::next_alternative()
{
    // The failure jump of the alternative before leads to exactly this place, so it now reaches
    // the inserted operation and tries the alternatives in turn.
    insert(alternation_.start, {op_on_failure_jump, 0, 0});
    end_alternative();
    alternation_.pending_jump = code_.size();
    emit({op_jump, 0, 0});
    // For "a|b" the literal "a" moves to 3, the jump out is at 6, and the failure jump at 0 is
    // aimed at 9, where "b" will begin.
    aim(alternation_.start, code_.size());
    alternation_.start = code_.size();
    last_start_.reset();
}

// A run of operators counts as one.
void compiler::repetition()
{
    if (!last_start_ && has(SYN_MISPLACED_OPERATOR_ERROR))
        fail(regex_error::bad_repetition);
    // The operator becomes a literal byte without its backslash, if it has one.
    if (!last_start_ && !has(SYN_OPERATORS_ANYWHERE))
        return ordinary(take_front(rest_, repetition_ahead().size()).back());

    bool allows_none = false;
    bool allows_many = false;
    // "a+?" allows none because of the "?" and many because of the "+", so it compiles like "a*".
    // Only the last character counts, which serves the escaped spellings too.
    for (std::string_view op; accept(op = repetition_ahead());) {
        allows_none |= op.back() != '+';
        allows_many |= op.back() != '?';
    }
    // With SYN_OPERATORS_ANYWHERE a run that has no operand is read and dropped.
    if (last_start_)
        repeat(allows_none ? 0 : 1, allows_many ? regex_unbounded : 1);
}

// -1 when there are no digits.
int compiler::interval_bound()
{
    int bound = -1;
    // All digits are consumed, but the value stops growing once it passes the limit. It is then at
    // most 327679, so it cannot overflow.
    for (const char digit : take_while(rest_, is_digit))
        if (bound <= count_limit)
            bound = std::max(bound, 0) * 10 + (digit - '0');
    return bound;
}

void compiler::interval()
{
    // If the interval turns out to be malformed, reading resumes here and its digits become
    // ordinary bytes.
    const std::string_view after_opener = rest_;
    const auto take_literally = [&] {
        rest_ = after_opener;
        ordinary('{');
    };
    const int least = interval_bound();
    int greatest = least;
    // "{2}" keeps both bounds equal, and "{2,}" gets the largest count as its upper bound rather
    // than none. "{,5}" has no lower bound and is refused below.
    if (accept(",") && (greatest = interval_bound()) < 0)
        greatest = count_limit;

    if (least < 0 || least > greatest || !accept(spelling("\\}", has(SYN_PLAIN_BRACES)))) {
        if (has(SYN_BAD_INTERVAL_LITERAL))
            return take_literally();
        fail(rest_.empty() ? regex_error::unmatched_brace : regex_error::bad_interval);
    }
    if (!last_start_) {
        if (has(SYN_MISPLACED_OPERATOR_ERROR) && !has(SYN_BAD_INTERVAL_LITERAL))
            fail(regex_error::bad_repetition);
        if (!has(SYN_OPERATORS_ANYWHERE))
            return take_literally();
        // The operand is empty: the loop will be wrapped around no code at all.
        last_start_ = code_.size();
    }
    // "{40000}" gets this far, since its bounds agree, and is an error even where a malformed
    // interval is literal.
    if (greatest > count_limit)
        fail(regex_error::bad_interval);
    repeat(least, greatest);
}

void compiler::repeat(int least, int greatest)
{
    const position start = *last_start_;
    // The seven bytes are the operation, its exit offset, the least count at 3 and the greatest at
    // 5. For "a*" the literal moves to 7 and op_repeat_end lands at 10, aimed back at 0, while the
    // loop's exit is 13. last_start_ does not change, so an interval that follows wraps the whole
    // loop.
    insert(start, {op_repeat, 0, 0, 0, 0, 0, 0});
    store_number(start + 3, least);
    store_number(start + 5, greatest);
    emit({op_repeat_end, 0, 0});
    aim(code_.size() - regex_jump_size, start);
    aim(start, code_.size());
}

// Whether a match can be made without the operation at AVOIDED.
bool can_end_without(const regex_program& program, int avoided)
{
    // This walks every path but never passes through AVOIDED. Assertions and back-references are
    // taken to succeed, so the answer may be yes too often, which only leaves a byte out of the
    // required ones.
    std::vector<bool> seen(program.size() + 1);
    for (std::vector<int> pending{0}; !pending.empty();) {
        const int pc = pending.back();
        pending.pop_back();
        if (pc == avoided || seen[pc])
            continue;
        if (pc == program.size() || program.op(pc) == op_succeed)
            return true;
        seen[pc] = true;
        switch (program.op(pc)) {
        case op_jump: pending.push_back(program.target(pc)); break;
        case op_on_failure_jump: pending.insert(pending.end(), {program.next(pc), program.target(pc)}); break;
        case op_repeat:
            // The body of a loop with a greatest count of zero is never entered, so nothing in it
            // can be required.
            if (program.greatest_count(pc) > 0)
                pending.push_back(program.next(pc));
            if (program.least_count(pc) == 0)
                pending.push_back(program.target(pc));
            break;
        // The end of an iteration goes on after the loop; another iteration goes where the first one went.
        default: pending.push_back(program.next(pc));
        }
    }
    return false;
}

// The first bytes of a few literals that no match can do without, so that a search can pass over a subject that lacks
// one at once, however the pattern would backtrack.
std::vector<unsigned char> required_bytes(const regex_pattern& pattern)
{
    constexpr std::size_t most_bytes = 4;
    // Each literal may cost a walk of the whole program, so the number examined is bounded,
    // whether or not they turn out to be required.
    constexpr int most_literals = 16;
    const regex_program program(pattern);
    std::vector<unsigned char> required;
    int literals = 0;
    for (int pc = 0; pc < program.size() && required.size() < most_bytes && literals < most_literals;
         pc = program.next(pc)) {
        if (program.op(pc) != op_exact || program.byte_operand(pc) == 0)
            continue;
        ++literals;
        const unsigned char first = program.counted_bytes(pc)[0];
        if (std::ranges::find(required, first) == required.end() && !can_end_without(program, pc))
            required.push_back(first);
    }
    return required;
}

} // namespace

regex_error regex_compile(std::string_view text, regex_syntax syntax, regex_pattern& pattern)
{
    // Everything from an earlier compilation is reset except the translation table and the two
    // flags, which the caller sets beforehand.
    pattern = {.source = std::string(text),
               .syntax = syntax,
               .translate = pattern.translate,
               .no_sub = pattern.no_sub,
               .newline_anchor = pattern.newline_anchor};
    try {
        compiler(text, pattern).compile();
        // These steps read the finished program, so they must follow the compiler. Renewing the
        // pool does nothing until the pool exists, so it comes last.
        pattern.required_bytes = required_bytes(pattern);
        pattern.automaton = regex_build_automaton(pattern);
        pattern.step_pool = std::make_shared<regex_step_pool>();
        regex_renew_step_pool(pattern);
        return regex_error::none;
    } catch (regex_error code) {
        pattern.program.clear();
        return code;
    }
}

// Follows every path from the start as far as its first byte.
void regex_compile_fastmap(regex_pattern& pattern)
{
    const regex_program program(pattern);
    regex_byte_table& fastmap = pattern.fastmap.emplace();
    pattern.can_be_null = false;
    std::vector<bool> seen(pattern.program.size());
    for (std::vector<int> pending{0}; !pending.empty();) {
        const int pc = pending.back();
        pending.pop_back();
        // The end can be reached without a byte, or a group that matched nothing may be referred
        // to. The table is left incomplete on this return, so a search must not use it when
        // can_be_null is set.
        if (pc == program.size() || program.op(pc) == op_succeed || program.op(pc) == op_back_reference) {
            pattern.can_be_null = true;
            return;
        }
        if (seen[pc])
            continue;
        seen[pc] = true;

        const regex_op op = program.op(pc);
        if (program.consumes_bytes(pc)) {
            for (unsigned c = 0; c < fastmap.size(); ++c)
                fastmap[c] |= program.accepts(pc, static_cast<unsigned char>(c));
            continue;
        }
        // A loop that may run zero times can also begin a match with what follows it. Assertions
        // are passed as if they held, so the table may list too many first bytes.
        if (op == op_jump || op == op_on_failure_jump || (op == op_repeat && program.least_count(pc) == 0))
            pending.push_back(program.target(pc));
        if (op != op_jump)
            pending.push_back(program.next(pc));
    }
}

} // namespace kiv

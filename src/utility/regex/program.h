// The byte code that patterns are compiled to. Private to the regular-expression library.
#pragma once

#include "utility/ascii.h"
#include "utility/regex/regex.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// Each operation's byte is followed by its operands. Numbers take two bytes, the low one first. An offset is a signed
// number that counts from the end of its own field.
enum regex_op : unsigned char {
    op_succeed, // accept the match without looking for a longer one
    op_exact,   // a count byte, and that many bytes to match
    op_any_char,
    op_char_set,     // a length byte, and a bitmap of that length
    op_char_set_not, // the same
    op_word_char,
    op_not_word_char,
    op_group_start,     // the group's number, a byte
    op_group_end,       // the same
    op_back_reference,  // the same
    op_jump,            // offset
    op_on_failure_jump, // offset: where to go on when what follows fails
    op_repeat,          // offset of what follows the loop; least count; greatest count
    op_repeat_end,      // offset of its op_repeat
    op_line_start,
    op_line_end,
    op_buffer_start,
    op_buffer_end,
    op_word_begin,
    op_word_end,
    op_word_boundary,
    op_not_word_boundary,
};

inline constexpr int regex_jump_size = 3;
inline constexpr int regex_repeat_size = 7;
inline constexpr int regex_unbounded = 0xffff; // as a greatest count

constexpr bool is_regex_word_char(int c)
{
    return is_alnum(c) || c == '_';
}

// What a zero-width operation sees on one side of a place in the subject: its edge, or the class of the byte there.
enum class regex_side : unsigned char { edge, newline, word, other };

constexpr regex_side regex_side_of(unsigned char c)
{
    return c == '\n' ? regex_side::newline : is_regex_word_char(c) ? regex_side::word : regex_side::other;
}

struct regex_sides {
    regex_side before;
    regex_side after;
};

// The sides of the place before the byte at POSITION, read untranslated.
inline regex_sides regex_sides_at(std::string_view subject, int position)
{
    const auto side = [&](int at) {
        return at < 0 || at >= static_cast<int>(subject.size())
                   ? regex_side::edge
                   : regex_side_of(static_cast<unsigned char>(subject[static_cast<std::size_t>(at)]));
    };
    return {side(position - 1), side(position)};
}

// Whether an anchor or a word test holds between the two sides, for both matchers.
constexpr bool regex_assertion_holds(const regex_pattern& pattern, regex_op op, regex_sides sides)
{
    const bool at_start = sides.before == regex_side::edge;
    const bool at_end = sides.after == regex_side::edge;
    const bool word_before = sides.before == regex_side::word;
    const bool word_after = sides.after == regex_side::word;
    const bool boundary = at_start || at_end || word_before != word_after;
    switch (op) {
    case op_line_start: return at_start ? !pattern.not_bol : pattern.newline_anchor && sides.before == regex_side::newline;
    case op_line_end: return at_end ? !pattern.not_eol : pattern.newline_anchor && sides.after == regex_side::newline;
    case op_buffer_start: return at_start;
    case op_buffer_end: return at_end;
    case op_word_begin: return !word_before && word_after;
    case op_word_end: return word_before && !word_after;
    case op_word_boundary: return boundary;
    case op_not_word_boundary: return !boundary;
    default: return false;
    }
}

// Reads the operations of a compiled pattern, given their positions.
class regex_program {
public:
    explicit regex_program(const regex_pattern& pattern) : code_(pattern.program), syntax_(pattern.syntax) {}

    int size() const { return static_cast<int>(code_.size()); }
    regex_op op(int pc) const { return static_cast<regex_op>(code_[pc]); }
    int byte_operand(int pc) const { return code_[pc + 1]; }
    std::span<const unsigned char> counted_bytes(int pc) const { return code_.subspan(pc + 2, code_[pc + 1]); }
    int target(int pc) const { return pc + regex_jump_size + static_cast<std::int16_t>(number(pc + 1)); }
    int least_count(int pc) const { return number(pc + 3); }
    int greatest_count(int pc) const { return number(pc + 5); }

    int next(int pc) const
    {
        switch (op(pc)) {
        case op_exact:
        case op_char_set:
        case op_char_set_not: return pc + 2 + byte_operand(pc);
        case op_group_start:
        case op_group_end:
        case op_back_reference: return pc + 2;
        case op_jump:
        case op_on_failure_jump:
        case op_repeat_end: return pc + regex_jump_size;
        case op_repeat: return pc + regex_repeat_size;
        default: return pc + 1;
        }
    }

    bool consumes_bytes(int pc) const { return op(pc) >= op_exact && op(pc) <= op_not_word_char; }

    // Whether such an operation can begin with that (translated) byte.
    bool accepts(int pc, unsigned char c) const
    {
        switch (op(pc)) {
        case op_exact: return code_[pc + 2] == c;
        case op_any_char: return c == '\n' ? syntax_ & SYN_DOT_MATCHES_NEWLINE : c != 0 || !(syntax_ & SYN_DOT_NOT_NUL);
        case op_char_set: return in_bitmap(pc, c);
        case op_char_set_not: return !in_bitmap(pc, c);
        default: return is_regex_word_char(c) == (op(pc) == op_word_char);
        }
    }

private:
    int number(int at) const { return code_[at] | code_[at + 1] << 8; }
    bool in_bitmap(int pc, unsigned char c) const
    {
        return c / 8 < code_[pc + 1] && (code_[pc + 2 + c / 8] >> c % 8 & 1);
    }

    std::span<const unsigned char> code_;
    regex_syntax syntax_;
};

// The alternatives of the alternation whose first choice is at a position, and where the alternation ends. Each but
// the last ends in a jump, which leads to the jump that ends the next, and so on to the end of the alternation.
struct alternation {
    std::vector<std::pair<int, int>> alternatives;
    int end = 0;
};

inline alternation alternatives_at(const regex_program& program, int pc)
{
    alternation found;
    for (;;) {
        const int next_alternative = program.target(pc);
        const int closing_jump = next_alternative - regex_jump_size;
        found.alternatives.emplace_back(program.next(pc), closing_jump);
        if (program.op(next_alternative) == op_on_failure_jump &&
            program.target(closing_jump) == program.target(next_alternative) - regex_jump_size) {
            pc = next_alternative;
            continue;
        }
        found.end = program.target(closing_jump);
        found.alternatives.emplace_back(next_alternative, found.end);
        return found;
    }
}

} // namespace kiv

// Regular expressions over bytes. One compiler and one matcher stand behind three interfaces: the POSIX one, one that
// searches two strings under a global syntax, and one that remembers a single pattern.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct regex_automaton;

// A word of these bits decides which characters are operators.
using regex_syntax = unsigned;

enum : regex_syntax {
    SYN_ESCAPE_IN_BRACKETS = 0x1,
    SYN_BACKSLASH_PLUS_QUESTION = 0x2, // \+ and \? are the operators
    SYN_CHAR_CLASSES = 0x4,
    SYN_ANCHORS_ANYWHERE = 0x8,
    SYN_OPERATORS_ANYWHERE = 0x10,       // a repetition of nothing is accepted
    SYN_MISPLACED_OPERATOR_ERROR = 0x20, // a repetition of nothing is an error
    SYN_DOT_MATCHES_NEWLINE = 0x40,
    SYN_DOT_NOT_NUL = 0x80,
    SYN_NEGATED_LIST_NOT_NEWLINE = 0x100,
    SYN_INTERVALS = 0x200,
    SYN_LIMITED_OPERATORS = 0x400, // no +, ? or alternation
    SYN_NEWLINE_ALTERNATION = 0x800,
    SYN_PLAIN_BRACES = 0x1000,
    SYN_PLAIN_PARENS = 0x2000,
    SYN_NO_BACK_REFERENCES = 0x4000,
    SYN_PLAIN_BAR = 0x8000,
    SYN_EMPTY_RANGE_ERROR = 0x10000,
    SYN_UNMATCHED_CLOSE_PAREN_LITERAL = 0x20000,
    SYN_FIRST_MATCH_ONLY = 0x40000, // do not look for a longer match
    SYN_NO_EXTENSION_OPERATORS = 0x80000,
    SYN_BAD_INTERVAL_LITERAL = 0x200000,
};

inline constexpr regex_syntax regex_syntax_default = 0;
inline constexpr regex_syntax regex_syntax_grep = 0xb06;
inline constexpr regex_syntax regex_syntax_posix_basic = 0x102c6;
inline constexpr regex_syntax regex_syntax_posix_extended = 0x3b2fc;

enum class regex_error {
    none,
    no_match,
    bad_pattern,
    bad_collation,
    bad_class,
    trailing_backslash,
    bad_back_reference,
    unmatched_bracket,
    unmatched_paren,
    unmatched_brace,
    bad_interval,
    bad_range,
    out_of_memory,
    bad_repetition,
    premature_end,
    too_big,
    unmatched_close_paren,
};

// The message of an error code.
const char* regerror(regex_error code);

using regex_byte_table = std::array<unsigned char, 256>;

// The steps that the searches of one pattern that backtrack may still take, all together.
struct regex_step_pool {
    std::size_t steps;
};

// A compiled pattern. It owns its storage; matching changes only what is left of its pool of steps, and what its
// automaton keeps of the states that it has made.
struct regex_pattern {
    std::string source; // the text it was compiled from
    std::vector<unsigned char> program;
    regex_syntax syntax = regex_syntax_default;
    std::optional<regex_byte_table> fastmap;   // the bytes that can begin a match
    std::optional<regex_byte_table> translate; // applied to pattern and subject: case folding
    unsigned re_nsub = 0;                      // the number of groups
    bool can_be_null = false;                  // it may match the empty string, so the fastmap is of no use
    bool no_sub = false;                       // nobody wants the groups' positions
    bool not_bol = false;                      // the subject does not begin a line
    bool not_eol = false;                      // nor end one
    bool newline_anchor = false;               // ^ and $ also match next to a newline
    std::vector<unsigned char> required_bytes; // (translated) bytes that every match holds, a few of them
    std::shared_ptr<const regex_automaton> automaton; // what most patterns are matched with
    std::shared_ptr<regex_step_pool> step_pool;        // shared with the copies that searches make
};

// Where the whole match (entry 0) or a group lies; -1 when the group took no part.
struct regex_span {
    int start = -1;
    int end = -1;
};
using regex_registers = std::vector<regex_span>;

// Patterns with back-references are matched by backtracking, which gives up when its stack of choices outgrows this
// many typical failure points, or when the searches of the pattern have taken every step of the pool that they share;
// a search that a short trial of a few steps for each byte decides takes nothing from the pool. So a command that
// tries such a pattern on many subjects decides each that is cheap, and ends within the pool however many it reads.
// Every other pattern is decided: by its automaton, in time that grows with the pattern times the subject; or, where
// its counted repetitions would make too large an automaton, from sets of places in the subject, each loop taking at
// most as many passes as the subject has places. Only the positions of such a pattern's groups are found by
// backtracking.
extern int regex_max_failures;

// Fills the pattern's pool of steps again, as compiling it does: for a pattern that is kept from one command to the
// next.
void regex_renew_step_pool(const regex_pattern& pattern);

// Whether a search with the pattern may take steps from its pool, so that what it answers may depend on the searches
// made before it. An automaton without counted loops answers every search itself.
bool regex_searches_share_steps(const regex_pattern& pattern);

// Called now and then during a long search, which what it throws ends. The debugger checks there for Ctrl-C.
inline void (*regex_interrupt_check)() = nullptr;

// What a search found. Only backtracking can leave it undecided.
enum class regex_answer { no_match, match, undecided };

// The compiler behind all three interfaces. It uses the pattern record's `translate` table.
regex_error regex_compile(std::string_view text, regex_syntax syntax, regex_pattern& pattern);

// Gives the pattern a fastmap, which lets searches skip places where no match can begin.
void regex_compile_fastmap(regex_pattern& pattern);

// Whether a subject that ends in TAIL, whatever comes before it, may hold a match where the bytes before TAIL alone
// hold none; false settles that it may not. True for a pattern that only backtracking decides.
bool regex_may_match_in_tail(const regex_pattern& pattern, std::string_view tail);

// The POSIX interface.

inline constexpr unsigned reg_extended = 1; // for `regcomp`
inline constexpr unsigned reg_icase = 2;
inline constexpr unsigned reg_newline = 4;
inline constexpr unsigned reg_nosub = 8;
inline constexpr unsigned reg_notbol = 1; // for `regexec`
inline constexpr unsigned reg_noteol = 2;

regex_error regcomp(regex_pattern& pattern, std::string_view text, unsigned flags);

// Whether the subject contains a match.
regex_answer regexec(const regex_pattern& pattern, std::string_view subject, std::span<regex_span> matches = {},
             unsigned flags = 0);

// The two-string interface: the subject is FIRST followed by SECOND, and a match ends at STOP at the latest.

inline constexpr int regex_no_match = -1;
inline constexpr int regex_gave_up = -2; // could not decide

// Sets the syntax of `regex_compile_pattern` and `re_comp`, and returns the previous one.
regex_syntax regex_set_syntax(regex_syntax syntax);

// Returns null, or the error's message.
const char* regex_compile_pattern(std::string_view text, regex_pattern& pattern);

// Tries the offsets from START to START + RANGE, backwards for a negative range, and returns the first that matches.
int regex_search_2(const regex_pattern& pattern, std::string_view first, std::string_view second, int start, int range,
                   regex_registers* registers, int stop);
int regex_search(const regex_pattern& pattern, std::string_view subject, int start, int range,
                 regex_registers* registers = nullptr);

// Tries one offset, and returns the length of the match.
int regex_match_2(const regex_pattern& pattern, std::string_view first, std::string_view second, int offset,
                  regex_registers* registers, int stop);
int regex_match(const regex_pattern& pattern, std::string_view subject, int offset,
                regex_registers* registers = nullptr);

// The single-pattern interface.

// Remembers the pattern and returns null, or keeps the previous one and returns the error's message. Without a text
// it only checks that there is a previous pattern.
const char* re_comp(std::optional<std::string_view> text);

// Whether the subject contains a match of the remembered pattern.
regex_answer re_exec(std::string_view subject);

// The text of the remembered pattern; empty when there is none.
std::string_view re_text();

} // namespace kiv

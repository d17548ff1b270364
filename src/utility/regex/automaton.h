// The automaton that a pattern without back-references is matched with: its byte code with every loop laid out as
// states and choices, and every counted repetition written out in full. A search runs all its paths side by side, so
// that it takes at most as many steps as the automaton has states for each byte of the subject. Private to the
// regular-expression library.
#pragma once

#include "utility/regex/program.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

// The states of the deterministic automaton that `regex_recognize` makes as the subjects need them.
struct regex_recognizer {
    static constexpr int unknown = -1; // a transition not yet made
    static constexpr int matched = -2;
    enum end_answer : std::uint8_t { end_unknown, end_matches, end_fails };
    struct state {
        std::vector<int> waiting; // the automaton's states that wait for a byte
        regex_side before;        // the side of the byte before
        end_answer end = end_unknown;
    };
    // Past these all states are forgotten, and made again as they are needed.
    static constexpr std::size_t most_states = 4096;
    static constexpr std::size_t most_held_states = std::size_t{1} << 20;

    std::vector<state> states;
    std::vector<int> transitions; // 256 for each state, by the next byte
    std::map<std::vector<int>, int> numbers; // by the waiting states and the side before, as its last entry
    std::size_t held_states = 0;
    std::size_t generation = 0; // counts the times that all were forgotten
    bool not_bol = false;       // the pattern's flags that they were made for
    bool not_eol = false;
    // Of one that reads the ends of subjects whose beginnings are not known (regex_may_match_in_tail): the state that
    // each first byte leads to, and by the side of that byte, whether a match may end just before it that the bytes
    // before it alone would not hold.
    std::vector<int> tail_entries;
    std::array<std::uint8_t, 4> tail_first_decides{};

    void clear();
};

struct regex_automaton {
    enum kind : std::uint8_t {
        consume, // a byte of the set `operand`
        choice,  // on at `next` first, and at `other` once everything along `next` has failed
        jump,    // on at `next`
        save,    // note the position in register slot `operand`
        test,    // a zero-width operation, the regex_op `operand`
        begin_iteration,
        // What an iteration that matched nothing does, by `operand`, one of the empty_iteration values.
        end_iteration,
        // The loop of a repetition without an upper bound stops after 32767 iterations in all, which only a long
        // subject can reach. A search that counts them starts counter `operand` at this,
        start_count,
        // and counts an iteration at this, noting when there are more than `other`.
        count_iteration,
        accept, // the end of the program
    };
    // An empty iteration before the last of those needed counts, and the next one goes on from the same place: it may
    // take bytes that this one could not, as when this one matched only an anchor. The last needed one, or the first
    // when none is needed, ends the repetition at `other`, and sets the groups in it. Any other would only repeat
    // what an iteration that went on from the same place does, and is dropped.
    enum empty_iteration : std::uint8_t { dropped, ends_repetition, goes_on };
    struct state {
        kind what = accept;
        int operand = 0;
        int next = 0; // of those that do not simply go on to the state after them
        int other = 0;
    };

    std::vector<state> states;
    std::vector<std::bitset<256>> sets; // of translated bytes
    // How many iterations of repetitions that can match empty nest, at most. Along with the state, a path keeps the
    // number of those it is in that began at the present position, the innermost ones.
    int deepest_iterations = 0;
    bool first_match_only = false;
    int counters = 0; // of such loops
    mutable std::unique_ptr<regex_recognizer> recognizer;
    mutable std::unique_ptr<regex_recognizer> tail_recognizer;
};

// The automaton of a compiled pattern; none when the pattern has back-references or its automaton would be too large.
std::shared_ptr<const regex_automaton> regex_build_automaton(const regex_pattern& pattern);

struct regex_simulation {
    int start = -1;         // of the match, -1 when there is none
    std::vector<int> slots; // slots 2n and 2n + 1 hold the start and end of group n; group 0 is the whole match
    // Counted, its way through a loop without an upper bound took more iterations than the loop allows; the answer is
    // then unknown.
    bool too_many_iterations = false;
};

// Looks for a match that begins at one of the offsets from FIRST to LAST that the fastmap allows and ends by STOP,
// and gives the leftmost one: the longest that begins there (an earlier one wins a tie), or for a pattern that
// accepts its first match, the first that a backtracking search would find; with the positions of its groups when
// they are wanted.
// With COUNTING, the iterations of loops without an upper bound are counted along the way that the match takes. Only
// a subject at least as long as their limit needs that: those ways are taken in the order that backtracking would try
// them, whatever their counts, so that a match whose way takes too many is no answer.
regex_simulation regex_simulate(const regex_pattern& pattern, std::string_view subject, int first, int last, int stop,
                                bool wants_groups, bool counting = false);

// Whether the subject holds a match, found without positions by a deterministic automaton made from the pattern's.
bool regex_recognize(const regex_pattern& pattern, std::string_view subject);

// Whether a subject that ends in TAIL may hold a match, whatever comes before TAIL, where the bytes before it alone
// hold none.
bool regex_recognize_in_tail(const regex_pattern& pattern, std::string_view tail);

// A pattern that has an automaton is first matched by backtracking, for at most this many steps for each byte of its
// program and subject.
extern std::size_t regex_backtracking_trial;

// The steps that a pattern's pool holds when it is compiled or renewed.
extern std::size_t regex_pooled_steps;

// Where the first match in the whole subject begins, or regex_no_match or regex_gave_up; with the positions of the
// groups too when they are wanted.
int regex_find_first(const regex_pattern& pattern, std::string_view subject, regex_registers& registers,
                     bool wants_groups);

// Whether the subject holds a match: 0, regex_no_match or regex_gave_up.
int regex_find_any(const regex_pattern& pattern, std::string_view subject);

} // namespace kiv

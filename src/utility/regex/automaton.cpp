// Building a pattern's automaton from its byte code, and running it over a subject.
#include "utility/regex/automaton.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kiv {
namespace {

constexpr std::size_t most_states = std::size_t{1} << 16;
constexpr int deepest_nesting = 500;
constexpr int count_limit = 32767; // an interval's missing upper bound

// Thrown when a pattern cannot have an automaton.
struct no_automaton {};

// The alternatives of the alternation whose first choice is at a position, and where the alternation ends. Each but
// the last ends in a jump, which leads to the jump that ends the next, and so on to the end of the alternation.
struct alternation {
    std::vector<std::pair<int, int>> alternatives;
    int end = 0;
};

alternation alternatives_at(const regex_program& program, int pc)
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

// Of the byte code from BEGIN to END.
bool can_match_empty(const regex_program& program, int begin, int end)
{
    for (int pc = begin; pc < end;) {
        switch (program.op(pc)) {
        case op_on_failure_jump: {
            const alternation alternation = alternatives_at(program, pc);
            if (std::ranges::none_of(alternation.alternatives,
                                     [&](auto alternative) { return can_match_empty(program, alternative.first,
                                                                                    alternative.second); }))
                return false;
            pc = alternation.end;
            break;
        }
        case op_repeat:
            if (program.least_count(pc) > 0 &&
                !can_match_empty(program, program.next(pc), program.target(pc) - regex_jump_size))
                return false;
            pc = program.target(pc);
            break;
        default:
            if (program.consumes_bytes(pc))
                return false;
            pc = program.next(pc);
        }
    }
    return true;
}

class builder {
public:
    builder(const regex_pattern& pattern, regex_automaton& automaton) : program_(pattern), automaton_(automaton) {}

    void build(int end)
    {
        sequence(0, end);
        add({.what = regex_automaton::accept});
    }

private:
    using state = regex_automaton::state;

    int size() const { return static_cast<int>(automaton_.states.size()); }
    state& at(int index) { return automaton_.states[static_cast<std::size_t>(index)]; }

    int add(state added)
    {
        if (automaton_.states.size() == most_states)
            throw no_automaton();
        automaton_.states.push_back(added);
        return size() - 1;
    }

    void consume(const std::bitset<256>& set)
    {
        auto [known, is_new] = set_numbers_.try_emplace(set, static_cast<int>(automaton_.sets.size()));
        if (is_new)
            automaton_.sets.push_back(set);
        add({.what = regex_automaton::consume, .operand = known->second});
    }

    void sequence(int pc, int end);
    void repetition(int pc);

    const regex_program program_;
    regex_automaton& automaton_;
    std::unordered_map<std::bitset<256>, int> set_numbers_;
    int depth_ = 0;
    int iteration_depth_ = 0;
};

void builder::sequence(int pc, int end)
{
    if (++depth_ > deepest_nesting)
        throw no_automaton();
    while (pc < end) {
        const regex_op op = program_.op(pc);
        if (op == op_exact) {
            for (const unsigned char c : program_.counted_bytes(pc))
                consume(std::bitset<256>().set(c));
        } else if (program_.consumes_bytes(pc)) {
            std::bitset<256> set;
            for (int c = 0; c < 256; ++c)
                set[static_cast<std::size_t>(c)] = program_.accepts(pc, static_cast<unsigned char>(c));
            consume(set);
        } else if (op == op_group_start || op == op_group_end) {
            add({.what = regex_automaton::save, .operand = 2 * program_.byte_operand(pc) + (op == op_group_end)});
        } else if (op == op_back_reference) {
            throw no_automaton();
        } else if (op == op_on_failure_jump) {
            const alternation alternation = alternatives_at(program_, pc);
            std::vector<int> exits;
            for (std::size_t i = 0; i < alternation.alternatives.size(); ++i) {
                const auto [begin, alternative_end] = alternation.alternatives[i];
                const bool is_last = i + 1 == alternation.alternatives.size();
                const int choice = is_last ? -1 : add({.what = regex_automaton::choice});
                if (!is_last)
                    at(choice).next = size();
                sequence(begin, alternative_end);
                if (!is_last) {
                    exits.push_back(add({.what = regex_automaton::jump}));
                    at(choice).other = size();
                }
            }
            for (const int exit : exits)
                at(exit).next = size();
            pc = alternation.end;
            continue;
        } else if (op == op_repeat) {
            repetition(pc);
            pc = program_.target(pc);
            continue;
        } else if (op != op_succeed) {
            add({.what = regex_automaton::test, .operand = op});
        }
        pc = program_.next(pc);
    }
    --depth_;
}

// The needed iterations one after another, then the optional ones, each inside the one before; or a loop, which
// ends where it would come back to its choice at the position where it made it. An iteration that can match empty
// is marked at both ends, so that one that does can go on to the next, end the repetition or be dropped.
void builder::repetition(int pc)
{
    const int least = program_.least_count(pc);
    const int greatest = program_.greatest_count(pc);
    const int body = program_.next(pc);
    const int body_end = program_.target(pc) - regex_jump_size;
    const bool unbounded = greatest >= count_limit;
    automaton_.has_unbounded_interval |= greatest == count_limit;
    const bool may_be_empty = can_match_empty(program_, body, body_end);

    std::vector<int> ends; // of the iterations that end the repetition when empty
    const auto iteration = [&](int number) {
        if (!may_be_empty)
            return sequence(body, body_end);
        add({.what = regex_automaton::begin_iteration});
        ++iteration_depth_;
        automaton_.deepest_iterations = std::max(automaton_.deepest_iterations, iteration_depth_);
        sequence(body, body_end);
        --iteration_depth_;
        const regex_automaton::empty_iteration empty = number < least                ? regex_automaton::goes_on
                                                       : number <= std::max(1, least) ? regex_automaton::ends_repetition
                                                                                      : regex_automaton::dropped;
        const int end = add({.what = regex_automaton::end_iteration, .operand = empty});
        if (empty == regex_automaton::ends_repetition)
            ends.push_back(end);
    };

    int number = 1;
    for (; number <= least; ++number)
        iteration(number);
    std::vector<int> choices;
    for (; number <= greatest && (!unbounded || (number == 1 && may_be_empty)); ++number) {
        choices.push_back(add({.what = regex_automaton::choice}));
        at(choices.back()).next = size();
        iteration(number);
    }
    if (unbounded) {
        const int loop = add({.what = regex_automaton::choice});
        at(loop).next = size();
        iteration(number);
        at(add({.what = regex_automaton::jump})).next = loop;
        choices.push_back(loop);
    }
    for (const int choice : choices)
        at(choice).other = size();
    for (const int end : ends)
        at(end).other = size();
}

// The scratch space of the simulations, kept from one search to the next.
struct simulation_space {
    struct thread {
        int state;
        int fresh; // iterations that began at this position
        int row;   // of its registers
    };
    struct thread_list {
        std::vector<thread> threads;
        std::vector<int> registers;
        void clear()
        {
            threads.clear();
            registers.clear();
        }
    };
    // An entry to follow, or with a state of -1, a register to restore on the way back.
    struct pending {
        int state;
        int fresh;
        int slot = 0;
        int value = 0;
    };

    thread_list current, next;
    std::vector<pending> stack;
    std::vector<int> working;
    std::vector<std::uint32_t> marks; // the stamp of the position at which each state and count was last reached
    std::uint32_t base = 1;
};

class simulation {
public:
    simulation(const regex_pattern& pattern, std::string_view subject, int stop, bool wants_groups)
        : pattern_(pattern), automaton_(*pattern.automaton), subject_(subject), stop_(stop),
          slots_(wants_groups ? 2 * (static_cast<int>(pattern.re_nsub) + 1) : 2), space_(space())
    {
        const std::size_t states = automaton_.states.size() * std::size_t(automaton_.deepest_iterations + 1);
        const std::uint64_t stamps = subject.size() + 2;
        if (space_.marks.size() < states || space_.base + stamps >= UINT32_MAX) {
            space_.marks.assign(std::max(states, space_.marks.size()), 0);
            space_.base = 1;
        }
        base_ = space_.base;
        space_.base += static_cast<std::uint32_t>(stamps);
        space_.current.clear();
        space_.next.clear();
        space_.working.assign(static_cast<std::size_t>(slots_), -1);
    }

    regex_simulation run(int first, int last, bool any);

private:
    using thread_list = simulation_space::thread_list;

    static simulation_space& space()
    {
        thread_local simulation_space kept;
        return kept;
    }

    std::uint32_t stamp(int position) const { return base_ + static_cast<std::uint32_t>(position); }
    unsigned char byte_at(int position) const
    {
        const auto c = static_cast<unsigned char>(subject_[static_cast<std::size_t>(position)]);
        return pattern_.translate ? (*pattern_.translate)[c] : c;
    }
    bool may_start(int position) const
    {
        if (!pattern_.fastmap || pattern_.can_be_null)
            return true;
        return position < static_cast<int>(subject_.size()) && (*pattern_.fastmap)[byte_at(position)];
    }
    bool is_word_at(int position) const
    {
        return position >= 0 && position < static_cast<int>(subject_.size()) &&
               is_regex_word_char(subject_[static_cast<std::size_t>(position)]);
    }
    bool holds(regex_op op, int position) const;
    void follow(thread_list& list, int from, int fresh, int position);

    const regex_pattern& pattern_;
    const regex_automaton& automaton_;
    const std::string_view subject_;
    const int stop_;
    const int slots_;
    simulation_space& space_;
    std::uint32_t base_ = 0;
};

bool simulation::holds(regex_op op, int position) const
{
    const bool at_start = position == 0;
    const bool at_end = position == static_cast<int>(subject_.size());
    const bool word_before = is_word_at(position - 1);
    const bool word_after = is_word_at(position);
    switch (op) {
    case op_line_start:
        return at_start ? !pattern_.not_bol
                        : pattern_.newline_anchor && subject_[static_cast<std::size_t>(position) - 1] == '\n';
    case op_line_end:
        return at_end ? !pattern_.not_eol : pattern_.newline_anchor && subject_[static_cast<std::size_t>(position)] == '\n';
    case op_buffer_start: return at_start;
    case op_buffer_end: return at_end;
    case op_word_begin: return !word_before && word_after;
    case op_word_end: return word_before && !word_after;
    case op_word_boundary: return at_start || at_end || word_before != word_after;
    default: return !(at_start || at_end || word_before != word_after);
    }
}

// Adds to LIST, in the order a backtracking search would come to them, the states that consume a byte or accept and
// are reached from FROM at POSITION without consuming one, with the registers in `working`. FRESH counts the
// iterations that began at this position. A state already reached at this position with the same count has all it
// could lead to in hand already.
void simulation::follow(thread_list& list, int from, int fresh, int position)
{
    std::vector<simulation_space::pending>& stack = space_.stack;
    std::vector<int>& working = space_.working;
    const std::uint32_t now = stamp(position);
    const std::size_t counts = std::size_t(automaton_.deepest_iterations + 1);
    stack.push_back({from, fresh});
    while (!stack.empty()) {
        const simulation_space::pending entry = stack.back();
        stack.pop_back();
        if (entry.state < 0) {
            working[static_cast<std::size_t>(entry.slot)] = entry.value;
            continue;
        }
        std::uint32_t& mark = space_.marks[static_cast<std::size_t>(entry.state) * counts + std::size_t(entry.fresh)];
        if (mark == now)
            continue;
        mark = now;
        const regex_automaton::state& state = automaton_.states[static_cast<std::size_t>(entry.state)];
        switch (state.what) {
        case regex_automaton::consume:
        case regex_automaton::accept:
            list.threads.push_back({entry.state, entry.fresh, static_cast<int>(list.registers.size())});
            list.registers.insert(list.registers.end(), working.begin(), working.end());
            break;
        case regex_automaton::choice:
            stack.push_back({state.other, entry.fresh});
            stack.push_back({state.next, entry.fresh});
            break;
        case regex_automaton::jump: stack.push_back({state.next, entry.fresh}); break;
        case regex_automaton::save:
            if (state.operand < slots_) {
                int& slot = working[static_cast<std::size_t>(state.operand)];
                stack.push_back({-1, 0, state.operand, slot});
                slot = position;
            }
            stack.push_back({entry.state + 1, entry.fresh});
            break;
        case regex_automaton::test:
            if (holds(static_cast<regex_op>(state.operand), position))
                stack.push_back({entry.state + 1, entry.fresh});
            break;
        case regex_automaton::begin_iteration: stack.push_back({entry.state + 1, entry.fresh + 1}); break;
        case regex_automaton::end_iteration:
            if (entry.fresh == 0)
                stack.push_back({entry.state + 1, 0});
            else if (state.operand == regex_automaton::goes_on)
                stack.push_back({entry.state + 1, entry.fresh - 1});
            else if (state.operand == regex_automaton::ends_repetition)
                stack.push_back({state.other, entry.fresh - 1});
            break;
        }
    }
}

regex_simulation simulation::run(int first, int last, bool any)
{
    regex_simulation best;
    thread_list* current = &space_.current;
    thread_list* next = &space_.next;
    const auto registers_of = [&](const thread_list& list, const simulation_space::thread& thread) {
        return list.registers.begin() + thread.row;
    };
    for (int position = first;; ++position) {
        if (best.start < 0 && position <= last && may_start(position)) {
            std::ranges::fill(space_.working, -1);
            space_.working[0] = position;
            follow(*current, 0, 0, position);
        }
        if (current->threads.empty()) {
            if (best.start >= 0 || position >= last)
                break;
            continue;
        }
        next->clear();
        for (const simulation_space::thread& thread : current->threads) {
            const auto registers = registers_of(*current, thread);
            const int start = registers[0];
            // Leftmost first: once a match is known, none that begins later counts.
            if (best.start >= 0 && start > best.start)
                continue;
            const regex_automaton::state& state = automaton_.states[static_cast<std::size_t>(thread.state)];
            if (state.what == regex_automaton::accept) {
                // A match from an earlier start, or a longer one from the same; at one position the first one wins.
                if (best.start < 0 || start < best.start || automaton_.first_match_only ||
                    position > best.slots[1]) {
                    best.start = start;
                    best.slots.assign(registers, registers + slots_);
                    best.slots[1] = position;
                }
                if (any)
                    return best;
                // The backtracking search would have found this before any of the paths after it.
                if (automaton_.first_match_only)
                    break;
                continue;
            }
            if (position < stop_ && automaton_.sets[static_cast<std::size_t>(state.operand)][byte_at(position)]) {
                std::copy(registers, registers + slots_, space_.working.begin());
                follow(*next, thread.state + 1, 0, position + 1);
            }
        }
        std::swap(current, next);
        if (current->threads.empty() && (best.start >= 0 || position >= last))
            break;
    }
    return best;
}

} // namespace

std::shared_ptr<const regex_automaton> regex_build_automaton(const regex_pattern& pattern)
{
    auto automaton = std::make_shared<regex_automaton>();
    const regex_program program(pattern);
    int end = program.size();
    if ((pattern.syntax & SYN_FIRST_MATCH_ONLY) && end > 0 && program.op(end - 1) == op_succeed) {
        automaton->first_match_only = true;
        --end;
    }
    try {
        builder(pattern, *automaton).build(end);
    } catch (no_automaton) {
        return nullptr;
    }
    return automaton;
}

regex_simulation regex_simulate(const regex_pattern& pattern, std::string_view subject, int first, int last, int stop,
                                bool wants_groups, bool any)
{
    return simulation(pattern, subject, stop, wants_groups).run(first, last, any);
}

} // namespace kiv

// Building a pattern's automaton from its byte code, and running it over a subject.
#include "utility/regex/automaton.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

namespace kiv {
namespace {

constexpr std::size_t most_states = std::size_t{1} << 16;
constexpr int deepest_nesting = 500;
constexpr int count_limit = 32767; // an interval's missing upper bound

// Thrown when a pattern cannot have an automaton.
struct no_automaton {};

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
        // An interval without an upper bound allows 32767 iterations in all.
        const int counter = greatest == count_limit ? automaton_.counters++ : -1;
        if (counter >= 0)
            add({.what = regex_automaton::start_count, .operand = counter});
        const int loop = add({.what = regex_automaton::choice});
        at(loop).next = size();
        if (counter >= 0)
            add({.what = regex_automaton::count_iteration, .operand = counter, .other = count_limit - (number - 1)});
        iteration(number);
        at(add({.what = regex_automaton::jump})).next = loop;
        choices.push_back(loop);
    }
    for (const int choice : choices)
        at(choice).other = size();
    for (const int end : ends)
        at(end).other = size();
}

// An entry of the walk over the states reached without consuming a byte, or with a state of -1, a register to restore
// on the way back.
struct pending {
    int state;
    int fresh; // iterations that began at this position
    int slot = 0;
    int value = 0;
};

// A set of numbers that a new stamp empties at once: an entry of another stamp is a free slot.
class stamped_set {
public:
    // Whether the number is new to the set under this stamp.
    bool insert(std::uint64_t key, std::uint32_t stamp)
    {
        if (stamp != stamp_) {
            stamp_ = stamp;
            used_ = 0;
        }
        if (2 * (used_ + 1) > slots_.size())
            grow();
        for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].stamp != stamp) {
                slots_[i] = {key, stamp};
                ++used_;
                return true;
            }
            if (slots_[i].key == key)
                return false;
        }
    }

    // After the stamps begin again, or when it has grown large.
    void forget() { *this = {}; }
    std::size_t size() const { return slots_.size(); }

private:
    struct slot {
        std::uint64_t key = 0;
        std::uint32_t stamp = 0;
    };

    std::size_t slot_of(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> 20) & (slots_.size() - 1);
    }

    void grow()
    {
        std::vector<slot> old = std::exchange(slots_, std::vector<slot>(std::max<std::size_t>(1024, 2 * slots_.size())));
        used_ = 0;
        for (const slot& kept : old)
            if (kept.stamp == stamp_)
                insert(kept.key, stamp_);
    }

    std::vector<slot> slots_;
    std::uint32_t stamp_ = 0;
    std::size_t used_ = 0;
};

// What the walks leave behind for the next: their stack, and the stamp of the walk in which each state and count of
// fresh iterations was last reached. When there would be too many of those for a table, one that counts fresh
// iterations is held in a set instead.
struct walk_space {
    static constexpr std::size_t most_marks = std::size_t{1} << 20;

    std::vector<pending> stack;
    std::vector<std::uint32_t> marks;
    std::uint32_t base = 1;
    stamped_set fresh_marks;
    std::size_t counts = 1; // the table's entries for each state

    // Makes room for the walks of one search over an automaton and returns the first of its COUNT stamps.
    std::uint32_t begin(const regex_automaton& automaton, std::uint64_t count)
    {
        counts = std::size_t(automaton.deepest_iterations + 1);
        if (automaton.states.size() * counts > most_marks)
            counts = 1;
        const std::size_t entries = automaton.states.size() * counts;
        if (marks.size() < entries || base + count >= UINT32_MAX) {
            marks.assign(std::max(entries, marks.size()), 0);
            fresh_marks.forget();
            base = 1;
        }
        return std::exchange(base, base + static_cast<std::uint32_t>(count));
    }

    // Whether the walk of this stamp reaches the state with that count for the first time.
    bool first_reach(std::uint32_t stamp, int state, int fresh)
    {
        if (std::size_t(fresh) < counts)
            return std::exchange(marks[std::size_t(state) * counts + std::size_t(fresh)], stamp) != stamp;
        return fresh_marks.insert(std::uint64_t(std::uint32_t(state)) << 32 | std::uint32_t(fresh), stamp);
    }

    // What a search grew beyond the table is given back after it.
    void end()
    {
        if (fresh_marks.size() > most_marks / 16)
            fresh_marks.forget();
        if (stack.capacity() > most_marks / 16)
            stack = {};
    }
};

// Where the working registers of a walk keep what it counts: the iterations of each loop without an upper bound, and
// then whether some loop had more than it allows. None when it does not count.
struct count_slots {
    int first = -1;

    bool counts() const { return first >= 0; }
    std::size_t of(int counter) const { return static_cast<std::size_t>(first + counter); }
};

// Every state that consumes a byte or accepts and is reached from the entries on the stack without consuming one, at a
// place between bytes of these sides, in the order that a backtracking search would come to them. A state already
// reached in this walk with the same count of fresh iterations has all that it could lead to in hand. REACH(state,
// fresh) takes each; a save notes POSITION in WORKING, when it holds that slot.
template <typename Reach>
void walk(const regex_automaton& automaton, const regex_pattern& pattern, walk_space& space, std::uint32_t stamp,
          regex_sides sides, int position, std::span<int> working, count_slots counted, Reach&& reach)
{
    std::vector<pending>& stack = space.stack;
    const auto set = [&](std::size_t slot, int value) {
        stack.push_back({-1, 0, static_cast<int>(slot), working[slot]});
        working[slot] = value;
    };
    while (!stack.empty()) {
        const pending entry = stack.back();
        stack.pop_back();
        if (entry.state < 0) {
            working[static_cast<std::size_t>(entry.slot)] = entry.value;
            continue;
        }
        if (!space.first_reach(stamp, entry.state, entry.fresh))
            continue;
        const regex_automaton::state& state = automaton.states[static_cast<std::size_t>(entry.state)];
        switch (state.what) {
        case regex_automaton::consume:
        case regex_automaton::accept: reach(entry.state, entry.fresh); break;
        case regex_automaton::choice:
            stack.push_back({state.other, entry.fresh});
            stack.push_back({state.next, entry.fresh});
            break;
        case regex_automaton::jump: stack.push_back({state.next, entry.fresh}); break;
        case regex_automaton::save:
            // Restored on the way back, after the states that this one leads to.
            if (state.operand < (counted.counts() ? counted.first : static_cast<int>(working.size())))
                set(static_cast<std::size_t>(state.operand), position);
            stack.push_back({entry.state + 1, entry.fresh});
            break;
        case regex_automaton::start_count:
            if (counted.counts())
                set(counted.of(state.operand), 0);
            stack.push_back({entry.state + 1, entry.fresh});
            break;
        case regex_automaton::count_iteration:
            if (counted.counts()) {
                const int count = working[counted.of(state.operand)] + 1;
                set(counted.of(state.operand), count);
                if (count > state.other)
                    set(counted.of(automaton.counters), 1);
            }
            stack.push_back({entry.state + 1, entry.fresh});
            break;
        case regex_automaton::test:
            if (regex_assertion_holds(pattern, static_cast<regex_op>(state.operand), sides))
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

// Calls the debugger's check for an interrupt once in so many bytes of a subject.
constexpr int bytes_between_interrupt_checks = 64;

void check_interrupt(int position)
{
    if (regex_interrupt_check && position % bytes_between_interrupt_checks == 0)
        regex_interrupt_check();
}

thread_local walk_space kept_space;

// Lends the walk space to one search, and takes back what it grew too large, however the search ends.
class borrowed_space {
public:
    borrowed_space() = default;
    borrowed_space(const borrowed_space&) = delete;
    borrowed_space& operator=(const borrowed_space&) = delete;
    ~borrowed_space() { kept_space.end(); }
    walk_space& operator*() const { return kept_space; }
};

// The scratch space of the simulations, kept from one search to the next.
struct thread_lists {
    struct thread {
        int state;
        int row; // of its registers
    };
    struct list {
        std::vector<thread> threads;
        std::vector<int> registers;
        void clear()
        {
            threads.clear();
            registers.clear();
        }
    };

    list current, next;
    std::vector<int> working;

    // What one search grew them to beyond this is given back after it.
    static constexpr std::size_t kept_registers = std::size_t{1} << 18;

    void end()
    {
        for (list* kept : {&current, &next})
            if (kept->registers.capacity() > kept_registers)
                *kept = {};
    }
};

thread_local thread_lists kept_lists;

class simulation {
public:
    simulation(const regex_pattern& pattern, std::string_view subject, int stop, bool wants_groups, bool counting)
        : pattern_(pattern), automaton_(*pattern.automaton), subject_(subject), stop_(stop),
          slots_(wants_groups ? 2 * (static_cast<int>(pattern.re_nsub) + 1) : 2),
          counted_{counting && automaton_.counters > 0 ? slots_ : -1},
          width_(slots_ + (counted_.counts() ? automaton_.counters + 1 : 0)), space_(*borrowed_), lists_(kept_lists)
    {
        base_ = space_.begin(automaton_, subject.size() + 2);
        lists_.current.clear();
        lists_.next.clear();
        lists_.working.assign(static_cast<std::size_t>(width_), -1);
    }
    simulation(const simulation&) = delete;
    simulation& operator=(const simulation&) = delete;
    ~simulation() { lists_.end(); }

    regex_simulation run(int first, int last);

private:
    using thread_list = thread_lists::list;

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
    void follow(thread_list& list, int from, int position);

    const regex_pattern& pattern_;
    const regex_automaton& automaton_;
    const std::string_view subject_;
    const int stop_;
    const int slots_; // of the groups
    const count_slots counted_;
    const int width_; // of each thread's registers
    borrowed_space borrowed_;
    walk_space& space_;
    thread_lists& lists_;
    std::uint32_t base_ = 0;
};

// Adds to LIST the threads that go on from FROM at POSITION, with the registers in `working`.
void simulation::follow(thread_list& list, int from, int position)
{
    std::vector<int>& working = lists_.working;
    space_.stack.push_back({from, 0});
    walk(automaton_, pattern_, space_, stamp(position), regex_sides_at(subject_, position), position, working, counted_,
         [&](int state, int) {
             list.threads.push_back({state, static_cast<int>(list.registers.size())});
             list.registers.insert(list.registers.end(), working.begin(), working.end());
         });
}

regex_simulation simulation::run(int first, int last)
{
    regex_simulation best;
    thread_list* current = &lists_.current;
    thread_list* next = &lists_.next;
    const auto registers_of = [&](const thread_list& list, const thread_lists::thread& thread) {
        return list.registers.begin() + thread.row;
    };
    for (int position = first;; ++position) {
        check_interrupt(position);
        if (best.start < 0 && position <= last && may_start(position)) {
            std::ranges::fill(lists_.working, -1);
            lists_.working[0] = position;
            follow(*current, 0, position);
        }
        if (current->threads.empty()) {
            if (best.start >= 0 || position >= last)
                break;
            continue;
        }
        next->clear();
        for (const thread_lists::thread& thread : current->threads) {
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
                    best.too_many_iterations = counted_.counts() && registers[counted_.of(automaton_.counters)] == 1;
                }
                // The backtracking search would have found this before any of the paths after it.
                if (automaton_.first_match_only)
                    break;
                continue;
            }
            if (position < stop_ && automaton_.sets[static_cast<std::size_t>(state.operand)][byte_at(position)]) {
                std::copy(registers, registers + width_, lists_.working.begin());
                follow(*next, thread.state + 1, position + 1);
            }
        }
        std::swap(current, next);
        if (current->threads.empty() && (best.start >= 0 || position >= last))
            break;
    }
    return best;
}

// Whether a subject holds a match, when nothing else is asked: the automaton's states run as one set, and each set that
// waits for a byte, with the side of the byte before it, becomes a state of a deterministic automaton, made as the
// subjects need it and kept with the pattern, so that once made a byte costs one look-up. A new match may begin at
// every place, so the automaton's first state is added to each set.
class recognizer {
public:
    recognizer(const regex_pattern& pattern, regex_recognizer& made)
        : pattern_(pattern), automaton_(*pattern.automaton), made_(made)
    {
        if (made_.not_bol != pattern.not_bol || made_.not_eol != pattern.not_eol) {
            made_.clear();
            made_.not_bol = pattern.not_bol;
            made_.not_eol = pattern.not_eol;
        }
    }

    bool matches(std::string_view subject)
    {
        return matches_from(state_of({}, regex_side::edge), subject) == regex_recognizer::matched;
    }

    // The bytes before the tail may have left the automaton in any state that waits for a byte, after a byte of any
    // side: the first byte of the tail leads from all of those at once. A match that this finds ending just before
    // the tail is one that the bytes before would hold alone, unless its way passed an anchor or a word test that
    // the first byte of the tail decides otherwise than the end of the subject would.
    bool matches_in_tail(std::string_view tail)
    {
        if (tail.empty())
            return false;
        const auto first = static_cast<unsigned char>(tail[0]);
        if (first_byte_decides(regex_side_of(first)))
            return true;
        if (made_.tail_entries.empty())
            made_.tail_entries.assign(256, regex_recognizer::unknown);
        int current = made_.tail_entries[first];
        if (current == regex_recognizer::unknown) {
            const std::size_t generation = made_.generation;
            current = entry_of(first);
            if (generation == made_.generation)
                made_.tail_entries[first] = current;
        }
        return matches_from(current, tail.substr(1)) == regex_recognizer::matched;
    }

private:
    // Reads the rest of a subject from a state: `matched`, or the state that its end leaves.
    int matches_from(int current, std::string_view rest)
    {
        for (std::size_t position = 0; position < rest.size(); ++position) {
            check_interrupt(static_cast<int>(position));
            const auto c = static_cast<unsigned char>(rest[position]);
            int next = made_.transitions[std::size_t(current) * 256 + c];
            if (next == regex_recognizer::unknown) {
                const std::size_t generation = made_.generation;
                next = step(current, c);
                if (generation == made_.generation)
                    made_.transitions[std::size_t(current) * 256 + c] = next;
            }
            if (next == regex_recognizer::matched)
                return next;
            current = next;
        }
        return ends_in_match(current) ? regex_recognizer::matched : current;
    }

    // Every state that waits for a byte after one was read, and the first state, where each match may begin.
    std::vector<int> all_waiting() const
    {
        std::vector<int> waiting{0};
        for (std::size_t state = 0; state < automaton_.states.size(); ++state)
            if (automaton_.states[state].what == regex_automaton::consume)
                waiting.push_back(static_cast<int>(state) + 1);
        return waiting;
    }

    // Walks from the states at a place between bytes of these sides: whether one of them accepts, and with CONSUMING,
    // the states that consume a byte.
    bool walk_from(std::span<const int> from, regex_sides sides, std::vector<int>* consuming)
    {
        walk_space& space = *borrowed_;
        const std::uint32_t stamp = space.begin(automaton_, 1);
        for (const int state : from)
            space.stack.push_back({state, 0});
        bool accepts = false;
        walk(automaton_, pattern_, space, stamp, sides, 0, {}, {}, [&](int state, int) {
            if (automaton_.states[std::size_t(state)].what == regex_automaton::accept)
                accepts = true;
            else if (consuming)
                consuming->push_back(state);
        });
        return accepts;
    }

    static constexpr regex_side any_side[] = {regex_side::edge, regex_side::newline, regex_side::word,
                                              regex_side::other};

    // Whether, from some state after a byte of some side, a match may end just before a byte of side AFTER where it
    // would not end at the end of the subject. Patterns too large to tell so may.
    bool first_byte_decides(regex_side after)
    {
        enum : std::uint8_t { unknown, decides, does_not };
        std::uint8_t& known = made_.tail_first_decides[static_cast<std::size_t>(after)];
        if (known != unknown)
            return known == decides;
        constexpr std::size_t most_states_tried = 1024;
        const bool tests = std::ranges::any_of(automaton_.states, [](const regex_automaton::state& state) {
            return state.what == regex_automaton::test;
        });
        bool found = tests && automaton_.states.size() > most_states_tried;
        if (tests && !found)
            for (const int state : all_waiting())
                for (const regex_side before : any_side)
                    if (walk_from({&state, 1}, {before, after}, nullptr) &&
                        !walk_from({&state, 1}, {before, regex_side::edge}, nullptr))
                        found = true;
        known = found ? decides : does_not;
        return found;
    }

    // The state that the first byte of a tail leads to from every state that waits.
    int entry_of(unsigned char c)
    {
        const std::vector<int> from = all_waiting();
        std::vector<int> consuming;
        for (const regex_side before : any_side)
            walk_from(from, {before, regex_side_of(c)}, &consuming);
        const unsigned char translated = pattern_.translate ? (*pattern_.translate)[c] : c;
        std::vector<int> waiting;
        for (const int state : consuming)
            if (automaton_.sets[std::size_t(automaton_.states[std::size_t(state)].operand)][translated])
                waiting.push_back(state + 1);
        std::ranges::sort(waiting);
        waiting.erase(std::ranges::unique(waiting).begin(), waiting.end());
        return state_of(std::move(waiting), regex_side_of(c));
    }

    // The states that a set leads to at a place between bytes of these sides, which consume a byte; none when one of
    // them accepts.
    std::optional<std::vector<int>> reached(int from, regex_sides sides)
    {
        walk_space& space = *borrowed_;
        const std::uint32_t stamp = space.begin(automaton_, 1);
        space.stack.push_back({0, 0});
        for (const int state : made_.states[std::size_t(from)].waiting)
            space.stack.push_back({state, 0});
        std::vector<int> consuming;
        bool accepts = false;
        walk(automaton_, pattern_, space, stamp, sides, 0, {}, {}, [&](int state, int) {
            if (automaton_.states[std::size_t(state)].what == regex_automaton::accept)
                accepts = true;
            else
                consuming.push_back(state);
        });
        if (accepts)
            return std::nullopt;
        return consuming;
    }

    int step(int from, unsigned char c)
    {
        const regex_sides sides{made_.states[std::size_t(from)].before, regex_side_of(c)};
        const std::optional<std::vector<int>> consuming = reached(from, sides);
        if (!consuming)
            return regex_recognizer::matched;
        const unsigned char translated = pattern_.translate ? (*pattern_.translate)[c] : c;
        std::vector<int> waiting;
        for (const int state : *consuming)
            if (automaton_.sets[std::size_t(automaton_.states[std::size_t(state)].operand)][translated])
                waiting.push_back(state + 1);
        std::ranges::sort(waiting);
        waiting.erase(std::ranges::unique(waiting).begin(), waiting.end());
        return state_of(std::move(waiting), sides.after);
    }

    bool ends_in_match(int state)
    {
        regex_recognizer::state& at_end = made_.states[std::size_t(state)];
        if (at_end.end == regex_recognizer::end_unknown)
            at_end.end = reached(state, {at_end.before, regex_side::edge}) ? regex_recognizer::end_fails
                                                                            : regex_recognizer::end_matches;
        return made_.states[std::size_t(state)].end == regex_recognizer::end_matches;
    }

    // The number of the state; one that is new may first make room by forgetting all the others.
    int state_of(std::vector<int> waiting, regex_side before)
    {
        waiting.push_back(static_cast<int>(before));
        if (const auto known = made_.numbers.find(waiting); known != made_.numbers.end())
            return known->second;
        if (made_.states.size() == regex_recognizer::most_states ||
            made_.held_states + waiting.size() > regex_recognizer::most_held_states)
            made_.clear();
        const int number = static_cast<int>(made_.states.size());
        made_.held_states += waiting.size();
        made_.numbers.emplace(waiting, number);
        waiting.pop_back();
        made_.states.push_back({.waiting = std::move(waiting), .before = before});
        made_.transitions.resize(made_.states.size() * 256, regex_recognizer::unknown);
        return number;
    }

    const regex_pattern& pattern_;
    const regex_automaton& automaton_;
    regex_recognizer& made_;
    borrowed_space borrowed_;
};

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
                                bool wants_groups, bool counting)
{
    return simulation(pattern, subject, stop, wants_groups, counting).run(first, last);
}

bool regex_recognize(const regex_pattern& pattern, std::string_view subject)
{
    const regex_automaton& automaton = *pattern.automaton;
    if (!automaton.recognizer)
        automaton.recognizer = std::make_unique<regex_recognizer>();
    return recognizer(pattern, *automaton.recognizer).matches(subject);
}

bool regex_recognize_in_tail(const regex_pattern& pattern, std::string_view tail)
{
    const regex_automaton& automaton = *pattern.automaton;
    if (!automaton.tail_recognizer)
        automaton.tail_recognizer = std::make_unique<regex_recognizer>();
    return recognizer(pattern, *automaton.tail_recognizer).matches_in_tail(tail);
}

void regex_recognizer::clear()
{
    tail_entries.clear();
    tail_first_decides = {};
    states.clear();
    transitions.clear();
    numbers.clear();
    held_states = 0;
    ++generation;
}

} // namespace kiv

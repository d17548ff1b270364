// Running byte code over sets of places. A set holds one bit for each place in the subject, from its start to its end,
// and every operation maps a set of places where it may begin to the set where it may end: a byte test keeps the
// places whose byte it accepts and moves them on by one, an anchor keeps the places where it holds, an alternation
// unites what its alternatives lead to. Groups only mark places, so they change nothing.
//
// A loop of at least M passes starts from the set after M passes, which it takes one at a time; the sequence of these
// sets settles after as many passes as the subject has places at most (a pass that takes bytes leads further on, and
// the passes that take none can only be repeated), and once two passes in a row lead to the same set, every later one
// does too. The optional passes unite what they lead to, and each needs to start only from the places that the one
// before added. So a loop takes as many passes as the subject has places at most, whatever its counts.
#include "utility/regex/position_sets.h"

#include "utility/regex/program.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kiv {
namespace {

constexpr int deepest_nesting = 1000;
constexpr unsigned operations_between_interrupt_checks = 1024;

// Thrown when the byte code nests deeper than the evaluation goes.
struct too_deep {};

class place_set {
public:
    static constexpr std::size_t word_bits = 64;

    explicit place_set(std::size_t places) : words_((places + word_bits - 1) / word_bits) {}

    void set(std::size_t place) { words_[place / word_bits] |= std::uint64_t{1} << place % word_bits; }
    bool has(std::size_t place) const { return words_[place / word_bits] >> place % word_bits & 1; }
    void set_range(std::size_t from, std::size_t to) // both included
    {
        for (std::size_t place = from; place <= to; ++place)
            set(place);
    }

    bool any() const
    {
        return std::ranges::any_of(words_, [](std::uint64_t word) { return word != 0; });
    }

    int highest() const
    {
        for (std::size_t word = words_.size(); word-- > 0;)
            if (words_[word])
                return static_cast<int>(word * word_bits + word_bits - 1 - std::countl_zero(words_[word]));
        return -1;
    }

    int lowest() const
    {
        for (std::size_t word = 0; word < words_.size(); ++word)
            if (words_[word])
                return static_cast<int>(word * word_bits + std::countr_zero(words_[word]));
        return -1;
    }

    void keep(const place_set& other)
    {
        for (std::size_t word = 0; word < words_.size(); ++word)
            words_[word] &= other.words_[word];
    }

    void unite(const place_set& other)
    {
        for (std::size_t word = 0; word < words_.size(); ++word)
            words_[word] |= other.words_[word];
    }

    void subtract(const place_set& other)
    {
        for (std::size_t word = 0; word < words_.size(); ++word)
            words_[word] &= ~other.words_[word];
    }

    // Keeps the places that MASK holds, and moves them on by one. The mask holds no place at the subject's end, so no
    // place leaves the set.
    void advance_through(const place_set& mask)
    {
        std::uint64_t carry = 0;
        for (std::size_t word = 0; word < words_.size(); ++word) {
            const std::uint64_t kept = words_[word] & mask.words_[word];
            words_[word] = kept << 1 | carry;
            carry = kept >> (word_bits - 1);
        }
    }

    bool operator==(const place_set&) const = default;

private:
    std::vector<std::uint64_t> words_;
};

class reacher {
public:
    reacher(const regex_pattern& pattern, std::string_view subject, int stop, bool relaxed)
        : pattern_(pattern), program_(pattern), subject_(subject),
          stop_(std::clamp(stop, 0, static_cast<int>(subject.size()))), places_(subject.size() + 1), relaxed_(relaxed)
    {}

    place_set starts(int from, int to) const
    {
        place_set set(places_);
        set.set_range(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        return set;
    }

    // Where matches that begin at the places of FROM end.
    place_set ends(place_set from)
    {
        int end = program_.size();
        if (end > 0 && program_.op(end - 1) == op_succeed)
            --end;
        return sequence(0, end, std::move(from), 0);
    }

private:
    place_set sequence(int pc, int end, place_set in, int depth);
    place_set alternation_of(int pc, const place_set& in, int depth);
    place_set repetition(int pc, place_set in, int depth);
    place_set back_reference(int group, place_set in, int depth);

    unsigned char byte_at(std::size_t place) const
    {
        const auto c = static_cast<unsigned char>(subject_[place]);
        return pattern_.translate ? (*pattern_.translate)[c] : c;
    }

    // The places before the stop whose byte passes the test.
    template <typename Test>
    place_set byte_places(Test&& accepts) const
    {
        place_set set(places_);
        for (std::size_t place = 0; place < static_cast<std::size_t>(stop_); ++place)
            if (accepts(byte_at(place)))
                set.set(place);
        return set;
    }

    const place_set& places_of_byte(unsigned char c);
    const place_set& places_of_set(int pc);
    const place_set& places_of_test(regex_op op);

    void check_interrupt()
    {
        if (++operations_ % operations_between_interrupt_checks == 0 && regex_interrupt_check)
            regex_interrupt_check();
    }

    const regex_pattern& pattern_;
    const regex_program program_;
    const std::string_view subject_;
    const int stop_;
    const std::size_t places_;
    const bool relaxed_;
    unsigned operations_ = 0;
    int in_copy_ = 0; // of a group's code, for a back-reference
    std::map<int, place_set> by_byte_;
    std::map<int, place_set> by_set_;
    std::map<int, place_set> by_test_;
};

place_set reacher::sequence(int pc, int end, place_set in, int depth)
{
    if (depth > deepest_nesting)
        throw too_deep();
    while (pc < end && in.any()) {
        check_interrupt();
        const regex_op op = program_.op(pc);
        if (op == op_exact) {
            for (const unsigned char c : program_.counted_bytes(pc))
                in.advance_through(places_of_byte(c));
        } else if (program_.consumes_bytes(pc)) {
            in.advance_through(places_of_set(pc));
        } else if (op == op_on_failure_jump) {
            in = alternation_of(pc, in, depth);
            pc = alternatives_at(program_, pc).end;
            continue;
        } else if (op == op_repeat) {
            in = repetition(pc, std::move(in), depth);
            pc = program_.target(pc);
            continue;
        } else if (op == op_back_reference) {
            in = back_reference(program_.byte_operand(pc), std::move(in), depth);
        } else if (op != op_group_start && op != op_group_end && op != op_succeed && !in_copy_) {
            in.keep(places_of_test(op));
        }
        pc = program_.next(pc);
    }
    return in;
}

place_set reacher::alternation_of(int pc, const place_set& in, int depth)
{
    place_set out(places_);
    const alternation alternation = alternatives_at(program_, pc);
    for (const auto& [begin, end] : alternation.alternatives)
        out.unite(sequence(begin, end, in, depth + 1));
    return out;
}

place_set reacher::repetition(int pc, place_set in, int depth)
{
    const int least = program_.least_count(pc);
    const int greatest = program_.greatest_count(pc);
    const int body = program_.next(pc);
    const int body_end = program_.target(pc) - regex_jump_size;
    const auto pass = [&](const place_set& from) { return sequence(body, body_end, from, depth + 1); };

    for (int done = 0; done < least && in.any(); ++done) {
        place_set next = pass(in);
        if (next == in)
            break;
        in = std::move(next);
    }
    if (greatest == least)
        return in;
    place_set reached = in;
    place_set added = std::move(in);
    for (int done = least; added.any() && (greatest == regex_unbounded || done < greatest); ++done) {
        added = pass(added);
        added.subtract(reached);
        reached.unite(added);
    }
    return reached;
}

// Relaxed, a back-reference matches whatever its group's code can match from each place, where its anchors and word
// tests need not hold: the text that they held around may have other bytes around it here. The code of a group that
// cannot be found might match anything.
place_set reacher::back_reference(int group, place_set in, int depth)
{
    if (!relaxed_)
        throw too_deep();
    for (int start = 0; start < program_.size(); start = program_.next(start)) {
        if (program_.op(start) != op_group_start || program_.byte_operand(start) != group)
            continue;
        for (int end = program_.next(start); end < program_.size(); end = program_.next(end))
            if (program_.op(end) == op_group_end && program_.byte_operand(end) == group) {
                ++in_copy_;
                place_set out = sequence(program_.next(start), end, std::move(in), depth + 1);
                --in_copy_;
                return out;
            }
    }
    const int lowest = in.lowest();
    return lowest < 0 ? in : starts(lowest, static_cast<int>(places_) - 1);
}

const place_set& reacher::places_of_byte(unsigned char c)
{
    auto found = by_byte_.find(c);
    if (found == by_byte_.end())
        found = by_byte_.emplace(c, byte_places([c](unsigned char at) { return at == c; })).first;
    return found->second;
}

const place_set& reacher::places_of_set(int pc)
{
    auto found = by_set_.find(pc);
    if (found == by_set_.end())
        found = by_set_.emplace(pc, byte_places([&](unsigned char at) { return program_.accepts(pc, at); })).first;
    return found->second;
}

const place_set& reacher::places_of_test(regex_op op)
{
    auto found = by_test_.find(op);
    if (found == by_test_.end()) {
        place_set holds(places_);
        for (std::size_t place = 0; place < places_; ++place)
            if (regex_assertion_holds(pattern_, op, regex_sides_at(subject_, static_cast<int>(place))))
                holds.set(place);
        found = by_test_.emplace(op, std::move(holds)).first;
    }
    return found->second;
}

} // namespace

std::optional<regex_reach> regex_reach_match(const regex_pattern& pattern, std::string_view subject, int first,
                                             int last, int stop, int direction)
{
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    try {
        reacher reach(pattern, subject, stop, false);
        const auto some_match = [&](int from, int to) { return reach.ends(reach.starts(from, to)).any(); };
        if (!some_match(low, high))
            return regex_reach();
        // The nearest start of all, halving the stretch that holds it.
        int lower = low, upper = high;
        while (lower < upper) {
            if (direction > 0) {
                const int middle = lower + (upper - lower) / 2;
                some_match(low, middle) ? upper = middle : lower = middle + 1;
            } else {
                const int middle = upper - (upper - lower) / 2;
                some_match(middle, high) ? lower = middle : upper = middle - 1;
            }
        }
        return regex_reach{.start = lower, .end = reach.ends(reach.starts(lower, lower)).highest()};
    } catch (too_deep) {
        return std::nullopt;
    }
}

std::optional<bool> regex_may_match(const regex_pattern& pattern, std::string_view subject, int first, int last,
                                    int stop)
{
    try {
        reacher reach(pattern, subject, stop, true);
        return reach.ends(reach.starts(std::min(first, last), std::max(first, last))).any();
    } catch (too_deep) {
        return std::nullopt;
    }
}

} // namespace kiv

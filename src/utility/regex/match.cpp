// Searching with a compiled pattern: a backtracking matcher that looks for the longest match at each place in turn.
#include "utility/regex/program.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kiv {

int regex_max_failures = 4000;

namespace {

// A search that takes more steps than its program and subject are long is backtracking badly, and starts to remember
// where it has been; most never need to. Where the past matters, as it does to counts and back-references, that is no
// help, and such a search is cut short after this many steps.
constexpr std::size_t steps_before_giving_up = 20'000'000;
constexpr std::size_t entries_per_failure = 19;
// Past this many bits the visits are remembered in a hash table instead.
constexpr std::size_t largest_visit_map = std::size_t{1} << 24;

// Whether what can still happen depends only on the positions in the program and in the subject.
bool is_memoryless(const regex_program& program)
{
    for (int pc = 0; pc < program.size(); pc = program.next(pc)) {
        if (program.op(pc) == op_back_reference)
            return false;
        if (program.op(pc) == op_repeat &&
            (program.least_count(pc) > 1 ||
             (program.greatest_count(pc) > 1 && program.greatest_count(pc) != regex_unbounded)))
            return false;
    }
    return true;
}

// A loop whose body is one byte's test, which the matcher runs in one go.
bool is_single_byte_loop(const regex_program& program, int loop)
{
    const int body = program.next(loop);
    return program.consumes_bytes(body) && program.next(body) + regex_jump_size == program.target(loop) &&
           (program.op(body) != op_exact || program.byte_operand(body) == 1);
}

// A place in the program where the matcher asks whether it has been before: after a choice, at the start of a loop's
// body, after each iteration, and after a single-byte loop. Behind one that lies within another loop, what may follow
// still depends on whether the outer loop's iteration has matched anything yet: there the matcher asks only where it
// has.
struct visit_place {
    int pc;
    int enclosing_loop = -1; // the innermost
};

std::vector<visit_place> visit_places(const regex_program& program)
{
    std::vector<visit_place> places;
    std::vector<int> open_loops;
    for (int pc = 0; pc < program.size(); pc = program.next(pc)) {
        std::erase_if(open_loops, [&](int loop) { return program.target(loop) <= pc; });
        if (program.op(pc) == op_on_failure_jump)
            places.push_back({program.next(pc)});
        if (program.op(pc) != op_repeat)
            continue;
        places.push_back({program.next(pc)});
        places.push_back({pc + 1});
        if (is_single_byte_loop(program, pc))
            places.push_back({program.target(pc), open_loops.empty() ? -1 : open_loops.back()});
        open_loops.push_back(pc);
    }
    return places;
}

class matcher {
public:
    matcher(const regex_pattern& pattern, std::string_view subject, int stop, regex_registers* registers)
        : pattern_(pattern), program_(pattern), subject_(subject), stop_(std::min(stop, length())),
          registers_(pattern.no_sub ? nullptr : registers),
          steps_before_remembering_(64 + 2 * (std::size_t(program_.size()) + subject.size()))
    {}

    int length() const { return static_cast<int>(subject_.size()); }
    bool holds_required_bytes(int from) const;
    int search(int start, int range);
    int match(int start);

private:
    // Either a choice to come back to, or the old value of a cell, to be restored on the way there.
    struct trail_entry {
        bool is_choice;
        int where;        // a position in the program, or the cell's index
        int value;        // a position in the subject, or the cell's value
        int lowest_value; // a choice may be retried at every position down to this one
    };

    // The cells hold each loop's count and the start of its iteration under the loop's own position, then the groups.
    int count_cell(int loop) const { return loop; }
    int iteration_cell(int loop) const { return loop + 1; }
    int start_cell(int group) const { return program_.size() + 2 * group; }
    int end_cell(int group) const { return start_cell(group) + 1; }

    unsigned char byte_at(int position) const
    {
        const unsigned char c = subject_[position];
        return pattern_.translate ? (*pattern_.translate)[c] : c;
    }
    bool is_word_at(int position) const
    {
        return position >= 0 && position < length() && is_regex_word_char(subject_[position]);
    }

    void set_cell(int cell, int value) { trail_.push_back({false, cell, std::exchange(cells_[cell], value), 0}); }
    void push_choice(int pc, int position, int lowest) { trail_.push_back({true, pc, position, lowest}); }
    bool backtrack();
    bool is_first_visit() { return is_first_visit(pc_, position_); }
    bool is_first_visit(int pc, int position);
    std::optional<int> highest_unvisited(int pc, int lowest, int highest) const;
    int lowest_remembered(int pc) const;
    void prepare_to_remember();
    int end_of_run(int body, int from);
    void record_match(int start);

    bool step();
    bool match_bytes(int pc);
    bool match_back_reference(int group);
    bool assertion_holds(regex_op op) const;
    bool enter_loop(int loop);
    bool end_iteration(int loop);
    bool continue_loop(int loop, int count);

    const regex_pattern& pattern_;
    const regex_program program_;
    const std::string_view subject_;
    const int stop_;
    regex_registers* const registers_;
    int pc_ = 0;
    int position_ = 0;
    std::vector<int> cells_;
    std::vector<trail_entry> trail_;
    std::size_t steps_ = 0;
    const std::size_t steps_before_remembering_;

    // What has been visited. Only a program without a past is remembered.
    bool remembers_ = false;
    std::vector<int> place_numbers_;        // for each position in the program, -1 where it never asks
    std::vector<int> enclosing_loops_;      // of the places behind single-byte loops
    std::vector<std::uint64_t> visit_map_;  // a row for each place, of a bit for each position in the subject
    std::size_t words_per_row_ = 0;
    std::unordered_set<std::uint64_t> visited_;
    // For the body of each single-byte loop, by the bytes of its test: where a run of bytes it accepts ends.
    std::vector<std::pair<std::span<const unsigned char>, std::vector<int>>> runs_;
    std::unordered_map<int, std::size_t> run_of_body_;
};

// Whether the subject from FROM to the end of the search has each byte that every match needs.
bool matcher::holds_required_bytes(int from) const
{
    const std::string_view searched = subject_.substr(from, stop_ - from);
    return std::ranges::all_of(pattern_.required_bytes, [&](unsigned char wanted) {
        if (!pattern_.translate)
            return searched.find(static_cast<char>(wanted)) != std::string_view::npos;
        return std::ranges::any_of(searched, [&](unsigned char c) { return (*pattern_.translate)[c] == wanted; });
    });
}

int matcher::search(int start, int range)
{
    if (start < 0 || start > length())
        return regex_no_match;
    int last = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{start} + range, 0, length()));
    const bool anchored = program_.size() > 0 && (program_.op(0) == op_buffer_start ||
                                                  (program_.op(0) == op_line_start && !pattern_.newline_anchor));
    if (anchored && range > 0)
        last = start;
    if (!holds_required_bytes(std::min(start, last)))
        return regex_no_match;

    const bool can_skip = pattern_.fastmap && !pattern_.can_be_null;
    for (int candidate = start;; candidate += range < 0 ? -1 : 1) {
        if (!can_skip || (candidate < length() && (*pattern_.fastmap)[byte_at(candidate)]))
            if (const int matched = match(candidate); matched != regex_no_match)
                return matched == regex_gave_up ? matched : candidate;
        if (candidate == last)
            return regex_no_match;
    }
}

int matcher::match(int start)
{
    // A failed attempt leaves the cells as it found them.
    cells_.resize(start_cell(static_cast<int>(pattern_.re_nsub) + 1), -1);
    pc_ = 0;
    position_ = start;
    const std::size_t trail_limit = static_cast<std::size_t>(regex_max_failures) * entries_per_failure;
    int best_end = -1;
    for (;;) {
        if (++steps_ == steps_before_remembering_)
            prepare_to_remember();
        if (trail_.size() > trail_limit || (steps_ > steps_before_giving_up && !remembers_))
            return regex_gave_up;

        if (pc_ < program_.size() && program_.op(pc_) != op_succeed) {
            if (step())
                continue;
        } else {
            if (position_ > best_end) {
                best_end = position_;
                record_match(start);
            }
            if (position_ == stop_ || pc_ < program_.size())
                break;
        }
        if (!backtrack())
            break;
    }
    return best_end < 0 ? regex_no_match : best_end - start;
}

// A choice that leads where the matcher has been is passed over.
bool matcher::backtrack()
{
    for (;;) {
        for (; !trail_.empty() && !trail_.back().is_choice; trail_.pop_back())
            cells_[trail_.back().where] = trail_.back().value;
        if (trail_.empty())
            return false;
        trail_entry& choice = trail_.back();
        pc_ = choice.where;
        // The positions of one choice that have been visited are passed over all at once.
        if (const int remembered = lowest_remembered(pc_); choice.value >= remembered) {
            const std::optional<int> unvisited =
                highest_unvisited(pc_, std::max(choice.lowest_value, remembered), choice.value);
            if (unvisited) {
                position_ = *unvisited;
                is_first_visit();
                if (position_ == choice.lowest_value)
                    trail_.pop_back();
                else
                    choice.value = position_ - 1;
                return true;
            }
            if (choice.lowest_value >= remembered) {
                trail_.pop_back();
                continue;
            }
            choice.value = remembered - 1;
        }
        position_ = choice.value--;
        if (position_ == choice.lowest_value)
            trail_.pop_back();
        return true;
    }
}

// The lowest position in the subject at which visits to PC are remembered; past the end where they are not.
int matcher::lowest_remembered(int pc) const
{
    if (!remembers_ || place_numbers_[pc] < 0)
        return std::numeric_limits<int>::max();
    const int loop = enclosing_loops_[pc];
    return loop < 0 ? 0 : cells_[iteration_cell(loop)] + 1;
}

// Of the positions from LOWEST to HIGHEST at PC, the highest that has not been visited.
std::optional<int> matcher::highest_unvisited(int pc, int lowest, int highest) const
{
    if (visit_map_.empty()) {
        for (int position = highest; position >= lowest; --position)
            if (!visited_.contains(std::uint64_t(position) << 32 | std::uint64_t(pc)))
                return position;
        return std::nullopt;
    }
    const std::uint64_t* row = visit_map_.data() + std::size_t(place_numbers_[pc]) * words_per_row_;
    for (int position = highest; position >= lowest;) {
        const std::uint64_t word = row[position / 64];
        const int bit = position % 64;
        // The unvisited bits at or below this one, in this word.
        const std::uint64_t open = ~word & (bit == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << bit) - 1);
        if (open != 0) {
            const int found = position - bit + (63 - std::countl_zero(open));
            return found >= lowest ? std::optional(found) : std::nullopt;
        }
        position -= bit + 1;
    }
    return std::nullopt;
}

void matcher::prepare_to_remember()
{
    remembers_ = is_memoryless(program_);
    if (!remembers_)
        return;
    place_numbers_.assign(program_.size() + 1, -1);
    int count = 0;
    enclosing_loops_.assign(program_.size() + 1, -1);
    for (const visit_place place : visit_places(program_)) {
        if (place_numbers_[place.pc] < 0)
            place_numbers_[place.pc] = count++;
        enclosing_loops_[place.pc] = place.enclosing_loop;
    }
    words_per_row_ = (std::size_t(length()) + 1 + 63) / 64;
    if (std::size_t(count) * words_per_row_ * 64 <= largest_visit_map)
        visit_map_.resize(std::size_t(count) * words_per_row_);
}

// A second visit could only find what the first one found.
bool matcher::is_first_visit(int pc, int position)
{
    if (!remembers_)
        return true;
    if (visit_map_.empty())
        return visited_.insert(std::uint64_t(position) << 32 | std::uint64_t(pc)).second;
    std::uint64_t& word = visit_map_[std::size_t(place_numbers_[pc]) * words_per_row_ + std::size_t(position) / 64];
    const std::uint64_t bit = std::uint64_t{1} << position % 64;
    return !(word & bit) && (word |= bit);
}

// How far from FROM the bytes that BODY accepts go on. Loops that test alike share what has been learnt.
int matcher::end_of_run(int body, int from)
{
    auto [known, is_new] = run_of_body_.try_emplace(body, runs_.size());
    if (is_new) {
        const std::span<const unsigned char> test = program_.operation_bytes(body);
        const auto same = std::ranges::find_if(runs_, [&](const auto& run) { return std::ranges::equal(run.first, test); });
        if (same != runs_.end()) {
            known->second = static_cast<std::size_t>(same - runs_.begin());
        } else {
            std::vector<int> ends(static_cast<std::size_t>(stop_) + 1, stop_);
            for (int position = stop_ - 1; position >= 0; --position)
                ends[position] = program_.accepts(body, byte_at(position)) ? ends[position + 1] : position;
            runs_.emplace_back(test, std::move(ends));
        }
    }
    const std::vector<int>& ends = runs_[known->second].second;
    return from < static_cast<int>(ends.size()) ? ends[from] : from;
}

void matcher::record_match(int start)
{
    if (!registers_)
        return;
    registers_->assign({{start, position_}});
    for (int group = 1; group <= static_cast<int>(pattern_.re_nsub); ++group)
        registers_->push_back({cells_[start_cell(group)], cells_[end_cell(group)]});
}

// Executes one operation; false when it fails.
bool matcher::step()
{
    const int pc = std::exchange(pc_, program_.next(pc_));
    if (program_.consumes_bytes(pc))
        return match_bytes(pc);
    switch (program_.op(pc)) {
    case op_group_start: set_cell(start_cell(program_.byte_operand(pc)), position_); return true;
    case op_group_end: set_cell(end_cell(program_.byte_operand(pc)), position_); return true;
    case op_back_reference: return match_back_reference(program_.byte_operand(pc));
    case op_jump: pc_ = program_.target(pc); return true;
    case op_on_failure_jump:
        if (!is_first_visit())
            return false;
        push_choice(program_.target(pc), position_, position_);
        return true;
    case op_repeat: return is_first_visit() && enter_loop(pc);
    case op_repeat_end: return end_iteration(program_.target(pc));
    default: return assertion_holds(program_.op(pc));
    }
}

bool matcher::match_bytes(int pc)
{
    if (program_.op(pc) != op_exact)
        return position_ < stop_ && program_.accepts(pc, byte_at(position_++));
    return std::ranges::all_of(program_.counted_bytes(pc),
                               [this](unsigned char c) { return position_ < stop_ && byte_at(position_++) == c; });
}

bool matcher::match_back_reference(int group)
{
    if (cells_[end_cell(group)] < 0)
        return false;
    for (int earlier = cells_[start_cell(group)]; earlier < cells_[end_cell(group)]; ++earlier)
        if (position_ >= stop_ || byte_at(position_++) != byte_at(earlier))
            return false;
    return true;
}

bool matcher::assertion_holds(regex_op op) const
{
    const bool at_start = position_ == 0;
    const bool at_end = position_ == length();
    const bool word_before = is_word_at(position_ - 1);
    const bool word_after = is_word_at(position_);
    switch (op) {
    case op_line_start:
        return at_start ? !pattern_.not_bol : pattern_.newline_anchor && subject_[position_ - 1] == '\n';
    case op_line_end: return at_end ? !pattern_.not_eol : pattern_.newline_anchor && subject_[position_] == '\n';
    case op_buffer_start: return at_start;
    case op_buffer_end: return at_end;
    case op_word_begin: return !word_before && word_after;
    case op_word_end: return word_before && !word_after;
    default: return (at_start || at_end || word_before != word_after) == (op == op_word_boundary);
    }
}

bool matcher::enter_loop(int loop)
{
    const int body = program_.next(loop);
    const int exit = program_.target(loop);
    if (!is_single_byte_loop(program_, loop))
        return continue_loop(loop, 0);

    // The commonest loop needs only one choice, however long the run: take it all, and give back a byte at a time.
    const int greatest = program_.greatest_count(loop);
    const int shortest = position_ + program_.least_count(loop);
    const int longest = greatest == regex_unbounded ? stop_ : std::min(stop_, position_ + greatest);
    if (remembers_)
        position_ = std::min(longest, end_of_run(body, position_));
    else
        while (position_ < longest && program_.accepts(body, byte_at(position_)))
            ++position_;
    if (position_ > shortest)
        push_choice(exit, position_ - 1, shortest);
    pc_ = exit;
    return position_ >= shortest && (position_ < lowest_remembered(exit) || is_first_visit());
}

bool matcher::end_iteration(int loop)
{
    const int count = cells_[count_cell(loop)];
    // An iteration that matched nothing would repeat for ever. It ends the loop if it was needed, or was the first,
    // which sets the groups in it; any other is dropped, so that they keep what they matched before.
    if (cells_[iteration_cell(loop)] == position_)
        return count <= std::max(1, program_.least_count(loop));
    pc_ = loop + 1; // no operation begins here, so this visit is told from all others
    return is_first_visit() && continue_loop(loop, count);
}

// After COUNT iterations: another if it may, leaving the choice of going on without it.
bool matcher::continue_loop(int loop, int count)
{
    const int greatest = program_.greatest_count(loop);
    pc_ = program_.target(loop);
    if (count == greatest && greatest != regex_unbounded)
        return true;
    if (count >= program_.least_count(loop))
        push_choice(pc_, position_, position_);
    set_cell(count_cell(loop), count + 1);
    set_cell(iteration_cell(loop), position_);
    pc_ = program_.next(loop);
    return true;
}

// Borrows from the strings, or from STORAGE when it has to join them.
std::string_view joined(std::string_view first, std::string_view second, std::string& storage)
{
    return second.empty() ? first : storage.append(first).append(second);
}

} // namespace

int regex_search_2(const regex_pattern& pattern, std::string_view first, std::string_view second, int start, int range,
                   regex_registers* registers, int stop)
{
    std::string storage;
    return matcher(pattern, joined(first, second, storage), stop, registers).search(start, range);
}

int regex_match_2(const regex_pattern& pattern, std::string_view first, std::string_view second, int offset,
                  regex_registers* registers, int stop)
{
    std::string storage;
    matcher attempt(pattern, joined(first, second, storage), stop, registers);
    return offset < 0 || offset > attempt.length() ? regex_no_match : attempt.match(offset);
}

} // namespace kiv

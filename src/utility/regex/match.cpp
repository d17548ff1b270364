// Searching with a compiled pattern. Most patterns are searched with their automaton; those whose automaton would be
// too large from sets of places; those with back-references with a backtracking matcher, which gives up when a
// search takes too long. All look for the longest match at the leftmost place.
#include "utility/regex/automaton.h"
#include "utility/regex/position_sets.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace kiv {

int regex_max_failures = 4000;
std::size_t regex_backtracking_trial = 8;
std::size_t regex_pooled_steps = 100'000'000;

namespace {

// The searches of a pattern that backtrack past a short trial take their steps from a pool that they all share, which
// compiling the pattern fills. Past that they say that they could not decide; so a command that tries one pattern on
// many subjects ends within the pool and the trials, however many it reads, and one hard subject may take the whole
// pool.
constexpr std::size_t entries_per_failure = 19;
// A search that has taken many times more steps than its program and subject are long starts to remember the states
// it has been in, up to this many: remembering costs a search that ends soon more than it saves.
constexpr std::size_t most_remembered_states = 200'000;
// An interval without an upper bound ends after this many iterations, which the automaton counts only in a subject at
// least as long.
constexpr std::size_t longest_uncounted_subject = 32767;
constexpr std::size_t steps_between_interrupt_checks = 4096;
// Looking a state up among those remembered takes about as long as this many steps.
constexpr std::size_t remembering_cost = 8;

// A loop whose body is one byte's test, which the matcher runs in one go.
bool is_single_byte_loop(const regex_program& program, int loop)
{
    const int body = program.next(loop);
    return program.consumes_bytes(body) && program.next(body) + regex_jump_size == program.target(loop) &&
           (program.op(body) != op_exact || program.byte_operand(body) == 1);
}

// What the rest of a match can depend on at each place in the program: the loops around it, and the groups that
// back-references read.
struct state_layout {
    std::vector<std::vector<int>> enclosing_loops; // by position in the program
    std::vector<int> referenced_groups;

    explicit state_layout(const regex_program& program) : enclosing_loops(std::size_t(program.size()) + 1)
    {
        for (int pc = 0; pc < program.size(); pc = program.next(pc)) {
            if (program.op(pc) == op_back_reference && std::ranges::find(referenced_groups, program.byte_operand(pc)) ==
                                                           referenced_groups.end())
                referenced_groups.push_back(program.byte_operand(pc));
            if (program.op(pc) == op_repeat)
                for (int inside = pc + 1; inside < program.target(pc); ++inside)
                    enclosing_loops[std::size_t(inside)].push_back(pc);
        }
    }
};

// The most bytes that a match of a program can take; `unbounded` when a loop may take any number of them.
class longest_match {
public:
    static constexpr std::int64_t unbounded = std::int64_t{1} << 40;

    explicit longest_match(const regex_program& program) : program_(program) {}

    std::int64_t of_program() { return from(0, program_.size(), 0); }

private:
    // Along every path from PC to UNTIL, which they all come to: a group's end, a loop's end or the program's.
    std::int64_t from(int pc, int until, int depth)
    {
        if (depth > deepest_nesting)
            return unbounded;
        const auto key = std::pair(pc, until);
        if (const auto known = known_.find(key); known != known_.end())
            return known->second;
        std::int64_t length = 0;
        while (pc != until && length < unbounded && pc < program_.size() && program_.op(pc) != op_succeed) {
            const regex_op op = program_.op(pc);
            if (op == op_jump) {
                pc = program_.target(pc);
                continue;
            }
            if (op == op_on_failure_jump) {
                length += std::max(from(program_.next(pc), until, depth + 1), from(program_.target(pc), until, depth + 1));
                break;
            }
            if (op == op_repeat) {
                const std::int64_t body = from(program_.next(pc), program_.target(pc) - regex_jump_size, depth + 1);
                const int greatest = program_.greatest_count(pc);
                length += body == 0 ? 0 : greatest == regex_unbounded ? unbounded : std::min(unbounded, body * greatest);
                pc = program_.target(pc);
                continue;
            }
            if (op == op_back_reference)
                length += group(program_.byte_operand(pc), depth);
            else if (op == op_exact)
                length += program_.byte_operand(pc);
            else if (program_.consumes_bytes(pc))
                ++length;
            pc = program_.next(pc);
        }
        length = std::min(length, unbounded);
        known_.emplace(key, length);
        return length;
    }

    // What a group can hold; a back-reference reads only groups that closed before it.
    std::int64_t group(int number, int depth)
    {
        for (int pc = 0; pc < program_.size(); pc = program_.next(pc))
            if (program_.op(pc) == op_group_start && program_.byte_operand(pc) == number)
                for (int end = pc; end < program_.size(); end = program_.next(end))
                    if (program_.op(end) == op_group_end && program_.byte_operand(end) == number)
                        return from(program_.next(pc), end, depth + 1);
        return unbounded;
    }

    static constexpr int deepest_nesting = 2000;
    const regex_program& program_;
    std::map<std::pair<int, int>, std::int64_t> known_;
};

// The backtracking matcher, for patterns with back-references and the few whose automaton is not enough. Once a search
// has gone on for a while, it remembers each state it comes to: a second visit could only find what the first one
// found, later. With ANY, the first match it comes to will do: it need not look on for a longer one, which might take
// it past its limits.
class matcher {
public:
    // How far a search may go: so many steps, and whether it remembers where it has been, which a trial does not.
    struct limits {
        std::size_t most_steps;
        bool remembers = true;
    };

    matcher(const regex_pattern& pattern, std::string_view subject, int stop, regex_registers* registers, bool any,
            limits limits)
        : pattern_(pattern), program_(pattern), subject_(subject), stop_(stop), registers_(registers), any_(any),
          most_steps_(limits.most_steps), remembers_(limits.remembers)
    {}

    int search(int start, int last, int direction);
    int match(int start);
    // What the search has cost, in steps: a state that it remembers costs as much as several.
    std::size_t cost() const { return cost_; }

private:
    // Either a choice to come back to, or the old value of a cell, to be restored on the way there.
    struct trail_entry {
        bool is_choice;
        int where;        // a position in the program, or the cell's index
        int value;        // a position in the subject, or the cell's value
        int lowest_value; // a choice may be retried at every position down to this one
    };

    int length() const { return static_cast<int>(subject_.size()); }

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

    void set_cell(int cell, int value) { trail_.push_back({false, cell, std::exchange(cells_[cell], value), 0}); }
    void push_choice(int pc, int position, int lowest) { trail_.push_back({true, pc, position, lowest}); }
    bool backtrack();
    bool is_first_visit(int pc, bool resumed = false);
    void record_match(int start);

    bool step();
    bool match_bytes(int pc);
    bool match_back_reference(int group);
    bool enter_loop(int loop);
    bool end_iteration(int loop);
    bool continue_loop(int loop, int count);

    const regex_pattern& pattern_;
    const regex_program program_;
    const std::string_view subject_;
    const int stop_;
    regex_registers* const registers_;
    const bool any_;
    int pc_ = 0;
    int position_ = 0;
    std::vector<int> cells_;
    std::vector<trail_entry> trail_;
    std::size_t steps_ = 0;
    std::size_t cost_ = 0;
    const std::size_t most_steps_; // of cost
    const bool remembers_;
    const std::size_t steps_before_remembering_ = 64 + 16 * (std::size_t(program_.size()) + subject_.size());
    std::optional<state_layout> layout_;
    std::string state_;
    std::unordered_set<std::string> visited_;
};

int matcher::search(int start, int last, int direction)
{
    const bool can_skip = pattern_.fastmap && !pattern_.can_be_null;
    for (int candidate = start;; candidate += direction) {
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
        ++steps_;
        if (trail_.size() > trail_limit || ++cost_ > most_steps_) {
            // A match that no other could be longer than is the answer, however much is left to try.
            if (best_end >= 0 && best_end - start >= longest_match(program_).of_program())
                break;
            return regex_gave_up;
        }
        if (steps_ == steps_before_remembering_ && remembers_)
            layout_.emplace(program_);
        if (steps_ % steps_between_interrupt_checks == 0 && regex_interrupt_check)
            regex_interrupt_check();

        if (pc_ < program_.size() && program_.op(pc_) != op_succeed) {
            if (step())
                continue;
        } else {
            if (position_ > best_end) {
                best_end = position_;
                record_match(start);
            }
            if (position_ == stop_ || pc_ < program_.size() || any_)
                break;
        }
        if (!backtrack())
            break;
    }
    trail_.clear();
    return best_end < 0 ? regex_no_match : best_end - start;
}

// A choice that leads to a state the matcher has been in is passed over.
bool matcher::backtrack()
{
    for (;;) {
        for (; !trail_.empty() && !trail_.back().is_choice; trail_.pop_back())
            cells_[trail_.back().where] = trail_.back().value;
        if (trail_.empty())
            return false;
        trail_entry& choice = trail_.back();
        pc_ = choice.where;
        position_ = choice.value--;
        if (position_ == choice.lowest_value)
            trail_.pop_back();
        if (is_first_visit(pc_, true))
            return true;
    }
}

// The state is the place in the program and in the subject, and whatever the rest of the match can depend on: for
// each loop around the place its count, as far as the count matters, and whether its iteration began here; and the
// positions of the groups that back-references read. A choice taken up again is told from a place reached in
// passing, which will be asked about again.
bool matcher::is_first_visit(int pc, bool resumed)
{
    if (!layout_ || visited_.size() >= most_remembered_states)
        return true;
    cost_ += remembering_cost;
    state_.clear();
    const auto append = [&](int value) { state_.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(resumed ? -1 - pc : pc);
    append(position_);
    for (const int loop : layout_->enclosing_loops[std::size_t(pc)]) {
        int count = cells_[count_cell(loop)];
        if (program_.greatest_count(loop) == regex_unbounded)
            count = std::min(count, std::max(1, program_.least_count(loop)) + 1);
        append(count);
        append(cells_[iteration_cell(loop)] == position_);
    }
    for (const int group : layout_->referenced_groups) {
        append(cells_[start_cell(group)]);
        append(cells_[end_cell(group)]);
    }
    return visited_.insert(state_).second;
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
        if (!is_first_visit(pc))
            return false;
        push_choice(program_.target(pc), position_, position_);
        return true;
    case op_repeat: return is_first_visit(pc) && enter_loop(pc);
    case op_repeat_end: return end_iteration(program_.target(pc));
    default: return regex_assertion_holds(pattern_, program_.op(pc), regex_sides_at(subject_, position_));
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
    while (position_ < longest && program_.accepts(body, byte_at(position_)))
        ++position_;
    if (position_ > shortest)
        push_choice(exit, position_ - 1, shortest);
    pc_ = exit;
    return position_ >= shortest;
}

bool matcher::end_iteration(int loop)
{
    const int count = cells_[count_cell(loop)];
    const int least = program_.least_count(loop);
    // An iteration that matched nothing would repeat for ever. One before the last of those needed counts, and the
    // next goes on from the same place, where it may take bytes that this one could not (this one may have matched
    // only an anchor). The last needed one, or the first, ends the loop and sets the groups in it; any other is
    // dropped, so that they keep what they matched before.
    const bool empty = cells_[iteration_cell(loop)] == position_;
    if (empty && count >= least)
        return count <= std::max(1, least);
    // No operation begins just after the loop's own, so this visit is told from all others.
    return is_first_visit(loop + 1) && continue_loop(loop, count);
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

// Whether the subject from FROM to STOP has each byte that every match needs.
bool holds_required_bytes(const regex_pattern& pattern, std::string_view subject, int from, int stop)
{
    const std::string_view searched = subject.substr(from, stop - from);
    return std::ranges::all_of(pattern.required_bytes, [&](unsigned char wanted) {
        if (!pattern.translate)
            return searched.find(static_cast<char>(wanted)) != std::string_view::npos;
        return std::ranges::any_of(searched, [&](unsigned char c) { return (*pattern.translate)[c] == wanted; });
    });
}

// One search or match. For a pattern with an automaton, by backtracking while it finishes soon, and by the automaton
// when it does not; for one without, from sets of places where they can tell, else by backtracking.
class search {
public:
    search(const regex_pattern& pattern, std::string_view subject, int stop, regex_registers* registers,
           bool wants_groups = true)
        : pattern_(pattern), subject_(subject), stop_(std::min(stop, length())),
          registers_(pattern.no_sub ? nullptr : registers), wants_groups_(wants_groups)
    {}

    int length() const { return static_cast<int>(subject_.size()); }

    // The offset where the match begins.
    int find(int start, int range)
    {
        if (start < 0 || start > length())
            return regex_no_match;
        int last = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{start} + range, 0, length()));
        if (is_anchored() && range > 0)
            last = start;
        if (!holds_required_bytes(pattern_, subject_, std::min(start, last), stop_))
            return regex_no_match;
        const auto by_backtracking = [&] {
            return backtrack([&](matcher& whole) { return whole.search(start, last, range < 0 ? -1 : 1); }, start,
                             last);
        };
        if (!pattern_.automaton) {
            const std::optional<int> found = reach(start, last, range < 0 ? -1 : 1);
            return found ? *found : by_backtracking();
        }
        if (const int found = matcher(pattern_, subject_, stop_, registers_, false, trial())
                                  .search(start, last, range < 0 ? -1 : 1);
            found != regex_gave_up)
            return found;
        if (range >= 0) {
            const int found = simulate(start, last);
            return found == regex_gave_up ? by_backtracking() : found;
        }
        for (int candidate = start; candidate >= last; --candidate)
            if (const int found = simulate(candidate, candidate); found != regex_no_match)
                return found == regex_gave_up ? by_backtracking() : candidate;
        return regex_no_match;
    }

    // Whether the whole subject holds a match: 0, regex_no_match or regex_gave_up. With nothing else asked, the
    // automaton, when there is one, answers at once, without positions; the backtracking matcher takes the first match
    // it comes to.
    int find_any()
    {
        if (!holds_required_bytes(pattern_, subject_, 0, stop_))
            return regex_no_match;
        const int last = is_anchored() ? 0 : length();
        if (!pattern_.automaton && !has_back_references())
            if (const std::optional<bool> may_match = regex_may_match(pattern_, subject_, 0, last, stop_))
                return *may_match ? 0 : regex_no_match;
        if (pattern_.automaton) {
            if (!regex_recognize(pattern_, subject_))
                return regex_no_match;
            if (!counts_iterations() || simulate(0, last) >= 0)
                return 0;
        }
        const int found = backtrack([&](matcher& whole) { return whole.search(0, last, 1); }, 0, last, true);
        return found >= 0 ? 0 : found;
    }

    // The length of the match that begins at OFFSET.
    int match(int offset)
    {
        if (offset < 0 || offset > length())
            return regex_no_match;
        const auto by_backtracking = [&] {
            return backtrack([&](matcher& whole) { return whole.match(offset); }, offset, offset);
        };
        if (!pattern_.automaton) {
            const std::optional<int> found = reach(offset, offset, 1);
            return !found ? by_backtracking() : *found < 0 ? *found : match_end_ - offset;
        }
        if (const int found = matcher(pattern_, subject_, stop_, registers_, false, trial()).match(offset);
            found != regex_gave_up)
            return found;
        const int start = simulate(offset, offset);
        return start == regex_gave_up ? by_backtracking() : start < 0 ? start : match_end_ - start;
    }

private:
    std::size_t size() const { return pattern_.program.size() + subject_.size() + 32; }

    bool has_back_references() const
    {
        const regex_program program(pattern_);
        for (int pc = 0; pc < program.size(); pc = program.next(pc))
            if (program.op(pc) == op_back_reference)
                return true;
        return false;
    }

    // For a pattern without an automaton or back-references: the start of the match that the sets of places find,
    // with its end in `match_end_`; none when they cannot tell. They find neither the groups, which backtracking then
    // finds along the match, nor the first match of a pattern that takes the first one it comes to; but they can show
    // that there is no match at all.
    std::optional<int> reach(int first, int last, int direction)
    {
        if (has_back_references())
            return std::nullopt;
        if (pattern_.syntax & SYN_FIRST_MATCH_ONLY) {
            if (regex_may_match(pattern_, subject_, first, last, stop_) == false)
                return regex_no_match;
            return std::nullopt;
        }
        const std::optional<regex_reach> found = regex_reach_match(pattern_, subject_, first, last, stop_, direction);
        if (!found)
            return std::nullopt;
        if (found->start < 0)
            return regex_no_match;
        match_end_ = found->end;
        if (registers_ && wants_groups_ && pattern_.re_nsub > 0) {
            const int length = backtrack([&](matcher& along) { return along.match(found->start); }, found->start,
                                         found->start, false, found->end);
            return length == regex_gave_up ? length : found->start;
        }
        if (registers_)
            registers_->assign({{found->start, found->end}});
        return found->start;
    }

    // Most searches backtrack little, and are over sooner than the automaton could run; one that has taken more steps
    // than its program and subject are long is left to the automaton.
    matcher::limits trial() const { return {.most_steps = regex_backtracking_trial * size(), .remembers = false}; }

    // A search by backtracking alone, within what is left of its pattern's pool, with matches that begin from FIRST to
    // LAST. Most searches of a pattern with back-references end within a short trial; for one that does not, the sets
    // of places, where each back-reference may match whatever its group can, may show that no match could be there.
    template <typename Search>
    int backtrack(Search&& run, int first, int last, bool any = false, std::optional<int> stop = std::nullopt)
    {
        regex_step_pool own_pool{regex_pooled_steps};
        regex_step_pool& pool = pattern_.step_pool ? *pattern_.step_pool : own_pool;
        regex_registers* const registers = any ? nullptr : registers_;
        const auto spend = [&](const matcher& search) { pool.steps -= std::min(pool.steps, search.cost()); };
        if (has_back_references()) {
            // A trial that decides costs the pool nothing: it takes a few steps for each byte, so a command that reads
            // many subjects decides every one that is cheap in time that grows with what it reads. One that does not
            // decide is paid for, with all that comes after it.
            matcher short_trial(pattern_, subject_, stop.value_or(stop_), registers, any, trial());
            const int found = run(short_trial);
            if (found != regex_gave_up)
                return found;
            spend(short_trial);
            if (regex_may_match(pattern_, subject_, first, last, stop.value_or(stop_)) == false)
                return regex_no_match;
        }
        matcher whole(pattern_, subject_, stop.value_or(stop_), registers, any, {.most_steps = pool.steps});
        const int found = run(whole);
        spend(whole);
        return found;
    }

    // A forward search of such a pattern can only begin at its start.
    bool is_anchored() const
    {
        const regex_program program(pattern_);
        return program.size() > 0 &&
               (program.op(0) == op_buffer_start || (program.op(0) == op_line_start && !pattern_.newline_anchor));
    }

    // Whether a loop without an upper bound could have more iterations here than it allows.
    bool counts_iterations() const
    {
        return pattern_.automaton->counters > 0 && subject_.size() >= longest_uncounted_subject;
    }

    // The start of the match that the automaton finds; regex_gave_up when its way had more iterations of a loop than
    // the loop allows, and only backtracking can tell.
    int simulate(int first, int last)
    {
        const regex_simulation found =
            regex_simulate(pattern_, subject_, first, last, stop_, registers_, counts_iterations());
        if (found.too_many_iterations)
            return regex_gave_up;
        if (found.start < 0)
            return regex_no_match;
        match_end_ = found.slots[1];
        if (registers_) {
            registers_->clear();
            for (std::size_t slot = 0; slot + 1 < found.slots.size(); slot += 2)
                registers_->push_back({found.slots[slot], found.slots[slot + 1]});
        }
        return found.start;
    }

    const regex_pattern& pattern_;
    const std::string_view subject_;
    const int stop_;
    regex_registers* const registers_;
    const bool wants_groups_; // beside the whole match
    int match_end_ = 0;
};

} // namespace

int regex_search_2(const regex_pattern& pattern, std::string_view first, std::string_view second, int start, int range,
                   regex_registers* registers, int stop)
{
    std::string storage;
    return search(pattern, joined(first, second, storage), stop, registers).find(start, range);
}

int regex_match_2(const regex_pattern& pattern, std::string_view first, std::string_view second, int offset,
                  regex_registers* registers, int stop)
{
    std::string storage;
    return search(pattern, joined(first, second, storage), stop, registers).match(offset);
}

void regex_renew_step_pool(const regex_pattern& pattern)
{
    if (pattern.step_pool)
        pattern.step_pool->steps = regex_pooled_steps;
}

bool regex_searches_share_steps(const regex_pattern& pattern)
{
    return !pattern.automaton || pattern.automaton->counters != 0;
}

int regex_find_first(const regex_pattern& pattern, std::string_view subject, regex_registers& registers,
                     bool wants_groups)
{
    const int length = static_cast<int>(subject.size());
    return search(pattern, subject, length, &registers, wants_groups).find(0, length);
}

int regex_find_any(const regex_pattern& pattern, std::string_view subject)
{
    return search(pattern, subject, static_cast<int>(subject.size()), nullptr).find_any();
}

} // namespace kiv

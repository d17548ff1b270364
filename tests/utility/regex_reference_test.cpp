// The matcher against two others that know nothing of it. Random patterns of the POSIX basic and extended syntaxes
// are made as trees, written as each syntax reads them, and searched for in realistic symbol names and in strings
// made to nearly match. The reference below reads only the tree: it follows every way through it, so it is plainly
// right and, on small inputs, quick whatever the pattern. Python's re searches a translation of the same tree. The
// engine must agree with the reference on whether there is a match, where the leftmost one starts and where the
// longest from there ends; Python's re must agree with the reference on where the leftmost match starts. Most searches
// are over before the engine's automaton runs, so each is made again with the automaton alone, which must find the
// reference's match, and the groups that the usual search finds; and with the sets of places alone, which decide the
// patterns whose automaton would be too large.
#include "support/tools.h"
#include "utility/regex/automaton.h"
#include "utility/regex/position_sets.h"
#include "utility/regex/regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kiv {
namespace {

// What the syntax and the flags of one pattern say.
struct pattern_flags {
    bool extended = false;
    bool icase = false;   // reg_icase: upper case is read as lower case, in pattern and subject alike
    bool newline = false; // reg_newline
};

struct exec_flags {
    bool not_bol = false;
    bool not_eol = false;
};

unsigned char fold(unsigned char c, bool icase)
{
    return icase && c >= 'A' && c <= 'Z' ? c + 32 : c;
}

bool is_word(unsigned char c)
{
    return std::isalnum(c) || c == '_';
}

enum class kind {
    literal,
    any,
    set,
    group,
    sequence,
    choice,
    repeat,
    back_reference,
    line_start,
    line_end,
    buffer_start,
    buffer_end,
    word_char,
    not_word_char,
    word_begin,
    word_end,
    word_boundary,
    not_word_boundary,
};

using byte_set = std::bitset<256>;

constexpr int unbounded = -1;

// A pattern as its text means it.
struct node {
    kind what;
    unsigned char byte = 0; // a literal, already folded
    byte_set members;       // the bytes that a set matches, after folding, negation and the newline rule
    int group = 0;          // which group a group or a back-reference is: groups are numbered as they are made
    int min = 1;            // the bounds of a repeat
    int max = 1;
    std::vector<node> parts;
    std::string text;        // how a set, a repeat's operator or a backslash operator is written
    unsigned char raw = 0;   // a literal as written, before folding
    bool bare = false;       // a literal that may go unquoted where the syntax reads it as itself
    bool open_group = false; // a digit written as a back-reference to a group that is still open
};

// The register of each group, in the order in which their texts open.
std::array<int, 10> registers_of(const node& tree)
{
    std::array<int, 10> registers{};
    int count = 0;
    const auto walk = [&](const auto& self, const node& n) -> void {
        if (n.what == kind::group)
            registers[n.group] = ++count;
        for (const node& part : n.parts)
            self(self, part);
    };
    walk(walk, tree);
    return registers;
}

// The groups that back-references name.
std::bitset<10> referenced_groups(const node& n)
{
    std::bitset<10> groups;
    if (n.what == kind::back_reference)
        groups[n.group] = true;
    for (const node& part : n.parts)
        groups |= referenced_groups(part);
    return groups;
}

// Writes a tree in the POSIX syntax so that the syntax reads it as the tree says, or finds that it cannot. A few
// readings are the syntax's own and are written on purpose: in basic syntax "^" is an anchor only where a branch
// begins (at the start, after "\(" or "\|") and "$" only where one ends, and elsewhere they are ordinary
// characters; a "*" where a branch begins has nothing to repeat and is ordinary too. In extended syntax both anchors
// hold anywhere, and ")" with no group open is ordinary. A back-reference to a group that is still open is the digit.
class pattern_writer {
public:
    pattern_writer(pattern_flags flags, const node& tree) : flags(flags), registers(registers_of(tree)) {}

    std::optional<std::string> write(const node& tree)
    {
        put(tree, true);
        std::string text;
        for (std::size_t i = 0; valid && i < tokens.size(); ++i)
            text += finish(i);
        return valid ? std::optional(text) : std::nullopt;
    }

private:
    enum class role { plain, open, alternation, close, star, caret, dollar, caret_anchor, dollar_anchor };
    struct token {
        std::string text;
        role what = role::plain;
        bool bare = false;
    };

    pattern_flags flags;
    std::array<int, 10> registers;
    std::vector<token> tokens;
    std::vector<int> open;
    std::bitset<10> closed;
    bool valid = true;

    std::string op(const char* basic, const char* extended) const { return flags.extended ? extended : basic; }
    void emit(std::string text, role what = role::plain, bool bare = false) { tokens.push_back({text, what, bare}); }

    static bool atom(kind what)
    {
        return what == kind::literal || what == kind::any || what == kind::set || what == kind::group ||
               what == kind::back_reference || what == kind::word_char || what == kind::not_word_char ||
               what == kind::repeat;
    }

    // An alternation can stand only where a branch may: in a group or as the whole pattern.
    void put(const node& n, bool alternation_allowed)
    {
        switch (n.what) {
        case kind::literal: return put_literal(n);
        case kind::any: return emit(".");
        case kind::group:
            emit(op("\\(", "("), role::open);
            open.push_back(n.group);
            put(n.parts[0], true);
            open.pop_back();
            closed[n.group] = true;
            return emit(op("\\)", ")"), role::close);
        case kind::sequence:
            for (const node& part : n.parts)
                put(part, false);
            return;
        case kind::choice:
            valid &= alternation_allowed;
            for (const node& part : n.parts) {
                if (&part != &n.parts[0])
                    emit(op("\\|", "|"), role::alternation);
                put(part, false);
            }
            return;
        case kind::repeat:
            valid &= atom(n.parts[0].what);
            put(n.parts[0], false);
            return emit(n.text);
        case kind::back_reference: valid &= closed[n.group]; return emit("\\" + std::to_string(registers[n.group]));
        case kind::line_start: return emit("^", flags.extended ? role::plain : role::caret_anchor);
        case kind::line_end: return emit("$", flags.extended ? role::plain : role::dollar_anchor);
        default: return emit(n.text);
        }
    }

    void put_literal(const node& n)
    {
        if (n.open_group) {
            valid &= std::find(open.begin(), open.end(), n.group) != open.end() && '0' + registers[n.group] == n.raw;
            return emit("\\" + std::to_string(registers[n.group]));
        }
        const std::string c(1, static_cast<char>(n.raw));
        switch (n.raw) {
        case '.':
        case '[':
        case '\\': return emit("\\" + c);
        case '*': return flags.extended ? emit("\\*") : emit(c, role::star, n.bare);
        case '^': return flags.extended ? emit("\\^") : emit(c, role::caret, n.bare);
        case '$': return flags.extended ? emit("\\$") : emit(c, role::dollar, n.bare);
        case '+':
        case '?':
        case '|':
        case '(':
        case '{': return emit(flags.extended ? "\\" + c : c);
        case ')': return emit(flags.extended && !(open.empty() && n.bare) ? "\\)" : c);
        default: return emit(c);
        }
    }

    std::string finish(std::size_t i)
    {
        const token& t = tokens[i];
        const bool after_boundary =
            i == 0 || tokens[i - 1].what == role::open || tokens[i - 1].what == role::alternation;
        const bool before_boundary =
            i + 1 == tokens.size() || tokens[i + 1].what == role::close || tokens[i + 1].what == role::alternation;
        switch (t.what) {
        case role::star: return t.bare && after_boundary ? "*" : "\\*";
        case role::caret: return t.bare && !after_boundary ? "^" : "\\^";
        case role::dollar: return t.bare && !before_boundary ? "$" : "\\$";
        case role::caret_anchor: valid &= after_boundary; return t.text;
        case role::dollar_anchor: valid &= before_boundary; return t.text;
        default: return t.text;
        }
    }
};

// A place in the subject with the texts of the groups that back-references name.
struct state {
    int at;
    std::array<std::pair<short, short>, 10> groups;
    auto operator<=>(const state&) const = default;
};
using states = std::vector<state>;

void normalise(states& set)
{
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

// Every state that a match of a node can reach from each of a set of states. A group is remembered only when some
// back-reference names it, so without back-references the states are the positions alone.
class reference_matcher {
public:
    reference_matcher(std::string subject, pattern_flags flags, exec_flags exec, std::bitset<10> remembered)
        : subject(std::move(subject)), flags(flags), exec(exec), remembered(remembered)
    {
        for (char& c : this->subject)
            c = static_cast<char>(fold(static_cast<unsigned char>(c), flags.icase));
    }

    // The leftmost start of a match and the furthest end from there, or nothing.
    std::optional<std::pair<int, int>> search(const node& pattern) const
    {
        for (int start = 0; start <= length(); ++start) {
            state from{.at = start, .groups = {}};
            from.groups.fill({-1, -1});
            const states ends = run(pattern, {from});
            if (!ends.empty())
                return std::pair(start, std::max_element(ends.begin(), ends.end(), [](const state& a, const state& b) {
                                            return a.at < b.at;
                                        })->at);
        }
        return std::nullopt;
    }

private:
    std::string subject;
    pattern_flags flags;
    exec_flags exec;
    std::bitset<10> remembered;

    int length() const { return static_cast<int>(subject.size()); }
    unsigned char at(int position) const { return static_cast<unsigned char>(subject[position]); }

    bool line_start(int p) const { return (p == 0 && !exec.not_bol) || (p > 0 && flags.newline && at(p - 1) == '\n'); }
    bool line_end(int p) const
    {
        return (p == length() && !exec.not_eol) || (p < length() && flags.newline && at(p) == '\n');
    }
    bool word_before(int p) const { return p > 0 && is_word(at(p - 1)); }
    bool word_after(int p) const { return p < length() && is_word(at(p)); }

    // Whether a zero-width node holds at a place.
    bool holds(kind what, int p) const
    {
        switch (what) {
        case kind::line_start: return line_start(p);
        case kind::line_end: return line_end(p);
        case kind::buffer_start: return p == 0;
        case kind::buffer_end: return p == length();
        case kind::word_begin: return word_after(p) && (p == 0 || !word_before(p));
        case kind::word_end: return word_before(p) && (p == length() || !word_after(p));
        case kind::word_boundary: return p == 0 || p == length() || word_before(p) != word_after(p);
        case kind::not_word_boundary: return p > 0 && p < length() && word_before(p) == word_after(p);
        default: return false;
        }
    }

    // Whether a node that takes one byte takes this one.
    bool takes(const node& n, unsigned char c) const
    {
        switch (n.what) {
        case kind::literal: return c == n.byte;
        case kind::any: return c != 0 && (c != '\n' || !flags.newline);
        case kind::set: return n.members[c];
        case kind::word_char: return is_word(c);
        case kind::not_word_char: return !is_word(c);
        default: return false;
        }
    }

    states run(const node& n, const states& from) const
    {
        states to;
        switch (n.what) {
        case kind::literal:
        case kind::any:
        case kind::set:
        case kind::word_char:
        case kind::not_word_char:
            for (state s : from)
                if (s.at < length() && takes(n, at(s.at))) {
                    ++s.at;
                    to.push_back(s);
                }
            return to;
        case kind::back_reference:
            for (state s : from) {
                const auto [start, end] = s.groups[n.group];
                if (start < 0 || end < 0)
                    continue;
                const int size = end - start;
                if (s.at + size <= length() && subject.compare(s.at, size, subject, start, size) == 0) {
                    s.at += size;
                    to.push_back(s);
                }
            }
            return to;
        case kind::group:
            if (!remembered[n.group])
                return run(n.parts[0], from);
            for (const state& s : from)
                for (state end : run(n.parts[0], {s})) {
                    end.groups[n.group] = {static_cast<short>(s.at), static_cast<short>(end.at)};
                    to.push_back(end);
                }
            normalise(to);
            return to;
        case kind::sequence:
            to = from;
            for (const node& part : n.parts)
                to = run(part, to);
            return to;
        case kind::choice:
            for (const node& part : n.parts) {
                const states some = run(part, from);
                to.insert(to.end(), some.begin(), some.end());
            }
            normalise(to);
            return to;
        case kind::repeat: return repeat(n, from);
        default:
            for (const state& s : from)
                if (holds(n.what, s.at))
                    to.push_back(s);
            return to;
        }
    }

    // The states after MIN to MAX passes through the body. Once a pass adds nothing new no later one can.
    states repeat(const node& n, const states& from) const
    {
        states current = from;
        for (int pass = 0; pass < n.min; ++pass)
            current = run(n.parts[0], current);
        states all = current;
        for (int pass = n.min; (n.max == unbounded || pass < n.max) && !current.empty(); ++pass) {
            current = run(n.parts[0], current);
            const std::size_t before = all.size();
            all.insert(all.end(), current.begin(), current.end());
            normalise(all);
            if (all.size() == before)
                break;
        }
        return all;
    }
};

// Python's reading of a node, for a subject already folded.
class python_writer {
public:
    python_writer(pattern_flags flags, exec_flags exec, const node& tree)
        : flags(flags), exec(exec), registers(registers_of(tree))
    {}

    std::string write(const node& n) const
    {
        switch (n.what) {
        case kind::literal: return byte(n.byte);
        case kind::any: return flags.newline ? "[^\\x00\\n]" : "[^\\x00]";
        case kind::set: return set(n.members);
        case kind::group: return "(" + write(n.parts[0]) + ")";
        case kind::sequence: {
            std::string text = "(?:";
            for (const node& part : n.parts)
                text += write(part);
            return text + ")";
        }
        case kind::choice: {
            std::string text = "(?:";
            for (const node& part : n.parts)
                text += (&part == &n.parts[0] ? "" : "|") + write(part);
            return text + ")";
        }
        case kind::repeat: {
            std::string text = "(?:" + write(n.parts[0]) + "){" + std::to_string(n.min) + ",";
            return text + (n.max == unbounded ? "" : std::to_string(n.max)) + "}";
        }
        case kind::back_reference: return "(?:\\" + std::to_string(registers[n.group]) + ")";
        case kind::line_start: return either(exec.not_bol ? "" : "\\A", flags.newline ? "(?<=\\n)" : "");
        case kind::line_end: return either(exec.not_eol ? "" : "\\Z", flags.newline ? "(?=\\n)" : "");
        case kind::buffer_start: return "\\A";
        case kind::buffer_end: return "\\Z";
        case kind::word_char: return word;
        case kind::not_word_char: return not_word;
        case kind::word_begin: return "(?=" + word + ")(?:\\A|(?<=" + not_word + "))";
        case kind::word_end: return "(?<=" + word + ")(?:\\Z|(?=" + not_word + "))";
        case kind::word_boundary:
            return "(?:\\A|\\Z|(?<=" + word + ")(?=" + not_word + ")|(?<=" + not_word + ")(?=" + word + "))";
        case kind::not_word_boundary:
            return "(?:(?<=" + word + ")(?=" + word + ")|(?<=" + not_word + ")(?=" + not_word + "))";
        }
        return "";
    }

private:
    pattern_flags flags;
    exec_flags exec;
    std::array<int, 10> registers;
    const std::string word = "[0-9A-Za-z_]";
    const std::string not_word = "[^0-9A-Za-z_]";

    static std::string byte(unsigned char c)
    {
        if (std::isalnum(c))
            return std::string(1, static_cast<char>(c));
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02x", c);
        return text;
    }

    static std::string set(const byte_set& members)
    {
        if (members.none())
            return "(?!)";
        std::string text = "[";
        for (int c = 0; c < 256; ++c)
            if (members[c]) {
                int last = c;
                while (last + 1 < 256 && members[last + 1])
                    ++last;
                text += byte(static_cast<unsigned char>(c));
                if (last > c)
                    text += "-" + byte(static_cast<unsigned char>(last));
                c = last;
            }
        return text + "]";
    }

    static std::string either(const std::string& first, const std::string& second)
    {
        if (first.empty() && second.empty())
            return "(?!)";
        if (first.empty() || second.empty())
            return first + second;
        return "(?:" + first + "|" + second + ")";
    }
};

// Names of the kind that symbol searches are given.
const char* const names[] = {
    "main",
    "zeta_fn",
    "xzeta_fn",
    "xxzetaa_fn",
    "set_debug_level",
    "xset_debug_file",
    "setting_up",
    "_start",
    "__start_program",
    "memcpy",
    "strtoul",
    "operator new(unsigned int)",
    "operator delete[](void*)",
    "testing::internal::operator!=(testing::internal::faketype, testing::internal::faketype)",
    "testing::UnitTest::Run()",
    "testing::Message::operator<<(char const*)",
    "std::vector<int, std::allocator<int> >::push_back(int const&)",
    "std::basic_string<char>::operator[](unsigned long)",
    "std::operator!(std::_Ios_Fmtflags)",
    "Foo::~Foo()",
    "ns::Bar<3>::baz(int, char**)",
    "testing::internal::UnitTestImpl::RunAllTests()",
    "testing::internal::String::CStringEquals(char const*, char const*)",
    "testing::AssertionResult::operator!() const",
    "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::~basic_string()",
    "std::map<int, char const*>::operator[](int const&)",
    "std::__detail::operator==(char const*, char const*)",
    "operator<<(std::ostream&, Point const&)",
    "Point::operator+=(Point const&)",
    "(anonymous namespace)::helper(int)",
    "vtable for testing::Test",
    "typeinfo name for Foo",
    "_GLOBAL__sub_I_main.cc",
    "__cxa_atexit",
    "_ZN7testing4TestD2Ev",
    "std::function<void ()>::operator()() const",
    "get_frame_register_bytes",
    "xmalloc",
    "XInit_screen",
    "ABORT_ON_ERROR",
    "do_cmd_2x",
    "z80_step",
    "a_b_c",
    "ABC_def",
    "x1y2z3",
    "tick",
    "spin",
    "bottom",
    "fib",
    "lookup_symbol_in_block",
    "info_functions_command",
    "regex_search_2",
    "aaa",
    "abab",
    "a\nb",
    "line one\nline two",
    "",
};

// Makes random trees of the kinds that the POSIX syntaxes can write.
class pattern_maker {
public:
    pattern_maker(std::mt19937& random, pattern_flags flags) : random(random), flags(flags) {}

    node make()
    {
        small = chance(60);
        // Anchors and word boundaries within repeated groups let a pass match nothing at one place and not at another;
        // some patterns have many of them.
        assertions = chance(20) ? 3 : 1;
        return alternatives(0);
    }

private:
    std::mt19937& random;
    pattern_flags flags;
    bool small = false;
    int assertions = 1; // how much more often than usual anchors and word boundaries come
    int groups = 0;
    std::vector<int> open;
    std::vector<int> referable; // closed groups that no repeat of more than one pass encloses
    int loops = 0;              // the repeats of more than one pass that enclose what is being made

    int roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
    bool chance(int percent) { return roll(100) < percent; }
    template <typename T, std::size_t n>
    T pick(const T (&options)[n])
    {
        return options[roll(n)];
    }

    std::string op(const char* basic, const char* extended) const { return flags.extended ? extended : basic; }

    node alternatives(int depth)
    {
        const int count = chance(75) ? 1 : 2 + roll(2);
        node choice{.what = kind::choice};
        for (int i = 0; i < count; ++i)
            choice.parts.push_back(branch(depth));
        return count == 1 ? std::move(choice.parts[0]) : choice;
    }

    node branch(int depth)
    {
        node sequence{.what = kind::sequence};
        if (chance(12 * assertions))
            sequence.parts.push_back({.what = kind::line_start});
        for (int count = depth > 0 ? roll(4) : 1 + roll(small ? 3 : 5); count > 0; --count)
            sequence.parts.push_back(piece(depth));
        if (chance(12 * assertions))
            sequence.parts.push_back({.what = kind::line_end});
        return sequence;
    }

    node piece(int depth)
    {
        const int choice = roll(100);
        if (choice < 4 * assertions && flags.extended)
            return {.what = chance(50) ? kind::line_start : kind::line_end};
        if (choice < 8 * assertions) {
            static const std::pair<kind, const char*> zero_width[] = {
                {kind::word_begin, "\\<"},        {kind::word_end, "\\>"},     {kind::word_boundary, "\\b"},
                {kind::not_word_boundary, "\\B"}, {kind::buffer_start, "\\`"}, {kind::buffer_end, "\\'"}};
            const auto [what, text] = pick(zero_width);
            return {.what = what, .text = text};
        }
        // The repeat is chosen before what it repeats: a group inside a repeat of more than one pass is never named
        // by a back-reference, for which text such a group leaves, and whether a last pass that matched nothing
        // counts, are the matcher's own loop rules.
        std::vector<node> repeats;
        if (chance(40))
            for (int layers = chance(15) ? 2 : 1; layers > 0; --layers)
                add_repeat(repeats);
        const bool looping = std::any_of(repeats.begin(), repeats.end(), [](const node& r) { return r.max != 1; });
        loops += looping;
        node result = atom(depth);
        loops -= looping;
        for (node& repeat : repeats) {
            repeat.parts = {std::move(result)};
            result = std::move(repeat);
        }
        return result;
    }

    // A run of operators is read as one: it allows no pass unless all are "+", and many unless all are "?". Reading
    // each as repeating the ones before it, as the tree does, gives the same matches.
    void add_repeat(std::vector<node>& repeats)
    {
        const int m = roll(3), n = m + roll(3);
        const auto add = [&](int min, int max, std::string text) {
            repeats.push_back({.what = kind::repeat, .min = min, .max = max, .text = std::move(text)});
        };
        const std::string plus = op("\\+", "+"), question = op("\\?", "?");
        const std::string open_brace = op("\\{", "{"), close_brace = op("\\}", "}");
        switch (roll(8)) {
        case 0:
        case 1: return add(0, unbounded, "*");
        case 2: return add(1, unbounded, plus);
        case 3: return add(0, 1, question);
        case 4: return add(m, m, open_brace + std::to_string(m) + close_brace);
        case 5: return add(m, unbounded, open_brace + std::to_string(m) + "," + close_brace);
        default: return add(m, n, open_brace + std::to_string(m) + "," + std::to_string(n) + close_brace);
        }
    }

    node atom(int depth)
    {
        const int choice = roll(100);
        if (choice < 16 && depth < (small ? 2 : 3) && groups < 9)
            return group(depth);
        if (choice < 26 && !referable.empty())
            return {.what = kind::back_reference, .group = referable[roll(static_cast<int>(referable.size()))]};
        if (choice < 28 && !open.empty()) {
            const int group = open[roll(static_cast<int>(open.size()))];
            const unsigned char digit = static_cast<unsigned char>('0' + group);
            return {.what = kind::literal, .byte = digit, .group = group, .raw = digit, .open_group = true};
        }
        if (choice < 38)
            return {.what = kind::any};
        if (choice < 52)
            return set();
        if (choice < 55)
            return chance(50) ? node{.what = kind::word_char, .text = "\\w"}
                              : node{.what = kind::not_word_char, .text = "\\W"};
        return literal();
    }

    node group(int depth)
    {
        const int group = ++groups;
        open.push_back(group);
        node inside = chance(8) ? node{.what = kind::sequence} : alternatives(depth + 1);
        open.pop_back();
        if (loops == 0)
            referable.push_back(group);
        return {.what = kind::group, .group = group, .parts = {std::move(inside)}};
    }

    node literal()
    {
        static const char common[] = "abcxyz_12:";
        static const char rare[] = "ABXZ*.[]\\^$+?|(){}-!<> ,~&\n";
        unsigned char c = chance(75) ? common[roll(sizeof common - 1)] : rare[roll(sizeof rare - 1)];
        if (flags.icase && std::islower(c) && chance(30))
            c = static_cast<unsigned char>(std::toupper(c));
        return {.what = kind::literal, .byte = fold(c, flags.icase), .raw = c, .bare = chance(50)};
    }

    // A bracket expression. A "]" comes first, a "-" last and a "[" just before it, where none of them can be read as
    // anything else; "^" never comes first unless it negates.
    node set()
    {
        static const char singles[] = "abcxyz_12:.*[]^-\\AZ!<> ";
        static const char* const classes[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                              "lower", "print", "punct", "space", "upper", "xdigit"};
        static const char* const ranges[] = {"a-c", "b-y", "x-z", "0-5", "1-1", "A-F", "K-Z", "!-/", "(-+"};
        const bool negated = chance(30);
        byte_set members;
        std::vector<std::string> items;
        bool close = false, dash = false, open_bracket = false;
        for (int count = 1 + roll(3); count > 0; --count) {
            const int choice = roll(100);
            if (choice < 45) {
                unsigned char c = singles[roll(sizeof singles - 1)];
                if (flags.icase && std::islower(c) && chance(30))
                    c = static_cast<unsigned char>(std::toupper(c));
                members[fold(c, flags.icase)] = true;
                if (c == ']')
                    close = true;
                else if (c == '-')
                    dash = true;
                else if (c == '[')
                    open_bracket = true;
                else
                    items.push_back(std::string(1, char(c)));
            } else if (choice < 70) {
                const std::string range = pick(ranges);
                add_range(members, range[0], range[2]);
                items.push_back(range);
            } else if (choice < 90) {
                const std::string name = pick(classes);
                add_class(members, name);
                items.push_back("[:" + name + ":]");
            } else {
                const char c = "abx1Z-"[roll(6)];
                members[fold(c, flags.icase)] = true;
                if (chance(50) || c == '-') {
                    items.push_back(std::string("[=") + c + "=]");
                } else if (c != 'Z' && chance(50)) {
                    // A collating symbol can begin a range.
                    add_range(members, c, 'z');
                    items.push_back(std::string("[.") + c + ".]-z");
                } else {
                    items.push_back(std::string("[.") + c + ".]");
                }
            }
        }
        std::shuffle(items.begin(), items.end(), random);
        if (!negated && !close && !items.empty() && items[0] == "^") {
            auto other = std::find_if(items.begin(), items.end(), [](const std::string& item) { return item != "^"; });
            if (other == items.end()) {
                members[fold('a', flags.icase)] = true;
                other = items.insert(items.end(), "a");
            }
            std::swap(items[0], *other);
        }
        std::string text = negated ? "[^" : "[";
        if (close)
            text += "]";
        for (const std::string& item : items)
            text += item;
        if (open_bracket)
            text += "[";
        if (dash)
            text += "-";
        text += "]";
        if (negated) {
            if (flags.newline)
                members['\n'] = true;
            members.flip();
        }
        return {.what = kind::set, .members = members, .text = text};
    }

    void add_range(byte_set& members, unsigned char from, unsigned char to) const
    {
        for (int c = fold(from, flags.icase); c <= fold(to, flags.icase); ++c)
            members[fold(static_cast<unsigned char>(c), flags.icase)] = true;
    }

    void add_class(byte_set& members, const std::string& name) const
    {
        for (int c = 0; c < 256; ++c) {
            const bool in = name == "alnum"   ? std::isalnum(c)
                            : name == "alpha" ? std::isalpha(c)
                            : name == "blank" ? c == ' ' || c == '\t'
                            : name == "cntrl" ? std::iscntrl(c)
                            : name == "digit" ? std::isdigit(c)
                            : name == "graph" ? std::isgraph(c)
                            : name == "lower" ? std::islower(c) || (flags.icase && std::isupper(c))
                            : name == "print" ? std::isprint(c)
                            : name == "punct" ? std::ispunct(c)
                            : name == "space" ? std::isspace(c)
                            : name == "upper" ? std::isupper(c) || (flags.icase && std::islower(c))
                                              : std::isxdigit(c);
            if (in)
                members[c] = true;
        }
    }
};

// A string that the pattern nearly matches: one way through the tree, perhaps changed a little, perhaps inside a
// name.
class subject_maker {
public:
    subject_maker(std::mt19937& random, pattern_flags flags) : random(random), flags(flags) {}

    std::string near_match(const node& pattern)
    {
        std::string text;
        std::array<std::optional<std::string>, 10> groups;
        if (!walk(pattern, text, groups) || text.size() > 60)
            text = noise(roll(8));
        for (int edits = chance(50) ? 0 : 1 + roll(2); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = roll(static_cast<int>(text.size()));
            switch (roll(3)) {
            case 0: text.erase(at, 1); break;
            case 1: text.insert(at, 1, alphabet[roll(sizeof alphabet - 1)]); break;
            default: text[at] = alphabet[roll(sizeof alphabet - 1)];
            }
        }
        if (chance(40))
            text = noise(roll(4)) + text + noise(roll(4));
        return text;
    }

    std::string noise(int length)
    {
        std::string text;
        while (length-- > 0)
            text += alphabet[roll(sizeof alphabet - 1)];
        return text;
    }

private:
    static constexpr char alphabet[] = "abcxyzAX_12:!*. ()[]-^$\n";
    std::mt19937& random;
    pattern_flags flags;

    int roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
    bool chance(int percent) { return roll(100) < percent; }

    bool walk(const node& n, std::string& text, std::array<std::optional<std::string>, 10>& groups)
    {
        switch (n.what) {
        case kind::literal: {
            const char c = static_cast<char>(n.byte);
            text += flags.icase && std::islower(n.byte) && chance(30) ? static_cast<char>(std::toupper(n.byte)) : c;
            return true;
        }
        case kind::any:
        case kind::set:
        case kind::word_char:
        case kind::not_word_char: {
            std::vector<char> fits;
            for (int c = 1; c < 128; ++c)
                if ((std::isprint(c) || c == '\n') && takes(n, fold(static_cast<unsigned char>(c), flags.icase)))
                    fits.push_back(static_cast<char>(c));
            if (fits.empty())
                return false;
            text += fits[roll(static_cast<int>(fits.size()))];
            return true;
        }
        case kind::group: {
            const std::size_t start = text.size();
            if (!walk(n.parts[0], text, groups))
                return false;
            groups[n.group] = text.substr(start);
            return true;
        }
        case kind::back_reference:
            if (!groups[n.group])
                return false;
            text += *groups[n.group];
            return true;
        case kind::sequence:
            for (const node& part : n.parts)
                if (!walk(part, text, groups))
                    return false;
            return true;
        case kind::choice: return walk(n.parts[roll(static_cast<int>(n.parts.size()))], text, groups);
        case kind::repeat: {
            const int most = n.max == unbounded ? n.min + 3 : std::min(n.max, n.min + 3);
            for (int passes = n.min + roll(most - n.min + 1); passes > 0; --passes)
                if (!walk(n.parts[0], text, groups))
                    return false;
            return true;
        }
        default: return true;
        }
    }

    bool takes(const node& n, unsigned char c) const
    {
        switch (n.what) {
        case kind::any: return c != '\n' || !flags.newline;
        case kind::set: return n.members[c];
        case kind::word_char: return is_word(c);
        default: return !is_word(c);
        }
    }
};

// A text between quotes as it is, but for a newline, which is shown as \n.
std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text)
        result += c == '\n' ? std::string("\\n") : std::string(1, c);
    return result + "\"";
}

std::string hex(const std::string& text)
{
    std::string result;
    char digits[3];
    for (const unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        result += digits;
    }
    return result.empty() ? "-" : result;
}

std::string verdict(regex_answer answer)
{
    return answer == regex_answer::match ? "a match" : answer == regex_answer::no_match ? "no match" : "undecided";
}

std::string describe(std::optional<std::pair<int, int>> match)
{
    return match ? "(" + std::to_string(match->first) + "," + std::to_string(match->second) + ")" : "no match";
}

// The engine's answers to a search: with positions the whole match, "no match", "undecided" or the compiler's message;
// without them "a match", "no match", "undecided" or the message.
struct engine_answer {
    std::string with_positions;
    std::string without_positions;

    std::string text() const
    {
        const bool same =
            with_positions == without_positions || (with_positions.starts_with("(") && without_positions == "a match");
        return with_positions + (same ? "" : ", but " + without_positions + " without positions");
    }
};

// One search of one pattern in one subject.
struct search_case {
    node tree;
    pattern_flags flags;
    exec_flags exec;
    std::string subject;

    std::string options() const
    {
        std::string text = flags.extended ? "extended" : "basic";
        text += flags.icase ? " icase" : "";
        text += flags.newline ? " newline" : "";
        text += exec.not_bol ? " notbol" : "";
        text += exec.not_eol ? " noteol" : "";
        return text;
    }

    std::optional<std::string> pattern() const { return pattern_writer(flags, tree).write(tree); }

    // What the engine says. Without positions to find, a search may go another way.
    engine_answer engine() const
    {
        regex_pattern compiled;
        const unsigned cflags =
            (flags.extended ? reg_extended : 0) | (flags.icase ? reg_icase : 0) | (flags.newline ? reg_newline : 0);
        if (const regex_error error = regcomp(compiled, *pattern(), cflags); error != regex_error::none)
            return {regerror(error), regerror(error)};
        regex_span match[1];
        const unsigned eflags = (exec.not_bol ? reg_notbol : 0) | (exec.not_eol ? reg_noteol : 0);
        const regex_answer found = regexec(compiled, subject, match, eflags);
        return {found == regex_answer::match ? describe(std::pair(match[0].start, match[0].end)) : verdict(found),
                verdict(regexec(compiled, subject, {}, eflags))};
    }

    // The match and its groups, "(start,end)" for each, "no match" or "undecided", with the backtracking trial that
    // comes before the automaton as long as TRIAL for each byte: 0 leaves every search to the automaton.
    std::string groups(std::size_t trial) const
    {
        regex_pattern compiled;
        const unsigned cflags =
            (flags.extended ? reg_extended : 0) | (flags.icase ? reg_icase : 0) | (flags.newline ? reg_newline : 0);
        if (const regex_error error = regcomp(compiled, *pattern(), cflags); error != regex_error::none)
            return regerror(error);
        const std::size_t kept = std::exchange(regex_backtracking_trial, trial);
        std::vector<regex_span> spans(compiled.re_nsub + 1);
        const unsigned eflags = (exec.not_bol ? reg_notbol : 0) | (exec.not_eol ? reg_noteol : 0);
        const regex_answer found = regexec(compiled, subject, spans, eflags);
        regex_backtracking_trial = kept;
        if (found != regex_answer::match)
            return verdict(found);
        std::string text;
        for (const regex_span& span : spans)
            text += describe(std::pair(span.start, span.end));
        return text;
    }

    std::optional<std::pair<int, int>> reference() const
    {
        return reference_matcher(subject, flags, exec, referenced_groups(tree)).search(tree);
    }

    std::string python_pattern() const { return python_writer(flags, exec, tree).write(tree); }

    std::string python_subject() const
    {
        std::string folded;
        for (const char c : subject)
            folded += static_cast<char>(fold(static_cast<unsigned char>(c), flags.icase));
        return folded;
    }
};

std::vector<search_case> random_cases(std::uint32_t seed, bool extended, int patterns)
{
    std::mt19937 random(seed);
    std::vector<search_case> cases;
    for (int made = 0; made < patterns; ++made) {
        const pattern_flags flags{.extended = extended, .icase = random() % 5 == 0, .newline = random() % 4 == 0};
        const node tree = pattern_maker(random, flags).make();
        subject_maker subjects(random, flags);
        for (int i = 0; i < 8; ++i) {
            std::string subject = i < 3   ? names[random() % std::size(names)]
                                  : i < 6 ? subjects.near_match(tree)
                                          : subjects.noise(static_cast<int>(random() % 12));
            const exec_flags exec{.not_bol = random() % 10 == 0, .not_eol = random() % 10 == 0};
            cases.push_back({.tree = tree, .flags = flags, .exec = exec, .subject = std::move(subject)});
        }
    }
    return cases;
}

enum class judgement { agrees, undecided, differs };

// Patterns with back-references are matched by backtracking alone, which may give up, and then says so. That is no
// wrong answer, but there must be few of them.
judgement judge(const search_case& one)
{
    const engine_answer engine = one.engine();
    const std::optional<std::pair<int, int>> reference = one.reference();
    const bool with = engine.with_positions == describe(reference);
    const bool without = engine.without_positions == (reference ? "a match" : "no match");
    if (with && without)
        return judgement::agrees;
    const bool given_up =
        (with || engine.with_positions == "undecided") && (without || engine.without_positions == "undecided");
    return given_up && referenced_groups(one.tree).any() ? judgement::undecided : judgement::differs;
}

bool engine_differs(const search_case& one)
{
    return one.pattern() && judge(one) == judgement::differs;
}

// Every tree that leaves out one node of this one, or puts one of its parts in its place.
std::vector<node> smaller_trees(const node& tree)
{
    std::vector<node> trees;
    for (std::size_t i = 0; i < tree.parts.size(); ++i) {
        if (tree.what == kind::sequence || (tree.what == kind::choice && tree.parts.size() > 1)) {
            node without = tree;
            without.parts.erase(without.parts.begin() + i);
            trees.push_back(std::move(without));
        }
        trees.push_back(tree.parts[i]);
        for (node& smaller : smaller_trees(tree.parts[i])) {
            node changed = tree;
            changed.parts[i] = std::move(smaller);
            trees.push_back(std::move(changed));
        }
    }
    return trees;
}

// The case made as small as it can be while the engine still differs: a few nodes and bytes show a fault better
// than a random pattern does.
search_case smallest(search_case one)
{
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (node& tree : smaller_trees(one.tree)) {
            search_case trial = one;
            trial.tree = std::move(tree);
            if (engine_differs(trial)) {
                one = std::move(trial), smaller = true;
                break;
            }
        }
        for (std::size_t i = 0; !smaller && i < one.subject.size(); ++i) {
            search_case trial = one;
            trial.subject.erase(i, 1);
            if (engine_differs(trial))
                one = std::move(trial), smaller = true;
        }
        // The tree holds what the pattern's flags made of it, but the search's flags may go.
        for (bool* flag : {&one.exec.not_bol, &one.exec.not_eol}) {
            if (smaller || !*flag)
                continue;
            *flag = false;
            if (engine_differs(one))
                smaller = true;
            else
                *flag = true;
        }
    }
    return one;
}

// With every search left to the automaton, the engine must find the reference's match, and the groups that it finds
// as it usually searches, which for most cases is by backtracking alone: that is the order in which the automaton runs
// its paths.
std::optional<std::string> automaton_disagreement(const search_case& one)
{
    if (referenced_groups(one.tree).any())
        return std::nullopt;
    const std::string forced = one.groups(0);
    const std::string whole = forced.starts_with("(") ? forced.substr(0, forced.find(')') + 1) : forced;
    const std::string reference = describe(one.reference());
    const std::string backtracked = one.groups(regex_backtracking_trial);
    if (whole == reference && forced == backtracked)
        return std::nullopt;
    return "pattern " + quoted(*one.pattern()) + " (" + one.options() + ") subject " + quoted(one.subject) +
           ": the automaton gives " + forced + ", backtracking " + backtracked + ", the reference " + reference;
}

// The sets of places alone must find the reference's match where there are no back-references; where there are, they
// may say that there can be no match only where the reference finds none.
std::optional<std::string> reach_disagreement(const search_case& one)
{
    regex_pattern compiled;
    const unsigned cflags = (one.flags.extended ? reg_extended : 0) | (one.flags.icase ? reg_icase : 0) |
                            (one.flags.newline ? reg_newline : 0);
    if (regcomp(compiled, *one.pattern(), cflags) != regex_error::none)
        return std::nullopt;
    compiled.not_bol = one.exec.not_bol;
    compiled.not_eol = one.exec.not_eol;
    const int length = static_cast<int>(one.subject.size());
    const std::string reference = describe(one.reference());
    std::string reached;
    if (referenced_groups(one.tree).any()) {
        if (regex_may_match(compiled, one.subject, 0, length, length) != false || reference == "no match")
            return std::nullopt;
        reached = "no match";
    } else {
        const std::optional<regex_reach> found = regex_reach_match(compiled, one.subject, 0, length, length, 1);
        reached = !found ? "no answer" : found->start < 0 ? "no match" : describe(std::pair(found->start, found->end));
        if (reached == reference)
            return std::nullopt;
    }
    return "pattern " + quoted(*one.pattern()) + " (" + one.options() + ") subject " + quoted(one.subject) +
           ": the sets of places give " + reached + ", the reference " + reference;
}

std::string disagreement(const search_case& one)
{
    return "pattern " + quoted(*one.pattern()) + " (" + one.options() + ") subject " + quoted(one.subject) +
           ": the engine gives " + one.engine().text() + ", the reference " + describe(one.reference());
}

// Where Python's re finds the leftmost match of each case: a start, -1, or "slow" when it did not finish in time.
std::vector<std::string> python_starts(const std::vector<search_case>& cases)
{
    std::string input;
    for (const search_case& one : cases)
        input += one.python_pattern() + "\t" + hex(one.python_subject()) + "\n";
    write_file("cases", input);
    const std::string script = std::string(KIV_TEST_SOURCES) + "/support/regex_search.py";
    return lines_of(run_tool("python3 -B " + script + " < cases"));
}

class regex_reference : public scratch_test {
protected:
    void compare(const std::vector<search_case>& cases)
    {
        const std::vector<std::string> python = python_starts(cases);
        ASSERT_EQ(python.size(), cases.size());
        int engine_wrong = 0, undecided = 0, python_wrong = 0, slow = 0, matches = 0, automaton_wrong = 0,
            reach_wrong = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const search_case& one = cases[i];
            ASSERT_TRUE(one.pattern()) << "a tree made that cannot be written: " << one.python_pattern();
            const std::optional<std::pair<int, int>> reference = one.reference();
            matches += reference.has_value();
            switch (judge(one)) {
            case judgement::agrees: break;
            case judgement::undecided:
                ++undecided;
                std::printf("undecided: %s\n", disagreement(one).c_str());
                break;
            case judgement::differs:
                // Making a case small takes a while; the first few show the faults.
                ++engine_wrong;
                ADD_FAILURE() << disagreement(one)
                              << (engine_wrong <= 50 ? "\n  at its smallest: " + disagreement(smallest(one)) : "");
            }
            if (const std::optional<std::string> wrong = automaton_disagreement(one); wrong && ++automaton_wrong <= 50)
                ADD_FAILURE() << *wrong;
            if (const std::optional<std::string> wrong = reach_disagreement(one); wrong && ++reach_wrong <= 50)
                ADD_FAILURE() << *wrong;
            const std::string start = reference ? std::to_string(reference->first) : "-1";
            if (python[i] == "slow") {
                ++slow;
            } else if (python[i] != start) {
                ++python_wrong;
                ADD_FAILURE() << "pattern " << quoted(*one.pattern()) << " (" << one.options() << ") subject "
                              << quoted(one.subject) << ": Python's re finds a match at " << python[i]
                              << ", the reference at " << start << "; Python's pattern is " << one.python_pattern();
            }
        }
        std::printf(
            "%zu searches, %d with a match; the engine differs on %d and gives up on %d, its automaton alone "
            "differs on %d, its sets of places alone on %d, Python's re differs on %d and was too slow for %d\n",
            cases.size(), matches, engine_wrong, undecided, automaton_wrong, reach_wrong, python_wrong, slow);
        // Too few matches, or too few answers from Python or the engine, would make the comparison weak.
        EXPECT_GT(matches, static_cast<int>(cases.size()) / 4);
        EXPECT_LT(slow, static_cast<int>(cases.size()) / 100);
        EXPECT_LT(undecided, static_cast<int>(cases.size()) / 1000);
    }
};

TEST_F(regex_reference, basic_syntax)
{
    compare(random_cases(1, false, 3000));
}

TEST_F(regex_reference, extended_syntax)
{
    compare(random_cases(2, true, 3000));
}

// Whatever comes before a tail, a match that the bytes before it alone do not hold makes the tail one that may match:
// each subject is divided at every place, and the answer for its end must allow what the whole subject holds.
TEST(regex_reference_cases, a_tail_that_may_not_match_lets_no_subject_match)
{
    int told_apart = 0;
    int refused = 0;
    for (const bool extended : {false, true})
        for (const search_case& one : random_cases(extended ? 4 : 3, extended, 1500)) {
            regex_pattern compiled;
            const unsigned cflags = (one.flags.extended ? reg_extended : 0) | (one.flags.icase ? reg_icase : 0) |
                                    (one.flags.newline ? reg_newline : 0);
            const std::optional<std::string> text = one.pattern();
            if (!text || regcomp(compiled, *text, cflags) != regex_error::none)
                continue;
            for (std::size_t at = 0; at < one.subject.size(); ++at) {
                const std::string_view before = std::string_view(one.subject).substr(0, at);
                const std::string_view tail = std::string_view(one.subject).substr(at);
                const bool may_match = regex_may_match_in_tail(compiled, tail);
                refused += may_match ? 0 : 1;
                if (regexec(compiled, one.subject) != regex_answer::match ||
                    regexec(compiled, before) != regex_answer::no_match)
                    continue;
                ++told_apart;
                EXPECT_TRUE(may_match) << one.options() << " /" << *text << "/ on \"" << before << "\" + \"" << tail
                                       << "\"";
            }
        }
    // Too few of either would make the check weak.
    EXPECT_GT(told_apart, 1000);
    EXPECT_GT(refused, 1000);
}

TEST(regex_reference_cases, tails_that_may_match)
{
    const struct {
        const char* pattern;
        const char* tail;
        bool may_match;
    } cases[] = {
        {"Matcher", "::iterator", false},
        {"Matcher", "::MatcherImpl", true},
        {"Matcher", "::Match", false},
        {"iterator$", "::iterator", true},
        {"iterator$", "::iterator_category", false},
        {"::", "::type", true},
        {"^type", "::type", false},
        {"a.*b", "::b", true},
        {"a.*b", "::c", false},
        {"er::it", "::it", true},
        // Only the byte after it lets these match just before the tail.
        {":\\<", "x", true},
        {"x\\B", "y", true},
        {"x\\b", "y", false},
        {"x$", ":", false},
    };
    for (const auto& [pattern, tail, may_match] : cases) {
        regex_pattern compiled;
        ASSERT_EQ(regcomp(compiled, pattern, 0), regex_error::none) << pattern;
        EXPECT_EQ(regex_may_match_in_tail(compiled, tail), may_match) << pattern << " in " << tail;
    }
    regex_pattern repeated;
    ASSERT_EQ(regcomp(repeated, "\\(a\\)\\1", 0), regex_error::none);
    EXPECT_TRUE(regex_may_match_in_tail(repeated, "::b")) << "only backtracking decides it";
}

// Patterns that once went wrong, written out by hand.
TEST(regex_reference_cases, patterns_that_went_wrong)
{
    const struct {
        const char* pattern;
        unsigned flags;
        const char* subject;
        const char* expected;
    } cases[] = {
        {"1*a\\+", 0, "a", "(0,1)"},
        {"a\\|b\\+", 0, "b", "(0,1)"},
        {"a*.\\{2\\}", 0, "11", "(0,2)"},
        {"a|.{3}", reg_extended, "111", "(0,3)"},
        {"^x*zeta\\+_fn", 0, "zeta_fn", "(0,7)"},
        {"^x*zeta\\+_fn", 0, "xzeta_fn", "(0,8)"},
        {"^main\\|^zeta_f\\+n", 0, "zeta_fn", "(0,7)"},
        {"^x*set\\+ debug", 0, "set debug", "(0,9)"},
        // A repeated group whose first pass matches only an anchor or a boundary, and whose second takes a byte.
        {"(^|z){2,}", reg_extended, "z", "(0,1)"},
        {"(^|.){2,}\\<", reg_extended, "^v", "(0,1)"},
        {"\\(^a*\\)\\{2,\\}", 0, "a", "(0,1)"},
        {"\\(\\B.\\?\\)\\{2,2\\}", 0, "]`", "(1,2)"},
    };
    for (const auto& [pattern, flags, subject, expected] : cases) {
        regex_pattern compiled;
        ASSERT_EQ(regcomp(compiled, pattern, flags), regex_error::none) << pattern;
        regex_span match[1];
        const std::string found = regexec(compiled, subject, match) == regex_answer::match
                                      ? describe(std::pair(match[0].start, match[0].end))
                                      : "no match";
        EXPECT_EQ(found, expected) << pattern << " on " << subject;
    }
}

// Each pass of the group may take any part of a name before its "!", so these match where a plain "!" does, however
// many ways there are to divide a long name.
TEST(regex_reference_cases, repeated_groups_do_not_give_up)
{
    std::vector<std::string> subjects(std::begin(names), std::end(names));
    subjects.push_back(std::string(300, 'x') + "!");
    subjects.push_back(std::string(300, 'x'));
    for (const char* pattern : {"\\(.*\\)\\{1,2\\}!", "\\(.*\\)\\{1,4\\}!", "\\(.*\\)\\{1,8\\}!", "\\(.*\\)*!"}) {
        regex_pattern compiled;
        ASSERT_EQ(regcomp(compiled, pattern, 0), regex_error::none) << pattern;
        for (const std::string& subject : subjects)
            EXPECT_EQ(regexec(compiled, subject) == regex_answer::match, subject.find('!') != subject.npos)
                << pattern << " on " << subject;
    }
}

} // namespace
} // namespace kiv

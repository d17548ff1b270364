// The grammar of C++ names, and the operations that take names apart with it.
#include "lang/cxx/name_parser.h"
#include "lang/cxx/names.h"
#include "lang/cxx/simple_names.h"
#include "utility/obstack.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

namespace kiv {
namespace {

// The canonical spelling, or the parser's message.
std::string respelled(std::string_view name)
{
    // The components are allocated in the pool and point into it, so it has to live until the name
    // has been written out. It is freed as a whole on return.
    obstack pool;
    std::string message;
    // A name that does not parse gives no string, and value_or then takes the message that the
    // parser has filled in by that time. A test can therefore put a spelling or an error in the
    // same column.
    return cp_comp_to_string(cp_demangled_name_to_comp(name, pool, &message)).value_or(message);
}

TEST(cxx_names, each_name_has_one_spelling)
{
    // Qualifiers move behind what they qualify, unsigned gains its int, and a parameter list of
    // void becomes empty. A const on a parameter itself is dropped, as it does not tell functions
    // apart, but in a template argument it stays: apply<const char, 2>(const char) keeps the first
    // and loses the second. Character constants take their type's width and sign: (char)-3 is 256
    // - 3 = 253, (char16_t)65536 wraps to 0, and (wchar_t)4294967295 is -1. An error quotes the
    // text from the place where the parser stopped.
    const std::pair<const char*, const char*> cases[] = {
        {"A::f(const char *,unsigned)const", "A::f(char const*, unsigned int) const"},
        {"::f(void)", "f()"},
        {"long long unsigned", "unsigned long long"},
        {"f(const volatile signed char*const&,...)", "f(signed char const volatile* const&, ...)"},
        {"int(*)(char)", "int (*)(char)"},
        {"f(const int &&,void(*&&)(int),int(&&)[2])", "f(int const&&, void (*&&)(int), int (&&) [2])"},
        {"f(int(&)[2][3],int(A::B::*)(int)const)", "f(int (&) [2][3], int (A::B::*)(int) const)"},
        {"void(*f<int>(int))(char)", "void (*f<int>(int))(char)"},
        {"char*A<B<int> >::g<long>(long)", "char* A<B<int> >::g<long>(long)"},
        {"A::operator new [](unsigned)", "A::operator new[](unsigned int)"},
        {"operator<< <int>(int)", "operator<< <int>(int)"},
        {"A::operator ->*(int)", "A::operator->*(int)"},
        {"A::operator const char *()const", "A::operator char const*() const"},
        {"A::operator int(*)(char)()const", "A::operator int (*)(char)() const"},
        {"f(int(*[2])(char),A<int(*)[3]>)", "f(int (* [2])(char), A<int (*) [3]>)"},
        {"A :: ~ A()", "A::~A()"},
        {"f(int)::L::g()::x", "f(int)::L::g()::x"},
        {"A<const char>::f()::{lambda(const char*,int)#2}::operator()(int)const",
         "A<char const>::f()::{lambda(char const*, int)#2}::operator()(int) const"},
        {"f()::{ lambda ( void ) # 12 }::operator()() const::{lambda()#1}",
         "f()::{lambda()#12}::operator()() const::{lambda()#1}"},
        {"f()::{unnamed  type #2}::g(unsigned)", "f()::{unnamed type#2}::g(unsigned int)"},
        {"f(int)::{default arg#1}::{lambda()#1}::operator()()const",
         "f(int)::{default arg#1}::{lambda()#1}::operator()() const"},
        {"f()::{lambda()#0}", "invalid number, near `#0}'"},
        {"f()::{lambda()#1", "invalid number, near `#1'"},
        {"f()::{lambdas()#1}", "syntax error, near `{lambdas()#1}'"},
        {"f(int)::{default arg#1}::x", "syntax error, near `'"},
        {"apply<const char, 2>(const char)", "apply<char const, 2>(char)"},
        {"f(char*const,const volatile A,int(*)(const char),const char*)", "f(char*, A, int (*)(char), char const*)"},
        {"A<const char>::operator()", "A<char const>::operator()"},
        {"N::A<int>::B::operator <<", "N::A<int>::B::operator<<"},
        {"operator delete[]", "operator delete[]"},
        {"A<int>::~A", "A<int>::~A"},
        {"A<f()::X>::operator()() const", "A<f()::X>::operator()() const"},
        {"count<f(int)::X,g()::{lambda()#1}::Y<int>*>(f(int)::X)",
         "count<f(int)::X, g()::{lambda()#1}::Y<int>*>(f(int)::X)"},
        {"A<const N::f(int) const::X * const &>", "A<N::f(int) const::X const* const&>"},
        {"A<f()::{lambda()#1}::operator()() const::X>", "A<f()::{lambda()#1}::operator()() const::X>"},
        {"A<B::C (*)(f()::X)>", "A<B::C (*)(f()::X)>"},
        {"A<int()::X>", "syntax error, near `::X>'"},
        {"(anonymous namespace) :: h()", "(anonymous namespace)::h()"},
        {"A<-1,2UL,true,(char)65,'\\n',&x,1.5f>", "A<-1, 2ul, true, (char)65, (char)10, &x, (float)[1.5]>"},
        // A character constant is written as a number of its type, as the demangler writes one.
        {"A<'a',L'w',u'x',U'y'>", "A<(char)97, (wchar_t)119, (char16_t)120, (char32_t)121>"},
        {"A<'\\x41','\\101','\\\\','\\'','\\xfd','\\^?','\\e',(unsigned char)'a'>",
         "A<(char)65, (char)65, (char)92, (char)39, (char)253, (char)127, (char)27, (unsigned char)97>"},
        {"A<L'\\x12345678'>", "A<(wchar_t)305419896>"},
        // Words that begin as the prefixes of character constants do are words.
        {"A<L,u,U,u8,u8x,Lu,uL>::f(L, u8)", "A<L, u, U, u8, u8x, Lu, uL>::f(L, u8)"},
        // Each character type holds the value as this target has it: char is unsigned, and wchar_t a signed int.
        {"A<u8'a',L'\\Uffffffff',u'\\uffff',(signed char)'\\xfd',(signed char)127,(char)-3,(unsigned char)-1>",
         "A<(char8_t)97, (wchar_t)-1, (char16_t)65535, (signed char)-3, (signed char)127, (char)253, (unsigned char)255>"},
        {"A<(signed char)-128,(char16_t)65536,(wchar_t)4294967295,(char)0x41,(short)-3>",
         "A<(signed char)-128, (char16_t)0, (wchar_t)-1, (char)0x41, (short)-3>"},
        {"A<u'\\U0001F600'>", "invalid character constant, near `u'\\U0001F600'>'"},
        {"A<'\\x'>", "invalid character constant, near `'\\x'>'"},
        {"A<'\\u41'>", "invalid character constant, near `'\\u41'>'"},
        {"A<'\\x100'>", "invalid character constant, near `'\\x100'>'"},
        {"A<L'\\x123456789'>", "invalid character constant, near `L'\\x123456789'>'"},
        {"A<'ab'>", "invalid character constant, near `'ab'>'"},
        {"A<'a>", "invalid character constant, near `'a>'"},
        {"A<'>", "invalid character constant, near `'>'"},
        {"A<'\\", "invalid character constant, near `'\\'"},
        {"A<1+2*3,(1>2)>", "A<(1)+((2)*(3)), ((1)>(2))>"},
        {"A<sizeof(int)>", "A<sizeof (int)>"},
        {"construction vtable for A-in-B", "construction vtable for A-in-B"},
        {"reference temporary for A::x", "reference temporary for A::x"},
        {"non-virtual thunk to A::f(unsigned)", "non-virtual thunk to A::f(unsigned int)"},
        {"global constructors keyed to a.cpp", "global constructors keyed to a.cpp"},
        {"f(short long)", "syntax error, near `)'"},
        {"A<\"text\">", "unexpected string literal, near `\"text\">'"},
        {"A<''>", "empty character constant, near `''>'"},
        {"A<1.5q>", "invalid number, near `1.5q>'"},
        {"std::function<void (const Obj &)>::operator()(const Obj &) const",
         "std::function<void (Obj const&)>::operator()(Obj const&) const"},
        {"A<const char *(bool, const char *), int *(), void () const, R (...)>",
         "A<char const* (bool, char const*), int* (), void () const, R (...)>"},
        {"f<int (*)(void (int)), void (f()::X)>(void (const int))", "f<int (*)(void (int)), void (f()::X)>(void (int))"},
        {"std::tuple<>::swap(std::tuple<> &)", "std::tuple<>::swap(std::tuple<>&)"},
        {"A<B<> >::f<>()", "A<B<> >::f<>()"},
        {"f(...)", "f(...)"},
        {"f(..., int)", "syntax error, near `, int)'"},
        {"int (char)", "int(char)"},
        {"std::forward<const std::function<int (*(int))(bool)> &>", "std::forward<std::function<int (*(int))(bool)> const&>"},
        {"A<int (*(int))[3]>", "syntax error, near `[3]>'"},
        {"Action<f()::Result (const N::f(int)::X &)>", "Action<f()::Result (N::f(int)::X const&)>"},
        {"Action<f()::Result ()>::g()::Y<int>::h", "Action<f()::Result ()>::g()::Y<int>::h"},
        {"operator!=<>", "operator!=<>"},
        {"A::operator()<>() const", "A::operator()<>() const"},
        // The & or && and the noexcept of a function type or a method follow its other qualifiers.
        {"probe<void (signed char,short&,const long double&&)const & noexcept>()",
         "probe<void (signed char, short&, long double const&&) const & noexcept>()"},
        {"probe<void()&&,void(int)noexcept,int(*)(char)noexcept>", "probe<void () &&, void (int) noexcept, int (*)(char) noexcept>"},
        {"A::f(int) const &&", "A::f(int) const &&"},
        {"f(void (A::*)() const &)", "f(void (A::*)() const &)"},
        {"A<void () noexcept const>", "syntax error, near `const>'"},
        {"A<void () & &>", "syntax error, near `&>'"},
        {"A::operator<=>(const A &) const", "A::operator<=>(A const&) const"},
        {"A::operator<=><char>(char) const &", "A::operator<=><char>(char) const &"},
        {"operator <=>(A, long)", "operator<=>(A, long)"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(respelled(name), expected) << name;
    // Nesting this deep has to end in an error of the parser and not in a crash. Only the start is
    // compared, because the message goes on with the rest of the parentheses.
    EXPECT_TRUE(respelled("A<" + std::string(20000, '(')).starts_with("memory exhausted, near `((("));
}

TEST(cxx_names, a_canonical_name_is_left_alone)
{
    // A string comes back only where the spelling changes. For a name that is canonical already
    // the result is empty, and the caller goes on using its own text.
    EXPECT_EQ(cp_canonicalize_string("unsigned"), "unsigned int");
    EXPECT_EQ(cp_canonicalize_string("foo_1"), std::nullopt);
    EXPECT_EQ(cp_canonicalize_string("A<int>"), std::nullopt);
}

// The common shapes are spelt without the grammar, and must come out as the grammar and the printer spell them.
TEST(cxx_names, the_short_way_spells_as_the_grammar_does)
{
    // Every entry has to be accepted by the short way and also come out exactly as respelled gives
    // it. An entry is therefore its own oracle, and a new shape can be added without writing down
    // its spelling.
    const char* simple[] = {
        "std::vector<int, std::allocator<int> >",
        "vector<const char *, std::allocator<const char *> >",
        "a<b<c> >::d<e>",
        "tuple<testing::internal::Foo *const *, const void *const, int &>",
        "X < const const A :: B * const const * , A &>",
        "_Tuple_impl<0U, 1u, 2UL, 3lu, 4LL, 5ull, 6llu, -7, -0L, true, false>",
        "f<long unsigned int, short int, long long unsigned, signed, unsigned, signed char, char signed>",
        "f<unsigned char const*, long double, bool, wchar_t&, void*, float, double const>",
        "(anonymous namespace)::A<(anonymous namespace)::B>",
        "unsigned",
        "A$1<B_2>",
        "for_each<std::reverse_iterator<T **>, void (*)(testing::Environment *)>",
        "remove_reference<int &(*&)(const std::_Any_data &,int &)>",
        "f<void (*const)(bool), int (&)(void), char (**)(int, ...), R (*)()>",
        "make_tuple<const char (&)[4], char[], int *[2][3], int (*) [3]>",
        "A::f(const char *,unsigned)const",
        "f<int> (void)",
        "(anonymous namespace)::g(int, ...)",
        "apply<const char, 2>(const char)",
        "f(char *const, const int &, int (*)(const int), int const (*)[2])",
        "a<>", "std::tuple<int, std::tuple<> >", "f(...)", "a<void (*)(...)>",
        "std::function<void (const Obj &)>", "A<const char *(bool, const char *), int& (), void () const>",
        "f(int (*)(char), void (int (&)()))", "std::_Function_handler<void (), R>::_M_invoke(const std::_Any_data &)",
        "a<void (int)>", "a<void (*)(int (char))>", "a<void (testing::X *)>",
        "a<(anonymous namespace)::b (c)>", "a<int (std::unique_ptr<int>)>", "a<void (int) const const>",
        "a<T&&>", "a<void (&&)()>", "a<b, c<void (Obj &&)> >", "std::forward<int (&&)[2]>(int (&&) [2])",
    };
    for (const char* name : simple) {
        // A new string for each name, so that nothing left from the name before can enter the
        // comparison.
        std::string spelling;
        EXPECT_EQ(spell_simple_name(name, spelling), simple_spelling::spelt) << name;
        EXPECT_EQ(spelling, respelled(name)) << name;
    }

    // These either have more than those shapes, or are no name at all.
    const char* other[] = {
        "a<b<c>>", "a<b>=c", "a<<b>", "a<b,>", "::a", "a::", "a::*", "a:b", "a b", "a<b c>", "-1",
        "~A", "A::operator<", "vtable for A", "typeinfo for a<b>", "A-in-B", "a<(anon)>", "a<'c'>",
        "a<1.5>", "a<0x10>", "a<1e5>", "a<1b>", "a<1 + 2>", "a<- 1>", "a<true::b>", "a<int::b>",
        "a<T&*>", "a<T&&*>", "a<T& &&>", "a<volatile int>", "a<struct b>", "a<void (A::*)(int)>", "a<T&=>",
        "a<void () &>", "a<void (..., int)>", "int (char)",
        "a<long long double>", "a<short long>", "a<unsigned const int>",
        "a<void (*)>", "a<void (*)(int) const>", "a<void (A::*)()>", "a<void (A<b>::*)()>",
        "a<int (*[2])(char)>", "a<int [2](char)>", "a<int [true]>", "f(int)::x", "f(int) volatile",
    };
    // The answer not_simple is no verdict on the name: it sends the caller to the full grammar.
    // Some of these are valid there, such as ~A, and others are not names, such as a<b,>. What
    // matters is that the short way does not spell them.
    for (const char* name : other) {
        std::string spelling;
        EXPECT_EQ(spell_simple_name(name, spelling), simple_spelling::not_simple) << name;
    }

    // The printer gives up at a depth that deep nesting would reach.
    std::string deep;
    // Builds a<a<...b > > with 600 levels. The brackets balance and the closing ones are spaced as
    // the printer writes them, so depth is the only reason left to refuse the name.
    for (int level = 0; level < 600; ++level)
        deep += "a<";
    deep += "b";
    for (int level = 0; level < 600; ++level)
        deep += " >";
    std::string spelling;
    EXPECT_EQ(spell_simple_name(deep, spelling), simple_spelling::not_simple);
    std::string deep_functions = "a<";
    // A million openings that are never closed. Were each level to take a stack frame with no
    // limit, the stack would run out here, so the call has to give up early.
    for (int level = 0; level < 1000000; ++level)
        deep_functions += "void (*)(";
    EXPECT_EQ(spell_simple_name(deep_functions, spelling), simple_spelling::not_simple);

    // The compiler's name of a lambda's class, by where it is defined, is no name to the grammar.
    EXPECT_EQ(spell_simple_name("a<(lambda at a.cpp:1:2) &>", spelling), simple_spelling::no_name);
    // The third answer, no_name, must agree with the grammar: it claims that the full parse would
    // fail too, and this line shows that it does.
    EXPECT_TRUE(respelled("a<(lambda at a.cpp:1:2) &>").starts_with("syntax error"));
}

// A list met before is taken whole, wherever it stands, and the spelling is the one that reading it again gives.
TEST(cxx_names, lists_met_before_spell_as_they_did)
{
    // One list of 80 arguments, each with a list of its own inside. Names below hold it once and
    // twice. A list taken from the memo must still count for all its nodes, or a name that holds
    // it twice could be accepted with the memo and refused without it.
    std::string many_nodes = "<";
    for (int argument = 0; argument < 80; ++argument)
        many_nodes += (argument ? ", " : "") + std::string("A<const int *>");
    many_nodes += " >";
    // Far more nodes than a name may have, in numbers, which no nested list counts on the way: a name that holds the
    // list again fails as the first did.
    std::string too_many_nodes = "<";
    // 500 plain numbers, written without any inner list. The total is then the only thing that can
    // stop the name, and it must do so again when a later name repeats the list.
    for (int argument = 0; argument < 500; ++argument)
        too_many_nodes += argument ? ", 1" : "1";
    too_many_nodes += " >";
    // Each is spelt after all those before it, with one memo; the texts outlive it.
    std::vector<std::string> names = {
        "a<b<c> >", "x<b<c> >::y<b<c> >", "z<b<c>>", "w<b<c> >=", "v<b<c> >> 1",
        "f<unsigned, const char *>", "g<unsigned, const char *>::h<q<unsigned, const char *> >",
        "k<unsigned,const char*>", "m<p<unsigned, const char *>, p<unsigned, const char *>>",
        "a<b>", "a<b>=c", "a<b>, c", "n<(anonymous namespace)::b<c> >", "r<s<t>, u<void (*)(s<t>)> >",
        "e<s<t> (int)>", "e<s<t> >(int) const", "q<volatile int>", "y<q<volatile int> >",
        "t" + many_nodes, "u" + many_nodes + "::v" + many_nodes, "w" + many_nodes,
        "l<1u, 2, true>", "o<l<1u, 2, true> >", "a<b<c> >::operator<<b<c> >",
        "t" + too_many_nodes, "u" + too_many_nodes, "x<b<c> >::y" + too_many_nodes,
    };
    // Enough lists, some spelt as written and some not, for the memo to grow several times, each met again after.
    // And spellings that fill several of the blocks that the memo keeps them in, among them one longer than a block.
    for (int round = 0; round < 2; ++round) {
        // Even numbers give lists such as p<0>, which are canonical as written. Odd ones hold
        // const int *, which is respelt as int const*, so the memo has to keep a new text for
        // them. The number makes each list differ from the others.
        for (int list = 0; list < 3000; ++list)
            names.push_back("p<" + std::to_string(list) + (list % 2 ? ", const int *>" : ">"));
        // Each of these has a name of a thousand letters and a const to move, so each needs a
        // stored spelling of over a thousand characters, about 600,000 for them all. The number at
        // the end keeps two with the same letter apart.
        for (int list = 0; list < 600; ++list)
            names.push_back("q<" + std::string(1000, static_cast<char>('a' + list % 26)) + std::to_string(list) +
                            " const *>");
        // The first argument alone has 300,000 characters, and both arguments change their
        // spelling, so the whole text has to be stored in one piece.
        names.push_back("s<" + std::string(300000, 'b') + " const *, " + std::string(1000, 'c') + " &>");
    }
    // Shared by all the names and kept until the end, so each name is spelt with whatever the
    // earlier ones left in it. The order of the names is thus part of the test: the list <b<c> >
    // is known from the first name before it is met with another >, an = or a shift behind it,
    // which must still be refused.
    spelt_lists known;
    int spelt = 0;
    for (const std::string& name : names) {
        std::string alone, with_memo;
        // Spelt without the memo first, which gives the answer that the memo must not change,
        // refusals included.
        const simple_spelling expected = spell_simple_name(name, alone);
        EXPECT_EQ(spell_simple_name(name, with_memo, &known), expected) << name;
        if (expected == simple_spelling::spelt) {
            // The texts are compared only where the name was spelt; after a refusal the string has
            // no promised content.
            EXPECT_EQ(with_memo, alone) << name;
            ++spelt;
        }
    }
    // Guards against a loop that passes because everything was refused. The 14 are the names
    // written out by hand that are spelt; each round adds 3000 + 600 + 1 = 3601, so the total is
    // 14 + 7202 = 7216.
    EXPECT_EQ(spelt, 14 + 2 * (3000 + 600 + 1));
}

// Each "<" is closed by the ">" that the count of brackets alone pairs it with, wherever the two stand among the
// characters that the search reads together, in texts of every length up to several of those.
TEST(cxx_names, brackets_close_as_counting_them_one_by_one_closes_them)
{
    // The seed is fixed and the numbers are reduced with a remainder. The standard lays down the
    // output of mt19937 but not that of its distributions, so the same texts come up with every
    // library and a failure can be repeated.
    std::mt19937 random(29);
    // One object for all rounds. Texts grow and shrink from one round to the next, so anything
    // kept from a longer text would show up in the shorter one after it.
    spelt_lists known;
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 79, so the empty text is tried as well, and so are lengths that
        // leave a rest when characters are read in groups.
        std::string text(random() % 80, 'a');
        // Indexes a literal of five characters, so two in five are brackets on average, and many
        // of them stay unmatched.
        for (char& c : text)
            c = "<>a, "[random() % 5];
        // Every entry starts as no_close, which is what an opening bracket keeps if nothing closes
        // it. The second vector, open, starts empty and serves as a stack of the positions still
        // waiting.
        std::vector<std::uint32_t> expected(text.size(), spelt_lists::no_close), open;
        for (std::size_t at = 0; at < text.size(); ++at)
            if (text[at] == '<') {
                open.push_back(static_cast<std::uint32_t>(at));
            } else if (text[at] == '>' && !open.empty()) {
                // A closing bracket belongs to the latest open one, and one that finds the stack
                // empty is passed over. In >a<<> the first character closes nothing, position 3
                // gets 4, and position 2 keeps no_close.
                expected[open.back()] = static_cast<std::uint32_t>(at);
                open.pop_back();
            }
        const std::span<const std::uint32_t> closes = known.closing_brackets(text);
        ASSERT_EQ(closes.size(), text.size());
        // Only the entries of opening brackets are compared; nothing is laid down about the
        // others.
        for (std::size_t at = 0; at < text.size(); ++at)
            if (text[at] == '<')
                ASSERT_EQ(closes[at], expected[at]) << text << " at " << at;
    }
}

TEST(cxx_names, parts_of_names)
{
    // The length leaves out the separator: A::B is 4 characters long. In the next name the ::
    // between angle brackets does not count, and the > of operator> closes nothing, so A<x::y>
    // gives 7. A single colon separates nothing and gives 0.
    EXPECT_EQ(cp_entire_prefix_len("A::B::c"), 4u);
    EXPECT_EQ(cp_entire_prefix_len("A<x::y>::operator>(B::C)"), 7u);
    EXPECT_EQ(cp_entire_prefix_len("a:b"), 0u);
    // The return type, the qualification, the parameters and the const all go, but the template
    // arguments belong to the name and stay.
    EXPECT_EQ(cp_func_name("int A::B::f<int>(char) const"), "f<int>");
    EXPECT_EQ(cp_name_without_params("A::f(int) const"), "A::f");
    EXPECT_EQ(cp_name_without_params("A::x"), std::nullopt);
    EXPECT_EQ(cp_text_without_own_params("a<void (*)(int)>::f(void (*)(int), b<c ()>) const &&"),
              "a<void (*)(int)>::f");
    // No list of its own can be cut off here: the first has none, the second has no name before
    // it, and the parentheses of the last two do not balance.
    for (const char* listless : {"A::x", "(int)", "f(int))", "f(a)(b"})
        EXPECT_EQ(cp_text_without_own_params(listless), std::nullopt) << listless;
    EXPECT_EQ(cp_name_without_own_params("A::f(int) const"), "A::f");
    // Only the list of the innermost function goes, together with the const after it. The lists of
    // the enclosing functions and of the lambda are part of what the name says and stay as they
    // are.
    EXPECT_EQ(cp_name_without_own_params("C::f(int) const::{default arg#2}::{lambda()#1}::operator()() const"),
              "C::f(int) const::{default arg#2}::{lambda()#1}::operator()");
    EXPECT_EQ(cp_name_without_own_params("f()::{lambda()#1}::operator()() const::{default arg#1}::{lambda(int)#1}::operator()(int) const"),
              "f()::{lambda()#1}::operator()() const::{default arg#1}::{lambda(int)#1}::operator()");
    EXPECT_EQ(cp_name_without_own_params("f(int)::{lambda()#1}::operator()() const::{lambda(short)#1}::g(short) const"),
              "f(int)::{lambda()#1}::operator()() const::{lambda(short)#1}::g");
    // The list belongs to f, which encloses x. As x has none itself, the result is empty and not
    // the name without f's list.
    EXPECT_EQ(cp_name_without_own_params("f(int)::x"), std::nullopt);
    EXPECT_EQ(cp_name_without_own_params("f(int)::Local::add(int) const"), "f(int)::Local::add");
    // The auto:1 in the lambda's list holds a single colon, which must not be taken for a
    // separator of the name.
    EXPECT_EQ(cp_name_without_own_params("f(int)::{lambda(auto:1, int)#1}::operator()<long>(long, int) const"),
              "f(int)::{lambda(auto:1, int)#1}::operator()<long>");
    // The function has the same name as its class, a lambda, and that name holds a list too. Only
    // the last pair of parentheses is the function's own.
    EXPECT_EQ(cp_name_without_own_params("f(int)::{lambda(int&&)#1}::{lambda(int&&)#1}({lambda(int&&)#1}&&)"),
              "f(int)::{lambda(int&&)#1}::{lambda(int&&)#1}");
    // The grammar reads no function type among template arguments, and such a name loses the list that ends it.
    EXPECT_EQ(cp_name_without_own_params("a<int ()>::f(b<void (int)>&&) const"), "a<int ()>::f");
    // The parentheses inside the angle brackets belong to a template argument, so nothing at the
    // end of the name can be cut off.
    EXPECT_EQ(cp_name_without_own_params("a<int ()>::x"), std::nullopt);
    EXPECT_EQ(cp_name_without_own_params("M<r(int)::{lambda()#1}>::c<r(int)::{lambda()#1}>(S&, r(int)::{lambda()#1}&&)"),
              "M<r(int)::{lambda()#1}>::c<r(int)::{lambda()#1}>");
    // Two manglings of the same method, in different schemes. Both must give the same class and
    // the same method name, so callers need not know which scheme a symbol uses.
    for (const char* linkage_name : {"_ZNK1N1AIiE1fEv", "f__CQ21Nt1A1Zi"}) {
        EXPECT_EQ(cp_class_name_from_physname(linkage_name), "N::A<int>");
        EXPECT_EQ(method_name_from_physname(linkage_name), "f");
    }
    // A function outside any class has no class name to give, so the result is empty.
    EXPECT_EQ(cp_class_name_from_physname("_Z1fv"), std::nullopt);
}

// Each spelling reads back as the canonical name, and is one that a demangler may write.
TEST(cxx_names, demangled_qualifier_orders)
{
    using spellings = std::vector<std::string>;
    // A single qualifier has only one order, so there is no other spelling to offer. The canonical
    // spelling itself is left out of the result.
    EXPECT_EQ(cp_demangled_qualifier_orders("f(int const&)"), spellings{});
    // The identifier volatile_t only begins like the qualifier, so the match has to end where the
    // word ends.
    EXPECT_EQ(cp_demangled_qualifier_orders("f(int const volatile_t)"), spellings{});
    // Only the pair in the parameter is turned round; the lone volatile among the template
    // arguments has nothing to change places with.
    EXPECT_EQ(cp_demangled_qualifier_orders("f<int volatile>(int const volatile&)"),
              spellings{"f<int volatile>(int volatile const&)"});
    // Two pairs with two orders each make four spellings, and without the canonical one three are
    // left. The comparison is of vectors, so the order of the results counts as well.
    EXPECT_EQ(cp_demangled_qualifier_orders("f(int const volatile&, char const volatile*)"),
              (spellings{"f(int volatile const&, char const volatile*)", "f(int const volatile&, char volatile const*)",
                         "f(int volatile const&, char volatile const*)"}));
    // Four pairs would make 2 * 2 * 2 * 2 - 1 = 15 spellings. The full set is not built for so
    // many: the one result has every pair turned round.
    const std::string many = "f(int const volatile*, int const volatile*, int const volatile*, int const volatile*)";
    EXPECT_EQ(cp_demangled_qualifier_orders(many),
              spellings{"f(int volatile const*, int volatile const*, int volatile const*, int volatile const*)"});
    // A fifth pair, in the list of an inner function. Each spelling offered differs from the
    // canonical one, so canonicalizing has to return a string, and that string must be the name
    // that was put in.
    for (const std::string& spelling : cp_demangled_qualifier_orders(many + "::g(char const volatile*)"))
        EXPECT_EQ(cp_canonicalize_string(spelling), many + "::g(char const volatile*)");
}

} // namespace
} // namespace kiv

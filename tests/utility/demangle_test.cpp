// The demanglers: names of every style, and hostile ones.
#include "utility/demangle/demangle.h"
#include "utility/demangle/itanium.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kiv {
namespace {

constexpr demangle_options full = demangle_params | demangle_ansi;

struct name_case {
    const char* mangled;
    const char* text; // "?" when it is refused
};

constexpr name_case itanium_cases[] = {
    {"_ZNK3foo3barEv", "foo::bar() const"},
    {"_Z1fRA10_i", "f(int (&) [10])"},
    {"_Z1fPA2_A3_Ki", "f(int const (*) [2][3])"},
    {"_Z1fPFviE", "f(void (*)(int))"},
    {"_Z1fM3fooKFviE", "f(void (foo::*)(int) const)"},
    {"_Z1fIiEPFvcET_", "void (*f<int>(int))(char)"},
    {"_ZN3fooD0Ev", "foo::~foo()"},
    {"_ZNSsC1Ev", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
    {"_ZN1aIN1bIiEEE1fES1_", "a<b<int> >::f(b<int>)"},
    {"_ZltIiEbT_S0_", "bool operator< <int>(int, int)"},
    {"_ZN12_GLOBAL__N_11hEv", "(anonymous namespace)::h()"},
    {"_ZGVZ4mainE1x", "guard variable for main::x"},
    {"_ZZ1fvENKUliE0_clEi", "f()::{lambda(int)#2}::operator()(int) const"},
    {"_ZZ1fiEd_NKUlvE_clEv", "f(int)::{default arg#1}::{lambda()#1}::operator()() const"},
    // The class of a lambda or an unnamed type is a candidate for substitution only as part of what names it.
    {"_ZNSt14_Function_base13_Base_managerIZN7testing8internal12MockFunctionIFvvEE13AsStdFunctionEvEUlvE_E10_M_"
     "managerERSt9_Any_dataRKS8_St18_Manager_operation",
     "std::_Function_base::_Base_manager<testing::internal::MockFunction<void ()>::AsStdFunction()::{lambda()#1}>::"
     "_M_manager(std::_Any_data&, std::_Any_data const&, std::_Manager_operation)"},
    {"_ZN1SUlvE_clES_S0_", "S::{lambda()#1}::operator()(S, S::{lambda()#1})"},
    {"_Z1fIZ1gvEUt_EvT_RKS0_", "void f<g()::{unnamed type#1}>(g()::{unnamed type#1}, g()::{unnamed type#1} const&)"},
    {"_ZTC1D0_1B", "construction vtable for B-in-D"},
    {"_ZTv0_n12_N1A1fEv", "virtual thunk to A::f()"},
    {"_ZGr8_a$Sb$_c", "java resource a/b.c"},
    {"_Z1fIJicEEvDpOT_", "void f<int, char>(int&&, char&&)"},
    {"_Z1fI1aIiEJEEvv", "void f<a<int> >()"},
    // An empty pack takes its separator with it, wherever it stands.
    {"_Z1fIJEiEvDpT_T0_", "void f<int>(int)"},
    {"_Z1fIiJEJEdEvv", "void f<int, double>()"},
    {"_ZN1AIJEJEE1fEv", "A<>::f()"},
    {"_Z1gIJEEvDpT_i", "void g<>(int)"},
    {"_Z1fIRiEvOT_", "void f<int&>(int&)"},
    {"_Z1fILi5ELj5ELxn5ELb1ELc65ELf3f800000EEvv", "void f<5, 5u, -5ll, true, (char)65, (float)[3f800000]>()"},
    {"_Z1fIiEDTgtfp_Li1EET_", "decltype (({parm#1}>(1))) f<int>(int)"},
    {"_Z1fIiEDTqufp_ppfp_pp_fp_ET_", "decltype ({parm#1}?({parm#1}++) : (++{parm#1})) f<int>(int)"},
    {"_Z1fIiEDTnw_T_piLi1EEEv", "decltype (new int(1)) f<int>()"},
    // The type of sizeof and alignof is a candidate for substitution; that of an expression is none.
    {"_Z2g3IiEDTatT_ES0_", "decltype (alignof (int)) g3<int>(int)"},
    {"_Z2g3IiEDTstPT_ES1_", "decltype (sizeof (int*)) g3<int>(int*)"},
    {"_Z2g3IiEDTazfp_ES0_", "decltype (alignof {parm#1}) g3<int>(decltype (alignof {parm#1}))"},
    {"_Z1fDv4_fDF1i0s", "f(float __vector(4), _Sat _Accum)"},
    {"_Z1fCdPGf", "f(double complex, float imaginary*)"},
    {"_Z1fPFCdvE", "f(double complex (*)())"},
    // A type inside an expression is no declarator of the function: the name follows the return type.
    {"_Z1fIsEDTna_AstT__S0_ilfp_EES0_", "decltype (new[] short [sizeof (short)]{{parm#1}}) f<short>(short)"},
    {"_Z1fIiEDTna_T_piLi2EEEv", "decltype (new[] int(2)) f<int>()"},
    {"_Z3foov.clone.1", "foo() [clone .clone.1]"},
    {"_GLOBAL__I__Z3foov", "global constructors keyed to foo()"},
    {"_GLOBAL__D_bar", "global destructors keyed to bar"},
    // A variable may be cloned too: a static one that link-time optimization renames, say.
    {"_Z3foo.clone.1", "foo [clone .clone.1]"},
    {"_ZL5count.lto_priv.0", "count [clone .lto_priv.0]"},
    {"_ZZ4mainE1x.0", "main::x [clone .0]"},
    // The eleventh and later of the statics of one name in a function have their discriminator between "__" and "_".
    {"_ZZ1fvE1x_9", "f()::x"},
    {"_ZZ1fvE1x__10_", "f()::x"},
    {"_ZZ1fvE1x__11_.0", "f()::x [clone .0]"},
    {"_ZZ1fvEs__12_", "f()::string literal"},
    {"_ZZ1fvE1x__10", "?"},
    {"_ZZ1fvE1x__9_", "?"},
    {"_ZZ1fvE1x_", "?"},
    {"_ZN1n1xE.lto_priv.0", "n::x [clone .lto_priv.0]"},
    {"_Z3foo.", "?"},
    {"_Z1fS_", "?"},
    {"_Z9short", "?"},
    {"_Z1fILiEEvv", "?"},
    {"_Z1fT_", "?"},
    {"i", "?"},
};

struct old_case {
    demangling_style style;
    const char* mangled;
    const char* text;
};

using enum demangling_style;
constexpr old_case old_cases[] = {
    {zelk, "bar__3foo", "foo::bar(void)"},
    {zelk, "bar__C3fooiPCce", "foo::bar(int, char const *,...) const"},
    {zelk, "bar__uVC3foo", "foo::bar(void) const volatile __restrict"},
    {zelk, "bar__Vu3foo", "foo::bar(void) volatile __restrict"},
    {zelk, "__3foo", "foo::foo(void)"},
    {zelk, "_$_3foo", "foo::~foo(void)"},
    {zelk, "__ad__3fooRC3foo", "foo::operator&(foo const &)"},
    {zelk, "__opi__3foo", "foo::operator int(void)"},
    {zelk, "a__b__Fi", "a__b(int)"},
    {zelk, "f__FPFi_vPA3_iUlT0N21",
     "f(void (*)(int), int (*)[3], unsigned long, void (*)(int), int (*)[3], int (*)[3])"},
    {zelk, "f__FPM3fooCFi_v", "f(void (foo::*)(int) const)"},
    {zelk, "__Q23foo3barin2", "foo::bar::bar(int, int, int)"},
    {zelk, "get__St3Vec2Zt3Box1Zii10", "Vec<Box<int>, 10>::get(void) static"},
    {zelk, "__t1A2b1c97", "A<true, 'a'>::A(void)"},
    {zelk, "max__H1Zi_X01X01_X01", "int max<int>(int, int)"},
    {zelk, "_3foo$count", "foo::count"},
    {zelk, "_vt$3foo$3bar", "foo::bar virtual table"},
    {zelk, "__ti3foo", "foo type_info node"},
    {zelk, "__thunk_8_bar__3foo", "virtual function thunk (delta:-8) for foo::bar(void)"},
    {zelk, "_GLOBAL_$I$foo", "global constructors keyed to foo"},
    {zelk, "__imp_f__Fi", "import stub for f(int)"},
    {zelk, "main", "?"},
    {zelk, "f__FT0", "?"},
    {automatic, "__libc_start_main", "?"},
    {automatic, "__do_global_ctors__", "?"},
    // Marks that no code has are taken in by a counted name, an integer's width or the end of a template's
    // arguments; anywhere else they refuse the name at once.
    {automatic, "x::y__F3a::", "x::y(a::)"},
    {automatic, "f__FIx>", "f(int0_t)"},
    {automatic, "f__FI_a:b_", "f(int10_t)"},
    {automatic, "f__H1Zi>v", "f<int>(void)"},
    {automatic, "app::__impl::table<int, char>", "?"},
    {automatic, "a__F2b<c>", "?"},
    {arm, "__ct__3fooFiT1", "foo::foo(int, int)"},
    {arm, "__vtbl__1B__1A", "A::B virtual table"},
    {arm, "f__13Vec__pt__3_icFv", "Vec<int,char>::f(void)"},
    {lucid, "__1x", "x"},
    {hp, "f__3VecXTiSN5_Fv", "Vec<int,-5>::f(void)"},
    {edg, "__dt__15Vec__tm__5_XiL7Fv", "Vec<(int)7>::~Vec(void)"},
    {java, "_ZN4java4lang6Object4waitEJvx", "java.lang.Object.wait(long)void"},
    {java, "_ZN1A8f__U41_gEP6JArrayIiE", "A.fAg(int[])"},
    {kelda, "_ada_pkg__proc__2", "pkg.proc"},
    {kelda, "pkg__Oexpon", "pkg.\"**\""},
    {kelda, "pkg__tTKB", "pkg.t"},
    {kelda, "pkg___elabb", "pkg'Elab_Body"},
    {kelda, "aSO__bSO__cSO__dSO", "a'Output.b'Output.c'Output.d'Output"},
    {kelda, "pkg__errE", "<pkg__errE>"},
    {kelda, "pkg__x_B12s", "pkg.x"},
    {kelda, "pkg__x_E3s", "pkg.x"},
    {kelda, "pkg__x_Bs", "<pkg__x_Bs>"},
    {kelda, "pkg__x_E4", "<pkg__x_E4>"},
};

// Productions of later editions of the ABI, written as llvm-cxxfilt writes them.
constexpr name_case later_abi_cases[] = {
    // The tags of the ABI follow the name that they tag, which is a candidate with them.
    {"_ZN1L6taggedB5cxx11Ev", "L::tagged[abi:cxx11]()"},
    {"_Z3fooB1aB1bIiEvv", "void foo[abi:a][abi:b]<int>()"},
    {"_ZN1A3fooB1tIiEEvS0_", "void A::foo[abi:t]<int>(A::foo[abi:t])"},
    {"_ZN1AplB5cxx11ES_", "A::operator+[abi:cxx11](A)"},
    {"_ZN1AB3abcC1Ev", "A[abi:abc]::A()"},
    {"_ZN1L6taggedB0Ev", "?"},
    {"_ZN1L6taggedB9cxx11Ev", "?"},
    // A generic lambda's parameters are its own; a substitution for one of them, the template's argument.
    {"_ZZ1fvENKUlT_E_clIiEEDaS_", "auto f()::{lambda(auto:1)#1}::operator()<int>(int) const"},
    {"_ZZ5makerIiEDaT_ENKUlDpT_E_clIJiiEEEDaS2_",
     "auto auto maker<int>(int)::{lambda((auto:1)...)#1}::operator()<int, int>(int, int) const"},
    {"_ZZ1fvEN1A1gIiEEvT_", "void f()::A::g<int>(int)"},
    {"_Z4callIZ5twiceB5cxx11IiEiT_EUliE_EiS1_",
     "int call<int twice[abi:cxx11]<int>(int)::{lambda(int)#1}>(int twice[abi:cxx11]<int>(int)::{lambda(int)#1})"},
    // An inheriting constructor is the class's own, taking what the base's takes.
    {"_ZN7DerivedCI14BaseEi", "Derived::Derived(int)"},
    {"_ZN7DerivedCI24BaseEd", "Derived::Derived(double)"},
    {"_ZN2TDIiECI22TBIiEEi", "TD<int>::TD(int)"},
    {"_ZN1MCI22B2Ec", "M::M(char)"},
    {"_ZN1MCI32B2Ec", "?"},
    // Its parameters may name those of the base's template.
    {"_ZN5Heir8CI25Base6IiEEPT_f", "Heir8::Heir8(int*, float)"},
    {"_ZN4HeirCI2N1A4BaseIcEEEPT_", "Heir::Heir(char*)"},
    {"_ZN4HeirCI24BaseIiEEPT0_", "?"},
    // So may one inherited from a constructor template, whose arguments the base's name takes unless others follow
    // it. The base is no candidate for substitution, with those arguments or without, nor is the constructor's name
    // that arguments of its own follow; the base's template and scope are, but a base in no scope whose name took the
    // constructor's arguments is no template.
    {"_ZN1DCI21BIiEEPT_b", "D::D(int*, bool)"},
    {"_ZN1DCI11BIicEEPT_PT0_", "D::D(int*, char*)"},
    {"_ZN1DCI21BIiEIcEEPT_b", "D::D<char>(char*, bool)"},
    {"_ZN1DCI21BIiEEPiS1_", "D::D(int*, int*)"},
    {"_ZN2D2CI2N1N1BIiEEEPiS2_", "D2::D2(int*, int*)"},
    {"_ZN1DCI2N1N1BIiEEEPT_S3_", "D::D(int*, int*)"},
    {"_ZN4HeirCI24BaseIiEEPT_S1_", "Heir::Heir(int*, int*)"},
    {"_ZN4HeirCI24BaseIcEEPT_S1_P4Base", "Heir::Heir(char*, char*, Base*)"},
    {"_ZN1ECI2N1N1CEIiEEPT_S1_", "E::E<int>(int*, int)"},
    {"_ZN1FCI22TBIcEIiEEPT_S1_c", "F::F<int>(int*, int, char)"},
    {"_ZN2ns2THIiECI2NS_2TBIiEEIcEEPT_S4_iPNS2_IiEE", "ns::TH<int>::TH<char>(char*, char*, int, ns::TB<int>*)"},
    {"_ZN1MCI22B2ES0_", "?"},
    // What a function type may throw follows its parameters and qualifiers; with them it is one candidate.
    {"_Z2cbPDoFvvE", "cb(void (*)() noexcept)"},
    {"_Z2cbPDOLb1EEFvvE", "cb(void (*)() noexcept(true))"},
    {"_Z2cbPDwiEFvvE", "cb(void (*)() throw(int))"},
    {"_Z2cbPDwEFvvE", "cb(void (*)() throw())"},
    {"_Z1fM1AKDoFvvE", "f(void (A::*)() const noexcept)"},
    {"_Z1fPDoFvvES0_", "f(void (*)() noexcept, void (*)() noexcept)"},
    {"_Z1fIDoFvvEEvv", "void f<void () noexcept>()"},
    {"_Z2cbPDov", "?"},
    // A transaction-safe function type is read as the function type, and its "Dx" is not shown.
    {"_Z1fPDxFvvE", "f(void (*)())"},
    {"_Z1fPDxFvvES0_", "f(void (*)(), void (*)())"},
    {"_Z1fM1AKDxFvvE", "f(void (A::*)() const)"},
    {"_Z1fPDoDxFvvE", "f(void (*)() noexcept)"},
    {"_Z1fIDxFvvEEvv", "void f<void ()>()"},
    {"_Z1fPDxv", "?"},
    // The & or && of a method follows its other qualifiers.
    {"_ZNKR1A1fEv", "A::f() const &"},
    {"_ZNO1A1fEv", "A::f() &&"},
    {"_Z1fM1AKFvvRE", "f(void (A::*)() const &)"},
    {"_Z1fM1AFvvOE", "f(void (A::*)() &&)"},
    {"_Z1fM1AKFvvRES1_", "f(void (A::*)() const &, void (A::*)() const &)"},
    // A conversion operator template's type names the arguments that follow the operator.
    {"_ZN1AcvT_IiEEv", "A::operator int<int>()"},
    {"_ZN1AcvPT_IiEEv", "A::operator int*<int>()"},
    {"_ZNK1AcvNS_1BIT_EEIiEEv", "A::operator A::B<int><int>() const"},
    {"_ZN1AIiEcvNS_1BIT_EEIcEEv", "A<int>::operator A::B<char><char>()"},
    // Without arguments of its own, a conversion operator's parameters are those of the innermost class template.
    {"_ZN1AIiEcvT_Ev", "A<int>::operator int()"},
    {"_ZN1AIiE1BcvT_Ev", "A<int>::B::operator int()"},
    {"_ZN1AIicEcvT0_Ev", "A<int, char>::operator char()"},
    {"_ZNK1AIiEcvPKT_Ev", "A<int>::operator int const*() const"},
    {"_ZN1AIiEcvT1_Ev", "?"},
    // A substitution for a parameter that a conversion operator's type wrote first is, in a later signature, the
    // parameter of that signature's template.
    {"_Z4passIZNK5Makercv6ResultIT_EIiEEvEUliE_EOS2_RS2_",
     "Maker::operator Result<int><int>() const::{lambda(int)#1}&& pass<Maker::operator Result<int><int>() "
     "const::{lambda(int)#1}>(Maker::operator Result<int><int>() const::{lambda(int)#1}&)"},
    {"_ZNSt8functionIFvdciEEC2IZNK5Plaincv6ActionIT_EIS0_EEvEUlOdOcOiE_vEEOS5_",
     "std::function<void (double, char, int)>::function<Plain::operator Action<void (double, char, int)><void "
     "(double, char, int)>() const::{lambda(double&&, char&&, int&&)#1}, void>(Plain::operator Action<void (double, "
     "char, int)><void (double, char, int)>() const::{lambda(double&&, char&&, int&&)#1}&&)"},
    {"_ZNK7testing8internal10RefMatcherIRiEcvNS_7MatcherIRT_EEIKiEEv",
     "testing::internal::RefMatcher<int&>::operator testing::Matcher<int const&><int const>() const"},
    // The three-way comparison, as a name, a member template and in a scope.
    {"_Zss3Cmpl", "operator<=>(Cmp, long)"},
    {"_ZNK3CmpssERKS_", "Cmp::operator<=>(Cmp const&) const"},
    {"_ZNKR3CmpssIcEEiT_", "int Cmp::operator<=><char>(char) const &"},
    {"_ZZN1AssERKS_E1x", "A::operator<=>(A const&)::x"},
    {"_Z5probeIKDoFviRsREEiv", "int probe<void (int, short&) const & noexcept>()"},
    // A dependent name whose scope is spelt out before "E", and the older form without it.
    {"_Z1fIcEN1AIXsr1BIT_EE1vEvE1tEv", "A<B<char>::v, void>::t f<char>()"},
    {"_Z1fIcEN1AIXsr1BE1vEvE1tEv", "A<B::v, void>::t f<char>()"},
    {"_Z1fIcEN1AIXsr1B1vEvE1tEv", "A<B::v, void>::t f<char>()"},
};

// Productions that compilers of C++14 to C++20 and later write.
constexpr name_case newer_cases[] = {
    // Types.
    {"_Z2f1IRiEDcOT_", "decltype(auto) f1<int&>(int&)"},
    {"_Z3f28Du", "f28(char8_t)"},
    {"_Z1fPKDuS0_", "f(char8_t const*, char8_t const*)"},
    {"_Z1fDF16_DF128_DF32xDF16b", "f(_Float16, _Float128, _Float32x, std::bfloat16_t)"},
    {"_Z1fDF1i0s", "f(_Sat _Accum)"},
    {"_Z1fDF16x", "f(long long _Accum)"},
    {"_Z1fDB7_DU32_", "f(_BitInt(7), unsigned _BitInt(32))"},
    {"_Z1fILi3EEvDBT__", "void f<3>(_BitInt(3))"},
    {"_Z1fDk5small", "f(small auto)"},
    {"_Z1fDK1CIiE", "f(C<int> decltype(auto))"},
    {"_Z1fTs1ATu1BTe1CPS_", "f(struct A, union B, enum C, struct A*)"},
    {"_Z1fu3fooIiES_", "f(foo<int>, foo<int>)"},
    {"_Z1fPU3fooIiEi", "f(int foo<int>*)"},
    // Special names.
    {"_ZTH2tl", "thread-local initialization routine for tl"},
    {"_ZTW2tl", "thread-local wrapper routine for tl"},
    {"_ZTAXtl1AEE", "template parameter object for A{}"},
    {"_ZGR1x_", "reference temporary #0 for x"},
    {"_ZGR1xA_", "reference temporary #11 for x"},
    {"_ZGR1x2", "reference temporary #2 for x"},
    {"_ZDC1a1bE", "[a, b]"},
    {"_ZN1NDC1a1bEE", "N::[a, b]"},
    {"_ZDCE", "?"},
    // A method whose object is its first parameter.
    {"_ZNH1S3fooES_", "S::foo(this S)"},
    {"_ZNH1S3barIiEEvRKS_T_", "void S::bar<int>(this S const&, int)"},
    {"_ZNH1S3fooEv", "?"},
    {"_ZNKH1S3fooES_", "?"},
    // The unified constructor and destructor, and the constructor group of an inheriting one.
    {"_ZN1AC4Ev", "A::A()"},
    {"_ZN1AD4Ev", "A::~A()"},
    {"_ZNSt15__uniq_ptr_dataI6CircleSt14default_deleteIS0_ELb1ELb1EECI5St15__uniq_ptr_implIS0_S2_EEPS0_",
     "std::__uniq_ptr_data<Circle, std::default_delete<Circle>, true, true>::__uniq_ptr_data(Circle*)"},
    {"_ZN1ACI41BEi", "A::A(int)"},
    {"_ZN1ACI31BEi", "?"},
    // Expressions.
    {"_Z2f3IJiiEEDTfrplfp_EDpT_", "decltype (({parm#1} + ...)) f3<int, int>(int, int)"},
    {"_Z1fIiEDTflplfp_ES0_", "decltype ((... + {parm#1})) f<int>(decltype ((... + {parm#1})))"},
    {"_Z3g15IJiiEEDTfRmlfp_Li1EEDpT_", "decltype (({parm#1} * ... * (1))) g15<int, int>(int, int)"},
    {"_Z2f4IJiiEEDTfLmiLi1Efp_EDpT_", "decltype (((1) - ... - {parm#1})) f4<int, int>(int, int)"},
    {"_Z2f5IJ1SEEDTsZT_EDpT_", "decltype (sizeof...(S)) f5<S>(S)"},
    {"_Z5countIJicEEDTsZT_EDpT_", "decltype (sizeof...(int, char)) count<int, char>(int, char)"},
    {"_Z2f6IJiEEDTsZfp_EDpT_", "decltype (sizeof...({parm#1})) f6<int>(int)"},
    {"_Z1fIJiiEEDTsPiiEEDpT_", "decltype (sizeof...(int, int)) f<int, int>(int, int)"},
    {"_Z3f12IiEDTnxfp_ET_", "decltype (noexcept({parm#1})) f12<int>(int)"},
    {"_Z1fIiEDTtiT_ES0_", "decltype (typeid(int)) f<int>(int)"},
    {"_Z3f22IiEDTsclfp_ET_", "decltype (static_cast<long>({parm#1})) f22<int>(int)"},
    {"_Z2g4I1DEDTdcPT_adfp_ES1_", "decltype (dynamic_cast<D*>(&{parm#1})) g4<D>(D)"},
    {"_Z2g6IiEDTccPKT_adfp_ES0_", "decltype (const_cast<int const*>(&{parm#1})) g6<int>(int)"},
    {"_Z2g5IiEDTrcPcadfp_ET_", "decltype (reinterpret_cast<char*>(&{parm#1})) g5<int>(int)"},
    {"_Z3g11I1PEDTadsrT_onclES1_", "decltype (&P::operator()) g11<P>(P)"},
    {"_Z3g12I1DEDTcmcldtfp_dnT_ELi1EES1_", "decltype ((({parm#1}.~D)()),(1)) g12<D>(D)"},
    {"_Z1fIiEDTptfp_dnT_ES0_", "decltype ({parm#1}->~int) f<int>(int)"},
    {"_Z1fI1PEDTcmcldtfp_coT_ELi1EES0_", "decltype ((({parm#1}.~P)()),(1)) f<P>(P)"},
    {"_Z1fIiEDTdtfp_srT_1xES0_", "decltype ({parm#1}.int::x) f<int>(int)"},
    {"_Z1fIiEDTfpK_ET_", "decltype ({parm#1}) f<int>(int)"},
    {"_Z1fIiEDTfL0pK_ET_", "decltype ({parm#1}) f<int>(int)"},
    {"_Z1fIiEDTfL0K_ET_", "?"},
    {"_Z2d1IiEDTtl2Ptdi1xfp_di1yfp_EET_", "decltype (Pt{.x = {parm#1}, .y = {parm#1}}) d1<int>(int)"},
    {"_Z1fIiEDTtl1AdxLi0ELi1EdXLi1ELi2ELi3EEET_", "decltype (A{[0] = 1, [1 ... 2] = 3}) f<int>(int)"},
    {"_Z1fIiEDTtl1Adi1adi1bLi1EEET_", "decltype (A{.a.b = 1}) f<int>(int)"},
    {"_Z1fIiEDTsoT_fp_8_1pEES0_", "decltype ({parm#1}.<int at offset 8>) f<int>(int)"},
    {"_Z1fIiEDTu6__uuidT_EES0_", "decltype (__uuid(int)) f<int>(int)"},
    {"_Z1fIiEDTawfp_ES0_", "decltype (co_await {parm#1}) f<int>(decltype (co_await {parm#1}))"},
    // Floating constants by the bits that the name holds, after their type; a sign that the name writes apart goes
    // before the brackets.
    {"_Z1fILdbff8000000000000ELd40091eb851eb851fEEvv",
     "void f<(double)[bff8000000000000], (double)[40091eb851eb851f]>()"},
    {"_Z1fILf3f80000ELd3FF8000000000000ELdn3ff8000000000000EEvv",
     "void f<(float)[3f80000], (double)[3FF8000000000000], (double)-[3ff8000000000000]>()"},
    {"_Z1fILe3fff8000000000000000EEvv", "void f<(long double)[3fff8000000000000000]>()"},
    {"_ZN8literals6scaledIiEEDTplmlclL_ZNS_4halfEdEfp_ELd3ff8000000000000ELf3e800000EET_",
     "decltype (((literals::half({parm#1}))*((double)[3ff8000000000000]))+((float)[3e800000])) "
     "literals::scaled<int>(int)"},
    // A string literal, whose characters are not mangled.
    {"_Z1fIiEDTplfp_LA4_KcEET_", "decltype ({parm#1}+(\"<char const [4]>\")) f<int>(int)"},
    {"_Z1fIiEDTplfp_LA4_KcEES1_", "decltype ({parm#1}+(\"<char const [4]>\")) f<int>(char const [4])"},
    {"_Z1fIiEDTplfp_LA4_Kc1EET_", "?"},
    {"_Z1fILDnEEvv", "void f<nullptr>()"},
    {"_Z1fILDn0EEvv", "void f<nullptr>()"},
    {"_Z1fILiEEvv", "?"},
    {"_Z1fIiEDTrqXplfp_Li1ENR1CEET_", "decltype (requires { { {parm#1}+(1) } noexcept -> C; }) f<int>(int)"},
    {"_Z1fIiEDTrqTT_Q1CIT_EEET_", "decltype (requires { typename int; requires C<int>; }) f<int>(int)"},
    {"_Z1fIiEDTrQT__XplfL0p_Li1EEET_", "decltype (requires (int) { {parm#1}+(1); }) f<int>(int)"},
    {"_Z1fIiEDTrqEET_", "?"},
    // Lambdas that declare template parameters, and constraints.
    {"_ZZ1fvENKUlTyT_E_clIiEEDaS_", "auto f()::{lambda<typename $T>($T)#1}::operator()<int>(int) const"},
    {"_ZZ1fvENKUlTyTyT_T0_T1_E_clIidcEEDaS_S0_S1_",
     "auto f()::{lambda<typename $T, typename $T0>($T, $T0, auto:1)#1}::operator()<int, double, char>(int, double, "
     "char) const"},
    {"_ZZ1fvENKUlTnivE_clILi1EEEDav", "auto f()::{lambda<int $N>()#1}::operator()<1>() const"},
    {"_ZZ1fvENKUlTtTyEvE_clI1AEEDav",
     "auto f()::{lambda<template<typename $T> typename $TT>()#1}::operator()<A>() const"},
    {"_ZZ1fvENKUlTpTyDpT_E_clIJiEEEDaS0_", "auto f()::{lambda<typename ...$T>($T...)#1}::operator()<int>(int) const"},
    {"_ZZ1fvENKUlTk1CT_E_clIiEEDaS_", "auto f()::{lambda<C $T>($T)#1}::operator()<int>(int) const"},
    {"_ZZ1fvENKUlT_QsZT_E_clIiEEDaS_",
     "auto f()::{lambda(auto:1) requires sizeof...(auto:1)#1}::operator()<int>(int) const"},
    {"_ZZ1fvENKUlTxT_E_clIiEEDaS_", "?"},
    {"_Z10restrictedIiEvT_Q5smallIS0_E", "void restricted<int>(int) requires small<int>"},
    {"_Z1fIiQ1CIT_EEvv", "void f<int>()"},
    {"_Z1fITnDaLi1EEvv", "void f<1>()"},
    {"_Z1fITyiEvv", "void f<int>()"},
};

TEST(demangle, itanium_names)
{
    for (const auto& [mangled, text] : itanium_cases)
        EXPECT_EQ(demangle_itanium(mangled, full).value_or("?"), text) << mangled;
    for (const auto& [mangled, text] : later_abi_cases)
        EXPECT_EQ(demangle_itanium(mangled, full).value_or("?"), text) << mangled;
    for (const auto& [mangled, text] : newer_cases)
        EXPECT_EQ(demangle_itanium(mangled, full).value_or("?"), text) << mangled;
}

TEST(demangle, names_of_the_other_styles)
{
    for (const auto& [style, mangled, text] : old_cases)
        EXPECT_EQ(demangle_name(mangled, full | style_option(style)).value_or("?"), text) << mangled;
}

TEST(demangle, the_first_marker_can_be_replaced)
{
    const demangle_options options = full | style_option(zelk);
    EXPECT_FALSE(demangle_name("_#_3foo", options));
    set_demangling_marker('#');
    EXPECT_EQ(demangle_name("_#_3foo", options).value_or("?"), "foo::~foo(void)");
    EXPECT_EQ(demangle_name("_._3foo", options).value_or("?"), "foo::~foo(void)");
    EXPECT_EQ(demangle_name("_vt#3foo", options).value_or("?"), "foo virtual table");
    set_demangling_marker('$');
    EXPECT_FALSE(demangle_name("_#_3foo", options));
}

// A style is found by its exact name, and only a style of the table can become the current one.
TEST(demangle, styles_by_name_and_by_value)
{
    const std::pair<const char*, demangling_style> names[] = {
        {"none", none}, {"auto", automatic}, {"zelk-v3", zelk_v3}, {"kelda", kelda}, {"java", java},
        {"zelk", zelk}, {"Zelk", unknown},    {"zelk-v", unknown},  {"", unknown},
    };
    for (const auto& [name, style] : names)
        EXPECT_EQ(demangling_style_by_name(name), style) << name;

    EXPECT_EQ(set_demangling_style(static_cast<demangling_style>(0x300)), unknown);
    EXPECT_EQ(current_demangling_style, automatic);
    EXPECT_EQ(set_demangling_style(none), none);
    EXPECT_EQ(demangle_name("_ZN3foo3barEv", full).value_or("?"), "_ZN3foo3barEv");
    EXPECT_EQ(set_demangling_style(automatic), automatic);
}

// The quick test may let through names that the parser then refuses, but must never turn away one it would read.
TEST(demangle, the_quick_itanium_test_turns_away_only_names_that_would_be_refused)
{
    std::vector<std::string> names = {"", "_", "_Z", "_GLOBAL__I_main", "_GLOBAL_$D$x", "PSo", "i", "main"};
    for (const auto& row : itanium_cases) {
        EXPECT_TRUE(std::string_view(row.text) == "?" || itanium_may_accept(row.mangled, full)) << row.mangled;
        names.emplace_back(row.mangled);
    }
    for (const auto& row : old_cases)
        names.emplace_back(row.mangled);
    for (const std::string& name : names)
        for (const demangle_options options : {full, full | demangle_types, demangle_no_options}) {
            if (!itanium_may_accept(name, options)) {
                EXPECT_FALSE(demangle_itanium(name, options)) << name;
            }
        }
    EXPECT_EQ(demangle_itanium("_GLOBAL__I_main", full), "global constructors keyed to main");
    EXPECT_EQ(demangle_itanium("PSo", demangle_types), "std::ostream*");
}

TEST(demangle, options)
{
    EXPECT_EQ(demangle_itanium("_ZNK3foo3barEv junk", demangle_no_options), "foo::bar");
    EXPECT_EQ(demangle_itanium("_Z1fIiEvT_", full | demangle_return_drop), "f<int>(int)");
    // A function type among the template arguments keeps its return type.
    EXPECT_EQ(demangle_itanium("_Z1fIFvvEEvv", demangle_return_drop), "f<void ()>");
    EXPECT_EQ(demangle_itanium("_ZN1AIFivEE1fEv", demangle_return_drop), "A<int ()>::f");
    EXPECT_EQ(demangle_itanium("_ZZ5applyIcLi3EEiT_ENKUlvE_clEv", full),
              "int apply<char, 3>(char)::{lambda()#1}::operator()() const");
    EXPECT_EQ(demangle_itanium("PSo", demangle_types | demangle_verbose),
              "std::basic_ostream<char, std::char_traits<char> >*");
    EXPECT_EQ(demangle_name("bar__C3fooi", demangle_ansi), "foo::bar");
}

// "g" is __float128, unless the target's long double is a pair of doubles, which its compilers mangle so; a request
// takes the target's options besides its own.
TEST(demangle, a_target_whose_long_double_is_a_pair_reads_g_as_long_double)
{
    EXPECT_EQ(demangle_itanium("_ZN1MIRKgE1fEPg", full), "M<__float128 const&>::f(__float128*)");
    EXPECT_EQ(demangle_itanium("_ZN1MIRKgE1fEPg", full | demangle_paired_long_double),
              "M<long double const&>::f(long double*)");
    EXPECT_EQ(demangle_itanium("_Z1fge", full | demangle_paired_long_double), "f(long double, long double)");
    const demangle_options saved = std::exchange(target_demangle_options, demangle_paired_long_double);
    const std::optional<std::string> name = demangle_name("_Z4pickIgEiRT_", full);
    target_demangle_options = saved;
    EXPECT_EQ(name, "int pick<long double>(long double&)");
}

// The functions that a name is local to lose their return types with its own, and keep those of their parameters
// and template arguments.
TEST(demangle, dropping_the_return_type_drops_those_of_enclosing_functions)
{
    constexpr std::pair<const char*, const char*> cases[] = {
        {"_ZZ5applyIcLi3EEiT_ENKUlvE_clEv", "apply<char, 3>(char)::{lambda()#1}::operator()() const"},
        {"_ZZZ1fIiEvvENKUlvE_clEvENKUlvE_clEv",
         "f<int>()::{lambda()#1}::operator()() const::{lambda()#1}::operator()() const"},
        {"_ZZ1fIiEvPFivEENKUlvE_clEv", "f<int>(int (*)())::{lambda()#1}::operator()() const"},
        {"_ZZ1fIFicEEvvENKUlvE_clEv", "f<int (char)>()::{lambda()#1}::operator()() const"},
        {"_ZZ1fIiEvvEN1S1gEv", "f<int>()::S::g()"},
        {"_ZZ1fIiEvvE1x", "f<int>()::x"},
    };
    for (const auto& [mangled, text] : cases)
        EXPECT_EQ(demangle_itanium(mangled, full | demangle_return_drop), text) << mangled;
}

TEST(demangle, constructors_destructors_and_operators_are_recognised)
{
    EXPECT_EQ(demangle_is_ctor("_ZN1AIiEC2Ev"), ctor_kind::base_object);
    EXPECT_EQ(demangle_is_dtor("_ZN3fooD0Ev"), dtor_kind::deleting);
    EXPECT_EQ(demangle_is_ctor("_ZN3fooD0Ev"), ctor_kind::none);
    EXPECT_EQ(demangle_is_ctor("_ZN7DerivedCI14BaseEi"), ctor_kind::complete_object);
    EXPECT_EQ(demangle_is_ctor("_ZN1AC4Ev"), ctor_kind::unified);
    EXPECT_EQ(demangle_is_ctor("_ZN1AC5Ev"), ctor_kind::group);
    EXPECT_EQ(demangle_is_ctor("_ZN1ACI51BEi"), ctor_kind::group);
    EXPECT_EQ(demangle_is_dtor("_ZN1AD4Ev"), dtor_kind::unified);
    EXPECT_EQ(demangle_operator_name("op$assign_plus", 0), "operator+=");
    EXPECT_EQ(demangle_operator_name("__nw", demangle_ansi), "operator new");
    EXPECT_EQ(mangle_operator_name("+", demangle_ansi), "pl");
}

// A parameter's type that ends in a qualifier is what the symbol reader looks for, on the text: it is told where the
// text may hold one, and where not, it holds none.
TEST(demangle, qualifiers_that_may_end_a_parameter_are_noted)
{
    constexpr demangle_options reader = full | demangle_return_drop;
    const struct {
        const char* mangled;
        const char* text;
        bool may_end_item;
    } cases[] = {
        {"_Z1fPKc", "f(char const*)", false},
        {"_Z1fKiKc", "f(int const, char const)", true},
        {"_Z1fVi", "f(int volatile)", true},
        {"_ZNK1A1fEv", "A::f() const", false},
        {"_Z1fIKiEvv", "f<int const>()", false},
        {"_Z1fM1AKFvvE", "f(void (A::*)() const)", true},
        // Repeated by a substitution, the instance is copied.
        {"_Z1f1AIFvKiEES1_", "f(A<void (int const)>, void (int const))", true},
        // The name's own identifiers may spell them, and a vendor's qualifier is one.
        {"_Z1f5const", "f(const)", true},
        {"_Z1f7x const", "f(x const)", true},
        {"_Z1fU5constiPc", "f(int const, char*)", true},
    };
    for (const auto& c : cases) {
        const std::optional<demangling> name = demangle_name_noting_qualifiers(c.mangled, reader);
        ASSERT_TRUE(name) << c.mangled;
        EXPECT_EQ(name->text, c.text);
        EXPECT_EQ(name->text, demangle_name(c.mangled, reader));
        EXPECT_EQ(name->qualifier_may_end_item, c.may_end_item) << c.mangled;
    }
    EXPECT_FALSE(demangle_name_noting_qualifiers("_Z1fKi_", reader));
    // Another style's name is not looked into.
    EXPECT_TRUE(demangle_name_noting_qualifiers("f__Fi", full)->qualifier_may_end_item);
}

// A template instance that a substitution names again is printed as it was, unless it names parameters of
// templates that are in scope where it is printed and were not where it was printed first.
TEST(demangle, an_instance_named_again_reads_the_templates_around_it)
{
    EXPECT_EQ(demangle_itanium("_ZZ1fIiEv1BIT_EEN1C1gIcEEvS2_S2_", full),
              "void void f<int>(B<int>)::C::g<char>(B<char>, B<char>)");
    EXPECT_EQ(demangle_itanium("_Z1fIJicEEvDp1BIT_ES1_", full), "void f<int, char>(B<int>, B<char>, int)");
    EXPECT_EQ(demangle_itanium("_Z1f1AIiES0_S0_", full), "f(A<int>, A<int>, A<int>)");
}

TEST(demangle, a_long_name_reaches_the_sink_in_pieces)
{
    const std::string name(2000, 'x');
    std::string text;
    EXPECT_TRUE(demangle_itanium_callback("_Z2000" + name + "v", full, [&](std::string_view piece) {
        EXPECT_LE(piece.size(), demangle_piece_capacity);
        text += piece;
    }));
    EXPECT_EQ(text, name + "()");
}

TEST(demangle, deep_or_explosive_names_are_refused)
{
    EXPECT_FALSE(demangle_name("_Z1f" + std::string(100000, 'P') + "i", full));
    EXPECT_FALSE(demangle_name("f__F" + std::string(100000, 'F'), full));
    EXPECT_FALSE(demangle_name("f__Fin2000000000_", full));

    // Each parameter is a template of the previous one, twice.
    std::string doubling = "_Z1f1aIiE";
    for (const char index : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        doubling += std::string("S_IS") + index + "_S" + index + "_E";
    EXPECT_FALSE(demangle_itanium(doubling, full));

    // Each parameter is a template of the last one, twice: a name may print a few times as much as it is long, and
    // is refused long before its text has doubled as often as it could.
    const auto parameters = [](int count) {
        std::string mangled = "_Z1f1AIiE";
        std::string text = "f(A<int>";
        std::string last = "A<int>";
        for (int i = 0; i < count; ++i) {
            const std::string index = std::string(1, "02468ACEGIKMOQ"[i]);
            mangled += "1BIS" + index + "_S" + index + "_E";
            last = "B<" + last + ", " + last + (last.back() == '>' ? " >" : ">");
            text += ", " + last;
        }
        return std::pair(mangled, text + ")");
    };
    const auto [few, few_text] = parameters(4);
    EXPECT_EQ(demangle_itanium(few, full).value_or("?"), few_text);
    EXPECT_FALSE(demangle_itanium(parameters(14).first, full));
}

// A dependent name whose scope is a source name shows its form only after the scope, and its candidates for
// substitution depend on the form; nesting one in another's scope must not cost twice as much for each level.
TEST(demangle, nested_dependent_names_are_read_in_one_pass)
{
    const auto repeated = [](std::string_view piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    for (const int levels : {24, 40, 150}) {
        // Damaged: the innermost scope has no name after it.
        EXPECT_FALSE(demangle_itanium("_Z1fI" + repeated("Xsr1aI", levels) + repeated("iE", levels) + "EEv", full));
        std::string type_scopes = "i";
        std::string level_scopes = "i";
        std::string text = "int";
        for (int level = 0; level < levels; ++level) {
            type_scopes = "Xsr1aI" + type_scopes + "E1bE";
            level_scopes = "Xsr1aI" + level_scopes + "EE1bE";
            text = "a<" + text + ">::b";
        }
        EXPECT_EQ(demangle_itanium("_Z1fI" + type_scopes + "Evv", full).value_or("?"), "void f<" + text + ">()");
        EXPECT_EQ(demangle_itanium("_Z1fI" + level_scopes + "Evv", full).value_or("?"), "void f<" + text + ">()");
    }
    const std::string library_name = "_ZNSt12__shared_ptrIN5shelf4RingELN9__gnu_cxx12_Lock_policyE2EE31_M_enable_"
                                     "shared_from_this_withIS1_S1_EENSt9enable_ifIX" +
                                     repeated("ntsr15__has_esft_baseIX", 50) + "T0_" + repeated("EE", 50) +
                                     "5valueEvE4typeEPT_";
    EXPECT_FALSE(demangle_itanium(library_name, full));
    const std::string test_name = "_ZN7testing15AssertionResultC2IbEERKT_PNSt9enable_ifIX" +
                                  repeated("ntsr3std14is_convertibleIS2_X", 50) + "S0_" + repeated("EE", 50) +
                                  "5valueEvE4typeE";
    EXPECT_FALSE(demangle_itanium(test_name, full));
}

// Which form a dependent name has decides what the substitutions in its scope's arguments name. Of each pair, the
// first is written by one compiler and the second by the other.
TEST(demangle, the_form_of_a_dependent_name_numbers_the_substitutions_in_it)
{
    constexpr name_case cases[] = {
        {"_Z2g1IiE1IIXsr1AIPT_S2_PKS1_EE1bEES1_S2_", "I<A<int*, int*, int const*>::b> g1<int>(int, int*)"},
        {"_Z2g1IiE1IIXsr1AIJPT_S3_PKS2_EE1bEES2_S3_", "I<A<int*, int*, int const*>::b> g1<int>(int, int*)"},
        {"_Z2g3IicE1IIXplsr1AIT0_RT_S1_EE1bsr1AIS3_EE1bEES3_S1_", "I<A<char, int&, char>::b+A<int&>::b> g3<int, char>(int&, char)"},
        {"_Z2g3IicE1IIXplsr1AIJT0_RT_S2_EE1bsrS1_IJS4_EE1bEES4_S2_", "I<A<char, int&, char>::b+A<int&>::b> g3<int, char>(int&, char)"},
        {"_Z2g2IiE1IIXsr1AIPT_S2_E2InIS2_1AIJS2_EEEE1cEES2_S4_", "I<A<int*, int*>::In<int*, A<int*> >::c> g2<int>(int*, A<int*>)"},
        {"_Z2g2IiE1IIXsrN1AIJPT_S3_EE2InIS3_S1_IJS3_EEEE1cEES3_S6_", "I<A<int*, int*>::In<int*, A<int*> >::c> g2<int>(int*, A<int*>)"},
        // After the scope, an operator's name, with or without "on", or the end of an argument.
        {"_Z1fIiEDTsr1AIT_EplES1_", "decltype (A<int>::operator+) f<int>(int)"},
        {"_Z1fIiE1IIXsr1AIT_E1bEiES2_", "I<A<int>::b, int> f<int>(int)"},
    };
    for (const auto& [mangled, text] : cases)
        EXPECT_EQ(demangle_itanium(mangled, full).value_or("?"), text) << mangled;
}

// A number of a damaged name that does not fit in 32 bits must not wrap into a smaller one and so name what that
// would: a vector's size, a source name's length, a lambda's, an unnamed type's or a template parameter's index, an
// old-style count. The largest that fits is read whole.
TEST(demangle, numbers_past_32_bits_are_refused)
{
    constexpr name_case itanium_numbers[] = {
        {"_Z1fDv4294967299_f", "?"},
        {"_Z1fDv2147483648_f", "?"},
        {"_Z1fDv2147483647_f", "f(float __vector(2147483647))"},
        {"_Z4294967297f", "?"},
        {"_ZZ1fvENKUliE4294967296_clEi", "?"},
        {"_Z1fIZ1gvEUt4294967296_EvT_", "?"},
        {"_Z1fIiEvT4294967296_", "?"},
        {"_ZZ1fvEd4294967296_NKUlvE_clEv", "?"},
        {"_ZGR1x4294967296", "?"},
        {"_ZGR1x1Z14200_", "?"},
        {"_ZThn4294967296_N1a1fEv", "?"},
    };
    for (const auto& [mangled, text] : itanium_numbers)
        EXPECT_EQ(demangle_itanium(mangled, full).value_or("?"), text) << mangled;
    EXPECT_FALSE(demangle_name("bar__4294967299foo", full | style_option(zelk)));
    EXPECT_FALSE(demangle_name("bar__Q24294967299foo3baz", full | style_option(zelk)));

    // Every number of every name of the tables, made larger by 2^32, which is the same number once wrapped: it may
    // read as the name did only where the number's value does not matter, as a large one that fits shows.
    const auto past_32_bits = [](const std::string& name, demangle_options options) {
        const std::optional<std::string> original = demangle_name(name, options);
        for (std::size_t start = 0; (start = name.find_first_of("0123456789", start)) != std::string::npos;) {
            const std::size_t end = std::min(name.find_first_not_of("0123456789", start), name.size());
            const std::string digits = name.substr(start, end - start);
            const auto with = [&](const std::string& number) {
                return demangle_name(name.substr(0, start) + number + name.substr(end), options);
            };
            if (digits.size() < 10 && original) {
                const std::optional<std::string> text = with(std::to_string(std::stoull(digits) + (1ull << 32)));
                EXPECT_TRUE(text != original || with("2147483647") == original)
                    << name << " with " << digits << " past 32 bits reads as " << *text;
            }
            start = end;
        }
    };
    for (const name_case& row : itanium_cases)
        past_32_bits(row.mangled, full | style_option(automatic));
    for (const old_case& row : old_cases)
        past_32_bits(row.mangled, full | style_option(row.style));
}

// Nothing to compare with: this is for the sanitizers, and for the time limit.
TEST(demangle, damaged_names_do_no_harm)
{
    std::mt19937 random(1);
    const auto damage = [&](const std::string& name, demangling_style style) {
        for (int round = 0; round < 300; ++round) {
            std::string damaged = name;
            for (int i = 0; i <= round % 3; ++i) {
                const std::string piece = name.substr(random() % name.size(), random() % 4);
                damaged.replace(random() % (damaged.size() + 1), random() % 3, piece);
            }
            demangle_name(damaged, full | style_option(style));
        }
    };
    for (const name_case& row : itanium_cases)
        damage(row.mangled, automatic);
    for (const old_case& row : old_cases)
        damage(row.mangled, row.style);
}

} // namespace
} // namespace kiv

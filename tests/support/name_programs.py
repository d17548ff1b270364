#!/usr/bin/env python3
"""Random C++ programs whose functions have names of every hard kind: namespaces named, anonymous and inline; classes
and enums local to functions; templates with type, value, template and pack arguments; function types, pointers to
functions and to members among them, with const and volatile everywhere; lambdas plain, generic, nested, in
conversion operators and in default arguments; tags of the ABI; operators and conversions, conversion templates and
operator<=>; constructors and destructors, inherited constructors of one base, of several and of class templates;
methods qualified by const, volatile, & and &&; static members; long double; return types that enable_if chooses;
very long names; noexcept function types among parameters; generic lambdas that auto function templates return;
classes local to functions among template arguments; functions tagged by the ABI or returning a tagged string; unions
and typedefs among parameters.

    name_programs.py SEED [COUNT]      prints the program of each seed from SEED on

`program(seed)` gives one program's text; every function it defines is called from main, so that each has code.
`spellings(seed)` gives pairs of names of one function: as its source spells it (with typedefs, say), and as
llvm-cxxfilt does."""
import random
import sys

SCALARS = ["int", "char", "unsigned", "long", "short", "bool", "double", "long double", "unsigned char",
           "signed char", "float", "long long", "unsigned long long", "wchar_t", "char16_t", "char32_t"]
QUALIFIERS = ["", "const ", "volatile ", "const volatile "]


class Program:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.serial = 0
        self.classes = []     # class types defined at namespace scope, qualified, usable anywhere
        self.lines = []       # the definitions, in order
        self.calls = []       # statements of main
        self.spellings = []   # (source spelling, the reference's spelling) of some functions
        self.prelude()

    def fresh(self, stem):
        self.serial += 1
        return f"{stem}{self.serial}"

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, seq):
        return self.rng.choice(seq)

    # The things that every program has: its own enable_if, a pack holder, a box and a template of templates.
    def prelude(self):
        self.lines += [
            "namespace std {",
            "template <bool B, class T = void> struct enable_if {};",
            "template <class T> struct enable_if<true, T> { typedef T type; };",
            "template <class... T> struct tuple { int size() const { return sizeof...(T); } };",
            "template <class T, T V> struct integral_constant { static constexpr T value = V; };",
            "typedef integral_constant<bool, true> true_type;",
            "typedef decltype(sizeof 0) size_t;",
            'inline namespace __cxx11 __attribute__((abi_tag("cxx11"))) {',
            "template <class C> struct basic_string { const C* p; int size() const { return 0; } };",
            "typedef basic_string<char> string;",
            "}",
            "} // namespace std",
            "template <class T> struct Box { static int get() { return 1; } int value() const { return 2; } };",
            "template <class T> int probe() { return 3; }",
            "template <class T> using Id = T;",
            "template <class... T> struct Pack {};",
            "struct Plain { int v; int method(int x) const { return v + x; } };",
        ]

    # -- types -----------------------------------------------------------------------------------------------
    def scalar(self, qualified=True):
        base = self.pick(SCALARS)
        return (self.pick(QUALIFIERS) if qualified and self.chance(0.4) else "") + base

    def object_type(self, depth=0, reference=True):
        """A type that a parameter may have; one that {} initialises unless `reference`."""
        roll = self.rng.random()
        if roll < 0.4 or depth > 2:
            return self.scalar()
        if roll < 0.55 and self.classes:
            return self.pick(QUALIFIERS) + self.pick(self.classes)
        if roll < 0.7 or (roll < 0.8 and not reference):
            return f"Id<{self.object_type(depth + 1, reference=False)}> *" + \
                self.pick(["", "const", "volatile", "const volatile"])
        if roll < 0.8:
            return f"Id<{self.object_type(depth + 1)}>" + self.pick(["&", "&&"])
        if roll < 0.9:
            return self.function_pointer(depth + 1, reference)
        return self.member_pointer(depth + 1)

    def parameters(self, depth, most=3):
        types = [self.object_type(depth + 1) for _ in range(self.rng.randint(0, most))]
        if self.chance(0.1):
            types.append("...")
        return ", ".join(t for t in types)

    def function_type(self, depth=0, abominable=False):
        result = self.scalar(qualified=False) if self.chance(0.8) else "void"
        text = f"{result}({self.parameters(depth)})"
        if abominable:
            text += self.pick([" const", " volatile", " const volatile", " &", " &&", " const &", " const volatile &&"])
        if self.chance(0.15):
            text += " noexcept"
        return text

    def function_pointer(self, depth=0, reference=True):
        result = self.scalar(qualified=False) if self.chance(0.8) else "void"
        which = self.pick(["*", "*const", "*volatile", "*const volatile"] + (["&"] if reference else []))
        return f"{result} ({which})({self.parameters(depth)})"

    def member_pointer(self, depth=0):
        owner = self.pick(self.classes) if self.classes else "Plain"
        if self.chance(0.4):
            return f"{self.scalar()} {owner}::*"
        quals = self.pick(["", " const", " volatile", " const volatile", " &", " const &&"])
        return f"{self.scalar(qualified=False)} ({owner}::*)({self.parameters(depth)}){quals}"

    def template_argument(self, depth=0):
        roll = self.rng.random()
        if roll < 0.25:
            return self.object_type(depth + 1)
        if roll < 0.45:
            return self.function_type(depth + 1, abominable=self.chance(0.3))
        if roll < 0.55:
            return self.function_pointer(depth + 1)
        if roll < 0.65:
            return self.member_pointer(depth + 1)
        if roll < 0.75 and depth < 3:
            return f"Box<{self.template_argument(depth + 1)}>"
        if roll < 0.85 and depth < 3:
            return "Pack<" + ", ".join(self.template_argument(depth + 1) for _ in range(self.rng.randint(0, 3))) + ">"
        return self.scalar()

    # -- namespaces ------------------------------------------------------------------------------------------
    def open_namespaces(self):
        """Opening and closing texts of some namespaces, and the qualifier that they give a name."""
        opening, closing, qualifier = [], [], ""
        for _ in range(self.rng.randint(0, 3)):
            kind = self.rng.random()
            if kind < 0.5:
                name = self.fresh("ns")
                opening.append(f"namespace {name} {{")
                qualifier += name + "::"
            elif kind < 0.7:
                opening.append("namespace {")
                qualifier += "(anonymous namespace)::"
            elif kind < 0.85:
                name = self.fresh("in")
                opening.append(f"inline namespace {name} {{")
                qualifier += name + "::"
            else:
                name = self.fresh("tag")
                opening.append(f"inline namespace v{name} __attribute__((abi_tag(\"{name}\"))) {{")
                qualifier += f"v{name}::"
            closing.insert(0, "}")
        return opening, closing, qualifier

    def emit(self, body, calls, public=None, spellings=()):
        """Puts the definitions `body` in some namespaces; `calls` are statements of main, in which "@" stands for
        the namespaces' qualifier, as do "@" in `spellings`, pairs of names of one function."""
        opening, closing, qualifier = self.open_namespaces()
        self.spellings += [(mine.replace("@", qualifier), theirs.replace("@", qualifier)) for mine, theirs in spellings]
        if "(anonymous namespace)" in qualifier:
            qualifier = qualifier.replace("(anonymous namespace)::", "")
        self.lines += opening + body + closing
        self.calls += [call.replace("@", qualifier) for call in calls]
        if public:
            self.classes.append(qualifier + public)

    # -- features --------------------------------------------------------------------------------------------
    def feature_template_arguments(self):
        f = self.fresh("targs")
        arguments = [self.template_argument() for _ in range(self.rng.randint(1, 3))]
        calls = [f"@{f}<{a}>();" for a in arguments]
        calls += [f"@Keep{f}<{a}>::get();" for a in arguments]
        self.emit([f"template <class T> int {f}() {{ return probe<T>(); }}",
                   f"template <class T> struct Keep{f} {{ static int get() {{ return {len(f)}; }} }};"], calls)

    def feature_value_arguments(self):
        f = self.fresh("vals")
        values = [("int", self.pick(["0", "-1", "7", "2147483647", "-2147483647 - 1"])),
                  ("bool", self.pick(["true", "false"])),
                  ("char", self.pick(["'a'", "'\\0'", "'\\377'", "'\\n'"])),
                  ("unsigned", self.pick(["0u", "4294967295u", "12u"])),
                  ("long long", self.pick(["-5ll", "9223372036854775807ll", "4294967296ll"])),
                  ("unsigned char", self.pick(["200", "0"])),
                  ("short", self.pick(["-3", "300"])),
                  ("auto", self.pick(["3", "'c'", "true", "10ull", "&Plain::v", "&Plain::method",
                                      "(int*)nullptr", "&Box<int>::get"]))]
        chosen = self.rng.sample(values, self.rng.randint(1, 3))
        params = ", ".join(f"{t} V{i}" for i, (t, _) in enumerate(chosen))
        args = ", ".join(v for _, v in chosen)
        self.emit([f"template <{params}> int {f}() {{ return 5; }}",
                   f"template <{params}> struct Val{f} {{ int get() const {{ return 6; }} }};"],
                  [f"@{f}<{args}>();", f"@Val{f}<{args}>().get();"])

    def feature_template_templates(self):
        f = self.fresh("tt")
        templates = ["Box", "Pack", "std::tuple", "std::enable_if"]
        chosen = self.pick(templates[:3])
        argument = self.template_argument()
        self.emit([f"template <template <class...> class TT, class T> int {f}() {{ return sizeof(TT<T>); }}",
                   f"template <template <class...> class TT> struct Apply{f} {{ static int go() {{ return 7; }} }};"],
                  [f"@{f}<{chosen}, {argument}>();", f"@Apply{f}<{self.pick(templates[:3])}>::go();"])

    def feature_packs(self):
        f = self.fresh("pack")
        argsets = []
        for _ in range(self.rng.randint(1, 3)):
            types = [self.pick(["int", "char", "long double", "bool", "Plain", "const char *"])
                     for _ in range(self.rng.randint(0, 4))]
            argsets.append(types)
        calls = []
        for types in argsets:
            values = ", ".join({"Plain": "Plain{1}", "const char *": '"s"'}.get(t, f"({t})1") for t in types)
            calls.append(f"@{f}({values});")
            calls.append(f"@Many{f}<{', '.join(types)}>::count();")
        numbers = ", ".join(str(self.rng.randint(-9, 99)) for _ in range(self.rng.randint(0, 4)))
        calls.append(f"@Nums{f}<{numbers}>();")
        self.emit([f"template <class... T> int {f}(T... t) {{ return sizeof...(t); }}",
                   f"template <class... T> struct Many{f} {{ static int count() {{ return sizeof...(T); }} }};",
                   f"template <int... N> int Nums{f}() {{ return sizeof...(N); }}"], calls)

    def feature_local_classes(self):
        f = self.fresh("host")
        loc = self.fresh("Loc")
        kind = self.pick(["struct", "class", "union"])
        enum = self.pick(["enum", "enum class"])
        body = [f"int {f}(int x{', ' + self.object_type(reference=False) if self.chance(0.5) else ''})",
                "{",
                f"    {kind} {loc} {{ public: int m() const {{ return 1; }} static int s() {{ return 2; }}"
                f" int r() && {{ return 3; }} int w() volatile {{ return 4; }} }};",
                f"    {enum} {loc}E {{ one, two }};",
                f"    struct Deep {{ int n() {{ struct Deeper {{ int k() {{ return 5; }} }}; return Deeper().k(); }} }};",
                f"    {loc} l{{}}; volatile {loc} vl{{}};",
                f"    return x + l.m() + {loc}::s() + static_cast<{loc}&&>(l).r() + vl.w() + Deep().n()"
                f" + probe<{loc}>() + probe<{loc}E>() + Box<{loc} (*)({loc}E)>::get() + probe<{loc} *const>()"
                f" + probe<int ({loc}::*)() const>();",
                "}"]
        if self.chance(0.5):   # a second function with a local class of the same name
            body += [f"int {f}(char x)", "{", f"    struct {loc} {{ int m() const {{ return 9; }} }};",
                     f"    return x + {loc}().m() + probe<{loc}>();", "}"]
            self.emit(body, [f"@{f}(1, {{}});" if "," in body[0] else f"@{f}(1);", f"@{f}('c');"])
        else:
            self.emit(body, [f"@{f}(1, {{}});" if "," in body[0] else f"@{f}(1);"])

    def feature_lambdas(self):
        f = self.fresh("lam")
        c = self.fresh("Conv")
        body = [
            f"template <class F> int apply{f}(F fn) {{ return fn(1); }}",
            f"int {f}(int a, int b = [] {{ return 4; }}(), int c = [](int q) {{ return q * 2; }}(3))",
            "{",
            "    auto plain = [](int x) { return x + 1; };",
            "    auto generic = [](auto x) { return sizeof(x); };",
            "    auto nested = [a](int x) { auto inner = [x](auto y) { return x + y; }; return inner(2) + inner('c'); };",
            "    auto to_pointer = +[](long double v) { return (int)v; };",
            f"    return plain(a) + generic(1) + generic('c') + generic((long double)1) + nested(b) + to_pointer(1)"
            f" + apply{f}(plain) + apply{f}([c](auto q) {{ return q + c; }});",
            "}",
            f"struct {c} {{",
            "    operator int() const { auto l = [] { return 5; }; return l(); }",
            "    template <class T> operator T*() const { auto l = [](T* p) { return p; }; return l(nullptr); }",
            f"    int with_default(int v = [] {{ return 6; }}()) const {{ return v; }}",
            "    int member_lambda = [] { return 7; }();",
            "};",
            f"template <class T> int templated{f}(T t) {{ auto l = [t](auto u) {{ return (int)sizeof(t) + (int)sizeof(u); }};"
            f" return l(t) + l(1); }}",
        ]
        self.emit(body, [f"@{f}(1);", f"@{f}(1, 2, 3);", f"(int)@{c}();", f"(long double*)@{c}();",
                         f"(char (*)(int))@{c}();", f"@{c}().with_default();",
                         f"@templated{f}((long double)1);", f"@templated{f}(@{c}());"], public=c)

    def feature_abi_tags(self):
        f = self.fresh("tagged")
        t = self.fresh("Tagged")
        tag = self.fresh("t")
        body = [f'struct __attribute__((abi_tag("{tag}"))) {t} {{ int v; int get() const {{ return v; }}'
                f' {t}() : v(1) {{}} ~{t}() {{}} }};',
                f'__attribute__((abi_tag("{tag}x", "{tag}a"))) int {f}(int x) {{ return x; }}',
                f"{t} make{f}() {{ return {t}(); }}",
                f"template <class T> {t} maket{f}(T) {{ return {t}(); }}",
                f'struct Holder{f} {{ __attribute__((abi_tag("m{tag}"))) int method() const {{ return 2; }}'
                f' template <class T> {t} made() {{ return {t}(); }} }};']
        self.emit(body, [f"@{f}(1);", f"@make{f}().get();", f"@maket{f}({self.pick(['1', 'Plain{}', '(long double)1'])});",
                         f"@Holder{f}().method();", f"@Holder{f}().made<{self.template_argument()}>();",
                         f"probe<@{t}>();"], public=t)

    def feature_operators(self):
        o = self.fresh("Op")
        body = [
            f"struct {o} {{",
            "    int v;",
            f"    bool operator<(const {o}& other) const {{ return v < other.v; }}",
            "    template <class T> bool operator<(T other) const { return v < (int)sizeof(other); }",
            f"    template <class T> bool operator<<(T) const {{ return true; }}",
            "    int operator()(int x) const { return x; }",
            "    int operator()(long double, ...) volatile { return 2; }",
            "    template <class T> T operator()(T t, T) const & { return t; }",
            "    operator bool() const { return v != 0; }",
            "    operator long double() const && { return v; }",
            "    template <class T> operator T() const { return T(); }",
            f"    {o}& operator++() {{ ++v; return *this; }}",
            f"    {o} operator++(int) {{ return *this; }}",
            "    int operator[](int i) const { return i; }",
            f"    {o}* operator->() {{ return this; }}",
            f"    int operator->*(int Plain::*) const {{ return 3; }}",
            "    void* operator new(decltype(sizeof 0) n, int) { static char room[64]; (void)n; return room; }",
            "    bool operator==(int) const volatile { return true; }",
            "    int operator,(int x) const { return x; }",
            "    bool operator!() const { return false; }",
            "};",
            f"bool operator<({o} a, int b) {{ return a.v < b; }}",
            f"template <class T> bool operator>({o} a, T) {{ return a.v > 0; }}",
            f"int operator\"\" _{o}(unsigned long long v) {{ return (int)v; }}",
        ]
        conversion = self.pick(["int", "char", "long double", "const char *", "Plain", "int (*)(char)",
                                "Box<long double>"])
        calls = [f"{{ @{o} a{{1}}, b{{2}}; (void)(a < b); (void)(a < 1.5); (void)(a << 'c'); a(1);"
                 f" (void)a(2.0, 3.0); (void)(bool)a; (void)(long double)static_cast<@{o}&&>(a);"
                 f" using C = {conversion}; (void)(C)a; ++a; a++; a[1]; a->v; a->*&Plain::v;"
                 f" new (1) @{o}; (void)(a == 1); (void)(a, 3); (void)!a; (void)(a > 'x'); (void)(a < 3);"
                 f" volatile @{o} va{{1}}; va((long double)1, 2); }}",
                 f"@operator\"\" _{o}(12);"]
        self.emit(body, calls, public=o)

    def feature_constructors(self):
        k = self.fresh("Made")
        virtual = "virtual " if self.chance(0.3) else ""
        body = [f"struct {k} {{",
                "    int v;",
                f"    {k}() : v(0) {{}}",
                f"    explicit {k}(int x) : v(x) {{}}",
                f"    {k}(const {k}& o) : v(o.v) {{}}",
                f"    {k}({k}&& o) : v(o.v) {{}}",
                f"    template <class T> {k}(T, {self.object_type(reference=False)}) : v(2) {{}}",
                f"    {virtual}~{k}() {{}}",
                f"    {k}& operator=(const {k}&) & {{ return *this; }}",
                f"    int get() const & {{ return 1; }}",
                f"    int get() && {{ return 2; }}",
                f"    int get() const volatile && {{ return 3; }}",
                f"    int get() volatile & {{ return 4; }}",
                f"    static int counter;",
                f"    static {k} make() {{ return {k}(counter); }}",
                "};",
                f"int {k}::counter = 5;",
                f"template <class T> struct Gen{k} {{ T held; Gen{k}() : held() {{}} ~Gen{k}() {{}}"
                f" template <class U> Gen{k}(U*) : held() {{}} static T zero; }};",
                f"template <class T> T Gen{k}<T>::zero = T();"]
        arg = self.pick(["int", "long double", "Plain", "char (*)(int)", "Box<int>"])
        calls = [f"{{ @{k} a; @{k} b(1); @{k} c(a); @{k} d(static_cast<@{k}&&>(b)); a = c; @{k} e(1, {{}});"
                 f" static_cast<@{k}&&>(a).get(); static_cast<const @{k}&>(a).get(); static_cast<const volatile @{k}&&>(a).get();"
                 f" static_cast<volatile @{k}&>(a).get(); @{k}::make(); }}",
                 f"{{ @Gen{k}<{arg}> g; @Gen{k}<{arg}> h((int*)0); (void)&@Gen{k}<{arg}>::zero; }}"]
        self.emit(body, calls, public=k)

    def feature_enable_if(self):
        f = self.fresh("chosen")
        body = [f"template <class T> typename std::enable_if<(sizeof(T) > 2), int>::type {f}(T) {{ return 1; }}",
                f"template <class T> typename std::enable_if<(sizeof(T) <= 2), long double>::type {f}(T) {{ return 2; }}",
                f"template <class A, class B> auto sum{f}(A a, B b) -> decltype(a + b) {{ return a + b; }}",
                f"template <class T> auto size{f}(T t) -> decltype(sizeof(t), (void)0, int()) {{ return 3; }}",
                f"template <class T, typename std::enable_if<(sizeof(T) > 1), int>::type = 0> int gate{f}(T) {{ return 4; }}",
                f"template <class T> auto noexc{f}(T t) noexcept(noexcept(t + 1)) -> decltype(t + 1) {{ return t + 1; }}"]
        self.emit(body, [f"@{f}(1);", f"@{f}('c');", f"@{f}((long double)1);", f"@sum{f}(1, 2.5);",
                         f"@sum{f}('a', (long double)1);", f"@size{f}(Plain{{}});", f"@gate{f}(3);",
                         f"@noexc{f}((short)1);"])

    def feature_long_names(self):
        f = "very_" * self.rng.randint(20, 60) + self.fresh("long")
        nested = "int"
        for _ in range(self.rng.randint(5, 25)):
            nested = self.pick([f"Box<{nested}>", f"Pack<{nested}, {nested}>" if len(nested) < 200 else f"Pack<{nested}>",
                                f"Box<{nested} (*)({nested})>" if len(nested) < 100 else f"Box<{nested}*>"])
        self.emit([f"template <class T> int {f}() {{ return 8; }}",
                   f"struct S{f} {{ int {f}_method(long double) const volatile && {{ return 9; }} }};"],
                  [f"@{f}<{nested}>();", f"static_cast<const volatile @S{f}&&>(@S{f}()).{f}_method(1);"])

    def feature_static_members(self):
        s = self.fresh("Stat")
        t = self.template_argument()
        body = [f"template <class T> struct {s} {{ static int count; static int bump() {{ return ++count; }}"
                f" static long double ld(long double v) {{ return v; }} int call() const volatile {{ return 1; }} }};",
                f"template <class T> int {s}<T>::count = 1;"]
        self.emit(body, [f"@{s}<{t}>::bump();", f"@{s}<{t}>::ld(1);", f"@{s}<int>::bump();",
                         f"(void)@{s}<{t}>::count;", f"{{ const volatile @{s}<{t}> cv{{}}; cv.call(); }}"])

    def feature_inherited_constructors(self):
        b, c, d, m = self.fresh("Base"), self.fresh("Other"), self.fresh("Heir"), self.fresh("Mixed")
        tb, td = self.fresh("TBase"), self.fresh("THeir")
        arg = self.pick(["int", "char", "long double", "Plain", "Box<int>"])
        body = [f"struct {b} {{ int v; {b}() : v(0) {{}} {b}(int x) : v(x) {{}} {b}(double d) : v((int)d) {{}}"
                f" template <class T> {b}(T*, {self.object_type(reference=False)}) : v(3) {{}} }};",
                f"struct {c} {{ {c}() {{}} {c}(char) {{}} {c}(const char*, long) {{}} }};",
                f"struct {d} : {b} {{ using {b}::{b}; }};",
                f"struct {m} : {b}, {c} {{ using {b}::{b}; using {c}::{c}; }};",
                f"template <class T> struct {tb} {{ {tb}(T) {{}} {tb}(T, long) {{}} }};",
                f"template <class T> struct {td} : {tb}<T> {{ using {tb}<T>::{tb}; int get() const {{ return 1; }} }};"]
        calls = [f"{{ @{d} a(1); @{d} b(2.0); @{d} c((int*)0, {{}}); @{m} d(1); @{m} e('c'); @{m} f(\"s\", 2L);"
                 f" @{td}<{arg}> g(Id<{arg}>{{}}); @{td}<{arg}> h(Id<{arg}>{{}}, 2L); g.get(); }}"]
        self.emit(body, calls, spellings=[(f"@{d}::{d}(int)", f"@{d}::{d}(int)"),
                                          (f"@{m}::{m}(char)", f"@{m}::{m}(char)")])

    def feature_noexcept_parameters(self):
        f = self.fresh("cb")
        body = [f"void {f}_nx() noexcept {{}}", f"void {f}_plain() {{}}",
                f"void {f}(void (*)() noexcept) {{}}", f"void {f}(void (*)()) {{}}",
                f"int {f}_ref(int (&)(int) noexcept, long) {{ return 1; }}",
                f"int {f}_ref(int (&)(int), char) {{ return 2; }}",
                f"int {f}_member(int (Plain::*)(int) const noexcept) {{ return 3; }}",
                f"template <class F> int {f}_held(F*) {{ return 4; }}",
                f"int {f}_one(int) noexcept {{ return 5; }}", f"int {f}_two(int) {{ return 6; }}"]
        calls = [f"@{f}(@{f}_nx);", f"@{f}(@{f}_plain);", f"@{f}_ref(@{f}_one, 1L);", f"@{f}_ref(@{f}_two, 'c');",
                 f"@{f}_member(nullptr);", f"@{f}_held(@{f}_nx);", f"@{f}_held(@{f}_plain);"]
        self.emit(body, calls, spellings=[(f"@{f}(void (*)() noexcept)", f"@{f}(void (*)() noexcept)"),
                                          (f"@{f}(void (*)())", f"@{f}(void (*)())")])

    def feature_lambda_makers(self):
        f = self.fresh("maker")
        body = [f"template <class T> auto {f}(T t) {{ return [t](auto... xs) {{ return (int)sizeof...(xs) + (int)sizeof(t); }}; }}",
                f"template <class T> auto {f}_pair(T t) {{ return [t](auto x, int y) {{ return (int)sizeof(x) + y; }}; }}",
                f"struct Factory{f} {{ template <class T> static auto make(T t) {{ return [t](auto x) {{ return (int)sizeof(x + t); }}; }}"
                f" auto bound() const {{ return [this](auto... xs) {{ return sizeof...(xs); }}; }} }};"]
        arg = self.pick(["1", "'c'", "(long double)1", "Plain{}"])
        calls = [f"@{f}({arg})(1, 2);", f"@{f}({arg})();", f"@{f}(1)('c');", f"@{f}_pair({arg})('c', 1);",
                 f"@Factory{f}::make(1)(2.0);", f"@Factory{f}().bound()(1, 'c', 2);"]
        self.emit(body, calls)

    def feature_conversion_templates(self):
        a, s, g = self.fresh("Action"), self.fresh("Source"), self.fresh("Gen")
        body = [f"template <class T> struct {a} {{ int v; }};",
                f"struct {s} {{ template <class T> operator {a}<T>() const {{ return {{1}}; }}"
                f" template <class T> operator Box<T>*() const {{ return nullptr; }}"
                f" template <class T> operator {a}<T*>() && {{ return {{2}}; }} }};",
                f"template <class R> struct {g} {{ template <class T> operator {a}<T(R)>() const {{ return {{3}}; }}"
                f" template <class T, int N> operator {a}<T[N]>() const {{ return {{4}}; }} }};"]
        target = self.pick(["bool()", "int", "long double (*)(char)", "Plain", "Box<int>"])
        calls = [f"{{ @{a}<{target}> x = @{s}(); @{a}<int> y = @{s}(); Box<char>* z = @{s}(); @{a}<long*> w = @{s}();"
                 f" @{a}<int(long)> u = @{g}<long>(); @{a}<char[3]> q = @{g}<int>(); (void)x; (void)y; (void)z; (void)w;"
                 f" (void)u; (void)q; }}"]
        self.emit(body, calls, public=s)

    def feature_local_arguments(self):
        f, ad = self.fresh("host"), self.fresh("Adaptor")
        body = [f"template <class F> struct {ad} {{ static int call() {{ return 1; }} int run() const {{ return 2; }}"
                f" template <class G> static int with() {{ return 3; }} }};",
                f"template <class T> int {f}_t(T) {{ struct Inner {{ int x; }}; return {ad}<Inner>::call() + {ad}<Inner*>::template with<T>(); }}",
                f"int {f}(int) {{ struct Inner {{}}; return {ad}<Inner>::call() + {ad}<Inner>().run() + probe<Inner>(); }}",
                f"int {f}(char) {{ struct Inner {{}}; return {ad}<Inner>::call() + probe<Inner>(); }}",
                f"int {f}_lambda() {{ auto l = [] {{ return 1; }}; return {ad}<decltype(l)>::call() + probe<decltype(l)>(); }}"]
        calls = [f"@{f}_t(1);", f"@{f}_t('c');", f"@{f}(1);", f"@{f}('c');", f"@{f}_lambda();"]
        self.emit(body, calls)

    def feature_local_arguments_inside(self):
        """Local classes among template arguments, in conversion templates and functions tagged by the ABI."""
        f, ad, a, s = self.fresh("inside"), self.fresh("Adaptor"), self.fresh("Act"), self.fresh("Once")
        body = [f"template <class F> struct {ad} {{ static int call() {{ return 1; }}"
                f" template <class G> static int with() {{ return 3; }} }};",
                f"template <class T> struct {a} {{ int v; }};",
                f"struct {s} {{ template <class T> operator {a}<T>() const {{ struct OA {{ int x; }};"
                f" return {{{ad}<OA>::call() + {ad}<OA*>::template with<T>()}}; }} }};",
                f"std::string {f}(int) {{ struct OA {{}}; {ad}<OA>::call(); return {{}}; }}",
                f"std::string {f}(char) {{ struct OA {{}}; {ad}<OA>::call(); return {{}}; }}"]
        calls = [f"{{ @{a}<int> x = @{s}(); @{a}<char> y = @{s}(); (void)x; (void)y; }}", f"@{f}(1);", f"@{f}('c');"]
        self.emit(body, calls)

    def feature_tagged_strings(self):
        f, h, w, k = self.fresh("named"), self.fresh("Holder"), self.fresh("Word"), self.fresh("Colour")
        body = [f"std::string {f}() {{ return {{}}; }}",
                f'[[gnu::abi_tag("cxx11")]] int {f}_tagged(int) {{ return 1; }}',
                f"union {w} {{ int i; float f; }};",
                f"enum {k} {{ red{k}, green{k} }};",
                f'[[gnu::abi_tag("cxx11")]] int {f}_spelt({w}, {k}) {{ return 2; }}',
                f"std::string {f}_word(const {w}&, {w}*) {{ return {{}}; }}",
                f"struct {h} {{ std::string label() const {{ return {{}}; }} static std::string make(std::string) {{ return {{}}; }}"
                f" template <class T> std::string as(T) const {{ return {{}}; }} }};"]
        calls = [f"@{f}();", f"@{f}_tagged(1);", f"@{f}_spelt({{}}, @red{k});", f"{{ @{w} u{{}}; @{f}_word(u, &u); }}",
                 f"@{h}().label();", f"@{h}::make({{}});", f"@{h}().as({self.pick(['1', 'Plain{}', '(long double)1'])});"]
        self.emit(body, calls, public=w, spellings=[
            (f"@{f}_spelt(@{w}, @{k})", f"@{f}_spelt[abi:cxx11](@{w}, @{k})"),
            (f"@{f}_spelt(union @{w}, @{k})", f"@{f}_spelt[abi:cxx11](@{w}, @{k})"),
            (f"@{f}_tagged(int)", f"@{f}_tagged[abi:cxx11](int)"),
            (f"@{f}()", f"@{f}[abi:cxx11]()"),
            (f"@{h}::label() const", f"@{h}::label[abi:cxx11]() const"),
            (f"@{h}::make(std::string)", f"@{h}::make(std::__cxx11::basic_string<char>)")])

    def feature_typedefs(self):
        f = self.fresh("uses")
        body = [f"typedef Box<int> box{f};", f"using count{f} = unsigned long;", f"typedef int (*call{f})(char);",
                f"template <class T> struct Trait{f} {{ typedef T type; }};",
                f"int {f}(box{f}, count{f}, call{f}) {{ return 1; }}",
                f"int {f}_std(std::size_t, std::true_type, std::string) {{ return 2; }}",
                f"int {f}_trait(Trait{f}<long>::type, const box{f}&) {{ return 3; }}",
                f"template <class T> int {f}_t(typename Trait{f}<T>::type, box{f}*) {{ return 4; }}"]
        calls = [f"@{f}({{}}, 1, nullptr);", f"@{f}_std(1, {{}}, {{}});", f"@{f}_trait(1, {{}});",
                 f"@{f}_t<char>('c', nullptr);"]
        self.emit(body, calls, spellings=[
            (f"@{f}(@box{f}, @count{f}, @call{f})", f"@{f}(Box<int>, unsigned long, int (*)(char))"),
            (f"@{f}_std(std::size_t, std::true_type, std::string)",
             f"@{f}_std(unsigned long, std::integral_constant<bool, true>, std::__cxx11::basic_string<char>)"),
            (f"@{f}_trait(long, const @box{f}&)", f"@{f}_trait(long, Box<int> const&)")])

    def feature_comparisons(self):
        c = self.fresh("Cmp")
        body = [f"struct {c} {{ int v;",
                f"    int operator<=>(const {c}&) const {{ return 0; }}",
                "    template <class T> int operator<=>(T) const & { return 1; }",
                "    int value() & { return 1; }", "    int value() && { return 2; }",
                "    int value() const & noexcept { return 3; }", "    int value() const && { return 4; }",
                "    template <class T> T cast() const && { return T(); }",
                f"    int operator()(int) & {{ return 5; }}", f"    int operator()(int) && {{ return 6; }}",
                "};",
                f"int operator<=>({c}, long) {{ return 7; }}"]
        calls = [f"{{ @{c} a{{1}}, b{{2}}; (void)(a <=> b); (void)(a <=> 'c'); (void)(a <=> 2L); a.value();"
                 f" static_cast<@{c}&&>(a).value(); static_cast<const @{c}&>(a).value();"
                 f" static_cast<const @{c}&&>(a).value(); static_cast<@{c}&&>(a).cast<{self.scalar(qualified=False)}>();"
                 f" a(1); static_cast<@{c}&&>(a)(2); }}"]
        self.emit(body, calls, public=c)

    FEATURES = ["feature_template_arguments", "feature_value_arguments", "feature_template_templates",
                "feature_packs", "feature_local_classes", "feature_lambdas", "feature_abi_tags",
                "feature_operators", "feature_constructors", "feature_enable_if", "feature_long_names",
                "feature_static_members", "feature_inherited_constructors", "feature_noexcept_parameters",
                "feature_lambda_makers", "feature_conversion_templates", "feature_local_arguments",
                "feature_tagged_strings", "feature_typedefs", "feature_comparisons",
                "feature_local_arguments_inside"]

    def text(self, size, features=None):
        for _ in range(size):
            getattr(self, self.pick(features or self.FEATURES))()
        return "\n".join(self.lines + ["int main()", "{"] + [f"    {call}" for call in self.calls if call] +
                         ["    return 0;", "}", ""])


def program(seed, size=4, features=None):
    """The program of a seed, of `size` pieces, each of one of the features (all of them by default)."""
    return Program(seed).text(size, features)


def spellings(seed, size=4, features=None):
    """The pairs of names of one function in the program of a seed: as its source spells them, and as the
    reference does."""
    made = Program(seed)
    made.text(size, features)
    return made.spellings


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    first = int(sys.argv[1])
    for seed in range(first, first + (int(sys.argv[2]) if len(sys.argv) > 2 else 1)):
        print(f"// seed {seed}\n{program(seed)}")

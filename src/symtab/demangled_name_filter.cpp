// Which words of a wanted name a linkage name must hold for its demangled form to answer to that name.
//
// A demangled name answers to a wanted one when the two are equal with white space removed, or the wanted one leaves
// out the parameter list. The C++ demanglers copy each identifier of a name from the mangled text, or write one of a
// few words of their own (builtin types, "std", "operator", "vtable for" and so on). So a word of the wanted name is
// one that the linkage name must hold, provided that it stands for one identifier of the demangled name and not for
// part of one, or for two that a blank separates, which removing the blanks joins. Outside template arguments and
// parameter lists, and short of the demanglers' own words, identifiers are separated by punctuation, with two
// exceptions that the wanted name itself betrays: the return type that a template function's name begins with, unless
// the names looked among have none, and the blanks of special names and operators.
#include "symtab/demangled_name_filter.h"

#include "lang/language.h"
#include "utility/ascii.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kiv {

namespace {

// Words that the demanglers write themselves.
constexpr std::string_view written_words[] = {
    "signed", "unsigned", "char", "char8_t", "char16_t", "char32_t", "wchar_t", "bool", "boolean", "byte", "short",
    "int", "long", "__int128", "float", "double", "__float128", "half", "decimal32", "decimal64", "decimal128", "void",
    "auto", "const", "volatile", "restrict", "__restrict", "static", "class", "template", "complex", "imaginary",
    "__complex", "__vector", "_Sat", "_Accum", "_Fract", "operator", "new", "delete", "sizeof", "alignof", "typeid",
    "throw", "noexcept", "decltype", "vtable", "VTT", "for", "typeinfo", "type_info", "name", "fn", "non", "virtual",
    "thunk", "to", "covariant", "return", "java", "Class", "resource", "guard", "variable", "hidden", "alias",
    "global", "constructors", "destructors", "keyed", "transaction", "clone", "reference", "temporary",
    "construction", "import", "stub", "type", "default", "arg", "table", "node", "function", "string", "literal",
    "delta", "std", "allocator", "basic_string", "char_traits", "istream", "ostream", "iostream", "basic_istream",
    "basic_ostream", "basic_iostream", "abi", "lambda", "parm", "this", "anonymous", "namespace", "in", "nullptr",
    "true", "false", "JArray",
    // "{unnamed type#1}", "{default arg#1}" and "(anonymous namespace)", blanks removed
    "unnamedtype", "defaultarg", "anonymousnamespace",
};

// What the demanglers write after a blank that may follow an identifier: the second word of a builtin type, a qualifier
// of a type, and the old style's "virtual table", "type_info node" and "type_info function" after a class's name.
constexpr std::string_view written_endings[] = {
    "int",       "long",    "char",   "short", "double", "__int128", "const", "volatile", "restrict",
    "__restrict", "complex", "imaginary", "_Accum", "_Fract", "table",    "node",  "function",
};

// What special names begin with, blanks removed: the words that follow are a type's, and may be joined.
constexpr std::string_view special_name_openings[] = {
    "vtablefor",          "VTTfor",
    "typeinfofor",        "typeinfonamefor",
    "typeinfofnfor",      "non-virtualthunkto",
    "virtualthunkto",     "virtualfunctionthunk",
    "covariantreturnthunkto", "javaClassfor",
    "javaresource",       "guardvariablefor",
    "hiddenaliasfor",     "globalconstructorskeyedto",
    "globaldestructorskeyedto", "transactionclonefor",
    "non-transactionclonefor", "referencetemporary",
    "constructionvtablefor", "importstubfor",
    "template",           "stringliteral",
};

bool is_word_character(char c)
{
    return is_alnum(c) || c == '_';
}

// Whether the word may stand for more, or other, than an identifier copied from the mangled name.
bool may_be_written_by_demangler(std::string_view word)
{
    if (is_digit(word.front()))
        return true;
    return std::ranges::find(written_words, word) != std::end(written_words) ||
           std::ranges::any_of(written_endings, [&](std::string_view ending) { return word.ends_with(ending); });
}

constexpr std::string_view anonymous_namespace = "(anonymousnamespace)";

// Where the name ends and its parameter list, or a lambda's or a local entity's function, begins; none when its
// brackets are not balanced.
std::optional<std::size_t> end_of_name(std::string_view name)
{
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (depth == 0 && name.substr(i).starts_with(anonymous_namespace))
            i += anonymous_namespace.size() - 1;
        else if (name[i] == '<')
            ++depth;
        else if (name[i] == '>' && --depth < 0)
            return std::nullopt;
        else if (depth == 0 && name[i] == '(')
            return i;
    }
    return depth == 0 ? std::optional(name.size()) : std::nullopt;
}

// A template function's name begins with its return type, which may join the first word of the name; a name whose last
// part is a scope's member without template arguments is none.
bool may_be_template_function(std::string_view name)
{
    if (name.find('<') == std::string_view::npos)
        return false;
    const std::string_view rest = name.substr(name.rfind('>') + 1);
    return !rest.starts_with("::") ||
           !std::ranges::all_of(rest, [](char c) { return is_word_character(c) || c == ':'; });
}

// Whether a function of the name, the named one or one whose local entity it is, may be an instance of a template: then
// its return type begins the name, as a local entity's name begins with its function's, "auto f(int)::$_0::operator()<
// int>(int) const". Such a function has template arguments before its parameter list or at the end of the name.
bool names_template_function(std::string_view name)
{
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '(' || name[i] == '{')
            ++depth;
        else if (name[i] == ')' || name[i] == '}')
            --depth;
        else if (depth == 0 && name[i] == '>' && (i + 1 == name.size() || name[i + 1] == '('))
            return true;
    }
    return false;
}

} // namespace

demangled_name_filter::demangled_name_filter(std::string_view wanted, bool without_return_types)
{
    if (case_sensitivity == case_sensitivity_level::off)
        return;
    std::string name;
    for (char c : wanted)
        if (!is_space(c))
            name += c;
    const std::optional<std::size_t> end = end_of_name(name);
    // A pointer to a member is written "type class::*", which removing the blank joins.
    if (!end || name.find("::*") != std::string::npos ||
        std::ranges::any_of(special_name_openings, [&](auto opening) { return name.starts_with(opening); }))
        return;
    if (names_template_function(name))
        return;
    name.resize(*end);
    if (!without_return_types && may_be_template_function(name))
        return;

    std::vector<std::string> words;
    int depth = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (!is_word_character(name[i])) {
            depth += name[i] == '<' ? 1 : name[i] == '>' ? -1 : 0;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < name.size() && is_word_character(name[i]))
            ++i;
        const std::string_view word = std::string_view(name).substr(start, i - start);
        // An operator's name can hold blanks, brackets and a type.
        if (word.starts_with("operator"))
            return;
        // Template arguments are types, whose words blanks may separate.
        if (depth == 0 && !may_be_written_by_demangler(word))
            words.emplace_back(word);
    }
    // The longest word first, since it is the one least often found.
    std::ranges::sort(words, [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    words_ = std::move(words);
}

bool demangled_name_filter::passes_any_filter(const char* linkage_name)
{
    if (is_other_languages_name(linkage_name))
        return true;
    // A vendor's qualifier follows its type after a blank, and a function's return type may end with one.
    for (const char* u = std::strchr(linkage_name, vendor_qualifier_mark); u;
         u = std::strchr(u + 1, vendor_qualifier_mark))
        if (is_vendor_qualifier_at(u))
            return true;
    return false;
}

// The names that other languages' demanglers know. Their forms are not the C++ demanglers', so they always pass.
bool demangled_name_filter::has_other_languages_mangling(const char* name)
{
    auto starts_with = [&](std::string_view prefix) { return std::strncmp(name, prefix.data(), prefix.size()) == 0; };
    switch (name[0]) {
    case '_':
        switch (name[1]) {
        case 'i':
        case 'c': return name[2] == '_';  // Objective-C
        case 'D': return true;            // D
        case '_':
            return starts_with("__Class_") || starts_with("__init_") || starts_with("__vtbl_") ||
                   starts_with("__modctor_") || starts_with("__moddtor_") || starts_with("__ModuleInfo_") ||
                   std::strcmp(name, "__go_init_main") == 0;
        default: return false;
        }
    case 'g': return starts_with("go."); // Go
    case 'l': return starts_with("libgo_");
    case 'm': return std::strcmp(name, "main.main") == 0;
    default: return false;
    }
}

bool demangled_name_filter::is_vendor_qualifier_at(const char* at)
{
    return at[0] == vendor_qualifier_mark && is_digit(at[1]);
}

bool demangled_name_filter::may_answer(const char* linkage_name) const
{
    return words_.empty() ||
           std::ranges::all_of(words_, [&](const std::string& word) { return std::strstr(linkage_name, word.c_str()); }) ||
           passes_any_filter(linkage_name);
}

} // namespace kiv

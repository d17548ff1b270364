// The names of DIEs. DWARF gives simple names and leaves their scopes to the shape of the tree, whereas symbols and
// types are looked up by qualified names in one canonical spelling.
//
// A name given as `const char*` lasts as long as the object file, and is null when there is none.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

struct die_record;
struct dwarf_loaded_unit;
struct dwarf2_per_objfile;

// How some compilers name a class that has none: a class so named has no name, and gives none to what it holds.
inline bool names_no_class(const char* name)
{
    return (name[0] == '.' && name[1] == '_') || (name[0] == '<' && std::strncmp(name, "<anonymous", 10) == 0);
}

// The simple name.
const char* die_name(const die_record* die);

// With its scope and template arguments.
const char* die_full_name(die_record* die);

// The name that tells overloads apart, by which the symbol goes.
const char* die_physname(die_record* die);

// A reader that has just made a type of C++ from the DIE, under the full name `name`, tells it here. Where the DIE's
// physname is that name (it has no linkage name, and no other name was being built, which can cut a scope short), the
// name is kept for the DIE's symbol until the next call of take_type_physname.
void note_type_name(die_record* die, const char* name);
// The physname kept for the DIE by note_type_name, or null; either way nothing is kept afterwards.
const char* take_type_physname(const die_record* die);

// The names of the classes and enumerations of the unit's DIEs that are defined in functions, sorted, each once. Where
// the unit later holds only some of its DIEs, those found in the whole tree stand for them (`local_class_names`): the
// DIEs need only their names and links, as long as every class and enumeration is there that lies below only classes
// and functions.
std::vector<std::string_view> find_local_class_names(const dwarf_loaded_unit& unit);

// The template arguments of the last component of a class's name, "A<B, C<D> >": where each begins and ends, without
// its blanks. None where the name ends in no argument list, or in one that cannot be cut so.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> template_argument_places(std::string_view name);

// What a pointer, reference or rvalue reference DIE adds to the type it leads to among template arguments: "*", "&"
// or "&&"; empty for any other tag.
std::string_view declarator_of_tag(std::uint32_t tag);

// Whether the name holds one of the words whole, where no scope qualifies it: "Obj" in "Holder<Obj const*>", but not in
// "Holder<f()::Obj>" or "Holder<Objects>".
bool holds_unqualified_word(std::string_view name, std::span<const std::string_view> words);

// The same test of many names against one set of words. The words are looked for by their rarest letters, in one
// search for each letter that several share: the long names of a library's templates seldom hold a capital.
class unqualified_words {
public:
    explicit unqualified_words(std::span<const std::string_view> words);
    bool held_by(std::string_view name) const;
    // Whether there are no words, which no name then holds.
    bool empty() const { return groups_.empty() && !has_empty_word_; }

private:
    struct anchored_word {
        std::string_view text;
        std::size_t anchor; // where its group's letter stands in it
    };
    struct letter_group {
        char letter;
        std::vector<anchored_word> words;
    };
    std::vector<letter_group> groups_;
    bool has_empty_word_ = false;
};

// What die_physname makes of a function's linkage name, in a language that is neither Go nor Java. While the partial
// symbols are read, the name lasts only until the scan is past the unit (forget_scanned_physnames): a partial symbol
// that is named by it copies it.
const char* physname_of_linkage_name(const char* linkage, dwarf2_per_objfile& dwarf);
// Between two units of the partial scan: the names demangled for the units before may go.
void forget_scanned_physnames(dwarf2_per_objfile& dwarf);
// Whether die_physname names the function by its DIE tree instead: a C++ name that the demangler could not read, which
// physname_of_linkage_name has left as it was.
bool physname_is_tree_name(const char* linkage, const char* physname, bool is_cplus);
// Whether the DIEs spell such a function of the simple name `name` (null for none) otherwise than its linkage name
// does, whatever the tree around it: an inheriting constructor, which they name after the base that it comes from, and
// a conversion operator, whose name they spell with an instance's template arguments as if those were its target
// type. Such a function is named by its linkage name, which is at least no other function's name.
bool tree_misspells(std::string_view linkage, const char* name);
// The scope of `own`, the last component of the demangled name `name` that has no parameter list: what comes before
// "::own". None where the name ends otherwise.
std::optional<std::string_view> scope_before(std::string_view name, std::string_view own);

// The name of a C++ type that a function defines, given `name`, the one that the tree gives it: the function's name
// as the demangled names of what it defines spell it, parameters and qualifiers included, then the type's own,
// "ns::host(int)::Loc" for the tree's "ns::Loc". `name` itself for a type that no function defines, or whose function
// has no such name. A type nested in a class that a function defines takes that class's name by its scope anyway.
const char* function_qualified_type_name(die_record* die, const char* name);

// The qualified name of the scope that holds the DIE; empty at the top level.
std::string_view die_scope_prefix(const die_record* die);

// `name` stays in its section. It is returned itself when it needs no change, or the unit is not C++.
const char* canonicalize_cplus_name(const char* name, const dwarf_loaded_unit& unit);
// The same for a name whose length is known, which is returned with the spelling's.
std::string_view canonicalize_cplus_name(std::string_view name, const dwarf_loaded_unit& unit);

enum class name_kind { full, physname };
std::string join_scope_names(std::string_view prefix, std::string_view suffix, name_kind kind,
                             const dwarf_loaded_unit& unit);
// The same into `joined`, whose storage serves one name after another.
void join_scope_names_into(std::string& joined, std::string_view prefix, std::string_view suffix, name_kind kind,
                           const dwarf_loaded_unit& unit);

// The name of a namespace, looked for in the DIEs that it extends too; "(anonymous namespace)" for one that has none,
// which ANONYMOUS then tells.
const char* namespace_display_name(const die_record* die, bool& anonymous);
die_record* die_namespace_extension(const die_record* die);

// What follows the last "::".
const char* last_name_component(const char* name);

} // namespace kiv

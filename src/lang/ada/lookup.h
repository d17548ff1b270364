// Finding what an Ada name can denote: every symbol that answers to it, thinned to those that can be meant here, and
// the choice of one among overloaded candidates, by types or by asking the user.
#pragma once

#include "symtab/lookup.h"
#include "symtab/symbol.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// A candidate is a symbol and the block it was found in; the global search leaves the block null.
using ada_symbol_candidate = block_symbol;

struct block;
struct expression;
struct frame_record;
struct minimal_symbol;
struct type;
struct value;

// The candidates for an encoded name, innermost scope first. A name without "__" may stand for the last components
// of a qualified one. With FULL_SEARCH, when no enclosing block has the name, the files' global and static blocks.
std::vector<ada_symbol_candidate> ada_lookup_symbol_list(std::string_view encoded, const block* scope,
                                                         symbol_domain domain, bool full_search);

// The first candidate, or nothing.
block_symbol ada_lookup_encoded_symbol(std::string_view encoded, const block* scope, symbol_domain domain);
// For a name as the user typed it.
block_symbol ada_lookup_symbol(std::string_view name, const block* scope, symbol_domain domain);

// The language's slots.
block_symbol ada_lookup_nonlocal(std::string_view name, const block* scope, symbol_domain domain);
void ada_iterate_symbols(const block* scope, std::string_view name, symbol_domain domain,
                         function_ref<bool(symbol*)> visit);

// The first linker symbol, over all object files, that answers to the encoded name.
minimal_symbol* ada_lookup_simple_minsym(std::string_view encoded);

// Whether a symbol of this class is a variable or parameter, which hides a type of the same name.
bool ada_is_object_class(address_class aclass);

// A type's symbol by its encoded name.
symbol* ada_find_type_symbol(std::string_view encoded);

// Renamings.

enum class ada_renaming_kind { none, object, exception, package, subprogram };

struct ada_renaming {
    ada_renaming_kind kind = ada_renaming_kind::none;
    std::string_view renamed;    // the renamed entity's encoded name
    std::string_view expression; // the steps from it to the renamed object
};

ada_renaming ada_parse_renaming(const symbol* sym);
// The symbol that describes the renaming that SYM stands for, or null.
symbol* ada_find_renaming_symbol(symbol* sym, const block* scope);

// The language's reader of variables: a renaming reads the object that it renames.
value* ada_read_var_value(symbol* variable, frame_record* frame);

// Whether a name that denotes both types should mean the first.
bool ada_prefer_type(type* first, type* second);

bool ada_is_array_or_access_to_array(type* t);

// The language's completer: the names that TEXT may be the start of.
std::vector<std::string> ada_symbol_completions(std::string_view text, std::string_view word);

// Menus.

// The order of a menu: by encoded name, a numeric suffix compared as a number.
bool ada_encoded_name_before(const symbol* a, const symbol* b);
// Lets the user choose at most MAX_CHOICES of the candidates, which move to the front; returns how many.
int ada_select_candidates(std::span<ada_symbol_candidate> candidates, int max_choices);
// Reads the answer to a menu of COUNT entries: their indexes, ascending.
std::vector<int> read_menu_choices(int count, int max_choices, bool offers_all, std::string_view annotation_suffix);

} // namespace kiv

// Finding C++ names: through enclosing namespaces, using directives, template parameters and argument types.
#pragma once

#include "utility/function_ref.h"

#include <span>
#include <string_view>
#include <vector>

namespace kiv {

class obstack;
enum symbol_domain : unsigned char;
struct block;
struct block_symbol;
struct objfile;
struct symbol;
struct type;

// A using directive, using declaration or namespace alias. It lives in an object file's pool.
struct using_directive {
    const char* imported_scope;
    const char* target_scope; // "" for the global scope
    const char* alias;        // or null
    const char* declaration;  // the one name that is imported, or null
    std::span<const char*> excluded_names;
    using_directive* next;
    bool searched; // a lookup is following it at this moment
};

// For the symbol readers.

// Adds to the directives of the unit being read, unless it has that one already. ALIAS and DECLARATION may be empty.
void cp_add_using_directive(std::string_view target, std::string_view imported, std::string_view alias,
                            std::string_view declaration, std::span<const std::string_view> excluded_names,
                            obstack& storage);

// Makes the members of each anonymous namespace in the symbol's name visible from the scope around it.
void cp_scan_for_anonymous_namespaces(const symbol* scanned, objfile* file);

// Records the namespace of a function's block: PREFIX when the debug format tells, else what its name suggests. KEEP
// gives the lasting copy of the text: a reader whose blocks share their scopes may give each text once.
void cp_set_block_scope(const symbol* function, block* body, function_ref<const char*(std::string_view)> keep,
                        std::string_view prefix, bool has_namespace_info);

// Lookups. Each returns null when it finds nothing.

block_symbol cp_lookup_symbol_nonlocal(std::string_view name, const block* context, symbol_domain domain);

// In the namespace SCOPE, then in those that the block and the blocks around it import into it.
block_symbol cp_lookup_symbol_with_imports(std::string_view scope, std::string_view name, const block* context,
                                           symbol_domain domain);

// Among the template parameters of the block's function and of its classes, then the block's using declarations.
block_symbol cp_lookup_symbol_imports_or_template(std::string_view scope, std::string_view name, const block* context,
                                                  symbol_domain domain);

// A member of a class, union or namespace.
block_symbol cp_lookup_nested_symbol(type* parent, std::string_view name, const block* context);

type* cp_lookup_transparent_type(std::string_view name);

// The class that a virtual table's symbol names. Warns when there is none.
type* cp_lookup_rtti_type(std::string_view name, const block* context);

// The candidates of overload resolution.

// The functions of that name in the namespace (empty for the global one) and in those that it imports.
std::vector<symbol*> make_symbol_overload_list(std::string_view function_name, std::string_view name_space);

// Adds those in the namespaces of the argument types.
void make_symbol_overload_list_adl(std::vector<symbol*>& candidates, std::span<type* const> argument_types,
                                   std::string_view function_name);

} // namespace kiv

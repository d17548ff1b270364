// Collecting the functions among which overload resolution chooses.
#include "lang/cxx/lookup.h"

#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "frame/frame.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "utility/text.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// Gathers the functions that a call by name might mean into a vector that the caller owns, for
// overload resolution to choose from. One path takes a namespace: what using directives bring into
// it comes first, then its own functions, then those of every loaded file. The other takes the
// argument types and looks in the scopes that declare them. Both end in one filter over a block's
// symbols, which appends to the vector and uses what is already there to refuse duplicates.
class candidate_collector {
public:
    candidate_collector(std::vector<symbol*>& candidates, std::string_view function_name)
        : candidates_(candidates), function_name_(function_name)
    {}

    void add_imported_into(std::string_view scope);
    void add_from_all_files(std::string_view scope);
    void add_associated_with(type* argument);

private:
    void add_from_current_file(std::string_view scope);
    void add_from_block(std::string_view qualified_name, const block* searched);

    std::vector<symbol*>& candidates_;
    std::string_view function_name_;
    const block* selected_ = get_selected_block();
};

void candidate_collector::add_from_block(std::string_view qualified_name, const block* searched)
{
    for (symbol* function : block_symbols_named(searched, qualified_name)) {
        // An inlined call's symbol names a block of its caller, whose address is no function's to call.
        if (function->is_inlined)
            continue;
        // Compares symbol names, not displayed ones, so overloads stay apart while a function met
        // again through another block is dropped.
        const bool known =
            std::ranges::find(candidates_, std::string_view(function->name), &symbol::name) != candidates_.end();
        // The name must equal the displayed one less its parameters: "ns::f(int)" passes for
        // "ns::f", but "ns::f<int>(int)" leaves "ns::f<int>" and does not. A symbol without a
        // parameter list yields none, which equals no name.
        if (function->type && !known && cp_name_without_params(symbol_display_name(function)) == qualified_name)
            candidates_.push_back(function);
    }
}

void candidate_collector::add_from_current_file(std::string_view scope)
{
    if (!selected_)
        return;
    const std::string qualified_name = cp_qualified_name(scope, function_name_);
    for (const block* searched : {block_static_block(selected_), block_global_block(selected_)})
        if (searched)
            add_from_block(qualified_name, searched);
}

void candidate_collector::add_imported_into(std::string_view scope)
{
    check_host_stack();
    for (const block* context = selected_; context; context = context->superblock) {
        for (using_directive* directive = block_using(context); directive; directive = directive->next) {
            if (directive->searched || directive->alias || directive->declaration || scope != directive->target_scope)
                continue;
            // Marked only while its import is followed. Without the mark, two namespaces that
            // import each other would recurse without end; without the restore, later lookups
            // would skip the directive.
            const scoped_restore following(directive->searched, true);
            add_imported_into(directive->imported_scope);
        }
    }
    add_from_current_file(scope);
}

// The nearest come first, because of several with one linkage name only the first is kept.
void candidate_collector::add_from_all_files(std::string_view scope)
{
    const std::string qualified_name = cp_qualified_name(scope, function_name_);
    // Must precede the walks below, which see only symbol tables already expanded.
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* unread = file->lazy_symbols())
            unread->expand_for_function(file, qualified_name);

    for (const block* context = selected_; context; context = context->superblock)
        add_from_block(qualified_name, context);
    // Every file's global block comes before any static one. The selected file's blocks turn up
    // again here, and the filter drops the repeats.
    for (const block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
        for (const objfile* file : current_objfiles())
            for (const symtab* unit : file->all_primary_symtabs())
                add_from_block(qualified_name, unit->blockvector->blocks[index]);
}

// A class brings in the namespace that it is declared in, and those of its public bases.
void candidate_collector::add_associated_with(type* argument)
{
    check_host_stack();
    type* t = check_typedef(argument);
    // Peels one layer per call, so an array of pointers to "ns::T" ends at "ns::T".
    if (type_is_pointer_or_reference(t) || t->code() == TYPE_CODE_ARRAY)
        return add_associated_with(t->target_type());

    const std::string_view name = text_or_empty(t->name());
    // "a::b::C<x::y>" gives "a::b", as the "::" within brackets does not count; "int" or an
    // unnamed type gives 0 and adds nothing.
    if (const std::size_t prefix = cp_entire_prefix_len(name))
        add_from_current_file(name.substr(0, prefix));
    for (int i = 0; i < t->n_baseclasses(); ++i)
        if (t->field_is_public(i))
            add_associated_with(t->fields()[i].type);
}

} // namespace

std::vector<symbol*> make_symbol_overload_list(std::string_view function_name, std::string_view name_space)
{
    std::vector<symbol*> candidates;
    candidate_collector collector(candidates, function_name);
    collector.add_imported_into(name_space);
    collector.add_from_all_files(name_space);
    return candidates;
}

// Appends to what CANDIDATES already holds. Only the selected block's file is searched, so without
// a selected block nothing is added.
void make_symbol_overload_list_adl(std::vector<symbol*>& candidates, std::span<type* const> argument_types,
                                   std::string_view function_name)
{
    candidate_collector collector(candidates, function_name);
    for (type* argument : argument_types)
        collector.add_associated_with(argument);
}

} // namespace kiv

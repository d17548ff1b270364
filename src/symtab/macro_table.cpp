// Macro tables. Definitions are ordered by name and then by position, so the one that applies at a position is the
// last one of that name at or before it.
#include "symtab/macro_table.h"

#include "cli/complaints.h"
#include "common/errors.h"
#include "symtab/byte_cache.h"
#include "symtab/lookup.h"
#include "symtab/macro_expansion.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kiv {

namespace {

using definition_entry = decltype(macro_set::definitions)::iterator;

int inclusion_depth(const macro_file_node* file)
{
    int depth = 0;
    while ((file = file->included_by))
        ++depth;
    return depth;
}

macro_position inclusion_point(macro_position position)
{
    return {position.file->included_by, position.file->included_at_line};
}

bool is_same_position(macro_position first, macro_position second)
{
    return first.file == second.file && first.line == second.line;
}

macro_file_node* new_file_node(macro_set* table, std::string_view filename)
{
    macro_file_node& file = table->files.emplace_back();
    file.table = table;
    file.filename = table->cache.intern_string(filename);
    return &file;
}

std::optional<definition_entry> find_visible_definition(macro_position where, std::string_view name)
{
    auto& definitions = where.file->table->definitions;
    definition_entry entry = definitions.upper_bound({name, where});
    if (entry == definitions.begin() || (--entry)->first.name != name)
        return std::nullopt;
    macro_position end = entry->second.undefined_at;
    if (end.file && compare_locations(where, end) >= 0)
        return std::nullopt;
    return entry;
}

// The texts of one table are interned, and so equal only when they are identical.
bool is_same_definition(const macro_def& first, const macro_def& second)
{
    return first.form == second.form && first.replacement == second.replacement &&
           std::ranges::equal(first.parameters, second.parameters);
}

void define(macro_position where, std::string_view name, macro_def definition, std::string_view replacement)
{
    macro_set* table = where.file->table;
    definition.replacement = table->cache.intern_string(replacement);
    definition.defined_at = where;

    if (!table->allow_redefinitions) {
        if (auto visible = find_visible_definition(where, name)) {
            const macro_def& old = (*visible)->second;
            if (!is_same_definition(old, definition))
                complaint("macro `%s' redefined at %s:%d; original definition at %s:%d", name, where.file->filename,
                          where.line, old.defined_at.file->filename, old.defined_at.line);
            if (is_same_position(old.defined_at, where))
                return;
        }
    }
    table->definitions.insert_or_assign({table->cache.intern_string(name), where}, definition);
}

macro_def expand_special_definition(macro_def definition, macro_position where)
{
    if (definition.special == macro_special::ordinary || !where.file)
        return definition;
    std::string text = definition.special == macro_special::file_name ? quote_to_new_string(where.file->filename)
                                                                      : std::to_string(where.line);
    definition.replacement = where.file->table->cache.intern_string(text);
    return definition;
}

} // namespace

int compare_locations(macro_position first, macro_position second)
{
    // A position inside an included file comes after the directive that includes it.
    int first_included = 0, second_included = 0;
    if (first.file != second.file) {
        int first_depth = inclusion_depth(first.file), second_depth = inclusion_depth(second.file);
        while (first.file != second.file) {
            if (first_depth >= second_depth) {
                first = inclusion_point(first);
                first_included = 1;
                --first_depth;
            } else {
                second = inclusion_point(second);
                second_included = 1;
                --second_depth;
            }
            KIV_ASSERT(first.file && second.file);
        }
    }
    if (first.line != second.line)
        return first.line < second.line ? -1 : 1;
    return first_included - second_included;
}

bool macro_def_key::operator<(const macro_def_key& other) const
{
    if (int order = name.compare(other.name))
        return order < 0;
    return compare_locations(position, other.position) < 0;
}

macro_file_node* macro_set_main(macro_set* table, std::string_view filename)
{
    KIV_ASSERT(!table->main_source);
    return table->main_source = new_file_node(table, filename);
}

macro_file_node* macro_main(const macro_set* table)
{
    KIV_ASSERT(table->main_source);
    return table->main_source;
}

macro_file_node* macro_add_include(macro_file_node* source, int line, std::string_view included)
{
    auto& siblings = source->includes;
    auto next = std::ranges::lower_bound(siblings, line, {}, &macro_file_node::included_at_line);
    auto line_is_taken = [&] { return next != siblings.end() && (*next)->included_at_line == line; };

    // Two files on one line could not be ordered, so the newcomer moves down to a free one.
    if (line_is_taken())
        complaint("both `%s' and `%s' allegedly #included at %s:%d", included, (*next)->filename, source->filename,
                  line);
    for (; line_is_taken() && line < std::numeric_limits<int>::max(); ++next)
        ++line;

    macro_file_node* file = new_file_node(source->table, included);
    file->included_by = source;
    file->included_at_line = line;
    siblings.insert(next, file);
    return file;
}

macro_file_node* macro_find_file(macro_file_node* source, std::string_view name)
{
    std::vector<macro_file_node*> by_depth{source};
    for (std::size_t i = 0; i < by_depth.size(); ++i) {
        macro_file_node* file = by_depth[i];
        if (compare_filenames_for_search(file->filename, name))
            return file;
        by_depth.insert(by_depth.end(), file->includes.begin(), file->includes.end());
    }
    return nullptr;
}

void macro_add_specials(macro_set* table)
{
    macro_position start{macro_main(table), -1};
    macro_def definition;
    definition.special = macro_special::file_name;
    define(start, "__FILE__", definition, "");
    definition.special = macro_special::line_number;
    define(start, "__LINE__", definition, "");
}

void macro_add_object_def(macro_position where, std::string_view name, std::string_view replacement)
{
    define(where, name, {}, replacement);
}

void macro_add_function_def(macro_position where, std::string_view name, std::span<const std::string_view> parameters,
                            std::string_view replacement)
{
    bcache& cache = where.file->table->cache;
    std::vector<const char*> names;
    for (std::string_view parameter : parameters)
        names.push_back(cache.intern_string(parameter));

    // The list is hashed by its names, not by where they happen to be stored.
    std::uint32_t hash = 0;
    for (std::string_view parameter : parameters)
        hash = hash_continue({reinterpret_cast<const byte*>(parameter.data()), parameter.size()}, hash);
    auto equals = [&](const void* stored) {
        return std::equal(names.begin(), names.end(), static_cast<const char* const*>(stored));
    };
    std::span bytes(reinterpret_cast<const byte*>(names.data()), names.size() * sizeof(const char*));

    macro_def definition;
    definition.form = macro_form::function_like;
    definition.parameters = {static_cast<const char* const*>(cache.intern_full(bytes, hash, equals).stored),
                             names.size()};
    define(where, name, definition, replacement);
}

void macro_remove_def(macro_position where, std::string_view name)
{
    auto visible = find_visible_definition(where, name);
    if (!visible)
        return;

    macro_def& definition = (*visible)->second;
    if (is_same_position(definition.defined_at, where)) {
        where.file->table->definitions.erase(*visible);
        return;
    }
    if (macro_position earlier = definition.undefined_at; earlier.file)
        complaint("macro '%s' is #undefined twice, at %s:%d and %s:%d", name, where.file->filename, where.line,
                  earlier.file->filename, earlier.line);
    definition.undefined_at = where;
}

std::optional<macro_def> macro_find_def(macro_position where, std::string_view name)
{
    auto visible = find_visible_definition(where, name);
    if (!visible)
        return std::nullopt;
    return expand_special_definition((*visible)->second, where);
}

void macro_walk_all(macro_set* table, macro_visitor visit)
{
    for (const auto& [key, definition] : table->definitions)
        visit(key.name, expand_special_definition(definition, key.position));
}

void macro_walk_in_scope(macro_position where, macro_visitor visit)
{
    for (const auto& [key, definition] : where.file->table->definitions) {
        macro_position end = definition.undefined_at;
        if (compare_locations(key.position, where) < 0 && (!end.file || compare_locations(end, where) >= 0))
            visit(key.name, expand_special_definition(definition, where));
    }
}

} // namespace kiv

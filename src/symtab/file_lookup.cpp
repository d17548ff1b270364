// Finding symtabs by the name of their source file.
#include "symtab/lookup.h"

#include "common/paths.h"
#include "symtab/objfile.h"
#include "symtab/source_path.h"
#include "symtab/unit_order.h"
#include "utility/file_name.h"

namespace kiv {

bool basenames_may_differ = false;

bool compare_filenames_for_search(std::string_view filename, std::string_view searched)
{
    return filename.ends_with(searched) &&
           (filename.size() == searched.size() || filename[filename.size() - searched.size() - 1] == '/');
}

bool source_file_matches(const source_file_query& query, std::string_view filename,
                         function_ref<const char*()> get_fullname)
{
    if (!is_absolute_path(query.name))
        return compare_filenames_for_search(filename, query.name);
    if (file_name_equal(filename, query.name))
        return true;

    // Finding a file on the host is slow, and pointless unless it could be the one.
    if (!basenames_may_differ && !file_name_equal(file_base_name(filename), file_base_name(query.name)))
        return false;
    const char* fullname = get_fullname();
    return fullname &&
           (file_name_equal(fullname, query.full_path) || file_name_equal(real_path_copy(fullname), query.real_path));
}

bool iterate_over_some_symtabs(const source_file_query& query, symtab_visitor visit, symtab* first, symtab* stop)
{
    for (symtab* table = first; table && table != stop; table = table->next)
        if (source_file_matches(query, table->filename, [&] { return symtab_to_fullname(table); }) && visit(table))
            return true;
    return false;
}

source_file_query query_of_file(std::string_view filename)
{
    source_file_query query;
    query.name = filename;
    if (is_absolute_path(filename)) {
        query.full_path = real_path_keep_file_name(filename);
        query.real_path = real_path_copy(filename);
    }
    return query;
}

namespace {

bool iterate_over_read_symtabs_of(const source_file_query& query, symtab_visitor visit)
{
    for (objfile* file : current_objfiles())
        if (iterate_over_some_symtabs(query, visit, file->symtabs, nullptr))
            return true;
    return false;
}

} // namespace

void iterate_over_symtabs(std::string_view filename, symtab_visitor visit)
{
    const source_file_query query = query_of_file(filename);
    if (iterate_over_read_symtabs_of(query, visit))
        return;
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols(); lazy && lazy->map_symtabs_by_file(file, query, visit))
            return;
}

void iterate_over_read_symtabs(std::string_view filename, symtab_visitor visit)
{
    iterate_over_read_symtabs_of(query_of_file(filename), visit);
}

void read_units_of_files(std::span<const std::string_view> filenames, name_matcher may_hold)
{
    std::vector<source_file_query> queries;
    for (const std::string_view filename : filenames)
        queries.push_back(query_of_file(filename));
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->expand_units_of_files(file, queries, may_hold);
}

symtab* lookup_symtab(std::string_view filename)
{
    // A file that several units share answers with its symtab in the first of them in the reader's order, as a
    // search by file lists them: the search offers those already read first, so it is read whole.
    std::vector<symtab*> tables;
    iterate_over_symtabs(filename, [&](symtab* table) {
        tables.push_back(table);
        return false;
    });
    sort_symtabs_in_unit_order(tables);
    return tables.empty() ? nullptr : tables.front();
}

} // namespace kiv

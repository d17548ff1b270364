// Many lookups of linkage names in a row, as a search of all the program's symbols makes them: one for each minimal
// symbol that it considers. Each answers as lookup_symbol_in_objfile_from_linkage_name does, but a table of the names
// of each object file's file-scope symbols, made when first needed and kept up with the symtabs that are read
// meanwhile, stands for asking every global and static block in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace kiv {

struct objfile;
struct symbol;

class linkage_name_lookups {
public:
    linkage_name_lookups();
    ~linkage_name_lookups();
    linkage_name_lookups(const linkage_name_lookups&) = delete;
    linkage_name_lookups& operator=(const linkage_name_lookups&) = delete;

    symbol* find(objfile* file, std::string_view linkage_name);

private:
    class file_names;
    file_names& names_of(objfile* file);

    std::unordered_map<const objfile*, std::unique_ptr<file_names>> files_;
};

} // namespace kiv

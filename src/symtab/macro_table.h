// The preprocessor macros of one compilation unit: which file included which, and where each macro was defined and
// undefined. Undefining only ends a definition's reach, so the table can answer for any line of the unit.
#pragma once

#include "utility/function_ref.h"

#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

class bcache;
struct macro_set;

struct macro_file_node {
    macro_set* table = nullptr;
    const char* filename = nullptr;
    macro_file_node* included_by = nullptr; // null for the main file
    int included_at_line = 0;
    std::vector<macro_file_node*> includes; // in order of line, no two on the same
};

struct macro_position {
    macro_file_node* file = nullptr;
    int line = 0;
};

enum class macro_form : unsigned char { object_like, function_like };
enum class macro_special : unsigned char { ordinary, file_name, line_number };

// Its texts last as long as the table's byte cache.
struct macro_def {
    macro_form form = macro_form::object_like;
    macro_special special = macro_special::ordinary;
    std::span<const char* const> parameters; // a variadic one as it was written, with its dots
    const char* replacement = "";
    macro_position defined_at;
    macro_position undefined_at; // without a file while it is still defined
};

// Negative, zero or positive as the first position comes before, at or after the second in the preprocessed text.
int compare_locations(macro_position first, macro_position second);

struct macro_def_key {
    std::string_view name;
    macro_position position;

    bool operator<(const macro_def_key& other) const;
};

struct macro_set {
    explicit macro_set(bcache& texts) : cache(texts) {}

    bcache& cache;
    macro_file_node* main_source = nullptr;
    bool allow_redefinitions = false;
    std::deque<macro_file_node> files;
    std::map<macro_def_key, macro_def> definitions;
};

macro_file_node* macro_set_main(macro_set* table, std::string_view filename);
macro_file_node* macro_main(const macro_set* table);
macro_file_node* macro_add_include(macro_file_node* source, int line, std::string_view included);
// The shallowest file at or below `source` whose name is, or ends in, `name`.
macro_file_node* macro_find_file(macro_file_node* source, std::string_view name);

// Defines __FILE__ and __LINE__.
void macro_add_specials(macro_set* table);
void macro_add_object_def(macro_position where, std::string_view name, std::string_view replacement);
void macro_add_function_def(macro_position where, std::string_view name, std::span<const std::string_view> parameters,
                            std::string_view replacement);
void macro_remove_def(macro_position where, std::string_view name);

std::optional<macro_def> macro_find_def(macro_position where, std::string_view name);

// Both go in order of name.
using macro_visitor = function_ref<void(std::string_view name, const macro_def& definition)>;
void macro_walk_all(macro_set* table, macro_visitor visit);
void macro_walk_in_scope(macro_position where, macro_visitor visit);

} // namespace kiv

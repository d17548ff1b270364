// What the two halves of the C type printer share.
#pragma once

#include <string_view>

namespace kiv {

struct type;
struct ui_file;

// The base classes and the members of a structure, class or union, in braces.
void c_type_print_class_body(type* aggregate, ui_file& stream, int show, int level);

// What follows the last "::" outside any brackets or quotes.
std::string_view remove_qualifiers(std::string_view name);

} // namespace kiv

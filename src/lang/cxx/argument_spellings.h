// The other spellings that a class template's instance may have where its value arguments are written otherwise than
// the debug information writes them.
#pragma once

#include "utility/function_ref.h"

#include <string_view>

namespace kiv {

struct block;

// Offers VISIT, until it answers true, each respelling of NAME: with each enumeration's number written as its
// enumerator ("Switch<(Mode)1>" as "Switch<Mode::fast>"), then with plain numbers written as values of another integer
// type ("Count<3>" as "Count<3u>", "Small<-2>" as "Small<(short)-2>"). Enumerations are looked up from CONTEXT.
// Offers nothing for a name without such arguments.
void visit_argument_spellings(std::string_view name, const block* context, function_ref<bool(std::string_view)> visit);

// Offers VISIT the spelling of NAME whose template arguments are written as the demangler writes them in the names of
// functions: a typedef as the type that it stands for, an enumerator as a number of its enumeration. Offers nothing
// when no argument is written otherwise.
void visit_demangled_argument_spelling(std::string_view name, const block* context,
                                       function_ref<bool(std::string_view)> visit);

} // namespace kiv

// The names of the methods of a lambda's class as the DIE tree gives them. The class has no name in the DIEs, nor have
// its constructors, and where their linkage names cannot be demangled only the tree can name them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

struct die_record;
struct method_definition;

// The name of a method of a lambda's class, with its parameter list: the class is named as a demangled linkage name
// names it, "{lambda(int&&)#1}" or "$_0", after the function that holds it, and its constructors and destructor after the
// class, as in "f(int)::{lambda(int&&)#1}::{lambda(int&&)#1}({lambda(int&&)#1} const&)". Null for a DIE that is no
// such method, or whose linkage name does not tell which of the lambdas of its scope the class is. It lasts as long
// as the object file.
const char* lambda_method_tree_name(die_record* die);

// The qualified name of a lambda's class, "f(int)::{lambda(int&&)#1}", as the methods that lambda_method_tree_name names
// have it for their scope, whatever the linkage names of the methods: the number comes from one of those. Null for a
// DIE that is no lambda's class, or whose unit defines none of its methods. A unit that holds only some of its DIEs
// tells by the definitions found where its tree was read (`method_definitions`); without them it cannot tell, and
// notes that it was asked (`lambda_classes_wanted`).
const char* lambda_class_tree_name(die_record* closure);

// The definitions below a unit's top DIE that may be of methods of lambdas' classes, in order of offset: where the unit
// later holds only some of its DIEs, lambda_class_tree_name reads those of a class's methods from them. The DIEs need
// only their links and linkage names, as long as every namespace and every function at the top is there.
std::vector<method_definition> lambda_method_definitions(const die_record* top);

// The name of a function that the DIE tree gives, TREE_NAME, with each lambda's class among the template arguments of
// its scope and its own, which the DIEs spell by its place, "(lambda at f.cpp:3:9)", and among its parameters, which
// the type printer writes "class {...}", spelt by its qualified name instead: so the instances of a template for the
// lambdas of one place have names of their own. TREE_NAME itself where nothing is respelt.
const char* name_lambda_arguments(die_record* function, const char* tree_name);

// Which lambda among those of the same parameters in their scope the linkage name of a method of its class tells,
// from 1: the class is spelt "Ul <parameters> E [<number>] _" there, with the method's own name straight after it
// (`member`: "C" for a constructor, "D" for a destructor, "cl" for the call operator).
std::optional<unsigned> lambda_number_in_linkage_name(std::string_view linkage, std::string_view member);

// Where the function that holds a lambda has internal linkage, a compiler may name the lambda's class as an ordinary
// one, numbered across the unit: "$_0" in "_ZZN12_GLOBAL__N_15twiceEiENK3$_0clB3tagEi". The name that stands so before
// the method's own, or none.
std::optional<std::string_view> lambda_class_in_linkage_name(std::string_view linkage, std::string_view member);

// Whether a function of that name (null for none), and of that linkage name, may be a method that
// lambda_method_tree_name names: what the names alone tell, without the DIEs.
bool may_name_lambda_member(const char* name);
bool may_name_lambda_method(const char* name, std::string_view linkage);

} // namespace kiv

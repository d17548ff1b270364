/* C++ names as the demangler prints them and users type them: functions, types, special names, and the constant
   expressions of template arguments. The actions build the tree that the demangler would have built, so that its
   printer gives every name one spelling. Nothing is looked up: any word that is no keyword is a name.  */

%define api.prefix {name_grammar_}
%define api.pure full
%define api.value.type {kiv::name_semantic_value}
%parse-param {kiv::name_lexer& lexer} {kiv::name_builder& build} {kiv::name_node& result}
%lex-param {lexer}

/* Every conflict is settled by shifting: a name before "::" goes on as a scope, "operator new" takes a following
   "[", "(void)" is an empty parameter list, and in "operator A<int>" the arguments are A's.  */
%expect 11

%code requires {
#include "lang/cxx/name_builder.h"
#define NAME_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class name_lexer;
}
}

%code {
#include "lang/cxx/name_lexer.h"
#include "lang/grammar.h"

using namespace kiv;
using kind = component_kind;

static int name_grammar_lex(name_semantic_value* token, name_lexer& lexer)
{
    return lexer.next_token(*token);
}

static void name_grammar_error(name_lexer& lexer, name_builder&, name_node&, const char* message)
{
    lexer.record_error(message);
}
}

%token <node> INT FLOAT NAME
%token STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON TEMPLATE ERROR NEW DELETE OPERATOR
%token STATIC_CAST REINTERPRET_CAST DYNAMIC_CAST
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD BOOL_KEYWORD
%token NOEXCEPT SPACESHIP
%token DOTDOTDOT RESTRICT_KEYWORD VOID_KEYWORD FLOAT_KEYWORD CHAR_KEYWORD WCHAR_T_KEYWORD
%token <spelling> ASSIGN_MODIFY
%token TRUEKEYWORD FALSEKEYWORD
%token <kind> SPECIAL_PREFIX
%token CONSTRUCTION_VTABLE_PREFIX CONSTRUCTION_IN
%token <spelling> OROR ANDAND EQUAL NOTEQUAL LEQ GEQ LSH RSH INCREMENT DECREMENT ARROW
%token LAMBDA UNNAMED_TYPE DEFAULT_ARGUMENT
%token <flags> ORDINAL

%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '+' '-'
%left '*' '/' '%'
%right UNARY
%right ARROW '.'

%type <node> entity scope_tail function_name special_name operator_name unqualified_name conversion_operator
%type <node> conversion_arguments
%type <node> local_entity unnamed_name name scoped_name scoped_extended_name scoped_extended_only extended_only_name template_id
%type <node> template_argument address builtin_type type_specifier type argument_type local_scope local_type exp exp1
%type <prefix> nested_name_prefix
%type <chain> conversion_operator_name template_arguments parameter_types parameter_list pointer_operator
%type <chain> local_declarator array_indicator abstract_declarator declarator direct_declarator declarator_suffix
%type <chain> function_declarator direct_function_declarator function_type_declarator
%type <declarator> direct_abstract_declarator function_abstract_declarator
%type <flags> qualifier qualifiers qualifiers_opt function_qualifiers reference_qualifier_opt noexcept_opt
%type <flags> integer_word integer_words
%type <spelling> unary_symbol binary_symbol

%%

top: entity                                         { result = $1; } ;

/* An operator or a destructor named without its parameter list is a name too, as "A<int>::operator()" is. */
entity: type | special_name | function_name | scoped_extended_only ;

/* What is local to a function follows its parameter list. */
scope_tail
    : %empty                                        { $$ = nullptr; }
    | COLONCOLON local_entity                       { $$ = $2; }
    ;

/* What a default argument of the function holds is local to that argument. */
local_entity
    : entity
    | DEFAULT_ARGUMENT ORDINAL COLONCOLON entity    { if (!($$ = build.default_argument($4, $2))) YYABORT; }
    ;

/* Without a return type, the function's name has been taken for a type when its parameter list arrives. */
function_name
    : type_specifier function_declarator            { $$ = $2->close($1); }
    | type_specifier parameter_list scope_tail      { $$ = build.local(build.named($1)->close($2->tree), $3); }
    | scoped_extended_only parameter_list scope_tail
                                                    { $$ = build.local(build.named($1)->close($2->tree), $3); }
    | conversion_operator_name scope_tail           { $$ = build.local($1->tree, $2); }
    | conversion_operator_name function_abstract_declarator
                                                    { $$ = build.conversion_function($1, $2); }
    ;

special_name
    : SPECIAL_PREFIX entity                         { $$ = build.make($1, $2); }
    | CONSTRUCTION_VTABLE_PREFIX entity CONSTRUCTION_IN entity
                                                    { $$ = build.make(kind::construction_vtable, $2, $4); }
    ;

/* Names. */

operator_name
    : OPERATOR NEW                                  { $$ = build.operator_name("new", 3); }
    | OPERATOR NEW '[' ']'                          { $$ = build.operator_name("new[]", 3); }
    | OPERATOR unary_symbol                         { $$ = build.operator_name($2, 1); }
    | OPERATOR binary_symbol                        { $$ = build.operator_name($2, 2); }
    ;

unary_symbol
    : DELETE                                        { $$ = "delete "; }
    | DELETE '[' ']'                                { $$ = "delete[] "; }
    | '~'                                           { $$ = "~"; }
    | '!'                                           { $$ = "!"; }
    | INCREMENT
    | DECREMENT
    ;

binary_symbol
    : '+'                                           { $$ = "+"; }
    | '-'                                           { $$ = "-"; }
    | '*'                                           { $$ = "*"; }
    | '/'                                           { $$ = "/"; }
    | '%'                                           { $$ = "%"; }
    | '^'                                           { $$ = "^"; }
    | '&'                                           { $$ = "&"; }
    | '|'                                           { $$ = "|"; }
    | '='                                           { $$ = "="; }
    | '<'                                           { $$ = "<"; }
    | '>'                                           { $$ = ">"; }
    | ','                                           { $$ = ","; }
    | '(' ')'                                       { $$ = "()"; }
    | '[' ']'                                       { $$ = "[]"; }
    | ARROW '*'                                     { $$ = "->*"; }
    | SPACESHIP                                     { $$ = "<=>"; }
    | ASSIGN_MODIFY | LSH | RSH | EQUAL | NOTEQUAL | LEQ | GEQ | ANDAND | OROR | ARROW
    ;

conversion_operator
    : OPERATOR type_specifier                       { $$ = build.make(kind::cast, $2); }
    ;

/* A conversion operator that is a template has its arguments after the type: "operator A<int><int>". */
conversion_operator_name
    : conversion_operator                           { $$ = build.chain($1, &$1->left); }
    | conversion_operator conversion_arguments      { $$ = build.chain(build.make(kind::template_id, $1, $2), &$1->left); }
    | nested_name_prefix conversion_operator        { $$ = build.chain($1->close($2), &$2->left); }
    | nested_name_prefix conversion_operator conversion_arguments
                            { $$ = build.chain(build.make(kind::template_id, $1->close($2), $3), &$2->left); }
    | COLONCOLON conversion_operator                { $$ = build.chain($2, &$2->left); }
    | COLONCOLON nested_name_prefix conversion_operator
                                                    { $$ = build.chain($2->close($3), &$3->left); }
    ;

conversion_arguments
    : '<' template_arguments '>'                    { $$ = $2->tree; }
    | '<' '>'                                       { $$ = build.make(kind::template_argument_list); }
    ;

unqualified_name
    : operator_name
    | operator_name '<' template_arguments '>'      { $$ = build.make(kind::template_id, $1, $3->tree); }
    | operator_name '<' '>'
                { $$ = build.make(kind::template_id, $1, build.make(kind::template_argument_list)); }
    | '~' NAME                                      { $$ = build.destructor($2); }
    | '~' unnamed_name                              { $$ = build.destructor($2); }
    ;

/* The classes of lambdas, and the types that the source leaves unnamed, as the compiler numbers them. */
unnamed_name
    : LAMBDA '(' ')' ORDINAL                        { $$ = build.lambda(nullptr, $4); }
    | LAMBDA '(' parameter_types ')' ORDINAL        { $$ = build.lambda($3->tree, $5); }
    | UNNAMED_TYPE ORDINAL                          { $$ = build.unnamed_type($2); }
    ;

name
    : NAME
    | template_id
    | unnamed_name
    | nested_name_prefix NAME                       { $$ = $1->close($2); }
    | nested_name_prefix template_id                { $$ = $1->close($2); }
    | nested_name_prefix unnamed_name               { $$ = $1->close($2); }
    ;

scoped_name
    : name
    | COLONCOLON name                               { $$ = $2; }
    ;

/* Operators and destructors, which unlike other names cannot be types. */
extended_only_name
    : unqualified_name
    | nested_name_prefix unqualified_name           { $$ = $1->close($2); }
    ;

scoped_extended_only
    : extended_only_name
    | COLONCOLON extended_only_name                 { $$ = $2; }
    ;

scoped_extended_name: scoped_name | scoped_extended_only ;

nested_name_prefix
    : NAME COLONCOLON                               { $$ = build.begin_prefix($1); }
    | template_id COLONCOLON                        { $$ = build.begin_prefix($1); }
    | unnamed_name COLONCOLON                       { $$ = build.begin_prefix($1); }
    | nested_name_prefix NAME COLONCOLON            { $$ = build.extend_prefix($1, $2); }
    | nested_name_prefix template_id COLONCOLON     { $$ = build.extend_prefix($1, $2); }
    | nested_name_prefix unnamed_name COLONCOLON    { $$ = build.extend_prefix($1, $2); }
    ;

/* An empty list is the demangler's spelling of an empty pack, as in "std::tuple<>". */
template_id
    : NAME '<' template_arguments '>'               { $$ = build.make(kind::template_id, $1, $3->tree); }
    | NAME '<' '>'
                { $$ = build.make(kind::template_id, $1, build.make(kind::template_argument_list)); }
    ;

template_arguments
    : template_argument                             { $$ = build.list_cell(kind::template_argument_list, $1); }
    | template_arguments ',' template_argument      { $$ = build.then($1, build.list_cell(kind::template_argument_list, $3)); }
    ;

template_argument: argument_type | address | exp ;

address
    : '&' entity                                    { $$ = build.unary("&", $2); }
    | '&' '(' entity ')'                            { $$ = build.unary("&", $3); }
    ;

/* Types. */

parameter_list
    : '(' parameter_types ')' function_qualifiers   { $$ = build.function($2->tree, $4); }
    | '(' VOID_KEYWORD ')' function_qualifiers      { $$ = build.function(nullptr, $4); }
    | '(' ')' function_qualifiers                   { $$ = build.function(nullptr, $3); }
    | '(' DOTDOTDOT ')' function_qualifiers
                { $$ = build.function(build.list_cell(kind::argument_list, build.builtin_type("..."))->tree, $4); }
    ;

parameter_types
    : argument_type                                 { $$ = build.parameter($1); }
    | parameter_types ',' argument_type             { $$ = build.then($1, build.parameter($3)); }
    | parameter_types ',' DOTDOTDOT
                                { $$ = build.then($1, build.list_cell(kind::argument_list, build.builtin_type("..."))); }
    ;

/* After a parameter list: the method's const and the like, then its & or &&, then what it may throw. */
function_qualifiers
    : qualifiers_opt reference_qualifier_opt noexcept_opt
                                                    { $$ = $1 | $2 | $3; }
    ;

reference_qualifier_opt
    : %empty                                        { $$ = 0; }
    | '&'                                           { $$ = qualifier_reference; }
    | ANDAND                                        { $$ = qualifier_rvalue_reference; }
    ;

noexcept_opt
    : %empty                                        { $$ = 0; }
    | NOEXCEPT                                      { $$ = qualifier_noexcept; }
    ;

qualifiers_opt
    : %empty                                        { $$ = 0; }
    | qualifiers
    ;

qualifiers
    : qualifier
    | qualifier qualifiers                          { $$ = $1 | $2; }
    ;

qualifier
    : RESTRICT_KEYWORD                              { $$ = qualifier_restrict; }
    | VOLATILE_KEYWORD                              { $$ = qualifier_volatile; }
    | CONST_KEYWORD                                 { $$ = qualifier_const; }
    ;

integer_words
    : integer_word
    | integer_words integer_word                    { $$ = $1 | ($1 & $2 & word_long ? word_long_long : $2); }
    ;

integer_word
    : INT_KEYWORD                                   { $$ = word_int; }
    | SIGNED_KEYWORD                                { $$ = word_signed; }
    | UNSIGNED                                      { $$ = word_unsigned; }
    | CHAR_KEYWORD                                  { $$ = word_char; }
    | LONG                                          { $$ = word_long; }
    | SHORT                                         { $$ = word_short; }
    ;

builtin_type
    : integer_words                                 { if (!($$ = build.integer_type($1))) YYABORT; }
    | FLOAT_KEYWORD                                 { $$ = build.builtin_type("float"); }
    | DOUBLE_KEYWORD                                { $$ = build.builtin_type("double"); }
    | LONG DOUBLE_KEYWORD                           { $$ = build.builtin_type("long double"); }
    | BOOL_KEYWORD                                  { $$ = build.builtin_type("bool"); }
    | WCHAR_T_KEYWORD                               { $$ = build.builtin_type("wchar_t"); }
    | VOID_KEYWORD                                  { $$ = build.builtin_type("void"); }
    ;

/* The commonest type, a name or a built-in type without qualifiers, takes one step of the parser. */
type_specifier
    : builtin_type
    | scoped_name
    | builtin_type qualifiers                       { $$ = build.qualify($1, $2); }
    | scoped_name qualifiers                        { $$ = build.qualify($1, $2); }
    | qualifiers builtin_type qualifiers_opt        { $$ = build.qualify($2, $1 | $3); }
    | qualifiers scoped_name qualifiers_opt         { $$ = build.qualify($2, $1 | $3); }
    ;

type
    : type_specifier
    | type_specifier abstract_declarator            { $$ = $2->close($1); }
    ;

/* Where only a type can stand, in the arguments of a template and the parameters of a function, a type may be local
   to a function, as the compiler names one: "A<f(int)::X>", and so may the type that a function's type returns,
   "A<f(int)::X ()>". Elsewhere a function's name would take the scope.  */
argument_type
    : type
    | type_specifier function_type_declarator       { $$ = $2->close($1); }
    | type_specifier '(' pointer_operator function_type_declarator ')' parameter_list
                                                    { $$ = build.then(build.then($4, $3), $6)->close($1); }
    | local_type
    | local_type local_declarator                   { $$ = $2->close($1); }
    | local_scope name parameter_list               { $$ = $3->close(build.local_type($1, $2, 0)); }
    ;

local_type
    : local_scope name qualifiers_opt               { $$ = build.local_type($1, $2, $3); }
    ;

/* The functions that hold the type, each with its parameters: "f()::{lambda(int)#1}::operator()(int) const::". */
local_scope
    : type_specifier parameter_list COLONCOLON      { if (!($$ = build.local_scope(nullptr, $1, $2))) YYABORT; }
    | local_scope name parameter_list COLONCOLON    { if (!($$ = build.local_scope($1, $2, $3))) YYABORT; }
    | local_scope extended_only_name parameter_list COLONCOLON
                                                    { if (!($$ = build.local_scope($1, $2, $3))) YYABORT; }
    ;

/* A local type is named by the words before it, so its declarator is a pointer or a reference alone. */
local_declarator
    : '*' qualifiers_opt                            { $$ = build.pointer(kind::pointer, $2); }
    | '&'                                           { $$ = build.pointer(kind::reference); }
    | ANDAND                                        { $$ = build.pointer(kind::rvalue_reference); }
    | local_declarator '*' qualifiers_opt           { $$ = build.then(build.pointer(kind::pointer, $3), $1); }
    | local_declarator '&'                          { $$ = build.then(build.pointer(kind::reference), $1); }
    | local_declarator ANDAND                       { $$ = build.then(build.pointer(kind::rvalue_reference), $1); }
    ;

/* The type of a function, which only a template's argument or a parameter may be: "void (char const*)",
   "int* (int) const", and that of one that returns a pointer to a function, "int (*(int))(bool)". Elsewhere a type
   before a parameter list is taken for the function's name.  */
function_type_declarator
    : parameter_list
    | pointer_operator function_type_declarator     { $$ = build.then($2, $1); }
    ;

/* Declarators. Each builds its tree from the outside in, leaving the slot for the type that it modifies. */

pointer_operator
    : '*' qualifiers_opt                            { $$ = build.pointer(kind::pointer, $2); }
    | '&'                                           { $$ = build.pointer(kind::reference); }
    | ANDAND                                        { $$ = build.pointer(kind::rvalue_reference); }
    | nested_name_prefix '*' qualifiers_opt         { $$ = build.member_pointer($1, $3); }
    | COLONCOLON nested_name_prefix '*' qualifiers_opt
                                                    { $$ = build.member_pointer($2, $4); }
    ;

array_indicator
    : '[' ']'                                       { $$ = build.array(nullptr); }
    | '[' INT ']'                                   { $$ = build.array($2); }
    ;

declarator_suffix: parameter_list | array_indicator ;

abstract_declarator
    : pointer_operator
    | pointer_operator abstract_declarator          { $$ = build.then($2, $1); }
    | direct_abstract_declarator                    { $$ = build.folded($1); }
    ;

direct_abstract_declarator
    : '(' abstract_declarator ')'                   { $$ = build.declarator({.chain = $2, .parenthesised = true}); }
    | array_indicator                               { $$ = build.declarator({.chain = $1}); }
    | direct_abstract_declarator parameter_list     { $$ = build.with_parameters($1, $2); }
    | direct_abstract_declarator array_indicator
                                        { $$ = build.declarator({.chain = build.then(build.folded($1), $2)}); }
    ;

function_abstract_declarator
    : pointer_operator                              { $$ = build.declarator({.chain = $1}); }
    | pointer_operator function_abstract_declarator { $$ = $2; $$->chain = build.then($2->chain, $1); }
    | direct_abstract_declarator
    | direct_abstract_declarator parameter_list COLONCOLON local_entity
                                                    { $$ = build.with_parameters($1, $2); $$->local_entity = $4; }
    | parameter_list scope_tail             { $$ = build.declarator({.function = $1, .local_entity = $2}); }
    ;

declarator
    : pointer_operator declarator                   { $$ = build.then($2, $1); }
    | direct_declarator
    ;

direct_declarator
    : '(' declarator ')'                            { $$ = $2; }
    | direct_declarator declarator_suffix           { $$ = build.then($1, $2); }
    | scoped_extended_name                          { $$ = build.named($1); }
    ;

/* The outermost declarator of a function. It may not be merely a name in parentheses, which is a parameter list. */
function_declarator
    : pointer_operator function_declarator          { $$ = build.then($2, $1); }
    | scoped_extended_name                          { $$ = build.named($1); }
    | direct_function_declarator
    | scoped_extended_name parameter_list COLONCOLON local_entity
                                                    { $$ = build.local(build.then(build.named($1), $2), $4); }
    | direct_function_declarator parameter_list COLONCOLON local_entity
                                                    { $$ = build.local(build.then($1, $2), $4); }
    ;

direct_function_declarator
    : '(' pointer_operator declarator ')'           { $$ = build.then($3, $2); }
    | direct_function_declarator declarator_suffix  { $$ = build.then($1, $2); }
    | scoped_extended_name declarator_suffix        { $$ = build.then(build.named($1), $2); }
    ;

/* Constant expressions. Outside parentheses a ">" ends the template's arguments. */

exp1
    : exp
    | exp '>' exp                                   { $$ = build.binary(">", $1, $3); }
    | address
    ;

exp
    : INT
    | FLOAT
    | TRUEKEYWORD                                   { $$ = build.literal("bool", "1"); }
    | FALSEKEYWORD                                  { $$ = build.literal("bool", "0"); }
    | '(' exp1 ')'                                  { $$ = $2; }
    | SIZEOF '(' type ')'                           { $$ = build.unary("sizeof ", $3); }
    | '-' exp %prec UNARY                           { $$ = build.unary("-", $2); }
    | '!' exp %prec UNARY                           { $$ = build.unary("!", $2); }
    | '~' exp %prec UNARY                           { $$ = build.unary("~", $2); }
    | '(' type ')' exp %prec UNARY                  { $$ = build.c_style_cast($2, $4); }
    | named_cast '<' type '>' '(' exp1 ')'          { $$ = build.cast($3, $6); }
    | exp '*' exp                                   { $$ = build.binary("*", $1, $3); }
    | exp '/' exp                                   { $$ = build.binary("/", $1, $3); }
    | exp '%' exp                                   { $$ = build.binary("%", $1, $3); }
    | exp '+' exp                                   { $$ = build.binary("+", $1, $3); }
    | exp '-' exp                                   { $$ = build.binary("-", $1, $3); }
    | exp '<' exp                                   { $$ = build.binary("<", $1, $3); }
    | exp '&' exp                                   { $$ = build.binary("&", $1, $3); }
    | exp '^' exp                                   { $$ = build.binary("^", $1, $3); }
    | exp '|' exp                                   { $$ = build.binary("|", $1, $3); }
    | exp LSH exp                                   { $$ = build.binary($2, $1, $3); }
    | exp RSH exp                                   { $$ = build.binary($2, $1, $3); }
    | exp EQUAL exp                                 { $$ = build.binary($2, $1, $3); }
    | exp NOTEQUAL exp                              { $$ = build.binary($2, $1, $3); }
    | exp LEQ exp                                   { $$ = build.binary($2, $1, $3); }
    | exp GEQ exp                                   { $$ = build.binary($2, $1, $3); }
    | exp ANDAND exp                                { $$ = build.binary($2, $1, $3); }
    | exp OROR exp                                  { $$ = build.binary($2, $1, $3); }
    | exp ARROW NAME                                { $$ = build.binary($2, $1, $3); }
    | exp '.' NAME                                  { $$ = build.binary(".", $1, $3); }
    | exp '?' exp ':' exp %prec '?'                 { $$ = build.conditional($1, $3, $5); }
    ;

named_cast: STATIC_CAST | DYNAMIC_CAST | REINTERPRET_CAST ;

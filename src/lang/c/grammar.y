/* Expressions and type names of C and C++. The actions write the expression in postfix order.

   Whether a word is a type, a function, a file or a variable is the lexer's decision, which is what lets a cast be
   told from a parenthesised expression.  */

%define api.prefix {c_grammar_}
%define api.pure full
%define api.value.type {kiv::c_semantic_value}
%define parse.trace
%parse-param {kiv::c_lexer& lexer} {kiv::c_actions& actions}
%lex-param {lexer}

/* Every conflict that precedence does not settle is settled by shifting. Type words, qualifiers and declarators are
   taken for as long as they come; an unknown name before "(" is a call to be resolved by its arguments;
   "operator new" takes a following "[".  */
%expect 44

/* The parser's own types are not covered by the prefix; both grammars of the program define them, so this one's
   are renamed to keep them apart.  */
%code top {
#define yysymbol_kind_t c_grammar_symbol_kind_t
#define yyalloc c_grammar_alloc
}

%code requires {
#include "lang/c/semantic_value.h"
#define C_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class c_actions;
class c_lexer;
}
}

%code {
#include "expr/builder.h"
#include "lang/c/actions.h"
#include "lang/c/c_language.h"
#include "lang/c/lexer.h"
#include "lang/grammar.h"
#include "lang/grammar_actions.h"
#include "value/type_lookup.h"

using namespace kiv;

static int c_grammar_lex(c_semantic_value* token, c_lexer& lexer)
{
    return lexer.next_token(*token);
}

static void c_grammar_error(c_lexer&, c_actions&, const char* message)
{
    c_parse_error(message);
}
}

%token <number> INT FLOAT DECFLOAT
%token <literal> STRING CHAR
%token <name> NAME UNKNOWN_CPP_NAME
%token COMPLETE /* the end of the text that is being completed */
%token <name> TYPENAME
%token <name> NAME_OR_INT /* no symbol, but a number in the input radix */
%token OPERATOR STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON TEMPLATE ERROR NEW DELETE
%token REINTERPRET_CAST DYNAMIC_CAST STATIC_CAST CONST_CAST ENTRY
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD
%token <name> VARIABLE /* begins with "$" */
%token <opcode> ASSIGN_MODIFY
%token TRUEKEYWORD FALSEKEYWORD

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/' '%'
%right UNARY INCREMENT DECREMENT
%right ARROW ARROW_STAR '.' DOT_STAR '[' '('

%token <name> BLOCKNAME FILENAME
%token DOTDOTDOT
%token NOEXCEPT

%type <count> arglist array_mod
%type <literals> string_exp
%type <block> block
%type <declarator> ptr_operator_ts abs_decl direct_abs_decl
%type <types> func_mod parameter_typelist nonempty_typelist
%type <type> type typebase conversion_type_id
%type <name> name name_not_typename operator
%type <spelling> operator_symbol integer_typename

%%

start
    : exp1
    | type                                          { actions.typed_operator(OP_TYPE, $1); }
    ;

exp1
    : exp
    | exp1 ',' exp                                  { write_exp_elt_opcode(BINOP_COMMA); }
    ;

exp
    : '(' exp1 ')'
    | variable

    /* Prefix and postfix operators. */
    | '*' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_IND); }
    | '&' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_ADDR); }
    | '-' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_NEG); }
    | '+' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_PLUS); }
    | '!' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | '~' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_COMPLEMENT); }
    | INCREMENT exp %prec UNARY                     { write_exp_elt_opcode(UNOP_PREINCREMENT); }
    | DECREMENT exp %prec UNARY                     { write_exp_elt_opcode(UNOP_PREDECREMENT); }
    | SIZEOF exp %prec UNARY                        { write_exp_elt_opcode(UNOP_SIZEOF); }
    | SIZEOF '(' type ')' %prec UNARY               { actions.size_of($3); }
    | exp INCREMENT %prec UNARY                     { write_exp_elt_opcode(UNOP_POSTINCREMENT); }
    | exp DECREMENT %prec UNARY                     { write_exp_elt_opcode(UNOP_POSTDECREMENT); }

    /* Members and elements. */
    | exp ARROW name                                { actions.member(STRUCTOP_PTR, $3.text); }
    | exp ARROW name COMPLETE                       { actions.member_to_complete(STRUCTOP_PTR, $3.text); }
    | exp ARROW COMPLETE                            { actions.member_to_complete(STRUCTOP_PTR, ""); }
    | exp ARROW qualified_name                      { actions.qualified_member(STRUCTOP_MPTR); }
    | exp ARROW_STAR exp                            { write_exp_elt_opcode(STRUCTOP_MPTR); }
    | exp '.' name                                  { actions.member(STRUCTOP_STRUCT, $3.text); }
    | exp '.' name COMPLETE                         { actions.member_to_complete(STRUCTOP_STRUCT, $3.text); }
    | exp '.' COMPLETE                              { actions.member_to_complete(STRUCTOP_STRUCT, ""); }
    | exp '.' qualified_name                        { actions.qualified_member(STRUCTOP_MEMBER); }
    | exp DOT_STAR exp                              { write_exp_elt_opcode(STRUCTOP_MEMBER); }
    | exp '[' exp1 ']'                              { write_exp_elt_opcode(BINOP_SUBSCRIPT); }

    /* Calls, arrays and casts. */
    | exp '(' arglist ')'                           { actions.call($3); }
    | UNKNOWN_CPP_NAME '('                          { actions.unresolved_function($1.text); }
      arglist ')'                                   { actions.call($4); }
    | exp '(' parameter_typelist ')' const_or_volatile
                                                    { actions.overload_selection(*$3); }
    | '{' arglist '}'                               { actions.array($2); }
    | '{' type '}' exp %prec UNARY                  { actions.typed_operator(UNOP_MEMVAL, $2); }
    | '(' type ')' exp %prec UNARY                  { actions.typed_operator(UNOP_CAST, $2); }
    | REINTERPRET_CAST '<' type '>' '(' exp ')'     { actions.typed_operator(UNOP_REINTERPRET_CAST, $3); }
    | DYNAMIC_CAST '<' type '>' '(' exp ')'         { actions.typed_operator(UNOP_DYNAMIC_CAST, $3); }
    | STATIC_CAST '<' type '>' '(' exp ')'          { actions.typed_operator(UNOP_CAST, $3); }
    | CONST_CAST '<' type '>' '(' exp ')'           { actions.typed_operator(UNOP_CAST, $3); }

    /* Binary and ternary operators. */
    | exp '@' exp                                   { write_exp_elt_opcode(BINOP_REPEAT); }
    | exp '*' exp                                   { write_exp_elt_opcode(BINOP_MUL); }
    | exp '/' exp                                   { write_exp_elt_opcode(BINOP_DIV); }
    | exp '%' exp                                   { write_exp_elt_opcode(BINOP_REM); }
    | exp '+' exp                                   { write_exp_elt_opcode(BINOP_ADD); }
    | exp '-' exp                                   { write_exp_elt_opcode(BINOP_SUB); }
    | exp LSH exp                                   { write_exp_elt_opcode(BINOP_LSH); }
    | exp RSH exp                                   { write_exp_elt_opcode(BINOP_RSH); }
    | exp EQUAL exp                                 { write_exp_elt_opcode(BINOP_EQUAL); }
    | exp NOTEQUAL exp                              { write_exp_elt_opcode(BINOP_NOTEQUAL); }
    | exp LEQ exp                                   { write_exp_elt_opcode(BINOP_LEQ); }
    | exp GEQ exp                                   { write_exp_elt_opcode(BINOP_GEQ); }
    | exp '<' exp                                   { write_exp_elt_opcode(BINOP_LESS); }
    | exp '>' exp                                   { write_exp_elt_opcode(BINOP_GTR); }
    | exp '&' exp                                   { write_exp_elt_opcode(BINOP_BITWISE_AND); }
    | exp '^' exp                                   { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
    | exp '|' exp                                   { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
    | exp ANDAND exp                                { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
    | exp OROR exp                                  { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
    | exp '?' exp ':' exp %prec '?'                 { write_exp_elt_opcode(TERNOP_COND); }
    | exp '=' exp                                   { write_exp_elt_opcode(BINOP_ASSIGN); }
    | exp ASSIGN_MODIFY exp                         { actions.modifying_assignment($2); }

    /* Constants. */
    | INT                                           { write_exp_long_constant($1.type, $1.integer); }
    | NAME_OR_INT                                   { actions.name_as_integer($1.text); }
    | FLOAT                                         { actions.floating($1); }
    | DECFLOAT                                      { actions.decimal_floating($1); }
    | CHAR                                          { actions.character($1); }
    | string_exp                                    { actions.string(*$1); }
    | TRUEKEYWORD                                   { actions.boolean(true); }
    | FALSEKEYWORD                                  { actions.boolean(false); }
    | VARIABLE                                      { write_dollar_variable($1.text); }
    ;

arglist
    : %empty                                        { $$ = 0; }
    | exp                                           { $$ = 1; }
    | arglist ',' exp %prec ABOVE_COMMA             { $$ = $1 + 1; }
    ;

string_exp
    : STRING                                        { $$ = actions.new_literal_list($1); }
    | string_exp STRING                             { $$ = $1; $$->push_back($2); }
    ;

/* Variables and their scopes. */

block
    : BLOCKNAME                                     { $$ = actions.function_block($1); }
    | FILENAME                                      { $$ = $1.block; }
    | block COLONCOLON name                         { $$ = nested_function_block($1, $3.text); }
    ;

variable
    : name_not_typename                             { actions.variable($1); }
    | name_not_typename ENTRY                       { actions.entry_value($1); }
    | block COLONCOLON name                         { write_variable_in_block($1, $3.text); }
    | COLONCOLON name_not_typename                  { actions.global_variable($2.text); }
    | qualified_name
    ;

/* What the lexer could not join into one name: methods, non-static members, and mistakes. */
qualified_name
    : TYPENAME COLONCOLON name                      { actions.scoped_name($1.type, $3.text); }
    | TYPENAME COLONCOLON '~' name                  { actions.scoped_destructor($1.type, $4.text); }
    | TYPENAME COLONCOLON name COLONCOLON name      { actions.reject_inner_scope($1.type, $3.text); }
    ;

/* Types. The pieces of a declarator collect on the type stack until the base type is known. */

type
    : typebase
    | type abs_decl                                 { $$ = actions.declared_type($1, $2); }
    ;

typebase
    : TYPENAME                                      { $$ = $1.type; }
    | signed_int                                    { $$ = actions.signed_type("int"); }
    | signed_long                                   { $$ = actions.signed_type("long"); }
    | signed_long_long                              { $$ = actions.signed_type("long long"); }
    | signed_short                                  { $$ = actions.signed_type("short"); }
    | UNSIGNED                                      { $$ = actions.unsigned_type("int"); }
    | unsigned_long                                 { $$ = actions.unsigned_type("long"); }
    | unsigned_long_long                            { $$ = actions.unsigned_type("long long"); }
    | unsigned_short                                { $$ = actions.unsigned_type("short"); }
    | SIGNED_KEYWORD integer_typename               { $$ = actions.signed_type($2); }
    | UNSIGNED integer_typename                     { $$ = actions.unsigned_type($2); }
    | DOUBLE_KEYWORD                                { $$ = actions.named_type("double"); }
    | LONG DOUBLE_KEYWORD                           { $$ = actions.named_type("long double"); }
    | STRUCT name                                   { $$ = lookup_struct_type($2.text, parser_state.context_block); }
    | CLASS name                                    { $$ = lookup_struct_type($2.text, parser_state.context_block); }
    | UNION name                                    { $$ = lookup_union_type($2.text, parser_state.context_block); }
    | ENUM name                                     { $$ = lookup_enum_type($2.text, parser_state.context_block); }
    | TEMPLATE name '<' type '>'                    { $$ = lookup_template_type($2.text, $4, parser_state.context_block); }
    | qualifiers typebase                           { $$ = follow_types($2); }
    | typebase qualifiers                           { $$ = follow_types($1); }
    ;

signed_int: INT_KEYWORD | SIGNED_KEYWORD ;
signed_long: LONG int_opt | LONG SIGNED_KEYWORD int_opt | SIGNED_KEYWORD LONG INT_KEYWORD ;
signed_long_long: LONG LONG int_opt | LONG LONG SIGNED_KEYWORD int_opt | SIGNED_KEYWORD LONG LONG int_opt ;
signed_short: SHORT int_opt | SHORT SIGNED_KEYWORD int_opt | SIGNED_KEYWORD SHORT INT_KEYWORD ;
unsigned_long: UNSIGNED LONG INT_KEYWORD | LONG UNSIGNED int_opt ;
unsigned_long_long: UNSIGNED LONG LONG int_opt | LONG LONG UNSIGNED int_opt ;
unsigned_short: UNSIGNED SHORT INT_KEYWORD | SHORT UNSIGNED int_opt ;
int_opt: %empty | INT_KEYWORD ;

integer_typename
    : TYPENAME                                      { $$ = $1.type->name(); }
    | INT_KEYWORD                                   { $$ = "int"; }
    | LONG                                          { $$ = "long"; }
    | SHORT                                         { $$ = "short"; }
    ;

qualifiers
    : const_or_volatile_noopt
    | const_or_volatile_noopt space_identifier const_or_volatile
    | space_identifier const_or_volatile
    ;

qualifiers_opt: %empty | qualifiers ;

space_identifier
    : '@' NAME                                      { push_type_address_space($2.text); }
    ;

const_or_volatile: %empty | const_or_volatile_noopt ;

const_or_volatile_noopt
    : const_and_volatile                            { insert_type(tp_const); insert_type(tp_volatile); }
    | CONST_KEYWORD                                 { insert_type(tp_const); }
    | VOLATILE_KEYWORD                              { insert_type(tp_volatile); }
    ;

const_and_volatile: CONST_KEYWORD VOLATILE_KEYWORD | VOLATILE_KEYWORD CONST_KEYWORD ;

// Operators apply from left to right, but a reference applies to what the operators after it make: "int *&" and
// "int &*" are both a reference to a pointer.
ptr_operator
    : pointer_operator
    | pointer_operator ptr_operator
    | member_pointer_operator
    | member_pointer_operator ptr_operator
    | '&'                                           { insert_type(tp_reference); }
    | '&' ptr_operator                              { insert_type(tp_reference); }
    /* An rvalue reference is shown as a reference, and is one here. */
    | ANDAND                                        { insert_type(tp_reference); }
    | ANDAND ptr_operator                           { insert_type(tp_reference); }
    ;

pointer_operator
    : '*'                                           { insert_type(tp_pointer); }
      qualifiers_opt
    ;

member_pointer_operator
    : TYPENAME COLONCOLON '*'                       { insert_member_pointer($1.type); }
      qualifiers_opt
    ;

ptr_operator_ts
    : ptr_operator                                  { $$ = actions.save_type_stack(); }
    ;

abs_decl
    : ptr_operator_ts direct_abs_decl               { $$ = $2; append_type_stack(*$2, std::move(*$1)); }
    | ptr_operator_ts
    | direct_abs_decl
    ;

direct_abs_decl
    : '(' abs_decl ')'                              { $$ = $2; }
    | array_mod                                     { $$ = actions.array_declarator(nullptr, $1); }
    | direct_abs_decl array_mod                     { $$ = actions.array_declarator($1, $2); }
    | func_mod                                      { $$ = actions.function_declarator(nullptr, $1); }
    | direct_abs_decl func_mod                      { $$ = actions.function_declarator($1, $2); }
    ;

array_mod
    : '[' ']'                                       { $$ = -1; }
    | '[' INT ']'                                   { $$ = $2.integer; }
    ;

/* Whether a function throws is no part of its type here: "noexcept" is taken and changes nothing. */
func_mod
    : '(' ')' noexcept_opt                          { $$ = nullptr; }
    | '(' parameter_typelist ')' noexcept_opt       { $$ = $2; }
    ;

noexcept_opt: %empty | NOEXCEPT ;

parameter_typelist
    : nonempty_typelist                             { $$ = $1; actions.check_parameters(*$1); }
    | nonempty_typelist ',' DOTDOTDOT               { $$ = $1; $1->push_back(nullptr); actions.check_parameters(*$1); }
    ;

nonempty_typelist
    : type                                          { $$ = actions.new_type_list($1); }
    | nonempty_typelist ',' type                    { $$ = $1; $$->push_back($3); }
    ;

/* Names. */

name: NAME | BLOCKNAME | TYPENAME | NAME_OR_INT | UNKNOWN_CPP_NAME | operator ;

name_not_typename
    : NAME
    | BLOCKNAME
    | UNKNOWN_CPP_NAME
    | operator                                      { $$ = look_up_c_name($1.text, parser_state.context_block); }
    ;

operator
    : OPERATOR operator_symbol                      { $$ = actions.operator_name($2); }
    | OPERATOR ASSIGN_MODIFY                        { $$ = actions.assignment_operator_name($2); }
    | OPERATOR conversion_type_id                   { $$ = actions.conversion_operator_name($2); }
    ;

operator_symbol
    : NEW                                           { $$ = " new"; }
    | DELETE                                        { $$ = " delete"; }
    | NEW '[' ']'                                   { $$ = " new[]"; }
    | DELETE '[' ']'                                { $$ = " delete[]"; }
    | '+'                                           { $$ = "+"; }
    | '-'                                           { $$ = "-"; }
    | '*'                                           { $$ = "*"; }
    | '/'                                           { $$ = "/"; }
    | '%'                                           { $$ = "%"; }
    | '^'                                           { $$ = "^"; }
    | '&'                                           { $$ = "&"; }
    | '|'                                           { $$ = "|"; }
    | '~'                                           { $$ = "~"; }
    | '!'                                           { $$ = "!"; }
    | '='                                           { $$ = "="; }
    | '<'                                           { $$ = "<"; }
    | '>'                                           { $$ = ">"; }
    | LSH                                           { $$ = "<<"; }
    | RSH                                           { $$ = ">>"; }
    | EQUAL                                         { $$ = "=="; }
    | NOTEQUAL                                      { $$ = "!="; }
    | LEQ                                           { $$ = "<="; }
    | GEQ                                           { $$ = ">="; }
    | ANDAND                                        { $$ = "&&"; }
    | OROR                                          { $$ = "||"; }
    | INCREMENT                                     { $$ = "++"; }
    | DECREMENT                                     { $$ = "--"; }
    | ','                                           { $$ = ","; }
    | ARROW_STAR                                    { $$ = "->*"; }
    | ARROW                                         { $$ = "->"; }
    | '(' ')'                                       { $$ = "()"; }
    | '[' ']'                                       { $$ = "[]"; }
    ;

conversion_type_id
    : typebase conversion_declarator                { $$ = follow_types($1); }
    ;

conversion_declarator: %empty | ptr_operator ;

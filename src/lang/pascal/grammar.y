/* Expressions and type names of Pascal. The actions write the expression in postfix order, and follow the static
   type of what they have written so far, which decides what a field name, a subscript and "/" mean.  */

%define api.prefix {pascal_grammar_}
%define api.pure full
%define api.value.type {kiv::pascal_semantic_value}
%define parse.trace
%parse-param {kiv::pascal_parser& parser}
%lex-param {parser}

/* A type name followed by "(" is a cast, not the whole expression.  */
%expect 0

%code top {
#define yysymbol_kind_t pascal_grammar_symbol_kind_t
#define yyalloc pascal_grammar_alloc
}

%code requires {
#include "lang/pascal/semantic_value.h"
#define PASCAL_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class pascal_parser;
}
}

%code {
#include "expr/builder.h"
#include "lang/c/c_language.h"
#include "lang/grammar.h"
#include "lang/grammar_actions.h"
#include "lang/pascal/parser.h"
#include "lang/pascal/pascal_language.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_lookup.h"

using namespace kiv;

static int pascal_grammar_lex(pascal_semantic_value* token, pascal_parser& parser)
{
    return parser.next_token(*token);
}

static void pascal_grammar_error(pascal_parser&, const char* message)
{
    c_parse_error(message);
}

static type* builtin_bool()
{
    return arch_builtin_types(parser_state.arch()).builtin_bool;
}
}

%token <number> INT
%token <floating> FLOAT
%token <bytes> STRING
%token <name> FIELDNAME NAME TYPENAME NAME_OR_INT BLOCKNAME
%token COMPLETE
%token STRUCT CLASS SIZEOF COLONCOLON ERROR
%token VARIABLE /* written by the lexer */
%token THIS TRUEKEYWORD FALSEKEYWORD

%left ','
%left ABOVE_COMMA
%right ASSIGN
%left OR XOR
%left ANDAND
%left '=' NOTEQUAL '<' '>' LEQ GEQ
%left LSH RSH
%left '+' '-'
%left '*' '/' DIV MOD
%right UNARY INCREMENT DECREMENT NOT '@'
%right '^' '.' '[' '('

%type <count> arglist
%type <block> block
%type <type> type ptype typebase
%type <name> name name_not_typename

%%

start
    :                                               { parser.set_current_type(nullptr); }
      normal_start
    ;

normal_start: exp1 | type_exp ;

type_exp
    : type                                          { write_exp_elt_opcode(OP_TYPE); write_exp_elt_type($1);
                                                      write_exp_elt_opcode(OP_TYPE); parser.set_current_type($1); }
    ;

exp1
    : exp
    | exp1 ',' exp                                  { write_exp_elt_opcode(BINOP_COMMA); }
    ;

exp
    : exp '^'                                       { write_exp_elt_opcode(UNOP_IND);
                                                      if (type* t = parser.current_type())
                                                          parser.set_current_type(check_typedef(t)->target_type()); }
    | '@' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_ADDR);
                                                      if (type* t = parser.current_type())
                                                          parser.set_current_type(parser.pointer_to(t)); }
    | '-' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_NEG); }
    | NOT exp %prec UNARY                           { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | INCREMENT '(' exp ')' %prec UNARY             { write_exp_elt_opcode(UNOP_PREINCREMENT); }
    | DECREMENT '(' exp ')' %prec UNARY             { write_exp_elt_opcode(UNOP_PREDECREMENT); }
    | field_exp FIELDNAME                           { parser.field($2.text); }
    | field_exp name                                { if (parser_state.completion_mode) mark_struct_expression();
                                                      parser.field($2.text); }
    | field_exp COMPLETE                            { mark_struct_expression(); parser.field(""); }
    | exp '[' <type>{ $$ = parser.subscript_string(); }
      exp1 ']'                                      { write_exp_elt_opcode(BINOP_SUBSCRIPT);
                                                      parser.set_current_type($3 ? check_typedef($3)->target_type()
                                                                                 : nullptr); }
    | exp '(' <type>{ start_arglist(); $$ = parser.current_type(); }
      arglist ')'                                   { end_arglist(); // the list counts its arguments itself
                                                      write_exp_elt_opcode(OP_FUNCALL);
                                                      write_exp_elt_longcst($4);
                                                      write_exp_elt_opcode(OP_FUNCALL); parser.call_result($3); }
    | type '(' exp ')' %prec UNARY                  { parser.cast($1); }
    | '(' exp1 ')'
    | exp '*' exp                                   { write_exp_elt_opcode(BINOP_MUL); }
    | exp '/' <flag>{ $$ = parser.current_is_integral(); }
      exp                                           { parser.division($3); }
    | exp DIV exp                                   { write_exp_elt_opcode(BINOP_INTDIV); }
    | exp MOD exp                                   { write_exp_elt_opcode(BINOP_REM); }
    | exp '+' exp                                   { write_exp_elt_opcode(BINOP_ADD); }
    | exp '-' exp                                   { write_exp_elt_opcode(BINOP_SUB); }
    | exp LSH exp                                   { write_exp_elt_opcode(BINOP_LSH); }
    | exp RSH exp                                   { write_exp_elt_opcode(BINOP_RSH); }
    | exp '=' exp                                   { write_exp_elt_opcode(BINOP_EQUAL); parser.set_current_type(builtin_bool()); }
    | exp NOTEQUAL exp                              { write_exp_elt_opcode(BINOP_NOTEQUAL); parser.set_current_type(builtin_bool()); }
    | exp LEQ exp                                   { write_exp_elt_opcode(BINOP_LEQ); parser.set_current_type(builtin_bool()); }
    | exp GEQ exp                                   { write_exp_elt_opcode(BINOP_GEQ); parser.set_current_type(builtin_bool()); }
    | exp '<' exp                                   { write_exp_elt_opcode(BINOP_LESS); parser.set_current_type(builtin_bool()); }
    | exp '>' exp                                   { write_exp_elt_opcode(BINOP_GTR); parser.set_current_type(builtin_bool()); }
    | exp ANDAND exp                                { write_exp_elt_opcode(BINOP_BITWISE_AND); }
    | exp XOR exp                                   { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
    | exp OR exp                                    { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
    | exp ASSIGN exp                                { write_exp_elt_opcode(BINOP_ASSIGN); }
    | TRUEKEYWORD                                   { parser.boolean(true); }
    | FALSEKEYWORD                                  { parser.boolean(false); }
    | INT                                           { parser.integer($1.type, $1.integer); }
    | NAME_OR_INT                                   { pascal_semantic_value number;
                                                      if (pascal_parse_number($1.text, false, number) != INT)
                                                          c_parse_error("");
                                                      parser.integer(number.number.type, number.number.integer); }
    | FLOAT                                         { parser.floating($1); }
    | variable
    | VARIABLE
    | SIZEOF '(' type ')' %prec UNARY               { parser.size_of($3); }
    | SIZEOF '(' exp ')' %prec UNARY                { write_exp_elt_opcode(UNOP_SIZEOF); }
    | STRING                                        { parser.string($1); }
    | THIS                                          { parser.this_object(); }
    ;

field_exp
    : exp '.'                                       { parser.start_field_search(); }
    ;

arglist
    : %empty                                        { $$ = 0; }
    | exp                                           { $$ = 1; }
    | arglist ',' exp %prec ABOVE_COMMA             { $$ = $1 + 1; }
    ;

block
    : BLOCKNAME                                     { $$ = parser.function_block($1); }
    | block COLONCOLON name                         { $$ = nested_function_block($1, $3.text); }
    ;

variable
    : block COLONCOLON name                         { parser.variable_in_block($1, $3.text); }
    | qualified_name
    | COLONCOLON name                               { parser.global_variable($2.text); }
    | name_not_typename                             { parser.variable($1); }
    ;

qualified_name
    : typebase COLONCOLON name                      { parser.scoped_name($1, $3.text); }
    ;

ptype: typebase ;
type: ptype ;

typebase
    : '^' typebase                                  { $$ = parser.pointer_to($2); }
    | TYPENAME                                      { $$ = $1.type; }
    | STRUCT name                                   { $$ = parser.struct_named($2.text); }
    | CLASS name                                    { $$ = parser.struct_named($2.text); }
    ;

name: NAME | BLOCKNAME | TYPENAME | NAME_OR_INT ;

name_not_typename: NAME | BLOCKNAME ;

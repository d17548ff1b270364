/* Expressions and type names of Fortran. The actions write the expression in postfix order.  */

%define api.prefix {fortran_grammar_}
%define api.pure full
%define api.value.type {kiv::fortran_semantic_value}
%define parse.trace
%parse-param {kiv::fortran_parser& parser}
%lex-param {parser}

%code top {
#define yysymbol_kind_t fortran_grammar_symbol_kind_t
#define yyalloc fortran_grammar_alloc
}

%code requires {
#include "lang/fortran/semantic_value.h"
#define FORTRAN_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class fortran_parser;
}
}

%code {
#include "expr/builder.h"
#include "lang/c/c_language.h"
#include "lang/fortran/fortran_language.h"
#include "lang/fortran/parser.h"
#include "lang/grammar.h"
#include "lang/grammar_actions.h"
#include "symtab/symbol.h"
#include "value/type.h"
#include "value/type_lookup.h"

using namespace kiv;

static int fortran_grammar_lex(fortran_semantic_value* token, fortran_parser& parser)
{
    return parser.next_token(*token);
}

static void fortran_grammar_error(fortran_parser&, const char* message)
{
    c_parse_error(message);
}

static const fortran_builtin_type_set& f_types()
{
    return fortran_builtin_types(parser_state.arch());
}

static void write_typed(exp_opcode op, type* t)
{
    write_exp_elt_opcode(op);
    write_exp_elt_type(t);
    write_exp_elt_opcode(op);
}

static void write_range(int kind)
{
    write_exp_elt_opcode(OP_F90_RANGE);
    write_exp_elt_longcst(kind);
    write_exp_elt_opcode(OP_F90_RANGE);
}
}

%token <number> INT
%token <floating> FLOAT
%token <text> STRING_LITERAL
%token <count> BOOLEAN_LITERAL
%token <name> NAME
%token <name> TYPENAME
%token <text> NAME_OR_INT
%token SIZEOF ERROR
%token INT_KEYWORD INT_S2_KEYWORD LOGICAL_S1_KEYWORD LOGICAL_S2_KEYWORD LOGICAL_S8_KEYWORD LOGICAL_KEYWORD
%token REAL_KEYWORD REAL_S8_KEYWORD REAL_S16_KEYWORD COMPLEX_S8_KEYWORD COMPLEX_S16_KEYWORD COMPLEX_S32_KEYWORD
%token BOOL_AND BOOL_OR BOOL_NOT EQUAL NOTEQUAL LESSTHAN GREATERTHAN LEQ GEQ LSH RSH STARSTAR
%token CHARACTER
%token VARIABLE
%token <opcode> ASSIGN_MODIFY

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%right '?'
%left BOOL_OR
%left BOOL_AND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left LESSTHAN GREATERTHAN LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/'
%right STARSTAR
%right '%'
%right UNARY
%left '('

%type <count> arglist
%type <type> type ptype typebase
%type <name> name_not_typename
%type <text> name

%%

start
    : exp
    | type_exp
    ;

type_exp
    : type                                          { write_typed(OP_TYPE, $1); }
    ;

exp
    : '(' exp ')'
    | '*' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_IND); }
    | '&' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_ADDR); }
    | '-' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_NEG); }
    | BOOL_NOT exp %prec UNARY                      { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | '~' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_COMPLEMENT); }
    | SIZEOF exp %prec UNARY                        { write_exp_elt_opcode(UNOP_SIZEOF); }
    | exp '('                                       { start_arglist(); }
      arglist ')'                                   { end_arglist();
                                                      write_exp_elt_opcode(OP_F77_UNDETERMINED_ARGLIST);
                                                      write_exp_elt_longcst($4);
                                                      write_exp_elt_opcode(OP_F77_UNDETERMINED_ARGLIST); }
    | '(' complexnum ')'                            { write_typed(OP_COMPLEX, f_types().builtin_complex_s16); }
    | '(' type ')' exp %prec UNARY                  { write_typed(UNOP_CAST, $2); }
    | exp '%' name                                  { write_exp_elt_opcode(STRUCTOP_STRUCT); write_exp_string($3);
                                                      write_exp_elt_opcode(STRUCTOP_STRUCT); }
    | exp '@' exp                                   { write_exp_elt_opcode(BINOP_REPEAT); }
    | exp STARSTAR exp                              { write_exp_elt_opcode(BINOP_EXP); }
    | exp '*' exp                                   { write_exp_elt_opcode(BINOP_MUL); }
    | exp '/' exp                                   { write_exp_elt_opcode(BINOP_DIV); }
    | exp '+' exp                                   { write_exp_elt_opcode(BINOP_ADD); }
    | exp '-' exp                                   { write_exp_elt_opcode(BINOP_SUB); }
    | exp LSH exp                                   { write_exp_elt_opcode(BINOP_LSH); }
    | exp RSH exp                                   { write_exp_elt_opcode(BINOP_RSH); }
    | exp EQUAL exp                                 { write_exp_elt_opcode(BINOP_EQUAL); }
    | exp NOTEQUAL exp                              { write_exp_elt_opcode(BINOP_NOTEQUAL); }
    | exp LEQ exp                                   { write_exp_elt_opcode(BINOP_LEQ); }
    | exp GEQ exp                                   { write_exp_elt_opcode(BINOP_GEQ); }
    | exp LESSTHAN exp                              { write_exp_elt_opcode(BINOP_LESS); }
    | exp GREATERTHAN exp                           { write_exp_elt_opcode(BINOP_GTR); }
    | exp '&' exp                                   { write_exp_elt_opcode(BINOP_BITWISE_AND); }
    | exp '^' exp                                   { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
    | exp '|' exp                                   { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
    | exp BOOL_AND exp                              { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
    | exp BOOL_OR exp                               { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
    | exp '=' exp                                   { write_exp_elt_opcode(BINOP_ASSIGN); }
    | exp ASSIGN_MODIFY exp                         { write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
                                                      write_exp_elt_opcode($2);
                                                      write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
    | INT                                           { write_exp_long_constant($1.type, $1.integer); }
    | NAME_OR_INT                                   { fortran_semantic_value number;
                                                      if (fortran_parse_number($1, false, number) != INT)
                                                          c_parse_error("");
                                                      write_exp_long_constant(number.number.type, number.number.integer); }
    | FLOAT                                         { write_exp_elt_opcode(OP_DOUBLE);
                                                      write_exp_elt_type(f_types().builtin_real_s8);
                                                      write_exp_elt_dblcst($1);
                                                      write_exp_elt_opcode(OP_DOUBLE); }
    | variable
    | VARIABLE
    | SIZEOF '(' type ')' %prec UNARY               { write_type_size($3); }
    | BOOLEAN_LITERAL                               { write_exp_elt_opcode(OP_BOOL); write_exp_elt_longcst($1);
                                                      write_exp_elt_opcode(OP_BOOL); }
    | STRING_LITERAL                                { parser.string($1); }
    ;

arglist
    : %empty                                        { $$ = 0; }
    | exp                                           { $$ = 1; }
    | subrange                                      { $$ = 1; }
    | arglist ',' exp %prec ABOVE_COMMA             { $$ = $1 + 1; }
    ;

subrange
    : exp ':' exp %prec ABOVE_COMMA                 { write_range(3); }
    | exp ':' %prec ABOVE_COMMA                     { write_range(2); }
    | ':' exp %prec ABOVE_COMMA                     { write_range(1); }
    | ':' %prec ABOVE_COMMA                         { write_range(0); }
    ;

complexnum
    : exp ',' exp
    ;

variable
    : name_not_typename                             { parser.variable($1); }
    ;

type: ptype ;

ptype
    : typebase
    | typebase abs_decl                             { $$ = follow_types($1); }
    ;

abs_decl
    : '*'                                           { push_type(tp_pointer); }
    | '*' abs_decl                                  { push_type(tp_pointer); }
    | '&'                                           { push_type(tp_reference); }
    | '&' abs_decl                                  { push_type(tp_reference); }
    | direct_abs_decl
    ;

direct_abs_decl
    : '(' abs_decl ')'
    | direct_abs_decl func_mod                      { push_type(tp_function); }
    | func_mod                                      { push_type(tp_function); }
    ;

func_mod
    : '(' ')'
    | '(' nonempty_typelist ')'
    ;

nonempty_typelist
    : type
    | nonempty_typelist ',' type
    ;

typebase
    : TYPENAME                                      { $$ = $1.symbol ? $1.symbol->type : lookup_typename(
                                                          parser_state.language(), parser_state.arch(), $1.text); }
    | INT_KEYWORD                                   { $$ = f_types().builtin_integer; }
    | INT_S2_KEYWORD                                { $$ = f_types().builtin_integer_s2; }
    | CHARACTER                                     { $$ = f_types().builtin_character; }
    | LOGICAL_S8_KEYWORD                            { $$ = f_types().builtin_logical_s8; }
    | LOGICAL_KEYWORD                               { $$ = f_types().builtin_logical; }
    | LOGICAL_S2_KEYWORD                            { $$ = f_types().builtin_logical_s2; }
    | LOGICAL_S1_KEYWORD                            { $$ = f_types().builtin_logical_s1; }
    | REAL_KEYWORD                                  { $$ = f_types().builtin_real; }
    | REAL_S8_KEYWORD                               { $$ = f_types().builtin_real_s8; }
    | REAL_S16_KEYWORD                              { $$ = f_types().builtin_real_s16; }
    | COMPLEX_S8_KEYWORD                            { $$ = f_types().builtin_complex_s8; }
    | COMPLEX_S16_KEYWORD                           { $$ = f_types().builtin_complex_s16; }
    | COMPLEX_S32_KEYWORD                           { $$ = f_types().builtin_complex_s32; }
    ;

name: NAME { $$ = $1.text; } ;

name_not_typename: NAME ;

/* Expressions and type names of Modula-2. The actions write the expression in postfix order.  */

%define api.prefix {m2_grammar_}
%define api.pure full
%define api.value.type {kiv::m2_semantic_value}
%define parse.trace
%parse-param {kiv::m2_parser& parser}
%lex-param {parser}

%code top {
#define yysymbol_kind_t m2_grammar_symbol_kind_t
#define yyalloc m2_grammar_alloc
}

%code requires {
#include "lang/m2/semantic_value.h"
#define M2_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class m2_parser;
}
}

%code {
#include "expr/builder.h"
#include "lang/c/c_language.h"
#include "lang/grammar.h"
#include "lang/grammar_actions.h"
#include "lang/m2/m2_language.h"
#include "lang/m2/parser.h"
#include "symtab/symbol.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_lookup.h"

using namespace kiv;

static int m2_grammar_lex(m2_semantic_value* token, m2_parser& parser)
{
    return parser.next_token(*token);
}

static void m2_grammar_error(m2_parser&, const char* message)
{
    c_parse_error(message);
}

static const m2_builtin_type_set& m2_types()
{
    return m2_builtin_types(parser_state.arch());
}

static void write_typed(exp_opcode op, type* t)
{
    write_exp_elt_opcode(op);
    write_exp_elt_type(t);
    write_exp_elt_opcode(op);
}
}

%token <integer> INT HEX UINT CHAR
%token ERROR
%token M2_TRUE M2_FALSE
%token <floating> FLOAT
%token <text> STRING NAME BLOCKNAME IDENT VARNAME TYPENAME
%token SIZE CAP ORD HIGH ABS MIN_FUNC MAX_FUNC FLOAT_FUNC VAL CHR ODD TRUNC TSIZE INC DEC INCL EXCL
%token COLONCOLON
%token INTERNAL_VAR

%left ','
%left ABOVE_COMMA
%right ASSIGN
%left '<' '>' LEQ GEQ '=' NOTEQUAL '#' IN
%left OROR
%left LOGICAL_AND '&'
%left '@'
%left '+' '-'
%left '*' '/' DIV MOD
%right UNARY
%right '^' DOT '[' '('
%right NOT '~'
%left COLONCOLON
%right QID

%type <integer> arglist
%type <block> block
%type <symbol> fblock
%type <type> type

%%

start
    : exp
    | type_exp
    ;

type_exp
    : type                                          { write_typed(OP_TYPE, $1); }
    ;

exp
    : exp '^'                                       { write_exp_elt_opcode(UNOP_IND); }
    | '-'                                           { parser.set_number_sign(-1); }
      exp %prec UNARY                               { parser.set_number_sign(1); write_exp_elt_opcode(UNOP_NEG); }
    | '+' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_PLUS); }
    | not_exp exp %prec UNARY                       { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | CAP '(' exp ')'                               { write_exp_elt_opcode(UNOP_CAP); }
    | ORD '(' exp ')'                               { write_exp_elt_opcode(UNOP_ORD); }
    | ABS '(' exp ')'                               { write_exp_elt_opcode(UNOP_ABS); }
    | HIGH '(' exp ')'                              { write_exp_elt_opcode(UNOP_HIGH); }
    | MIN_FUNC '(' type ')'                         { write_typed(UNOP_MIN, $3); }
    | MAX_FUNC '(' type ')'                         { write_typed(UNOP_MAX, $3); }
    | FLOAT_FUNC '(' exp ')'                        { write_exp_elt_opcode(UNOP_FLOAT); }
    | VAL '(' type ',' exp ')'                      { write_typed(BINOP_VAL, $3); }
    | CHR '(' exp ')'                               { write_exp_elt_opcode(UNOP_CHR); }
    | ODD '(' exp ')'                               { write_exp_elt_opcode(UNOP_ODD); }
    | TRUNC '(' exp ')'                             { write_exp_elt_opcode(UNOP_TRUNC); }
    | TSIZE '(' exp ')'                             { write_exp_elt_opcode(UNOP_SIZEOF); }
    | SIZE exp %prec UNARY                          { write_exp_elt_opcode(UNOP_SIZEOF); }
    | INC '(' exp ')'                               { write_exp_elt_opcode(UNOP_PREINCREMENT); }
    | INC '(' exp ',' exp ')'                       { write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
                                                      write_exp_elt_opcode(BINOP_ADD);
                                                      write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
    | DEC '(' exp ')'                               { write_exp_elt_opcode(UNOP_PREDECREMENT); }
    | DEC '(' exp ',' exp ')'                       { write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
                                                      write_exp_elt_opcode(BINOP_SUB);
                                                      write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
    | exp DOT NAME                                  { write_exp_elt_opcode(STRUCTOP_STRUCT); write_exp_string($3);
                                                      write_exp_elt_opcode(STRUCTOP_STRUCT); }
    | set                                           { m2_parser::reject_set(); }
    | exp IN set                                    { m2_parser::reject_set(); }
    | INCL '(' exp ',' exp ')'                      { m2_parser::reject_set(); }
    | EXCL '(' exp ',' exp ')'                      { m2_parser::reject_set(); }
    | exp '[' exp ']'                               { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
    | exp '('                                       { start_arglist(); }
      arglist ')' %prec DOT                         { write_exp_elt_opcode(OP_FUNCALL);
                                                      write_exp_elt_longcst(end_arglist());
                                                      write_exp_elt_opcode(OP_FUNCALL); }
    | '{' type '}' exp %prec UNARY                  { write_typed(UNOP_MEMVAL, $2); }
    | type '(' exp ')' %prec UNARY                  { write_typed(UNOP_CAST, $1); }
    | '(' exp ')'
    | exp '@' exp                                   { write_exp_elt_opcode(BINOP_REPEAT); }
    | exp '*' exp                                   { write_exp_elt_opcode(BINOP_MUL); }
    | exp '/' exp                                   { write_exp_elt_opcode(BINOP_DIV); }
    | exp DIV exp                                   { write_exp_elt_opcode(BINOP_INTDIV); }
    | exp MOD exp                                   { write_exp_elt_opcode(BINOP_REM); }
    | exp '+' exp                                   { write_exp_elt_opcode(BINOP_ADD); }
    | exp '-' exp                                   { write_exp_elt_opcode(BINOP_SUB); }
    | exp '=' exp                                   { write_exp_elt_opcode(BINOP_EQUAL); }
    | exp NOTEQUAL exp                              { write_exp_elt_opcode(BINOP_NOTEQUAL); }
    | exp '#' exp                                   { write_exp_elt_opcode(BINOP_NOTEQUAL); }
    | exp LEQ exp                                   { write_exp_elt_opcode(BINOP_LEQ); }
    | exp GEQ exp                                   { write_exp_elt_opcode(BINOP_GEQ); }
    | exp '<' exp                                   { write_exp_elt_opcode(BINOP_LESS); }
    | exp '>' exp                                   { write_exp_elt_opcode(BINOP_GTR); }
    | exp LOGICAL_AND exp                           { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
    | exp OROR exp                                  { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
    | exp ASSIGN exp                                { write_exp_elt_opcode(BINOP_ASSIGN); }
    | M2_TRUE                                       { write_exp_elt_opcode(OP_BOOL); write_exp_elt_longcst(1);
                                                      write_exp_elt_opcode(OP_BOOL); }
    | M2_FALSE                                      { write_exp_elt_opcode(OP_BOOL); write_exp_elt_longcst(0);
                                                      write_exp_elt_opcode(OP_BOOL); }
    | INT                                           { write_exp_long_constant(m2_types().builtin_int, $1); }
    | UINT                                          { write_exp_long_constant(m2_types().builtin_card, $1); }
    | CHAR                                          { write_exp_long_constant(m2_types().builtin_char, $1); }
    | FLOAT                                         { write_exp_elt_opcode(OP_DOUBLE);
                                                      write_exp_elt_type(m2_types().builtin_real);
                                                      write_exp_elt_dblcst($1);
                                                      write_exp_elt_opcode(OP_DOUBLE); }
    | variable
    | SIZE '(' type ')' %prec UNARY                 { write_type_size($3); }
    | STRING                                        { write_exp_elt_opcode(OP_M2_STRING); write_exp_string($1);
                                                      write_exp_elt_opcode(OP_M2_STRING); }
    ;

not_exp: NOT | '~' ;

set
    : '{' arglist '}'
    | type '{' arglist '}'
    ;

arglist
    : %empty                                        { $$ = 0; }
    | exp                                           { $$ = 1; }
    | arglist ',' exp %prec ABOVE_COMMA             { $$ = $1 + 1; }
    ;

block
    : fblock                                        { $$ = $1->function_block; }
    ;

fblock
    : BLOCKNAME                                     { $$ = parser.function($1, parser_state.context_block); }
    | block COLONCOLON BLOCKNAME                    { $$ = parser.function_in_block($1, $3); }
    ;

variable
    : fblock                                        { write_exp_elt_opcode(OP_VAR_VALUE); write_exp_elt_block(nullptr);
                                                      write_exp_elt_sym($1); write_exp_elt_opcode(OP_VAR_VALUE); }
    | INTERNAL_VAR
    | block COLONCOLON NAME                         { write_variable_in_block($1, $3); }
    | NAME                                          { parser.variable($1); }
    ;

type
    : TYPENAME                                      { $$ = lookup_typename(parser_state.language(), parser_state.arch(),
                                                                           $1, parser_state.context_block); }
    ;

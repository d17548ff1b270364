/* Expressions and type names of Go. The actions write the expression in postfix order.  */

%define api.prefix {go_grammar_}
%define api.pure full
%define api.value.type {kiv::go_semantic_value}
%define parse.trace
%parse-param {kiv::go_lexer& lexer}
%lex-param {lexer}

/* A type name before "(" is a conversion, not a parenthesised expression after a type.  */
%expect 0

%code top {
#define yysymbol_kind_t go_grammar_symbol_kind_t
#define yyalloc go_grammar_alloc
}

%code requires {
#include "lang/go/semantic_value.h"
#define GO_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class go_lexer;
}
}

%code {
#include "expr/builder.h"
#include "lang/c/c_language.h"
#include "lang/go/go_language.h"
#include "lang/go/lexer.h"
#include "lang/grammar.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

using namespace kiv;

// This grammar's trace keeps an older form than the others'.
#undef YYFPRINTF
#define YYFPRINTF(stream, ...) ::kiv::trace_grammar_in_older_form(::kiv::string_printf(__VA_ARGS__))

static int go_grammar_lex(go_semantic_value* token, go_lexer& lexer)
{
    return lexer.next_token(*token);
}

// Running out of stack has always had a name of its own in this grammar.
static void go_grammar_error(go_lexer&, const char* message)
{
    go_parse_error(std::string_view(message) == "memory exhausted" ? "parser stack overflow" : message);
}
}

%token <number> INT FLOAT
%token RAW_STRING
%token <literal> STRING CHAR
%token <name> NAME TYPENAME
%token COMPLETE /* the end of the text that is being completed */
%token <name> NAME_OR_INT /* no symbol, but a number in the input radix */
%token TRUE_KEYWORD FALSE_KEYWORD STRUCT_KEYWORD INTERFACE_KEYWORD TYPE_KEYWORD CHAN_KEYWORD
%token SIZEOF_KEYWORD LEN_KEYWORD CAP_KEYWORD NEW_KEYWORD IOTA_KEYWORD NIL_KEYWORD CONST_KEYWORD
%token DOTDOTDOT ENTRY ERROR BYTE_KEYWORD
%token <name> DOLLAR_VARIABLE
%token <opcode> ASSIGN_MODIFY

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&' ANDNOT
%left EQUAL NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/' '%'
%right UNARY
%right INCREMENT DECREMENT '.' '[' '('
%token LEFT_ARROW

%type <count> arglist
%type <literals> string_exp
%type <type> type
%type <name> name_not_typename

%%

start
    : exp1
    | type_exp
    ;

type_exp
    : type                                          { go_typed_operator(OP_TYPE, $1); }
    ;

exp1
    : exp
    | exp1 ',' exp                                  { write_exp_elt_opcode(BINOP_COMMA); }
    ;

exp
    : '*' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_IND); }
    | '&' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_ADDR); }
    | '-' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_NEG); }
    | '+' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_PLUS); }
    | '!' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | '^' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_COMPLEMENT); }
    | exp INCREMENT                                 { write_exp_elt_opcode(UNOP_POSTINCREMENT); }
    | exp DECREMENT                                 { write_exp_elt_opcode(UNOP_POSTDECREMENT); }
    | exp '.' name_not_typename                     { go_member($3.text); }
    | exp '.' name_not_typename COMPLETE            { mark_struct_expression(); go_member($3.text); }
    | exp '.' COMPLETE                              { mark_struct_expression(); go_member(""); }
    | exp '[' exp1 ']'                              { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
    | exp '('                                       { start_arglist(); }
      arglist ')' %prec '('                         { go_call(end_arglist()); }
    | lcurly type rcurly exp %prec UNARY            { go_typed_operator(UNOP_MEMVAL, $2); }
    | type '(' exp ')' %prec UNARY                  { go_typed_operator(UNOP_CAST, $1); }
    | '(' exp1 ')'
    ;

lcurly
    : '{'                                           { start_arglist(); }
    ;

arglist
    : %empty                                        { $$ = 0; }
    | exp                                           { parser_state.argument_count = 1; $$ = 1; }
    | arglist ',' exp %prec ABOVE_COMMA             { $$ = ++parser_state.argument_count; }
    ;

rcurly
    : '}'                                           { end_arglist(); }
    ;

exp
    : exp '@' exp                                   { write_exp_elt_opcode(BINOP_REPEAT); }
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
    | exp ASSIGN_MODIFY exp                         { go_modifying_assignment($2); }
    | INT                                           { write_exp_long_constant($1.type, $1.integer); }
    | CHAR                                          { go_string({&$1, 1}); }
    | NAME_OR_INT                                   { go_name_as_integer($1.text); }
    | FLOAT                                         { go_floating($1.type, $1.floating); }
    | variable
    | DOLLAR_VARIABLE                               { write_dollar_variable($1.text); }
    | SIZEOF_KEYWORD '(' type ')' %prec UNARY       { go_size_of($3); }
    | SIZEOF_KEYWORD '(' exp ')' %prec UNARY        { write_exp_elt_opcode(UNOP_SIZEOF); }
    | string_exp %prec ABOVE_COMMA                  { go_string(*$1); }
    | TRUE_KEYWORD                                  { go_boolean(true); }
    | FALSE_KEYWORD                                 { go_boolean(false); }
    ;

string_exp
    : STRING                                        { $$ = lexer.new_literal_list($1); }
    | string_exp '+' STRING                         { $$ = $1; $$->push_back($3); }
    ;

variable
    : name_not_typename ENTRY                       { go_entry_value($1); }
    | name_not_typename                             { go_variable($1); }
    ;

type
    : '*' type %prec UNARY                          { $$ = lookup_pointer_type($2); }
    | TYPENAME                                      { $$ = $1.type; }
    | BYTE_KEYWORD                                  { $$ = go_builtin_types(parser_state.arch()).builtin_uint8; }
    ;

name_not_typename
    : NAME
    ;

%%

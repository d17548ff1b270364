/* Expressions of Ada. The actions write the expression in postfix order; names are resolved as they are read.  */

%define api.prefix {ada_grammar_}
%define api.pure full
%define api.value.type {kiv::ada_semantic_value}
%define parse.trace
%parse-param {kiv::ada_lexer& lexer} {kiv::ada_actions& actions}
%lex-param {lexer}

/* Every conflict is settled by shifting: a name before "(" is called, converted or sliced as the contents of the
   parentheses say; a name before "'access" or "=>" or "|" takes it.  */
%expect 10


%code top {
#define yysymbol_kind_t ada_grammar_symbol_kind_t
#define yyalloc ada_grammar_alloc
}

%code requires {
#include "lang/ada/semantic_value.h"
#define ADA_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class ada_actions;
class ada_lexer;
}
}

%code {
#include "expr/builder.h"
#include "lang/ada/actions.h"
#include "lang/ada/lexer.h"
#include "lang/ada/opcodes.h"
#include "lang/grammar.h"

using namespace kiv;

static int ada_grammar_lex(ada_semantic_value* token, ada_lexer& lexer)
{
    return lexer.next_token(*token);
}

static void ada_grammar_error(ada_lexer&, ada_actions&, const char* message)
{
    ada_parse_error(message);
}
}

%token <integer> INT CHARLIT
%token <floating> FLOAT
%token NULL_PTR TRUEKEYWORD FALSEKEYWORD COLONCOLON
%token <text> STRING NAME DOT_ID SPECIAL_VARIABLE
%token DOT_ALL ASSIGN
%token _AND_ OR XOR THEN ELSE IN MOD REM ABS NOT NEW OTHERS
%token NOTEQUAL LEQ GEQ DOTDOT STARSTAR ARROW
%token TICK_ACCESS TICK_ADDRESS TICK_FIRST TICK_LAST TICK_LENGTH TICK_MAX TICK_MIN TICK_MODULUS TICK_POS
%token TICK_RANGE TICK_SIZE TICK_TAG TICK_VAL
%token VAR

%left '@'
%left '+' '-' '&'
%left UNARY
%left '*' '/' MOD REM
%right STARSTAR
%left TICK_ACCESS TICK_ADDRESS TICK_FIRST TICK_LAST TICK_LENGTH TICK_MAX TICK_MIN TICK_MODULUS TICK_POS
      TICK_RANGE TICK_SIZE TICK_TAG TICK_VAL
%right '.' '(' '[' DOT_ID DOT_ALL

%type <type> var_or_type save_qualifier
%type <block> block
%type <count> arglist tick_arglist aggregate_component_list positional_list component_groups
%type <count> component_associations

%%

start
    : exp1
    ;

exp1
    : exp
    | exp1 ';' exp                                  { write_exp_elt_opcode(BINOP_COMMA); }
    | primary ASSIGN exp                            { write_exp_elt_opcode(BINOP_ASSIGN); }
    ;

primary
    : primary DOT_ALL                               { write_exp_elt_opcode(UNOP_IND); }
    | primary DOT_ID                                { actions.member($2); }
    | primary '(' arglist ')'                       { actions.call($3); }
    | var_or_type '(' arglist ')'                   { actions.call_or_conversion($1, $3); }
    | var_or_type '\'' save_qualifier               { actions.begin_qualification($1); }
      '(' exp ')'                                   { actions.end_qualification($1, $3); }
    | primary '(' simple_exp DOTDOT simple_exp ')'  { write_exp_elt_opcode(TERNOP_SLICE); }
    | var_or_type '(' simple_exp DOTDOT simple_exp ')'
                                                    { actions.slice_of($1); }
    | '(' exp1 ')'
    | var_or_type                         { actions.type_operand($1); }
    | SPECIAL_VARIABLE                              { write_dollar_variable($1); }
    | aggregate
    | '{' var_or_type '}' primary %prec '.'         { actions.memory_value($2); }
    | primary TICK_ACCESS                           { write_exp_elt_opcode(UNOP_ADDR); }
    | primary TICK_ADDRESS                          { actions.address_attribute(); }
    | primary TICK_FIRST tick_arglist %prec TICK_FIRST
                                                    { actions.dimension_attribute(OP_ATR_FIRST, $3); }
    | primary TICK_LAST tick_arglist %prec TICK_LAST
                                                    { actions.dimension_attribute(OP_ATR_LAST, $3); }
    | primary TICK_LENGTH tick_arglist %prec TICK_LENGTH
                                                    { actions.dimension_attribute(OP_ATR_LENGTH, $3); }
    | primary TICK_SIZE                             { write_exp_elt_opcode(OP_ATR_SIZE); }
    | primary TICK_TAG                              { write_exp_elt_opcode(OP_ATR_TAG); }
    | opt_type_prefix TICK_MIN '(' exp ',' exp ')'  { write_exp_elt_opcode(OP_ATR_MIN); }
    | opt_type_prefix TICK_MAX '(' exp ',' exp ')'  { write_exp_elt_opcode(OP_ATR_MAX); }
    | opt_type_prefix TICK_POS '(' exp ')'          { write_exp_elt_opcode(OP_ATR_POS); }
    | type_prefix TICK_VAL '(' exp ')'              { write_exp_elt_opcode(OP_ATR_VAL); }
    | type_prefix TICK_MODULUS                      { write_exp_elt_opcode(OP_ATR_MODULUS); }
    | INT                                           { actions.integer($1.type, $1.value); }
    | CHARLIT                                       { actions.character($1); }
    | FLOAT                                         { actions.floating($1); }
    | NULL_PTR                                      { actions.integer(nullptr, 0); }
    | STRING                                        { actions.string($1); }
    | TRUEKEYWORD                                   { actions.boolean(true); }
    | FALSEKEYWORD                                  { actions.boolean(false); }
    | NEW NAME                                      { actions.reject_allocator(); }
    | '*' primary %prec '.'                         { write_exp_elt_opcode(UNOP_IND); }
    | '&' primary %prec '.'                         { write_exp_elt_opcode(UNOP_ADDR); }
    | primary '[' exp ']'                           { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
    ;

save_qualifier
    : %empty                                        { $$ = actions.qualifier(); }
    ;

simple_exp
    : primary
    | '-' simple_exp %prec UNARY                    { write_exp_elt_opcode(UNOP_NEG); }
    | '+' simple_exp %prec UNARY                    { write_exp_elt_opcode(UNOP_PLUS); }
    | NOT simple_exp %prec UNARY                    { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | ABS simple_exp %prec UNARY                    { write_exp_elt_opcode(UNOP_ABS); }
    | simple_exp STARSTAR simple_exp                { write_exp_elt_opcode(BINOP_EXP); }
    | simple_exp '*' simple_exp                     { write_exp_elt_opcode(BINOP_MUL); }
    | simple_exp '/' simple_exp                     { write_exp_elt_opcode(BINOP_DIV); }
    | simple_exp REM simple_exp                     { write_exp_elt_opcode(BINOP_REM); }
    | simple_exp MOD simple_exp                     { write_exp_elt_opcode(BINOP_MOD); }
    | simple_exp '@' simple_exp                     { write_exp_elt_opcode(BINOP_REPEAT); }
    | simple_exp '+' simple_exp                     { write_exp_elt_opcode(BINOP_ADD); }
    | simple_exp '&' simple_exp                     { write_exp_elt_opcode(BINOP_CONCAT); }
    | simple_exp '-' simple_exp                     { write_exp_elt_opcode(BINOP_SUB); }
    ;

arglist
    : %empty                                        { $$ = 0; }
    | exp                                           { $$ = 1; }
    | NAME ARROW exp                                { $$ = 1; }
    | arglist ',' exp                               { $$ = $1 + 1; }
    | arglist ',' NAME ARROW exp                    { $$ = $1 + 1; }
    ;

relation
    : simple_exp
    | simple_exp '=' simple_exp                     { write_exp_elt_opcode(BINOP_EQUAL); }
    | simple_exp NOTEQUAL simple_exp                { write_exp_elt_opcode(BINOP_NOTEQUAL); }
    | simple_exp LEQ simple_exp                     { write_exp_elt_opcode(BINOP_LEQ); }
    | simple_exp IN var_or_type           { actions.in_type($3, false); }
    | simple_exp IN simple_exp DOTDOT simple_exp    { write_exp_elt_opcode(TERNOP_IN_RANGE); }
    | simple_exp IN primary TICK_RANGE tick_arglist { actions.in_bounds($5, false); }
    | simple_exp NOT IN var_or_type       { actions.in_type($4, true); }
    | simple_exp NOT IN simple_exp DOTDOT simple_exp
                                                    { write_exp_elt_opcode(TERNOP_IN_RANGE);
                                                      write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | simple_exp NOT IN primary TICK_RANGE tick_arglist
                                                    { actions.in_bounds($6, true); }
    | simple_exp GEQ simple_exp                     { write_exp_elt_opcode(BINOP_GEQ); }
    | simple_exp '<' simple_exp                     { write_exp_elt_opcode(BINOP_LESS); }
    | simple_exp '>' simple_exp                     { write_exp_elt_opcode(BINOP_GTR); }
    ;

exp
    : relation
    | and_exp
    | and_then_exp
    | or_exp
    | or_else_exp
    | xor_exp
    ;

and_exp
    : relation _AND_ relation                       { write_exp_elt_opcode(BINOP_BITWISE_AND); }
    | and_exp _AND_ relation                        { write_exp_elt_opcode(BINOP_BITWISE_AND); }
    ;

and_then_exp
    : relation _AND_ THEN relation                  { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
    | and_then_exp _AND_ THEN relation              { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
    ;

or_exp
    : relation OR relation                          { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
    | or_exp OR relation                            { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
    ;

or_else_exp
    : relation OR ELSE relation                     { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
    | or_else_exp OR ELSE relation                  { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
    ;

xor_exp
    : relation XOR relation                         { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
    | xor_exp XOR relation                          { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
    ;

tick_arglist
    : %empty %prec '('                              { $$ = 1; }
    | '(' INT ')'                                   { $$ = $2.value; }
    ;

type_prefix
    : var_or_type                                   { actions.type_prefix($1); }
    ;

opt_type_prefix
    : type_prefix
    | %empty                                        { actions.void_type_prefix(); }
    ;

var_or_type
    : NAME                                { $$ = actions.var_or_type(nullptr, $1); }
    | block NAME                          { $$ = actions.var_or_type($1, $2); }
    | NAME TICK_ACCESS                              { $$ = actions.access_of(actions.var_or_type(nullptr, $1)); }
    | block NAME TICK_ACCESS                        { $$ = actions.access_of(actions.var_or_type($1, $2)); }
    ;

block
    : NAME COLONCOLON                               { $$ = actions.block_lookup(nullptr, $1); }
    | block NAME COLONCOLON                         { $$ = actions.block_lookup($1, $2); }
    ;

aggregate
    : '(' aggregate_component_list ')'              { actions.counted(OP_AGGREGATE, $2); }
    ;

aggregate_component_list
    : component_groups                              { $$ = $1; }
    | positional_list exp                           { actions.counted(OP_POSITIONAL, $1); $$ = $1 + 1; }
    | positional_list component_groups              { $$ = $1 + $2; }
    ;

positional_list
    : exp ','                                       { actions.counted(OP_POSITIONAL, 0); $$ = 1; }
    | positional_list exp ','                       { actions.counted(OP_POSITIONAL, $1); $$ = $1 + 1; }
    ;

component_groups
    : others                                        { $$ = 1; }
    | component_group                               { $$ = 1; }
    | component_group ',' component_groups          { $$ = $3 + 1; }
    ;

others
    : OTHERS ARROW exp                              { write_exp_elt_opcode(OP_OTHERS); }
    ;

component_group
    : component_associations                        { actions.counted(OP_CHOICES, $1); }
    ;

component_associations
    : NAME ARROW                                    { actions.name_association($1); }
      exp                                           { $$ = 1; }
    | simple_exp ARROW exp                          { $$ = 1; }
    | simple_exp DOTDOT simple_exp ARROW            { write_exp_elt_opcode(OP_DISCRETE_RANGE); }
      exp                                           { $$ = 1; }
    | NAME '|'                                      { actions.name_association($1); }
      component_associations                        { $$ = $4 + 1; }
    | simple_exp '|' component_associations         { $$ = $3 + 1; }
    | simple_exp DOTDOT simple_exp '|'              { write_exp_elt_opcode(OP_DISCRETE_RANGE); }
      component_associations                        { $$ = $6 + 1; }
    ;

%%

/* Expressions and type names of Objective-C: those of C, with messages, selectors and string objects. The actions
   write the expression in postfix order.  */

%define api.prefix {objc_grammar_}
%define api.pure full
%define api.value.type {kiv::objc_semantic_value}
%parse-param {kiv::objc_lexer& lexer} {kiv::c_actions& actions}
%lex-param {lexer}

/* "sizeof (T) x" is the size of a cast, whatever the word after the parenthesis: each kind of word is settled by
   shifting.  */
%expect 5

%code top {
#define yysymbol_kind_t objc_grammar_symbol_kind_t
#define yyalloc objc_grammar_alloc
}

%code requires {
#include "lang/objc/semantic_value.h"
#define OBJC_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class c_actions;
class objc_lexer;
}
}

%code {
#include "expr/builder.h"
#include "lang/c/actions.h"
#include "lang/grammar.h"
#include "lang/grammar_actions.h"
#include "lang/objc/objc_language.h"
#include "lang/objc/lexer.h"
#include "value/builtin_types.h"
#include "value/type_lookup.h"

using namespace kiv;

static int objc_grammar_lex(objc_semantic_value* token, objc_lexer& lexer)
{
    return lexer.next_token(*token);
}

static void objc_grammar_error(objc_lexer&, c_actions&, const char* message)
{
    objc_parse_error(message);
}
}

%token <number> INT FLOAT
%token <literal> STRING NSSTRING SELECTOR
%token <name> NAME TYPENAME
%token <class_name> CLASSNAME
%token <name> NAME_OR_INT
%token STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON TEMPLATE ERROR
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD
%token <name> VARIABLE
%token <opcode> ASSIGN_MODIFY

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
%right ARROW '.' '[' '('
%token <name> BLOCKNAME

%type <count> arglist rcurly array_mod
%type <block> block
%type <type> type ptype typebase
%type <name> name name_not_typename typename

%%

start
    : exp1
    | type_exp
    ;

type_exp
    : type                                          { actions.typed_operator(OP_TYPE, $1); }
    ;

exp1
    : exp
    | exp1 ',' exp                                  { write_exp_elt_opcode(BINOP_COMMA); }
    ;

exp
    : '*' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_IND); }
    | '&' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_ADDR); }
    | '-' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_NEG); }
    | '!' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | '~' exp %prec UNARY                           { write_exp_elt_opcode(UNOP_COMPLEMENT); }
    | INCREMENT exp %prec UNARY                     { write_exp_elt_opcode(UNOP_PREINCREMENT); }
    | DECREMENT exp %prec UNARY                     { write_exp_elt_opcode(UNOP_PREDECREMENT); }
    | exp INCREMENT %prec UNARY                     { write_exp_elt_opcode(UNOP_POSTINCREMENT); }
    | exp DECREMENT %prec UNARY                     { write_exp_elt_opcode(UNOP_POSTDECREMENT); }
    | SIZEOF exp %prec UNARY                        { write_exp_elt_opcode(UNOP_SIZEOF); }
    | exp ARROW name                                { actions.member(STRUCTOP_PTR, $3.text); }
    | exp ARROW qualified_name                      { write_exp_elt_opcode(UNOP_ADDR); write_exp_elt_opcode(STRUCTOP_MPTR); }
    | exp ARROW '*' exp                             { write_exp_elt_opcode(STRUCTOP_MPTR); }
    | exp '.' name                                  { actions.member(STRUCTOP_STRUCT, $3.text); }
    | exp '.' qualified_name                        { write_exp_elt_opcode(UNOP_ADDR); write_exp_elt_opcode(STRUCTOP_MEMBER); }
    | exp '.' '*' exp                               { write_exp_elt_opcode(STRUCTOP_MEMBER); }
    | exp '[' exp1 ']'                              { write_exp_elt_opcode(BINOP_SUBSCRIPT); }

    /* Messages. */
    | '[' TYPENAME                                  { objc_message_to_class($2.text); }
      message_arguments ']'                         { objc_end_message(); }
    | '[' CLASSNAME                                 { objc_message_to_class_object($2.address); }
      message_arguments ']'                         { objc_end_message(); }
    | '[' exp                                       { start_msglist(); }
      message_arguments ']'                         { objc_end_message(); }

    | exp '('                                       { start_arglist(); }
      arglist ')' %prec ARROW                       { actions.call(end_arglist()); }
    | lcurly arglist rcurly %prec ARROW             { actions.array($3); }
    | lcurly type rcurly exp %prec UNARY            { actions.typed_operator(UNOP_MEMVAL, $2); }
    | '(' type ')' exp %prec UNARY                  { actions.typed_operator(UNOP_CAST, $2); }
    | '(' exp1 ')'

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

    | INT                                           { write_exp_long_constant($1.type, $1.integer); }
    | NAME_OR_INT                                   { objc_name_as_integer($1.text); }
    | FLOAT                                         { actions.floating($1); }
    | variable
    | VARIABLE                                      /* the lexer has written it */
    | SELECTOR                                      { objc_selector($1.text); }
    | SIZEOF '(' type ')' %prec UNARY               { objc_size_of($3); }
    | STRING                                        { objc_char_array($1.text); }
    | NSSTRING                                      { objc_string_object($1.text); }
    ;

message_arguments
    : name                                          { add_msglist($1.text, false); }
    | message_argument_list
    ;

message_argument_list
    : message_argument
    | message_argument_list message_argument
    ;

message_argument
    : name ':' exp                                  { add_msglist($1.text, true); }
    | ':' exp                                       { add_msglist(std::nullopt, true); }
    | ',' exp                                       { add_msglist(std::nullopt, false); }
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
    : '}'                                           { $$ = end_arglist(); }
    ;

block
    : BLOCKNAME                                     { $$ = objc_block_of_name($1); }
    | block COLONCOLON name                         { $$ = nested_function_block($1, $3.text); }
    ;

variable
    : block COLONCOLON name                         { write_variable_in_block($1, $3.text); }
    | qualified_name
    | COLONCOLON name                               { actions.global_variable($2.text); }
    | name_not_typename                             { actions.variable($1); }
    ;

qualified_name
    : typebase COLONCOLON name                      { actions.scoped_name($1, $3.text); }
    | typebase COLONCOLON '~' name                  { actions.scoped_destructor($1, $4.text); }
    ;

ptype
    : typebase                                      { $$ = follow_types($1); }
    | typebase CONST_KEYWORD                        { $$ = follow_types($1); }
    | typebase VOLATILE_KEYWORD                     { $$ = follow_types($1); }
    | typebase abs_decl                             { $$ = follow_types($1); }
    | typebase CONST_KEYWORD abs_decl               { $$ = follow_types($1); }
    | typebase VOLATILE_KEYWORD abs_decl            { $$ = follow_types($1); }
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
    | direct_abs_decl array_mod                     { push_type_int($2); push_type(tp_array); }
    | array_mod                                     { push_type_int($1); push_type(tp_array); }
    | direct_abs_decl func_mod                      { push_type(tp_function); }
    | func_mod                                      { push_type(tp_function); }
    ;

array_mod
    : '[' ']'                                       { $$ = -1; }
    | '[' INT ']'                                   { $$ = $2.integer; }
    ;

func_mod
    : '(' ')'
    | '(' nonempty_typelist ')'
    ;

type
    : ptype
    ;

typebase
    : TYPENAME                                      { $$ = $1.type; }
    | CLASSNAME                                     { $$ = objc_class_type($1); }
    | INT_KEYWORD                                   { $$ = actions.signed_type("int"); }
    | LONG                                          { $$ = actions.signed_type("long"); }
    | SHORT                                         { $$ = actions.signed_type("short"); }
    | LONG INT_KEYWORD                              { $$ = actions.signed_type("long"); }
    | UNSIGNED LONG INT_KEYWORD                     { $$ = actions.unsigned_type("long"); }
    | LONG LONG                                     { $$ = actions.signed_type("long long"); }
    | LONG LONG INT_KEYWORD                         { $$ = actions.signed_type("long long"); }
    | UNSIGNED LONG LONG                            { $$ = actions.unsigned_type("long long"); }
    | UNSIGNED LONG LONG INT_KEYWORD                { $$ = actions.unsigned_type("long long"); }
    | SHORT INT_KEYWORD                             { $$ = actions.signed_type("short"); }
    | UNSIGNED SHORT INT_KEYWORD                    { $$ = actions.unsigned_type("short"); }
    | DOUBLE_KEYWORD                                { $$ = actions.named_type("double"); }
    | LONG DOUBLE_KEYWORD                           { $$ = actions.named_type("long double"); }
    | STRUCT name                                   { $$ = lookup_struct_type($2.text, parser_state.context_block); }
    | CLASS name                                    { $$ = lookup_struct_type($2.text, parser_state.context_block); }
    | UNION name                                    { $$ = lookup_union_type($2.text, parser_state.context_block); }
    | ENUM name                                     { $$ = lookup_enum_type($2.text, parser_state.context_block); }
    | UNSIGNED typename                             { $$ = actions.unsigned_type($2.type->name()); }
    | UNSIGNED                                      { $$ = actions.unsigned_type("int"); }
    | SIGNED_KEYWORD typename                       { $$ = actions.signed_type($2.type->name()); }
    | SIGNED_KEYWORD                                { $$ = actions.signed_type("int"); }
    | TEMPLATE name '<' type '>'                    { $$ = lookup_template_type($2.text, $4, parser_state.context_block); }
    | CONST_KEYWORD typebase                        { $$ = $2; }
    | VOLATILE_KEYWORD typebase                     { $$ = $2; }
    ;

typename
    : TYPENAME
    | INT_KEYWORD                                   { $$ = c_name{.text = "int", .type = actions.signed_type("int")}; }
    | LONG                                          { $$ = c_name{.text = "long", .type = actions.signed_type("long")}; }
    | SHORT                                         { $$ = c_name{.text = "short", .type = actions.signed_type("short")}; }
    ;

nonempty_typelist
    : type
    | nonempty_typelist ',' type
    ;

name
    : NAME
    | BLOCKNAME
    | TYPENAME
    | CLASSNAME                                     { $$ = $1.name; }
    | NAME_OR_INT
    ;

name_not_typename
    : NAME
    | BLOCKNAME
    ;

%%

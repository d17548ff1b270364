/* Expressions and type names of Java. Precedence is written into the layers of the rules. The actions write the
   expression in postfix order.  */

%define api.prefix {java_grammar_}
%define api.pure full
%define api.value.type {kiv::java_semantic_value}
%parse-param {kiv::java_lexer& lexer}
%lex-param {lexer}

%expect 0

%code top {
#define yysymbol_kind_t java_grammar_symbol_kind_t
#define yyalloc java_grammar_alloc
}

%code requires {
#include "lang/java/semantic_value.h"
#define JAVA_GRAMMAR_STYPE_IS_TRIVIAL 1
namespace kiv {
class java_lexer;
}
}

%code {
#include "expr/builder.h"
#include "lang/grammar.h"
#include "lang/java/java_language.h"
#include "lang/java/lexer.h"

using namespace kiv;

static int java_grammar_lex(java_semantic_value* token, java_lexer& lexer)
{
    return lexer.next_token(*token);
}

static void java_grammar_error(java_lexer&, const char* message)
{
    java_parse_error(message);
}
}

%token <number> INTEGER_LITERAL FLOATING_POINT_LITERAL BOOLEAN_LITERAL
%token <text> IDENTIFIER STRING_LITERAL NAME_OR_INT
%token <type> TYPENAME
%token ERROR
%token LONG SHORT BYTE INT CHAR BOOLEAN DOUBLE FLOAT
%token <text> VARIABLE
%token <opcode> ASSIGN_MODIFY
%token SUPER NEW
%token OROR ANDAND EQUAL NOTEQUAL LEQ GEQ LSH RSH INCREMENT DECREMENT

%type <type> PrimitiveOrArrayType PrimitiveType NumericType IntegralType FloatingPointType
%type <type> ClassOrInterfaceType ClassType ArrayType
%type <text> Name SimpleName QualifiedName ForcedName
%type <count> Dims Dims_opt rcurly

%%

start
    : exp1
    | type_exp
    ;

type_exp
    : PrimitiveOrArrayType                          { java_typed_operator(OP_TYPE, $1); }
    ;

PrimitiveOrArrayType
    : PrimitiveType
    | ArrayType
    ;

Literal
    : INTEGER_LITERAL                               { write_exp_long_constant($1.type, $1.integer); }
    | NAME_OR_INT                                   { java_name_as_integer($1); }
    | FLOATING_POINT_LITERAL                        { java_floating($1.type, $1.floating); }
    | BOOLEAN_LITERAL                               { write_exp_long_constant(java_builtin_types(parser_state.arch()).builtin_boolean, $1.integer); }
    | STRING_LITERAL                                { java_string($1); }
    ;

PrimitiveType
    : NumericType
    | BOOLEAN                                       { $$ = java_builtin_types(parser_state.arch()).builtin_boolean; }
    ;

NumericType
    : IntegralType
    | FloatingPointType
    ;

IntegralType
    : BYTE                                          { $$ = java_builtin_types(parser_state.arch()).builtin_byte; }
    | SHORT                                         { $$ = java_builtin_types(parser_state.arch()).builtin_short; }
    | INT                                           { $$ = java_builtin_types(parser_state.arch()).builtin_int; }
    | LONG                                          { $$ = java_builtin_types(parser_state.arch()).builtin_long; }
    | CHAR                                          { $$ = java_builtin_types(parser_state.arch()).builtin_char; }
    ;

FloatingPointType
    : FLOAT                                         { $$ = java_builtin_types(parser_state.arch()).builtin_float; }
    | DOUBLE                                        { $$ = java_builtin_types(parser_state.arch()).builtin_double; }
    ;

ClassOrInterfaceType
    : Name                                          { $$ = java_class_named($1); }
    ;

ClassType
    : ClassOrInterfaceType
    ;

ArrayType
    : PrimitiveType Dims                            { $$ = java_array_type($1, $2); }
    | Name Dims                                     { $$ = java_array_type(java_class_named($1), $2); }
    ;

Name
    : IDENTIFIER
    | QualifiedName
    ;

ForcedName
    : SimpleName
    | QualifiedName
    ;

SimpleName
    : IDENTIFIER
    | NAME_OR_INT
    ;

QualifiedName
    : Name '.' SimpleName                           { $$ = lexer.joined_name($1, $3); }
    ;

exp1
    : Expression
    | exp1 ',' Expression                           { write_exp_elt_opcode(BINOP_COMMA); }
    ;

Primary
    : PrimaryNoNewArray
    | ArrayCreationExpression
    ;

PrimaryNoNewArray
    : Literal
    | '(' Expression ')'
    | ClassInstanceCreationExpression
    | FieldAccess
    | MethodInvocation
    | ArrayAccess
    | lcurly ArgumentList rcurly                    { java_array($3); }
    ;

lcurly
    : '{'                                           { start_arglist(); }
    ;

rcurly
    : '}'                                           { $$ = end_arglist() - 1; }
    ;

ClassInstanceCreationExpression
    : NEW ClassType '(' ArgumentList_opt ')'        { java_unimplemented("ClassInstanceCreationExpression"); }
    ;

ArgumentList
    : Expression                                    { parser_state.argument_count = 1; }
    | ArgumentList ',' Expression                   { ++parser_state.argument_count; }
    ;

ArgumentList_opt
    : %empty                                        { parser_state.argument_count = 0; }
    | ArgumentList
    ;

ArrayCreationExpression
    : NEW PrimitiveType DimExprs Dims_opt           { java_unimplemented("ArrayCreationExpression"); }
    | NEW ClassOrInterfaceType DimExprs Dims_opt    { java_unimplemented("ArrayCreationExpression"); }
    ;

DimExprs
    : DimExpr
    | DimExprs DimExpr
    ;

DimExpr
    : '[' Expression ']'
    ;

Dims
    : '[' ']'                                       { $$ = 1; }
    | Dims '[' ']'                                  { $$ = $1 + 1; }
    ;

Dims_opt
    : Dims
    | %empty                                        { $$ = 0; }
    ;

FieldAccess
    : Primary '.' SimpleName                        { java_push_fieldnames($3); }
    | VARIABLE '.' SimpleName                       { java_push_fieldnames($3); }
    ;

FuncStart
    : Name '('                                      { java_push_expression_name($1); }
    ;

MethodInvocation
    : FuncStart                                     { start_arglist(); }
      ArgumentList_opt ')'                          { java_call(end_arglist()); }
    | Primary '.' SimpleName '(' ArgumentList_opt ')' { java_unsupported_invocation(); }
    | SUPER '.' SimpleName '(' ArgumentList_opt ')' { java_unsupported_invocation(); }
    ;

ArrayAccess
    : Name '['                                      { java_push_expression_name($1); }
      Expression ']'                                { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
    | VARIABLE '[' Expression ']'                   { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
    | PrimaryNoNewArray '[' Expression ']'          { write_exp_elt_opcode(BINOP_SUBSCRIPT); }
    ;

PostfixExpression
    : Primary
    | Name                                          { java_push_expression_name($1); }
    | VARIABLE
    | PostIncrementExpression
    | PostDecrementExpression
    ;

PostIncrementExpression
    : PostfixExpression INCREMENT                   { write_exp_elt_opcode(UNOP_POSTINCREMENT); }
    ;

PostDecrementExpression
    : PostfixExpression DECREMENT                   { write_exp_elt_opcode(UNOP_POSTDECREMENT); }
    ;

UnaryExpression
    : PreIncrementExpression
    | PreDecrementExpression
    | '+' UnaryExpression
    | '-' UnaryExpression                           { write_exp_elt_opcode(UNOP_NEG); }
    | '*' UnaryExpression                           { write_exp_elt_opcode(UNOP_IND); }
    | UnaryExpressionNotPlusMinus
    ;

PreIncrementExpression
    : INCREMENT UnaryExpression                     { write_exp_elt_opcode(UNOP_PREINCREMENT); }
    ;

PreDecrementExpression
    : DECREMENT UnaryExpression                     { write_exp_elt_opcode(UNOP_PREDECREMENT); }
    ;

UnaryExpressionNotPlusMinus
    : PostfixExpression
    | '~' UnaryExpression                           { write_exp_elt_opcode(UNOP_COMPLEMENT); }
    | '!' UnaryExpression                           { write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
    | CastExpression
    ;

CastExpression
    : '(' PrimitiveType Dims_opt ')' UnaryExpression { java_typed_operator(UNOP_CAST, java_array_type($2, $3)); }
    | '(' Expression ')'                            { $<type>$ = java_take_cast_type(); }
      UnaryExpressionNotPlusMinus                   { java_typed_operator(UNOP_CAST, $<type>4); }
    | '(' Name Dims ')' UnaryExpressionNotPlusMinus { java_typed_operator(UNOP_CAST, java_array_type(java_class_named($2), $3)); }
    ;

MultiplicativeExpression
    : UnaryExpression
    | MultiplicativeExpression '*' UnaryExpression  { write_exp_elt_opcode(BINOP_MUL); }
    | MultiplicativeExpression '/' UnaryExpression  { write_exp_elt_opcode(BINOP_DIV); }
    | MultiplicativeExpression '%' UnaryExpression  { write_exp_elt_opcode(BINOP_REM); }
    ;

AdditiveExpression
    : MultiplicativeExpression
    | AdditiveExpression '+' MultiplicativeExpression { write_exp_elt_opcode(BINOP_ADD); }
    | AdditiveExpression '-' MultiplicativeExpression { write_exp_elt_opcode(BINOP_SUB); }
    ;

ShiftExpression
    : AdditiveExpression
    | ShiftExpression LSH AdditiveExpression        { write_exp_elt_opcode(BINOP_LSH); }
    | ShiftExpression RSH AdditiveExpression        { write_exp_elt_opcode(BINOP_RSH); }
    ;

RelationalExpression
    : ShiftExpression
    | RelationalExpression '<' ShiftExpression      { write_exp_elt_opcode(BINOP_LESS); }
    | RelationalExpression '>' ShiftExpression      { write_exp_elt_opcode(BINOP_GTR); }
    | RelationalExpression LEQ ShiftExpression      { write_exp_elt_opcode(BINOP_LEQ); }
    | RelationalExpression GEQ ShiftExpression      { write_exp_elt_opcode(BINOP_GEQ); }
    ;

EqualityExpression
    : RelationalExpression
    | EqualityExpression EQUAL RelationalExpression { write_exp_elt_opcode(BINOP_EQUAL); }
    | EqualityExpression NOTEQUAL RelationalExpression { write_exp_elt_opcode(BINOP_NOTEQUAL); }
    ;

AndExpression
    : EqualityExpression
    | AndExpression '&' EqualityExpression          { write_exp_elt_opcode(BINOP_BITWISE_AND); }
    ;

ExclusiveOrExpression
    : AndExpression
    | ExclusiveOrExpression '^' AndExpression       { write_exp_elt_opcode(BINOP_BITWISE_XOR); }
    ;

InclusiveOrExpression
    : ExclusiveOrExpression
    | InclusiveOrExpression '|' ExclusiveOrExpression { write_exp_elt_opcode(BINOP_BITWISE_IOR); }
    ;

ConditionalAndExpression
    : InclusiveOrExpression
    | ConditionalAndExpression ANDAND InclusiveOrExpression { write_exp_elt_opcode(BINOP_LOGICAL_AND); }
    ;

ConditionalOrExpression
    : ConditionalAndExpression
    | ConditionalOrExpression OROR ConditionalAndExpression { write_exp_elt_opcode(BINOP_LOGICAL_OR); }
    ;

ConditionalExpression
    : ConditionalOrExpression
    | ConditionalOrExpression '?' Expression ':' ConditionalExpression { write_exp_elt_opcode(TERNOP_COND); }
    ;

AssignmentExpression
    : ConditionalExpression
    | Assignment
    ;

Assignment
    : LeftHandSide '=' ConditionalExpression        { write_exp_elt_opcode(BINOP_ASSIGN); }
    | LeftHandSide ASSIGN_MODIFY ConditionalExpression { java_modifying_assignment($2); }
    ;

LeftHandSide
    : ForcedName                                    { java_push_expression_name($1); }
    | VARIABLE
    | FieldAccess
    | ArrayAccess
    ;

Expression
    : AssignmentExpression
    ;

%%

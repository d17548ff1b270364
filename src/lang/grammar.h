// What the generated parsers share. Each grammar includes this in its prologue, and nothing else should.
//
// Lexers and actions raise errors straight through the parser. That leaks nothing, because the parser's stacks grow
// in its own frame and its semantic values are plain data that only borrow from the lexer's or the actions' pools.
#pragma once

#include "lang/grammar_trace.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 1
#define YYSTACK_ALLOC_MAXIMUM YYSIZE_MAXIMUM
#define YYFPRINTF(stream, ...) ::kiv::trace_grammar(::kiv::string_printf(__VA_ARGS__))

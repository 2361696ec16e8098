// The shared library: helpers the engine imports by name, and the runner of
// the program's built-in self-tests.
#pragma once

#include <cstdint>

extern "C" {

typedef int (*test_function_t)(void);  // 0 when the test passes

// Registers a named self-test; the program registers its own at start-up.
void Test_Register(const char *name, test_function_t function);
// Runs every registered test whose name matches the pattern ('*' and '?'
// wildcards); 0 when all ran pass and at least one ran.
int Test_Run(const char *pattern);

// Results of ParserGetToken.
enum { PARSER_END = 0, PARSER_TOKEN = 1, PARSER_ERROR = -1 };

// Reads the next token of a command text at *text into token (at most size-1
// characters and a NUL) and moves *text past it. Tokens are separated by
// white space; a token that starts with a double quote runs to the closing
// quote, in which \" and \\ stand for a quote and a backslash. PARSER_END
// when only white space is left; PARSER_ERROR for a quote that is never
// closed or a token longer than the room (the text is then not used).
int ParserGetToken(const char **text, char *token, uint32_t size);

}  // extern "C"

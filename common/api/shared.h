// The shared library: helpers the engine imports by name, and the runner of
// the program's built-in self-tests.
#pragma once

extern "C" {

typedef int (*test_function_t)(void);  // 0 when the test passes

// Registers a named self-test; the program registers its own at start-up.
void Test_Register(const char *name, test_function_t function);
// Runs every registered test whose name matches the pattern ('*' and '?'
// wildcards); 0 when all ran pass and at least one ran.
int Test_Run(const char *pattern);

}  // extern "C"
